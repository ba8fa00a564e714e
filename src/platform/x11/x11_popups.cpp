// Override-redirect windows (menus, pop-ups): followed from the root's substructure notices, and asked once
// whether they are drawn when the program looks at a point under one.

#include "platform/x11/x11_popups.h"

#include <xcb/shape.h>

#include <algorithm>
#include <vector>

#include "platform/x11/x11_client_model.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"

namespace qv::x11 {

X11Popups::X11Popups(X11Connection& conn, const X11Display& display, const X11ClientModel& model)
    : conn_(conn), c_(conn.xcb()), display_(display), model_(model) {}

void X11Popups::follow(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
        case XCB_CREATE_NOTIFY: handleCreateNotify(reinterpret_cast<const xcb_create_notify_event_t*>(event)); return;
        case XCB_MAP_NOTIFY: handleMapNotify(reinterpret_cast<const xcb_map_notify_event_t*>(event)); return;
        case XCB_UNMAP_NOTIFY: mapped_.erase(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window); return;
        case XCB_DESTROY_NOTIFY:
            handleDestroyNotify(reinterpret_cast<const xcb_destroy_notify_event_t*>(event));
            return;
        case XCB_CONFIGURE_NOTIFY:
            handleConfigureNotify(reinterpret_cast<const xcb_configure_notify_event_t*>(event));
            return;
        default: return;
    }
}

void X11Popups::handleCreateNotify(const xcb_create_notify_event_t* e) {
    if (e->parent != display_.root || !e->override_redirect) return;
    frames_[e->window] = Rect(e->x, e->y, e->width + 2 * e->border_width, e->height + 2 * e->border_width);
}

void X11Popups::handleMapNotify(const xcb_map_notify_event_t* e) {
    if (e->event != display_.root || !e->override_redirect) return;
    if (auto it = frames_.find(e->window); it != frames_.end()) {
        mapped_[e->window] = it->second;
        return;
    }
    // Made before the program started, or made an ordinary window and switched since: asked once.
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, e->window), nullptr));
    if (g) {
        const Rect frame(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        frames_[e->window] = frame;
        mapped_[e->window] = frame;
    }
    conn_.postDrain();
}

void X11Popups::handleDestroyNotify(const xcb_destroy_notify_event_t* e) {
    frames_.erase(e->window);
    mapped_.erase(e->window);
    drawn_.erase(e->window);
}

void X11Popups::handleConfigureNotify(const xcb_configure_notify_event_t* e) {
    // The root's children (the manager's frames, pop-ups) report to the root.
    if (e->event == e->window) return;
    const Rect frame(e->x, e->y, e->width + 2 * e->border_width, e->height + 2 * e->border_width);
    if (auto it = frames_.find(e->window); it != frames_.end()) it->second = frame;
    if (auto it = mapped_.find(e->window); it != mapped_.end()) it->second = frame;
}

bool X11Popups::at(Point p) {
    std::vector<xcb_window_t> under, unasked;
    for (const auto& [w, frame] : mapped_)
        if (frame.contains(p)) {
            under.push_back(w);
            if (!drawn_.count(w)) unasked.push_back(w);
        }
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_query_tree_cookie_t tree;
        xcb_shape_get_rectangles_cookie_t input;
    };
    std::vector<Asked> cookies;
    for (xcb_window_t w : unasked)
        cookies.push_back({xcb_get_window_attributes(c_, w), xcb_query_tree(c_, w),
                           xcb_shape_get_rectangles(c_, w, XCB_SHAPE_SK_INPUT)});
    const std::set<xcb_window_t> holders = model_.parentsOfClients();  // the windows clients sit in
    for (size_t i = 0; i < unasked.size(); ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c_, cookies[i].attributes, nullptr));
        Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c_, cookies[i].tree, nullptr));
        Reply<xcb_shape_get_rectangles_reply_t> input(xcb_shape_get_rectangles_reply(c_, cookies[i].input, nullptr));
        // A compositing manager's overlay covers the screen but lets every press through (its input shape
        // is empty): the windows it shows are beneath the pointer, not under a pop-up.
        const bool passesInput = input && xcb_shape_get_rectangles_rectangles_length(input.get()) == 0;
        // A manager may make its frames override-redirect too: one that holds a client, directly or through
        // a window of its own, is that client's frame. One that is gone meanwhile shows nothing either.
        bool frame = false;
        const xcb_window_t* children = t ? xcb_query_tree_children(t.get()) : nullptr;
        for (int k = 0; t && k < xcb_query_tree_children_length(t.get()) && !frame; ++k)
            frame = model_.isClient(children[k]) || holders.count(children[k]);
        drawn_[unasked[i]] =
            a && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && !passesInput && !frame && !holders.count(unasked[i]);
    }
    if (!unasked.empty()) conn_.postDrain();
    return std::any_of(under.begin(), under.end(), [&](xcb_window_t w) { return drawn_[w]; });
}

}  // namespace qv::x11
