// Each store the program keeps on disk, killed (SIGKILL) in the middle of its saves: the program itself
// runs a script on a defaults file, changing a setting, saving custom layouts or capturing workspaces over
// and over, and is killed once it has written a few times, at a write's temporary file where one shows.
// The file is then always a whole version: the one before the round or one the round saved. The next run
// starts from it and removes what the killed one left beside it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shared/user_defaults.h"
#include "test_folder.h"

extern char** environ;

namespace qv {
namespace {

#ifdef QV_PROGRAM

namespace fs = std::filesystem;
using nlohmann::json;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The defaults file as the next start would read it, without touching it: every key with its typed value,
// or nothing when the text is not one whole document.
std::optional<std::map<std::string, DefaultsValue>> readDefaults(const fs::path& file) {
    const json doc = json::parse(readFile(file), nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    std::map<std::string, DefaultsValue> out;
    for (const auto& [key, value] : doc.items()) {
        auto v = DefaultsValue::fromTaggedJson(value);
        if (!v) return std::nullopt;
        out.emplace(key, std::move(*v));
    }
    return out;
}

// A store's list as the file holds it (a JSON array kept as data), or nothing when it is absent.
std::optional<json> storedList(const std::map<std::string, DefaultsValue>& defaults, const std::string& key) {
    const auto it = defaults.find(key);
    if (it == defaults.end()) return std::nullopt;
    const Data* data = std::get_if<Data>(&it->second.value);
    if (!data) return json();  // a wrong type shows as null, which no check accepts
    return json::parse(stringFromData(*data), nullptr, false);
}

// Which version of its store a file holds, in the order the runs save them: the check of "old or new".
using VersionOf = std::function<std::optional<long>(const std::map<std::string, DefaultsValue>&)>;

class ProgramRun {
public:
    ProgramRun(const fs::path& script, const fs::path& folder, bool views) {
        const std::string program = QV_PROGRAM;
        std::vector<std::string> args = {program};
        if (!views) args.push_back("--headless");
        args.push_back("--script");
        args.push_back(script.string());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (folder / "run.out").string(), err = (folder / "run.err").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ProgramRun() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    // Whether it has ended (reaped); its wait status then.
    bool ended() {
        if (status_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return status_.has_value();
    }
    int kill() {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            status_ = status;
        }
        return *status_;
    }
    int wait() {
        if (!status_) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            status_ = status;
        }
        return *status_;
    }

private:
    pid_t pid_ = 0;
    std::optional<int> status_;
};

bool temporaryBeside(const fs::path& file) {
    std::error_code ec;
    const std::string prefix = file.filename().string() + ".tmp-";
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(prefix, 0) == 0) return true;
    return false;
}

class StoreKillTest : public ::testing::Test {
protected:
    void writeScript(const fs::path& path, const json& script) { std::ofstream(path) << script.dump(1); }

    // Runs `script` and kills it once `watched` has been written `writes` times (at a temporary of the next
    // write, when `atTemporary`).
    void killAfterWrites(const json& script, bool views, int writes, bool atTemporary, const fs::path& watched) {
        const fs::path path = folder / ("round-" + std::to_string(round++) + ".json");
        writeScript(path, script);
        ProgramRun run(path, folder.path(), views);
        ASSERT_TRUE(run.started());
        std::string last = readFile(watched);
        int seen = 0;
        // A generous guard only: the run is killed as soon as it has written enough.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (seen < writes || (atTemporary && !temporaryBeside(watched))) {
            if (run.ended() || std::chrono::steady_clock::now() > deadline) break;
            const std::string now = readFile(watched);
            if (now != last) {
                ++seen;
                last = now;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const int status = run.kill();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the run ended by itself before it was killed (status " << status << "):\n"
            << readFile(folder / "run.err");
        EXPECT_GE(seen, 1) << "the run never wrote the file:\n" << readFile(folder / "run.err");
    }

    // As above on the defaults file, then checks what it holds: the version before the run, or a later one.
    // Returns the version found.
    std::optional<long> killRound(const json& script, bool views, int writes, bool atTemporary,
                                  std::optional<long> before, const VersionOf& versionOf) {
        killAfterWrites(script, views, writes, atTemporary, file);
        const auto defaults = readDefaults(file);
        EXPECT_TRUE(defaults) << "the file is not a whole document after the kill:\n" << readFile(file);
        if (!defaults) return before;
        const std::optional<long> version = versionOf(*defaults);
        EXPECT_TRUE(version) << "the file holds no whole version of the store:\n" << readFile(file);
        if (version && before) {
            EXPECT_GE(*version, *before) << "the file went back past the version before the run";
        }
        return version ? version : before;
    }

    // A run after the kills starts from the file as it is: nothing set aside, the killed runs' temporaries
    // gone, and the store's version what the file held.
    void restartReads(const VersionOf& versionOf, std::optional<long> expected) {
        const fs::path path = folder / "restart.json";
        writeScript(
            path, {{"defaultsFile", file.string()}, {"steps", json::array({{{"do", "dump"}, {"what", "defaults"}}})}});
        ProgramRun run(path, folder.path(), false);
        ASSERT_TRUE(run.started());
        const int status = run.wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(folder / "run.err");
        EXPECT_FALSE(temporaryBeside(file)) << "a killed write's temporary is left";
        for (const auto& e : fs::directory_iterator(file.parent_path()))
            EXPECT_EQ(e.path().filename().string().find(".unreadable-"), std::string::npos) << e.path();
        const auto defaults = readDefaults(file);
        ASSERT_TRUE(defaults);
        EXPECT_EQ(versionOf(*defaults), expected);
    }

    test::TestFolder folder{"store-kill"};
    fs::path file = folder / "state" / "defaults.json";
    int round = 0;
};

// The settings file: a run sets a number of its own (no option's, which the model would hold to a range)
// to round × 10000 + 1, + 2, … in turn.
TEST_F(StoreKillTest, TheSettingsFileIsAWholeVersionAfterAKillMidSave) {
    fs::create_directories(file.parent_path());
    const VersionOf innerGap = [](const std::map<std::string, DefaultsValue>& d) -> std::optional<long> {
        const auto it = d.find("storeKillVersion");
        if (it == d.end()) return 0;
        if (const auto* i = std::get_if<int64_t>(&it->second.value)) return static_cast<long>(*i);
        if (const auto* r = std::get_if<double>(&it->second.value)) return static_cast<long>(*r);
        return std::nullopt;
    };
    std::optional<long> version = 0;
    for (int r = 1; r <= 4; ++r) {
        json steps = json::array();
        for (int k = 1; k <= 3000; ++k)
            steps.push_back({{"do", "defaults"}, {"set", {{"storeKillVersion", r * 10000 + k}}}});
        const json script = {
            {"defaultsFile", file.string()}, {"defaults", {{"hasCompletedOnboarding", true}}}, {"steps", steps}};
        const std::optional<long> after = killRound(script, false, 2 + 5 * r, r % 2 == 1, version, innerGap);
        ASSERT_TRUE(after);
        EXPECT_TRUE(*after == *version || (*after > r * 10000 && *after <= r * 10000 + 3000)) << *after;
        version = after;
    }
    restartReads(innerGap, version);
}

// Custom layouts: each run saves layouts named "R<round> <n>" one after the other in the layout editor;
// a whole version is the list so far, in order, with nothing after a gap.
TEST_F(StoreKillTest, TheCustomLayoutsAreAWholeVersionAfterAKillMidSave) {
    fs::create_directories(file.parent_path());
    const VersionOf layouts = [](const std::map<std::string, DefaultsValue>& d) -> std::optional<long> {
        const auto list = storedList(d, "customLayouts.v1");
        if (!list) return 0;
        if (!list->is_array()) return std::nullopt;
        // Saved in the order (round, n): n from 100 up within a round, each round after the one before.
        long count = 0;
        int lastRound = 0, lastN = 0;
        for (const json& l : *list) {
            if (!l.is_object() || !l.contains("name") || !l["name"].is_string()) return std::nullopt;
            int r = 0, n = 0;
            if (std::sscanf(l["name"].get<std::string>().c_str(), "R%d %d", &r, &n) != 2) return std::nullopt;
            const bool next = (r == lastRound && n == lastN + 1) || (r > lastRound && n == 100);
            if (!next) return std::nullopt;
            lastRound = r;
            lastN = n;
            ++count;
        }
        return count;
    };
    std::optional<long> version = 0;
    for (int r = 1; r <= 3; ++r) {
        json steps = json::array();
        for (int k = 100; k < 140; ++k) {
            steps.push_back({{"do", "notify"}, {"name", "com.quorvane.openCustomLayoutEditor"}});
            steps.push_back({{"do", "advance"}, {"seconds", 0.2}});
            steps.push_back({{"do", "drag"}, {"from", {20, 60}}, {"to", {710, 880}}});
            steps.push_back(
                {{"do", "ui"}, {"path", {"Layout name"}}, {"set", "R" + std::to_string(r) + " " + std::to_string(k)}});
            steps.push_back({{"do", "ui"}, {"path", {"Save Layout"}}, {"press", true}});
            steps.push_back({{"do", "advance"}, {"seconds", 0.5}});
        }
        const json script = {
            {"defaultsFile", file.string()}, {"defaults", {{"hasCompletedOnboarding", true}}}, {"steps", steps}};
        const std::optional<long> after = killRound(script, true, 1 + r, r % 2 == 0, version, layouts);
        ASSERT_TRUE(after);
        version = after;
    }
    EXPECT_GE(*version, 3) << "every round saved at least one layout before its kill";
    restartReads(layouts, version);
}

// Workspaces: each run captures the desktop and saves it as a workspace again and again from the settings
// panel ("Workspace 1", "Workspace 2", …); a whole version is a list numbered without a gap.
TEST_F(StoreKillTest, TheWorkspacesAreAWholeVersionAfterAKillMidSave) {
    fs::create_directories(file.parent_path());
    const VersionOf workspaces = [](const std::map<std::string, DefaultsValue>& d) -> std::optional<long> {
        const auto list = storedList(d, "workspaces.v1");
        if (!list) return 0;
        if (!list->is_array()) return std::nullopt;
        long count = 0;
        for (const json& w : *list) {
            if (!w.is_object() || w.value("name", std::string()) != "Workspace " + std::to_string(count + 1))
                return std::nullopt;
            if (!w.contains("windows") || !w["windows"].is_array() || w["windows"].empty()) return std::nullopt;
            ++count;
        }
        return count;
    };
    std::optional<long> version = 0;
    for (int r = 1; r <= 3; ++r) {
        json steps = json::array({{{"do", "statusItem"}, {"button", "left"}},
                                  {{"do", "advance"}, {"seconds", 0.5}},
                                  {{"do", "ui"}, {"path", {"Workspaces"}}, {"press", true}},
                                  {{"do", "advance"}, {"seconds", 0.5}}});
        for (int k = 0; k < 40; ++k) {
            steps.push_back({{"do", "ui"}, {"path", {"Workspaces", "Capture Current Setup"}}, {"press", true}});
            steps.push_back({{"do", "advance"}, {"seconds", 0.5}});
            steps.push_back({{"do", "ui"}, {"path", {"Workspaces", "Save"}}, {"press", true}});
            steps.push_back({{"do", "advance"}, {"seconds", 0.5}});
        }
        const json script = {
            {"defaultsFile", file.string()},
            {"defaults", {{"hasCompletedOnboarding", true}}},
            {"apps", json::array({{{"pid", 101},
                                   {"bundleID", "com.example.notes"},
                                   {"name", "Notes"},
                                   {"windows",
                                    json::array({{{"title", "Caf\u00e9"}, {"frame", {{100, 100}, {800, 600}}}}})}}})},
            {"steps", steps}};
        const std::optional<long> after = killRound(script, true, 1 + r, r % 2 == 1, version, workspaces);
        ASSERT_TRUE(after);
        version = after;
    }
    EXPECT_GE(*version, 3) << "every round saved at least one workspace before its kill";
    restartReads(workspaces, version);
}

// A backup export: each run exports to the same file again and again from the settings panel, a second of
// the run's clock apart; killed mid-export, the file is the one before the round or a whole export.
TEST_F(StoreKillTest, AnExportedBackupIsTheOldOrAWholeNewFileAfterAKillMidWrite) {
    fs::create_directories(file.parent_path());
    const fs::path backup = folder / "exports" / "Quorvane-Settings.json";
    fs::create_directories(backup.parent_path());
    std::ofstream(backup) << "the user's earlier backup";
    for (int r = 1; r <= 3; ++r) {
        json steps = json::array({{{"do", "statusItem"}, {"button", "left"}},
                                  {{"do", "advance"}, {"seconds", 0.5}},
                                  {{"do", "ui"}, {"path", {"Settings"}}, {"press", true}},
                                  {{"do", "advance"}, {"seconds", 0.5}},
                                  {{"do", "ui"}, {"path", {"Backup & Reset"}}, {"press", true}},
                                  {{"do", "advance"}, {"seconds", 0.5}}});
        for (int k = 0; k < 60; ++k) {
            steps.push_back({{"do", "answer"}, {"save", backup.string()}});
            steps.push_back({{"do", "ui"}, {"path", {"Export Backup"}}, {"press", true}});
            steps.push_back({{"do", "advance"}, {"seconds", 1}});
        }
        const std::string before = readFile(backup);
        killAfterWrites(
            {{"defaultsFile", file.string()}, {"defaults", {{"hasCompletedOnboarding", true}}}, {"steps", steps}}, true,
            1 + r, r % 2 == 1, backup);
        const std::string after = readFile(backup);
        if (after == before) continue;
        const json doc = json::parse(after, nullptr, false);
        ASSERT_TRUE(doc.is_object()) << "not a whole backup after the kill:\n" << after;
        for (const char* key : {"schemaVersion", "exportedAt", "appVersion", "appSettings", "customLayouts",
                                "workspaces", "favorites", "language"})
            EXPECT_TRUE(doc.contains(key)) << key;
    }
    EXPECT_NE(readFile(backup), "the user's earlier backup") << "no export ever reached the file";
}

#endif  // QV_PROGRAM

}  // namespace
}  // namespace qv
