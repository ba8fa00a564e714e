// The program's own windows where the server shows them. The host places each window where the program
// asks, and a window manager may put it elsewhere then or later on its own (a user dragging it by the
// manager's keys or a pager's request, the manager keeping it on a monitor): what the host tells of the window
// (a screen reader's extents) follows the window from the model's notices, and asks the server nothing. The
// moves a manager makes for reasons of its own (taking the display over, a change of the work area) are no
// user's: the host hears of those moments and asks for the program's place again.

#include "platform/x11/x11_own_frames.h"

#include <utility>
#include <vector>

namespace qv::x11 {

void X11OwnFrames::follow(xcb_window_t own, std::function<void(const Rect&)> moved, std::function<void()> placeAgain) {
    Followed& f = followed_[own];
    f.moved = std::move(moved);
    f.placeAgain = std::move(placeAgain);
    if (model_.isClient(own)) {
        f.listed = true;
        tell(own, false);
    }
}

void X11OwnFrames::handle(const xcb_generic_event_t* event) {
    if (followed_.empty()) return;
    xcb_window_t about = XCB_NONE;
    switch (event->response_type & 0x7F) {
        case XCB_CONFIGURE_NOTIFY: about = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window; break;
        case XCB_REPARENT_NOTIFY: reparented(reinterpret_cast<const xcb_reparent_notify_event_t*>(event)); break;
        case XCB_GRAVITY_NOTIFY:
        case XCB_MAP_NOTIFY: break;
        case XCB_DESTROY_NOTIFY:
            followed_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            return;
        default: return;
    }
    // The notice may be of the window, of the manager's frame around it, or of a frame around that: each
    // followed window is compared with what it was told (there are a few at most).
    std::vector<xcb_window_t> owns;
    for (const auto& [own, f] : followed_)
        if (f.listed) owns.push_back(own);
    for (const xcb_window_t own : owns) tell(own, own == about);
}

void X11OwnFrames::reparented(const xcb_reparent_notify_event_t* e) {
    // Only the window's own notice: the root's tells of the same move.
    if (e->event != e->window) return;
    const auto it = followed_.find(e->window);
    if (it == followed_.end()) return;
    if (e->parent == display_.root) {
        it->second.letGo = true;
        return;
    }
    // The next manager takes the window in, where the last one left it or where its own placement puts it:
    // the window is asked back to the program's place as soon as it has it, in the request it reads next.
    if (std::exchange(it->second.letGo, false)) placeAgain({e->window});
}

void X11OwnFrames::workAreaChanged() {
    std::vector<xcb_window_t> owns;
    for (const auto& [own, f] : followed_)
        if (f.listed && !f.letGo) owns.push_back(own);
    placeAgain(owns);
}

void X11OwnFrames::placeAgain(const std::vector<xcb_window_t>& owns) {
    for (const xcb_window_t own : owns) {
        const auto it = followed_.find(own);
        if (it == followed_.end() || !it->second.placeAgain) continue;
        const auto place = it->second.placeAgain;
        place();
    }
}

void X11OwnFrames::clientsChanged() {
    std::vector<xcb_window_t> fresh;
    for (auto it = followed_.begin(); it != followed_.end();) {
        if (model_.isClient(it->first)) {
            if (!std::exchange(it->second.listed, true)) fresh.push_back(it->first);
            ++it;
        } else if (it->second.listed) {
            it = followed_.erase(it);  // withdrawn: shown again, it is followed anew
        } else {
            ++it;
        }
    }
    for (const xcb_window_t own : fresh) tell(own, false);
}

void X11OwnFrames::tell(xcb_window_t own, bool answered) {
    const auto it = followed_.find(own);
    if (it == followed_.end()) return;
    const auto k = model_.client(own);
    const std::optional<Rect> now = k ? k->clientRect() : std::nullopt;
    if (!now || (!answered && it->second.told == now)) return;
    it->second.told = now;
    // The host may show or hide windows as it hears: the entry is not held across the call.
    const auto moved = it->second.moved;
    moved(*now);
}

}  // namespace qv::x11
