// The keyboard's layout as the X server has it.

#include "platform/x11/x11_keyboard_mapping.h"

#include <utility>

namespace qv::x11 {

// Returns true on a first read that yields at least one key, since the kept list starts empty. A
// reply with no keysyms per key leaves the kept layout untouched.
bool X11KeyboardMapping::take(const xcb_get_keyboard_mapping_reply_t& reply, xcb_keycode_t first) {
    const uint8_t perKey = reply.keysyms_per_keycode;
    if (perKey == 0) return false;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(&reply);
    const int length = xcb_get_keyboard_mapping_keysyms_length(&reply);
    std::vector<xcb_keysym_t> unshifted;
    unshifted.reserve(static_cast<size_t>(length / perKey));
    // Each key has a row of perKey symbols and only the first is kept: with 7 per key, the third
    // key's is symbols[14]. An incomplete last row is skipped.
    for (int i = 0; i + perKey <= length; i += perKey) unshifted.push_back(symbols[i]);
    const bool changed = first != first_ || unshifted != unshifted_;
    first_ = first;
    unshifted_ = std::move(unshifted);
    return changed;
}

std::optional<std::string> X11KeyboardMapping::characterForKeyCode(uint16_t keyCode) const {
    const int evdev = evdevCodeForKeyCode(keyCode);
    // X key codes lie 8 above evdev's: evdev 30 is key code 38, at index 30 when first_ is 8. A
    // code below first_ must leave here, before the unsigned cast.
    if (evdev < 0 || evdev + 8 < first_) return std::nullopt;
    const auto index = static_cast<size_t>(evdev + 8 - first_);
    if (index >= unshifted_.size() || unshifted_[index] == XCB_NO_SYMBOL) return std::nullopt;
    return keysymCharacter(unshifted_[index]);
}

}  // namespace qv::x11
