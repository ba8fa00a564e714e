#pragma once
// A desktop the program manages, behind one interface: the simulated desktop and X11 each hand the
// program's services their run loop, notification centres and window-control facilities.

#include <functional>

namespace qv {

class RunLoop;
class NotificationCenter;
class Accessibility;
class WindowServer;
class Screens;
class Workspace;
class UrlOpener;
class EventTaps;
class AppEventMonitors;
class HotKeys;
class Multitouch;
struct PlatformServices;

// Every facility a desktop hands the program. A facility the desktop lacks is an object that says so when
// asked (a trackpad that never loads, a link that cannot be opened), never a null.
struct DesktopFacilities {
    RunLoop& runLoop;
    NotificationCenter& notifications;
    NotificationCenter& workspaceNotifications;
    NotificationCenter& distributedNotifications;
    Accessibility& accessibility;
    WindowServer& windowServer;
    Screens& screens;
    Workspace& workspace;
    UrlOpener& urlOpener;
    EventTaps& eventTaps;
    AppEventMonitors& appEventMonitors;
    HotKeys& hotKeys;
    Multitouch& multitouch;
};

class DesktopBackend {
public:
    virtual ~DesktopBackend() = default;
    // Sets every facility of the desktop into the services, then what only this desktop adds.
    void install(PlatformServices& services);

protected:
    virtual DesktopFacilities facilities() = 0;
    // What only this desktop adds to the services: the simulated one its clipboard, X11 its routing of the
    // program's own windows.
    virtual void installOwn(PlatformServices&) {}
};

// A desktop reached over a connection of its own (X11's socket), which its host watches: dispatch() handles
// what arrived on it, and the desktop says when to watch it and when not (unset: always).
class DesktopConnection {
public:
    virtual ~DesktopConnection() = default;
    virtual int fileDescriptor() const = 0;
    virtual void dispatch() = 0;
    virtual void setSocketWatch(std::function<void(bool watched)> watch) = 0;
};

}  // namespace qv
