#pragma once
// What a view reads of its surroundings when it paints: the colour scheme (light or dark, increased
// contrast) set on it or on a window around it, and the palette's and the system's colours as Qt colours.

#include <QColor>
#include <QWidget>

#include "platform/panels.h"
#include "platform/qt/display_list_painter.h"  // toQColor
#include "platform/kit/palette.h"
#include "platform/system_colors.h"

namespace qv::qt {

// Sets the scheme on a view and everything inside it.
void setColorScheme(QWidget* widget, ColorScheme scheme);
// The scheme set on the widget or the nearest widget around it; light without one.
ColorScheme colorSchemeOf(const QWidget* widget);

inline QColor systemQColor(SystemColor color, ColorScheme scheme) { return toQColor(systemColor(color, scheme)); }
inline QColor paletteQColor(PaletteRole role, ColorScheme scheme) {
    return toQColor(paletteColor(role, scheme).toColor());
}

}  // namespace qv::qt
