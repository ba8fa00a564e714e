// A defaults file that is a symbolic link: written where it points while that file is the user's own, with
// its permissions kept; never written when that file belongs to someone else, and the refusal is said.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/shared/user_defaults.h"
#include "test_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct stat statOf(const fs::path& p) {
    struct stat info {};
    EXPECT_EQ(::stat(p.c_str(), &info), 0) << p;
    return info;
}

class LinkedDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(target.parent_path());
        fs::create_directories(link.parent_path());
        std::ofstream(target, std::ios::binary) << kOriginal;
        fs::create_symlink(target, link);
    }

    static constexpr const char* kOriginal = R"({"innerGap": {"real": 2}})";
    test::TestFolder folder{"linked-defaults"};
    fs::path target = folder / "dotfiles" / "quorvane.json";
    fs::path link = folder / "config" / "quorvane" / "defaults.json";
    const unsigned me = static_cast<unsigned>(::geteuid());
};

TEST_F(LinkedDefaultsTest, TheUsersOwnLinkedFileIsWrittenInPlaceKeepingItsMode) {
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    {
        FileUserDefaults d(link, me);
        EXPECT_TRUE(d.savesChanges());
        EXPECT_FALSE(d.saveRefusal());
        d.set("innerGap", 9.0);
        EXPECT_TRUE(d.lastWriteSucceeded());
    }
    EXPECT_TRUE(fs::is_symlink(link)) << "the link is kept";
    EXPECT_EQ(FileUserDefaults(target, me).number("innerGap"), 9.0);
    const struct stat info = statOf(target);
    EXPECT_EQ(info.st_mode & 07777, 0644u) << "the replacement took the file's permissions";
    EXPECT_EQ(static_cast<unsigned>(info.st_uid), me);
}

TEST_F(LinkedDefaultsTest, AFileOfAnotherUserIsNeverWrittenAndTheRefusalIsSaid) {
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    // The program runs as someone other than the file's owner.
    FileUserDefaults d(link, me + 1);
    EXPECT_EQ(d.number("innerGap"), 2.0) << "it is still read";
    EXPECT_FALSE(d.savesChanges());
    ASSERT_TRUE(d.saveRefusal());
    EXPECT_EQ(d.saveRefusal()->file, link);
    EXPECT_EQ(d.saveRefusal()->target, target) << "names where the link points";
    EXPECT_NE(d.saveRefusal()->text().find("belongs to another user"), std::string::npos) << d.saveRefusal()->text();
    int failures = 0;
    d.onSaveFailed = [&] { ++failures; };

    d.set("innerGap", 9.0);
    d.removeObject("innerGap");

    EXPECT_FALSE(d.lastWriteSucceeded());
    EXPECT_EQ(failures, 2) << "every refused change is reported";
    EXPECT_EQ(readFile(target), kOriginal) << "the other user's file is unchanged";
    EXPECT_EQ(statOf(target).st_mode & 07777, 0644u);
    EXPECT_TRUE(fs::is_symlink(link));
    for (const auto& e : fs::directory_iterator(target.parent_path()))
        EXPECT_EQ(e.path(), target) << "no temporary is left beside it";
}

TEST_F(LinkedDefaultsTest, AFileThatChangesHandsWhileRunningIsNoLongerWritten) {
    FileUserDefaults d(link, me);
    d.set("innerGap", 4.0);
    ASSERT_TRUE(d.lastWriteSucceeded());
    const std::string written = readFile(target);
    if (me != 0) GTEST_SKIP() << "only root can give a file to another user";
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);

    d.set("innerGap", 8.0);

    EXPECT_FALSE(d.lastWriteSucceeded());
    EXPECT_TRUE(d.saveRefusal());
    EXPECT_EQ(readFile(target), written);
    EXPECT_EQ(statOf(target).st_uid, 65534u) << "the file still belongs to its owner";
}

}  // namespace
}  // namespace qv
