#pragma once
// The keyboard's layout as the X server has it: what each key types with no modifier held, by the server's
// keyboard mapping, kept from the last time it was read (the modifiers' reading shares its round trip, and a
// MappingNotify says when to read it again). Private to src/platform/x11.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard_layout.h"

namespace qv::x11 {

class X11KeyboardMapping final : public KeyboardLayout {
public:
    // Takes the keysyms of a reply to GetKeyboardMapping that began at `first`; whether any key now types
    // something other than it did.
    bool take(const xcb_get_keyboard_mapping_reply_t& reply, xcb_keycode_t first);

    // The first group's unshifted keysym of the key in the platform key code's place: what the key cap of
    // the layout in use shows there.
    std::optional<std::string> characterForKeyCode(uint16_t keyCode) const override;

private:
    xcb_keycode_t first_ = 0;
    // Each key's first keysym, from `first_` on; empty until read.
    std::vector<xcb_keysym_t> unshifted_;
};

}  // namespace qv::x11
