#pragma once
// The X11 backend's connection to the server: the event queue, the dispatch of what the server sent, the
// waits for one event in particular, and the count of requests an action costs. Private to
// src/platform/x11.

#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/lifetime.h"

namespace qv {
class RunLoop;
}

namespace qv::x11 {

// Frees an xcb reply.
struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The 32-bit items of a property's reply; nothing when there is no reply or its items are not 32 bits.
template <typename T>
std::vector<T> propertyList(xcb_get_property_reply_t* r) {
    if (!r || r->format != 32) return {};
    const int len = xcb_get_property_value_length(r);
    const auto* v = static_cast<const T*>(xcb_get_property_value(r));
    return std::vector<T>(v, v + len / 4);
}

class X11Connection {
public:
    // What the backend does with the events. `track` sees every event as it is read off the connection,
    // waits included, and keeps the model current; `handle` acts on each in its turn of the dispatch, and
    // `dispatchDone` runs once a dispatch has handled every event. `wroteFrameOutside` runs after a frame
    // write made outside any dispatch (those a dispatch makes, `dispatchDone`'s own included, are for
    // `dispatchDone` to see).
    struct Handlers {
        std::function<void(const xcb_generic_event_t*)> track;
        std::function<void(const xcb_generic_event_t*)> handle;
        std::function<void()> dispatchDone;
        std::function<void()> wroteFrameOutside;
    };

    X11Connection(RunLoop& loop, xcb_connection_t* c) : loop_(loop), c_(c) {}
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;
    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

    // The steady clock in seconds: the waits' deadlines are real time, whatever clock the run loop keeps.
    static double now();

    xcb_connection_t* xcb() const { return c_; }
    int fileDescriptor() const { return xcb_get_file_descriptor(c_); }
    void flush() { xcb_flush(c_); }
    // Handles every event the server has sent.
    void dispatch();
    // Schedules a dispatch for events xcb has already read off the socket.
    void postDrain();
    // Takes in every event xcb has already read off the socket (those a reply came behind), as each is read,
    // and keeps it for dispatch.
    void trackQueued();
    // Whether an event the server has sent by now, still to be handled, is one `match` accepts. Reads what has
    // come without waiting and keeps it for dispatch, where each is taken in as its turn comes.
    bool comesLater(const std::function<bool(const xcb_generic_event_t*)>& match);
    // Waits up to `seconds` for an event that `match` accepts, keeping every other event for dispatch.
    bool waitForEvent(double seconds, const std::function<bool(const xcb_generic_event_t*)>& match);

    // Whoever watches the socket for the dispatch (the host's event loop) is told when to stop and when to
    // start again; without it the socket is always watched.
    void setSocketWatch(std::function<void(bool watched)> watch) { watchSocket_ = std::move(watch); }
    // Leaves the socket unwatched for `seconds`, then handles everything that came meanwhile in one dispatch:
    // a drag writes at most once a frame, and the pointer's motions and the window manager's answers to the
    // last write, each of which would wake the program on its own, wait for the next frame together.
    void pauseReading(double seconds);
    // The same pause with no time of its own: for a caller that resumes it itself (the display's frames,
    // which resume it one by one while they run).
    void pauseReadingUntilResumed();
    // Ends a pause at once: the socket is watched again and what came meanwhile is handled now (a display
    // frame that is about to write takes in the motions first). Nothing when reading is not paused.
    void resumeReading();
    // Whether the dispatch under way has written a frame so far.
    bool dispatchWroteFrame() const { return frameWrites_ != frameWritesBeforeDispatch_; }

    // What requests cost: all of them, less those the tests' own counting sent (X11Desktop::requestCount,
    // sync), and those of the kinds an action is held to a number of (X11Desktop::requestKinds).
    uint64_t requestsSent();
    void countOwnRequest() { ++uncountedRequests_; }
    void countPointerQuery() { ++pointerQueries_; }
    void countFrameWrite();
    void countSizeHintRead() { ++sizeHintReads_; }
    uint64_t pointerQueries() const { return pointerQueries_; }
    uint64_t frameWrites() const { return frameWrites_; }
    uint64_t sizeHintReads() const { return sizeHintReads_; }

private:
    // The next event: one read while waiting, else off the connection, taken into the model first.
    Reply<xcb_generic_event_t> nextEvent();
    // Stops watching the socket; whether a pause began (none does while one lasts, or with no watcher).
    bool unwatchSocket();

    RunLoop& loop_;
    xcb_connection_t* c_;
    Handlers handlers_;
    std::deque<Reply<xcb_generic_event_t>> queued_;  // events read while waiting for a confirmation
    // Events read ahead (comesLater), all after those queued, not yet taken in: each is taken in as it is
    // handled, as if it were read then, so the model sees each after the events before it were handled.
    std::deque<Reply<xcb_generic_event_t>> ahead_;
    // Takes in the events read ahead and queues them for dispatch (before anything read later).
    void trackAhead();
    bool drainPosted_ = false;
    std::function<void(bool)> watchSocket_;
    bool readingPaused_ = false;
    uint64_t pauses_ = 0;    // the pauses so far: a pause ended early ignores its own timer
    int dispatchDepth_ = 0;  // dispatch() calls under way
    uint64_t uncountedRequests_ = 0;
    uint64_t pointerQueries_ = 0;
    uint64_t frameWrites_ = 0;
    uint64_t frameWritesBeforeDispatch_ = 0;
    uint64_t sizeHintReads_ = 0;
    LifetimeScope lifetime_;
};

}  // namespace qv::x11
