// The running applications the clients make.

#include "platform/x11/x11_running_apps.h"

#include <vector>

#include "platform/x11/x11_applications.h"
#include "platform/x11/x11_client_model.h"

namespace qv::x11 {

std::string X11RunningApps::appName(const ClientInfo& info) {
    if (const DesktopEntry* e = apps_.entryForClass(info.className, info.instanceName))
        if (!e->name.empty()) return e->name;
    return info.className.empty() ? info.instanceName : info.className;
}

RunningApplication X11RunningApps::application(int32_t pid) {
    RunningApplication app;
    app.pid = pid;
    bool allHidden = true;
    bool any = false;
    for (xcb_window_t w : model_.windowsOf(pid)) {
        const ClientInfo& info = *model_.info(w);
        if (!any) {
            any = true;
            if (!info.className.empty()) app.bundleIdentifier = info.className;
            app.localizedName = appName(info);
            if (const DesktopEntry* e = apps_.entryForClass(info.className, info.instanceName)) {
                // The identifier an installed application of the same file has, so the two match.
                app.bundleIdentifier = e->wmClass.empty() ? e->id : e->wmClass;
                app.bundlePath = e->path;
                app.iconPath = apps_.iconFile(e->icon);
            }
        }
        allHidden = allHidden && info.hidden;
    }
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
    if (!apps_.awaitsLaunches()) return;
    std::vector<X11Applications::ClientIdentity> identities;
    for (xcb_window_t w : model_.clients())
        if (const ClientInfo* info = model_.info(w)) identities.push_back({info->pid, info->className, info->instanceName});
    apps_.completeLaunches(identities, [this](int32_t pid) { return application(pid); });
}

}  // namespace qv::x11
