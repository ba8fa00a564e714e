// The connection: events off the socket into the model, then handled in turn; waits that keep what they
// pass over for the dispatch.

#include "platform/x11/x11_connection.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

#include "platform/run_loop.h"

namespace qv::x11 {

double X11Connection::now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

X11Connection::~X11Connection() {
    lifetime_.end();
    queued_.clear();
    ahead_.clear();
    if (c_) xcb_disconnect(c_);
}

void X11Connection::postDrain() {
    // A dispatch under way handles what was read meanwhile before it returns: a turn of its own would find
    // nothing left, and would cost a wake of the event loop for every write a drag waits for.
    if (drainPosted_ || dispatchDepth_ > 0) return;
    if (queued_.empty() && ahead_.empty()) {
        // Replies can leave events in xcb's own queue, which the socket no longer signals.
        xcb_generic_event_t* e = xcb_poll_for_queued_event(c_);
        if (!e) return;
        handlers_.track(e);
        queued_.emplace_back(e);
    }
    drainPosted_ = true;
    lifetime_.post(loop_, [this] {
        drainPosted_ = false;
        dispatch();
    });
}

void X11Connection::dispatch() {
    if (dispatchDepth_++ == 0) frameWritesBeforeDispatch_ = frameWrites_;
    for (;;) {
        Reply<xcb_generic_event_t> event = nextEvent();
        if (!event) break;
        const LifetimeScope::Watch watch = lifetime_.watch();
        handlers_.handle(event.get());
        if (watch.expired()) return;
    }
    // Still inside: the writes `dispatchDone` makes (a drag's held motion) are this dispatch's.
    handlers_.dispatchDone();
    --dispatchDepth_;
    flush();
    postDrain();
}

bool X11Connection::unwatchSocket() {
    if (readingPaused_ || !watchSocket_) return false;
    readingPaused_ = true;
    ++pauses_;
    watchSocket_(false);
    return true;
}

void X11Connection::pauseReading(double seconds) {
    if (!unwatchSocket()) return;
    lifetime_.postAfter(loop_, seconds, [this, pause = pauses_] {
        if (pause == pauses_) resumeReading();
    });
}

void X11Connection::pauseReadingUntilResumed() { unwatchSocket(); }

void X11Connection::resumeReading() {
    if (!readingPaused_) return;
    readingPaused_ = false;
    if (watchSocket_) watchSocket_(true);
    dispatch();
}

void X11Connection::countFrameWrite() {
    ++frameWrites_;
    if (dispatchDepth_ == 0 && handlers_.wroteFrameOutside) handlers_.wroteFrameOutside();
}

bool X11Connection::waitForEvent(double seconds, const std::function<bool(const xcb_generic_event_t*)>& match) {
    flush();
    const double deadline = now() + seconds;
    // What was read ahead came before anything still to read: it may be the one waited for.
    while (!ahead_.empty()) {
        Reply<xcb_generic_event_t> e = std::move(ahead_.front());
        ahead_.pop_front();
        handlers_.track(e.get());
        const bool hit = match(e.get());
        queued_.push_back(std::move(e));
        if (hit) {
            postDrain();
            return true;
        }
    }
    for (;;) {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(c_)) {
            Reply<xcb_generic_event_t> e(raw);
            handlers_.track(e.get());
            const bool hit = match(e.get());
            queued_.push_back(std::move(e));
            if (hit) {
                postDrain();
                return true;
            }
        }
        if (xcb_connection_has_error(c_)) return false;
        const double left = deadline - now();
        if (left <= 0) break;
        pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
        ::poll(&fd, 1, std::max(1, static_cast<int>(left * 1000)));
    }
    postDrain();
    return false;
}

bool X11Connection::comesLater(const std::function<bool(const xcb_generic_event_t*)>& match) {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c_)) ahead_.emplace_back(raw);
    const auto matches = [&](const auto& e) { return match(e.get()); };
    return std::any_of(queued_.begin(), queued_.end(), matches) || std::any_of(ahead_.begin(), ahead_.end(), matches);
}

void X11Connection::trackAhead() {
    while (!ahead_.empty()) {
        Reply<xcb_generic_event_t> e = std::move(ahead_.front());
        ahead_.pop_front();
        handlers_.track(e.get());
        queued_.push_back(std::move(e));
    }
}

void X11Connection::trackQueued() {
    trackAhead();
    while (xcb_generic_event_t* raw = xcb_poll_for_queued_event(c_)) {
        Reply<xcb_generic_event_t> e(raw);
        handlers_.track(e.get());
        queued_.push_back(std::move(e));
    }
    postDrain();
}

Reply<xcb_generic_event_t> X11Connection::nextEvent() {
    if (!queued_.empty()) {
        Reply<xcb_generic_event_t> e = std::move(queued_.front());
        queued_.pop_front();
        return e;
    }
    if (!ahead_.empty()) {
        Reply<xcb_generic_event_t> e = std::move(ahead_.front());
        ahead_.pop_front();
        handlers_.track(e.get());
        return e;
    }
    Reply<xcb_generic_event_t> e(xcb_poll_for_event(c_));
    if (e) handlers_.track(e.get());
    return e;
}

uint64_t X11Connection::requestsSent() {
    // Sequence numbers count every request sent; a request with no reply reads the current one.
    const xcb_void_cookie_t cookie = xcb_no_operation(c_);
    ++uncountedRequests_;
    return cookie.sequence - uncountedRequests_;
}

}  // namespace qv::x11
