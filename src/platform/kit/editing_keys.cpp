/*
 * Matches key presses to editing commands through two tables: a fixed one of ⌘ combinations and a
 * process-wide list that setDesktopKeys replaces whole. commandFor compares letters rather than
 * key codes where it can, so entries written as key codes follow the user's layout. keyText goes
 * the other way, from a command to its written key, and asks the desktop's list before ⌘'s. The
 * list starts empty and is read afresh on each call, so a change shows at once.
 */
#include "platform/kit/editing_keys.h"

#include "platform/input.h"
#include "platform/key_convention.h"
#include "platform/keyboard_layout.h"

#include <algorithm>

namespace qv {

namespace {

// Flag bits outside these four are masked off before comparing, so they cannot keep a press from
// matching.
constexpr uint64_t kModifiers = eventflags::kShift | eventflags::kControl | eventflags::kOption | eventflags::kCommand;

// ⌘'s keys, which every host keeps.
const EditingKey kCommandKeys[] = {
    {EditCommand::selectAll, keycodes::kA, eventflags::kCommand},
    {EditCommand::copy, keycodes::kC, eventflags::kCommand},
    {EditCommand::cut, keycodes::kX, eventflags::kCommand},
    {EditCommand::paste, keycodes::kV, eventflags::kCommand},
    {EditCommand::undo, keycodes::kZ, eventflags::kCommand},
    {EditCommand::redo, keycodes::kZ, eventflags::kCommand | eventflags::kShift},
    {EditCommand::save, keycodes::kS, eventflags::kCommand},
};

// Built on first use, so a call made while other globals are still being initialised finds it
// ready.
std::vector<EditingKey>& desktop() {
    static std::vector<EditingKey> keys;
    return keys;
}

// The key's letter or name as printed on a US keyboard: the texts name the physical key.
std::string keyLetter(uint16_t keyCode) {
    if (const auto c = UsKeyboardLayout().characterForKeyCode(keyCode); c && !c->empty()) {
        std::string s = *c;
        if (s.size() == 1 && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
        return s;
    }
    return "?";
}

}  // namespace

char EditingKeys::letterFor(uint16_t keyCode, std::string_view charactersIgnoringModifiers) {
    const auto latin = [](std::string_view s) -> char {
        if (s.size() != 1) return 0;
        const char c = s[0];
        if (c >= 'a' && c <= 'z') return c;
        if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
        return 0;
    };
    // One non-ASCII byte is enough to ask the US layout instead. A plain ";" is a known answer, so
    // it gives 0 with no second try by key code.
    const auto unknown = charactersIgnoringModifiers.empty() ||
                         std::any_of(charactersIgnoringModifiers.begin(), charactersIgnoringModifiers.end(),
                                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!unknown) return latin(charactersIgnoringModifiers);
    const auto us = UsKeyboardLayout().characterForKeyCode(keyCode);
    return us ? latin(*us) : 0;
}

std::optional<EditCommand> EditingKeys::commandFor(uint16_t keyCode, uint64_t flags,
                                                   std::string_view charactersIgnoringModifiers) {
    const uint64_t held = flags & kModifiers;
    const char letter = letterFor(keyCode, charactersIgnoringModifiers);
    // An entry whose key has a letter matches by that letter, wherever the layout puts it; an
    // entry without one falls back to its key code.
    const auto same = [&](const EditingKey& k) {
        const char named = letterFor(k.keyCode, {});
        return named ? named == letter : k.keyCode == keyCode;
    };
    // Modifiers must be equal, not merely contained: ⇧⌘Z fails the undo entry and goes on to redo.
    for (const EditingKey& k : kCommandKeys)
        if (same(k) && k.flags == held) return k.command;
    for (const EditingKey& k : desktop())
        if (same(k) && (k.flags & kModifiers) == held) return k.command;
    return std::nullopt;
}

void EditingKeys::setDesktopKeys(std::vector<EditingKey> keys) { desktop() = std::move(keys); }

const std::vector<EditingKey>& EditingKeys::desktopKeys() { return desktop(); }

std::string EditingKeys::keyText(EditCommand command) {
    for (const EditingKey& k : desktop()) {
        if (k.command != command) continue;
        // The desktop's own writing where its host gives one ("Strg+Z" in German); else its words.
        if (const KeyConvention& convention = keyConvention(); !convention.writesSymbols())
            return convention.combinationText(k.flags, k.keyCode, keyLetter(k.keyCode));
        std::string text;
        if (k.flags & eventflags::kControl) text += "Ctrl+";
        if (k.flags & eventflags::kOption) text += "Alt+";
        if (k.flags & eventflags::kShift) text += "Shift+";
        if (k.flags & eventflags::kCommand) text += "Super+";
        return text + keyLetter(k.keyCode);
    }
    for (const EditingKey& k : kCommandKeys) {
        if (k.command != command) continue;
        // Shift is the only modifier this table adds to ⌘, so no other symbol is needed here.
        return std::string(k.flags & eventflags::kShift ? "\u21E7" : "") + "\u2318" + keyLetter(k.keyCode);
    }
    return {};
}

}  // namespace qv
