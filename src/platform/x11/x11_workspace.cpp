// The workspace: the running applications (the clients' processes), launching and ending them, and the
// installed ones as the applications part reads them.

#include "platform/x11/x11_workspace.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <thread>

#include "platform/shared/desktop_applications.h"
#include "platform/shared/desktop_entry.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "platform/x11/x11_client_model.h"
#include "platform/x11/x11_running_apps.h"

extern char** environ;

namespace qv::x11 {

std::vector<RunningApplication> X11Workspace::runningApplications() const {
    std::vector<RunningApplication> out;
    model_.fetchStale(model_.clients(), fields::kClass);  // in one batch, rather than one client at a time
    std::set<int32_t> seen;
    for (xcb_window_t w : model_.clients()) {
        const int32_t pid = model_.pidOf(w);
        if (!pid || !seen.insert(pid).second) continue;
        out.push_back(running_.application(pid));
    }
    return out;
}

std::optional<RunningApplication> X11Workspace::application(int32_t pid) const {
    if (!model_.isRunning(pid)) return std::nullopt;
    return running_.application(pid);
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const {
    if (!model_.activePid()) return std::nullopt;
    return running_.application(*model_.activePid());
}

std::vector<RunningApplication> X11Workspace::applications(const std::string& bundleIdentifier) const {
    std::vector<RunningApplication> out;
    model_.fetchStale(model_.clients(), fields::kClass);
    std::set<int32_t> seen;
    // Front to back, so each process is named by its front-most window of that application.
    for (xcb_window_t w : model_.clients()) {
        const int32_t pid = model_.pidOf(w);
        if (!pid || seen.contains(pid)) continue;
        RunningApplication app = running_.application(pid, w);
        if (app.bundleIdentifier != bundleIdentifier) continue;
        seen.insert(pid);
        out.push_back(std::move(app));
    }
    return out;
}

std::optional<RunningApplication> X11Workspace::windowApplication(int32_t pid, uint32_t windowNumber) const {
    const auto w = static_cast<xcb_window_t>(windowNumber);
    if (!model_.client(w) || model_.pidOf(w) != pid) return std::nullopt;
    return running_.application(pid, w);
}

int32_t X11Workspace::ownPid() const { return static_cast<int32_t>(::getpid()); }

bool X11Workspace::activate(int32_t pid, bool) { return running_.activate(pid); }
bool X11Workspace::hide(int32_t pid) { return running_.hide(pid); }
bool X11Workspace::unhide(int32_t pid) { return running_.unhide(pid); }

bool X11Workspace::terminate(int32_t pid) {
    if (pid <= 0 || pid == ownPid() || !model_.isRunning(pid)) return false;
    if (pid >= kConnectionPidBase) {
        // No process to signal: ask each of its windows to close.
        model_.closeWindows(model_.windowsOf(pid));
        return true;
    }
    return ::kill(pid, SIGTERM) == 0;
}

void X11Workspace::openApplication(const std::string& path, const OpenConfiguration&, OpenCompletion completion) {
    // A copy: the entries are read again whenever their folders change.
    const std::vector<DesktopEntry> all = apps_.entries();
    auto it = std::find_if(all.begin(), all.end(), [&](const DesktopEntry& e) { return e.path == path; });
    if (it == all.end()) {
        if (completion)
            lifetime_.post(
                loop_, [completion] { completion(std::nullopt, std::string("The application could not be found.")); });
        return;
    }
    // Already running: bring it forward.
    model_.fetchStale(model_.clients(), fields::kClass);
    for (xcb_window_t w : model_.clients()) {
        const auto info = model_.client(w);
        if (!info) continue;
        const DesktopEntry* entry = running_.entryOf(w);
        if (entry && entry->path == it->path) {
            const int32_t pid = info->properties().pid;
            activate(pid, true);
            const RunningApplication app = running_.application(pid);
            if (completion) lifetime_.post(loop_, [completion, app] { completion(app, std::nullopt); });
            return;
        }
    }
    // Started from the entry's own arguments, never through a shell: a character a shell would read (a
    // backtick, a dollar) is the argument's text or, outside quotes, makes the entry one that is not started.
    const auto arguments = desktop_entry::execArguments(it->exec, {it->icon, it->name, it->path});
    if (!arguments) {
        Logger("workspace")
            .error("Did not start %{public}s: its Exec line is not one the desktop entry format allows: %{public}s",
                   it->path, it->exec);
        if (completion)
            lifetime_.post(loop_, [completion] {
                completion(std::nullopt, std::string("The application could not be started."));
            });
        return;
    }
    std::vector<char*> argv;
    for (const std::string& argument : *arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // What the application writes is its own, as under a desktop's launcher: it reads nothing and writes
    // nowhere of the program's (whose error output is its log).
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_addopen(&streams, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&streams, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&streams, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv.front(), &streams, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&streams);
    if (spawned != 0) {
        if (completion)
            lifetime_.post(loop_, [completion] {
                completion(std::nullopt, std::string("The application could not be started."));
            });
        return;
    }
    // Its exit is collected whenever it comes, so it never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    if (!completion) return;
    apps_.awaitLaunch(pid, *it, std::move(completion));
}

std::optional<std::string> X11Workspace::urlForApplication(const std::string& bundleIdentifier) const {
    if (const DesktopEntry* e = apps_.entryForIdentifier(bundleIdentifier)) return e->path;
    return std::nullopt;
}

std::optional<InstalledApplication> X11Workspace::installedApplication(const std::string& path) const {
    for (const DesktopEntry& e : apps_.entries()) {
        if (e.path != path) continue;
        InstalledApplication app;
        app.bundleIdentifier = e.identifier();
        app.name = e.name;
        app.path = e.path;
        app.iconPath = apps_.iconFile(e.icon);
        return app;
    }
    return std::nullopt;
}

std::vector<InstalledApplication> X11Workspace::installedApplications() const {
    std::vector<InstalledApplication> out;
    for (const DesktopEntry& e : std::vector<DesktopEntry>(apps_.entries()))
        if (auto app = installedApplication(e.path)) out.push_back(std::move(*app));
    return out;
}

void X11Workspace::setNamesLanguage(const std::string& languageCode) { apps_.setLanguage(languageCode); }

}  // namespace qv::x11
