#pragma once
// The pointer on X11: where it is and which buttons and modifiers are down, as the events tell it (one
// QueryPointer when they do not), the passive button grabs of the gesture modifiers and the drags they
// give the program, the raw presses and motions other programs get, and the count of clicks. What it sees
// goes to the event tap through `deliver`. Private to src/platform/x11.

#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/geometry.h"
#include "platform/input.h"
#include "platform/lifetime.h"

namespace qv {
class RunLoop;
}

namespace qv::x11 {

class X11Connection;
class X11Modifiers;
class X11RawEvents;

// Where the pointer is and which modifiers and buttons are down (root coordinates, X's mask).
struct PointerState {
    Point root;
    uint16_t mask = 0;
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

class X11Pointer {
public:
    using Deliver = std::function<void(EventType, Event&)>;
    X11Pointer(RunLoop& loop, X11Connection& conn, const X11RawEvents& rawEvents, const X11Modifiers& modifiers,
               Deliver deliver)
        : loop_(loop), conn_(conn), rawEvents_(rawEvents), modifiers_(modifiers), deliver_(std::move(deliver)) {}
    X11Pointer(const X11Pointer&) = delete;
    X11Pointer& operator=(const X11Pointer&) = delete;
    // Once the connection is open: the root the pointer is followed on.
    void begin(xcb_window_t root) { root_ = root; }

    // The pointer now: as the last event or query said, else one QueryPointer.
    PointerState pointerNow();
    // What an event said of the pointer, as it is read off the connection.
    void notePointer(Point root, uint16_t mask);
    // A key went down or up (a raw key event): a modifier's bit follows it.
    void noteKey(xcb_keycode_t keycode, bool press);
    // Takes what a button, motion or raw pointer event says in, as it is read off the connection.
    void track(const xcb_generic_event_t* event);

    // The core events of the program's own button grab, in their turn of the dispatch.
    void handleButtonPress(const xcb_button_press_event_t* e);
    void handleMotionNotify(const xcb_motion_notify_event_t* e);
    void handleButtonRelease(const xcb_button_release_event_t* e);
    // A raw button press or release (XInput's type), told to the tap unless a grab of the program's takes it.
    void handleRawButton(uint16_t type, const void* raw);
    // A raw motion: told with the next flush, many in a row as one.
    void handleRawMotion() { motionPending_ = true; }
    // Tells the tap of a motion held back: the grab's latest, else the raw motions' latest position.
    void flushMotion();
    // Tells the tap of the grab's held motion, if there is one; whether there was.
    bool flushGrabbedMotion();

    // The modifier sets (event flags) whose left and right presses the program grabs while a tap is on.
    void setGrabModifiers(std::vector<uint64_t> flagSets) { grabModifierSets_ = std::move(flagSets); }
    // Grabs or ungrabs the buttons as the modifier sets and `tapEnabled` say, one round trip for them all.
    void updateGrabs(bool tapEnabled);
    // The program's own grab holds the pointer: a modifier drag is under way.
    bool grabbed() const { return grabbedButtons_ != 0; }

private:
    bool isGrabbedPress(uint8_t button, uint16_t state) const;

    RunLoop& loop_;
    X11Connection& conn_;
    const X11RawEvents& rawEvents_;
    const X11Modifiers& modifiers_;
    Deliver deliver_;
    xcb_window_t root_ = 0;

    // Where the pointer is, as the last event or query said. Every move of the pointer sends a motion event
    // while raw events are selected, which forgets it; without them it holds until the current turn of the
    // main queue ends.
    std::optional<PointerState> pointer_;
    bool pointerExpiryPosted_ = false;

    std::vector<uint64_t> grabModifierSets_;             // event flags
    std::vector<std::pair<uint16_t, uint8_t>> grabbed_;  // active button grabs (X modifiers, button)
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
    // The modifier presses (X modifiers, button) another client grabs on the root whose refusal is in the
    // log already.
    std::set<std::pair<uint16_t, uint8_t>> heldPressesLogged_;
    LifetimeScope lifetime_;
};

}  // namespace qv::x11
