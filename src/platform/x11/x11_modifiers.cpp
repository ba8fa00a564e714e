// The keyboard's modifiers on X11.

#include "platform/x11/x11_modifiers.h"

#include <set>

#include "platform/input.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keyboard_mapping.h"

namespace qv::x11 {

// Caps Lock's flag has no bit here, though flagsForXModifiers reports it, so going to X bits and
// back loses it.
uint16_t xModifiersForFlags(uint64_t flags) {
    uint16_t m = 0;
    if (flags & eventflags::kShift) m |= XCB_MOD_MASK_SHIFT;
    if (flags & eventflags::kControl) m |= XCB_MOD_MASK_CONTROL;
    if (flags & eventflags::kOption) m |= XCB_MOD_MASK_1;
    if (flags & eventflags::kCommand) m |= XCB_MOD_MASK_4;
    return m;
}

// Bits with no flag of their own are dropped: state 0x15 (Shift, Control, Mod2) gives kShift and
// kControl alone.
uint64_t flagsForXModifiers(uint16_t state) {
    uint64_t f = 0;
    if (state & XCB_MOD_MASK_SHIFT) f |= eventflags::kShift;
    if (state & XCB_MOD_MASK_LOCK) f |= eventflags::kAlphaShift;
    if (state & XCB_MOD_MASK_CONTROL) f |= eventflags::kControl;
    if (state & XCB_MOD_MASK_1) f |= eventflags::kOption;
    if (state & XCB_MOD_MASK_4) f |= eventflags::kCommand;
    return f;
}

// Reads the hotkeymods constants, not the eventflags ones; both functions yield only bits within
// kMatchedModifiers.
uint16_t xModifiersForHotKey(uint32_t mods) {
    uint16_t m = 0;
    if (mods & hotkeymods::kShift) m |= XCB_MOD_MASK_SHIFT;
    if (mods & hotkeymods::kControl) m |= XCB_MOD_MASK_CONTROL;
    if (mods & hotkeymods::kOption) m |= XCB_MOD_MASK_1;
    if (mods & hotkeymods::kCommand) m |= XCB_MOD_MASK_4;
    return m;
}

// Expects a single bit: a combination such as Shift with Control matches no case and gets the
// general word.
const char* modifierName(uint16_t bit) {
    switch (bit) {
        case XCB_MOD_MASK_SHIFT: return "Shift";
        case XCB_MOD_MASK_CONTROL: return "Ctrl";
        case XCB_MOD_MASK_1: return "Alt";
        case XCB_MOD_MASK_4: return "Super";
    }
    return "modifier";
}

// With Num Lock on Mod2 the four are 0, 2, 16 and 18.
std::array<uint16_t, 4> X11Modifiers::lockVariants() const {
    return {0, kLock, numLockMask_, static_cast<uint16_t>(kLock | numLockMask_)};
}

// False also stands for a failed read; the modifier table, Num Lock's bit and `keyboard` then all
// keep what they had.
bool X11Modifiers::getModifierMapping(X11Connection& conn, X11KeyboardMapping& keyboard) {
    // The modifier Num Lock sets is the one whose keys include the key that types Num_Lock.
    constexpr xcb_keysym_t kNumLockSym = 0xff7f;
    xcb_connection_t* c = conn.xcb();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const uint8_t first = setup->min_keycode;
    const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    // Both requests go out before either reply is waited for, which is what keeps this to one
    // round trip.
    auto mapCookie = xcb_get_keyboard_mapping(c, first, count);
    auto modCookie = xcb_get_modifier_mapping(c);
    Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(c, mapCookie, nullptr));
    Reply<xcb_get_modifier_mapping_reply_t> mods(xcb_get_modifier_mapping_reply(c, modCookie, nullptr));
    if (!map || !mods || !map->keysyms_per_keycode) return false;
    const bool typesOtherwise = keyboard.take(*map, first);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int symCount = xcb_get_keyboard_mapping_keysyms_length(map.get());
    // Emptied first, so a key that no longer sets a modifier loses its old bit. numLockMask_ is
    // not reset: it keeps its value when no modifier's keys type Num_Lock.
    modifierOfKey_.fill(0);
    std::set<xcb_keycode_t> numLockKeys;
    // Dividing by the row length turns a symbol's place into its key: with 7 per key and first 8,
    // symbol 483 belongs to key code 77.
    for (int i = 0; i < symCount; ++i)
        if (syms[i] == kNumLockSym)
            numLockKeys.insert(static_cast<xcb_keycode_t>(first + i / map->keysyms_per_keycode));
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mods.get());
    const int perModifier = mods->keycodes_per_modifier;
    // The reply has eight rows in the order of the mask bits, from Shift and Lock to Mod5, so row
    // 4 gives 1 << 4, Mod2. A zero key code is an unused place in a row.
    for (int m = 0; m < 8; ++m)
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t key = keys[m * perModifier + k];
            if (!key) continue;
            // A key listed under several modifiers ends with the bit of the last row that names
            // it.
            modifierOfKey_[key] = static_cast<uint16_t>(1u << m);
            if (numLockKeys.count(key)) numLockMask_ = static_cast<uint16_t>(1u << m);
        }
    return typesOtherwise;
}

// Depends on setKeyDown being told of the other keys. The key's own entry is skipped on release,
// so it may be updated before or after this call. With both Control keys down, releasing one keeps
// bit 4; releasing the second clears it.
uint16_t X11Modifiers::stateAfterKey(xcb_keycode_t keycode, uint16_t before, bool press) const {
    const uint16_t bit = modifierOfKey_[keycode];
    if (!bit) return before;
    // A lock turns on or off as its key goes down.
    if (bit == kLock || bit == numLockMask_) return press ? static_cast<uint16_t>(before ^ bit) : before;
    if (press) return static_cast<uint16_t>(before | bit);
    // Another key of the same modifier still down (both Control keys) holds it.
    for (size_t other = 0; other < keysDown_.size(); ++other)
        if (keysDown_[other] && other != keycode && modifierOfKey_[other] == bit) return before;
    return static_cast<uint16_t>(before & ~bit);
}

}  // namespace qv::x11
