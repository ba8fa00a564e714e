/*
 * Tries one lock file from several sides: twice in one process, from a forked child, over a
 * leftover file, and in a folder that cannot exist. Holding is tied to the life of the lock
 * object, so the tests use scopes to end it and then ask the next object for its outcome or error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/shared/single_instance.h"
#include "test_folder.h"

namespace qv {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    // Assigned in the body because it needs dir, and dir needs own: members are initialised in
    // declaration order before the body runs, so own must stay declared ahead of dir.
    SingleInstanceTest() { lockFile = SingleInstanceLock::lockFileFor(dir / "quorvane" / "defaults.json"); }
    test::TestFolder own{"single-instance"};
    std::filesystem::path dir = own.path();
    std::filesystem::path lockFile;
};

TEST_F(SingleInstanceTest, TheFirstCopyHoldsTheLockAndASecondIsTurnedAwayUntilItEnds) {
    EXPECT_EQ(lockFile, dir / "quorvane" / "defaults.json.lock");
    {
        SingleInstanceLock first(lockFile);
        ASSERT_TRUE(first.acquired()) << first.error();
        SingleInstanceLock second(lockFile);
        EXPECT_EQ(second.outcome(), SingleInstanceLock::Outcome::heldElsewhere);
    }
    SingleInstanceLock afterwards(lockFile);
    EXPECT_TRUE(afterwards.acquired()) << "the lock goes with the copy that held it";
}

TEST_F(SingleInstanceTest, AnotherProcessIsTurnedAwayAndALockFileLeftByACrashDoesNotBlock) {
    SingleInstanceLock held(lockFile);
    ASSERT_TRUE(held.acquired());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child starts with a copy of everything in the parent, including held and the fixture. It
    // leaves through _exit, so no destructor runs there that could release the lock or touch the
    // folder the parent still uses, and its verdict travels back as exit status 0 or 1.
    if (child == 0) {
        SingleInstanceLock second(lockFile);
        ::_exit(second.outcome() == SingleInstanceLock::Outcome::heldElsewhere ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second process took the lock";

    // A process that died holding the lock leaves its file; the file alone holds nothing.
    const auto stale = dir / "stale.lock";
    std::ofstream(stale) << "left over";
    SingleInstanceLock fresh(stale);
    EXPECT_TRUE(fresh.acquired()) << fresh.error();
}

TEST_F(SingleInstanceTest, AFolderThatCannotBeCreatedIsAFailureWithItsReason) {
    std::filesystem::create_directories(dir);
    // A regular file stands where the path needs a folder, so "file/sub" cannot be made.
    std::ofstream(dir / "file") << "x";
    SingleInstanceLock lock(dir / "file" / "sub" / "q.lock");
    EXPECT_EQ(lock.outcome(), SingleInstanceLock::Outcome::failed);
    EXPECT_FALSE(lock.error().empty());
}

}  // namespace
}  // namespace qv
