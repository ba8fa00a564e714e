// Own windows below another program's window: stacked directly when no manager frames them, by the
// manager otherwise, and followed as the manager restacks or frames that window anew.

#include "platform/x11/x11_own_stacking.h"

#include <xcb/xcb_ewmh.h>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"

namespace qv::x11 {

X11OwnStacking::X11OwnStacking(X11Connection& conn, X11Display& display, const X11ClientModel& model)
    : conn_(conn), c_(conn.xcb()), display_(display), model_(model) {}

void X11OwnStacking::orderBelow(xcb_window_t own, xcb_window_t other) {
    // The child of the root that holds a window: the window manager's frame of a client it manages, the
    // window itself for one it leaves alone.
    const auto topLevel = [&](xcb_window_t w) -> xcb_window_t {
        // A client's is in the model.
        if (const auto k = model_.client(w); k && k->frame() && k->stackedWindow()) return k->stackedWindow();
        for (int depth = 0; w && depth < 16; ++depth) {
            Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
            if (!t) return 0;
            if (t->parent == display_.root || t->parent == XCB_NONE) return w;
            w = t->parent;
        }
        return 0;
    };
    const xcb_window_t sibling = other ? topLevel(other) : XCB_NONE;
    // One already stacked here is a child of the root: asked once, not at each order.
    const xcb_window_t mine = below_.count(own) ? own : topLevel(own);
    conn_.postDrain();
    if ((other && !sibling) || !mine) return;
    if (mine == own) {
        // Out of the window manager's hands: stacked directly.
        if (sibling) {
            below_[own] = other;
            const uint32_t values[] = {sibling, XCB_STACK_MODE_BELOW};
            xcb_configure_window(c_, own, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        } else {
            below_.erase(own);
            const uint32_t values[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(c_, own, XCB_CONFIG_WINDOW_STACK_MODE, values);
        }
    } else {
        // The manager keeps its frames in its own order, through its restarts too.
        below_.erase(own);
        xcb_ewmh_request_restack_window(&display_.ewmh, display_.screenNumber, own, other,
                                        sibling ? XCB_STACK_MODE_BELOW : XCB_STACK_MODE_ABOVE);
    }
    conn_.flush();
}

void X11OwnStacking::follow(const xcb_generic_event_t* event) {
    if (below_.empty()) return;
    switch (event->response_type & 0x7F) {
        case XCB_CONFIGURE_NOTIFY:
            handleConfigureNotify(reinterpret_cast<const xcb_configure_notify_event_t*>(event));
            return;
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
            std::erase_if(below_, [gone](const auto& entry) { return entry.first == gone || entry.second == gone; });
            return;
        }
        default: return;
    }
}

void X11OwnStacking::handleConfigureNotify(const xcb_configure_notify_event_t* e) {
    // A notice of the window that holds a client says what lies just under it: anything but the own window
    // (the manager raised or lowered the client, or framed it anew) has the own window put back under it. So
    // does another window that comes to lie just over the own window: a manager that restacks all its frames
    // in one go (jwm) puts each under the one before, after the client's. Asks the server nothing.
    if (e->event != display_.root) return;
    bool sent = false;
    for (const auto& [own, other] : below_) {
        const auto k = model_.client(other);
        const xcb_window_t stacked = k ? k->stackedWindow() : XCB_NONE;
        if (!stacked) continue;
        const bool clientMoved = e->window == stacked && e->above_sibling != own;
        const bool coveredOver = e->above_sibling == own && e->window != stacked && !below_.count(e->window);
        if (!clientMoved && !coveredOver) continue;
        const uint32_t values[] = {stacked, XCB_STACK_MODE_BELOW};
        xcb_configure_window(c_, own, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        sent = true;
    }
    if (sent) conn_.flush();
}

}  // namespace qv::x11
