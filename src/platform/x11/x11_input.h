#pragma once
// The X11 backend's input: the pointer and the keys as the server's events tell them, the event tap (XInput 2
// raw events, and passive grabs of the gesture modifiers and buttons), the program's monitors, the hot keys
// (key grabs on the root) and the one count of clicks. Private to src/platform/x11.

#include <xcb/xcb.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/geometry.h"
#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/x11/x11_connection.h"

namespace qv {
class RunLoop;
}

namespace qv::x11 {

class X11Input;

class X11EventTaps final : public EventTaps {
public:
    explicit X11EventTaps(X11Input& s) : s_(s) {}
    std::unique_ptr<EventTap> createTap(uint64_t eventMask, TapCallback callback) override;

private:
    X11Input& s_;
};

class X11Monitors final : public AppEventMonitors {
public:
    explicit X11Monitors(X11Input& s) : s_(s) {}
    uint64_t addLocalMonitor(uint64_t eventMask, LocalHandler handler) override;
    uint64_t addGlobalMonitor(uint64_t eventMask, GlobalHandler handler) override;
    void removeMonitor(uint64_t token) override;
    uint64_t currentModifierFlags() const override;
    std::optional<uint32_t> pressedMouseButtons() const override;

private:
    X11Input& s_;
};

class X11HotKeys final : public HotKeys {
public:
    explicit X11HotKeys(X11Input& s) : s_(s) {}
    uint64_t installHandler(Handler handler) override;
    void removeHandler(uint64_t token) override;
    OSStatus registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id, HotKeyRef& ref) override;
    OSStatus unregisterHotKey(HotKeyRef ref) override;
    bool logsRefusals() const override { return true; }
    bool systemHoldsStandardCommands() const override { return false; }

private:
    X11Input& s_;
};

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

// The presses of a button that make one click, a double click, …: each within half a second of the press
// before it and within 4 pixels of where that one was, the pointer never having left those 4 pixels in
// between. A press that drags is no click: one at the same spot soon after, at the start of the next drag,
// begins a new count instead of making a double click of the two.
class ClickCounter {
public:
    // The count a press of `button` at `at` makes, `now` by the run loop's clock.
    int64_t press(uint8_t button, Point at, double now);
    // Where the pointer went after the last press (a motion, a release).
    void moved(Point at);
    // The count of the last press, which its release carries too.
    int64_t count() const { return count_; }

private:
    bool near(Point at) const { return std::abs(lastPoint_.x - at.x) < 4 && std::abs(lastPoint_.y - at.y) < 4; }
    double lastTime_ = -1;
    uint8_t lastButton_ = 0;
    Point lastPoint_;
    bool strayed_ = false;
    int64_t count_ = 0;
};

class X11Input {
public:
    X11Input(RunLoop& loop, X11Connection& conn) : loop_(loop), conn_(conn) {}
    X11Input(const X11Input&) = delete;
    X11Input& operator=(const X11Input&) = delete;
    // Once the connection is open: the root whose input is followed, XInput's major opcode (0 without
    // XInput 2); reads which modifier Num Lock is.
    void begin(xcb_window_t root, uint8_t xinputOpcode);

    // Where the pointer is and which modifiers and buttons are down (root coordinates, X's mask).
    struct PointerState {
        Point root;
        uint16_t mask = 0;
    };
    // The pointer now: as the last event or query said, else one query.
    PointerState pointerNow();

    // Takes what an event says about the pointer and the keys in, as it is read off the connection.
    void take(const xcb_generic_event_t* event);
    // Acts on an input event in its turn of the dispatch; whether it was one.
    bool handle(const xcb_generic_event_t* event);
    // The dispatch handled every event: a motion it held back is told now.
    void settle() { flushMotion(); }
    // The program's own grab holds the pointer: a modifier drag is under way.
    bool dragging() const { return grabbedButtons_ != 0; }

    void setPointerGrabModifiers(std::vector<uint64_t> flagSets);
    bool deliverToOwnWindow(Event& event);
    void setOwnWindowEventTest(std::function<bool(const Event&)> isOwnWindowEvent) {
        isOwnWindowEvent_ = std::move(isOwnWindowEvent);
    }
    // Told when a hot key cannot be registered because another client grabs it; the text names it.
    std::function<void(const std::string&)> onHotKeyTaken;

    X11EventTaps& taps() { return taps_; }
    X11Monitors& monitors() { return monitors_; }
    X11HotKeys& hotKeys() { return hotKeys_; }

private:
    friend class X11EventTaps;
    friend class X11Monitors;
    friend class X11HotKeys;
    friend class X11Tap;

    struct TapRec {
        uint64_t mask = 0;
        TapCallback callback;
        bool enabled = true;
    };
    struct HotKeyRec {
        xcb_keycode_t keycode = 0;
        uint16_t xModifiers = 0;
        EventHotKeyID id;
    };

    void notePointer(Point root, uint16_t mask);
    void readNumLockModifier();
    // The lock states a grab is made in: none, Caps Lock, Num Lock, both.
    std::array<uint16_t, 4> lockVariants() const;
    void updatePointerGrabs();
    void selectRawEvents();
    bool anyTapEnabled() const;
    void deliverTap(EventType type, Event& event);
    void handleRaw(uint16_t type, const void* raw);
    void flushMotion();
    uint64_t flagsFromState(uint16_t state) const;
    bool isGrabbedPress(uint8_t button, uint16_t state) const;
    void handleKeyPress(const xcb_key_press_event_t* e);
    void handleKeyRelease(const xcb_key_release_event_t* e);
    // Tells the event tap of a key going down or up (a modifier key as a change of the flags), with the
    // pointer and modifiers as they are after it.
    void deliverKey(xcb_keycode_t keycode, bool press, const PointerState& after);
    // The modifiers after a key went down or up, from those before it (what a core key event carries).
    uint16_t stateAfterKey(xcb_keycode_t keycode, uint16_t before, bool press) const;
    // Runs the hot key matching an X key code and modifier state; whether one did.
    bool runHotKey(xcb_keycode_t keycode, uint16_t state);
    void handleGrabbedPress(const xcb_button_press_event_t* e);
    void handleGrabbedMotion(const xcb_motion_notify_event_t* e);
    void handleGrabbedRelease(const xcb_button_release_event_t* e);
    void flush() { conn_.flush(); }
    void postDrain() { conn_.postDrain(); }

    RunLoop& loop_;
    X11Connection& conn_;
    xcb_window_t root_ = 0;
    uint8_t xinputOpcode_ = 0;

    // Where the pointer is, as the last event or query said. Every move of the pointer sends a motion event
    // while raw events are selected, which forgets it; without them it holds until the current turn of the
    // main queue ends.
    std::optional<PointerState> pointer_;
    bool pointerExpiryPosted_ = false;

    std::map<uint64_t, TapRec> tapRecs_;
    uint64_t nextTap_ = 1;
    std::vector<uint64_t> grabModifierSets_;  // event flags
    std::vector<std::pair<uint16_t, uint8_t>> grabbed_;  // active button grabs (X modifiers, button)
    bool xiSelected_ = false;
    bool motionPending_ = false;
    // The latest motion of the program's grab not told yet: the motions one dispatch reads are told as one,
    // at its end or before the next press, release or key.
    std::optional<PointerState> grabbedMotion_;
    uint8_t buttonsDown_ = 0;  // bit 0 left, 1 middle, 2 right
    // The button whose grab is active: its drags and its release arrive as core events to the program,
    // the server sending no raw ones meanwhile.
    uint8_t grabbedButton_ = 0;
    uint8_t grabbedButtons_ = 0;  // every button down while the grab holds, bits as buttonsDown_
    ClickCounter clicks_;

    std::map<uint64_t, std::pair<uint64_t, AppEventMonitors::GlobalHandler>> globalMonitors_;
    std::map<uint64_t, std::pair<uint64_t, AppEventMonitors::LocalHandler>> localMonitors_;
    std::function<bool(const Event&)> isOwnWindowEvent_;
    // The key whose press made the server hand the keyboard to the program's hot-key grab. Until that key
    // is up, every key's presses and releases reach the program as core events only: the server sends the
    // grabbing client none of its raw events meanwhile.
    std::optional<xcb_keycode_t> keyGrabKey_;
    // A key down that ran a hot key from the program's own window: its key up is swallowed too.
    std::optional<uint8_t> hotKeyDownOnOwnWindow_;
    uint64_t nextMonitor_ = 1;

    std::map<uint64_t, HotKeys::Handler> hotKeyHandlers_;
    uint64_t nextHotKeyHandler_ = 1;
    std::map<HotKeyRef, HotKeyRec> hotKeyRecs_;
    HotKeyRef nextHotKey_ = 1;

    // Num Lock's modifier bit (Mod2 on nearly every keyboard map), read once from the server.
    uint16_t numLockMask_ = XCB_MOD_MASK_2;
    std::array<uint16_t, 256> modifierOfKey_{};  // each key's modifier bit, 0 for the other keys
    // The keys down, as the key events since the program started said: a key held before then is not
    // among them.
    std::array<bool, 256> keysDown_{};
    // The combinations (keycode, X modifiers) whose refusal is in the log already: said once a run.
    std::set<std::pair<xcb_keycode_t, uint16_t>> refusalsLogged_;
    // Likewise the modifier presses (X modifiers, button) another client grabs on the root.
    std::set<std::pair<uint16_t, uint8_t>> heldPressesLogged_;

    X11EventTaps taps_{*this};
    X11Monitors monitors_{*this};
    X11HotKeys hotKeys_{*this};
    LifetimeScope lifetime_;
};

// X modifier bits of event flags, and back.
uint16_t xModifiersForFlags(uint64_t flags);
uint64_t flagsForXModifiers(uint16_t state);
uint16_t xModifiersForHotKey(uint32_t hotKeyModifiers);

}  // namespace qv::x11
