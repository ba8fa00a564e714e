/*
 * Checks how a key combination is shown, stored and compared. The text joins the modifier symbols
 * with the key's name; that name comes from a fixed table first, then from the keyboard layout in
 * upper case, and is "?" when neither knows the key. Further tests cover the conversion of event
 * flags into the Carbon mask a combination holds, the strict JSON form, and use as a hash key.
 */
#include <gtest/gtest.h>

#include <map>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/keyboard_layout.h"
#include "foundation/json_coding.h"
#include "foundation/key_combo.h"

namespace qv {
namespace {

// A layout that prints given characters, for keys that take their name from the layout.
class TableLayout final : public KeyboardLayout {
public:
    std::map<uint16_t, std::string> keys;
    // Keeps two failures apart: a key missing from the table gives no value, while an empty entry
    // gives an empty string. The key name has to handle both.
    std::optional<std::string> characterForKeyCode(uint16_t keyCode) const override {
        auto it = keys.find(keyCode);
        if (it == keys.end()) return std::nullopt;
        return it->second;
    }
};

TEST(KeyCombo, DisplayText) {
    const UsKeyboardLayout us;
    struct Case {
        uint32_t key, mask;
        const char* text;
    };
    // The masks are sums of Carbon bits: command 0x100, shift 0x200, option 0x800, control 0x1000.
    // So 0x1800 is control and option, and 0x1B00 is all four. Keypad keys carry ⌗, which tells 76
    // (⌗↩) from the main return key 36 (↩).
    for (const Case& c : {Case{13, 0x1800, "⌃ ⌥ W"}, Case{13, 0x1B00, "⌃ ⌥ ⇧ ⌘ W"}, Case{49, 0x100, "⌘ Space"},
                          Case{36, 0x1800, "⌃ ⌥ ↩"}, Case{76, 0, "⌗↩"}, Case{103, 0, "F11"}, Case{122, 0x200, "⇧ F1"},
                          Case{111, 0, "F12"}, Case{50, 0x1800, "⌃ ⌥ `"}, Case{123, 0x1900, "⌃ ⌥ ⌘ ←"},
                          Case{126, 0, "↑"}, Case{71, 0, "⌗⌧"}, Case{92, 0, "⌗9"}, Case{82, 0, "⌗0"}, Case{117, 0, "⌦"},
                          Case{53, 0, "⎋"}, Case{116, 0, "⇞"}, Case{119, 0, "↘"}}) {
        EXPECT_EQ((KeyCombo{c.key, c.mask}.displayString(&us)), c.text) << c.key << " " << c.mask;
    }
}

// Every fixed name, whatever the layout would print for the key.
TEST(KeyCombo, EveryFixedKeyName) {
    const std::pair<uint32_t, const char*> fixed[] = {
        {36, "↩"},    {48, "⇥"},    {49, "Space"}, {51, "⌫"},  {53, "⎋"},  {115, "↖"},  {116, "⇞"},  {117, "⌦"},
        {119, "↘"},   {121, "⇟"},   {123, "←"},    {124, "→"}, {125, "↓"}, {126, "↑"},  {122, "F1"}, {120, "F2"},
        {99, "F3"},   {118, "F4"},  {96, "F5"},    {97, "F6"}, {98, "F7"}, {100, "F8"}, {101, "F9"}, {109, "F10"},
        {103, "F11"}, {111, "F12"}, {65, "⌗."},    {67, "⌗*"}, {69, "⌗+"}, {71, "⌗⌧"},  {75, "⌗/"},  {76, "⌗↩"},
        {78, "⌗-"},   {81, "⌗="},   {82, "⌗0"},    {83, "⌗1"}, {84, "⌗2"}, {85, "⌗3"},  {86, "⌗4"},  {87, "⌗5"},
        {88, "⌗6"},   {89, "⌗7"},   {91, "⌗8"},    {92, "⌗9"},
    };
    TableLayout layout;
    // The layout offers "x" for every one of these codes, so a name taken from it would show up as
    // "X".
    for (const auto& [code, name] : fixed) layout.keys[code] = "x";
    for (const auto& [code, name] : fixed) {
        EXPECT_EQ(KeyCombo::keyName(code, &layout), name) << code;
        EXPECT_EQ(KeyCombo::keyName(code, nullptr), name) << code << " without a layout";
    }
}

TEST(KeyCombo, SymbolOrderDoesNotDependOnHowTheMaskWasBuilt) {
    const uint32_t a = carbon::kCommand | carbon::kShift | carbon::kOption | carbon::kControl;
    const uint32_t b = carbon::kControl | carbon::kOption | carbon::kShift | carbon::kCommand;
    // The order is fixed as control, option, shift, command, whatever the numeric order of the
    // bits.
    EXPECT_EQ(modifierSymbols(a), "⌃ ⌥ ⇧ ⌘");
    EXPECT_EQ(modifierSymbols(b), modifierSymbols(a));
    EXPECT_EQ(modifierSymbols(0), "");
    EXPECT_EQ(modifierSymbols(0x20000), "");  // the function bit has no symbol
}

TEST(KeyCombo, KeyNamesComeFromTheLayoutUpperCased) {
    TableLayout layout;
    // Upper-casing has to work beyond ASCII, hence the umlaut, Cyrillic and Greek letters. The ß
    // stays, as its usual upper-case form is two letters.
    layout.keys = {{0, "q"}, {1, "ä"}, {2, "ж"}, {3, "ω"}, {4, "ß"}, {5, "1"}, {6, ""}};
    EXPECT_EQ(KeyCombo::keyName(0, &layout), "Q");
    EXPECT_EQ(KeyCombo::keyName(1, &layout), "Ä");
    EXPECT_EQ(KeyCombo::keyName(2, &layout), "Ж");
    EXPECT_EQ(KeyCombo::keyName(3, &layout), "Ω");
    EXPECT_EQ(KeyCombo::keyName(4, &layout), "ß");
    EXPECT_EQ(KeyCombo::keyName(5, &layout), "1");
    // No characters, no data for the key, no layout at all, or a code beyond 16 bits: "?".
    EXPECT_EQ(KeyCombo::keyName(6, &layout), "?");
    EXPECT_EQ(KeyCombo::keyName(7, &layout), "?");
    EXPECT_EQ(KeyCombo::keyName(13, nullptr), "?");
    // Layouts take 16-bit codes. This one must not wrap round to key 13.
    EXPECT_EQ(KeyCombo::keyName(65536 + 13, &layout), "?");
    // The fixed names win over whatever the layout prints.
    layout.keys[36] = "x";
    EXPECT_EQ(KeyCombo::keyName(36, &layout), "↩");
}

TEST(KeyCombo, WithoutAnInstalledLayoutTheUsTableNamesKeys) {
    EXPECT_EQ((KeyCombo{13, 0x1800}.displayString()), "⌃ ⌥ W");
    EXPECT_EQ(KeyCombo::keyName(37), "L");
}

TEST(KeyCombo, CarbonModifiersFromEventFlags) {
    using namespace eventflags;
    // Caps lock is dropped, leaving control 0x1000 + option 0x800 = 0x1800.
    EXPECT_EQ(carbonModifiers(kControl | kOption | kAlphaShift), 0x1800u);
    EXPECT_EQ(carbonModifiers(0), 0u);
    EXPECT_EQ(carbonModifiers(kCommand), 0x100u);
    EXPECT_EQ(carbonModifiers(kShift), 0x200u);
    // macOS sets these two flags by itself on keys such as the arrows, so keeping them would stop
    // an arrow shortcut from matching its stored mask.
    EXPECT_EQ(carbonModifiers(kFunction | kNumericPad), 0u);
    EXPECT_EQ(carbonModifiers(kCommand | kShift | kOption | kControl), 0x1B00u);
}

TEST(KeyCombo, JsonForm) {
    const KeyCombo combo{13, 6144};
    EXPECT_EQ(nlohmann::json(combo), nlohmann::json::parse(R"({"keyCode": 13, "carbonModifiers": 6144})"));
    // Unknown fields are ignored, so data with additional keys still loads.
    EXPECT_EQ(nlohmann::json::parse(R"({"keyCode": 13, "carbonModifiers": 6144, "extra": 1})").get<KeyCombo>(), combo);
    // Both fields are required and have to be whole numbers that fit 32 unsigned bits. 4294967296
    // is one too many and must be refused instead of wrapping to 0; 4294967295 below is the
    // largest that loads.
    for (const char* bad :
         {R"({"keyCode": 13})", R"({"carbonModifiers": 6144})", R"({"keyCode": "13", "carbonModifiers": 0})",
          R"({"keyCode": -1, "carbonModifiers": 0})", R"({"keyCode": 4294967296, "carbonModifiers": 0})",
          R"({"keyCode": 1.5, "carbonModifiers": 0})", R"([13, 6144])"}) {
        EXPECT_THROW(nlohmann::json::parse(bad).get<KeyCombo>(), DecodingError) << bad;
    }
    EXPECT_EQ(nlohmann::json::parse(R"({"keyCode": 4294967295, "carbonModifiers": 0})").get<KeyCombo>().keyCode,
              4294967295u);
}

// The two keys differ only in the command bit, 0x100. Hash and equality both have to take in the
// mask, or the second entry would overwrite the first.
TEST(KeyCombo, BothFieldsMakeTheIdentity) {
    std::unordered_map<KeyCombo, int> map;
    map[KeyCombo{13, 0x1800}] = 1;
    map[KeyCombo{13, 0x1900}] = 2;
    EXPECT_EQ(map.size(), 2u);
    EXPECT_NE((KeyCombo{13, 0x1800}), (KeyCombo{13, 0x1900}));
}

}  // namespace
}  // namespace qv
