#pragma once
// Who hears input on X11: the event taps and the program's monitors, global (what goes to other programs)
// and local (what goes to the program's own windows). Private to src/platform/x11.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/input.h"
#include "platform/shared/event_dispatch.h"

namespace qv::x11 {

class X11Pointer;
class X11RawEvents;

// Both hand their handlers to the input's one dispatcher (platform/shared/event_dispatch.h), which
// decides who hears an event and in which order, as on every backend.
class X11EventTaps final : public EventTaps {
public:
    X11EventTaps(X11RawEvents& rawEvents, EventDispatch& dispatch) : rawEvents_(rawEvents), dispatch_(dispatch) {}
    std::unique_ptr<EventTap> createTap(uint64_t eventMask, TapCallback callback) override;

private:
    X11RawEvents& rawEvents_;
    EventDispatch& dispatch_;
};

class X11Monitors final : public AppEventMonitors {
public:
    X11Monitors(X11RawEvents& rawEvents, X11Pointer& pointer, EventDispatch& dispatch)
        : rawEvents_(rawEvents), pointer_(pointer), dispatch_(dispatch) {}
    uint64_t addLocalMonitor(uint64_t eventMask, LocalHandler handler) override;
    uint64_t addGlobalMonitor(uint64_t eventMask, GlobalHandler handler) override;
    void removeMonitor(uint64_t token) override;
    uint64_t currentModifierFlags() const override;
    std::optional<uint32_t> pressedMouseButtons() const override;

private:
    X11RawEvents& rawEvents_;
    X11Pointer& pointer_;
    EventDispatch& dispatch_;
};

}  // namespace qv::x11
