// The user hears once when the settings file was unreadable and kept aside, and when changes cannot be saved.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/settings_storage_notice.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/shared/user_defaults.h"
#include "test_folder.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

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

    defaults.set("innerGap", 4.0);  // saving works again
    loop.runUntilIdle();
    EXPECT_EQ(dialogs.alerts().size(), 1u);
}

TEST_F(SettingsStorageNoticeTest, ChangesThatCannotBeSavedAreToldOnce) {
    fs::remove_all(dir / "quorvane");
    std::ofstream(dir / "quorvane") << "a file where the folder should be";
    FileUserDefaults defaults(file);
    SettingsStorageNotice notice(defaults, &dialogs, loop);
    notice.start();
    loop.runUntilIdle();
    EXPECT_TRUE(dialogs.alerts().empty()) << "nothing has failed yet";

    defaults.set("innerGap", 4.0);
    defaults.set("outerGap", 2.0);
    loop.runUntilIdle();
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    EXPECT_EQ(dialogs.alerts()[0].messageText, "Settings Cannot Be Saved");
    EXPECT_NE(dialogs.alerts()[0].informativeText.find(file.string()), std::string::npos);
}

TEST_F(SettingsStorageNoticeTest, AFileThatCanNeitherBeReadNorMovedMeansNothingIsSavedAndSaysSoAtStart) {
    // Every name the unreadable file could be kept under is taken, so it stays where it is.
    std::ofstream(file) << "{ not json";
    for (int n = 1; n < 1000; ++n) std::ofstream(file.string() + ".unreadable-" + std::to_string(n)) << n;
    FileUserDefaults defaults(file);
    ASSERT_FALSE(defaults.savesChanges());
    SettingsStorageNotice notice(defaults, &dialogs, loop);
    notice.start();
    defaults.set("innerGap", 4.0);
    loop.runUntilIdle();
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    EXPECT_EQ(dialogs.alerts()[0].messageText, "Settings Cannot Be Saved");
}

TEST_F(SettingsStorageNoticeTest, ANoticeGoneBeforeItsTurnShowsNothingAndLeavesNoCallback) {
    std::ofstream(file) << "{ not json";
    FileUserDefaults defaults(file);
    {
        SettingsStorageNotice notice(defaults, &dialogs, loop);
        notice.start();
    }
    EXPECT_FALSE(defaults.onSaveFailed);
    loop.runUntilIdle();
    EXPECT_TRUE(dialogs.alerts().empty());
}

}  // namespace
}  // namespace qv::app
