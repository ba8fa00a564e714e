#pragma once
// The system's named colours for light and dark appearance, and their increased-contrast forms, in one
// place: views and overlays take every system colour from here.

#include "platform/panels.h"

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

struct ColorScheme {
    bool dark = false;
    bool increasedContrast = false;
};

Color systemColor(SystemColor color, ColorScheme scheme);
const char* systemColorName(SystemColor color);

}  // namespace qv
