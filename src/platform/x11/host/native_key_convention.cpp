#include "platform/x11/host/native_key_convention.h"

#include <QKeySequence>
#include <QString>

#include <optional>

#include "platform/input.h"
#include "platform/keyboard_layout.h"
#include "platform/qt/key_mapping.h"

namespace qv::qt {

namespace {

constexpr uint64_t kWritten = eventflags::kControl | eventflags::kOption | eventflags::kShift | eventflags::kCommand;

Qt::KeyboardModifiers qtModifiers(uint64_t flags) {
    Qt::KeyboardModifiers m;
    if (flags & eventflags::kControl) m |= Qt::ControlModifier;
    if (flags & eventflags::kOption) m |= Qt::AltModifier;
    if (flags & eventflags::kShift) m |= Qt::ShiftModifier;
    if (flags & eventflags::kCommand) m |= Qt::MetaModifier;
    return m;
}

QString nativeText(QKeyCombination combination) { return QKeySequence(combination).toString(QKeySequence::NativeText); }

// The toolkit's key for a key that prints nothing or whose name is the same on every layout (arrows,
// Return, F5, the keypad's keys); nothing for the keys that print what the layout says.
std::optional<QKeyCombination> fixedKey(uint16_t keyCode) {
    static const Qt::Key named[] = {
        Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Space,  Qt::Key_Backspace, Qt::Key_Delete,
        Qt::Key_Escape, Qt::Key_Home,  Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown,  Qt::Key_Left,
        Qt::Key_Right,  Qt::Key_Down,  Qt::Key_Up,  Qt::Key_F1,     Qt::Key_F2,        Qt::Key_F3,
        Qt::Key_F4,     Qt::Key_F5,    Qt::Key_F6,  Qt::Key_F7,     Qt::Key_F8,        Qt::Key_F9,
        Qt::Key_F10,    Qt::Key_F11,   Qt::Key_F12, Qt::Key_Menu,
    };
    for (Qt::Key key : named)
        if (keyCodeForQtKey(key) == keyCode)
            return QKeyCombination(key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier, key);
    switch (keyCode) {
        case 65: return QKeyCombination(Qt::KeypadModifier, Qt::Key_Period);
        case 67: return QKeyCombination(Qt::KeypadModifier, Qt::Key_Asterisk);
        case 69: return QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus);
        case 71: return QKeyCombination(Qt::KeypadModifier, Qt::Key_Clear);
        case 75: return QKeyCombination(Qt::KeypadModifier, Qt::Key_Slash);
        case 78: return QKeyCombination(Qt::KeypadModifier, Qt::Key_Minus);
        case 81: return QKeyCombination(Qt::KeypadModifier, Qt::Key_Equal);
        case 82: return QKeyCombination(Qt::KeypadModifier, Qt::Key_0);
        case 83: return QKeyCombination(Qt::KeypadModifier, Qt::Key_1);
        case 84: return QKeyCombination(Qt::KeypadModifier, Qt::Key_2);
        case 85: return QKeyCombination(Qt::KeypadModifier, Qt::Key_3);
        case 86: return QKeyCombination(Qt::KeypadModifier, Qt::Key_4);
        case 87: return QKeyCombination(Qt::KeypadModifier, Qt::Key_5);
        case 88: return QKeyCombination(Qt::KeypadModifier, Qt::Key_6);
        case 89: return QKeyCombination(Qt::KeypadModifier, Qt::Key_7);
        case 91: return QKeyCombination(Qt::KeypadModifier, Qt::Key_8);
        case 92: return QKeyCombination(Qt::KeypadModifier, Qt::Key_9);
        default: return std::nullopt;
    }
}

}  // namespace

std::string NativeKeyConvention::combinationText(uint64_t modifiers, uint16_t keyCode,
                                                 std::string_view character) const {
    const Qt::KeyboardModifiers held = qtModifiers(modifiers & kWritten);
    if (const auto fixed = fixedKey(keyCode))
        return nativeText(QKeyCombination(held | fixed->keyboardModifiers(), fixed->key())).toStdString();
    // A printing key is the character the layout prints on it: the toolkit names a key by its code point.
    const QString printed = QString::fromUtf8(character.data(), static_cast<qsizetype>(character.size()));
    const QList<uint> points = printed.toUcs4();
    if (points.size() == 1 && points[0] < static_cast<uint>(Qt::Key_Escape))
        return nativeText(QKeyCombination(held, static_cast<Qt::Key>(points[0]))).toStdString();
    // Nothing the toolkit can name as one key (a key that prints several characters, or none).
    const std::string mods = modifiersText(modifiers);
    const std::string key = character.empty() ? std::string("?") : std::string(character);
    return mods.empty() ? key : mods + "+" + key;
}

std::string NativeKeyConvention::modifiersText(uint64_t modifiers) const {
    const Qt::KeyboardModifiers held = qtModifiers(modifiers & kWritten);
    if (held == Qt::NoModifier) return {};
    // The toolkit writes modifiers only in front of a key: the text of one with a plain letter, less the letter
    // and the separator before it.
    QString text = nativeText(QKeyCombination(held, Qt::Key_A));
    const QString letter = nativeText(QKeyCombination(Qt::Key_A));
    if (text.endsWith(letter)) text.chop(letter.size());
    if (!text.isEmpty() && !text.back().isLetterOrNumber()) text.chop(1);
    return text.toStdString();
}

std::string NativeKeyConvention::modifierName(uint64_t modifier) const {
    return (modifier & carriedModifiers()) ? modifiersText(modifier) : std::string();
}

uint64_t NativeKeyConvention::carriedModifiers() const { return kWritten; }

}  // namespace qv::qt
