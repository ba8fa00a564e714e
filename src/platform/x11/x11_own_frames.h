#pragma once
// Where the program's own windows show, told to their host as the window manager moves or sizes them, and
// when the host is to ask for their places again (x11_own_frames.cpp). Private to src/platform/x11.

#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/x11/x11_client_model.h"
#include "platform/x11/x11_display.h"

namespace qv::x11 {

class X11OwnFrames {
public:
    X11OwnFrames(const X11ClientModel& model, const X11Display& display) : model_(model), display_(display) {}
    X11OwnFrames(const X11OwnFrames&) = delete;
    X11OwnFrames& operator=(const X11OwnFrames&) = delete;

    // Tells `moved` where the client window `own` shows (root coordinates, inside any frame around it) as the
    // manager takes it in, and again as it moves or sizes it, until `own` leaves the manager's list. Tells
    // `placeAgain` when a manager may have put it elsewhere for reasons of its own: as the next manager of a
    // hand-over frames it, and as the work area changes.
    void follow(xcb_window_t own, std::function<void(const Rect&)> moved, std::function<void()> placeAgain);
    // Takes in an event after the model did, in its turn of the dispatch.
    void handle(const xcb_generic_event_t* event);
    // The manager's list of clients changed (the model has read it).
    void clientsChanged();
    // The screens' work area changed, as a manager tells it before it moves the windows it moves for it (icewm
    // moves every window by the change as a band at an edge goes): those are handled before the requests of
    // the windows' own clients that the notice leads to.
    void workAreaChanged();

private:
    struct Followed {
        std::function<void(const Rect&)> moved;
        std::function<void()> placeAgain;
        std::optional<Rect> told;
        bool listed = false;  // the manager has listed the window since it was followed
        bool letGo = false;   // a manager let it go to the root, and none has framed it since
    };
    // A manager framed a window, or let it go.
    void reparented(const xcb_reparent_notify_event_t* e);
    // Tells each listed window's `placeAgain` (it may show or hide windows as it hears).
    void placeAgain(const std::vector<xcb_window_t>& owns);
    // Tells where the window shows when that changed since it was told; `answered`: also when it did not, the
    // manager having answered a request to move or size it (where it keeps the window where it was, the
    // program placed it elsewhere meanwhile).
    void tell(xcb_window_t own, bool answered);

    const X11ClientModel& model_;
    const X11Display& display_;
    std::map<xcb_window_t, Followed> followed_;
};

}  // namespace qv::x11
