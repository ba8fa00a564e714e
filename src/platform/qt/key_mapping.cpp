/*
 * Turns Qt key and input-method events into platform key codes, event flags and field text. A key
 * event is looked up by its physical scan code first and by its Qt key second. The editing
 * shortcuts have no event behind them, so they go through the Qt key table alone. Text takes
 * another path: the first focused field with an input-method handler receives composed text, or
 * the text of a key that neither lookup knows. The caret functions keep Qt's input method in step
 * with the rectangle where that text is being edited.
 */
#include "platform/qt/key_mapping.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QWidget>
#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>
#include <utility>

#include "platform/input.h"
#include "platform/keyboard_layout.h"

namespace qv::qt {

// Qt names a key by the character it produces, so a shifted symbol shares a case with the
// unshifted one: Shift+1 arrives as Key_Exclam and still gives k1. The pairs are those of a US
// keyboard. A shortcut therefore compares equal on code, with Shift carried separately in the
// flags.
std::optional<uint16_t> keyCodeForQtKey(int qtKey) {
    using namespace keycodes;
    switch (qtKey) {
        case Qt::Key_A: return kA;
        case Qt::Key_B: return kB;
        case Qt::Key_C: return kC;
        case Qt::Key_D: return kD;
        case Qt::Key_E: return kE;
        case Qt::Key_F: return kF;
        case Qt::Key_G: return kG;
        case Qt::Key_H: return kH;
        case Qt::Key_I: return kI;
        case Qt::Key_J: return kJ;
        case Qt::Key_K: return kK;
        case Qt::Key_L: return kL;
        case Qt::Key_M: return kM;
        case Qt::Key_N: return kN;
        case Qt::Key_O: return kO;
        case Qt::Key_P: return kP;
        case Qt::Key_Q: return kQ;
        case Qt::Key_R: return kR;
        case Qt::Key_S: return kS;
        case Qt::Key_T: return kT;
        case Qt::Key_U: return kU;
        case Qt::Key_V: return kV;
        case Qt::Key_W: return kW;
        case Qt::Key_X: return kX;
        case Qt::Key_Y: return kY;
        case Qt::Key_Z: return kZ;
        case Qt::Key_0:
        case Qt::Key_ParenRight: return k0;
        case Qt::Key_1:
        case Qt::Key_Exclam: return k1;
        case Qt::Key_2:
        case Qt::Key_At: return k2;
        case Qt::Key_3:
        case Qt::Key_NumberSign: return k3;
        case Qt::Key_4:
        case Qt::Key_Dollar: return k4;
        case Qt::Key_5:
        case Qt::Key_Percent: return k5;
        case Qt::Key_6:
        case Qt::Key_AsciiCircum: return k6;
        case Qt::Key_7:
        case Qt::Key_Ampersand: return k7;
        case Qt::Key_8:
        case Qt::Key_Asterisk: return k8;
        case Qt::Key_9:
        case Qt::Key_ParenLeft: return k9;
        case Qt::Key_Minus:
        case Qt::Key_Underscore: return kMinus;
        case Qt::Key_Equal:
        case Qt::Key_Plus: return kEqual;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft: return kLeftBracket;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight: return kRightBracket;
        case Qt::Key_Backslash:
        case Qt::Key_Bar: return kBackslash;
        case Qt::Key_Semicolon:
        case Qt::Key_Colon: return kSemicolon;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl: return kQuote;
        case Qt::Key_Comma:
        case Qt::Key_Less: return kComma;
        case Qt::Key_Period:
        case Qt::Key_Greater: return kPeriod;
        case Qt::Key_Slash:
        case Qt::Key_Question: return kSlash;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde: return kGrave;
        case Qt::Key_Return: return kReturn;
        case Qt::Key_Enter: return kKeypadEnter;
        // Qt reports Shift+Tab as Key_Backtab, so both names must lead to the one Tab key.
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return kTab;
        case Qt::Key_Space: return kSpace;
        // The names cross here: kDelete is the key that erases backwards, and Qt's Key_Delete is
        // kForwardDelete.
        case Qt::Key_Backspace: return kDelete;
        case Qt::Key_Delete: return kForwardDelete;
        case Qt::Key_Escape: return kEscape;
        case Qt::Key_Home: return kHome;
        case Qt::Key_End: return kEnd;
        case Qt::Key_PageUp: return kPageUp;
        case Qt::Key_PageDown: return kPageDown;
        case Qt::Key_Left: return kLeftArrow;
        case Qt::Key_Right: return kRightArrow;
        case Qt::Key_Down: return kDownArrow;
        case Qt::Key_Up: return kUpArrow;
        case Qt::Key_F1: return kF1;
        case Qt::Key_F2: return kF2;
        case Qt::Key_F3: return kF3;
        case Qt::Key_F4: return kF4;
        case Qt::Key_F5: return kF5;
        case Qt::Key_F6: return kF6;
        case Qt::Key_F7: return kF7;
        case Qt::Key_F8: return kF8;
        case Qt::Key_F9: return kF9;
        case Qt::Key_F10: return kF10;
        case Qt::Key_F11: return kF11;
        case Qt::Key_F12: return kF12;
        case Qt::Key_Menu: return kContextMenu;
        // The modifier keys themselves (left-hand keys).
        case Qt::Key_Meta:
        case Qt::Key_Super_L: return uint16_t{55};
        case Qt::Key_Super_R: return uint16_t{54};
        // Qt has one name for both Shift keys and one for both Control keys, so the right-hand
        // ones also give 56 and 59 here.
        case Qt::Key_Shift: return uint16_t{56};
        case Qt::Key_CapsLock: return uint16_t{57};
        case Qt::Key_Alt: return uint16_t{58};
        case Qt::Key_AltGr: return uint16_t{61};
        case Qt::Key_Control: return uint16_t{59};
        default: return std::nullopt;
    }
}

std::optional<uint16_t> keyCodeForKeyEvent(const QKeyEvent& event) {
    // X11 keycodes are evdev codes offset by 8; other platforms report 0 or something unrelated, and the
    // Qt key is the better guess there.
    const quint32 scan = event.nativeScanCode();
    // The bound keeps the evdev code at 1 or more and skips a scan code of 0. X11 keycode 38, for
    // example, becomes evdev 30, the A position, even where the layout types Q there. A code the
    // evdev table does not know falls through to the Qt key.
    if (scan > 8) {
        if (auto code = keyCodeForEvdevCode(static_cast<int>(scan) - 8)) return code;
    }
    return keyCodeForQtKey(event.key());
}

std::string charactersIgnoringModifiers(const QKeyEvent& event, uint16_t keyCode) {
    const int key = event.key();
    // In this range Qt's key values equal the ASCII codes, so the value converts straight to a
    // character: Key_A is 0x41 and gives "a", and Shift+1 gives "!". Return or an accented letter
    // lies outside it and takes the US character, or an empty string if there is none.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) return QString(QChar(key)).toLower().toStdString();
    return UsKeyboardLayout().characterForKeyCode(keyCode).value_or("");
}

uint64_t eventFlagsForModifiers(Qt::KeyboardModifiers modifiers) {
    uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= eventflags::kShift;
    if (modifiers & Qt::ControlModifier) flags |= eventflags::kControl;
    if (modifiers & Qt::AltModifier) flags |= eventflags::kOption;
    if (modifiers & Qt::MetaModifier) flags |= eventflags::kCommand;
    if (modifiers & Qt::KeypadModifier) flags |= eventflags::kNumericPad;
    return flags;
}

// One command may yield several entries, one for each binding the toolkit lists. The bindings come
// from the platform theme, so the application object must exist before this runs.
std::vector<EditingKey> toolkitEditingKeys() {
    const std::pair<QKeySequence::StandardKey, EditCommand> commands[] = {
        {QKeySequence::SelectAll, EditCommand::selectAll},
        {QKeySequence::Copy, EditCommand::copy},
        {QKeySequence::Cut, EditCommand::cut},
        {QKeySequence::Paste, EditCommand::paste},
        {QKeySequence::Undo, EditCommand::undo},
        {QKeySequence::Redo, EditCommand::redo},
        {QKeySequence::Save, EditCommand::save},
    };
    std::vector<EditingKey> keys;
    for (const auto& [standard, command] : commands)
        for (const QKeySequence& sequence : QKeySequence::keyBindings(standard)) {
            // A sequence of several chords cannot be matched against one key press.
            if (sequence.count() != 1) continue;
            const QKeyCombination combination = sequence[0];
            const auto code = keyCodeForQtKey(combination.key());
            // Keys with no code of ours (Copy, Paste on a keyboard that has them) reach no field as such.
            if (!code) continue;
            // The keypad bit says where a key sits, not which modifier is held, so it is left out
            // of the flags to match. Ctrl+Shift+Z becomes kZ with kControl and kShift.
            keys.push_back(
                {command, *code, eventFlagsForModifiers(combination.keyboardModifiers()) & ~eventflags::kNumericPad});
        }
    return keys;
}

void installToolkitEditingKeys() { EditingKeys::setDesktopKeys(toolkitEditingKeys()); }

// Caps Lock is answered only here, since Qt's keyboard modifiers have no bit for it. Both Alt keys
// give the same flag although their key codes differ.
uint64_t eventFlagForModifierKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Shift: return eventflags::kShift;
        case Qt::Key_Control: return eventflags::kControl;
        case Qt::Key_Alt:
        case Qt::Key_AltGr: return eventflags::kOption;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R: return eventflags::kCommand;
        case Qt::Key_CapsLock: return eventflags::kAlphaShift;
        default: return 0;
    }
}

size_t preeditCaretBytes(const QInputMethodEvent& event) {
    const QString preedit = event.preeditString();
    // Qt counts the cursor in UTF-16 units. It starts at the end, the last Cursor attribute wins,
    // and the clamp keeps a position outside the text within it.
    int cursor = static_cast<int>(preedit.size());
    for (const QInputMethodEvent::Attribute& a : event.attributes())
        if (a.type == QInputMethodEvent::Cursor) cursor = std::clamp(a.start, 0, static_cast<int>(preedit.size()));
    // Measuring the converted prefix gives the byte offset: in "éa" a cursor of 1 becomes 2,
    // because é takes two bytes in UTF-8.
    return static_cast<size_t>(preedit.left(cursor).toUtf8().size());
}

void followEditedCaret(QWidget& widget, std::optional<QRectF>& shown, const std::optional<QRectF>& caret) {
    if (caret == shown) return;
    // Must be worked out before `shown` is overwritten, or the two would always agree.
    const bool enabledChanged = caret.has_value() != shown.has_value();
    shown = caret;
    widget.setAttribute(Qt::WA_InputMethodEnabled, caret.has_value());
    // The input method's update speaks for the object with the focus, so an unfocused widget
    // changes only its attribute and `shown`.
    if (!widget.hasFocus()) return;
    if (QInputMethod* im = QGuiApplication::inputMethod())
        im->update(enabledChanged ? Qt::ImQueryAll
                                  : Qt::InputMethodQueries(Qt::ImCursorRectangle | Qt::ImAnchorRectangle));
}

std::optional<QVariant> editedCaretQuery(Qt::InputMethodQuery query, const std::optional<QRectF>& caret) {
    switch (query) {
        case Qt::ImEnabled: return QVariant(caret.has_value());
        case Qt::ImCursorRectangle:
        // With no caret this is still an answer, holding an invalid QVariant; only the default
        // case leaves the query to the widget. Cursor and anchor share one rectangle, so no
        // selection extent is told.
        case Qt::ImAnchorRectangle: return caret ? QVariant(*caret) : QVariant();
        default: return std::nullopt;
    }
}

bool deliverToFocusedField(const std::vector<AccessibleNode>& nodes, const QInputMethodEvent& event) {
    const auto field = std::find_if(nodes.begin(), nodes.end(), [](const AccessibleNode& n) {
        return n.role == "textField" && n.focused && n.inputMethod;
    });
    if (field == nodes.end()) return false;
    // A copy: the call may rebuild the panel's controls.
    auto inputMethod = field->inputMethod;
    // Committed text, pre-edit text and the caret within the latter go in one call, and either
    // text may be empty. Neither `field` nor `nodes` may be read after it.
    inputMethod(event.commitString().toStdString(), event.preeditString().toStdString(), preeditCaretBytes(event));
    return true;
}

bool typeUncodedKeyIntoFocusedField(const std::vector<AccessibleNode>& nodes, const QKeyEvent& event) {
    // Releases are refused so that a press types once. A key with a code is left to the caller,
    // even if only its Qt key gave that code.
    if (event.type() != QEvent::KeyPress || keyCodeForKeyEvent(event)) return false;
    const QString text = event.text();
    // Control characters such as the "\r" of Return are not text. The test runs on UTF-16 units,
    // and surrogates lie far above both limits, so an emoji passes.
    if (text.isEmpty() ||
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }))
        return false;
    // A command's key types nothing.
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    const auto field = std::find_if(nodes.begin(), nodes.end(), [](const AccessibleNode& n) {
        return n.role == "textField" && n.focused && n.inputMethod;
    });
    if (field == nodes.end()) return false;
    auto inputMethod = field->inputMethod;  // the call may rebuild the panel's controls
    // The text is committed outright, so the pre-edit is empty and its caret 0.
    inputMethod(text.toStdString(), std::string(), 0);
    return true;
}

}  // namespace qv::qt
