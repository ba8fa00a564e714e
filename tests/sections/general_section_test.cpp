// The general settings section through its controls, with the platform's panels and alerts answered by
// the test: backup export and restore through real files, reset, launch at login, updates, tour and quit.

#include <gtest/gtest.h>

#include <ctime>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "platform/ends_within.h"
#include "platform/shared/files.h"
#include "sections/general_section.h"
#include "sections_harness.h"
#include "settings/app_settings.h"
#include "test_folder.h"
#include "test_paths.h"

namespace qv::test {
namespace {

using panel::PopoverSection;
namespace fs = std::filesystem;

// Drives the general section the way a user would: a test queues the answers the next file panel
// or alert will give, presses controls by their visible names, then reads the status line, the
// settings, the files and the recorded calls. An answer has to be queued before the press that
// needs it, because the dialog runs during that press. SetUp swaps the section's services for
// recorders and unfolds the backup group, so its rows are within reach from the start. The date
// formatting and the atomic write are also tested directly, without the fixture.
class GeneralSectionTest : public ::testing::Test {
protected:
    SectionsHarness h;
    // Declared before dir, which is initialised from it: members are built in declaration order.
    TestFolder own{"general"};
    fs::path dir = own.path();
    // Holds each argument in call order, so a test can tell a matched pause and resume, {true,
    // false}, from a missing or doubled one.
    std::vector<bool> pauses;
    // Empty stands for a check that never took place; the section then shows "Never checked".
    std::optional<double> lastCheck;
    int checks = 0;
    int quits = 0;

    void SetUp() override {
        auto& s = h.sections->services();
        s.pauseInput = [this](bool paused) { pauses.push_back(paused); };
        s.lastUpdateCheckDate = [this] { return lastCheck; };
        s.checkForUpdates = [this] { ++checks; };
        s.quit = [this] { ++quits; };
        h.bundle.setInfoString("CFBundleShortVersionString", "1.0.0");
        h.open(PopoverSection::settings);
        // The group's header toggles it, so a test that presses it again folds the rows away and
        // needs another press to get them back.
        h.press({"Backup & Reset"});
        h.settle();
    }

    // Takes the first text element that is not the update line, which is skipped by its "·" or by
    // the word "checked". A new text row placed ahead of the status line would be returned in its
    // stead. An empty result means no such text is shown.
    std::string status() const {
        for (const auto& e : h.elements())
            if (e.role == "text" && e.name.find("·") == std::string::npos &&
                e.name.find("checked") == std::string::npos)
                return e.name;
        return "";
    }
    // The stream is a temporary, so the text is flushed and the file closed by the end of the
    // statement. Whatever the file held before is truncated.
    void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
};

TEST_F(GeneralSectionTest, AnExportWritesTheFileAndSaysSo) {
    const fs::path file = dir / "Quorvane-Settings.json";
    h.dialogs.queueSavePanelAnswer(file);
    ASSERT_TRUE(h.press({"Export Backup"}));
    ASSERT_EQ(h.dialogs.savePanels().size(), 1u);
    const FilePanelSpec& spec = h.dialogs.savePanels()[0];
    EXPECT_EQ(spec.title, "Export Quorvane Settings");
    EXPECT_EQ(spec.proposedName, "Quorvane-Settings.json");
    EXPECT_EQ(spec.allowedExtensions, std::vector<std::string>{"json"});
    EXPECT_EQ(status(), "Backup saved.");
    std::ifstream in(file);
    const auto doc = nlohmann::json::parse(in);
    EXPECT_EQ(doc["schemaVersion"], 1);
    // A successful export also records its date in the defaults, apart from the file.
    EXPECT_TRUE(h.world.defaults.date("settingsBackup.lastExportedAt"));
    // The panel ran with the program's input paused, and only then.
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // The file now exists, so this export has to replace it and not fail on it.
    h.dialogs.queueSavePanelAnswer(file);
    h.press({"Export Backup"});
    EXPECT_EQ(status(), "Backup saved.");
}

TEST_F(GeneralSectionTest, AFailedWriteSaysSoAndACancelLeavesTheLine) {
    // The parent folder does not exist, so there is nowhere to write the file.
    h.dialogs.queueSavePanelAnswer(dir / "missing" / "Quorvane-Settings.json");
    h.press({"Export Backup"});
    EXPECT_EQ(status(), "Could not create the backup.");
    // An empty answer is a cancelled panel. The failure text is still expected afterwards, which
    // shows that a cancel neither clears the line nor puts its own there.
    h.dialogs.queueSavePanelAnswer(std::nullopt);
    h.press({"Export Backup"});
    EXPECT_EQ(status(), "Could not create the backup.");
    // The line outlives folding the group.
    h.press({"Backup & Reset"});
    h.settle();
    h.press({"Backup & Reset"});
    h.settle();
    EXPECT_EQ(status(), "Could not create the backup.");
}

TEST_F(GeneralSectionTest, ExportChangeRestoreGivesTheSameSettings) {
    const fs::path file = dir / "backup.json";
    h.dialogs.queueSavePanelAnswer(file);
    h.press({"Export Backup"});
    // Taken before the two changes below, so equality after the restore shows that both were
    // undone.
    const AppSettingsSnapshot before = h.settings().makeSnapshot();
    h.settings().setWindowGapsEnabled(true);
    h.settings().setTabBarThickness(40);

    h.dialogs.queueOpenPanelAnswer(file);
    // The answer is an index into the alert's buttons: 0 is "Restore" and 1 is "Cancel".
    h.dialogs.queueAlertAnswer(0);
    h.press({"Restore from Backup"});
    ASSERT_EQ(h.dialogs.alerts().size(), 1u);
    EXPECT_EQ(h.dialogs.alerts()[0].messageText, "Restore settings?");
    EXPECT_EQ(h.dialogs.alerts()[0].buttons, (std::vector<std::string>{"Restore", "Cancel"}));
    EXPECT_EQ(h.dialogs.alerts()[0].cancelButton, 1u);
    EXPECT_EQ(h.dialogs.openPanels()[0].title, "Restore Quorvane Settings");
    EXPECT_EQ(status(), "Settings restored.");
    EXPECT_TRUE(h.settings().makeSnapshot() == before);
    // Each button says what its own action came to, where a screen reader finds the keyboard after the file
    // panel and the alert: the one pressed last, and the other nothing of it.
    EXPECT_EQ(h.value({"Restore from Backup"}), "Settings restored.");
    EXPECT_EQ(h.value({"Export Backup"}), "<none>");
    h.dialogs.queueSavePanelAnswer(file);
    h.press({"Export Backup"});
    EXPECT_EQ(h.value({"Export Backup"}), "Backup saved.");
    EXPECT_EQ(h.value({"Restore from Backup"}), "<none>");
}

TEST_F(GeneralSectionTest, ACancelledRestoreChangesNothing) {
    const fs::path file = dir / "backup.json";
    h.dialogs.queueSavePanelAnswer(file);
    h.press({"Export Backup"});
    // Changed after the export, so the file holds the old value and a restore that went ahead
    // would show.
    h.settings().setWindowGapsEnabled(true);
    h.dialogs.queueOpenPanelAnswer(file);
    h.dialogs.queueAlertAnswer(1);
    h.press({"Restore from Backup"});
    EXPECT_TRUE(h.settings().windowGapsEnabled());
    // The line is still the export's: a declined restore reports nothing.
    EXPECT_EQ(status(), "Backup saved.");
}

TEST_F(GeneralSectionTest, FilesThatAreNoBackupOrCannotBeReadAreShownAsSuch) {
    const fs::path foreign = dir / "foreign.json";
    // Well-formed JSON, so the refusal has to come from its content and not from a parse error.
    writeFile(foreign, R"({"name": "other", "version": 3})");
    const fs::path future = dir / "future.json";
    // Starts from a real export and raises only the schema version from 1 to 2, so nothing but the
    // version can be the cause of the refusal.
    h.dialogs.queueSavePanelAnswer(future);
    h.press({"Export Backup"});
    {
        std::ifstream in(future);
        auto doc = nlohmann::json::parse(in);
        doc["schemaVersion"] = 2;
        writeFile(future, doc.dump());
    }
    struct Case {
        fs::path file;
        const char* line;
    };
    // The expected line separates two failures: the first two files are read but hold no usable
    // backup, while a missing file and a folder cannot be read at all.
    for (const Case& c : {Case{foreign, "That file is not a valid Quorvane backup."},
                          Case{future, "That file is not a valid Quorvane backup."},
                          Case{dir / "gone.json", "Could not read the selected file."},
                          Case{dir, "Could not read the selected file."}}) {
        SCOPED_TRACE(c.file.string());
        h.dialogs.queueOpenPanelAnswer(c.file);
        h.press({"Restore from Backup"});
        EXPECT_EQ(status(), c.line);
        // The harness keeps the alerts of the whole test, so this also covers the cases before.
        EXPECT_TRUE(h.dialogs.alerts().empty()) << "no confirmation for a file that is refused";
    }
}

TEST_F(GeneralSectionTest, APipeADeviceOrAHugeFileIsRefusedWithoutWaitingOrReadingIt) {
    using namespace std::chrono_literals;
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // here does.
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    // The device has no end, so reading to the end would never finish. Reached through a link with
    // an ordinary name, it must be refused just as when it is chosen directly.
    fs::create_symlink("/dev/zero", dir / "zero.json");
    writeFile(dir / "huge.json", "{}");
    // One byte over the limit, the smallest size that has to be refused.
    fs::resize_file(dir / "huge.json", kMaxReadFileBytes + 1);  // sparse
    struct Case {
        fs::path file;
        const char* line;
    };
    for (const Case& c : {Case{dir / "pipe.json", "Could not read the selected file."},
                          Case{"/dev/zero", "Could not read the selected file."},
                          Case{dir / "zero.json", "Could not read the selected file."},
                          Case{dir / "huge.json", "The selected file is too large to be a Quorvane backup."}}) {
        SCOPED_TRACE(c.file.string());
        h.settings().setWindowGapsEnabled(true);
        // Queues its own answer, since it runs twice for each case and each run opens a panel.
        const auto restore = [&] {
            h.dialogs.queueOpenPanelAnswer(c.file);
            h.press({"Restore from Backup"});
        };
        // Has to come before the plain call below: if the restore hangs, the assertion ends the
        // test here, where the second call would hang the test itself. The checks that follow read
        // what the second call left.
        ASSERT_TRUE(testing::endsWithin(60s, restore)) << "the main thread waited on the file";
        restore();
        EXPECT_EQ(status(), c.line);
        EXPECT_TRUE(h.dialogs.alerts().empty()) << "no confirmation for a file that is refused";
        EXPECT_TRUE(h.settings().windowGapsEnabled());
    }
}

TEST_F(GeneralSectionTest, AnExportKeepsItsTemporaryNamedWhileItWritesAndAnInterruptedOneIsRemoved) {
    // While the bytes are written, the temporary beside the chosen file is named in the defaults.
    struct Watching final : InMemoryUserDefaults {
        std::vector<std::pair<std::string, bool>> noted;  // path, whether it existed then
        // Looks for the file during the call itself, because the temporary is gone by the time the
        // write returns.
        void set(const std::string& key, DefaultsValue value) override {
            if (key == sections::kExportTemporaryKey)
                if (const auto* path = std::get_if<std::string>(&value.value))
                    noted.emplace_back(*path, fs::exists(*path));
            InMemoryUserDefaults::set(key, std::move(value));
        }
    } defaults;
    const fs::path file = dir / "Quorvane-Settings.json";
    ASSERT_TRUE(sections::writeFileAtomically(file, dataFromString("{}"), &defaults));
    ASSERT_EQ(defaults.noted.size(), 1u);
    EXPECT_EQ(targetOfTemporary(defaults.noted[0].first), file);
    // The temporary has to exist by the time its name is stored.
    EXPECT_TRUE(defaults.noted[0].second);
    EXPECT_FALSE(defaults.hasObject(sections::kExportTemporaryKey)) << "forgotten once the file is in place";
    EXPECT_FALSE(fs::exists(defaults.noted[0].first));

    // An export that never ended: its temporary is removed at the next start, and nothing else is.
    struct Case {
        const char* what;
        fs::path noted;
        // False covers both the folder and the absent path; the setup below tells them apart by
        // the text of what.
        bool isFile;
        bool removed;
    };
    // Removal takes both a temporary's name and a regular file. Each of the other rows lacks one
    // of these or has nothing on disk.
    const Case cases[] = {
        {"the temporary", dir / "Quorvane-Settings.json.tmp-Ab12Cd", true, true},
        {"a file not named as a temporary", dir / "precious.json", true, false},
        {"a folder named as one", dir / "folder.json.tmp-Ab12Cd", false, false},
        {"nothing there any more", dir / "gone.json.tmp-Ab12Cd", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The label decides what is created, so rewording "a folder" would leave that case without
        // its folder.
        if (c.isFile) writeFile(c.noted, "partial");
        else if (std::string(c.what).starts_with("a folder")) fs::create_directories(c.noted);
        // This passes through the override too and adds to noted, whose size is therefore checked
        // before the loop.
        defaults.set(sections::kExportTemporaryKey, c.noted.string());
        const auto removed = sections::removeInterruptedExport(defaults);
        EXPECT_EQ(removed.has_value(), c.removed);
        // What was created and not removed must remain: false for the temporary, true for the
        // precious file and the folder, and false for the path that never existed.
        EXPECT_EQ(fs::exists(c.noted), (c.isFile || std::string(c.what).starts_with("a folder")) && !c.removed);
        // The name is forgotten even when nothing was removed, so a later start does not try it
        // again.
        EXPECT_FALSE(defaults.hasObject(sections::kExportTemporaryKey));
    }
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(GeneralSectionTest, ResetAsksFirstAndKeepsTheStatusLine) {
    // Puts a line in place first, so that there is one for the reset to keep.
    h.dialogs.queueSavePanelAnswer(dir / "b.json");
    h.press({"Export Backup"});
    h.settings().setWindowGapsEnabled(true);
    h.settings().setBlacklistedBundleIDs({"com.example.keep"});
    // 1 is "Cancel", so the first press must leave the gaps on; the 0 queued later confirms.
    h.dialogs.queueAlertAnswer(1);
    h.press({"Reset to Defaults"});
    EXPECT_TRUE(h.settings().windowGapsEnabled());
    h.dialogs.queueAlertAnswer(0);
    h.press({"Reset to Defaults"});
    ASSERT_EQ(h.dialogs.alerts().size(), 2u);
    EXPECT_EQ(h.dialogs.alerts()[1].messageText, "Reset settings to defaults?");
    EXPECT_EQ(h.dialogs.alerts()[1].buttons, (std::vector<std::string>{"Reset", "Cancel"}));
    EXPECT_EQ(h.dialogs.alerts()[1].cancelButton, 1u);
    EXPECT_FALSE(h.settings().windowGapsEnabled());
    // The list of excluded apps survives a reset that returns the window gaps to their default.
    EXPECT_EQ(h.settings().blacklistedBundleIDs(), std::vector<std::string>{"com.example.keep"});
    EXPECT_EQ(status(), "Backup saved.");
}

TEST_F(GeneralSectionTest, ALaunchAtLoginTheSystemRefusesShowsOff) {
    h.world.loginItems.failure = "The operation couldn't be completed.";
    h.press({"Launch at Login"});
    EXPECT_EQ(h.world.loginItems.registerCalls, 1);
    // The switch shows what the system accepted, not what was pressed: registration was tried once
    // and failed, so it stays off.
    EXPECT_EQ(h.find({"Launch at Login"})->checked, false);
    h.world.loginItems.failure.reset();
    h.press({"Launch at Login"});
    EXPECT_EQ(h.find({"Launch at Login"})->checked, true);
}

TEST_F(GeneralSectionTest, MenusChooseAppearanceAndLanguage) {
    EXPECT_EQ(h.value({"Appearance"}), "System");
    // The names form a path, here the menu and then the item in it.
    h.press({"Appearance", "Dark"});
    EXPECT_EQ(h.settings().appearanceMode(), AppearanceMode::dark);
    EXPECT_EQ(h.find({"Appearance", "Dark"})->checked, true);
    EXPECT_EQ(h.value({"Language"}), "Follow System");
    h.press({"Language", "Deutsch"});
    EXPECT_EQ(h.localization->language(), AppLanguage::de);
    // The row still answers to its English name after the switch to German. The update line test
    // sets the resources folder before it expects German text.
    h.press({"Share Crash Reports"});
    EXPECT_TRUE(h.settings().isCrashReportingEnabled());
}

TEST_F(GeneralSectionTest, TheUpdateLineFollowsACheck) {
    const auto line = [this] { return h.find({"v1.0.0 · Never checked"}).has_value(); };
    EXPECT_TRUE(line());
    h.press({"Check for Updates"});
    EXPECT_EQ(checks, 1);
    // Set after the press, as a check that finishes later would do. The line only picks it up when
    // the section looks again: 1.1 s is too early, and 1.3 s in total is past the 1.2 s mark.
    lastCheck = h.loop.absoluteTime();
    h.loop.advance(1.1);
    EXPECT_TRUE(line()) << "not before 1.2 s";
    h.loop.advance(0.2);
    EXPECT_FALSE(line());
    bool found = false;
    // Compares only the beginning, since the time of day that follows depends on the clock.
    for (const auto& e : h.elements()) found |= e.name.rfind("v1.0.0 · Last checked today", 0) == 0;
    EXPECT_TRUE(found);

    // In the interface language, the day's name too.
    h.bundle.setResourcesDirectory(fs::path(QV_SOURCE_DIR) / "resources");
    // The resources folder is already set at this point, so the German texts can be found.
    h.localization->setLanguage(AppLanguage::de);
    h.settle();
    found = false;
    for (const auto& e : h.elements()) found |= e.name.rfind("v1.0.0 · Zuletzt gesucht: heute", 0) == 0;
    EXPECT_TRUE(found);
}

// Seconds since 2001 of a local time.
double localTime(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    // The C calendar counts years from 1900 and months from 0, so December 2026 becomes 126 and
    // 11.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm)) - kSecondsFrom1970To2001;
}

TEST(LastCheckDate, IsWrittenInTheInterfaceLanguageTodayYesterdayAndEarlier) {
    const double now = localTime(2026, 12, 14, 12, 0);
    struct Case {
        double when;
        const char* language;
        // Fragments that must appear somewhere in the text; the words that join them are left
        // open.
        std::vector<std::string> has;
    };
    // The day's name goes by the calendar, not by hours passed. With now at noon on the 14th,
    // 00:01 that day is 11 h 59 min back and is today, while 23:59 on the 13th is only two minutes
    // earlier and is yesterday. The 12th is already written as a date.
    const std::vector<Case> cases = {
        {localTime(2026, 12, 14, 8, 48), "en", {"today", "8:48"}},
        {localTime(2026, 12, 14, 0, 1), "de", {"heute", "00:01"}},
        {localTime(2026, 12, 13, 20, 48), "de", {"gestern", "20:48"}},
        {localTime(2026, 12, 13, 23, 59), "ja", {"昨日", "23:59"}},
        {localTime(2026, 12, 14, 9, 30), "zh-Hans", {"今天", "09:30"}},
        {localTime(2026, 12, 12, 20, 48), "en", {"Dec 12, 2026", "8:48"}},
        {localTime(2026, 1, 1, 9, 5), "de", {"01.01.2026", "09:05"}},
        {localTime(2026, 1, 1, 9, 5), "ja", {"2026/01/01", "9:05"}},
        {localTime(2026, 1, 1, 9, 5), "fr", {"janv. 2026", "09:05"}},
    };
    for (const Case& c : cases) {
        const std::string text = sections::formatLastCheckDate(c.when, now, c.language);
        for (const std::string& part : c.has)
            EXPECT_NE(text.find(part), std::string::npos) << c.language << ": " << text;
        // The loop below looks for English words left in other languages, so English itself is
        // passed over.
        if (std::string(c.language) == "en") continue;
        for (const char* english : {"Today", "Yesterday", " at "})
            EXPECT_EQ(text.find(english), std::string::npos) << text;
    }
}

TEST_F(GeneralSectionTest, TheTourAndQuit) {
    h.press({"Welcome Tour"});
    // The section asks for the tour by posting a notification, while quitting goes through the
    // service that the fixture only counts.
    ASSERT_EQ(h.posted.size(), 1u);
    EXPECT_EQ(h.posted[0].name, "com.quorvane.showOnboardingTour");
    h.press({"Quit Quorvane"});
    EXPECT_EQ(quits, 1);
}

TEST(WriteFileAtomically, ReplacesWholeOrLeavesTheOldFile) {
    const TestFolder own("atomic");
    const fs::path dir = own.path();
    const fs::path file = dir / "f.json";
    ASSERT_TRUE(sections::writeFileAtomically(file, dataFromString("first")));
    // The second write meets an existing file, and the text read back must be its own alone.
    ASSERT_TRUE(sections::writeFileAtomically(file, dataFromString("second")));
    std::string text;
    std::getline(std::ifstream(file), text);
    EXPECT_EQ(text, "second");
    // A target that cannot be replaced (a folder) fails and leaves no temporary file.
    fs::create_directories(dir / "folder" / "inside");
    EXPECT_FALSE(sections::writeFileAtomically(dir / "folder", dataFromString("x")));
    // The two entries are f.json and folder. The iterator does not descend, so "inside" is not
    // counted, and a leftover temporary would make three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace qv::test
