#pragma once
// Turning the host's keyboard into the platform's: virtual key codes and modifier flags. Alt is Option,
// Ctrl is Control, Super/Meta is Command, Shift is Shift.

#include <QRectF>
#include <QVariant>
#include <Qt>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/editing_keys.h"
#include "platform/panels.h"

class QInputMethodEvent;
class QKeyEvent;
class QWidget;

namespace qv::qt {

// The platform key code of a Qt key (layout-independent keys and the US positions of letters, digits
// and punctuation); nothing for keys the platform has no code for.
std::optional<uint16_t> keyCodeForQtKey(int qtKey);
// The key code of a key event: from the native scan code when the platform gives one (an X11 keycode,
// evdev + 8), so that the physical key counts whatever the layout; else from the Qt key.
std::optional<uint16_t> keyCodeForKeyEvent(const QKeyEvent& event);

// What a key types on the user's layout with no modifiers but Shift, for a key event whose key code is
// `keyCode`: the layout's character where the toolkit names a key of ASCII (a letter lower-cased; with Ctrl
// held on a layout without Latin letters the toolkit names the first Latin layout's letter), else the
// character `keyCode` has on a US keyboard.
std::string charactersIgnoringModifiers(const QKeyEvent& event, uint16_t keyCode);

// Event flags (eventflags::…) of Qt keyboard modifiers.
uint64_t eventFlagsForModifiers(Qt::KeyboardModifiers modifiers);
// Where an input method puts the caret within its pre-edit text, in UTF-8 bytes of that text (its end
// when the event does not say).
size_t preeditCaretBytes(const QInputMethodEvent& event);

// The flag a modifier key itself stands for (Qt::Key_Shift → kShift…), 0 for other keys.
uint64_t eventFlagForModifierKey(int qtKey);

// The editing commands' keys as the toolkit's standard key bindings give them for the running platform
// (Ctrl+A, Ctrl+C, … Ctrl+Shift+Z on X11), single key presses only, in the toolkit's order.
std::vector<EditingKey> toolkitEditingKeys();
// Makes the program's text fields and editor take those as well as ⌘'s (EditingKeys::setDesktopKeys).
void installToolkitEditingKeys();

// ---- input methods for the text fields panels draw (the desktop window's and the X11 host's panels)
// Turns `widget`'s input methods on while `caret` (where a field it shows edits text) is there and off
// otherwise, so they take none of the keys meant for other controls and the program's shortcuts, and
// tells them when the caret moved. `shown` keeps the caret they last heard of.
void followEditedCaret(QWidget& widget, std::optional<QRectF>& shown, const std::optional<QRectF>& caret);
// An input method's query answered from the edited caret; none: the widget's own answer.
std::optional<QVariant> editedCaretQuery(Qt::InputMethodQuery query, const std::optional<QRectF>& caret);
// Hands an input method's event to the focused text field among `nodes`; whether one took it.
bool deliverToFocusedField(const std::vector<AccessibleNode>& nodes, const QInputMethodEvent& event);
// Hands the text a key types to the focused text field among `nodes`, as an input method commits it, when
// the platform has no code for the key: a key code the keyboard does not have, bound for a moment to a
// character the layout lacks (on-screen keyboards and typing tools type so). Whether one took it.
bool typeUncodedKeyIntoFocusedField(const std::vector<AccessibleNode>& nodes, const QKeyEvent& event);

}  // namespace qv::qt
