#pragma once
// The program's own windows stacked just below another program's window (a tab group's bar below the
// window it shows), kept there, and told where windows that never take the keyboard lie over them
// (x11_own_stacking.cpp). Private to src/platform/x11.

#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <vector>

#include "platform/x11/x11_client_model.h"

namespace qv::x11 {

class X11OwnStacking {
public:
    X11OwnStacking(X11Connection& conn, X11Display& display, const X11ClientModel& model);
    X11OwnStacking(const X11OwnStacking&) = delete;
    X11OwnStacking& operator=(const X11OwnStacking&) = delete;

    // Stacks `own` just below the top-level window that holds `other`; with no other window (0), above every
    // window again.
    void orderBelow(xcb_window_t own, xcb_window_t other);
    // Takes in a notice of the root's substructure: a window stacked anew, or destroyed; and, after the model
    // took it in, any notice that may move, show or hide a window that never takes the keyboard.
    void follow(const xcb_generic_event_t* event);

    // Tells `uncover` the frames of the windows of other programs that never take the keyboard (an on-screen
    // keyboard's) and overlap `own`, now and as they change, until `own` leaves the manager's list.
    void watchWindowsWithoutKeyboardOver(xcb_window_t own, std::function<void(const std::vector<Rect>&)> uncover);
    // Tells `uncover`, while `own` lies below another program's window (orderBelow), the frames of the windows
    // the manager stacks over that window, now and as they change; none once `own` is ordered above every window.
    void watchWindowsOverOrderedBelow(xcb_window_t own, std::function<void(const std::vector<Rect>&)> uncover);
    // The manager's list of clients changed (the model has read it).
    void clientsChanged();

private:
    struct Uncovered {
        std::function<void(const std::vector<Rect>&)> uncover;
        std::vector<Rect> told;
        bool listed = false;  // the manager has listed the own window since it was shown
    };
    // The frames of those windows over `own`, front to back.
    std::vector<Rect> windowsWithoutKeyboardOver(xcb_window_t own) const;
    void tellUncovered();
    // The frames of the clients stacked over the window `own` lies below, front to back.
    std::vector<Rect> windowsOverOrderedBelow(xcb_window_t own) const;
    // Tells each watched own window (or only `only`) what lies over it now, where that changed.
    void tellCovered(xcb_window_t only = XCB_NONE);

    void handleConfigureNotify(const xcb_configure_notify_event_t* e);

    X11Connection& conn_;
    xcb_connection_t* const c_;
    X11Display& display_;
    const X11ClientModel& model_;
    // The windows the program stacks itself (those no window manager frames), each with the client it lies
    // below. A manager restacks only its own frames, and one that restarts or gives way to another frames every
    // client anew: the window an own window was stacked against is gone, and the new frame goes where that
    // manager puts it (openbox: just under a window of its own that it keeps above every frame, so the own
    // window would lie over every window that is raised from then on).
    std::map<xcb_window_t, xcb_window_t> below_;
    std::map<xcb_window_t, Uncovered> uncovered_;
    // The own windows stacked below another that leave out what the manager stacks over that one: a compositing
    // manager may draw the windows it leaves alone over every window it frames, whatever the server's order
    // (KWin keeps them in a layer above all its own), and the own window would show in front of them.
    std::map<xcb_window_t, Uncovered> covered_;
};

}  // namespace qv::x11
