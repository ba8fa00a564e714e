// Icon names resolved to files as the XDG icon theme specification says, over a small set of themes on
// disk: the current theme, its parents, hicolor, the pixmaps folder; the wanted size, else the closest.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/shared/icon_theme.h"
#include "test_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class IconThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The user's folder before the system's, as the session lists them.
        user_ = folder_.path() / "home-icons";
        system_ = folder_.path() / "share-icons";
        pixmaps_ = folder_.path() / "pixmaps";
        theme(system_, "Slate", "Inherits=Base\nDirectories=16x16/apps,32x32/apps,256x256/apps,scalable/apps\n",
              "[16x16/apps]\nSize=16\nType=Fixed\n[32x32/apps]\nSize=32\nType=Fixed\n"
              "[256x256/apps]\nSize=256\nType=Fixed\n"
              "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=48\nType=Scalable\n");
        theme(system_, "Base", "Inherits=Slate\nDirectories=64x64/apps\n", "[64x64/apps]\nSize=64\nType=Threshold\n");
        theme(system_, "hicolor", "Directories=48x48/apps,64x64/apps\n",
              "[48x48/apps]\nSize=48\nType=Threshold\n[64x64/apps]\nSize=64\nType=Threshold\n");

        icon(system_ / "Slate/32x32/apps/term.png");
        icon(system_ / "Slate/256x256/apps/term.png");
        icon(system_ / "Slate/scalable/apps/editor.svg");
        icon(system_ / "Base/64x64/apps/mail.png");
        icon(system_ / "Base/64x64/apps/term.png");
        icon(system_ / "hicolor/64x64/apps/viewer.png");
        icon(system_ / "hicolor/48x48/apps/mail.png");
        icon(user_ / "hicolor/64x64/apps/clock.svg");
        icon(system_ / "hicolor/64x64/apps/clock.png");
        icon(pixmaps_ / "legacy.xpm");
    }

    void theme(const fs::path& base, const std::string& name, const std::string& head, const std::string& groups) {
        fs::create_directories(base / name);
        std::ofstream(base / name / "index.theme") << "[Icon Theme]\nName=" << name << "\n" << head << "\n" << groups;
    }
    static void icon(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "image";
    }
    IconThemeLookup lookup(const std::string& theme = "Slate") const {
        return IconThemeLookup(theme, {user_, system_}, {pixmaps_});
    }

    test::TestFolder folder_{"icon-theme"};
    fs::path user_, system_, pixmaps_;
};

TEST_F(IconThemeTest, ANameResolvesInTheThemeItsParentsHicolorAndThePixmapsInThatOrder) {
    const struct {
        const char* name;
        int size;
        std::string expected;  // relative to the test folder; empty: none
    } cases[] = {
        // The current theme's own icon, at its closest size, wins over its parent's of the exact size.
        {"term", 64, "share-icons/Slate/32x32/apps/term.png"},
        {"term", 32, "share-icons/Slate/32x32/apps/term.png"},
        {"term", 200, "share-icons/Slate/256x256/apps/term.png"},
        // A scalable folder serves every size in its range.
        {"editor", 24, "share-icons/Slate/scalable/apps/editor.svg"},
        // Only the parent has it, before hicolor's copy.
        {"mail", 64, "share-icons/Base/64x64/apps/mail.png"},
        // Only hicolor has it; the user's folder (which holds icons, and no index of its own) before the system's.
        {"viewer", 64, "share-icons/hicolor/64x64/apps/viewer.png"},
        {"clock", 64, "home-icons/hicolor/64x64/apps/clock.svg"},
        // An unthemed icon, and a name given with its extension.
        {"legacy", 64, "pixmaps/legacy.xpm"},
        {"viewer.png", 64, "share-icons/hicolor/64x64/apps/viewer.png"},
        {"nowhere", 64, ""},
        {"", 64, ""},
    };
    const IconThemeLookup icons = lookup();
    for (const auto& c : cases) {
        const auto found = icons.find(c.name, c.size);
        if (c.expected.empty()) {
            EXPECT_FALSE(found) << c.name << " found at " << *found;
        } else {
            ASSERT_TRUE(found) << c.name;
            EXPECT_EQ(fs::path(*found), folder_.path() / c.expected) << c.name << " at " << c.size;
        }
    }
}

TEST_F(IconThemeTest, AnAbsolutePathIsTheImageItselfAndAnUnknownThemeFallsBackToHicolor) {
    const IconThemeLookup icons = lookup("NoSuchTheme");
    const std::string absolute = (system_ / "Slate/32x32/apps/term.png").string();
    EXPECT_EQ(icons.find(absolute, 64), absolute);
    EXPECT_FALSE(icons.find((system_ / "gone.png").string(), 64));
    const auto mail = icons.find("mail", 48);
    ASSERT_TRUE(mail);
    EXPECT_EQ(fs::path(*mail), system_ / "hicolor/48x48/apps/mail.png");
    EXPECT_FALSE(icons.find("term", 64)) << "a theme nobody chose was searched";
}

// The theme's folders are listed once when it is first read; whatever their depth, a folder reached
// through a link, and one spelled with a trailing slash in the index are found as if asked one by one.
TEST_F(IconThemeTest, TheThemesFoldersAreFoundAtEveryDepthAndThroughLinks) {
    theme(system_, "Deep", "Directories=scalable,48x48/apps,96x96/apps/extra,32x32/apps/,24x24/apps\n",
          "[scalable]\nSize=16\nType=Fixed\n[48x48/apps]\nSize=48\nType=Fixed\n"
          "[96x96/apps/extra]\nSize=96\nType=Fixed\n[32x32/apps/]\nSize=32\nType=Fixed\n"
          "[24x24/apps]\nSize=24\nType=Fixed\n");
    icon(system_ / "Deep/scalable/flat.svg");
    icon(system_ / "Deep/48x48/apps/two.png");
    icon(system_ / "Deep/96x96/apps/extra/three.png");
    icon(system_ / "Deep/32x32/apps/slash.png");
    // The size folder is a link to a folder elsewhere, as packages that share icons make them.
    icon(folder_.path() / "shared/24/apps/linked.png");
    fs::create_symlink(folder_.path() / "shared/24", system_ / "Deep/24x24");
    const IconThemeLookup icons = lookup("Deep");
    const struct {
        const char* name;
        int size;
        fs::path expected;
    } cases[] = {
        {"flat", 16, system_ / "Deep/scalable/flat.svg"},
        {"two", 48, system_ / "Deep/48x48/apps/two.png"},
        {"three", 96, system_ / "Deep/96x96/apps/extra/three.png"},
        {"slash", 32, system_ / "Deep/32x32/apps/slash.png"},
        {"linked", 24, system_ / "Deep/24x24/apps/linked.png"},
    };
    for (const auto& c : cases) {
        const auto found = icons.find(c.name, c.size);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(fs::path(*found), c.expected) << c.name;
    }
}

// A threshold folder that names no threshold serves two sizes either side of its own, before a fixed folder
// that is nearer; a folder drawn at twice the density serves no size, as its pixels are not the size it names.
TEST_F(IconThemeTest, AThresholdFolderServesTwoEitherSideAndAScaledFolderNone) {
    theme(system_, "Dials", "Directories=51x51/apps,64x64/apps,48x48/apps\nScaledDirectories=32x32@2/apps\n",
          "[51x51/apps]\nSize=51\nType=Fixed\n[64x64/apps]\nSize=64\nType=Fixed\n"
          "[48x48/apps]\nSize=48\nType=Threshold\n[32x32@2/apps]\nSize=32\nScale=2\nType=Fixed\n");
    for (const char* size : {"51x51", "64x64", "48x48"}) icon(system_ / "Dials" / size / "apps/dial.png");
    icon(system_ / "Dials/32x32@2/apps/shot.png");
    icon(system_ / "Dials/64x64/apps/shot.png");
    const IconThemeLookup icons = lookup("Dials");
    const struct {
        const char* name;
        int size;
        const char* expected;
    } cases[] = {
        {"dial", 50, "48x48"},  // within the threshold of 2, though the fixed 51 is nearer
        {"dial", 62, "64x64"},  // beyond it: the nearest folder
        {"shot", 32, "64x64"},
    };
    for (const auto& c : cases) {
        const auto found = icons.find(c.name, c.size);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(fs::path(*found), system_ / "Dials" / c.expected / "apps" / (std::string(c.name) + ".png"))
            << c.name << " at " << c.size;
    }
}

// The index is a file of the Desktop Entry format and reads as the applications' entries do: of a key given
// twice the first stands, and a value's escapes are undone.
TEST_F(IconThemeTest, TheIndexKeepsTheFirstOfARepeatedKeyAndUndoesEscapes) {
    const struct {
        const char* what;
        const char* head;                // the [Icon Theme] group's keys after its name
        const char* groups;              // the folders' groups
        std::vector<std::string> icons;  // where the theme has the icon, below its folder
        int size;
        const char* expected;  // nullptr: not found
    } cases[] = {
        {"the first of two folder lists",
         "Directories=32x32/apps\nDirectories=48x48/apps\n",
         "[32x32/apps]\nSize=32\nType=Fixed\n[48x48/apps]\nSize=48\nType=Fixed\n",
         {"32x32/apps"},
         32,
         "32x32/apps"},
        {"not the second of them",
         "Directories=32x32/apps\nDirectories=48x48/apps\n",
         "[32x32/apps]\nSize=32\nType=Fixed\n[48x48/apps]\nSize=48\nType=Fixed\n",
         {"48x48/apps"},
         48,
         nullptr},
        {"the first size a folder names",
         "Directories=mixed/apps,90x90/apps\n",
         "[mixed/apps]\nSize=24\nSize=96\nType=Fixed\n[90x90/apps]\nSize=90\nType=Fixed\n",
         {"mixed/apps", "90x90/apps"},
         24,
         "mixed/apps"},
        {"a space written as an escape",
         "Directories=big\\sicons/apps\n",
         "[big icons/apps]\nSize=64\nType=Fixed\n",
         {"big icons/apps"},
         64,
         "big icons/apps"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A theme of its own for each case: a look-up keeps what it read of a theme.
        const std::string name = "Repeated" + std::to_string(n++);
        theme(system_, name, c.head, c.groups);
        for (const std::string& folder : c.icons) icon(system_ / name / folder / "pen.png");
        const auto found = lookup(name).find("pen", c.size);
        if (c.expected) {
            EXPECT_EQ(found.value_or("none"), (system_ / name / c.expected / "pen.png").string());
        } else {
            EXPECT_FALSE(found) << *found;
        }
    }
}

TEST_F(IconThemeTest, AnIndexThatIsNoRegularFileIsSkippedWithOneLineAndTheNextOneDescribesTheTheme) {
    // The user's folder comes first: a pipe there would hold the first look-up until some writer came.
    fs::create_directories(user_ / "Slate");
    ASSERT_EQ(::mkfifo((user_ / "Slate/index.theme").c_str(), 0600), 0);
    auto capture = std::make_shared<CapturingLogSink>();
    const auto previous = Log::sink();
    Log::setSink(capture);
    const auto found = lookup().find("term", 32);
    Log::setSink(previous);
    ASSERT_TRUE(found);
    EXPECT_EQ(fs::path(*found), system_ / "Slate/32x32/apps/term.png");
    ASSERT_EQ(capture->records().size(), 1u);
    EXPECT_NE(capture->records()[0].message.find("not a regular file"), std::string::npos)
        << capture->records()[0].message;
}

}  // namespace
}  // namespace qv
