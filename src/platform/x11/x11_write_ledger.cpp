// The ledger of the frame writes a window manager has not answered yet (x11_write_ledger.h).

#include "platform/x11/x11_write_ledger.h"

#include <algorithm>
#include <iterator>

#include "platform/x11/x11_connection.h"

namespace qv::x11 {

void X11WriteLedger::confirm(const xcb_generic_event_t* e, const Shown& shown) {
    if (writes_.empty() || (e->response_type & 0x7F) != XCB_CONFIGURE_NOTIFY) return;
    const auto* notice = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
    const bool synthetic = e->response_type & 0x80;
    const auto sentAfter = [&](const Write& write) {
        return static_cast<int32_t>(e->full_sequence - write.sequence) >= 0;
    };
    // A write the model now shows is confirmed, whichever notice showed it: the frame and the client's
    // size, since a frame taken from the manager's frame window may show the new size before the client
    // has heard of it, and the next write names the client's size.
    for (auto& [window, writes] : writes_) {
        const auto now = shown(window);
        for (Write& write : writes)
            if (!now || (now->first == write.expected && now->second == write.expectedClient.size))
                write.confirmed = true;
    }
    const auto mine = writes_.find(notice->window);
    if (mine == writes_.end() || notice->event != notice->window) return;
    std::deque<Write>& writes = mine->second;
    if (synthetic) {
        // The manager answers each write with a notice of the client's place, in order; one may hold the
        // window elsewhere than asked, so its answer confirms too. The notice that shows a write's frame
        // answers it and every earlier one; else it answers the oldest (a manager need not answer a write
        // that resized the window, which the client's own notice does).
        const Rect told(notice->x, notice->y, notice->width, notice->height);
        auto answered = std::find_if(writes.begin(), writes.end(),
                                     [&](const Write& w) { return sentAfter(w) && w.expectedClient == told; });
        if (answered == writes.end() && !writes.empty() && sentAfter(writes.front())) answered = writes.begin();
        if (answered != writes.end()) writes.erase(writes.begin(), answered + 1);
    } else {
        // A window that refuses answers nothing and keeps its frame, which the next read reports.
        for (Write& write : writes)
            if (write.resizing && sentAfter(write)) write.confirmed = true;
    }
    if (writes.empty()) writes_.erase(mine);
}

void X11WriteLedger::await(const std::vector<xcb_window_t>& windows) {
    const auto awaited = [&](xcb_window_t window) {
        return windows.empty() || std::find(windows.begin(), windows.end(), window) != windows.end();
    };
    // The latest deadline still to come of the writes awaited, none when every one is confirmed or was
    // waited for as long as a read waits.
    const auto latestDeadline = [&] {
        const double now = X11Connection::now();
        double deadline = -1;
        for (const auto& [window, writes] : writes_)
            if (awaited(window))
                for (const Write& write : writes)
                    if (!write.confirmed && write.deadline > now) deadline = std::max(deadline, write.deadline);
        return deadline;
    };
    // One wait takes in every answer that comes meanwhile. A write still unanswered after it stays in the
    // ledger: its late answer must not be taken for a user's move, nor for the answer to a later write.
    if (const double deadline = latestDeadline(); deadline >= 0)
        conn_.waitForEvent(deadline - X11Connection::now(),
                           [&](const xcb_generic_event_t*) { return latestDeadline() < 0; });
    if (xcb_connection_has_error(conn_.xcb())) writes_.clear();
    dropExpired(windows);
}

void X11WriteLedger::dropExpired(const std::vector<xcb_window_t>& windows) {
    // Unanswered for so long that the manager will not answer: the window keeps what it has, and later
    // notices answer nothing of this.
    const double now = X11Connection::now();
    for (auto it = writes_.begin(); it != writes_.end();) {
        if (windows.empty() || std::find(windows.begin(), windows.end(), it->first) != windows.end())
            std::erase_if(it->second, [&](const Write& write) { return write.expiry <= now; });
        it = it->second.empty() ? writes_.erase(it) : std::next(it);
    }
}

std::optional<Rect> X11WriteLedger::unansweredFrame(xcb_window_t w) const {
    const auto it = writes_.find(w);
    if (it == writes_.end() || it->second.empty()) return std::nullopt;
    // The newest write stands for what the program last asked; once the model shows it, the model speaks.
    const Write& newest = it->second.back();
    if (newest.confirmed || newest.expiry <= X11Connection::now()) return std::nullopt;
    return newest.expected;
}

}  // namespace qv::x11
