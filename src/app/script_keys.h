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

// Virtual key codes are 7-bit on this platform.
inline constexpr int kMaxKeyCode = 127;

enum class ModifierKey { shift, control, option, command, fn };

// "shift", "control", "option", "command", "fn".
std::optional<ModifierKey> modifierForName(std::string_view name);
const char* modifierName(ModifierKey key);

// A set of held modifier keys.
struct Modifiers {
    bool shift = false, control = false, option = false, command = false, fn = false;

    bool contains(ModifierKey key) const;
    void insert(ModifierKey key);
    bool empty() const { return !shift && !control && !option && !command && !fn; }
    // The event-flag bits (eventflags::k…) and the hot-key modifier mask (hotkeymods::k…).
    uint64_t eventFlags() const;
    uint32_t hotKeyModifiers() const;
    bool operator==(const Modifiers&) const = default;
};

}  // namespace qv::app
