// A defaults file that is a symbolic link: written where it points while that file is the user's own, with
// its permissions kept; never written when that file belongs to someone else, and the refusal is said.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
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

// Nothing is written where someone else chose: through a link another user made (it is not followed, though
// it leads to a file of the user's own), or in a folder another user owns or anyone may write in.
TEST(PlantedDefaults, ALinkOrFolderOfAnotherUserIsNeverWrittenThrough) {
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<void(const fs::path& folder, const fs::path& file, const fs::path& victim)> plant;
        unsigned userOffset;  // the program runs as the test's user plus this
        SaveRefusal::Reason reason;
    };
    const Case cases[] = {
        {"a link another user made", true,
         [](const fs::path&, const fs::path& file, const fs::path& victim) {
             fs::create_symlink(victim, file);
             ASSERT_EQ(::lchown(file.c_str(), 65534, 65534), 0);
         },
         0, SaveRefusal::Reason::anotherUsersLink},
        {"a folder anyone may write in", false,
         [](const fs::path& folder, const fs::path&, const fs::path&) { ASSERT_EQ(::chmod(folder.c_str(), 0777), 0); },
         0, SaveRefusal::Reason::sharedFolder},
        // Root gives the folder away; anyone else runs the program as another user than the folder's.
        {"a folder of another user's", false,
         [](const fs::path& folder, const fs::path&, const fs::path&) {
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
             }
         },
         ::geteuid() == 0 ? 0u : 1u, SaveRefusal::Reason::sharedFolder},
    };
    const unsigned me = static_cast<unsigned>(::geteuid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && me != 0) continue;  // only root can make a link of another user's
        test::TestFolder root("planted");
        // The victim is the user's own: only the way to it is someone else's.
        const fs::path folder = root / "quorvane", file = folder / "defaults.json", victim = root / "mine.json";
        fs::create_directories(folder);
        std::ofstream(victim) << R"({"innerGap": {"real": 2}})";
        c.plant(folder, file, victim);

        FileUserDefaults d(file, me + c.userOffset);
        d.set("innerGap", 9.0);

        EXPECT_FALSE(d.lastWriteSucceeded());
        ASSERT_TRUE(d.saveRefusal());
        EXPECT_EQ(d.saveRefusal()->reason, c.reason) << d.saveRefusal()->text();
        EXPECT_EQ(readFile(victim), R"({"innerGap": {"real": 2}})");
        EXPECT_FALSE(fs::exists(file) && !fs::is_symlink(file)) << "nothing was written in the folder";
    }

    // A folder anyone may write in with the sticky bit (as /tmp is) keeps each name its maker's: written.
    test::TestFolder root("sticky");
    ASSERT_EQ(::chmod(root.path().c_str(), 01777), 0);
    FileUserDefaults d(root / "defaults.json", me);
    d.set("innerGap", 9.0);
    EXPECT_TRUE(d.lastWriteSucceeded());
    EXPECT_FALSE(d.saveRefusal());
}

}  // namespace
}  // namespace qv
