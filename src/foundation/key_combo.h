#pragma once
// A system-wide hot key as the settings keep it: the platform's virtual key code and a Carbon modifier
// mask, with its JSON form {"keyCode", "carbonModifiers"} and the text that shows it to the user.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/input.h"

namespace qv {

class KeyboardLayout;

// The hot-key modifier-mask bits a combination is stored with.
namespace carbon = hotkeymods;

struct KeyCombo {
    uint32_t keyCode = 0;
    uint32_t carbonModifiers = 0;

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
    friend auto operator<=>(const KeyCombo&, const KeyCombo&) = default;

    // The combination as the platform writes keys (keyConvention: "⌃ ⌥ W" on the simulated desktop,
    // "Ctrl+Alt+W" on X11); the key is named through the installed keyboard layout.
    std::string displayString() const;
    std::string displayString(const KeyboardLayout* layout) const;

    // The name of a key: fixed names for the special keys, else the layout's character upper-cased, else "?".
    // Without a layout argument the installed platform layout names it (the US table when none is installed).
    static std::string keyName(uint32_t keyCode);
    static std::string keyName(uint32_t keyCode, const KeyboardLayout* layout);
};

// The Carbon mask of the platform's event modifier flags: command, shift, option and control; every other
// flag (caps lock, function key, numeric pad, …) is dropped.
uint32_t carbonModifiers(uint64_t eventModifierFlags);
// The event modifier flags of a Carbon mask.
uint64_t eventFlags(uint32_t carbonMask);

// The modifiers in the mask as the platform writes them held ("⌃ ⌥ ⇧ ⌘" on the simulated desktop, in that
// order); "" for none.
std::string modifierSymbols(uint32_t carbonMask);

// {"keyCode": n, "carbonModifiers": m}. Decoding needs both keys as unsigned 32-bit whole numbers, ignores
// other keys, and throws `DecodingError` otherwise.
void to_json(nlohmann::json& j, const KeyCombo& combo);
void from_json(const nlohmann::json& j, KeyCombo& combo);

// Upper case of UTF-8 text for the scripts keyboard layouts print (Latin, Greek, Cyrillic); other
// characters stay as they are.
std::string upperCased(std::string_view utf8);

}  // namespace qv

template <>
struct std::hash<qv::KeyCombo> {
    size_t operator()(const qv::KeyCombo& k) const noexcept {
        return std::hash<uint64_t>()((static_cast<uint64_t>(k.keyCode) << 32) | k.carbonModifiers);
    }
};
