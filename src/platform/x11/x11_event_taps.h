#pragma once
// Who hears input on X11: the event taps and the program's monitors, global (what goes to other programs)
// and local (what goes to the program's own windows). Private to src/platform/x11.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/input.h"
#include "platform/lifetime.h"

namespace qv::x11 {

class X11Pointer;
class X11RawEvents;

class X11EventTaps final : public EventTaps {
public:
    explicit X11EventTaps(X11RawEvents& rawEvents) : rawEvents_(rawEvents) {}
    std::unique_ptr<EventTap> createTap(uint64_t eventMask, TapCallback callback) override;

    // Runs the enabled taps that want `type`, oldest first.
    void deliver(EventType type, Event& event);
    bool anyEnabled() const;
    // Told when a tap comes, goes, or is enabled or disabled: the pointer grabs follow.
    std::function<void()> onChange;

private:
    class Tap;
    struct TapRec {
        uint64_t mask = 0;
        TapCallback callback;
        bool enabled = true;
    };
    void changed() {
        if (onChange) onChange();
    }

    X11RawEvents& rawEvents_;
    std::map<uint64_t, TapRec> tapRecs_;
    uint64_t nextTap_ = 1;
    LifetimeScope lifetime_;
};

class X11Monitors final : public AppEventMonitors {
public:
    X11Monitors(X11RawEvents& rawEvents, X11Pointer& pointer) : rawEvents_(rawEvents), pointer_(pointer) {}
    uint64_t addLocalMonitor(uint64_t eventMask, LocalHandler handler) override;
    uint64_t addGlobalMonitor(uint64_t eventMask, GlobalHandler handler) override;
    void removeMonitor(uint64_t token) override;
    uint64_t currentModifierFlags() const override;
    std::optional<uint32_t> pressedMouseButtons() const override;

    // Runs the global monitors that want the event's type.
    void deliverGlobal(Event& event);
    // Runs the local monitors that want the event's type, newest first; whether one consumed it.
    bool deliverLocal(Event& event);

private:
    X11RawEvents& rawEvents_;
    X11Pointer& pointer_;
    std::map<uint64_t, std::pair<uint64_t, AppEventMonitors::GlobalHandler>> globalMonitors_;
    std::map<uint64_t, std::pair<uint64_t, AppEventMonitors::LocalHandler>> localMonitors_;
    uint64_t nextMonitor_ = 1;
    LifetimeScope lifetime_;
};

}  // namespace qv::x11
