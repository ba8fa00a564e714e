#include "foundation/key_combo.h"

#include <nlohmann/json.hpp>

#include "platform/environment.h"
#include "platform/keyboard_layout.h"
#include "platform/text_encoding.h"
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

std::string modifierSymbols(uint32_t mask) {
    std::string out;
    auto add = [&out](const char* symbol) {
        if (!out.empty()) out += ' ';
        out += symbol;
    };
    if (mask & carbon::kControl) add("⌃");
    if (mask & carbon::kOption) add("⌥");
    if (mask & carbon::kShift) add("⇧");
    if (mask & carbon::kCommand) add("⌘");
    return out;
}

namespace {

// Names that do not depend on the keyboard layout.
const char* fixedKeyName(uint32_t keyCode) {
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
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c >> 5) == 0x6) { cp = c & 0x1F; len = 2; }
        else if ((c >> 4) == 0xE) { cp = c & 0x0F; len = 3; }
        else if ((c >> 3) == 0x1E) { cp = c & 0x07; len = 4; }
        else { cp = 0xFFFD; len = 1; }
        if (i + len > s.size()) { out.push_back(0xFFFD); break; }
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) { cp = 0xFFFD; len = k; break; }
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

char32_t upper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c == 0xB5) return 0x39C;                                         // micro sign
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;         // Latin-1
    if (c == 0xFF) return 0x178;
    if (c == 0x131) return 'I';                                          // dotless i
    if (c >= 0x100 && c <= 0x137 && (c & 1)) return c - 1;               // Latin Extended-A, even/odd pairs
    if (c >= 0x139 && c <= 0x148 && !(c & 1)) return c - 1;
    if (c >= 0x14A && c <= 0x177 && (c & 1)) return c - 1;
    if (c == 0x17A || c == 0x17C || c == 0x17E) return c - 1;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;         // Greek
    if (c == 0x3C2) return 0x3A3;                                        // final sigma
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;                       // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

}  // namespace

std::string upperCased(std::string_view utf8) {
    auto cps = decodeUtf8(utf8);
    for (auto& c : cps) c = upper(c);
    return encodeUtf8(cps);
}

std::string KeyCombo::keyName(uint32_t keyCode, const KeyboardLayout* layout) {
    if (const char* fixed = fixedKeyName(keyCode)) return fixed;
    if (!layout || keyCode > 0xFFFF) return "?";
    auto text = layout->characterForKeyCode(static_cast<uint16_t>(keyCode));
    if (!text || text->empty()) return "?";
    return upperCased(*text);
}

std::string KeyCombo::keyName(uint32_t keyCode) { return keyName(keyCode, &currentLayout()); }

std::string KeyCombo::displayString(const KeyboardLayout* layout) const {
    std::string symbols = modifierSymbols(carbonModifiers);
    const std::string key = keyName(keyCode, layout);
    return symbols.empty() ? key : symbols + " " + key;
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
