/*
 * Translates hot-key combinations between the stored modifier mask, the platform's event flags,
 * display text and JSON. For display, the key code is looked up in a keyboard layout, the printed
 * character is decoded from UTF-8, upper-cased by code point and encoded again, and the platform's
 * key convention joins it with the modifiers. Overloads without a layout use the installed one or
 * fall back to the US table.
 */
#include "foundation/key_combo.h"

#include <nlohmann/json.hpp>

#include "platform/environment.h"
#include "platform/key_convention.h"
#include "platform/keyboard_layout.h"
#include "platform/shared/text_encoding.h"
#include "foundation/json_coding.h"

namespace qv {

uint32_t carbonModifiers(uint64_t flags) {
    uint32_t mask = 0;
    if (flags & eventflags::kCommand) mask |= carbon::kCommand;
    if (flags & eventflags::kShift) mask |= carbon::kShift;
    if (flags & eventflags::kOption) mask |= carbon::kOption;
    if (flags & eventflags::kControl) mask |= carbon::kControl;
    return mask;
}

// Inverse of carbonModifiers for the four modifiers. Other bits of a stored mask are dropped here,
// so they do not reach the displayed text.
uint64_t eventFlags(uint32_t mask) {
    uint64_t flags = 0;
    if (mask & carbon::kCommand) flags |= eventflags::kCommand;
    if (mask & carbon::kShift) flags |= eventflags::kShift;
    if (mask & carbon::kOption) flags |= eventflags::kOption;
    if (mask & carbon::kControl) flags |= eventflags::kControl;
    return flags;
}

std::string modifierSymbols(uint32_t mask) { return keyConvention().modifiersText(eventFlags(mask)); }

namespace {

const KeyboardLayout& usLayout() {
    static const UsKeyboardLayout layout;
    return layout;
}

// The installed layout, or the US one when the platform has none.
const KeyboardLayout& currentLayout() {
    const KeyboardLayout* layout = platform().keyboardLayout;
    return layout ? *layout : usLayout();
}

// ---- UTF-8 and case ------------------------------------------------------------------------------

std::u32string decodeUtf8(std::string_view s) {
    // Malformed input does not fail: it yields U+FFFD and decoding goes on. For valid input the
    // lead byte gives the length and the top bits, and continuation bytes add six bits apiece: C3
    // A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c >> 5) == 0x6) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c >> 4) == 0xE) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c >> 3) == 0x1E) {
            cp = c & 0x07;
            len = 4;
        } else {
            cp = 0xFFFD;
            len = 1;
        }
        // A sequence cut off by the end of the text becomes one U+FFFD for the whole remainder;
        // this check also keeps the loop below inside the string.
        if (i + len > s.size()) {
            out.push_back(0xFFFD);
            break;
        }
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) {
                cp = 0xFFFD;
                // Skips just the bytes read so far, so the byte that broke the sequence is decoded
                // afresh: C3 41 gives U+FFFD and then "A". As k is at least 1, the loop still
                // advances.
                len = k;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::string encodeUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t cp : s) appendUtf8(out, cp);
    return out;
}

// Maps one code point to one code point, so a letter whose capital needs two, such as U+00DF,
// stays as it is. The order of the tests matters where ranges overlap.
char32_t upper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c == 0xB5) return 0x39C;                                 // micro sign
    // 0xF7 is the division sign; subtracting 0x20 would turn it into the multiplication sign.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;  // Latin-1
    if (c == 0xFF) return 0x178;
    // Must precede the pair rule below, which would turn this odd code into 0x130, the dotted
    // capital I.
    if (c == 0x131) return 'I';                             // dotless i
    if (c >= 0x100 && c <= 0x137 && (c & 1)) return c - 1;  // Latin Extended-A, even/odd pairs
    // The parity flips in this stretch: capitals are odd and small letters even, as in 0x139 and
    // 0x13A. It flips back at 0x14A.
    if (c >= 0x139 && c <= 0x148 && !(c & 1)) return c - 1;
    if (c >= 0x14A && c <= 0x177 && (c & 1)) return c - 1;
    if (c == 0x17A || c == 0x17C || c == 0x17E) return c - 1;
    // Final sigma is left out because 0x3C2 - 0x20 is the unassigned 0x3A2; the next line gives it
    // the ordinary capital sigma.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;  // Greek
    if (c == 0x3C2) return 0x3A3;                                 // final sigma
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;                // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

}  // namespace

std::string upperCased(std::string_view utf8) {
    auto cps = decodeUtf8(utf8);
    for (auto& c : cps) c = upper(c);
    return encodeUtf8(cps);
}

namespace {

// What the layout prints on the key, upper-cased; "" when it prints nothing or the code is no key's.
std::string keyCharacter(uint32_t keyCode, const KeyboardLayout* layout) {
    // Without this test the 16-bit cast would fold a large code onto a real key, for example
    // 0x10001 onto key 1.
    if (!layout || keyCode > 0xFFFF) return {};
    auto text = layout->characterForKeyCode(static_cast<uint16_t>(keyCode));
    return text ? upperCased(*text) : std::string();
}

}  // namespace

std::string KeyCombo::keyName(uint32_t keyCode, const KeyboardLayout* layout) {
    // Fixed names come before the layout, so a special key keeps its name whatever character the
    // layout reports for it.
    if (keyCode <= 0xFFFF)
        if (const char* fixed = SymbolKeyConvention::fixedKeyName(static_cast<uint16_t>(keyCode))) return fixed;
    const std::string character = keyCharacter(keyCode, layout);
    return character.empty() ? "?" : character;
}

std::string KeyCombo::keyName(uint32_t keyCode) { return keyName(keyCode, &currentLayout()); }

std::string KeyCombo::displayString(const KeyboardLayout* layout) const {
    // A code past the platform's keys names no key: written as the unknown key it is.
    const uint16_t code = keyCode < kKeyKnownByCharacter ? static_cast<uint16_t>(keyCode) : kKeyKnownByCharacter;
    // An unprintable key is passed on as an empty character rather than the "?" of keyName,
    // leaving its text to the convention.
    return keyConvention().combinationText(eventFlags(carbonModifiers), code, keyCharacter(keyCode, layout));
}

std::string KeyCombo::displayString() const { return displayString(&currentLayout()); }

void to_json(nlohmann::json& j, const KeyCombo& combo) {
    j = nlohmann::json{{"keyCode", combo.keyCode}, {"carbonModifiers", combo.carbonModifiers}};
}

void from_json(const nlohmann::json& j, KeyCombo& combo) {
    combo.keyCode = json_coding::asUInt32(json_coding::member(j, "keyCode"), "keyCode");
    combo.carbonModifiers = json_coding::asUInt32(json_coding::member(j, "carbonModifiers"), "carbonModifiers");
}

}  // namespace qv
