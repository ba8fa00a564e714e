#pragma once
// Naming keys: what the current keyboard layout prints for a virtual key code (the platform's key codes:
// 0 = A, 1 = S, 2 = D, …, 50 = grave accent), with no modifiers held.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qv {

class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;
    // The layout's character(s) for the key, or nothing when the layout has no data for it.
    virtual std::optional<std::string> characterForKeyCode(uint16_t keyCode) const = 0;
};

// A fixed US layout: the floor when no real layout is available.
class UsKeyboardLayout final : public KeyboardLayout {
public:
    std::optional<std::string> characterForKeyCode(uint16_t keyCode) const override;
};

// A real layout through libxkbcommon, compiled from the rules/model/layout/variant names (empty strings
// take the environment's defaults, e.g. XKB_DEFAULT_LAYOUT). Nullptr when the keymap cannot be built.
std::unique_ptr<KeyboardLayout> makeXkbKeyboardLayout(const std::string& layout = "", const std::string& variant = "");

// What a key bound to an X keysym prints, as its key cap shows it (a dead key its accent alone); nothing for a
// keysym of no printable character (Return, an arrow, a modifier).
std::optional<std::string> keysymCharacter(uint32_t keysym);

// Platform key code → Linux evdev scan code (the X11/xkb keycode minus 8); -1 for keys without one.
int evdevCodeForKeyCode(uint16_t keyCode);
// The reverse, for turning real keyboard input into platform key codes; nothing when unknown.
std::optional<uint16_t> keyCodeForEvdevCode(int evdevCode);

// Well-known platform key codes.
namespace keycodes {
inline constexpr uint16_t kA = 0, kS = 1, kD = 2, kF = 3, kH = 4, kG = 5, kZ = 6, kX = 7, kC = 8, kV = 9;
inline constexpr uint16_t kB = 11, kQ = 12, kW = 13, kE = 14, kR = 15, kY = 16, kT = 17;
inline constexpr uint16_t k1 = 18, k2 = 19, k3 = 20, k4 = 21, k6 = 22, k5 = 23, kEqual = 24, k9 = 25, k7 = 26;
inline constexpr uint16_t kMinus = 27, k8 = 28, k0 = 29, kRightBracket = 30, kO = 31, kU = 32, kLeftBracket = 33;
inline constexpr uint16_t kI = 34, kP = 35, kReturn = 36, kL = 37, kJ = 38, kQuote = 39, kK = 40, kSemicolon = 41;
inline constexpr uint16_t kBackslash = 42, kComma = 43, kSlash = 44, kN = 45, kM = 46, kPeriod = 47, kTab = 48;
inline constexpr uint16_t kSpace = 49, kGrave = 50, kDelete = 51, kEscape = 53, kKeypadEnter = 76;
inline constexpr uint16_t kF5 = 96, kF6 = 97, kF7 = 98, kF3 = 99, kF8 = 100, kF9 = 101, kF11 = 103, kF10 = 109;
inline constexpr uint16_t kF12 = 111, kHome = 115, kPageUp = 116, kForwardDelete = 117, kF4 = 118, kEnd = 119;
inline constexpr uint16_t kF2 = 120, kPageDown = 121, kF1 = 122;
inline constexpr uint16_t kLeftArrow = 123, kRightArrow = 124, kDownArrow = 125, kUpArrow = 126;
// The key a PC keyboard has beside its right Control for a focused control's context menu.
inline constexpr uint16_t kContextMenu = 110;
}  // namespace keycodes

// Whether a key press asks the focused control for its context menu, as the desktops on this platform
// take it: the Menu key, or Shift-F10 (no other modifier held with either).
bool opensContextMenu(uint16_t keyCode, uint64_t flags);

}  // namespace qv
