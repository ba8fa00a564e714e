// The applications a user can choose, read from their desktop entries: what counts as one, and the values
// as the format writes them.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/shared/desktop_applications.h"
#include "platform/shared/desktop_applications.h"
#include "platform/log.h"
#include "platform/sim/virtual_run_loop.h"
#include "scoped_env.h"

namespace qv {
namespace {

TEST(DesktopApplicationsTest, OnlyAShownApplicationWithACommandIsOneAndItsValuesComeUnescaped) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> shownName;  // nothing: no application to choose
    };
    const Case cases[] = {
        {"plain", "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %F\n", "Editor"},
        {"escaped", "[Desktop Entry]\nType=Application\nName=Big\\sEditor\nExec=editor\n", "Big Editor"},
        {"first of a repeated key", "[Desktop Entry]\nType=Application\nName=One\nName=Two\nExec=x\n", "One"},
        {"another group's keys",
         "[Desktop Action New]\nName=New\nExec=x --new\n[Desktop Entry]\nType=Application\nName=X\nExec=x\n", "X"},
        {"a link", "[Desktop Entry]\nType=Link\nName=Site\nURL=http://example.com\n", std::nullopt},
        {"hidden", "[Desktop Entry]\nType=Application\nName=H\nExec=h\nNoDisplay=true\n", std::nullopt},
        {"no command", "[Desktop Entry]\nType=Application\nName=N\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = parseDesktopEntry("/usr/share/applications/editor.desktop", c.text);
        ASSERT_EQ(entry.has_value(), c.shownName.has_value());
        if (!entry) continue;
        EXPECT_EQ(entry->name, *c.shownName);
        EXPECT_EQ(entry->id, "editor");
    }
}

TEST(DesktopApplicationsTest, AnEntryKnowsItsNameInTheLocaleAndTheProgramItRuns) {
    const std::string text =
        "[Desktop Entry]\nType=Application\nName=Appearance\nName[de]=Erscheinungsbild\nName[pt_BR]=Aparência\n"
        "Exec=env GDK_BACKEND=x11 /usr/bin/gnome-control-center appearance %U\n";
    struct Case {
        const char* locale;
        const char* name;
    };
    for (const Case& c : {Case{"", "Appearance"}, Case{"de", "Erscheinungsbild"}, Case{"de_DE", "Erscheinungsbild"},
                          Case{"pt_BR", "Aparência"}, Case{"pt", "Appearance"}}) {
        SCOPED_TRACE(c.locale);
        const auto entry = parseDesktopEntry("/usr/share/applications/gnome-appearance-panel.desktop", text, c.locale);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(entry->program, "gnome-control-center");
        EXPECT_EQ(entry->identifier(), "gnome-appearance-panel");
    }
    const auto declared = parseDesktopEntry("/usr/share/applications/editor.desktop",
                                            "[Desktop Entry]\nType=Application\nName=E\nExec=\"/opt/My Editor/run\"\n"
                                            "StartupWMClass=MyEditor\n");
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->program, "run");
    EXPECT_EQ(declared->identifier(), "MyEditor");
}

// The folders of a session of its own: the user's (not made yet) and one system folder with an entry. The
// watch asks the system through calls that keep the user's watches under a limit the test may set, as the
// kernel keeps them under max_user_watches; and, run as root (who may list and watch any folder), that
// answer as the system answers a user without privileges: a folder whose owner may not read it can be
// neither listed nor watched.
class WatchedApplicationsTest : public ::testing::Test {
protected:
    FolderWatchCalls limitedCalls() {
        FolderWatchCalls calls;
        calls.addWatch = [this](int fd, const std::string& path, uint32_t mask) {
            if (::geteuid() == 0 && !ownerMay(path)) {
                errno = EACCES;
                return -1;
            }
            const int wd = ::inotify_add_watch(fd, path.c_str(), mask);
            if (wd < 0 || watches_.count(wd)) return wd;
            if (watchLimit_ && watches_.size() >= *watchLimit_) {
                ::inotify_rm_watch(fd, wd);
                errno = ENOSPC;
                return -1;
            }
            watches_.insert(wd);
            return wd;
        };
        calls.removeWatch = [this](int fd, int wd) {
            watches_.erase(wd);
            return ::inotify_rm_watch(fd, wd);
        };
        if (::geteuid() == 0) calls.mayList = [](const std::string& path) { return ownerMay(path); };
        return calls;
    }
    static bool ownerMay(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IRUSR) && (st.st_mode & S_IXUSR);
    }

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-apps-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        userFolder_ = root_ / "home" / "share" / "applications";
        systemFolder_ = root_ / "system" / "applications";
        std::filesystem::create_directories(systemFolder_);
        write(systemFolder_ / "viewer.desktop", "Viewer");
        ::setenv("XDG_DATA_HOME", (root_ / "home" / "share").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root_ / "system").c_str(), 1);
        apps_.onChanged = [this] { ++notices_; };
    }
    void TearDown() override {
        Log::setSink(previousSink_);
        std::error_code ec;
        std::filesystem::permissions(systemFolder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }

    static void write(const std::filesystem::path& file, const std::string& name) {
        std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << file.stem().string()
                            << "\n";
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const DesktopEntry& e : apps_.entries()) out.push_back(e.id + "=" + e.name);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Whether the change is heard: the folders' descriptor is read as the host's loop reads it when it
    // turns readable, waiting for that with a bound and never for a set time.
    bool heard() {
        const int before = notices_;
        while (notices_ == before && loop_.dispatchReadable(5.0)) {
        }
        return notices_ != before;
    }

    // The log's lines that hold `part`.
    size_t logged(const std::string& part) const {
        return static_cast<size_t>(
            std::count_if(log_->records().begin(), log_->records().end(),
                          [&](const LogRecord& r) { return r.message.find(part) != std::string::npos; }));
    }
    static std::shared_ptr<LogSink> capture(std::shared_ptr<LogSink> sink) {
        std::shared_ptr<LogSink> previous = Log::sink();
        Log::setSink(std::move(sink));
        return previous;
    }
    // The next turn of the main queue, where a read looks at the folders again.
    void nextTurn() { loop_.runUntilIdle(); }
    static void setMode(const std::filesystem::path& folder, std::filesystem::perms perms) {
        std::filesystem::permissions(folder, perms, std::filesystem::perm_options::replace);
    }

    testing::ScopedEnv dataHome_{"XDG_DATA_HOME"};
    testing::ScopedEnv dataDirs_{"XDG_DATA_DIRS"};
    std::filesystem::path root_, userFolder_, systemFolder_;
    sim::VirtualRunLoop loop_;
    std::set<int> watches_;
    std::optional<size_t> watchLimit_;
    std::shared_ptr<CapturingLogSink> log_ = std::make_shared<CapturingLogSink>();
    std::shared_ptr<LogSink> previousSink_ = capture(log_);
    DesktopApplications apps_{loop_, limitedCalls()};
    int notices_ = 0;
};

TEST_F(WatchedApplicationsTest, AnEntryAddedEditedRenamedOrRemovedIsHeardAndReadAgain) {
    ASSERT_EQ(names(), (std::vector<std::string>{"viewer=Viewer"}));
    const std::filesystem::path editor = systemFolder_ / "editor.desktop";
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> after;
    };
    const Step steps[] = {
        {"added", [&] { write(editor, "Editor"); }, {"editor=Editor", "viewer=Viewer"}},
        {"edited in place", [&] { write(editor, "Text Editor"); }, {"editor=Text Editor", "viewer=Viewer"}},
        {"replaced by a rename over it",
         [&] {
             write(systemFolder_ / "editor.desktop.new", "Code Editor");
             std::filesystem::rename(systemFolder_ / "editor.desktop.new", editor);
         },
         {"editor=Code Editor", "viewer=Viewer"}},
        {"renamed",
         [&] { std::filesystem::rename(editor, systemFolder_ / "code.desktop"); },
         {"code=Code Editor", "viewer=Viewer"}},
        {"removed", [&] { std::filesystem::remove(systemFolder_ / "code.desktop"); }, {"viewer=Viewer"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_TRUE(heard());
        EXPECT_EQ(names(), step.after);
    }
}

TEST_F(WatchedApplicationsTest, AFolderMadeLaterIsWatchedFromThenOn) {
    ASSERT_EQ(names(), (std::vector<std::string>{"viewer=Viewer"}));
    std::filesystem::create_directories(userFolder_);
    EXPECT_TRUE(heard()) << "the folder made";
    write(userFolder_ / "mine.desktop", "Mine");
    EXPECT_TRUE(heard()) << "an entry in it";
    EXPECT_EQ(names(), (std::vector<std::string>{"mine=Mine", "viewer=Viewer"}));

    std::filesystem::remove_all(root_ / "home");
    EXPECT_TRUE(heard()) << "the folder gone";
    EXPECT_EQ(names(), (std::vector<std::string>{"viewer=Viewer"}));
    std::filesystem::create_directories(userFolder_);
    EXPECT_TRUE(heard()) << "the folder made again";
    write(userFolder_ / "again.desktop", "Again");
    EXPECT_TRUE(heard()) << "an entry in the new folder";
    EXPECT_EQ(names(), (std::vector<std::string>{"again=Again", "viewer=Viewer"}));
}

TEST_F(WatchedApplicationsTest, WhatIsNoEntryChangesNothing) {
    ASSERT_EQ(names(), (std::vector<std::string>{"viewer=Viewer"}));
    std::filesystem::create_directories(root_ / "elsewhere");  // beside the folder on the way to the user's
    std::ofstream(systemFolder_ / "mimeinfo.cache") << "[MIME Cache]\n";
    ASSERT_TRUE(loop_.dispatchReadable(5.0)) << "the changes were read";
    EXPECT_EQ(notices_, 0);
}

// Another program holds all but a few of the user's watches: the folders that cannot be watched are said once
// and read afresh (an entry edited in place included) until watches are freed, then heard again.
TEST_F(WatchedApplicationsTest, AFolderThatCannotBeWatchedIsReadAfreshUntilAWatchTakes) {
    watchLimit_ = 0;
    ASSERT_EQ(names(), (std::vector<std::string>{"viewer=Viewer"}));
    EXPECT_EQ(logged("is not watched"), 2u) << "the system folder and the user's, not there yet";
    EXPECT_EQ(logged(systemFolder_.string() + " is not watched"), 1u);
    nextTurn();
    write(systemFolder_ / "viewer.desktop", "Image Viewer");  // in place: the folder's times stay
    EXPECT_EQ(names(), (std::vector<std::string>{"viewer=Image Viewer"}));
    nextTurn();
    write(systemFolder_ / "editor.desktop", "Editor");
    EXPECT_EQ(names(), (std::vector<std::string>{"editor=Editor", "viewer=Image Viewer"}));
    nextTurn();
    std::filesystem::create_directories(userFolder_);
    write(userFolder_ / "mine.desktop", "Mine");
    EXPECT_EQ(names(), (std::vector<std::string>{"editor=Editor", "mine=Mine", "viewer=Image Viewer"}));
    EXPECT_EQ(logged("is not watched"), 2u) << "each folder said once, however often it is read";

    watchLimit_.reset();  // the other program quits
    nextTurn();
    EXPECT_EQ(names(), (std::vector<std::string>{"editor=Editor", "mine=Mine", "viewer=Image Viewer"}));
    EXPECT_FALSE(watches_.empty()) << "the next read watched the folders";
    write(systemFolder_ / "late.desktop", "Late");
    EXPECT_TRUE(heard()) << "an entry added once watched";
    write(userFolder_ / "mine.desktop", "My Own");
    EXPECT_TRUE(heard()) << "an entry edited in place once watched";
    EXPECT_EQ(names(), (std::vector<std::string>{"editor=Editor", "late=Late", "mine=My Own", "viewer=Image Viewer"}));
}

// A folder this user may not list shows none of its entries, and all of them once it may again: unreadable at
// the start, or taken away and given back while watched.
TEST_F(WatchedApplicationsTest, TheListFollowsAFoldersReadability) {
    using std::filesystem::perms;
    const perms open =
        perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec;
    setMode(systemFolder_, perms::none);
    EXPECT_EQ(names(), std::vector<std::string>{}) << "unreadable at the start";
    const struct Step {
        const char* what;
        perms mode;
        std::vector<std::string> after;
    } steps[] = {
        {"made readable", open, {"viewer=Viewer"}},
        {"made unreadable while watched", perms::none, {}},
        {"readable again", open, {"viewer=Viewer"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        setMode(systemFolder_, step.mode);
        EXPECT_TRUE(heard());
        EXPECT_EQ(names(), step.after);
    }
}

// A pipe, or a file too large to be an entry, is skipped with one line, said again only once it changes.
TEST_F(WatchedApplicationsTest, AFileThatIsNoEntryIsLoggedOnceUntilItChanges) {
    const std::filesystem::path bad = systemFolder_ / "pipe.desktop";
    ASSERT_EQ(::mkfifo(bad.c_str(), 0644), 0);
    ASSERT_EQ(names(), (std::vector<std::string>{"viewer=Viewer"}));
    for (const char* name : {"One", "Two"}) {  // other entries change: the folder is read again
        write(systemFolder_ / (std::string(name) + ".desktop"), name);
        ASSERT_TRUE(heard());
        ASSERT_EQ(names().size(), name == std::string("One") ? 2u : 3u);
    }
    EXPECT_EQ(logged("Skipped " + bad.string() + ": not a regular file"), 1u);

    std::filesystem::remove(bad);
    std::ofstream(bad) << std::string(2 * 1024 * 1024, '#');
    ASSERT_TRUE(heard());
    names();
    write(systemFolder_ / "Three.desktop", "Three");
    ASSERT_TRUE(heard());
    EXPECT_EQ(names().size(), 4u);
    EXPECT_EQ(logged("Skipped " + bad.string() + ": too large"), 1u) << "said once it changed, and once only";
    EXPECT_EQ(logged("Skipped "), 2u);
}

}  // namespace
}  // namespace qv
