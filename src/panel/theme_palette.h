#pragma once
// The panel theme's vocabulary: weights and the colour functions that every row, badge, well and group of
// the settings panel draws from, built on the palette's colours (whose doubles keep the small opacities of
// the wells, 0.035, 0.052, …, until the painter quantises them).

#include <string>
#include <vector>

#include "platform/kit/palette.h"
#include "platform/panels.h"

namespace qv::panel {

// The rows' colours are the palette's.
using ThemeColor = PaletteColor;

struct GradientStop {
    ThemeColor color;
    double location = 0;
    bool operator==(const GradientStop&) const = default;
};
// Runs from the top edge to the bottom edge.
using ThemeGradient = std::vector<GradientStop>;

// What the rows read of the system besides the view's scheme and contrast.
struct SystemLook {
    bool reduceTransparency = false;
    bool reduceMotion = false;
    int osMajorVersion = 15;
    // The glass look: macOS 26 or later with Reduce Transparency off.
    bool glassAvailable() const { return !reduceTransparency && osMajorVersion >= 26; }
    bool operator==(const SystemLook&) const = default;
};

// The environment a view of the rows is evaluated in.
struct ThemeEnvironment {
    ColorScheme scheme;
    SystemLook system;
    int nestingDepth = 0;
    bool dark() const { return scheme.dark; }
    bool operator==(const ThemeEnvironment&) const = default;
};

// The program's accent.
inline constexpr ThemeColor themeAccent = kAccentColor;
inline constexpr ThemeColor themeAccentSoft = kAccentSoftColor;

// The palette's label, secondary label, separator and orange colours at standard contrast: the rows'
// texts and rules keep them under increased contrast, which strengthens its wells and borders instead.
ThemeColor labelColor(ColorScheme scheme);
ThemeColor secondaryLabelColor(ColorScheme scheme);
ThemeColor separatorColor(ColorScheme scheme);
ThemeColor themeAttention(ColorScheme scheme);

// Font weights (CSS scale, as the display list takes them).
inline constexpr int themeWeightRegular = 400;
inline constexpr int themeWeightMedium = 500;
inline constexpr int themeWeightSemibold = 600;

ThemeGradient themeChromeGradient(ColorScheme scheme);
ThemeColor themeRootTint(ColorScheme scheme);
ThemeGradient themeSheenGradient(ColorScheme scheme, bool accented);
ThemeColor themeWellFill(ColorScheme scheme, bool emphasized);
ThemeColor themeBadgeStroke(ColorScheme scheme, const SystemLook& system);
ThemeColor themeWellBorder(ColorScheme scheme, const SystemLook& system);

// The hover fill of rows and buttons: white 8 % in the dark scheme, black 6 % otherwise.
ThemeColor themeHoverFill(ColorScheme scheme);
// The colour of chevrons: the secondary label colour at 0.93 in the dark scheme, 0.8 otherwise.
ThemeColor themeChevronColor(ColorScheme scheme);

}  // namespace qv::panel
