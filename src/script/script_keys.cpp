/*
 * Turns the key and modifier names written in a script into key codes and event flags. One table
 * serves both the lookup and the list of valid names, so a key added to it is found and listed
 * without further change. Modifiers take a separate path: HeldModifiers gathers them by name, then
 * folds them into one flag word.
 */
#include "script/script_keys.h"

#include <array>
#include <cctype>

#include "platform/input.h"
#include "platform/keyboard_layout.h"

namespace qv::app {

namespace {

namespace kc = keycodes;

// Several names may share a code, as "-" and "minus" do, but a name must occur once: the lookup
// stops at the first match. The view does not own its text, so it needs a string literal or
// something else that lives as long as the table.
struct NamedKey {
    std::string_view name;
    uint16_t code;
};

// Keys the US layout prints a character for, under that character and under a spoken name.
constexpr std::array kNamedKeys{
    NamedKey{"a", kc::kA},
    NamedKey{"b", kc::kB},
    NamedKey{"c", kc::kC},
    NamedKey{"d", kc::kD},
    NamedKey{"e", kc::kE},
    NamedKey{"f", kc::kF},
    NamedKey{"g", kc::kG},
    NamedKey{"h", kc::kH},
    NamedKey{"i", kc::kI},
    NamedKey{"j", kc::kJ},
    NamedKey{"k", kc::kK},
    NamedKey{"l", kc::kL},
    NamedKey{"m", kc::kM},
    NamedKey{"n", kc::kN},
    NamedKey{"o", kc::kO},
    NamedKey{"p", kc::kP},
    NamedKey{"q", kc::kQ},
    NamedKey{"r", kc::kR},
    NamedKey{"s", kc::kS},
    NamedKey{"t", kc::kT},
    NamedKey{"u", kc::kU},
    NamedKey{"v", kc::kV},
    NamedKey{"w", kc::kW},
    NamedKey{"x", kc::kX},
    NamedKey{"y", kc::kY},
    NamedKey{"z", kc::kZ},
    NamedKey{"0", kc::k0},
    NamedKey{"1", kc::k1},
    NamedKey{"2", kc::k2},
    NamedKey{"3", kc::k3},
    NamedKey{"4", kc::k4},
    NamedKey{"5", kc::k5},
    NamedKey{"6", kc::k6},
    NamedKey{"7", kc::k7},
    NamedKey{"8", kc::k8},
    NamedKey{"9", kc::k9},
    NamedKey{"-", kc::kMinus},
    NamedKey{"minus", kc::kMinus},
    NamedKey{"=", kc::kEqual},
    NamedKey{"equal", kc::kEqual},
    NamedKey{"[", kc::kLeftBracket},
    NamedKey{"leftBracket", kc::kLeftBracket},
    NamedKey{"]", kc::kRightBracket},
    NamedKey{"rightBracket", kc::kRightBracket},
    NamedKey{"\\", kc::kBackslash},
    NamedKey{"backslash", kc::kBackslash},
    NamedKey{";", kc::kSemicolon},
    NamedKey{"semicolon", kc::kSemicolon},
    NamedKey{"'", kc::kQuote},
    NamedKey{"quote", kc::kQuote},
    NamedKey{",", kc::kComma},
    NamedKey{"comma", kc::kComma},
    NamedKey{".", kc::kPeriod},
    NamedKey{"period", kc::kPeriod},
    NamedKey{"/", kc::kSlash},
    NamedKey{"slash", kc::kSlash},
    NamedKey{"`", kc::kGrave},
    NamedKey{"grave", kc::kGrave},
    NamedKey{"return", kc::kReturn},
    NamedKey{"enter", kc::kKeypadEnter},
    NamedKey{"tab", kc::kTab},
    NamedKey{"space", kc::kSpace},
    NamedKey{" ", kc::kSpace},
    NamedKey{"delete", kc::kDelete},
    NamedKey{"forwardDelete", kc::kForwardDelete},
    NamedKey{"escape", kc::kEscape},
    NamedKey{"menu", kc::kContextMenu},
    NamedKey{"home", kc::kHome},
    NamedKey{"end", kc::kEnd},
    NamedKey{"pageUp", kc::kPageUp},
    NamedKey{"pageDown", kc::kPageDown},
    NamedKey{"leftArrow", kc::kLeftArrow},
    NamedKey{"rightArrow", kc::kRightArrow},
    NamedKey{"downArrow", kc::kDownArrow},
    NamedKey{"upArrow", kc::kUpArrow},
    NamedKey{"f1", kc::kF1},
    NamedKey{"f2", kc::kF2},
    NamedKey{"f3", kc::kF3},
    NamedKey{"f4", kc::kF4},
    NamedKey{"f5", kc::kF5},
    NamedKey{"f6", kc::kF6},
    NamedKey{"f7", kc::kF7},
    NamedKey{"f8", kc::kF8},
    NamedKey{"f9", kc::kF9},
    NamedKey{"f10", kc::kF10},
    NamedKey{"f11", kc::kF11},
    NamedKey{"f12", kc::kF12},
    // Function keys past F12 exist on extended keyboards; their codes are not in platform order.
    NamedKey{"f13", 105},
    NamedKey{"f14", 107},
    NamedKey{"f15", 113},
    NamedKey{"f16", 106},
    NamedKey{"f17", 64},
    NamedKey{"f18", 79},
    NamedKey{"f19", 80},
    NamedKey{"f20", 90},
};

}  // namespace

// "A" finds the same code as "a", with no shift implied. "F1" has two characters, is not folded,
// and finds nothing, since the table has "f1".
std::optional<uint16_t> keyCodeForName(std::string_view name) {
    // A single letter names the key whichever case is written; every other name is exact.
    std::string folded(name);
    // The casts matter: isalpha and tolower are undefined for the negative values a plain char can
    // hold outside ASCII.
    if (folded.size() == 1 && std::isalpha(static_cast<unsigned char>(folded[0])))
        folded[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(folded[0])));
    for (const auto& k : kNamedKeys)
        if (k.name == folded) return k.code;
    return std::nullopt;
}

// Keeps the table's order, so names for one key stand together: "-, minus, =, equal".
std::string validKeyNames() {
    std::string out;
    for (const auto& k : kNamedKeys) {
        if (!out.empty()) out += ", ";
        // A bare space would be lost between the commas, so it is shown in quotes.
        out += k.name == " " ? std::string("\" \"") : std::string(k.name);
    }
    return out;
}

// Returns false for an unknown name and leaves the held set as it was. Case counts here, unlike
// for single letters in keyCodeForName: "Shift" is refused. Inserting a name twice changes
// nothing.
bool HeldModifiers::insert(std::string_view name) {
    if (name == "shift") shift = true;
    else if (name == "control") control = true;
    else if (name == "option") option = true;
    else if (name == "command") command = true;
    else if (name == "fn") fn = true;
    else return false;
    return true;
}

// The flags are combined by OR, so the order of insertion does not show; with nothing held the
// result is 0.
uint64_t HeldModifiers::eventFlags() const {
    uint64_t f = 0;
    if (shift) f |= eventflags::kShift;
    if (control) f |= eventflags::kControl;
    if (option) f |= eventflags::kOption;
    if (command) f |= eventflags::kCommand;
    if (fn) f |= eventflags::kFunction;
    return f;
}

}  // namespace qv::app
