#pragma once
// Who hears an event, and in which order, on every backend: the session's event taps (newest first; one
// that swallows the event ends its round), the program's monitors (local ones newest first, like nested
// handlers, and one that consumes the event stops the rest; global ones in install order) and the hot-key
// press handlers (newest first; one that handles the press ends its round). Each handler is
// looked up when its turn comes, so one removed or disabled by an earlier handler of the same event is not
// called, and one added during a round waits for the next event. A handler may also end the dispatcher's
// owner: the round stops there.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/input.h"
#include "platform/lifetime.h"

namespace qv {

class EventDispatch {
public:
    EventDispatch() = default;
    EventDispatch(const EventDispatch&) = delete;
    EventDispatch& operator=(const EventDispatch&) = delete;
    ~EventDispatch();

    // A tap's handle: removing it (destroying the handle) takes the tap out, even in the middle of a round.
    // It may outlive the dispatcher.
    std::unique_ptr<EventTap> addTap(uint64_t eventMask, TapCallback callback);
    uint64_t addLocalMonitor(uint64_t eventMask, AppEventMonitors::LocalHandler handler);
    uint64_t addGlobalMonitor(uint64_t eventMask, AppEventMonitors::GlobalHandler handler);
    void removeMonitor(uint64_t token);
    uint64_t addHotKeyHandler(HotKeys::Handler handler);
    void removeHotKeyHandler(uint64_t token);

    TapDisposition runTaps(EventType type, Event& event);
    // Whether a local monitor consumed the event.
    bool runLocalMonitors(const Event& event);
    void runGlobalMonitors(const Event& event);
    void runHotKeyHandlers(const HotKeyEvent& event);
    // Switches every enabled tap off and tells each, with `event`, why.
    void disableAllTaps(Event event);

    size_t enabledTapCount() const;
    // Told when a tap comes, goes, or is enabled or disabled.
    std::function<void()> onTapsChange;

private:
    class Tap;
    struct Handler {
        uint64_t token = 0;
        uint64_t mask = 0;
        bool enabled = true;
        bool removed = false;
        TapCallback tap;
        AppEventMonitors::LocalHandler local;
        AppEventMonitors::GlobalHandler global;
        HotKeys::Handler hotKey;
    };
    using Handlers = std::vector<std::shared_ptr<Handler>>;

    // The handlers of one round, held so that a handler may add or remove others while it runs, without
    // allocating for the usual few.
    class Round {
    public:
        explicit Round(const Handlers& list);
        size_t size() const { return size_; }
        Handler& operator[](size_t i) const { return *(size_ <= kInline ? inline_[i] : overflow_[i]); }

    private:
        static constexpr size_t kInline = 8;
        size_t size_;
        std::array<std::shared_ptr<Handler>, kInline> inline_;
        Handlers overflow_;
    };

    uint64_t addMonitor(Handler monitor);
    void removeTap(const std::shared_ptr<Handler>& tap);
    void tapsChanged() const;

    Handlers taps_;            // newest first
    Handlers monitors_;        // install order
    Handlers hotKeyHandlers_;  // install order
    uint64_t nextToken_ = 1;
    LifetimeScope lifetime_;
};

}  // namespace qv
