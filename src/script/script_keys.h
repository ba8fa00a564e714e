#pragma once
// Names a script uses for keys and modifier keys, mapped to the platform's virtual key codes and
// modifier masks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::app {

// "leftArrow", "a", "7", "return", "escape", "space", "tab", "delete", "f1"…"f20", punctuation either as
// the character ("-", "[", "/") or by name ("minus", "leftBracket", "slash"). Letters are case-insensitive
// (the key, not the character it types). Nothing for an unknown name.
std::optional<uint16_t> keyCodeForName(std::string_view name);
// Every name keyCodeForName takes, comma-separated, for an error message that tells the writer what to use.
std::string validKeyNames();

// Virtual key codes are 7-bit on this platform.
inline constexpr int kMaxKeyCode = 127;

// A set of held modifier keys, named in scripts "shift", "control", "option", "command", "fn".
struct HeldModifiers {
    bool shift = false, control = false, option = false, command = false, fn = false;

    // Adds the named modifier; false for an unknown name.
    bool insert(std::string_view name);
    bool empty() const { return !shift && !control && !option && !command && !fn; }
    // The event-flag bits (eventflags::k…).
    uint64_t eventFlags() const;
    bool operator==(const HeldModifiers&) const = default;
};

}  // namespace qv::app
