// The running applications the clients make.

#include "platform/x11/x11_running_apps.h"

#include <vector>

#include "platform/shared/desktop_applications.h"
#include "platform/x11/x11_client_model.h"

namespace qv::x11 {

// Turns the client model's windows into applications: a window's properties are matched to an
// installed entry, which supplies name, identifier and icon, with the window's class as the
// fallback. Calls for a process start from windowsOf(pid), whose first window stands for the whole
// process. Nothing is kept here between calls, so each one reads the model as it is then.
DesktopApplications::ClientIdentity X11RunningApps::identity(xcb_window_t w) {
    // An application may name its entry after its window shows: such a change is read when it matters.
    model_.fetchStale(w, fields::kClass);
    const auto info = model_.client(w);
    if (!info) return {};
    const ClientProperties& p = info->properties();
    return {p.pid, p.className, p.instanceName, p.applicationId, p.desktopFile};
}

const DesktopEntry* X11RunningApps::entryOf(xcb_window_t w) { return apps_.entryFor(identity(w)); }

namespace {

std::string nameOf(const DesktopEntry* entry, const ClientProperties& p) {
    if (entry && !entry->name.empty()) return entry->name;
    return p.className.empty() ? p.instanceName : p.className;
}

}  // namespace

std::string X11RunningApps::appName(xcb_window_t w) {
    // Looked up before the client is read, since the lookup may fetch changed properties that the
    // fallback name then uses.
    const DesktopEntry* entry = entryOf(w);
    const auto info = model_.client(w);
    return info ? nameOf(entry, info->properties()) : std::string();
}

RunningApplication X11RunningApps::application(int32_t pid) {
    const auto windows = model_.windowsOf(pid);
    return application(pid, windows.empty() ? xcb_window_t{XCB_WINDOW_NONE} : windows.front());
}

RunningApplication X11RunningApps::application(int32_t pid, xcb_window_t namedBy) {
    RunningApplication app;
    app.pid = pid;
    // Without a window to name it, the application keeps its pid and the two states below, but no
    // name, identifier or icon.
    if (const auto info = namedBy == XCB_WINDOW_NONE ? std::nullopt : model_.client(namedBy)) {
        const DesktopEntry* e = entryOf(namedBy);
        const ClientProperties& p = info->properties();
        app.localizedName = nameOf(e, p);
        if (!p.className.empty()) app.bundleIdentifier = p.className;
        if (e) {
            // The identifier an installed application of the same file has, so the two match.
            app.bundleIdentifier = e->identifier();
            app.bundlePath = e->path;
            app.iconPath = apps_.iconFile(e->icon);
        }
    }
    bool allHidden = true;
    bool any = false;
    for (xcb_window_t w : model_.windowsOf(pid)) {
        any = true;
        allHidden = allHidden && model_.client(w)->properties().hidden;
    }
    // allHidden starts true and stays so for a process without windows, hence the test of any.
    // With two windows, one of them hidden, the application counts as shown.
    app.isHidden = any && allHidden;
    app.isActive = model_.activePid() == pid;
    return app;
}

bool X11RunningApps::activate(int32_t pid) {
    const auto windows = model_.windowsOf(pid);
    if (windows.empty()) return false;
    model_.activateWindow(windows.front());
    return true;
}

bool X11RunningApps::hide(int32_t pid) {
    const auto windows = model_.windowsOf(pid);
    if (windows.empty()) return false;
    for (xcb_window_t w : windows) model_.iconify(w);
    return true;
}

bool X11RunningApps::unhide(int32_t pid) {
    const auto windows = model_.windowsOf(pid);
    if (windows.empty()) return false;
    // Back to front, so the front-most ends in front again.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) model_.activateWindow(*it);
    return true;
}

void X11RunningApps::completeLaunches() {
    // Returns before any property is fetched when no launch is waiting.
    if (!apps_.awaitsLaunches()) return;
    std::vector<DesktopApplications::ClientIdentity> identities;
    // Refreshes all the clients in one call, ahead of the loop where identity() would ask window
    // by window.
    model_.fetchStale(model_.clients(), fields::kClass);
    for (xcb_window_t w : model_.clients())
        if (model_.client(w)) identities.push_back(identity(w));
    // The callback builds the full application from a pid, only for those that apps_ asks about.
    apps_.completeLaunches(identities, [this](int32_t pid) { return application(pid); });
}

}  // namespace qv::x11
