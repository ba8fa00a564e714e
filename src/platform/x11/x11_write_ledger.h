#pragma once
// The ledger of the frame writes a window manager has not answered yet: what each asked for, until the
// manager's notice answers it, the model shows it, or it expires. Private to src/platform/x11.

#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/geometry.h"

namespace qv::x11 {

class X11Connection;

// The frame writes not yet answered, by window, oldest first. A write does not wait for its answer: the next
// read or write of that window does, and a wait takes in the answers of every window meanwhile, so that the
// writes of an action over several windows are answered while it goes on, and a drag's next move mostly
// finds the last one answered already.
class X11WriteLedger {
public:
    struct Write {
        uint32_t sequence = 0;  // the request's: only a notice sent after it answers it
        Rect expected;          // the frame the window manager is expected to give
        Rect expectedClient;    // the client's part of it, in root coordinates, as the manager's notice says it
        bool resizing = false;  // the client's own notice of its new size confirms too
        double deadline = 0;    // when a read stops waiting for it (steady clock, seconds)
        // When it is forgotten unanswered. Until then a read reports the frame it asked for: a manager kept
        // busy answers late, and the frame the window had before is no one's move.
        double expiry = 0;
        // The model shows what the write asked for, or the manager answered otherwise: nothing waits for it
        // any longer. It stays until the manager's own notice of it, which must not be taken for a later
        // write's answer.
        bool confirmed = false;
    };
    // What the model shows of a window now: its frame and its client's size; nothing for one it does not know.
    using Shown = std::function<std::optional<std::pair<Rect, Size>>(xcb_window_t)>;

    explicit X11WriteLedger(X11Connection& conn) : conn_(conn) {}

    bool empty() const { return writes_.empty(); }
    void record(xcb_window_t w, const Write& write) { writes_[w].push_back(write); }
    void forget(xcb_window_t w) { writes_.erase(w); }
    // Takes in what a notice answers, as it is read off the connection, the model already holding it.
    void confirm(const xcb_generic_event_t* event, const Shown& shown);
    // Waits (each until its deadline) for the writes to these windows (all, when empty) to be confirmed.
    void await(const std::vector<xcb_window_t>& windows);
    // Forgets the writes (to these windows, all when empty) whose answer did not come before they expired.
    void dropExpired(const std::vector<xcb_window_t>& windows);
    // The frame the newest write to the window still waiting for its answer asked for, if one does.
    std::optional<Rect> unansweredFrame(xcb_window_t w) const;

private:
    X11Connection& conn_;
    std::map<xcb_window_t, std::deque<Write>> writes_;
};

}  // namespace qv::x11
