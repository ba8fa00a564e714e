#pragma once
// Turning the host's keyboard into the platform's: virtual key codes and modifier flags. Alt is Option,
// Ctrl is Control, Super/Meta is Command, Shift is Shift.

#include <Qt>

#include <cstddef>
#include <cstdint>
#include <optional>

class QInputMethodEvent;
class QKeyEvent;

namespace qv::qt {

// The platform key code of a Qt key (layout-independent keys and the US positions of letters, digits
// and punctuation); nothing for keys the platform has no code for.
std::optional<uint16_t> keyCodeForQtKey(int qtKey);
// The key code of a key event: from the native scan code when the platform gives one (an X11 keycode,
// evdev + 8), so that the physical key counts whatever the layout; else from the Qt key.
std::optional<uint16_t> keyCodeForKeyEvent(const QKeyEvent& event);

// Event flags (eventflags::…) of Qt keyboard modifiers.
uint64_t eventFlagsForModifiers(Qt::KeyboardModifiers modifiers);
// Where an input method puts the caret within its pre-edit text, in UTF-8 bytes of that text (its end
// when the event does not say).
size_t preeditCaretBytes(const QInputMethodEvent& event);

// The flag a modifier key itself stands for (Qt::Key_Shift → kShift…), 0 for other keys.
uint64_t eventFlagForModifierKey(int qtKey);

}  // namespace qv::qt
