#pragma once
// The X11 backend's pop-ups: the override-redirect windows (menus, tooltips) no window manager frames, which
// lie over every managed window while they show (x11_popups.cpp). Private to src/platform/x11.

#include <xcb/xcb.h>

#include <map>

#include "platform/geometry.h"
#include "platform/x11/x11_client_model.h"

namespace qv::x11 {

class X11Popups {
public:
    X11Popups(X11Connection& conn, const X11Display& display, const X11ClientModel& model);
    X11Popups(const X11Popups&) = delete;
    X11Popups& operator=(const X11Popups&) = delete;

    // Takes in what a notice of the root's substructure says of an override-redirect window: made, mapped,
    // unmapped, moved or destroyed.
    void follow(const xcb_generic_event_t* event);
    // Whether a pop-up is at a point: a mapped, drawn override-redirect window.
    bool at(Point p);

private:
    void handleCreateNotify(const xcb_create_notify_event_t* e);
    void handleMapNotify(const xcb_map_notify_event_t* e);
    void handleDestroyNotify(const xcb_destroy_notify_event_t* e);
    void handleConfigureNotify(const xcb_configure_notify_event_t* e);

    X11Connection& conn_;
    xcb_connection_t* const c_;
    const X11Display& display_;
    const X11ClientModel& model_;
    // Override-redirect windows by their root frames, from the root's substructure notices as they are made
    // and moved, so that showing one asks the server nothing; and the mapped ones.
    std::map<xcb_window_t, Rect> frames_;
    std::map<xcb_window_t, Rect> mapped_;
    // Whether such a window is drawn (InputOutput), asked once, and only of one under a point the program
    // looks at: a window that takes input but shows nothing (InputOnly, as some managers put around each
    // frame to widen its edges) is no pop-up over the windows beneath.
    std::map<xcb_window_t, bool> drawn_;
};

}  // namespace qv::x11
