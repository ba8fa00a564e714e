#pragma once
// The X11 backend's input: the parts that follow the keyboard and the pointer (the modifiers, the raw
// events, the pointer with its grabs, the hot keys, the taps and monitors) and the routing of each input
// event among them. Private to src/platform/x11.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/shared/monitor_points.h"
#include "platform/x11/x11_event_taps.h"
#include "platform/x11/x11_hot_keys.h"
#include "platform/x11/x11_keyboard_mapping.h"
#include "platform/x11/x11_modifiers.h"
#include "platform/x11/x11_pointer.h"
#include "platform/x11/x11_raw_events.h"

namespace qv {
class RunLoop;
}

namespace qv::x11 {

class X11Connection;

// Trackpad contact frames do not exist on X11.
class X11Multitouch final : public Multitouch {
public:
    bool load(std::string& error) override {
        error = "trackpad touches are not available on X11";
        return false;
    }
    std::optional<std::string> unavailable() const override {
        return std::string("Trackpad gestures are not available on X11: it delivers no trackpad touches.");
    }
    bool canUnregister() const override { return false; }
    std::vector<MTDeviceRef> createDeviceList() override { return {}; }
    void registerContactFrameCallback(MTDeviceRef, ContactFrameCallback) override {}
    void unregisterContactFrameCallback(MTDeviceRef) override {}
    int32_t start(MTDeviceRef, int32_t) override { return -1; }
    void stop(MTDeviceRef) override {}
};

class X11Input {
public:
    X11Input(RunLoop& loop, X11Connection& conn);
    X11Input(const X11Input&) = delete;
    X11Input& operator=(const X11Input&) = delete;
    // Once the connection is open: the root whose input is followed, XInput's major opcode (0 without
    // XInput 2); reads the modifier mapping.
    void begin(xcb_window_t root, uint8_t xinputOpcode);

    // The pointer now: as the last event or query said, else one query.
    PointerState pointerNow() { return pointer_.pointerNow(); }
    // Whether the last press heard was a button's, not a key's (while the program hears raw input).
    bool lastPressWasButton() const { return lastPressWasButton_; }

    // Takes what an event says about the pointer and the keys in, as it is read off the connection.
    void track(const xcb_generic_event_t* event);
    // Acts on an input event in its turn of the dispatch; whether it was one.
    bool handle(const xcb_generic_event_t* event);
    // The dispatch handled every event: a motion it held back is told now.
    void flushMotion() { pointer_.flushMotion(); }
    // The dispatch handled every event: a keyboard mapping the server said changed is read again, once
    // however many notices came (a new layout comes with several).
    void readChangedMappings();
    // What each key types on the layout the server has now.
    const KeyboardLayout& keyboard() const { return keyboard_; }
    KeyboardLayout& keyboard() { return keyboard_; }
    // A key types something other than it did: the layout changed.
    std::function<void()> onKeyboardLayoutChanged;
    // The program's own grab holds the pointer: a modifier drag is under way.
    bool dragging() const { return pointer_.grabbed(); }

    void setPointerGrabModifiers(std::vector<uint64_t> flagSets);
    bool deliverToOwnWindow(Event& event);
    // Asked with the event's location in device pixels, as the host of the program's windows places them.
    void setOwnWindowEventTest(std::function<bool(const Event&)> isOwnWindowEvent) {
        isOwnWindowEvent_ = std::move(isOwnWindowEvent);
    }
    // The displays' points, which the program's events count: an event's location is the server's pixels
    // until it leaves for the taps and monitors. Unset: pixels.
    void setUnits(const MonitorPoints* units) { units_ = units; }

    X11EventTaps& taps() { return taps_; }
    X11Monitors& monitors() { return monitors_; }
    X11HotKeys& hotKeys() { return hotKeys_; }

private:
    // Tells the taps, then the global monitors unless the event is one of the program's own windows'.
    void deliver(EventType type, Event& event);
    void handleRaw(uint16_t type, const void* raw);
    void handleKeyPress(const xcb_key_press_event_t* e);
    void handleKeyRelease(const xcb_key_release_event_t* e);
    // Tells the event tap of a key going down or up (a modifier key as a change of the flags), with the
    // pointer and modifiers as they are after it.
    void deliverKey(xcb_keycode_t keycode, bool press, const PointerState& after);

    RunLoop& loop_;
    X11Connection& conn_;
    X11Modifiers modifiers_;
    X11KeyboardMapping keyboard_;
    // A MappingNotify of the keyboard or the modifiers came since they were read.
    bool mappingsChanged_ = false;
    bool lastPressWasButton_ = false;
    X11RawEvents rawEvents_;
    X11Pointer pointer_;
    EventDispatch dispatch_;
    X11EventTaps taps_{rawEvents_, dispatch_};
    X11Monitors monitors_{rawEvents_, pointer_, dispatch_};
    X11HotKeys hotKeys_;
    std::function<bool(const Event&)> isOwnWindowEvent_;
    const MonitorPoints* units_ = nullptr;
    // The key whose press made the server hand the keyboard to the program's hot-key grab. Until that key
    // is up, every key's presses and releases reach the program as core events only: the server sends the
    // grabbing client none of its raw events meanwhile.
    std::optional<xcb_keycode_t> keyGrabKey_;
    // A key down that ran a hot key from the program's own window: its key up is swallowed too.
    std::optional<uint8_t> hotKeyDownOnOwnWindow_;
    LifetimeScope lifetime_;
};

}  // namespace qv::x11
