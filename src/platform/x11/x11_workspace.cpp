// Running applications (the clients' processes) and installed ones (.desktop files in the XDG
// application folders), launching, activating, hiding and ending them.

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "platform/text_encoding.h"
#include "platform/x11/x11_state.h"
#include "platform/xdg.h"

extern char** environ;

namespace qv::x11 {

namespace {

// How long a launched application has to show its first window.
constexpr double kLaunchTimeout = 20.0;
// Entries with every translation of their names run to tens of kilobytes.
constexpr std::uintmax_t kMaxDesktopEntryBytes = 1024 * 1024;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::filesystem::path> applicationDirectories() {
    std::vector<std::filesystem::path> dirs;
    dirs.push_back(xdgBaseDirectory("XDG_DATA_HOME", ".local/share") / "applications");
    const char* env = std::getenv("XDG_DATA_DIRS");
    std::string list = env && *env ? env : "/usr/local/share:/usr/share";
    std::stringstream in(list);
    std::string dir;
    while (std::getline(in, dir, ':'))
        if (!dir.empty() && dir.front() == '/') dirs.push_back(std::filesystem::path(dir) / "applications");
    return dirs;
}

}  // namespace

std::optional<DesktopEntry> parseDesktopEntry(const std::string& path, const std::string& text) {
    DesktopEntry e;
    e.path = path;
    e.id = std::filesystem::path(path).stem().string();
    std::stringstream in(text);
    std::string line;
    bool inGroup = false;
    bool application = false;
    bool hidden = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        if (key == "Type") application = value == "Application";
        else if (key == "Name") e.name = value;
        else if (key == "Exec") e.exec = value;
        else if (key == "Icon") e.icon = value;
        else if (key == "StartupWMClass") e.wmClass = value;
        else if (key == "NoDisplay" || key == "Hidden") hidden = hidden || value == "true";
    }
    if (!application || hidden || e.exec.empty()) return std::nullopt;
    return e;
}

std::string execCommand(const std::string& exec) {
    std::string out;
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '%' && i + 1 < exec.size()) {
            if (exec[i + 1] == '%') out += '%';
            ++i;  // field codes (%f, %U, %i…) take no value when nothing is opened
            continue;
        }
        out += exec[i];
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::optional<std::string> X11State::iconFile(const std::string& icon) {
    if (icon.empty()) return std::nullopt;
    if (!iconLookup) iconLookup.emplace(IconThemeLookup::forSession(iconTheme));
    // The size the program's largest icons (the layout picker's, the settings' lists) show at on a dense display.
    return iconLookup->find(icon, 64);
}

const std::vector<DesktopEntry>& X11State::entries() {
    if (desktopEntries && desktopEntriesChecked) return *desktopEntries;
    desktopEntriesChecked = true;
    lifetime.post(loop, [this] { desktopEntriesChecked = false; });
    // An application installed or removed changes its folder: the entries are read again then, and only then.
    const std::vector<std::filesystem::path> dirs = applicationDirectories();
    std::vector<std::string> stamp;
    for (const auto& dir : dirs) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0) {
            stamp.emplace_back();
            continue;
        }
        stamp.push_back(dir.string() + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
                        std::to_string(st.st_mtim.tv_nsec));
    }
    if (desktopEntries && stamp == desktopEntriesStamp) return *desktopEntries;
    desktopEntriesStamp = std::move(stamp);
    desktopEntries.emplace();
    std::set<std::string> seen;  // an earlier folder's file hides a later one of the same id
    for (const auto& dir : dirs) {
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(dir, ec)) {
            if (f.path().extension() != ".desktop") continue;
            // Its path and name are the application's identity in stored workspaces: a file name that is
            // not UTF-8 could be neither stored nor found again.
            if (!isValidUtf8(f.path().string())) continue;
            const std::string id = f.path().stem().string();
            if (!seen.insert(id).second) continue;
            // Anyone may put a pipe or a device here: only a regular file is read, never waited on.
            const std::optional<std::string> text = readFileFromOutside(f.path(), kMaxDesktopEntryBytes, "x11");
            if (!text) continue;
            // Entries are UTF-8 by their format; a broken one keeps what it has with U+FFFD for the rest.
            if (auto e = parseDesktopEntry(f.path().string(), validUtf8(*text))) desktopEntries->push_back(std::move(*e));
        }
    }
    return *desktopEntries;
}

const DesktopEntry* X11State::entryForClass(const std::string& wmClass, const std::string& instance) {
    if (wmClass.empty() && instance.empty()) return nullptr;
    const std::string cls = lower(wmClass), inst = lower(instance);
    for (const DesktopEntry& e : entries())
        if (!e.wmClass.empty() && (lower(e.wmClass) == cls || lower(e.wmClass) == inst)) return &e;
    for (const DesktopEntry& e : entries()) {
        const std::string id = lower(e.id);
        if (id == cls || id == inst) return &e;
        const size_t dot = id.rfind('.');  // reverse-domain ids: "org.example.Editor"
        if (dot != std::string::npos && (id.substr(dot + 1) == cls || id.substr(dot + 1) == inst)) return &e;
    }
    return nullptr;
}

void X11State::completeLaunches() {
    if (launches.empty()) return;
    const double now = loop.mediaTime();
    std::vector<PendingLaunch> still;
    for (PendingLaunch& l : launches) {
        std::optional<int32_t> found;
        for (xcb_window_t w : clients) {
            const ClientInfo& info = known[w];
            if ((l.pid && info.pid == l.pid) || (!l.wmClass.empty() && (lower(info.className) == lower(l.wmClass) ||
                                                                        lower(info.instanceName) == lower(l.wmClass)))) {
                found = info.pid;
                break;
            }
        }
        if (found) {
            auto completion = std::move(l.completion);
            const RunningApplication app = runningApp(*found);
            lifetime.post(loop, [completion, app] { completion(app, std::nullopt); });
        } else if (now > l.deadline) {
            auto completion = std::move(l.completion);
            lifetime.post(loop, [completion] { completion(std::nullopt, std::string("The application did not open a window.")); });
        } else {
            still.push_back(std::move(l));
        }
    }
    launches = std::move(still);
}

// ------------------------------------------------------------------------------------------- workspace

std::vector<RunningApplication> X11Workspace::runningApplications() const {
    std::vector<RunningApplication> out;
    std::set<int32_t> seen;
    for (xcb_window_t w : s_.clients) {
        const int32_t pid = s_.pidOf(w);
        if (!pid || !seen.insert(pid).second) continue;
        out.push_back(s_.runningApp(pid));
    }
    return out;
}

std::optional<RunningApplication> X11Workspace::application(int32_t pid) const {
    if (!s_.runningPids.count(pid)) return std::nullopt;
    return s_.runningApp(pid);
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const {
    if (!s_.activePid) return std::nullopt;
    return s_.runningApp(*s_.activePid);
}

int32_t X11Workspace::ownPid() const { return static_cast<int32_t>(::getpid()); }

bool X11Workspace::activate(int32_t pid, bool) {
    const auto windows = s_.windowsOf(pid);
    if (windows.empty()) return false;
    s_.activateWindow(windows.front());
    return true;
}

bool X11Workspace::hide(int32_t pid) {
    const auto windows = s_.windowsOf(pid);
    if (windows.empty()) return false;
    for (xcb_window_t w : windows) s_.iconify(w);
    return true;
}

bool X11Workspace::unhide(int32_t pid) {
    const auto windows = s_.windowsOf(pid);
    if (windows.empty()) return false;
    // Back to front, so the front-most ends in front again.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) s_.activateWindow(*it);
    return true;
}

bool X11Workspace::terminate(int32_t pid) {
    if (pid <= 0 || pid == ownPid() || !s_.runningPids.count(pid)) return false;
    if (pid >= X11State::kConnectionPidBase) {
        // No process to signal: ask each of its windows to close.
        for (xcb_window_t w : s_.windowsOf(pid))
            xcb_ewmh_request_close_window(&s_.ewmh, s_.screenNumber, w, XCB_CURRENT_TIME, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
        s_.flush();
        return true;
    }
    return ::kill(pid, SIGTERM) == 0;
}

void X11Workspace::openApplication(const std::string& path, const OpenConfiguration&, OpenCompletion completion) {
    // A copy: the entries are read again whenever their folders change.
    const std::vector<DesktopEntry> all = s_.entries();
    auto it = std::find_if(all.begin(), all.end(), [&](const DesktopEntry& e) { return e.path == path; });
    if (it == all.end()) {
        if (completion)
            s_.lifetime.post(s_.loop, [completion] { completion(std::nullopt, std::string("The application could not be found.")); });
        return;
    }
    // Already running: bring it forward.
    for (xcb_window_t w : s_.clients) {
        const ClientInfo& info = s_.known[w];
        const DesktopEntry* entry = s_.entryForClass(info.className, info.instanceName);
        if (entry && entry->path == it->path) {
            activate(info.pid, true);
            const RunningApplication app = s_.runningApp(info.pid);
            if (completion) s_.lifetime.post(s_.loop, [completion, app] { completion(app, std::nullopt); });
            return;
        }
    }
    const std::string command = "exec " + execCommand(it->exec);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        if (completion)
            s_.lifetime.post(s_.loop, [completion] { completion(std::nullopt, std::string("The application could not be started.")); });
        return;
    }
    // Its exit is collected whenever it comes, so it never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    if (!completion) return;
    X11State::PendingLaunch launch;
    launch.pid = pid;
    launch.wmClass = it->wmClass.empty() ? it->id : it->wmClass;
    launch.completion = std::move(completion);
    launch.deadline = s_.loop.mediaTime() + kLaunchTimeout;
    s_.launches.push_back(std::move(launch));
    s_.lifetime.postAfter(s_.loop, kLaunchTimeout + 0.1, [this] { s_.completeLaunches(); });
}

std::optional<std::string> X11Workspace::urlForApplication(const std::string& bundleIdentifier) const {
    if (const DesktopEntry* e = s_.entryForClass(bundleIdentifier, bundleIdentifier)) return e->path;
    return std::nullopt;
}

std::optional<InstalledApplication> X11Workspace::installedApplication(const std::string& path) const {
    for (const DesktopEntry& e : s_.entries()) {
        if (e.path != path) continue;
        InstalledApplication app;
        app.bundleIdentifier = e.wmClass.empty() ? e.id : e.wmClass;
        app.name = e.name;
        app.path = e.path;
        app.iconPath = s_.iconFile(e.icon);
        return app;
    }
    return std::nullopt;
}

std::vector<InstalledApplication> X11Workspace::installedApplications() const {
    std::vector<InstalledApplication> out;
    for (const DesktopEntry& e : std::vector<DesktopEntry>(s_.entries()))
        if (auto app = installedApplication(e.path)) out.push_back(std::move(*app));
    return out;
}

}  // namespace qv::x11
