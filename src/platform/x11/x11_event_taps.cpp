// The event taps and the program's monitors on X11.

#include "platform/x11/x11_event_taps.h"

#include <xcb/xcb.h>

#include "platform/log.h"
#include "platform/x11/x11_input_log.h"
#include "platform/x11/x11_modifiers.h"
#include "platform/x11/x11_pointer.h"
#include "platform/x11/x11_raw_events.h"

namespace qv::x11 {

std::unique_ptr<EventTap> X11EventTaps::createTap(uint64_t eventMask, TapCallback callback) {
    if (!callback) return nullptr;
    if (!rawEvents_.available()) {
        // No permission is asked for on X: only the extension that carries raw input can be missing.
        inputLog().error(
            "No event tap: the X server has no XInput 2 extension, so modifier drags and mouse "
            "gestures are off.");
        return nullptr;
    }
    rawEvents_.select();
    return dispatch_.addTap(eventMask, std::move(callback));
}

uint64_t X11Monitors::addLocalMonitor(uint64_t eventMask, LocalHandler handler) {
    // The program's own windows are the host's: it hands their events in (X11Desktop::deliverToOwnWindow).
    return dispatch_.addLocalMonitor(eventMask, std::move(handler));
}

uint64_t X11Monitors::addGlobalMonitor(uint64_t eventMask, GlobalHandler handler) {
    rawEvents_.select();
    return dispatch_.addGlobalMonitor(eventMask, std::move(handler));
}

void X11Monitors::removeMonitor(uint64_t token) { dispatch_.removeMonitor(token); }

uint64_t X11Monitors::currentModifierFlags() const { return flagsForXModifiers(pointer_.pointerNow().mask); }

std::optional<uint32_t> X11Monitors::pressedMouseButtons() const {
    const uint16_t mask = pointer_.pointerNow().mask;
    uint32_t buttons = 0;
    if (mask & XCB_BUTTON_MASK_1) buttons |= mousebuttons::kLeft;
    if (mask & XCB_BUTTON_MASK_3) buttons |= mousebuttons::kRight;
    return buttons;
}

}  // namespace qv::x11
