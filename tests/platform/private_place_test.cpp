// Where the user's own files go when HOME does not say: a folder of the user's alone, never one another
// local user could make first or plant a link in.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/scoped_env.h"
#include "platform/shared/crash_reporter.h"
#include "platform/shared/user_defaults.h"
#include "platform/shared/xdg.h"
#include "test_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kMe = 1000, kOther = 1001;

FolderFacts folder(unsigned owner, unsigned mode, bool symlink = false) {
    FolderFacts f;
    f.directory = !symlink;
    f.symlink = symlink;
    f.owner = owner;
    f.mode = mode;
    return f;
}

TEST(PrivatePlace, OnlyAFolderOfTheUsersOwnIsChosen) {
    struct Case {
        const char* what;
        PrivatePlaceCandidates candidates;
        std::optional<std::string> chosen;
    };
    const auto with = [](std::string home, std::string passwordHome, std::optional<FolderFacts> homeFacts,
                         std::string runtime, std::optional<FolderFacts> runtimeFacts) {
        return PrivatePlaceCandidates{kMe,       std::move(home),    std::move(passwordHome),
                                      homeFacts, std::move(runtime), runtimeFacts};
    };
    const Case cases[] = {
        {"HOME says", with("/home/me", "/home/pw", folder(kMe, 0755), "", {}), "/home/me"},
        {"the password database's home", with("", "/home/pw", folder(kMe, 0755), "/run/user/1000", folder(kMe, 0700)),
         "/home/pw"},
        {"a home of another user's", with("", "/home/pw", folder(kOther, 0755), "/run/user/1000", folder(kMe, 0700)),
         "/run/user/1000"},
        {"a home that is no folder", with("", "/nonexistent", std::nullopt, "/run/user/1000", folder(kMe, 0700)),
         "/run/user/1000"},
        {"a relative home", with("", "home", folder(kMe, 0755), "", {}), std::nullopt},
        {"a runtime folder another user owns", with("", "", {}, "/tmp/run", folder(kOther, 0700)), std::nullopt},
        {"a runtime folder others may enter", with("", "", {}, "/tmp/run", folder(kMe, 0755)), std::nullopt},
        {"a runtime folder that is a link", with("", "", {}, "/tmp/run", folder(kMe, 0777, true)), std::nullopt},
        {"a relative runtime folder", with("", "", {}, "run", folder(kMe, 0700)), std::nullopt},
        {"nothing at all", with("", "", {}, "", {}), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto chosen = choosePrivatePlace(c.candidates);
        EXPECT_EQ(chosen, c.chosen ? std::optional<fs::path>(*c.chosen) : std::nullopt) << c.what;
    }
}

// A folder named as the program's in the temporary folder, made by another user before the program starts,
// is never where the settings, the lock or the crash reports go.
TEST(PrivatePlace, WithoutHomeNothingGoesToAFolderAnotherUserMadeInTheTemporaryFolder) {
    test::TestFolder temporary("shared-tmp");
    const fs::path planted = temporary.path() / "quorvane";
    fs::create_directories(planted);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    }
    testing::ScopedEnv home("HOME"), tmp("TMPDIR"), config("XDG_CONFIG_HOME"), state("XDG_STATE_HOME"),
        runtime("XDG_RUNTIME_DIR");
    ::unsetenv("HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", temporary.path().c_str(), 1);

    const PrivatePlaceCandidates found = privatePlaceCandidates();
    const auto place = choosePrivatePlace(found);
    const auto settings = FileUserDefaults::defaultLocation();
    const fs::path reports = LocalCrashReporter::defaultFolder();
    for (const fs::path& p : {settings.value_or(fs::path()), reports})
        EXPECT_FALSE(p.string().starts_with(temporary.path().string())) << p;
    EXPECT_EQ(settings.has_value(), place.has_value());
    if (place) {
        EXPECT_EQ(*settings, *place / ".config" / "quorvane" / "defaults.json");
        EXPECT_EQ(reports, *place / ".local" / "state" / "quorvane" / "crash-reports");
        EXPECT_EQ(*place, fs::path(found.passwordHome)) << "the password database's home of this user";
    } else {
        EXPECT_TRUE(reports.empty());
    }
}

// The runtime folder as this process finds it: private only once no one else may enter it.
TEST(PrivatePlace, TheRuntimeFolderCountsOnlyWhenNoOneElseMayEnterIt) {
    test::TestFolder run("runtime");
    ASSERT_EQ(::chmod(run.path().c_str(), 0755), 0);
    testing::ScopedEnv home("HOME"), config("XDG_CONFIG_HOME"), runtime("XDG_RUNTIME_DIR");
    ::unsetenv("HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1);
    // This process's password database home is what it is: the decision is checked with it taken away.
    PrivatePlaceCandidates candidates = privatePlaceCandidates();
    EXPECT_EQ(candidates.runtimeDirectory, run.path().string());
    candidates.passwordHome.clear();
    EXPECT_EQ(choosePrivatePlace(candidates), std::nullopt) << "a runtime folder others may enter is not private";
    ASSERT_EQ(::chmod(run.path().c_str(), 0700), 0);
    candidates = privatePlaceCandidates();
    candidates.passwordHome.clear();
    EXPECT_EQ(choosePrivatePlace(candidates), run.path());
}

}  // namespace
}  // namespace qv
