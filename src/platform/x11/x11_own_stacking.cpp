// Own windows below another program's window: stacked directly when no manager frames them, by the
// manager otherwise, and followed as the manager restacks or frames that window anew.

#include "platform/x11/x11_own_stacking.h"

#include <unistd.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>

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
    tellCovered(own);
}

void X11OwnStacking::follow(const xcb_generic_event_t* event) {
    const uint8_t type = event->response_type & 0x7F;
    if (!uncovered_.empty()) {
        if (type == XCB_CONFIGURE_NOTIFY || type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY ||
            type == XCB_PROPERTY_NOTIFY || type == XCB_DESTROY_NOTIFY)
            tellUncovered();
    }
    if (type == XCB_DESTROY_NOTIFY) covered_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
    if (below_.empty()) return;
    switch (type) {
        case XCB_CONFIGURE_NOTIFY:
            handleConfigureNotify(reinterpret_cast<const xcb_configure_notify_event_t*>(event));
            break;
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
            std::erase_if(below_, [gone](const auto& entry) { return entry.first == gone || entry.second == gone; });
            break;
        }
        default: break;
    }
    if (type == XCB_CONFIGURE_NOTIFY || type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY ||
        type == XCB_DESTROY_NOTIFY)
        tellCovered();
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

// An on-screen keyboard's window never takes the keyboard (ClientView::takesKeyboard): its keys
// type into the window that has it, which must not hide it. Rather than a stacking of its own, which each
// manager keeps by rules of its own (one keeps a focused undecorated window as large as its monitor over
// every other, one heeds no request to restack another program's window, one keeps the layer it gave a
// window it mapped), the own window is told where such windows lie over it, and leaves those parts out.
void X11OwnStacking::watchWindowsWithoutKeyboardOver(xcb_window_t own,
                                                     std::function<void(const std::vector<Rect>&)> uncover) {
    Uncovered& watch = uncovered_[own];
    watch = Uncovered{std::move(uncover), {}, model_.isClient(own)};
    const std::vector<Rect> now = windowsWithoutKeyboardOver(own);
    watch.told = now;
    // Shown anew, it leaves out what lies over it now, and nothing else.
    const auto tell = watch.uncover;
    tell(now);
}

void X11OwnStacking::clientsChanged() {
    for (auto it = uncovered_.begin(); it != uncovered_.end();) {
        if (model_.isClient(it->first)) {
            it->second.listed = true;
            ++it;
        } else if (it->second.listed) {
            it = uncovered_.erase(it);  // withdrawn: shown again, it is watched anew
        } else {
            ++it;
        }
    }
    tellUncovered();
    tellCovered();
}

void X11OwnStacking::watchWindowsOverOrderedBelow(xcb_window_t own,
                                                  std::function<void(const std::vector<Rect>&)> uncover) {
    const std::vector<Rect> now = windowsOverOrderedBelow(own);
    covered_[own] = Uncovered{uncover, now, true};
    uncover(now);
}

void X11OwnStacking::tellCovered(xcb_window_t only) {
    if (covered_.empty()) return;
    // The callbacks reshape the program's windows, which may stack them anew: each entry is read afresh.
    std::vector<xcb_window_t> owns;
    for (const auto& [own, watch] : covered_)
        if (!only || own == only) owns.push_back(own);
    for (const xcb_window_t own : owns) {
        std::vector<Rect> now = windowsOverOrderedBelow(own);
        const auto it = covered_.find(own);
        if (it == covered_.end() || it->second.told == now) continue;
        it->second.told = now;
        const auto uncover = it->second.uncover;
        uncover(now);
    }
}

std::vector<Rect> X11OwnStacking::windowsOverOrderedBelow(xcb_window_t own) const {
    std::vector<Rect> out;
    const auto at = below_.find(own);
    if (at == below_.end()) return out;
    const auto other = model_.client(at->second);
    if (!other) return out;
    // Front to back, as the server stacks the frames.
    const std::vector<xcb_window_t>& clients = model_.clients();
    const auto end = std::find(clients.begin(), clients.end(), at->second);
    if (end == clients.end()) return out;
    const uint32_t desktop = other->properties().desktop;
    for (auto it = clients.begin(); it != end; ++it) {
        const auto k = model_.client(*it);
        if (!k || !k->frame() || k->unmapped() || k->properties().hidden) continue;
        if (desktop != kEveryDesktop && !k->showsOn(desktop)) continue;
        out.push_back(*k->frame());
    }
    return out;
}

void X11OwnStacking::tellUncovered() {
    // The callbacks may show or hide the program's windows: each reads its own entry afresh.
    std::vector<xcb_window_t> owns;
    for (const auto& [own, watch] : uncovered_) owns.push_back(own);
    for (const xcb_window_t own : owns) {
        const std::vector<Rect> now = windowsWithoutKeyboardOver(own);
        const auto it = uncovered_.find(own);
        if (it == uncovered_.end() || it->second.told == now) continue;
        it->second.told = now;
        const auto uncover = it->second.uncover;
        uncover(now);
    }
}

std::vector<Rect> X11OwnStacking::windowsWithoutKeyboardOver(xcb_window_t own) const {
    std::vector<Rect> out;
    const auto mine = model_.client(own);
    if (!mine || !mine->frame()) return out;
    const uint32_t desktop = mine->properties().desktop;
    static const int32_t ownPid = static_cast<int32_t>(::getpid());
    for (const xcb_window_t w : model_.clients()) {
        const auto k = w == own ? std::nullopt : model_.client(w);
        if (!k || !k->frame() || k->unmapped()) continue;
        const ClientProperties& p = k->properties();
        if (k->takesKeyboard() || p.hidden || p.pid == ownPid) continue;
        // A desktop's background window (icons, a clock drawn on the desktop) lies under every window.
        if (k->isDesktopWindow()) continue;
        if (desktop != kEveryDesktop && !k->showsOn(desktop)) continue;
        if (k->frame()->intersection(*mine->frame()).isEmpty()) continue;
        out.push_back(*k->frame());
    }
    return out;
}

}  // namespace qv::x11
