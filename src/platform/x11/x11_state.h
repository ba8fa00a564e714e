#pragma once
// The X11 backend's state: its parts (the connection, input, the applications), the model of the clients
// the window manager manages (x11_client_model.cpp), the screens, the observers, and the facilities over
// them. Private to src/platform/x11.

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
#include "platform/x11/x11_input.h"
#include "platform/x11/x11_observers.h"
#include "platform/x11/x11_workspace.h"

namespace qv {
class RunLoop;
}

namespace qv::x11 {

// The 32-bit items of a property's reply; nothing when there is no reply or its items are not 32 bits.
template <typename T>
std::vector<T> propertyList(xcb_get_property_reply_t* r) {
    if (!r || r->format != 32) return {};
    const int len = xcb_get_property_value_length(r);
    const auto* v = static_cast<const T*>(xcb_get_property_value(r));
    return std::vector<T>(v, v + len / 4);
}

struct X11State {
    // Owns the connection `c` from here on.
    X11State(RunLoop& loop, NotificationCenter& center, xcb_connection_t* c);
    ~X11State();

    RunLoop& loop;
    NotificationCenter& center;
    NotificationCenter workspaceCenter;
    X11Connection conn;
    xcb_connection_t* const c;  // conn's, for the requests
    X11Input input{loop, conn};
    X11Applications apps{loop};
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    int screenNumber = 0;
    xcb_screen_t* screen = nullptr;
    xcb_window_t root = 0;
    uint8_t randrEvent = 0;  // first event code of RandR, 0 without it
    bool randrMonitors = false;  // RandR 1.5: the server lists monitors
    uint8_t xinputOpcode = 0;  // major opcode of XInput, 0 without XInput 2
    xcb_atom_t wmChangeState = 0;
    xcb_atom_t wmClass = 0;
    xcb_atom_t wmState = 0;
    xcb_atom_t wmTakeFocus = 0;

    X11Accessibility ax{*this};
    X11WindowServer windowServer{*this};
    X11Screens screensImpl{*this};
    X11Workspace workspace{*this};
    X11Multitouch multitouch;

    // The client list, front to back, and what is known about each client (pid and class never change).
    std::vector<xcb_window_t> clients;
    std::map<xcb_window_t, ClientInfo> known;
    std::map<xcb_window_t, xcb_window_t> clientOfParent;  // the frames whose notices are followed
    xcb_window_t activeWindow = 0;
    uint32_t currentDesktop = 0;
    std::set<int32_t> runningPids;
    std::optional<int32_t> activePid;
    // Windows the window manager let go of that still stand and are not withdrawn: a manager restarting
    // (or replaced) releases every window and takes it back. They stay the program's windows meanwhile.
    std::set<xcb_window_t> released;
    // Outer frames the observers were last told of, for the moved/resized notifications.
    std::map<xcb_window_t, Rect> frames;

    // Override-redirect windows (menus, pop-ups) by their root frames, from the root's substructure notices
    // as they are made and moved, so that showing one asks the server nothing; and the mapped ones.
    std::map<xcb_window_t, Rect> unmanagedFrames;
    std::map<xcb_window_t, Rect> unmanagedPopups;
    // Whether such a window is drawn (InputOutput), asked once, and only of one under a point the program
    // looks at: a window that takes input but shows nothing (InputOnly, as some managers put around each
    // frame to widen its edges) is no pop-up over the windows beneath.
    std::map<xcb_window_t, bool> unmanagedDrawn;
    // The pop-up at a point, if any: a mapped, drawn override-redirect window.
    bool popupAt(Point p);

    std::vector<ScreenRef> screenList;

    X11Observers observers{loop};

    // The frame writes the window manager has not answered yet, by window, oldest first. A write does not
    // wait for its answer: the next read or write of that window does (freshen), and a wait takes in the
    // answers of every window meanwhile, so that the writes of an action over several windows are answered
    // while it goes on, and a drag's next move mostly finds the last one answered already.
    struct UnansweredWrite {
        uint32_t sequence = 0;  // the request's: only a notice sent after it answers it
        Rect expected;          // the frame the window manager is expected to give
        Rect expectedClient;    // the client's part of it, in root coordinates, as the manager's notice says it
        bool resizing = false;  // the client's own notice of its new size confirms too
        double deadline = 0;    // when it stops being waited for (steady clock, seconds)
        // The model shows what the write asked for, or the manager answered otherwise: nothing waits for it
        // any longer. It stays until the manager's own notice of it, which must not be taken for a later
        // write's answer.
        bool confirmed = false;
    };
    std::map<xcb_window_t, std::deque<UnansweredWrite>> unansweredWrites;
    // Takes in what the event just absorbed answers of the writes.
    void confirmWrites(const xcb_generic_event_t* event);
    // Waits (each until its deadline) for the writes to these windows (all, when empty) to be confirmed.
    void awaitWrites(const std::vector<xcb_window_t>& windows);
    // Forgets the writes (to these windows, all when empty) whose answer did not come in time.
    void dropUnansweredWrites(const std::vector<xcb_window_t>& windows);

    LifetimeScope lifetime;

    // --- the connection's (x11_connection.h)
    void flush() { conn.flush(); }
    void postDrain() { conn.postDrain(); }
    void dispatch() { conn.dispatch(); }
    bool waitForEvent(double seconds, const std::function<bool(const xcb_generic_event_t*)>& match) {
        return conn.waitForEvent(seconds, match);
    }
    // Acts on an event in its turn of the dispatch.
    void handle(const xcb_generic_event_t* event);

    // --- the model of the clients (x11_client_model.cpp)
    // Reads the client list and the active window, following the clients that came and forgetting those
    // that went.
    void refreshClients(bool notify);
    // A window the manager released is gone after all: destroyed, or withdrawn by its client.
    void forgetReleased(xcb_window_t w);
    // Starts following new clients: selects their notices, then reads everything about them at once.
    void trackClients(const std::vector<xcb_window_t>& fresh);
    // Takes what an event says about a client's geometry or properties into the model, after input has
    // taken what it says of the pointer and the keys.
    void absorb(const xcb_generic_event_t* event);
    // Reads again, in one batch, the stale fields among `which` of these clients (all of them when empty).
    void freshen(const std::vector<xcb_window_t>& windows, unsigned which);
    void freshen(xcb_window_t w, unsigned which) { freshen(std::vector<xcb_window_t>{w}, which); }
    void forgetClient(xcb_window_t w);
    bool isClient(xcb_window_t w) const;
    int32_t pidOf(xcb_window_t w);
    // A client that names no process (no _NET_WM_PID) is an application per X connection, under an
    // identity above every real process id.
    static constexpr int32_t kConnectionPidBase = 0x40000000;
    int32_t connectionPid(xcb_window_t w) const;
    std::vector<xcb_window_t> windowsOf(int32_t pid) const;
    std::string appName(const ClientInfo& info);
    RunningApplication runningApp(int32_t pid);
    xcb_window_t activeClient();
    void activateWindow(xcb_window_t w);
    void iconify(xcb_window_t w);
    // The frame the program is told a window has: the one it asked for while the window stands within
    // its resize increments of it (a terminal holds itself to whole character cells), else the real one.
    Rect reportedFrame(xcb_window_t w, const Rect& actual) const;
    // Takes the window out of the window manager's maximized and full-screen states, which hold its frame;
    // whether it was in one.
    bool leaveHeldStates(xcb_window_t w, const ClientInfo& state);
    void notifyObservers(xcb_window_t w, const char* notification);
    // Tells the observers of a client whose frame moved or changed size since they were last told.
    void notifyFrameChange(xcb_window_t w);
    // A window let go by a window manager and framed by the next: it is given back the frame it held,
    // and once it has it (or will not take it) the hold ends.
    void restoreHeldFrame(xcb_window_t w);
    void notifyApp(int32_t pid, uint64_t elementId, const char* notification);

    // --- screens
    void refreshScreens(bool notify);
    double primaryHeight() const;

    // Completes the launches whose first window is among the clients.
    void completeLaunches();
};

}  // namespace qv::x11
