// Running applications (the clients' processes): launching, activating, hiding and ending them, and the
// installed ones as the applications part reads them.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <thread>

#include "platform/run_loop.h"
#include "platform/x11/x11_state.h"

extern char** environ;

namespace qv::x11 {

void X11State::completeLaunches() {
    if (!apps.awaitsLaunches()) return;
    std::vector<X11Applications::ClientIdentity> identities;
    for (xcb_window_t w : model.clients())
        if (const ClientInfo* info = model.info(w)) identities.push_back({info->pid, info->className, info->instanceName});
    apps.completeLaunches(identities, [this](int32_t pid) { return runningApp(pid); });
}

// ------------------------------------------------------------------------------------------- workspace

std::vector<RunningApplication> X11Workspace::runningApplications() const {
    std::vector<RunningApplication> out;
    std::set<int32_t> seen;
    for (xcb_window_t w : s_.model.clients()) {
        const int32_t pid = s_.model.pidOf(w);
        if (!pid || !seen.insert(pid).second) continue;
        out.push_back(s_.runningApp(pid));
    }
    return out;
}

std::optional<RunningApplication> X11Workspace::application(int32_t pid) const {
    if (!s_.model.isRunning(pid)) return std::nullopt;
    return s_.runningApp(pid);
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const {
    if (!s_.model.activePid()) return std::nullopt;
    return s_.runningApp(*s_.model.activePid());
}

int32_t X11Workspace::ownPid() const { return static_cast<int32_t>(::getpid()); }

bool X11Workspace::activate(int32_t pid, bool) {
    const auto windows = s_.model.windowsOf(pid);
    if (windows.empty()) return false;
    s_.model.activateWindow(windows.front());
    return true;
}

bool X11Workspace::hide(int32_t pid) {
    const auto windows = s_.model.windowsOf(pid);
    if (windows.empty()) return false;
    for (xcb_window_t w : windows) s_.model.iconify(w);
    return true;
}

bool X11Workspace::unhide(int32_t pid) {
    const auto windows = s_.model.windowsOf(pid);
    if (windows.empty()) return false;
    // Back to front, so the front-most ends in front again.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) s_.model.activateWindow(*it);
    return true;
}

bool X11Workspace::terminate(int32_t pid) {
    if (pid <= 0 || pid == ownPid() || !s_.model.isRunning(pid)) return false;
    if (pid >= X11ClientModel::kConnectionPidBase) {
        // No process to signal: ask each of its windows to close.
        for (xcb_window_t w : s_.model.windowsOf(pid))
            xcb_ewmh_request_close_window(&s_.display.ewmh, s_.display.screenNumber, w, XCB_CURRENT_TIME,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
        s_.flush();
        return true;
    }
    return ::kill(pid, SIGTERM) == 0;
}

void X11Workspace::openApplication(const std::string& path, const OpenConfiguration&, OpenCompletion completion) {
    // A copy: the entries are read again whenever their folders change.
    const std::vector<DesktopEntry> all = s_.apps.entries();
    auto it = std::find_if(all.begin(), all.end(), [&](const DesktopEntry& e) { return e.path == path; });
    if (it == all.end()) {
        if (completion)
            s_.lifetime.post(s_.loop, [completion] { completion(std::nullopt, std::string("The application could not be found.")); });
        return;
    }
    // Already running: bring it forward.
    for (xcb_window_t w : s_.model.clients()) {
        const ClientInfo* found = s_.model.info(w);
        if (!found) continue;
        const ClientInfo& info = *found;
        const DesktopEntry* entry = s_.apps.entryForClass(info.className, info.instanceName);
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
    s_.apps.awaitLaunch(pid, *it, std::move(completion));
}

std::optional<std::string> X11Workspace::urlForApplication(const std::string& bundleIdentifier) const {
    if (const DesktopEntry* e = s_.apps.entryForClass(bundleIdentifier, bundleIdentifier)) return e->path;
    return std::nullopt;
}

std::optional<InstalledApplication> X11Workspace::installedApplication(const std::string& path) const {
    for (const DesktopEntry& e : s_.apps.entries()) {
        if (e.path != path) continue;
        InstalledApplication app;
        app.bundleIdentifier = e.wmClass.empty() ? e.id : e.wmClass;
        app.name = e.name;
        app.path = e.path;
        app.iconPath = s_.apps.iconFile(e.icon);
        return app;
    }
    return std::nullopt;
}

std::vector<InstalledApplication> X11Workspace::installedApplications() const {
    std::vector<InstalledApplication> out;
    for (const DesktopEntry& e : std::vector<DesktopEntry>(s_.apps.entries()))
        if (auto app = installedApplication(e.path)) out.push_back(std::move(*app));
    return out;
}

}  // namespace qv::x11
