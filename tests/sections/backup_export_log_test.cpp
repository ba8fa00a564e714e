// A backup export is logged as done only once the file is written: a write that fails (a folder in the
// way, a missing folder, a file of the system, a name too long) says so in the section and in the log, and
// never logs success.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/log.h"
#include "sections/general_section.h"
#include "sections_harness.h"
#include "test_folder.h"

namespace qv::test {
namespace {

using panel::PopoverSection;
namespace fs = std::filesystem;

class BackupExportLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousSink_ = Log::sink();
        Log::setSink(log_);
        h.open(PopoverSection::settings);
        h.press({"Backup & Reset"});
        h.settle();
    }
    void TearDown() override { Log::setSink(previousSink_); }

    bool logged(const std::string& start, LogLevel level) const {
        for (const auto& r : log_->records())
            if (r.level == level && r.message.rfind(start, 0) == 0) return true;
        return false;
    }
    // The section's one line about the last backup action.
    std::string summary() const {
        for (const auto& e : h.elements())
            if (e.role == "text" && e.name.find("ackup") != std::string::npos && e.name != "Backup & Reset")
                return e.name;
        return "";
    }

    SectionsHarness h;
    TestFolder own{"export-log"};
    std::shared_ptr<CapturingLogSink> log_ = std::make_shared<CapturingLogSink>();
    std::shared_ptr<LogSink> previousSink_;
};

TEST_F(BackupExportLogTest, AFailedWriteLogsTheFailureAndNoSuccess) {
    fs::create_directories(own / "a folder.json");
    const struct {
        const char* what;
        fs::path target;
    } cases[] = {
        {"a folder in the way", own / "a folder.json"},
        {"a missing folder", own / "missing" / "Quorvane-Settings.json"},
        {"a file of the system", "/proc/version"},
        {"a name too long", own / (std::string(300, 'n') + ".json")},
    };
    for (const auto& c : cases) {
        log_->drain();
        h.dialogs.queueSavePanelAnswer(c.target);
        ASSERT_TRUE(h.press({"Export Backup"})) << c.what;
        EXPECT_EQ(summary(), "Could not create the backup.") << c.what;
        EXPECT_FALSE(logged("Settings backup exported", LogLevel::Info)) << c.what;
        EXPECT_TRUE(logged("Could not write the settings backup to " + c.target.string(), LogLevel::Error)) << c.what;
    }
    EXPECT_TRUE(fs::is_directory(own / "a folder.json")) << "the folder in the way is left as it was";
}

TEST_F(BackupExportLogTest, AWrittenBackupIsLoggedWithItsSize) {
    const fs::path file = own / "Quorvane-Settings.json";
    h.dialogs.queueSavePanelAnswer(file);
    ASSERT_TRUE(h.press({"Export Backup"}));
    EXPECT_EQ(summary(), "Backup saved.");
    const auto size = fs::file_size(file);
    EXPECT_TRUE(logged("Settings backup exported (" + std::to_string(size) + " bytes).", LogLevel::Info));
}

}  // namespace
}  // namespace qv::test
