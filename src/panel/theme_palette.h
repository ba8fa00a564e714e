#pragma once
// The theme kit's vocabulary: fixed colours, weights, the two springs and the colour functions that every
// row, badge, well and group of the settings panel draws from. Colours keep their components as doubles
// so that the small opacities of the wells (0.035, 0.052, …) survive until the painter quantises them.

#include <string>
#include <vector>

#include "platform/panels.h"

namespace qv::panel {

struct ThemeColor {
    double red = 0, green = 0, blue = 0, opacity = 0;
    static constexpr ThemeColor clear() { return {0, 0, 0, 0}; }
    static constexpr ThemeColor white(double opacity) { return {1, 1, 1, opacity}; }
    static constexpr ThemeColor black(double opacity) { return {0, 0, 0, opacity}; }
    ThemeColor withOpacity(double o) const { return {red, green, blue, o}; }
    // Multiplies the opacity, as a view's opacity modifier does over its colour.
    ThemeColor faded(double factor) const { return {red, green, blue, opacity * factor}; }
    Color toColor() const { return Color::rgba(red, green, blue, opacity); }
    bool operator==(const ThemeColor&) const = default;
};

struct GradientStop {
    ThemeColor color;
    double location = 0;
    bool operator==(const GradientStop&) const = default;
};
// Runs from the top edge to the bottom edge.
using ThemeGradient = std::vector<GradientStop>;

enum class ColorScheme { light, dark, other };
enum class ColorContrast { standard, increased };

// What the kit reads of the system besides the view's scheme and contrast.
struct SystemLook {
    bool reduceTransparency = false;
    bool reduceMotion = false;
    int osMajorVersion = 15;
    // The glass look: macOS 26 or later with Reduce Transparency off.
    bool glassAvailable() const { return !reduceTransparency && osMajorVersion >= 26; }
    bool operator==(const SystemLook&) const = default;
};

// The environment a view of the kit is evaluated in.
struct ThemeEnvironment {
    ColorScheme scheme = ColorScheme::light;
    ColorContrast contrast = ColorContrast::standard;
    SystemLook system;
    int nestingDepth = 0;
    bool dark() const { return scheme == ColorScheme::dark; }
    bool operator==(const ThemeEnvironment&) const = default;
};

// The fixed colours.
inline constexpr ThemeColor themeAccent{0.29, 0.55, 1.0, 1.0};
inline constexpr ThemeColor themeAccentSoft{0.716, 0.82, 1.0, 1.0};

// The dynamic system colours, resolved for a scheme. Our stand-ins for the platform's label, secondary
// label, separator and orange colours.
ThemeColor labelColor(ColorScheme scheme);
ThemeColor secondaryLabelColor(ColorScheme scheme);
ThemeColor separatorColor(ColorScheme scheme);
ThemeColor themeAttention(ColorScheme scheme);

// Font weights (CSS scale, as the display list takes them).
inline constexpr int themeWeightRegular = 400;
inline constexpr int themeWeightMedium = 500;
inline constexpr int themeWeightSemibold = 600;

ThemeGradient themeChromeGradient(ColorScheme scheme);
ThemeColor themeRootTint(ColorScheme scheme, ColorContrast contrast);
ThemeGradient themeSheenGradient(ColorScheme scheme, bool accented);
ThemeColor themeWellFill(ColorScheme scheme, ColorContrast contrast, bool emphasized);
ThemeColor themeBadgeStroke(ColorScheme scheme, const SystemLook& system);
ThemeColor themeWellBorder(ColorScheme scheme, ColorContrast contrast, const SystemLook& system);

// The hover fill of rows and buttons: white 8 % in the dark scheme, black 6 % otherwise.
ThemeColor themeHoverFill(ColorScheme scheme);
// The colour of chevrons: the secondary label colour at 0.93 in the dark scheme, 0.8 otherwise.
ThemeColor themeChevronColor(ColorScheme scheme);

}  // namespace qv::panel
