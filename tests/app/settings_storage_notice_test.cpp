// The user hears once when the settings file was unreadable and kept aside, and when changes cannot be saved.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/command_line.h"
#include "app/settings_storage_notice.h"
#include "foundation/program_wide.h"
#include "platform/services.h"
#include "platform/shared/bundle.h"
#include "settings/localization.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/shared/user_defaults.h"
#include "test_folder.h"
#include "test_paths.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

// Checks when the user is alerted about settings storage, using real files, simulated dialogs and
// a virtual run loop. Each test first spoils the disk, then opens the defaults on it, since an
// unreadable file is moved aside while they are being constructed. A notice is then started on
// those defaults, and its alerts show up once the loop has run. The last test also compares the
// German wording of alerts built directly.
class SettingsStorageNoticeTest : public ::testing::Test {
protected:
    SettingsStorageNoticeTest() {
        fs::create_directories(dir / "quorvane");
        file = dir / "quorvane" / "defaults.json";
    }
    test::TestFolder own{"notice"};
    fs::path dir = own.path(), file;
    sim::VirtualRunLoop loop;
    sim::SimDialogs dialogs;
};

TEST_F(SettingsStorageNoticeTest, AnUnreadableFileKeptAsideIsToldOnceWithItsNewPath) {
    std::ofstream(file) << "{ not json";
    FileUserDefaults defaults(file);
    ASSERT_TRUE(defaults.setAside());
    SettingsStorageNotice notice(defaults, &dialogs, loop);
    notice.start();
    EXPECT_TRUE(dialogs.alerts().empty()) << "on a later turn, not from inside the start";
    loop.runUntilIdle();
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    EXPECT_EQ(dialogs.alerts()[0].messageText, "Your Settings Could Not Be Read");
    EXPECT_NE(dialogs.alerts()[0].informativeText.find(defaults.setAside()->string()), std::string::npos);

    // A later change that does save must not bring the first alert back.
    defaults.set("innerGap", 4.0);  // saving works again
    loop.runUntilIdle();
    EXPECT_EQ(dialogs.alerts().size(), 1u);
}

TEST_F(SettingsStorageNoticeTest, ChangesThatCannotBeSavedAreToldOnce) {
    // The constructor made this folder. With a plain file in its place, no path below it can be
    // created, whatever rights the user running the test has.
    fs::remove_all(dir / "quorvane");
    std::ofstream(dir / "quorvane") << "a file where the folder should be";
    FileUserDefaults defaults(file);
    SettingsStorageNotice notice(defaults, &dialogs, loop);
    notice.start();
    loop.runUntilIdle();
    EXPECT_TRUE(dialogs.alerts().empty()) << "nothing has failed yet";

    defaults.set("innerGap", 4.0);
    // Two changes fail before the loop runs, and still one alert is expected.
    defaults.set("outerGap", 2.0);
    loop.runUntilIdle();
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    EXPECT_EQ(dialogs.alerts()[0].messageText, "Settings Cannot Be Saved");
    EXPECT_NE(dialogs.alerts()[0].informativeText.find(file.string()), std::string::npos);
}

TEST_F(SettingsStorageNoticeTest, AFileThatCanNeitherBeReadNorMovedMeansNothingIsSavedAndSaysSoAtStart) {
    // Every name the unreadable file could be kept under is taken, so it stays where it is.
    std::ofstream(file) << "{ not json";
    // Takes the names from `.unreadable-1` to `.unreadable-999`.
    for (int n = 1; n < 1000; ++n) std::ofstream(file.string() + ".unreadable-" + std::to_string(n)) << n;
    FileUserDefaults defaults(file);
    ASSERT_FALSE(defaults.savesChanges());
    SettingsStorageNotice notice(defaults, &dialogs, loop);
    notice.start();
    // This change is lost as well, yet the user gets a single alert for the state at start and the
    // failed change together.
    defaults.set("innerGap", 4.0);
    loop.runUntilIdle();
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    EXPECT_EQ(dialogs.alerts()[0].messageText, "Settings Cannot Be Saved");
}

TEST_F(SettingsStorageNoticeTest, ANoticeGoneBeforeItsTurnShowsNothingAndLeavesNoCallback) {
    std::ofstream(file) << "{ not json";
    FileUserDefaults defaults(file);
    {
        // The notice is destroyed with its alert still due on the loop, so that pending turn must
        // not touch the object any more.
        SettingsStorageNotice notice(defaults, &dialogs, loop);
        notice.start();
    }
    // The defaults outlive the notice. A callback left here would call into a destroyed object at
    // the next failed save.
    EXPECT_FALSE(defaults.onSaveFailed);
    loop.runUntilIdle();
    EXPECT_TRUE(dialogs.alerts().empty());
}

// On a German desktop every alert of the settings' storage is German, the second start's among them, with
// the paths and keys in their places; nothing of it is left in English.
TEST_F(SettingsStorageNoticeTest, TheAlertsAreToldInTheInterfaceLanguage) {
    // The real translations from the source tree are read, so a missing German text fails here.
    DirectoryBundle bundle(fs::path(QV_SOURCE_DIR) / "resources", "com.quorvane.test", "1.0");
    InMemoryUserDefaults preferences;
    sim::SimSystemLanguages languages({"de"}, {"de"});
    LocalizationManager german(preferences, bundle, languages);
    german.setLanguage(AppLanguage::de);
    // Installed before the notice is made, because the alerts take their language from the
    // program-wide manager and not from an argument.
    const ProgramWide<LocalizationManager>::Installation speaking(german);

    std::ofstream(file) << "{ not json";
    FileUserDefaults defaults(file);
    SettingsStorageNotice notice(defaults, &dialogs, loop);
    notice.start();
    loop.runUntilIdle();
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    const fs::path kept = *defaults.setAside();
    struct Case {
        const char* what;
        AlertSpec alert;
        std::string title;
        std::vector<std::string> said;  // parts of the text, in order
    };
    // Neither file is created; the alert only needs the two paths to name them.
    const fs::path link = dir / "link.json", target = dir / "target.json";
    // The first alert came through the running notice. The others are built by calling their
    // functions directly, so no failure has to be staged for them.
    const Case cases[] = {
        {"the file set aside",
         dialogs.alerts()[0],
         "Ihre Einstellungen konnten nicht gelesen werden",
         {"Die Einstellungsdatei konnte nicht gelesen werden", "als " + kept.string() + " aufbewahrt"}},
        {"changes not saved",
         SettingsStorageNotice::cannotSaveAlert(file.string(), SaveRefusal{link, target}),
         "Einstellungen können nicht gesichert werden",
         {"nicht in " + file.string() + " geschrieben",
          "Die Einstellungsdatei " + link.string() + " verweist auf " + target.string(),
          "Sie gelten, bis Quorvane beendet wird"}},
        {"lists not read",
         SettingsStorageNotice::unreadableListsAlert({"customLayouts.v1", std::nullopt}, ""),
         "Ihre eigenen Layouts konnten nicht gelesen werden",
         {"in den Einstellungen unter „customLayouts.v1“"}},
        {"a second start", alreadyRunningAlert(), "Quorvane läuft bereits", {"läuft für diesen Benutzer bereits"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.alert.messageText, c.title);
        // The search for each part begins where the previous one ended, so the parts must appear
        // in the order listed and without overlapping.
        size_t from = 0;
        for (const std::string& part : c.said) {
            const size_t at = c.alert.informativeText.find(part, from);
            EXPECT_NE(at, std::string::npos) << "\"" << part << "\" in: " << c.alert.informativeText;
            // A part that is missing leaves `from` alone, and the remaining parts are still looked
            // for. Adding to npos, the largest size_t, would wrap round: a part of 5 bytes would
            // give 4.
            if (at != std::string::npos) from = at + part.size();
        }
        EXPECT_EQ(c.alert.buttons, std::vector<std::string>{"OK"});
    }
}

}  // namespace
}  // namespace qv::app
