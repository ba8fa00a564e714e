// The applications a user can choose, read from their desktop entries: what counts as one, and the values
// as the format writes them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/shared/desktop_applications.h"
#include "platform/sim/virtual_run_loop.h"
#include "scoped_env.h"

namespace qv {
namespace {

TEST(DesktopApplicationsTest, OnlyAShownApplicationWithACommandIsOneAndItsValuesComeUnescaped) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> shownName;  // nothing: no application to choose
    };
    const Case cases[] = {
        {"plain", "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %F\n", "Editor"},
        {"escaped", "[Desktop Entry]\nType=Application\nName=Big\\sEditor\nExec=editor\n", "Big Editor"},
        {"first of a repeated key", "[Desktop Entry]\nType=Application\nName=One\nName=Two\nExec=x\n", "One"},
        {"another group's keys", "[Desktop Action New]\nName=New\nExec=x --new\n[Desktop Entry]\nType=Application\nName=X\nExec=x\n", "X"},
        {"a link", "[Desktop Entry]\nType=Link\nName=Site\nURL=http://example.com\n", std::nullopt},
        {"hidden", "[Desktop Entry]\nType=Application\nName=H\nExec=h\nNoDisplay=true\n", std::nullopt},
        {"no command", "[Desktop Entry]\nType=Application\nName=N\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = parseDesktopEntry("/usr/share/applications/editor.desktop", c.text);
        ASSERT_EQ(entry.has_value(), c.shownName.has_value());
        if (!entry) continue;
        EXPECT_EQ(entry->name, *c.shownName);
        EXPECT_EQ(entry->id, "editor");
    }
}

TEST(DesktopApplicationsTest, AnEntryKnowsItsNameInTheLocaleAndTheProgramItRuns) {
    const std::string text =
        "[Desktop Entry]\nType=Application\nName=Appearance\nName[de]=Erscheinungsbild\nName[pt_BR]=Aparência\n"
        "Exec=env GDK_BACKEND=x11 /usr/bin/gnome-control-center appearance %U\n";
    struct Case {
        const char* locale;
        const char* name;
    };
    for (const Case& c : {Case{"", "Appearance"}, Case{"de", "Erscheinungsbild"}, Case{"de_DE", "Erscheinungsbild"},
                          Case{"pt_BR", "Aparência"}, Case{"pt", "Appearance"}}) {
        SCOPED_TRACE(c.locale);
        const auto entry = parseDesktopEntry("/usr/share/applications/gnome-appearance-panel.desktop", text, c.locale);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(entry->program, "gnome-control-center");
        EXPECT_EQ(entry->identifier(), "gnome-appearance-panel");
    }
    const auto declared = parseDesktopEntry("/usr/share/applications/editor.desktop",
                                            "[Desktop Entry]\nType=Application\nName=E\nExec=\"/opt/My Editor/run\"\n"
                                            "StartupWMClass=MyEditor\n");
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->program, "run");
    EXPECT_EQ(declared->identifier(), "MyEditor");
}

// The folders of a session of its own: the user's (not made yet) and one system folder with an entry.
class WatchedApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-apps-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        userFolder_ = root_ / "home" / "share" / "applications";
        systemFolder_ = root_ / "system" / "applications";
        std::filesystem::create_directories(systemFolder_);
        write(systemFolder_ / "viewer.desktop", "Viewer");
        ::setenv("XDG_DATA_HOME", (root_ / "home" / "share").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root_ / "system").c_str(), 1);
        apps_.onChanged = [this] { ++notices_; };
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    static void write(const std::filesystem::path& file, const std::string& name) {
        std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << file.stem().string() << "\n";
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const DesktopEntry& e : apps_.entries()) out.push_back(e.id + "=" + e.name);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Whether the change is heard: the folders' descriptor is read as the host's loop reads it when it
    // turns readable, waiting for that with a bound and never for a set time.
    bool heard() {
        const int before = notices_;
        while (notices_ == before && loop_.dispatchReadable(5.0)) {
        }
        return notices_ != before;
    }

    testing::ScopedEnv dataHome_{"XDG_DATA_HOME"};
    testing::ScopedEnv dataDirs_{"XDG_DATA_DIRS"};
    std::filesystem::path root_, userFolder_, systemFolder_;
    sim::VirtualRunLoop loop_;
    DesktopApplications apps_{loop_};
    int notices_ = 0;
};

TEST_F(WatchedApplicationsTest, AnEntryAddedEditedRenamedOrRemovedIsHeardAndReadAgain) {
    ASSERT_EQ(names(), (std::vector<std::string>{"viewer=Viewer"}));
    const std::filesystem::path editor = systemFolder_ / "editor.desktop";
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> after;
    };
    const Step steps[] = {
        {"added", [&] { write(editor, "Editor"); }, {"editor=Editor", "viewer=Viewer"}},
        {"edited in place", [&] { write(editor, "Text Editor"); }, {"editor=Text Editor", "viewer=Viewer"}},
        {"replaced by a rename over it",
         [&] {
             write(systemFolder_ / "editor.desktop.new", "Code Editor");
             std::filesystem::rename(systemFolder_ / "editor.desktop.new", editor);
         },
         {"editor=Code Editor", "viewer=Viewer"}},
        {"renamed", [&] { std::filesystem::rename(editor, systemFolder_ / "code.desktop"); }, {"code=Code Editor", "viewer=Viewer"}},
        {"removed", [&] { std::filesystem::remove(systemFolder_ / "code.desktop"); }, {"viewer=Viewer"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_TRUE(heard());
        EXPECT_EQ(names(), step.after);
    }
}

TEST_F(WatchedApplicationsTest, AFolderMadeLaterIsWatchedFromThenOn) {
    ASSERT_EQ(names(), (std::vector<std::string>{"viewer=Viewer"}));
    std::filesystem::create_directories(userFolder_);
    EXPECT_TRUE(heard()) << "the folder made";
    write(userFolder_ / "mine.desktop", "Mine");
    EXPECT_TRUE(heard()) << "an entry in it";
    EXPECT_EQ(names(), (std::vector<std::string>{"mine=Mine", "viewer=Viewer"}));

    std::filesystem::remove_all(root_ / "home");
    EXPECT_TRUE(heard()) << "the folder gone";
    EXPECT_EQ(names(), (std::vector<std::string>{"viewer=Viewer"}));
    std::filesystem::create_directories(userFolder_);
    EXPECT_TRUE(heard()) << "the folder made again";
    write(userFolder_ / "again.desktop", "Again");
    EXPECT_TRUE(heard()) << "an entry in the new folder";
    EXPECT_EQ(names(), (std::vector<std::string>{"again=Again", "viewer=Viewer"}));
}

TEST_F(WatchedApplicationsTest, WhatIsNoEntryChangesNothing) {
    ASSERT_EQ(names(), (std::vector<std::string>{"viewer=Viewer"}));
    std::filesystem::create_directories(root_ / "elsewhere");  // beside the folder on the way to the user's
    std::ofstream(systemFolder_ / "mimeinfo.cache") << "[MIME Cache]\n";
    ASSERT_TRUE(loop_.dispatchReadable(5.0)) << "the changes were read";
    EXPECT_EQ(notices_, 0);
}

}  // namespace
}  // namespace qv
