// Input on X11: each input event routed to the parts that follow it, and the keys the event tap hears.

#include "platform/x11/x11_input.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <array>

#include "platform/keyboard_layout.h"
#include "platform/run_loop.h"
#include "platform/x11/x11_connection.h"

namespace qv::x11 {

namespace {

// Shift, Control, Alt, Super, Caps Lock and Num Lock, by their evdev codes.
bool isModifierKey(xcb_keycode_t keycode) {
    static constexpr std::array<int, 10> kModifierCodes = {42, 54, 29, 97, 56, 100, 125, 126, 58, 69};
    return std::find(kModifierCodes.begin(), kModifierCodes.end(), int(keycode) - 8) != kModifierCodes.end();
}

}  // namespace

X11Input::X11Input(RunLoop& loop, X11Connection& conn)
    : loop_(loop), conn_(conn), rawEvents_(conn),
      pointer_(loop, conn, rawEvents_, modifiers_, [this](EventType type, Event& event) { deliver(type, event); }),
      hotKeys_(loop, conn, modifiers_, dispatch_) {
    dispatch_.onTapsChange = [this] { pointer_.updateGrabs(dispatch_.enabledTapCount() > 0); };
}

void X11Input::begin(xcb_window_t rootWindow, uint8_t opcode) {
    rawEvents_.begin(rootWindow, opcode);
    pointer_.begin(rootWindow);
    hotKeys_.begin(rootWindow, opcode != 0);
    modifiers_.getModifierMapping(conn_, keyboard_);
}

void X11Input::readChangedMappings() {
    if (!mappingsChanged_) return;
    mappingsChanged_ = false;
    if (modifiers_.getModifierMapping(conn_, keyboard_) && onKeyboardLayoutChanged) onKeyboardLayoutChanged();
}

void X11Input::track(const xcb_generic_event_t* event) {
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        // The state is the one before the event: a modifier key's own bit changes with it.
        const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(event);
        modifiers_.setKeyDown(e->detail, type == XCB_KEY_PRESS);
        pointer_.notePointer(Point{double(e->root_x), double(e->root_y)},
                             modifiers_.stateAfterKey(e->detail, e->state, type == XCB_KEY_PRESS));
        return;
    }
    if (rawEvents_.isXInputEvent(event)) {
        // A key changes no more than the modifiers, which follow from the pointer's last answer: a chord of
        // several keys costs one query, not one per key.
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS) lastPressWasButton_ = true;
        if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS) lastPressWasButton_ = false;
        if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS || ge->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
            const auto* k = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
            const bool press = ge->event_type == XCB_INPUT_RAW_KEY_PRESS;
            const auto keycode = static_cast<xcb_keycode_t>(k->detail);
            modifiers_.setKeyDown(keycode, press);
            pointer_.noteKey(keycode, press);
            return;
        }
    }
    pointer_.track(event);
}

bool X11Input::handle(const xcb_generic_event_t* event) {
    const uint8_t type = event->response_type & 0x7F;
    // A drag's motion held back is told before whatever the pointer or the keys did after it.
    if (type >= XCB_KEY_PRESS && type <= XCB_BUTTON_RELEASE) pointer_.flushGrabbedMotion();
    switch (type) {
        case XCB_KEY_PRESS: handleKeyPress(reinterpret_cast<const xcb_key_press_event_t*>(event)); return true;
        case XCB_KEY_RELEASE: handleKeyRelease(reinterpret_cast<const xcb_key_release_event_t*>(event)); return true;
        case XCB_BUTTON_PRESS:
            pointer_.handleButtonPress(reinterpret_cast<const xcb_button_press_event_t*>(event));
            return true;
        case XCB_BUTTON_RELEASE:
            pointer_.handleButtonRelease(reinterpret_cast<const xcb_button_release_event_t*>(event));
            return true;
        case XCB_MOTION_NOTIFY:
            pointer_.handleMotionNotify(reinterpret_cast<const xcb_motion_notify_event_t*>(event));
            return true;
        case XCB_MAPPING_NOTIFY:
            // Every client hears of a new mapping unasked; the pointer's buttons change nothing here.
            if (reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER)
                mappingsChanged_ = true;
            return true;
        case XCB_GE_GENERIC:
            if (!rawEvents_.isXInputEvent(event)) return false;
            handleRaw(reinterpret_cast<const xcb_ge_generic_event_t*>(event)->event_type, event);
            return true;
        default: return false;
    }
}

void X11Input::setPointerGrabModifiers(std::vector<uint64_t> flagSets) {
    pointer_.setGrabModifiers(std::move(flagSets));
    pointer_.updateGrabs(dispatch_.enabledTapCount() > 0);
}

void X11Input::deliver(EventType type, Event& event) {
    event.type = type;
    const Point pixels = event.location;
    if (units_) event.location = units_->toPoints(pixels);
    const LifetimeScope::Watch watch = lifetime_.watch();
    dispatch_.runTaps(type, event);
    if (watch.expired()) return;
    // Global monitors watch what goes to other programs. X cannot hold an event back from them, so what a
    // tap swallows still reaches them, and the monitors hear it too.
    if (isOwnWindowEvent_) {
        Event asPlaced = event;
        asPlaced.location = pixels;
        if (isOwnWindowEvent_(asPlaced)) return;
    }
    dispatch_.runGlobalMonitors(event);
}

void X11Input::handleRaw(uint16_t type, const void* raw) {
    // While a grab of the program's is active, its core events report the pointer.
    if (pointer_.grabbed() && type != XCB_INPUT_RAW_KEY_PRESS && type != XCB_INPUT_RAW_KEY_RELEASE) return;
    if (type == XCB_INPUT_RAW_MOTION) {
        pointer_.handleRawMotion();  // many motions in a row become one event with the latest position
        return;
    }
    pointer_.flushMotion();
    if (type == XCB_INPUT_RAW_BUTTON_PRESS || type == XCB_INPUT_RAW_BUTTON_RELEASE) {
        pointer_.handleRawButton(type, raw);
        return;
    }
    if (type == XCB_INPUT_RAW_KEY_PRESS || type == XCB_INPUT_RAW_KEY_RELEASE) {
        const auto* e = static_cast<const xcb_input_raw_key_press_event_t*>(raw);
        // The server sends raw key events only while no grab of the program's holds the keyboard: should
        // the grab's last release have been missed, this says it is over.
        keyGrabKey_.reset();
        deliverKey(static_cast<xcb_keycode_t>(e->detail), type == XCB_INPUT_RAW_KEY_PRESS, pointerNow());
    }
}

void X11Input::deliverKey(xcb_keycode_t keycode, bool press, const PointerState& p) {
    Event ev;
    ev.location = p.root;
    ev.flags = flagsForXModifiers(p.mask);
    ev.timestamp = loop_.mediaTime();
    // Modifier keys change the flags; others are key downs and ups.
    if (isModifierKey(keycode)) {
        deliver(EventType::flagsChanged, ev);
        return;
    }
    const std::optional<uint16_t> code = keyCodeForEvdevCode(int(keycode) - 8);
    if (!code) return;
    ev.keyCode = *code;
    deliver(press ? EventType::keyDown : EventType::keyUp, ev);
}

void X11Input::handleKeyPress(const xcb_key_press_event_t* e) {
    // The press that starts the grab came as a raw event too; the ones after it come only here.
    if (keyGrabKey_)
        deliverKey(e->detail, true,
                   PointerState{Point{double(e->root_x), double(e->root_y)},
                                modifiers_.stateAfterKey(e->detail, e->state, true)});
    else keyGrabKey_ = e->detail;
    hotKeys_.run(e->detail, e->state);
}

void X11Input::handleKeyRelease(const xcb_key_release_event_t* e) {
    if (!keyGrabKey_) return;
    // A modifier let go before the hot key's own key is known by this event alone; without it the program
    // would take the modifier for still held.
    deliverKey(e->detail, false,
               PointerState{Point{double(e->root_x), double(e->root_y)},
                            modifiers_.stateAfterKey(e->detail, e->state, false)});
    if (e->detail == *keyGrabKey_) keyGrabKey_.reset();
}

bool X11Input::deliverToOwnWindow(Event& event) {
    // A hot key reaches one of the program's windows only while that window holds the keyboard grabbed,
    // which stops the server from running key grabs: it is still the hot key's, as anywhere else.
    if (event.type == EventType::keyDown || event.type == EventType::keyUp) {
        const int evdev = evdevCodeForKeyCode(event.keyCode);
        const auto keycode = static_cast<xcb_keycode_t>(evdev + 8);
        if (evdev >= 0 && event.type == EventType::keyDown && !event.isRepeat &&
            hotKeys_.run(keycode, xModifiersForFlags(event.flags))) {
            hotKeyDownOnOwnWindow_ = keycode;
            return true;
        }
        if (evdev >= 0 && hotKeyDownOnOwnWindow_ == keycode) {
            if (event.type == EventType::keyUp) hotKeyDownOnOwnWindow_.reset();
            return true;
        }
    }
    // The host tells where its window was pressed in device pixels; a key's, where the pointer is now, is the
    // desktop's to tell (known from the pointer's raw motions, most often). The monitors count points.
    const bool key =
        event.type == EventType::keyDown || event.type == EventType::keyUp || event.type == EventType::flagsChanged;
    if (key) event.location = pointerNow().root;
    const Point pixels = event.location;
    if (units_) event.location = units_->toPoints(pixels);
    const bool consumed = dispatch_.runLocalMonitors(event);
    event.location = pixels;
    return consumed;
}

}  // namespace qv::x11
