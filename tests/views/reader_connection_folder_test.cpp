// Where the program puts the socket a screen reader connects to: only in a folder of the user's own that no
// one else may enter, never through a link, since a socket another user could replace would send a reader
// to another program.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/qt/reader_connections.h"
#include "platform/scoped_env.h"
#include "test_folder.h"

namespace qv::qt {
namespace {

namespace fs = std::filesystem;

struct Case {
    const char* what;
    // Makes the runtime folder under `root`; what XDG_RUNTIME_DIR is then (nothing: unset).
    std::function<std::optional<std::string>(const fs::path& root)> runtime;
    bool offered;
};

TEST(ReaderConnectionFolder, IsAFolderOfTheUsersOwnInTheRuntimeFolderOrNone) {
    const auto privateFolder = [](const fs::path& root) {
        fs::create_directory(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        return root / "run";
    };
    const Case cases[] = {
        {"no runtime folder", [](const fs::path&) { return std::nullopt; }, false},
        {"a relative path", [](const fs::path&) { return std::string("run"); }, false},
        {"a private folder", [&](const fs::path& root) { return privateFolder(root).string(); }, true},
        {"a folder others may enter",
         [&](const fs::path& root) {
             const fs::path run = privateFolder(root);
             ::chmod(run.c_str(), 0755);
             return run.string();
         },
         false},
        {"a link to a private folder",
         [&](const fs::path& root) {
             fs::create_directory_symlink(privateFolder(root), root / "link");
             return (root / "link").string();
         },
         false},
        {"the program's folder in it a link",
         [&](const fs::path& root) {
             const fs::path run = privateFolder(root);
             fs::create_directory(root / "elsewhere");
             fs::create_directory_symlink(root / "elsewhere", run / "quorvane");
             return run.string();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestFolder root("reader-folder");
        testing::ScopedEnv saved("XDG_RUNTIME_DIR");
        if (const auto runtime = c.runtime(root.path())) ::setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        const auto folder = readerConnectionFolder();
        EXPECT_EQ(folder.has_value(), c.offered);
        if (!folder) continue;
        EXPECT_EQ(*folder, fs::path(std::getenv("XDG_RUNTIME_DIR")) / "quorvane");
        EXPECT_EQ(fs::symlink_status(*folder).type(), fs::file_type::directory);
        EXPECT_EQ(fs::status(*folder).permissions() & fs::perms::all, fs::perms::owner_all);
    }
}

}  // namespace
}  // namespace qv::qt
