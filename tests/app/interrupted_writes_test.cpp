// At start, the copy of the program that holds the single-instance lock removes what writers killed
// mid-write left behind; a copy without the lock removes nothing, since the holder may be mid-write.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/interrupted_writes.h"
#include "platform/shared/single_instance.h"
#include "platform/shared/user_defaults.h"
#include "sections/general_section.h"
#include "test_folder.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

// Checks the cleanup of half-written temporaries at start, on real files in a folder of the test's
// own. The fixture lays out a config folder holding a valid defaults file, and an exports folder
// elsewhere. The test first calls the cleanup with a lock that was refused and expects nothing to
// change, then with an acquired lock and expects just the two temporaries to go.
class InterruptedWritesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "config" / "quorvane");
        fs::create_directories(dir / "exports");
        std::ofstream(file) << R"({"isEnabled": {"bool": true}})";
    }

    // Declared first because `dir` and `file` are initialised from it, in order of declaration.
    test::TestFolder own{"interrupted-writes"};
    const fs::path dir = own.path();
    const fs::path file = dir / "config" / "quorvane" / "defaults.json";
};

TEST_F(InterruptedWritesTest, OnlyTheLockHolderRemovesTheTemporariesOfItsOwnWrites) {
    const fs::path defaultsTemp = file.parent_path() / "defaults.json.tmp-Q1w2E3";
    const fs::path exportTemp = dir / "exports" / "Quorvane-Settings.json.tmp-Z9x8Y7";
    // Shares the defaults file's name as a prefix but lacks the `.tmp-` part, so it must survive
    // the cleanup.
    const fs::path userFile = file.parent_path() / "defaults.json.old";
    std::ofstream(defaultsTemp) << R"({"isEnabled": {"bo)";
    std::ofstream(exportTemp) << R"({"appSettings": )";
    std::ofstream(userFile) << "the user's";
    const fs::path lockFile = SingleInstanceLock::lockFileFor(file);

    {
        // Another copy holds the lock: its temporaries may be mid-write.
        SingleInstanceLock running(lockFile);
        ASSERT_TRUE(running.acquired());
        SingleInstanceLock second(lockFile);
        ASSERT_EQ(second.outcome(), SingleInstanceLock::Outcome::heldElsewhere);
        FileUserDefaults defaults(file);
        // The export lies outside the defaults folder; this key records where its temporary is.
        defaults.set(sections::kExportTemporaryKey, exportTemp.string());
        EXPECT_TRUE(removeInterruptedWrites(second, file, defaults).empty());
        EXPECT_TRUE(fs::exists(defaultsTemp));
        EXPECT_TRUE(fs::exists(exportTemp));
        EXPECT_TRUE(defaults.hasObject(sections::kExportTemporaryKey));
    }

    // Both locks of the block above are gone by now, so the file can be locked again.
    SingleInstanceLock lock(lockFile);
    ASSERT_TRUE(lock.acquired());
    // A new object reads the file afresh, so the recorded export path comes from disk.
    FileUserDefaults defaults(file);
    ASSERT_FALSE(defaults.setAside().has_value());
    auto removed = removeInterruptedWrites(lock, file, defaults);
    std::sort(removed.begin(), removed.end());
    // The defaults temporary is reported by its canonical path, the export's as it was stored.
    std::vector<fs::path> expected = {fs::weakly_canonical(defaultsTemp), exportTemp};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    EXPECT_FALSE(fs::exists(defaultsTemp));
    EXPECT_FALSE(fs::exists(exportTemp));
    EXPECT_TRUE(fs::exists(userFile));
    EXPECT_FALSE(defaults.hasObject(sections::kExportTemporaryKey));
    EXPECT_EQ(defaults.boolean("isEnabled"), true) << "the defaults themselves are untouched";
}

}  // namespace
}  // namespace qv::app
