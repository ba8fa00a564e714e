/*
 * Checks how platform key codes become characters, Linux evdev codes and context menu requests,
 * and how the xkb loader builds a layout from installed data. The fixed US table is compared with
 * literal text first, so it can then serve as the reference for the xkb "us" layout. The evdev
 * mapping is pinned by known pairs and then by a round trip over the low key codes. Tests that
 * load a named, existing layout look for its files themselves and skip without them; when the
 * files are there, a null layout is a failure.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/input.h"
#include "platform/keyboard_layout.h"
#include "platform/scoped_env.h"

namespace qv {
namespace {

using namespace keycodes;

TEST(UsKeyboardLayout, NamesTheMainBlockUnshifted) {
    const UsKeyboardLayout us;
    struct Case {
        uint16_t code;
        const char* text;
    };
    // Case is spelled out for each element because a range-for over a braced list needs elements
    // of one known type; bare inner braces would not compile.
    for (const Case& c : {Case{kA, "a"}, Case{kS, "s"}, Case{kW, "w"}, Case{kL, "l"}, Case{kY, "y"}, Case{kZ, "z"},
                          Case{k1, "1"}, Case{k5, "5"}, Case{k6, "6"}, Case{k0, "0"}, Case{kGrave, "`"},
                          Case{kMinus, "-"}, Case{kEqual, "="}, Case{kLeftBracket, "["}, Case{kBackslash, "\\"},
                          Case{kSemicolon, ";"}, Case{kQuote, "'"}, Case{kComma, ","}, Case{kSlash, "/"}}) {
        // Comparing whole optionals makes a missing character an ordinary failure, with no
        // dereference of an empty result.
        EXPECT_EQ(us.characterForKeyCode(c.code), std::optional<std::string>(c.text)) << c.code;
    }
}

TEST(UsKeyboardLayout, HasNothingForKeysOutsideTheMainBlock) {
    const UsKeyboardLayout us;
    // The casts give the list a single element type. 55 is a real key (the evdev test below maps
    // it to 125) that types nothing, while 200 lies beyond the codes 0 to 127 that the round trip
    // walks.
    for (uint16_t code : {uint16_t(kF1), uint16_t(kLeftArrow), uint16_t(kEscape), uint16_t(55), uint16_t(200)})
        EXPECT_FALSE(us.characterForKeyCode(code).has_value()) << code;
}

TEST(EvdevCodes, MapPlatformKeysToLinuxScanCodes) {
    struct Case {
        uint16_t key;
        // Signed, because -1 is the answer for a key without a scan code.
        int evdev;
    };
    // Linux input-event codes: KEY_A 30, KEY_Q 16, KEY_1 2, KEY_ENTER 28, KEY_ESC 1, KEY_GRAVE 41, KEY_F1 59,
    // KEY_F11 87, KEY_LEFT 105, KEY_UP 103, KEY_KPENTER 96, KEY_LEFTMETA 125, KEY_DELETE 111, KEY_102ND 86.
    for (const Case& c : {Case{kA, 30}, Case{kQ, 16}, Case{k1, 2}, Case{kReturn, 28}, Case{kEscape, 1},
                          Case{kGrave, 41}, Case{kF1, 59}, Case{kF11, 87}, Case{kLeftArrow, 105}, Case{kUpArrow, 103},
                          Case{kKeypadEnter, 96}, Case{55, 125}, Case{kForwardDelete, 111}, Case{10, 86}}) {
        EXPECT_EQ(evdevCodeForKeyCode(c.key), c.evdev) << c.key;
    }
    // 52 is a gap among the low codes and 1000 is far outside them; both must give the same -1.
    EXPECT_EQ(evdevCodeForKeyCode(52), -1);
    EXPECT_EQ(evdevCodeForKeyCode(1000), -1);
}

TEST(EvdevCodes, ReverseMappingInvertsEveryKnownKey) {
    int mapped = 0;
    // The round trip also shows that no two keys share a scan code: the reverse lookup could
    // return just one of them, and the other would fail here.
    for (uint16_t key = 0; key < 128; ++key) {
        const int evdev = evdevCodeForKeyCode(key);
        if (evdev < 0) continue;
        ++mapped;
        EXPECT_EQ(keyCodeForEvdevCode(evdev), std::optional<uint16_t>(key)) << key;
    }
    // Without this count a forward mapping that answered -1 for everything would skip each key and
    // pass.
    EXPECT_GT(mapped, 100);
    EXPECT_FALSE(keyCodeForEvdevCode(0).has_value());
    // -1 is what the forward mapping returns for "none", so feeding that answer back must not name
    // a key.
    EXPECT_FALSE(keyCodeForEvdevCode(-1).has_value());
    // The round trip accepts any consistent pairing, so this fixes one concrete pair.
    EXPECT_EQ(keyCodeForEvdevCode(138), std::optional<uint16_t>(114));  // KEY_HELP is the platform's Help
}

TEST(ContextMenuKey, TheMenuKeyAloneOrShiftF10AskForAContextMenu) {
    struct Case {
        uint16_t key;
        uint64_t flags;
        bool opens;
    };
    // The rule behind the rows: the menu key counts with no real modifier, F10 with Shift and no
    // other. A key pad flag beside Shift changes nothing, but Control beside Shift turns the
    // request off.
    const Case cases[] = {
        {kContextMenu, 0, true},
        {kContextMenu, eventflags::kAlphaShift, true},  // Caps Lock is no modifier here
        {kF10, eventflags::kShift, true},
        {kF10, eventflags::kShift | eventflags::kNumericPad, true},
        {kF10, 0, false},
        {kF10, eventflags::kShift | eventflags::kControl, false},
        {kF10, eventflags::kCommand, false},
        {kContextMenu, eventflags::kShift, false},
        {kContextMenu, eventflags::kOption, false},
        {kF9, eventflags::kShift, false},
        {kSpace, 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(opensContextMenu(c.key, c.flags), c.opens) << c.key << " " << c.flags;
}

// Whether the machine holds the layout data the loader compiles from (xkb-data, which scripts/setup
// installs), looked for on its own: only its absence may skip a test, never a loader that returns nothing.
bool layoutDataInstalled(const char* layout) {
    const char* root = std::getenv("XKB_CONFIG_ROOT");
    // An unset variable and an empty one both lead to the default folder.
    const std::filesystem::path base = root && *root ? std::filesystem::path(root) : "/usr/share/X11/xkb";
    return std::filesystem::exists(base / "rules" / "evdev") && std::filesystem::exists(base / "symbols" / layout);
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave the helper and the test would run on.
#define REQUIRE_LAYOUT_DATA(layout) \
    if (!layoutDataInstalled(layout)) GTEST_SKIP() << "no keyboard layout data for " << (layout) << " on this machine"

TEST(XkbKeyboardLayout, UsLayoutAgreesWithTheFixedTable) {
    REQUIRE_LAYOUT_DATA("us");
    auto xkb = makeXkbKeyboardLayout("us");
    ASSERT_NE(xkb, nullptr) << "the data is installed, so the layout must load";
    const UsKeyboardLayout us;
    // Keys without a character are compared as well: two empty optionals are equal, so both
    // layouts must agree on which keys name nothing.
    for (uint16_t key = 0; key <= 50; ++key) {
        if (key == 10) continue;  // the ISO key differs between keyboards
        EXPECT_EQ(xkb->characterForKeyCode(key), us.characterForKeyCode(key)) << key;
    }
}

TEST(XkbKeyboardLayout, GermanLayoutSwapsYAndZAndShowsDeadKeys) {
    REQUIRE_LAYOUT_DATA("de");
    auto de = makeXkbKeyboardLayout("de");
    ASSERT_NE(de, nullptr) << "the data is installed, so the layout must load";
    // Key codes stand for positions, so the key called kY gives what a German keyboard types
    // there.
    EXPECT_EQ(de->characterForKeyCode(kY), std::optional<std::string>("z"));
    EXPECT_EQ(de->characterForKeyCode(kZ), std::optional<std::string>("y"));
    EXPECT_EQ(de->characterForKeyCode(kSemicolon), std::optional<std::string>("ö"));
    EXPECT_EQ(de->characterForKeyCode(kGrave), std::optional<std::string>("^"));  // dead circumflex
}

TEST(XkbKeyboardLayout, ControlKeysAndUnknownKeysNameNothing) {
    REQUIRE_LAYOUT_DATA("us");
    auto xkb = makeXkbKeyboardLayout("us");
    ASSERT_NE(xkb, nullptr) << "the data is installed, so the layout must load";
    // Comes first because a layout that named nothing at all would pass the checks below.
    EXPECT_EQ(xkb->characterForKeyCode(kA), std::optional<std::string>("a")) << "a key it does name";
    EXPECT_FALSE(xkb->characterForKeyCode(kReturn).has_value());
    EXPECT_FALSE(xkb->characterForKeyCode(kEscape).has_value());
    EXPECT_FALSE(xkb->characterForKeyCode(kLeftArrow).has_value());
    // 52 has no evdev code, so there is no xkb key to look up for it.
    EXPECT_FALSE(xkb->characterForKeyCode(52).has_value());
}

// The program asks without names, for the layout the environment sets.
TEST(XkbKeyboardLayout, WithoutANameTheEnvironmentsLayoutLoads) {
    REQUIRE_LAYOUT_DATA("de");
    // The guard has to exist before setenv changes the variable; a value read afterwards would
    // already be "de".
    qv::testing::ScopedEnv layout("XKB_DEFAULT_LAYOUT");
    setenv("XKB_DEFAULT_LAYOUT", "de", 1);
    auto xkb = makeXkbKeyboardLayout();
    ASSERT_NE(xkb, nullptr) << "the data is installed, so the layout must load";
    // "z" on this key tells the German layout from the US one, which gives "y", so ignoring the
    // variable would show.
    EXPECT_EQ(xkb->characterForKeyCode(kY), std::optional<std::string>("z"));
}

TEST(XkbKeyboardLayout, UnknownLayoutNameGivesNoLayout) {
    // Needs no data check: the answer is null whether or not layout files are installed.
    EXPECT_EQ(makeXkbKeyboardLayout("no-such-layout-xyz"), nullptr);
}

}  // namespace
}  // namespace qv
