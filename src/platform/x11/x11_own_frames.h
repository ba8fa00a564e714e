#pragma once
// Where the program's own windows show, told to their host as the window manager moves or sizes them
// (x11_own_frames.cpp). Private to src/platform/x11.

#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <optional>

#include "platform/geometry.h"
#include "platform/x11/x11_client_model.h"

namespace qv::x11 {

class X11OwnFrames {
public:
    explicit X11OwnFrames(const X11ClientModel& model) : model_(model) {}
    X11OwnFrames(const X11OwnFrames&) = delete;
    X11OwnFrames& operator=(const X11OwnFrames&) = delete;

    // Tells `moved` where the client window `own` shows (root coordinates, inside any frame around it) as the
    // manager takes it in, and again as it moves or sizes it, until `own` leaves the manager's list.
    void follow(xcb_window_t own, std::function<void(const Rect&)> moved);
    // Takes in an event after the model did, in its turn of the dispatch.
    void handle(const xcb_generic_event_t* event);
    // The manager's list of clients changed (the model has read it).
    void clientsChanged();

private:
    struct Followed {
        std::function<void(const Rect&)> moved;
        std::optional<Rect> told;
        bool listed = false;  // the manager has listed the window since it was followed
    };
    // Tells where the window shows when that changed since it was told; `answered`: also when it did not, the
    // manager having answered a request to move or size it (where it keeps the window where it was, the
    // program placed it elsewhere meanwhile).
    void tell(xcb_window_t own, bool answered);

    const X11ClientModel& model_;
    std::map<xcb_window_t, Followed> followed_;
};

}  // namespace qv::x11
