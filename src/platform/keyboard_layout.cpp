/*
 * Translates between platform key codes, evdev codes and the characters a layout prints. One table
 * built at compile time maps key codes to evdev codes; the reverse map is derived from it, and the
 * xkbcommon layout uses it to find a key in its keymap before turning the key's symbol into text.
 * The US layout answers from its own switch and needs no keymap. A final test decides from key
 * code and modifiers whether a key press asks for a context menu.
 */
#include "platform/keyboard_layout.h"

#include <array>
#include <map>

#include <xkbcommon/xkbcommon.h>

#include "platform/input.h"

namespace qv {

namespace {

// Platform key code → evdev code, -1 where the key has none.
constexpr std::array<int, 128> kEvdevForKeyCode = [] {
    std::array<int, 128> t{};
    // Zero-filled entries would pass the `< 0` tests as evdev code 0, so every entry starts at -1;
    // key codes not assigned below, such as 52 and 66, keep it.
    for (auto& v : t) v = -1;
    // Letters, digits and punctuation of the main block.
    t[0] = 30;
    t[1] = 31;
    t[2] = 32;
    t[3] = 33;
    t[4] = 35;
    t[5] = 34;
    t[6] = 44;
    t[7] = 45;
    t[8] = 46;
    t[9] = 47;
    t[10] = 86;
    t[11] = 48;
    t[12] = 16;
    t[13] = 17;
    t[14] = 18;
    t[15] = 19;
    t[16] = 21;
    t[17] = 20;
    t[18] = 2;
    t[19] = 3;
    t[20] = 4;
    t[21] = 5;
    // Key codes do not follow the order of the digits: 22 is the 6 key (evdev 7) and 23 the 5 key
    // (evdev 6), as in usCharacter.
    t[22] = 7;
    t[23] = 6;
    t[24] = 13;
    t[25] = 10;
    t[26] = 8;
    t[27] = 12;
    t[28] = 9;
    t[29] = 11;
    t[30] = 27;
    t[31] = 24;
    t[32] = 22;
    t[33] = 26;
    t[34] = 23;
    t[35] = 25;
    t[36] = 28;
    t[37] = 38;
    t[38] = 36;
    t[39] = 40;
    t[40] = 37;
    t[41] = 39;
    t[42] = 43;
    t[43] = 51;
    t[44] = 53;
    t[45] = 49;
    t[46] = 50;
    t[47] = 52;
    t[48] = 15;
    t[49] = 57;
    t[50] = 41;
    t[51] = 14;
    t[53] = 1;
    // Modifiers.
    t[54] = 126;
    t[55] = 125;
    t[56] = 42;
    t[57] = 58;
    t[58] = 56;
    t[59] = 29;
    t[60] = 54;
    t[61] = 100;
    t[62] = 97;
    t[63] = 464;
    // Keypad, media and function keys.
    t[64] = 187;
    t[65] = 83;
    t[67] = 55;
    t[69] = 78;
    t[71] = 69;
    t[72] = 115;
    t[73] = 114;
    t[74] = 113;
    t[75] = 98;
    t[76] = 96;
    t[78] = 74;
    t[79] = 188;
    t[80] = 189;
    t[81] = 117;
    t[82] = 82;
    t[83] = 79;
    t[84] = 80;
    t[85] = 81;
    t[86] = 75;
    t[87] = 76;
    t[88] = 77;
    t[89] = 71;
    t[90] = 190;
    t[91] = 72;
    t[92] = 73;
    t[93] = 124;
    t[94] = 89;
    t[95] = 95;
    t[96] = 63;
    t[97] = 64;
    t[98] = 65;
    t[99] = 61;
    t[100] = 66;
    t[101] = 67;
    t[102] = 123;
    t[103] = 87;
    t[104] = 122;
    t[105] = 183;
    t[106] = 186;
    t[107] = 184;
    t[109] = 68;
    t[110] = 127;
    t[111] = 88;
    t[113] = 185;
    t[114] = 110;
    t[115] = 102;
    t[116] = 104;
    t[117] = 111;
    t[118] = 62;
    t[119] = 107;
    t[120] = 60;
    t[121] = 109;
    t[122] = 59;
    // Arrows.
    t[123] = 105;
    t[124] = 106;
    t[125] = 108;
    t[126] = 103;
    return t;
}();

// What a US layout prints for each key of the main block, with no modifier held.
const char* usCharacter(uint16_t keyCode) {
    switch (keyCode) {
        case 0: return "a";
        case 1: return "s";
        case 2: return "d";
        case 3: return "f";
        case 4: return "h";
        case 5: return "g";
        case 6: return "z";
        case 7: return "x";
        case 8: return "c";
        case 9: return "v";
        case 10: return "§";
        case 11: return "b";
        case 12: return "q";
        case 13: return "w";
        case 14: return "e";
        case 15: return "r";
        case 16: return "y";
        case 17: return "t";
        case 18: return "1";
        case 19: return "2";
        case 20: return "3";
        case 21: return "4";
        case 22: return "6";
        case 23: return "5";
        case 24: return "=";
        case 25: return "9";
        case 26: return "7";
        case 27: return "-";
        case 28: return "8";
        case 29: return "0";
        case 30: return "]";
        case 31: return "o";
        case 32: return "u";
        case 33: return "[";
        case 34: return "i";
        case 35: return "p";
        case 37: return "l";
        case 38: return "j";
        case 39: return "'";
        case 40: return "k";
        case 41: return ";";
        case 42: return "\\";
        case 43: return ",";
        case 44: return "/";
        case 45: return "n";
        case 46: return "m";
        case 47: return ".";
        case 49: return " ";
        case 50: return "`";
        default: return nullptr;
    }
}

// A dead key shows the accent it adds, as the key cap does.
const char* deadKeyCharacter(xkb_keysym_t sym) {
    switch (sym) {
        case XKB_KEY_dead_grave: return "`";
        case XKB_KEY_dead_acute: return "´";
        case XKB_KEY_dead_circumflex: return "^";
        case XKB_KEY_dead_tilde: return "~";
        case XKB_KEY_dead_macron: return "¯";
        case XKB_KEY_dead_breve: return "˘";
        case XKB_KEY_dead_abovedot: return "˙";
        case XKB_KEY_dead_diaeresis: return "¨";
        case XKB_KEY_dead_abovering: return "˚";
        case XKB_KEY_dead_doubleacute: return "˝";
        case XKB_KEY_dead_caron: return "ˇ";
        case XKB_KEY_dead_cedilla: return "¸";
        case XKB_KEY_dead_ogonek: return "˛";
        default: return nullptr;
    }
}

// Takes over one reference to the context and one to the keymap and releases both on destruction.
// Copying is deleted because a second object would release the same references again.
class XkbKeyboardLayout final : public KeyboardLayout {
public:
    XkbKeyboardLayout(xkb_context* context, xkb_keymap* keymap) : context_(context), keymap_(keymap) {}
    ~XkbKeyboardLayout() override {
        xkb_keymap_unref(keymap_);
        xkb_context_unref(context_);
    }
    XkbKeyboardLayout(const XkbKeyboardLayout&) = delete;
    XkbKeyboardLayout& operator=(const XkbKeyboardLayout&) = delete;

    std::optional<std::string> characterForKeyCode(uint16_t keyCode) const override {
        const int evdev = evdevCodeForKeyCode(keyCode);
        if (evdev < 0) return std::nullopt;
        // XKB keycodes for evdev keyboards are the evdev code plus 8: key code 0 is evdev 30,
        // hence keycode 38.
        const xkb_keycode_t key = static_cast<xkb_keycode_t>(evdev + 8);
        // A keycode the keymap does not define has no name, so the lookup ends here with no value.
        if (!xkb_keymap_key_get_name(keymap_, key)) return std::nullopt;
        // The first group at its first (unshifted) level.
        const xkb_keysym_t* syms = nullptr;
        // `syms` points into memory the keymap owns, so it must not be freed. Where a level holds
        // several keysyms, only the first is used.
        const int count = xkb_keymap_key_get_syms_by_level(keymap_, key, 0, 0, &syms);
        if (count < 1 || !syms) return std::nullopt;
        return keysymCharacter(syms[0]);
    }

private:
    xkb_context* context_;
    xkb_keymap* keymap_;
};

}  // namespace

std::optional<std::string> keysymCharacter(uint32_t keysym) {
    // Dead keys are tried first, since their keysyms have no text of their own in xkbcommon and
    // would otherwise give no value.
    if (const char* dead = deadKeyCharacter(keysym)) return std::string(dead);
    char buffer[16] = {};
    // The result is 0 for a keysym without text and negative when the buffer is too small; "a"
    // gives 2 and "ä" gives 3.
    const int written = xkb_keysym_to_utf8(keysym, buffer, sizeof buffer);
    if (written <= 1) return std::nullopt;  // the count includes the terminating zero
    // The bytes are tested as unsigned: those of a multi-byte character are 0x80 or above and
    // pass, where a signed char would be negative and count as a control character. Space (0x20)
    // passes too.
    std::string text(buffer);
    // Control characters (Return, Tab, Escape, Backspace) name nothing printable.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    return text;
}

// Covers the printing keys of the main block only; Return (36), Tab (48) and the keypad give no
// value.
std::optional<std::string> UsKeyboardLayout::characterForKeyCode(uint16_t keyCode) const {
    if (const char* c = usCharacter(keyCode)) return std::string(c);
    return std::nullopt;
}

// Returns null when the context or the keymap cannot be made, so the caller must check before use.
std::unique_ptr<KeyboardLayout> makeXkbKeyboardLayout(const std::string& layout, const std::string& variant) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context) return nullptr;
    // A layout name that does not exist is reported through the null keymap, not on standard error.
    xkb_context_set_log_level(context, XKB_LOG_LEVEL_CRITICAL);
    xkb_rule_names names{};
    // An empty layout name becomes null, which asks xkbcommon for its default layout. The pointers
    // borrow from the arguments, which outlive the call that reads them.
    names.layout = layout.empty() ? nullptr : layout.c_str();
    names.variant = variant.empty() ? nullptr : variant.c_str();
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        // No layout object exists yet to release the context, so this path does it.
        xkb_context_unref(context);
        return nullptr;
    }
    // From here the layout object owns both references; nothing is released in this function.
    return std::make_unique<XkbKeyboardLayout>(context, keymap);
}

int evdevCodeForKeyCode(uint16_t keyCode) {
    // The bound also catches kKeyKnownByCharacter (0xFFFF), which would otherwise index far past
    // the 128 entries.
    if (keyCode >= kEvdevForKeyCode.size()) return -1;
    return kEvdevForKeyCode[keyCode];
}

std::optional<uint16_t> keyCodeForEvdevCode(int evdevCode) {
    // Built once, on the first call, then only read.
    static const std::map<int, uint16_t> reverse = [] {
        std::map<int, uint16_t> out;
        for (size_t k = 0; k < kEvdevForKeyCode.size(); ++k)
            if (kEvdevForKeyCode[k] >= 0) out.emplace(kEvdevForKeyCode[k], static_cast<uint16_t>(k));
        // Keys PC keyboards name differently from the platform's: Help and Menu.
        out.emplace(138, uint16_t{114});
        // These two additions make the reverse map many-to-one, so a round trip may change the
        // code: evdev 139 gives key code 110, which maps forward to 127.
        out.emplace(139, uint16_t{110});
        return out;
    }();
    auto it = reverse.find(evdevCode);
    if (it == reverse.end()) return std::nullopt;
    return it->second;
}

bool opensContextMenu(uint16_t keyCode, uint64_t flags) {
    constexpr uint64_t kHeld = eventflags::kShift | eventflags::kControl | eventflags::kOption | eventflags::kCommand;
    // Caps Lock, Function and keypad bits are dropped here, so they do not stop the key from
    // matching.
    const uint64_t held = flags & kHeld;
    if (keyCode == keycodes::kContextMenu) return held == 0;
    // Shift must be the only one of the four held: Control with Shift makes `held` 0x60000 instead
    // of 0x20000, and the answer is false.
    return keyCode == keycodes::kF10 && held == eventflags::kShift;
}

}  // namespace qv
