#pragma once
// The system's named colours for light and dark appearance, and their increased-contrast forms, in one
// place: views and overlays take every system colour from here.

#include "platform/palette_color.h"

namespace qv {

enum class SystemColor {
    label,
    secondaryLabel,
    tertiaryLabel,
    quaternaryLabel,
    separator,
    windowBackground,
    controlBackground,
    textBackground,
    controlAccent,
    selectedContentBackground,
    systemBlue,
    systemRed,
    systemOrange,
    systemYellow,
    systemGreen,
    systemGray,
    white,
    black,
    shadow,
};

// The appearance a view draws in.
struct ColorScheme {
    bool dark = false;
    bool increasedContrast = false;
    bool operator==(const ColorScheme&) const = default;
};
inline constexpr ColorScheme kLightScheme{false, false};
inline constexpr ColorScheme kDarkScheme{true, false};

Color systemColor(SystemColor color, ColorScheme scheme);
// A system colour as the palette holds it, before the painter quantises it.
PaletteColor systemPaletteColor(SystemColor color, ColorScheme scheme);
const char* systemColorName(SystemColor color);

}  // namespace qv
