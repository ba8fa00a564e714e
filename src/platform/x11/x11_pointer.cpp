// The pointer on X11: its position as the events tell it, the program's button grabs, and the presses,
// releases and motions the event tap hears.

#include "platform/x11/x11_pointer.h"

#include <xcb/xinput.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/log.h"
#include "platform/run_loop.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_input_log.h"
#include "platform/x11/x11_modifiers.h"
#include "platform/x11/x11_raw_events.h"

namespace qv::x11 {

PointerState X11Pointer::pointerNow() {
    if (!pointer_) {
        Reply<xcb_query_pointer_reply_t> r(
            xcb_query_pointer_reply(conn_.xcb(), xcb_query_pointer(conn_.xcb(), root_), nullptr));
        conn_.countPointerQuery();
        conn_.postDrain();
        if (!r) return {};
        notePointer(Point{double(r->root_x), double(r->root_y)}, r->mask);
    }
    return *pointer_;
}

void X11Pointer::notePointer(Point rootPoint, uint16_t mask) {
    pointer_ = PointerState{rootPoint, mask};
    if (rawEvents_.selected() || pointerExpiryPosted_) return;
    // Nothing would tell of the next move: the answer holds for this turn only.
    pointerExpiryPosted_ = true;
    lifetime_.post(loop_, [this] {
        pointerExpiryPosted_ = false;
        if (!rawEvents_.selected()) pointer_.reset();
    });
}

void X11Pointer::noteKey(xcb_keycode_t keycode, bool press) {
    if (pointer_) pointer_->mask = modifiers_.stateAfterKey(keycode, pointer_->mask, press);
}

void X11Pointer::track(const xcb_generic_event_t* event) {
    const uint8_t type = event->response_type & 0x7F;
    switch (type) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            // The state is the one before the event; the button's own bit changes with it.
            const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
            const uint16_t bit = e->detail >= 1 && e->detail <= 5 ? uint16_t(XCB_BUTTON_MASK_1 << (e->detail - 1)) : 0;
            const uint16_t mask = type == XCB_BUTTON_PRESS ? uint16_t(e->state | bit) : uint16_t(e->state & ~bit);
            notePointer(Point{double(e->root_x), double(e->root_y)}, mask);
            return;
        }
        case XCB_MOTION_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
            notePointer(Point{double(e->root_x), double(e->root_y)}, e->state);
            return;
        }
        case XCB_GE_GENERIC: {
            if (!rawEvents_.isXInputEvent(event)) return;
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            // While the program's grab is active its core events report the pointer; otherwise a raw motion
            // says the pointer moved, and the next read asks again. A button changes no more than the
            // buttons, which follow from the last answer.
            switch (ge->event_type) {
                case XCB_INPUT_RAW_BUTTON_PRESS:
                case XCB_INPUT_RAW_BUTTON_RELEASE: {
                    const auto* b = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
                    if (!pointer_ || b->detail < 1 || b->detail > 5) return;
                    const auto bit = static_cast<uint16_t>(XCB_BUTTON_MASK_1 << (b->detail - 1));
                    pointer_->mask = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS ? uint16_t(pointer_->mask | bit)
                                                                                  : uint16_t(pointer_->mask & ~bit);
                    return;
                }
                case XCB_INPUT_RAW_MOTION:
                    if (!grabbedButton_) pointer_.reset();
                    return;
                default: pointer_.reset(); return;
            }
        }
        default: return;
    }
}

void X11Pointer::updateGrabs(bool tapEnabled) {
    std::vector<std::pair<uint16_t, uint8_t>> wanted;
    if (tapEnabled)
        for (uint64_t flags : grabModifierSets_) {
            const uint16_t mods = xModifiersForFlags(flags);
            if (!mods) continue;  // a bare button belongs to the window under it
            for (uint8_t button : {uint8_t{1}, uint8_t{3}}) wanted.emplace_back(mods, button);
        }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (wanted == grabbed_) return;
    for (auto [mods, button] : grabbed_)
        for (uint16_t lock : modifiers_.lockVariants())
            xcb_ungrab_button(conn_.xcb(), button, root_, static_cast<uint16_t>(mods | lock));
    struct Asked {
        uint16_t mods;
        uint8_t button;
        std::array<xcb_void_cookie_t, 4> cookies;
    };
    std::vector<Asked> asked;
    for (auto [mods, button] : wanted) {
        Asked a{mods, button, {}};
        const auto variants = modifiers_.lockVariants();
        for (size_t i = 0; i < variants.size(); ++i)
            a.cookies[i] = xcb_grab_button_checked(
                conn_.xcb(), 0, root_,
                XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, button,
                static_cast<uint16_t>(mods | variants[i]));
        asked.push_back(a);
    }
    // The first answer waits for all of them: one round trip for the whole set. A press another client
    // already grabs on the root (a window manager that keeps Alt-drags for itself) goes to that client, and
    // the program's drag never starts: the log says so once, in X's terms, at info level (it is how the
    // desktop is set up, not a fault).
    for (const Asked& a : asked) {
        bool held = false;
        for (xcb_void_cookie_t cookie : a.cookies)
            if (Reply<xcb_generic_error_t> error{xcb_request_check(conn_.xcb(), cookie)}) held = true;
        if (!held || !heldPressesLogged_.insert({a.mods, a.button}).second) continue;
        std::string press;
        for (uint16_t bit : {uint16_t(XCB_MOD_MASK_CONTROL), uint16_t(XCB_MOD_MASK_1), uint16_t(XCB_MOD_MASK_SHIFT),
                             uint16_t(XCB_MOD_MASK_4)})
            if (a.mods & bit) press += std::string(modifierName(bit)) + "+";
        inputLog().info(
            "%{public}sbutton %d is grabbed by another X client (XGrabButton on the root: BadAccess); "
            "that client keeps the drag, and the program's drag with it does not start.",
            press, static_cast<int>(a.button));
    }
    if (!asked.empty()) conn_.postDrain();
    grabbed_ = std::move(wanted);
    conn_.flush();
}

bool X11Pointer::isGrabbedPress(uint8_t button, uint16_t state) const {
    const uint16_t mods = state & kMatchedModifiers;
    return std::any_of(grabbed_.begin(), grabbed_.end(),
                       [&](const auto& g) { return g.first == mods && g.second == button; });
}

bool X11Pointer::flushGrabbedMotion() {
    if (!grabbedMotion_) return false;
    const PointerState m = *grabbedMotion_;
    grabbedMotion_.reset();
    Event ev;
    ev.location = m.root;
    ev.flags = flagsForXModifiers(m.mask);
    ev.timestamp = loop_.mediaTime();
    ev.buttonNumber = grabbedButton_ == 1 ? 0 : grabbedButton_ == 3 ? 1 : 2;
    const EventType type = grabbedButton_ == 1   ? EventType::leftMouseDragged
                           : grabbedButton_ == 3 ? EventType::rightMouseDragged
                                                 : EventType::otherMouseDragged;
    deliver_(type, ev);
    return true;
}

void X11Pointer::flushMotion() {
    if (flushGrabbedMotion()) return;
    if (!motionPending_) return;
    motionPending_ = false;
    const PointerState p = pointerNow();
    Event ev;
    ev.location = p.root;
    ev.flags = flagsForXModifiers(p.mask);
    ev.timestamp = loop_.mediaTime();
    clicks_.moved(ev.location);
    EventType type = EventType::mouseMoved;
    if (buttonsDown_ & 1) {
        type = EventType::leftMouseDragged;
    } else if (buttonsDown_ & 4) {
        type = EventType::rightMouseDragged;
        ev.buttonNumber = 1;
    } else if (buttonsDown_ & 2) {
        type = EventType::otherMouseDragged;
        ev.buttonNumber = 2;
    }
    deliver_(type, ev);
}

int64_t ClickCounter::press(uint8_t button, Point at, double now) {
    const bool again = lastButton_ == button && now - lastTime_ < 0.5 && !strayed_ && near(at);
    count_ = again ? count_ + 1 : 1;
    lastTime_ = now;
    lastButton_ = button;
    lastPoint_ = at;
    strayed_ = false;
    return count_;
}

void ClickCounter::moved(Point at) {
    if (!near(at)) strayed_ = true;
}

void X11Pointer::handleButtonPress(const xcb_button_press_event_t* e) {
    // A press of a grabbed modifier and button: the program's before anyone else's.
    if (e->detail < 1 || e->detail > 3) return;  // the wheel, turned while a grab holds
    Event ev;
    ev.location = Point{static_cast<double>(e->root_x), static_cast<double>(e->root_y)};
    ev.flags = flagsForXModifiers(e->state);
    ev.buttonNumber = e->detail == 1 ? 0 : e->detail == 3 ? 1 : 2;
    ev.timestamp = loop_.mediaTime();
    ev.clickState = clicks_.press(e->detail, ev.location, ev.timestamp);
    buttonsDown_ |= static_cast<uint8_t>(1u << (e->detail - 1));
    // A second button pressed while the first one's grab holds comes here too; the grab, and the
    // drag it reports, stay the first button's until every button is up.
    if (!grabbedButtons_) grabbedButton_ = e->detail;
    grabbedButtons_ |= static_cast<uint8_t>(1u << (e->detail - 1));
    const EventType t = e->detail == 1   ? EventType::leftMouseDown
                        : e->detail == 3 ? EventType::rightMouseDown
                                         : EventType::otherMouseDown;
    deliver_(t, ev);
}

void X11Pointer::handleMotionNotify(const xcb_motion_notify_event_t* e) {
    if (!grabbedButtons_) return;
    motionPending_ = false;  // this position is newer than any raw motion before it
    const Point at{static_cast<double>(e->root_x), static_cast<double>(e->root_y)};
    clicks_.moved(at);
    // The window follows the latest: every motion before it in this dispatch would be written over at once.
    grabbedMotion_ = PointerState{at, e->state};
}

void X11Pointer::handleButtonRelease(const xcb_button_release_event_t* e) {
    if (e->detail < 1 || e->detail > 3) return;
    const auto bit = static_cast<uint8_t>(1u << (e->detail - 1));
    if (!(grabbedButtons_ & bit)) return;
    grabbedButtons_ &= static_cast<uint8_t>(~bit);
    buttonsDown_ &= static_cast<uint8_t>(~bit);
    // The grab ends with the last button up; a drag goes on with a button still held.
    if (!grabbedButtons_) grabbedButton_ = 0;
    else if (e->detail == grabbedButton_) grabbedButton_ = (grabbedButtons_ & 1) ? 1 : (grabbedButtons_ & 4) ? 3 : 2;
    Event ev;
    ev.location = Point{static_cast<double>(e->root_x), static_cast<double>(e->root_y)};
    ev.flags = flagsForXModifiers(e->state);
    ev.timestamp = loop_.mediaTime();
    ev.clickState = clicks_.count();
    clicks_.moved(ev.location);
    ev.buttonNumber = e->detail == 1 ? 0 : e->detail == 3 ? 1 : 2;
    const EventType type = e->detail == 1   ? EventType::leftMouseUp
                           : e->detail == 3 ? EventType::rightMouseUp
                                            : EventType::otherMouseUp;
    deliver_(type, ev);
}

void X11Pointer::handleRawButton(uint16_t type, const void* raw) {
    const auto* e = static_cast<const xcb_input_raw_button_press_event_t*>(raw);
    const uint32_t button = e->detail;
    if (button > 3) return;  // the wheel's buttons and beyond
    const bool press = type == XCB_INPUT_RAW_BUTTON_PRESS;
    // Another client's warp moves the pointer without a raw motion, so a press with no motion since the
    // last position known may be somewhere else: it asks where the pointer is (one query, as a press
    // after a motion costs), and its release takes that answer. A press one of the program's grabs takes
    // comes again as the grab's own button event, which says where and with which modifiers, and which
    // the server sends with the raw one: taken in first (what has come, without waiting), it answers.
    if (press) {
        pointer_.reset();
        const xcb_timestamp_t time = e->time;
        conn_.waitForEvent(0.0, [&](const xcb_generic_event_t* event) {
            if ((event->response_type & 0x7F) != XCB_BUTTON_PRESS) return false;
            const auto* grabbed = reinterpret_cast<const xcb_button_press_event_t*>(event);
            return grabbed->detail == button && grabbed->time == time;
        });
    }
    const PointerState p = pointerNow();
    const uint16_t stateBefore = p.mask;
    if (press) {
        // A grabbed press arrives as the grab's own button event, with the state it began with.
        if (isGrabbedPress(static_cast<uint8_t>(button), stateBefore)) return;
        buttonsDown_ |= static_cast<uint8_t>(1u << (button - 1));
    } else {
        buttonsDown_ &= static_cast<uint8_t>(~(1u << (button - 1)));
    }
    Event ev;
    ev.location = p.root;
    ev.flags = flagsForXModifiers(p.mask);
    ev.buttonNumber = button == 1 ? 0 : button == 3 ? 1 : 2;
    ev.timestamp = loop_.mediaTime();
    ev.clickState = press ? clicks_.press(static_cast<uint8_t>(button), ev.location, ev.timestamp) : clicks_.count();
    if (!press) clicks_.moved(ev.location);
    EventType t;
    if (button == 1) t = press ? EventType::leftMouseDown : EventType::leftMouseUp;
    else if (button == 3) t = press ? EventType::rightMouseDown : EventType::rightMouseUp;
    else t = press ? EventType::otherMouseDown : EventType::otherMouseUp;
    deliver_(t, ev);
}

}  // namespace qv::x11
