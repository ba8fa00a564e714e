#pragma once
// The X11 backend assembled: its parts (the connection, the display's atoms, input, the applications, the
// observers, the model of the clients, the screens, the pop-ups, the own windows' stacking and where they
// show, the running applications), each with its state private, and the facilities over them, each given the
// parts it uses. What takes more than one part is here: what each event does in its turn (x11_desktop.cpp).
// Private to src/platform/x11.

#include <xcb/xcb.h>

#include "platform/accessibility.h"
#include "platform/shared/desktop_applications.h"
#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/notification_center.h"
#include "platform/screens.h"
#include "platform/window_server.h"
#include "platform/x11/x11_accessibility.h"
#include "platform/x11/x11_client_model.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_error_names.h"
#include "platform/x11/x11_input.h"
#include "platform/x11/x11_keyboard_keeper.h"
#include "platform/x11/x11_observers.h"
#include "platform/x11/x11_own_frames.h"
#include "platform/x11/x11_own_stacking.h"
#include "platform/x11/x11_popups.h"
#include "platform/x11/x11_run_loop.h"
#include "platform/x11/x11_running_apps.h"
#include "platform/x11/x11_screens_model.h"
#include "platform/x11/x11_workspace.h"
#include "platform/x11/x11_xsettings.h"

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
    xcb_connection_t* const c;           // conn's, for the requests
    X11RunLoop programLoop{loop, conn};  // the run loop the program is given
    X11Display display;
    X11ErrorNames errorNames;
    X11Input input{loop, conn};
    DesktopApplications apps{loop};
    X11Observers observers{loop};
    X11AccessibilityNotices axNotices{observers, loop, workspaceCenter};  // the model's notices, told their observers
    X11ClientModel model{conn, display, axNotices};
    X11ScreensModel screensModel{conn, display, model};
    X11Popups popups{conn, display, model};
    X11OwnStacking ownStacking{conn, display, model};
    X11OwnFrames ownFrames{model, display};
    X11KeyboardKeeper keyboardKeeper{conn, model, input};
    X11RunningApps running{model, apps};

    X11Accessibility ax{model, display, screensModel.units(), popups, observers, running};
    X11WindowServer windowServer{model, display, screensModel, running};
    X11Screens screensImpl{screensModel, model, input};
    X11Workspace workspace{loop, model, apps, running};
    X11Multitouch multitouch;
    X11XSettings xsettings{conn, display};

    LifetimeScope lifetime;

    void flush() { conn.flush(); }
    void postDrain() { conn.postDrain(); }
    void dispatch() { conn.dispatch(); }
    // Keeps the model and the input current with an event as it is read off the connection.
    void track(const xcb_generic_event_t* event);
    // Acts on an event in its turn of the dispatch.
    void handle(const xcb_generic_event_t* event);
    // A dispatch handled every event: a drag's held motion is told, and a drag that wrote pauses reading.
    void dispatchDone();
    // A frame was written outside any dispatch (a resize on the display's frames).
    void wroteFrameOutside();
    // The root's own events; whether the event was the root's.
    bool handleRootPropertyNotify(const xcb_property_notify_event_t* e);
    bool handleRootConfigureNotify(const xcb_configure_notify_event_t* e);
    void handleError(const xcb_generic_error_t* e);

    // Reads the client list and the active window, completes the launches whose first window came, reads
    // the screens again when a dock came or went, and gives the windows a manager let go their frames back.
    void refreshClients(bool notify);

    // Reads the screens again; moves the windows of a display that went away and tells the program, when
    // `notify`.
    void refreshScreens(bool notify);
};

}  // namespace qv::x11
