#pragma once
// A folder of a test's own, for every file a test writes. It lies under the build folder's test-folders/,
// its name carries the process id and a part no other folder has, and it goes, with all it holds, when the
// object goes: two runs of one test program at once (two builds, a CI runner beside a developer) never
// meet in a folder, and nothing is left in the checkout or the system's temporary folder.

#include "test_paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace qv::test {

class TestFolder {
public:
    // `label` begins the folder's name, so that a look into test-folders/ tells whose it is.
    explicit TestFolder(std::string_view label) {
        const std::filesystem::path root = std::filesystem::path(QV_BINARY_DIR) / "test-folders";
        std::filesystem::create_directories(root);
        std::string pattern = (root / (std::string(label) + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a test folder " + pattern + ": " + std::strerror(errno));
        path_ = pattern;
    }
    ~TestFolder() {
        // A child the test forked shares the object but not the folder's ownership.
        if (::getpid() != owner_) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
    pid_t owner_ = ::getpid();
};

// Where a test puts pictures it writes only for a person to look at: QV_SCREENSHOT_DIR when set (kept
// there), else one folder of this test program's own, removed when the program ends.
inline const std::filesystem::path& pictureFolder() {
    static const std::filesystem::path folder = [] {
        if (const char* dir = std::getenv("QV_SCREENSHOT_DIR")) {
            std::filesystem::create_directories(dir);
            return std::filesystem::path(dir);
        }
        static const TestFolder own("pictures");
        return own.path();
    }();
    return folder;
}

}  // namespace qv::test
