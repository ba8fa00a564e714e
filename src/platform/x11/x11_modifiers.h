#pragma once
// The keyboard as the grabs and the input events need it: which modifier bit each key sets (the server's
// modifier mapping), which bit Num Lock is, and which keys are down. Private to src/platform/x11.

#include <xcb/xcb.h>

#include <array>
#include <cstdint>

namespace qv::x11 {

class X11Connection;
class X11KeyboardMapping;

// Caps Lock and Num Lock change the state a key or button arrives with: every grab is made with each
// combination of them, and neither takes part in matching.
constexpr uint16_t kLock = XCB_MOD_MASK_LOCK;
constexpr uint16_t kMatchedModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

class X11Modifiers {
public:
    static constexpr unsigned kKeyCodes = 256;
    // Reads the modifier mapping (each key's modifier bit, and which one Num Lock is) and, in the same round
    // trip, the keyboard mapping into `keyboard`; whether a key now types something other than it did.
    bool getModifierMapping(X11Connection& conn, X11KeyboardMapping& keyboard);
    // The lock states a grab is made in: none, Caps Lock, Num Lock, both.
    std::array<uint16_t, 4> lockVariants() const;
    // The modifier bit a key sets, 0 for the other keys.
    uint16_t modifierOf(xcb_keycode_t keycode) const { return modifierOfKey_[keycode]; }
    void setKeyDown(xcb_keycode_t keycode, bool down) { keysDown_[keycode] = down; }
    // The modifiers after a key went down or up, from those before it (what a core key event carries).
    uint16_t stateAfterKey(xcb_keycode_t keycode, uint16_t before, bool press) const;

private:
    // Num Lock's modifier bit (Mod2 on nearly every keyboard map), read once from the server.
    uint16_t numLockMask_ = XCB_MOD_MASK_2;
    std::array<uint16_t, kKeyCodes> modifierOfKey_{};  // each key's modifier bit, 0 for the other keys
    // The keys down, as the key events since the program started said: a key held before then is not
    // among them.
    std::array<bool, kKeyCodes> keysDown_{};
};

// X modifier bits of event flags, and back.
uint16_t xModifiersForFlags(uint64_t flags);
uint64_t flagsForXModifiers(uint16_t state);
uint16_t xModifiersForHotKey(uint32_t hotKeyModifiers);
// How X names a modifier bit of a grab, for the log.
const char* modifierName(uint16_t bit);

}  // namespace qv::x11
