/*
 * Runs LocalCrashReporter against real folders and reads its JSON reports back from disk. An event
 * passes from a capture call through the optional beforeSend filter into a file of its own, but
 * only between start and close. The reporter's counters tell whether it was stored, dropped by the
 * filter or failed. Most tests inject a fixed clock, so timestamps are exact and events can share
 * an instant. Others cover file modes, links, a terminating process and the choice of the default
 * folder.
 */
#include <gtest/gtest.h>

#include "platform/scoped_env.h"
#include "test_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shared/crash_reporter.h"
#include "platform/log.h"

namespace fs = std::filesystem;
using qv::CrashEvent;
using qv::CrashReporterOptions;
using qv::LocalCrashReporter;

namespace {

// 2026-01-02 03:04:05.250 UTC in seconds since 2001-01-01.
constexpr double kClock = 788918400.0 + 86400 + 3 * 3600 + 4 * 60 + 5.25;

class CrashReporterTest : public ::testing::Test {
protected:
    // The reports folder is named but not created. Tests depend on that: one checks that nothing
    // exists before start, another puts a plain file in its place.
    void SetUp() override {
        root_ = own_.path();
        folder_ = root_ / "reports";
    }

    // Reads every report, ordered by file name. Tests take index 0 as the first capture, so names
    // must sort in capture order even when the clock stands still.
    std::vector<nlohmann::json> reports() const {
        std::vector<fs::path> files;
        // With an error code, a missing folder gives an empty list where the other overload would
        // throw.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder_, ec)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<nlohmann::json> out;
        for (const auto& f : files) {
            EXPECT_EQ(f.extension(), ".json") << f;
            std::ifstream in(f);
            out.push_back(nlohmann::json::parse(in));
        }
        return out;
    }

    // The endpoint ends up in each report's metadata, where a test looks for it.
    static CrashReporterOptions options(std::string endpoint = "https://key@reports.example/42") {
        CrashReporterOptions o;
        o.endpoint = std::move(endpoint);
        return o;
    }

    qv::test::TestFolder own_{"crash"};
    fs::path root_, folder_;
};

}  // namespace

TEST_F(CrashReporterTest, NothingIsStoredBeforeStartOrAfterClose) {
    LocalCrashReporter reporter(folder_, [] { return kClock; });
    reporter.captureMessage("before start");
    EXPECT_FALSE(fs::exists(folder_));
    EXPECT_FALSE(reporter.isEnabled());

    reporter.start(options());
    EXPECT_TRUE(reporter.isEnabled());
    reporter.captureMessage("while started");
    reporter.close();
    EXPECT_FALSE(reporter.isEnabled());
    reporter.captureMessage("after close");
    // Closing is not final: a second start makes the same reporter store again.
    reporter.start(options());
    reporter.captureMessage("started again");

    const auto r = reports();
    // Four messages were captured, but the ones before start and after close leave no file.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]["message"], "while started");
    EXPECT_EQ(r[1]["message"], "started again");
    EXPECT_EQ(reporter.startCount(), 2);
    EXPECT_EQ(reporter.storedCount(), 2);
}

TEST_F(CrashReporterTest, EachEventIsOneReportWithItsMetadataAndNothingMarkedSent) {
    LocalCrashReporter reporter(folder_, [] { return kClock; });
    CrashReporterOptions o = options();
    o.debug = true;
    reporter.start(o);
    reporter.captureMessage("Accessibility permission dynamically revoked or lost.");
    // Text and time equal those of the first event, so only a separate id and file name can keep
    // the two apart.
    reporter.captureMessage("Accessibility permission dynamically revoked or lost.");  // same instant

    const auto r = reports();
    ASSERT_EQ(r.size(), 2u);
    const auto& report = r[0];
    EXPECT_EQ(report["message"], "Accessibility permission dynamically revoked or lost.");
    EXPECT_EQ(report["level"], "info");
    // The clock counts seconds from 2001, and its fraction of .25 must appear as three digits of
    // milliseconds.
    EXPECT_EQ(report["timestamp"], "2026-01-02T03:04:05.250Z");
    EXPECT_TRUE(std::regex_match(report["event_id"].get<std::string>(), std::regex("[0-9a-f]{32}")));
    EXPECT_NE(r[0]["event_id"], r[1]["event_id"]);
    EXPECT_EQ(report["metadata"]["endpoint"], "https://key@reports.example/42");
    EXPECT_EQ(report["metadata"]["sent"], false);
    EXPECT_EQ(report["metadata"]["debug"], true);
    EXPECT_EQ(report["metadata"]["send_default_pii"], false);
    EXPECT_FALSE(report.contains("user"));
    ASSERT_TRUE(reporter.lastReport().has_value());
    EXPECT_EQ(reporter.lastReport()->parent_path(), folder_);
    // Only finished reports are left: no temporary files.
    for (const auto& e : fs::directory_iterator(folder_)) EXPECT_EQ(e.path().extension(), ".json");
}

TEST_F(CrashReporterTest, TheBeforeSendFilterCanDropOrChangeEachEvent) {
    LocalCrashReporter reporter(folder_, [] { return kClock; });
    bool consent = true;
    CrashReporterOptions o = options();
    // The filter gets the event by reference: its edits go into the stored report, and returning
    // false drops the event. Consent is captured by reference too, so the change made further down
    // takes effect without a restart.
    o.beforeSend = [&](CrashEvent& e) {
        if (!consent) return false;
        e.message += " [filtered]";
        e.tags.emplace_back("consent", "given");
        return true;
    };
    reporter.start(o);
    reporter.captureMessage("one");
    consent = false;  // read when the event is sent, not when the reporter started
    reporter.captureMessage("two");

    const auto r = reports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["message"], "one [filtered]");
    // Tags are a list of pairs in the event but an object keyed by name in the report.
    EXPECT_EQ(r[0]["tags"]["consent"], "given");
    // An event refused by the filter counts as dropped, not as failed.
    EXPECT_EQ(reporter.droppedCount(), 1);
    EXPECT_EQ(reporter.storedCount(), 1);
}

TEST_F(CrashReporterTest, AFilterThatClosesTheReporterStoresNothing) {
    LocalCrashReporter reporter(folder_);
    CrashReporterOptions o = options();
    o.beforeSend = [&](CrashEvent&) {
        // Closes the reporter from inside its own capture call and then approves the event. The
        // enabled state therefore has to be looked at again after the filter returns. A
        // non-recursive lock held across the filter and also taken by close would hang here.
        reporter.close();
        return true;
    };
    reporter.start(o);
    reporter.captureMessage("racing the close");
    EXPECT_TRUE(reports().empty());
    EXPECT_FALSE(reporter.isEnabled());
}

TEST_F(CrashReporterTest, AMessageThatIsNotUtf8IsStoredWithoutThrowing) {
    LocalCrashReporter reporter(folder_, [] { return kClock; });
    reporter.start(options());
    CrashEvent event;
    // 0xFF occurs nowhere in UTF-8, and the 0xC3 in the tag opens a two-byte sequence that never
    // ends. By default nlohmann::json throws when it serialises such text, so the reporter has to
    // replace the bad bytes; each turns into U+FFFD.
    event.message = "Uncaught exception: bad byte \xFF";
    event.tags.emplace_back("window", "\xC3");
    EXPECT_NO_THROW(reporter.capture(event));
    const auto r = reports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["message"], "Uncaught exception: bad byte \uFFFD");
    EXPECT_EQ(r[0]["tags"]["window"], "\uFFFD");
}

TEST_F(CrashReporterTest, AnUnwritableFolderIsLoggedAndCountedNotThrown) {
    fs::create_directories(root_);
    // A plain file now occupies the folder's path, so the folder cannot be created. The temporary
    // stream closes at the end of this statement, which puts the file in place before the capture.
    std::ofstream(root_ / "reports") << "a file where the folder should be";
    auto capture = std::make_shared<qv::CapturingLogSink>();
    auto previous = qv::Log::sink();
    qv::Log::setSink(capture);
    LocalCrashReporter reporter(folder_);
    reporter.start(options());
    reporter.captureMessage("lost");
    // The log sink is shared by the whole process, so the earlier one is put back before the
    // checks, whatever their outcome.
    qv::Log::setSink(previous);

    EXPECT_EQ(reporter.failedCount(), 1);
    EXPECT_EQ(reporter.storedCount(), 0);
    EXPECT_FALSE(reporter.lastReport().has_value());
    EXPECT_TRUE(capture->contains("app", "Could not store a crash report"));
}

// Reports hold what the program was doing: the user's alone, like the settings. A folder that was open to
// others is narrowed; a link in the folder's place is not followed.
TEST_F(CrashReporterTest, ReportsAreTheUsersAloneAndNoLinkIsFollowed) {
    // Uses lstat, so a link would report its own mode and not its target's. The mask drops the
    // file type and keeps the permission bits: 0100600 becomes 0600.
    const auto modeOf = [](const fs::path& p) {
        struct stat info {};
        EXPECT_EQ(::lstat(p.c_str(), &info), 0) << p;
        return info.st_mode & 07777;
    };
    LocalCrashReporter reporter(folder_, [] { return kClock; });
    reporter.start(options());
    reporter.captureMessage("first");
    ASSERT_TRUE(reporter.lastReport().has_value());
    EXPECT_EQ(modeOf(*reporter.lastReport()), 0600u);
    EXPECT_EQ(modeOf(folder_), 0700u);

    // Opens the existing folder to others between two captures. The next capture must narrow it
    // again, so setting the mode at creation alone is not enough.
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    reporter.captureMessage("second");
    EXPECT_EQ(modeOf(folder_), 0700u) << "a folder others could read is narrowed";
    EXPECT_EQ(modeOf(*reporter.lastReport()), 0600u);

    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path linked = root_ / "linked";
    fs::create_directory_symlink(elsewhere, linked);
    LocalCrashReporter throughLink(linked, [] { return kClock; });
    throughLink.start(options());
    throughLink.captureMessage("redirected");
    // The link leads to a writable folder, so the failure comes from refusing the link and not
    // from a lack of access.
    EXPECT_EQ(throughLink.failedCount(), 1);
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing is written where the link points";
}

TEST_F(CrashReporterTest, AnUncaughtExceptionLeavesAFatalReport) {
    // Forked where it stands, the child writes into this test's own folder, where the parent reads.
    GTEST_FLAG_SET(death_test_style, "fast");
    const fs::path folder = folder_;
    // The block runs in a child process whose memory, counters included, is lost to the parent;
    // the report on disk is what remains to check. The empty pattern accepts whatever the child
    // prints.
    EXPECT_DEATH(
        {
            LocalCrashReporter reporter(folder, [] { return kClock; });
            reporter.start(options());
            reporter.installTerminateHandler();
            try {
                throw std::runtime_error("layout store corrupted");
            } catch (...) {
                // Terminating inside the catch block keeps the exception current, so the handler
                // can still get at its message. An exception that simply left the block would be
                // caught by GoogleTest and would not end the process.
                std::terminate();
            }
        },
        "");
    const auto r = reports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["level"], "fatal");
    EXPECT_EQ(r[0]["message"], "Uncaught exception: layout store corrupted");
}

TEST(CrashReporterLocation, FollowsAnAbsoluteXdgStateHomeAndIgnoresARelativeOne) {
    qv::testing::ScopedEnv xdg("XDG_STATE_HOME");
    qv::testing::ScopedEnv home("HOME");

    setenv("HOME", "/home/tester", 1);
    setenv("XDG_STATE_HOME", "/var/state", 1);
    EXPECT_EQ(LocalCrashReporter::defaultFolder(), fs::path("/var/state/quorvane/crash-reports"));
    // The XDG rules call for absolute paths and have relative ones ignored, so the folder falls
    // back to .local/state under HOME, just as when the variable is unset.
    setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(LocalCrashReporter::defaultFolder(), fs::path("/home/tester/.local/state/quorvane/crash-reports"));
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(LocalCrashReporter::defaultFolder(), fs::path("/home/tester/.local/state/quorvane/crash-reports"));
}
