#pragma once
// The X11 backend's running applications: the processes the window manager's clients belong to, named and
// pictured by the installed application their windows name (or their class matches), brought forward, hidden and shown again as
// a whole, and the launches their first window completes (x11_running_apps.cpp). Private to
// src/platform/x11.

#include <cstdint>
#include <string>

#include <xcb/xcb.h>

#include "platform/shared/desktop_applications.h"
#include "platform/workspace.h"

namespace qv::x11 {

class X11ClientModel;

class X11RunningApps {
public:
    X11RunningApps(X11ClientModel& model, DesktopApplications& apps) : model_(model), apps_(apps) {}
    X11RunningApps(const X11RunningApps&) = delete;
    X11RunningApps& operator=(const X11RunningApps&) = delete;

    // What a client says of its application, fetched again first where a property of it changed.
    DesktopApplications::ClientIdentity identity(xcb_window_t w);
    // The installed application a client belongs to.
    const DesktopEntry* entryOf(xcb_window_t w);
    // The name a client's application goes by: its installed application's, else its window class.
    std::string appName(xcb_window_t w);
    // The application of a process, named by its front-most client.
    RunningApplication application(int32_t pid);
    // The application one client of the process belongs to, named by that client: a process may show
    // windows of several applications (a suite's start window beside its word processor's), and each
    // window's own names what it is. Hidden and active as the whole process is.
    RunningApplication application(int32_t pid, xcb_window_t namedBy);

    // Brings the application's front-most window forward, minimizes every window of it, or shows them all
    // again with the front-most in front; false when it has no client.
    bool activate(int32_t pid);
    bool hide(int32_t pid);
    bool unhide(int32_t pid);

    // Completes the launches whose first window is among the clients.
    void completeLaunches();

private:
    X11ClientModel& model_;
    DesktopApplications& apps_;
};

}  // namespace qv::x11
