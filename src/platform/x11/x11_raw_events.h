#pragma once
// XInput 2 raw events on the root: selected once the event tap or a global monitor wants them, and told
// apart from the other events. Private to src/platform/x11.

#include <xcb/xcb.h>

#include <cstdint>

namespace qv::x11 {

class X11Connection;

class X11RawEvents {
public:
    explicit X11RawEvents(X11Connection& conn) : conn_(conn) {}
    // Once the connection is open: the root, XInput's major opcode (0 without XInput 2).
    void begin(xcb_window_t root, uint8_t xinputOpcode) {
        root_ = root;
        xinputOpcode_ = xinputOpcode;
    }
    bool available() const { return xinputOpcode_ != 0; }
    // Selects raw keys, buttons and motion on the root, once.
    void select();
    // Whether raw events are selected: from then on every move of the pointer sends one.
    bool selected() const { return selected_; }
    // Whether an event is one of XInput's (a generic event of its opcode).
    bool isXInputEvent(const xcb_generic_event_t* event) const;

private:
    X11Connection& conn_;
    xcb_window_t root_ = 0;
    uint8_t xinputOpcode_ = 0;
    bool selected_ = false;
};

}  // namespace qv::x11
