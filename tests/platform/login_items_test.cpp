/*
 * Tests the login item kept as an XDG autostart entry, a desktop file whose presence and content
 * decide the status. Registering writes the file, unregistering removes it, and the status is read
 * from the file again, so two objects on the same folder see each other's changes. Several tests
 * write an entry by hand, or put a pipe or a folder in its place, to show how foreign content is
 * judged. The written text is checked literally and also through the desktop entry parser, which
 * shows that escaping survives the way back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "platform/shared/desktop_entry.h"
#include "platform/log.h"
#include "platform/shared/login_items.h"
#include "test_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class XdgAutostartTest : public ::testing::Test {
protected:
    // Only names the folder and does not create it, so registering must do that itself; tests that
    // write an entry by hand create it first.
    void SetUp() override { dir_ = own_ / "autostart"; }
    // A test may take the write permission away; the folder must still go.
    void TearDown() override {
        std::error_code ec;
        // The error_code overload does not throw, which matters because some tests never create
        // the folder.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    std::string entryText(const XdgAutostartLoginItems& items) {
        // An entry that cannot be opened reads as an empty string, so checks on its text fail
        // without a crash.
        std::ifstream in(items.entryPath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    test::TestFolder own_{"autostart"};
    fs::path dir_;
};

TEST_F(XdgAutostartTest, StartsNotRegisteredAndRegistersAnEntry) {
    XdgAutostartLoginItems items("/opt/quorvane/bin/quorvane", dir_);
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    // No value means success; otherwise the optional holds the error text.
    EXPECT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    const std::string text = entryText(items);
    EXPECT_NE(text.find("[Desktop Entry]"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"/opt/quorvane/bin/quorvane\""), std::string::npos);
    // A leftover temporary file would mean that the write was not finished by its rename.
    EXPECT_FALSE(fs::exists(items.entryPath().string() + ".tmp"));
}

// The entry describes the program as it is on any desktop (no menu bar here: a tray, or a window of its
// own), in every language it is given, as a desktop's list of programs started at login reads it.
TEST_F(XdgAutostartTest, TheEntrysCommentSaysWhatTheProgramDoesInEachLanguage) {
    XdgAutostartLoginItems items("/opt/quorvane/bin/quorvane", dir_);
    ASSERT_EQ(items.registerItem(), std::nullopt);
    // Not const, because operator[] below inserts an empty value for a missing key, which then
    // fails the comparison.
    auto keys = desktop_entry::readMainGroup(entryText(items));
    EXPECT_EQ(keys["Comment"], "Moves, snaps and tiles windows");
    EXPECT_EQ(entryText(items).find("menu bar"), std::string::npos);

    items.setComments({{"", "Moves, snaps and tiles windows"},
                       {"de", "Verschiebt, rastet und kachelt Fenster"},
                       {"pt_BR", "Move, encaixa e organiza janelas lado a lado"}});
    // Registering over an existing entry rewrites it, which is how the new comments get into the
    // file.
    ASSERT_EQ(items.registerItem(), std::nullopt);
    keys = desktop_entry::readMainGroup(entryText(items));
    EXPECT_EQ(keys["Comment"], "Moves, snaps and tiles windows");
    EXPECT_EQ(keys["Comment[de]"], "Verschiebt, rastet und kachelt Fenster");
    EXPECT_EQ(desktop_entry::localizedValue(keys, "Comment", "pt_BR"), "Move, encaixa e organiza janelas lado a lado");
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
}

TEST_F(XdgAutostartTest, UnregisterRemovesTheEntry) {
    XdgAutostartLoginItems items("/usr/bin/quorvane", dir_);
    ASSERT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.unregisterItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(fs::exists(items.entryPath()));
}

TEST_F(XdgAutostartTest, UnregisteringWhatIsNotRegisteredFails) {
    XdgAutostartLoginItems items("/usr/bin/quorvane", dir_);
    const auto error = items.unregisterItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
}

TEST_F(XdgAutostartTest, AnEntryTheUserSwitchedOffCountsAsNotRegistered) {
    XdgAutostartLoginItems items("/usr/bin/quorvane", dir_);
    fs::create_directories(dir_);
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the status is read.
        std::ofstream(items.entryPath()) << "[Desktop Entry]\nType=Application\n" << line << "\n";
        EXPECT_EQ(items.status(), LoginItemStatus::notRegistered) << line;
    }
}

TEST_F(XdgAutostartTest, ExecutablePathWithReservedCharactersIsQuoted) {
    // The file's string escapes come off first, then the quoting: `\\$` reads as `\$`, then as `$`.
    XdgAutostartLoginItems items("/home/a b/$x/\"q\"/back\\slash/100%", dir_);
    ASSERT_EQ(items.registerItem(), std::nullopt);
    // Writing applies the two layers the other way round: a backslash in the path is doubled by
    // the quoting and doubled again by the string escape, so one becomes four. A percent sign is
    // doubled because a single one starts a field code. The line's end is a separate literal,
    // since in a raw string "\n" would be two characters.
    EXPECT_NE(entryText(items).find(R"(Exec="/home/a b/\\$x/\\"q\\"/back\\\\slash/100%%")"
                                    "\n"),
              std::string::npos)
        << entryText(items);
}

TEST_F(XdgAutostartTest, ALineBreakInThePathStaysInsideTheExecLine) {
    XdgAutostartLoginItems items("/tmp/odd\nHidden=true", dir_);
    ASSERT_EQ(items.registerItem(), std::nullopt);
    // Written as it is, the line break would make "Hidden=true" a key of its own, and the entry
    // would read as switched off.
    EXPECT_EQ(items.status(), LoginItemStatus::enabled) << entryText(items);
    EXPECT_NE(entryText(items).find(R"(Exec="/tmp/odd\nHidden=true")"), std::string::npos);
}

TEST_F(XdgAutostartTest, TheEntryStartsTheProgramWithTheOptionsThatChoseItsDesktop) {
    XdgAutostartLoginItems items("/opt/quorvane/bin/quorvane", dir_);
    // Arguments are part of the command that the status compares, so they must be set before the
    // status is asked for or the entry is written.
    items.setArguments({"--x11"});
    ASSERT_EQ(items.registerItem(), std::nullopt);
    const auto keys = desktop_entry::readMainGroup(entryText(items));
    EXPECT_EQ(keys.at("Type"), "Application");
    EXPECT_EQ(keys.at("Name"), "Quorvane");
    EXPECT_FALSE(keys.at("Icon").empty());
    EXPECT_EQ(keys.at("Exec"), R"("/opt/quorvane/bin/quorvane" "--x11")");
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
}

TEST_F(XdgAutostartTest, AnEntryThatStartsSomethingElseReadsAsOffUntilWrittenAgain) {
    // What an earlier version wrote for the desktop it manages (no option), or the simulated desktop's
    // start seen from the X11 one: the toggle shows off, and turning it on writes this start.
    XdgAutostartLoginItems simulated("/usr/bin/quorvane", dir_);
    // Both objects use the same folder and so the same entry file; whichever registers last
    // decides what it starts.
    ASSERT_EQ(simulated.registerItem(), std::nullopt);
    XdgAutostartLoginItems x11("/usr/bin/quorvane", dir_);
    x11.setArguments({"--x11"});
    EXPECT_EQ(x11.status(), LoginItemStatus::notRegistered);
    ASSERT_EQ(x11.registerItem(), std::nullopt);
    EXPECT_EQ(x11.status(), LoginItemStatus::enabled);
    EXPECT_EQ(simulated.status(), LoginItemStatus::notRegistered);

    struct Case {
        const char* exec;
        LoginItemStatus status;
    };
    // The command is compared after splitting, so quotes and extra spaces make no difference.
    // Quoting path and option together gives one word where two are expected, "%f" and the text
    // after the semicolon add words, and an unclosed quote cannot be split at all.
    for (const Case& c : {Case{R"(/usr/bin/quorvane --x11)", LoginItemStatus::enabled},
                          Case{R"("/usr/bin/quorvane"   --x11)", LoginItemStatus::enabled},
                          Case{R"("/usr/bin/quorvane --x11")", LoginItemStatus::notRegistered},
                          Case{R"("/usr/bin/quorvane" "--x11" "%f")", LoginItemStatus::notRegistered},
                          Case{R"("/usr/bin/quorvane" "--x11)", LoginItemStatus::notRegistered},
                          Case{R"(/usr/bin/quorvane --x11 ; touch /tmp/x)", LoginItemStatus::notRegistered}}) {
        std::ofstream(x11.entryPath()) << "[Desktop Entry]\nType=Application\nName=Q\nExec=" << c.exec << "\n";
        EXPECT_EQ(x11.status(), c.status) << c.exec;
    }
}

TEST_F(XdgAutostartTest, EveryExecutablePathReadsBackAsTheCommandItWrote) {
    // Together the paths hold what the two layers must escape: spaces, quotes, dollar signs,
    // backticks, backslashes, percent signs, tabs and line breaks. The last has a backslash before
    // an "s", which must not come back as the escape for a space.
    for (const char* path : {"/home/a b/quorvane", "/opt/$HOME/`id`/q", "/tmp/\"quoted\"", "/tmp/back\\slash",
                             "/tmp/100%/q", "/tmp/tab\there", "/tmp/odd\nExec=/bin/evil", " /leading/space",
                             "/tmp/semi;colon&amp|pipe", "/tmp/\\s not a space"}) {
        XdgAutostartLoginItems items(path, dir_);
        items.setArguments({"--x11"});
        ASSERT_EQ(items.registerItem(), std::nullopt) << path;
        const auto keys = desktop_entry::readMainGroup(entryText(items));
        const auto exec = desktop_entry::splitExecValue(keys.at("Exec"));
        ASSERT_TRUE(exec.has_value()) << entryText(items);
        EXPECT_EQ(*exec, (std::vector<std::string>{path, "--x11"})) << entryText(items);
        // With "Exec=/bin/evil" after a line break, badly escaped text could add a line or replace
        // the real command; the count catches the first and the comparison above the second.
        EXPECT_EQ(items.status(), LoginItemStatus::enabled) << entryText(items);
        // Nothing in the path made a key of its own.
        EXPECT_EQ(keys.size(), 7u) << entryText(items);
    }
}

TEST_F(XdgAutostartTest, APipeInTheEntrysPlaceIsSkippedWithOneLineNeverWaitedOn) {
    fs::create_directories(dir_);
    XdgAutostartLoginItems items("/usr/bin/quorvane", dir_);
    ASSERT_EQ(::mkfifo(items.entryPath().c_str(), 0600), 0);
    auto capture = std::make_shared<CapturingLogSink>();
    // The sink is swapped by hand here, as this fixture does not do it.
    const auto previous = Log::sink();
    Log::setSink(capture);
    // Opening a pipe without a writer for reading would wait here for ever.
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    // Put back before the assertions, because a failing ASSERT leaves the test at once and later
    // tests would log into this capture.
    Log::setSink(previous);
    ASSERT_EQ(capture->records().size(), 1u);
    EXPECT_NE(capture->records()[0].message.find("not a regular file"), std::string::npos)
        << capture->records()[0].message;
}

TEST_F(XdgAutostartTest, AnEntryThatCannotBeWrittenGivesTheRealReasonAndStaysNotRegistered) {
    XdgAutostartLoginItems items("/opt/quorvane/bin/quorvane", dir_);
    // A non-empty folder where the entry belongs: the rename onto it fails.
    fs::create_directories(items.entryPath() / "occupied");
    const auto error = items.registerItem();
    ASSERT_TRUE(error.has_value());
    // rfind from position 0 can match only at the start, so this checks the prefix without
    // searching the rest.
    EXPECT_EQ(error->rfind("The autostart entry could not be written: ", 0), 0u) << *error;
    // "Success" is how error number 0 reads, so finding it would mean the real cause was lost
    // before the message was built.
    EXPECT_EQ(error->find("Success"), std::string::npos) << *error;
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
}

TEST_F(XdgAutostartTest, RegistrationFailsWhenTheFolderCannotBeCreated) {
    // A plain file where the autostart folder should be.
    fs::create_directories(dir_);
    const fs::path blocked = dir_ / "autostart";
    // A file in the way stops the folder from being created for any user, while missing
    // permissions would not stop root.
    std::ofstream(blocked) << "not a folder";
    XdgAutostartLoginItems items("/usr/bin/quorvane", blocked);
    const auto error = items.registerItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
}

}  // namespace
}  // namespace qv
