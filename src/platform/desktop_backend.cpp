/*
 * Hands one desktop's facilities to the program's services by storing their addresses, so the
 * desktop must keep those objects alive while the services use them.
 */
#include "platform/desktop_backend.h"

#include "platform/environment.h"

namespace qv {

void DesktopBackend::install(PlatformServices& services) {
    const DesktopFacilities f = facilities();
    services.runLoop = &f.runLoop;
    services.notifications = &f.notifications;
    services.workspaceNotifications = &f.workspaceNotifications;
    services.distributedNotifications = &f.distributedNotifications;
    services.accessibility = &f.accessibility;
    services.windowServer = &f.windowServer;
    services.screens = &f.screens;
    services.workspace = &f.workspace;
    services.urlOpener = &f.urlOpener;
    services.eventTaps = &f.eventTaps;
    services.appEventMonitors = &f.appEventMonitors;
    services.hotKeys = &f.hotKeys;
    services.multitouch = &f.multitouch;
    // Runs last, so a desktop's own additions find the shared facilities already set.
    installOwn(services);
}

}  // namespace qv
