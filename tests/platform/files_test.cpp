// Reading only regular files of a sane size without ever waiting on the open, replacing a file so that a
// failed write leaves it and its folder as they were, and finding the temporaries that a writer killed
// mid-write left behind.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ends_within.h"
#include "platform/shared/files.h"
#include "test_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FilesTest : public ::testing::Test {
protected:
    void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    std::string contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // What the folder holds besides `except`.
    std::vector<fs::path> othersThan(const fs::path& except) {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path() != except) out.push_back(e.path());
        return out;
    }
    test::TestFolder own{"files"};
    const fs::path dir = own.path();
};

// Runs `body` in a child process, so that what it changes of the process stays there; its exit status is
// what `body` returns, -1 when it did not exit.
int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Drops the capabilities that let the superuser open files past their permissions, so that a file's mode
// binds this process as it binds anyone.
bool dropPermissionOverrides() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capset, &header, none) == 0;
}

TEST_F(FilesTest, OnlyARegularFileWithinTheBoundIsRead) {
    write(dir / "file.json", "{\"a\": 1}");
    write(dir / "sixteen", std::string(16, 'x'));
    write(dir / "seventeen", std::string(17, 'x'));
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "file.json", dir / "link");
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink(dir / "nothing", dir / "dangling");
    // Sparse: eight terabytes that take no room, more than any buffer could hold.
    write(dir / "terabytes", "");
    fs::resize_file(dir / "terabytes", std::uintmax_t{8} << 40);
    struct Case {
        fs::path path;
        std::optional<FileReadError> error;
        std::string bytes;
    };
    const Case cases[] = {
        {dir / "file.json", std::nullopt, "{\"a\": 1}"},
        {dir / "link", std::nullopt, "{\"a\": 1}"},
        {dir / "sixteen", std::nullopt, std::string(16, 'x')},
        {dir / "seventeen", FileReadError::tooLarge, ""},
        {dir / "terabytes", FileReadError::tooLarge, ""},
        // A file that holds more than its size said when it was opened, as one that grows while it is read.
        {"/proc/self/maps", FileReadError::tooLarge, ""},
        {dir / "missing", FileReadError::missing, ""},
        {dir / "dangling", FileReadError::missing, ""},
        {dir / "folder", FileReadError::notRegular, ""},
        {dir / "pipe", FileReadError::notRegular, ""},
        {"/dev/zero", FileReadError::notRegular, ""},
        {dir / "zero", FileReadError::notRegular, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        // A pipe without a writer would hold the open for ever, /dev/zero would never end.
        ASSERT_TRUE(testing::endsWithin(5s, [&] { (void)readRegularFile(c.path, 16); }));
        const FileContents read = readRegularFile(c.path, 16);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(read.bytes, c.bytes);
    }
}

TEST_F(FilesTest, AFileThatCannotBeOpenedIsUnreadable) {
    write(dir / "locked", "{}");
    write(dir / "open", "{}");
    fs::permissions(dir / "locked", fs::perms::none);
    // The same folder's readable file shows that the mode, not the way to the file, refuses the open.
    const int status = inChild([&] {
        if (!dropPermissionOverrides()) return 100;
        if (readRegularFile(dir / "open").bytes != "{}") return 1;
        const FileContents locked = readRegularFile(dir / "locked");
        if (locked.error != FileReadError::unreadable) return 2;
        return locked.bytes.empty() ? 0 : 3;
    });
    ASSERT_NE(status, 100) << "the capabilities could not be dropped";
    EXPECT_NE(status, 1) << "the readable file beside it was not read";
    EXPECT_NE(status, 3) << "bytes came with the error";
    EXPECT_EQ(status, 0) << "a file of mode 000 was not reported unreadable";
}

TEST_F(FilesTest, TheDefaultBoundRefusesALargeFileWithoutReadingIt) {
    // Sparse: the bound's size and one byte more, without writing them.
    const fs::path large = dir / "large";
    write(large, "");
    fs::resize_file(large, kMaxReadFileBytes + 1);
    ASSERT_TRUE(testing::endsWithin(5s, [&] { (void)readRegularFile(large); }));
    EXPECT_EQ(readRegularFile(large).error, FileReadError::tooLarge);
    fs::resize_file(large, 1024);
    EXPECT_EQ(readRegularFile(large).bytes, std::string(1024, '\0'));
}

TEST_F(FilesTest, AWriterKilledMidWriteLeavesATemporaryThatIsFoundAndRemoved) {
    const fs::path target = dir / "defaults.json";
    write(target, "{\"kept\": true}");
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Killed once its temporary exists, as a kill -9 in the middle of the write would.
        replaceFileDurably(target, std::string(1 << 20, 'x'), [](const fs::path&) { ::raise(SIGKILL); });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path() != target) left.push_back(e.path());
    ASSERT_EQ(left.size(), 1u) << "the killed writer's temporary";

    // Names that are not the target's temporaries, or not files, stay.
    const std::vector<fs::path> others = {dir / "defaults.json.unreadable-1", dir / "defaults.json.lock",
                                          dir / "defaults.json.tmp-abc",      dir / "defaults.json.tmp-abc1234",
                                          dir / "defaults.json.tmp-ab_12c",   dir / "other.json.tmp-Ab12Cd",
                                          dir / "defaults.json.backup"};
    for (const fs::path& p : others) write(p, "mine");
    fs::create_directories(dir / "defaults.json.tmp-Folder");
    fs::create_symlink(dir / "defaults.json.lock", dir / "defaults.json.tmp-Link12");

    EXPECT_EQ(removeStaleTemporaries(target), left);
    EXPECT_FALSE(fs::exists(left[0]));
    for (const fs::path& p : others) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::is_directory(dir / "defaults.json.tmp-Folder"));
    EXPECT_TRUE(fs::is_symlink(dir / "defaults.json.tmp-Link12"));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"kept\": true}") << "the target is untouched";
    EXPECT_TRUE(removeStaleTemporaries(target).empty());
}

TEST_F(FilesTest, AWriteThatFailsLeavesTheTargetAsItWasAndNoTemporary) {
    const fs::path target = dir / "defaults.json";
    write(target, "{\"kept\": true}");
    // The disk fills up mid-write: no file may grow past 64 KiB, and the write of 1 MiB fails part-way.
    const int status = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 10;
        return replaceFileDurably(target, std::string(1 << 20, 'x')) ? 11 : 0;
    });
    ASSERT_NE(status, 10) << "the file size limit could not be set";
    EXPECT_EQ(status, 0) << "the failed write reported success";
    EXPECT_EQ(contents(target), "{\"kept\": true}");
    EXPECT_EQ(othersThan(target), std::vector<fs::path>{}) << "the temporary stayed behind";

    // The rename fails: a folder with something in it stands where the file would go.
    const fs::path folder = dir / "backup.json";
    fs::create_directories(folder / "inside");
    std::vector<fs::path> temporaries;
    EXPECT_FALSE(replaceFileDurably(folder, "{}", [&](const fs::path& t) { temporaries.push_back(t); }));
    ASSERT_EQ(temporaries.size(), 1u) << "the bytes went to a temporary first";
    EXPECT_FALSE(fs::exists(temporaries[0])) << temporaries[0];
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_EQ(othersThan(target), std::vector<fs::path>{folder});
}

TEST(TemporaryNames, NameTheFileTheyWouldReplace) {
    EXPECT_EQ(targetOfTemporary("/a/defaults.json.tmp-Ab12Cd"), fs::path("/a/defaults.json"));
    EXPECT_EQ(targetOfTemporary("/a/Quorvane-Settings.json.tmp-000000"), fs::path("/a/Quorvane-Settings.json"));
    for (const char* name : {"/a/defaults.json", "/a/.tmp-Ab12Cd", "/a/x.tmp-Ab12C", "/a/x.tmp-Ab12Cde",
                             "/a/x.tmp-Ab 2Cd", "/a/x.tmp_Ab12Cd", "/a/x.tmp-Ab12Cd/"})
        EXPECT_EQ(targetOfTemporary(name), std::nullopt) << name;
}

}  // namespace
}  // namespace qv
