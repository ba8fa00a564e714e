// A workspace holding text that is not UTF-8 (a window title read from a client that wrote Latin-1 bytes)
// is still stored and read back, with U+FFFD where the bytes could not be decoded; every later change is
// saved too. A list that cannot be encoded at all is told, not only logged.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/log.h"
#include "platform/shared/text_encoding.h"
#include "platform/shared/user_defaults.h"
#include "test_folder.h"
#include "workspaces/workspace_store.h"

namespace qv::workspaces {
namespace {

Workspace workspaceWithTitle(const std::string& name, const std::string& title) {
    Workspace w;
    w.id = Uuid::random();
    w.name = name;
    WorkspaceWindowRecord r;
    r.bundleID = "com.example.editor";
    r.windowTitle = title;
    r.relativeFrame = {0.1, 0.2, 0.3, 0.4, {}, {}, {}, {}};
    r.displayLogicalSize = {1440, 900};
    w.windows = {r};
    return w;
}

class StoredOutsideTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousSink_ = Log::sink();
        Log::setSink(log_);
    }
    void TearDown() override { Log::setSink(previousSink_); }
    bool logged(const std::string& start) const {
        for (const auto& r : log_->records())
            if (r.message.rfind(start, 0) == 0) return true;
        return false;
    }

    test::TestFolder folder_{"stored-outside-text"};
    std::filesystem::path file_ = folder_ / "defaults.json";
    std::shared_ptr<CapturingLogSink> log_ = std::make_shared<CapturingLogSink>();
    std::shared_ptr<LogSink> previousSink_;
};

TEST_F(StoredOutsideTextTest, AWorkspaceWithBytesThatAreNotUtf8IsSavedAndEveryLaterChangeToo) {
    Uuid cafe, later;
    {
        FileUserDefaults defaults(file_);
        WorkspaceStore store(defaults, [] { return 100.0; });
        int failures = 0;
        store.onSaveFailed = [&] { ++failures; };
        const Workspace w = workspaceWithTitle("Cafe", "Caf\xE9");
        cafe = w.id;
        ASSERT_FALSE(store.add(w));
        const Workspace next = workspaceWithTitle("Later", "Plain");
        later = next.id;
        ASSERT_FALSE(store.add(next));
        ASSERT_FALSE(store.rename(later, "Renamed"));
        EXPECT_EQ(failures, 0);
        EXPECT_TRUE(defaults.lastWriteSucceeded());
        EXPECT_FALSE(logged("Failed to save workspaces")) << "no save failed";
    }
    // As at the next start: a fresh store over the file.
    FileUserDefaults again(file_);
    ASSERT_FALSE(again.setAside());
    WorkspaceStore store(again, [] { return 200.0; });
    ASSERT_FALSE(store.unreadableDataKey());
    ASSERT_EQ(store.all().size(), 2u);
    const auto restored = store.workspace(cafe);
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->windows.size(), 1u);
    EXPECT_EQ(restored->windows[0].windowTitle, "Caf" + std::string(kReplacementCharacter));
    ASSERT_TRUE(store.workspace(later));
    EXPECT_EQ(store.workspace(later)->name, "Renamed");
}

TEST_F(StoredOutsideTextTest, AListThatCannotBeEncodedIsReportedAndTheStoredOneKept) {
    InMemoryUserDefaults defaults;
    WorkspaceStore store(defaults, [] { return 100.0; });
    int failures = 0;
    store.onSaveFailed = [&] { ++failures; };
    ASSERT_FALSE(store.add(workspaceWithTitle("Kept", "Draft")));
    const auto before = defaults.data(WorkspaceStore::kDefaultsKey);
    ASSERT_TRUE(before);
    ASSERT_EQ(failures, 0);

    // A list replaced from elsewhere with a number JSON cannot carry.
    auto list = store.all();
    list.push_back(workspaceWithTitle("Broken", "Draft"));
    list.back().windows[0].relativeFrame.width = std::numeric_limits<double>::quiet_NaN();
    store.setAll(std::move(list));
    store.save();

    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(logged("Failed to save workspaces"));
    EXPECT_EQ(defaults.data(WorkspaceStore::kDefaultsKey), before) << "the stored list is the last good one";
}

}  // namespace
}  // namespace qv::workspaces
