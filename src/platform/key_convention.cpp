/*
 * Writes key combinations as glyphs: the held modifiers first, then the key, whose text is looked
 * up by key code before the caller's character is considered. The combination text is built on the
 * modifier text, so order and spacing agree between the two. Callers get their convention from a
 * lookup that prefers the installed one and otherwise falls back to a single shared glyph
 * convention.
 */
#include "platform/key_convention.h"

#include "platform/environment.h"
#include "platform/input.h"

namespace qv {

std::string SymbolKeyConvention::modifiersText(uint64_t modifiers) const {
    std::string out;
    // The space goes in only when a symbol precedes it: Control with Shift gives "⌃ ⇧", and no
    // modifiers give an empty string.
    auto add = [&out](const char* symbol) {
        if (!out.empty()) out += ' ';
        out += symbol;
    };
    if (modifiers & eventflags::kControl) add("⌃");
    if (modifiers & eventflags::kOption) add("⌥");
    if (modifiers & eventflags::kShift) add("⇧");
    if (modifiers & eventflags::kCommand) add("⌘");
    return out;
}

std::string SymbolKeyConvention::combinationText(uint64_t modifiers, uint16_t keyCode,
                                                 std::string_view character) const {
    const std::string symbols = modifiersText(modifiers);
    const char* fixed = fixedKeyName(keyCode);
    // The fixed name wins over `character`, so key code 49 reads "Space" even if the layout passes
    // " ". kKeyKnownByCharacter (0xFFFF) has no fixed name and is written by its character; a key
    // with neither shows "?".
    const std::string key = fixed ? std::string(fixed) : character.empty() ? std::string("?") : std::string(character);
    return symbols.empty() ? key : symbols + " " + key;
}

std::string SymbolKeyConvention::modifierName(uint64_t modifier) const {
    // Compares the whole value, so two flags combined, or Caps Lock, give an empty string.
    switch (modifier) {
        case eventflags::kShift: return "⇧";
        case eventflags::kFunction: return "fn";
        case eventflags::kControl: return "⌃";
        case eventflags::kOption: return "⌥";
        case eventflags::kCommand: return "⌘";
        default: return {};
    }
}

uint64_t SymbolKeyConvention::carriedModifiers() const {
    return eventflags::kShift | eventflags::kFunction | eventflags::kControl | eventflags::kOption |
           eventflags::kCommand;
}

const char* SymbolKeyConvention::fixedKeyName(uint16_t keyCode) {
    // The ⌗ prefix keeps keypad 1 (83) apart from the main block's 1 (18), which gets null here.
    switch (keyCode) {
        case 36: return "↩";
        case 48: return "⇥";
        case 49: return "Space";
        case 51: return "⌫";
        case 53: return "⎋";
        case 115: return "↖";
        case 116: return "⇞";
        case 117: return "⌦";
        case 119: return "↘";
        case 121: return "⇟";
        case 123: return "←";
        case 124: return "→";
        case 125: return "↓";
        case 126: return "↑";
        case 122: return "F1";
        case 120: return "F2";
        case 99: return "F3";
        case 118: return "F4";
        case 96: return "F5";
        case 97: return "F6";
        case 98: return "F7";
        case 100: return "F8";
        case 101: return "F9";
        case 109: return "F10";
        case 103: return "F11";
        case 111: return "F12";
        case 65: return "⌗.";
        case 67: return "⌗*";
        case 69: return "⌗+";
        case 71: return "⌗⌧";
        case 75: return "⌗/";
        case 76: return "⌗↩";
        case 78: return "⌗-";
        case 81: return "⌗=";
        case 82: return "⌗0";
        case 83: return "⌗1";
        case 84: return "⌗2";
        case 85: return "⌗3";
        case 86: return "⌗4";
        case 87: return "⌗5";
        case 88: return "⌗6";
        case 89: return "⌗7";
        case 91: return "⌗8";
        case 92: return "⌗9";
        default: return nullptr;
    }
}

const KeyConvention& symbolKeyConvention() {
    static const SymbolKeyConvention convention;
    return convention;
}

const KeyConvention& keyConvention() {
    // Looked up on each call, so a convention installed later applies from the next call on.
    const KeyConvention* installed = platform().keyConvention;
    return installed ? *installed : symbolKeyConvention();
}

}  // namespace qv
