// XInput 2 raw events on the root.

#include "platform/x11/x11_raw_events.h"

#include <xcb/xinput.h>

#include "platform/x11/x11_connection.h"

namespace qv::x11 {

// Asks the server once for raw key, button and motion events of the master devices, and recognises
// XInput's events by the opcode given to begin(); while that is 0, nothing is requested and no
// event matches.
void X11RawEvents::select() {
    if (selected_ || !xinputOpcode_) return;
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    // Counted in four-byte units: the single mask word laid out right behind the header.
    mask.head.mask_len = 1;
    mask.mask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    xcb_input_xi_select_events(conn_.xcb(), root_, 1, &mask.head);
    conn_.flush();
    selected_ = true;
}

bool X11RawEvents::isXInputEvent(const xcb_generic_event_t* event) const {
    // The top bit only marks an event sent by another client, so it is masked off.
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC) return false;
    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    return xinputOpcode_ && ge->extension == xinputOpcode_;
}

}  // namespace qv::x11
