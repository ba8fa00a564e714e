#pragma once
// The X11 backend assembled: its parts (the connection, the display's atoms, input, the applications, the
// observers, the model of the clients, the screens, the pop-ups), each with its state private, and the
// facilities over them. What takes more than one part is here: what each event does in its turn, and the
// running applications the clients make (x11_desktop.cpp, x11_workspace.cpp). Private to src/platform/x11.

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

#include "platform/accessibility.h"
#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/notification_center.h"
#include "platform/screens.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "platform/x11/x11_accessibility.h"
#include "platform/x11/x11_applications.h"
#include "platform/x11/x11_client_model.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_input.h"
#include "platform/x11/x11_observers.h"
#include "platform/x11/x11_popups.h"
#include "platform/x11/x11_screens_model.h"
#include "platform/x11/x11_workspace.h"

namespace qv {
class RunLoop;
}

namespace qv::x11 {

struct X11State {
    // Owns the connection `c` from here on.
    X11State(RunLoop& loop, NotificationCenter& center, xcb_connection_t* c);
    ~X11State();

    RunLoop& loop;
    NotificationCenter& center;
    NotificationCenter workspaceCenter;
    X11Connection conn;
    xcb_connection_t* const c;  // conn's, for the requests
    X11Display display;
    X11Input input{loop, conn};
    X11Applications apps{loop};
    X11Observers observers{loop};
    X11ClientModel model{loop, conn, display, observers, workspaceCenter};
    X11ScreensModel screensModel{conn, display, model};
    X11Popups popups{conn, display, model};

    X11Accessibility ax{*this};
    X11WindowServer windowServer{*this};
    X11Screens screensImpl{screensModel, model, input};
    X11Workspace workspace{*this};
    X11Multitouch multitouch;

    LifetimeScope lifetime;

    void flush() { conn.flush(); }
    void postDrain() { conn.postDrain(); }
    void dispatch() { conn.dispatch(); }
    // Acts on an event in its turn of the dispatch.
    void handle(const xcb_generic_event_t* event);

    // Reads the client list and the active window, completes the launches whose first window came, reads
    // the screens again when a dock came or went, and gives the windows a manager let go their frames back.
    void refreshClients(bool notify);

    // --- the running applications the clients make (x11_desktop.cpp)
    std::string appName(const ClientInfo& info);
    RunningApplication runningApp(int32_t pid);
    // Completes the launches whose first window is among the clients.
    void completeLaunches();

    // Reads the screens again; moves the windows of a display that went away and tells the program, when
    // `notify`.
    void refreshScreens(bool notify);
};

}  // namespace qv::x11
