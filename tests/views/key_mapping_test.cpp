#include <gtest/gtest.h>

#include <QKeyEvent>

#include "platform/input.h"
#include "platform/keyboard_layout.h"
#include "platform/qt/key_mapping.h"
#include "qt_test_support.h"

namespace qv::qt {
namespace {

TEST(KeyMapping, QtKeysMapToThePlatformsKeyCodes) {
    struct Case {
        int key;
        uint16_t code;
    };
    const Case cases[] = {
        {Qt::Key_A, keycodes::kA},
        {Qt::Key_S, keycodes::kS},
        {Qt::Key_Z, keycodes::kZ},
        {Qt::Key_1, keycodes::k1},
        {Qt::Key_5, keycodes::k5},
        {Qt::Key_9, keycodes::k9},
        {Qt::Key_Exclam, keycodes::k1},
        {Qt::Key_BracketLeft, keycodes::kLeftBracket},
        {Qt::Key_BraceRight, keycodes::kRightBracket},
        {Qt::Key_QuoteLeft, keycodes::kGrave},
        {Qt::Key_Comma, keycodes::kComma},
        {Qt::Key_Return, keycodes::kReturn},
        {Qt::Key_Enter, keycodes::kKeypadEnter},
        {Qt::Key_Escape, keycodes::kEscape},
        {Qt::Key_Backspace, keycodes::kDelete},
        {Qt::Key_Delete, keycodes::kForwardDelete},
        {Qt::Key_Space, keycodes::kSpace},
        {Qt::Key_Tab, keycodes::kTab},
        {Qt::Key_Left, keycodes::kLeftArrow},
        {Qt::Key_Right, keycodes::kRightArrow},
        {Qt::Key_Up, keycodes::kUpArrow},
        {Qt::Key_Down, keycodes::kDownArrow},
        {Qt::Key_F1, keycodes::kF1},
        {Qt::Key_F12, keycodes::kF12},
        {Qt::Key_PageDown, keycodes::kPageDown},
        {Qt::Key_Menu, keycodes::kContextMenu},
    };
    for (const Case& c : cases) EXPECT_EQ(keyCodeForQtKey(c.key), c.code) << std::hex << c.key;
    EXPECT_FALSE(keyCodeForQtKey(Qt::Key_MediaPlay).has_value());
}

TEST(KeyMapping, TheNativeScanCodeWinsOverTheLayoutsKey) {
    test::qtApp();  // key events belong to a keyboard device, which the application owns
    // On an AZERTY layout the key in the "Q" position types "A"; the platform names the physical key.
    const int evdevQ = evdevCodeForKeyCode(keycodes::kQ);
    ASSERT_GT(evdevQ, 0);
    QKeyEvent azerty(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, static_cast<quint32>(evdevQ + 8), 0, 0);
    EXPECT_EQ(keyCodeForKeyEvent(azerty), keycodes::kQ);
    // Without a scan code the Qt key decides.
    QKeyEvent synthetic(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(keyCodeForKeyEvent(synthetic), keycodes::kA);
}

// What a key gives on the user's layout with no modifiers but Shift: the layout's character where the
// toolkit names one of ASCII, else the character of the key's place on a US keyboard.
TEST(KeyMapping, TheCharactersIgnoringModifiersAreTheLayoutsWhereTheToolkitNamesThem) {
    test::qtApp();
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        uint16_t place;
        std::string characters;
    };
    const Case cases[] = {
        {"fr: the key marked A", Qt::Key_A, Qt::ControlModifier, keycodes::kQ, "a"},
        {"de: the key marked Z, with Shift", Qt::Key_Z, Qt::ShiftModifier, keycodes::kY, "z"},
        {"dvorak: the key marked ; where US has Z", Qt::Key_Semicolon, Qt::ControlModifier, keycodes::kZ, ";"},
        {"ru alone: the key of US C gives no Latin letter", 0x421 /* С */, Qt::ControlModifier, keycodes::kC, "c"},
        {"de: the key marked Ü where US has [", Qt::Key_Udiaeresis, Qt::NoModifier, keycodes::kLeftBracket, "["},
    };
    for (const Case& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.key, c.modifiers, static_cast<quint32>(evdevCodeForKeyCode(c.place) + 8), 0, 0);
        const auto code = keyCodeForKeyEvent(e);
        ASSERT_TRUE(code) << c.what;
        EXPECT_EQ(charactersIgnoringModifiers(e, *code), c.characters) << c.what;
    }
}

TEST(KeyMapping, APcKeyboardsMenuKeyIsTheContextMenuKey) {
    test::qtApp();
    // The key beside the right Control reports the evdev code of Compose; some keyboards send Menu's.
    for (const int evdev : {127, 139}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier, static_cast<quint32>(evdev + 8), 0, 0);
        EXPECT_EQ(keyCodeForKeyEvent(press), keycodes::kContextMenu) << evdev;
        EXPECT_TRUE(opensContextMenu(*keyCodeForKeyEvent(press), eventFlagsForModifiers(press.modifiers())));
    }
}

TEST(KeyMapping, ModifiersMapAltToOptionAndMetaToCommand) {
    EXPECT_EQ(eventFlagsForModifiers(Qt::NoModifier), 0u);
    EXPECT_EQ(eventFlagsForModifiers(Qt::AltModifier), eventflags::kOption);
    EXPECT_EQ(eventFlagsForModifiers(Qt::ControlModifier), eventflags::kControl);
    EXPECT_EQ(eventFlagsForModifiers(Qt::MetaModifier), eventflags::kCommand);
    EXPECT_EQ(eventFlagsForModifiers(Qt::ShiftModifier | Qt::MetaModifier), eventflags::kShift | eventflags::kCommand);
    EXPECT_EQ(eventFlagForModifierKey(Qt::Key_Super_L), eventflags::kCommand);
    EXPECT_EQ(eventFlagForModifierKey(Qt::Key_Alt), eventflags::kOption);
    EXPECT_EQ(eventFlagForModifierKey(Qt::Key_A), 0u);
}

}  // namespace
}  // namespace qv::qt
