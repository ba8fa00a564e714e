#include "panel/theme_palette.h"

namespace qv::panel {

namespace {
bool isDark(ColorScheme s) { return s == ColorScheme::dark; }
}  // namespace

// The platform's dynamic colours have no source on this system; these are our fixed stand-ins per
// appearance (label near-black or white, secondary at half strength, a neutral separator).
ThemeColor labelColor(ColorScheme s) { return isDark(s) ? ThemeColor{1, 1, 1, 0.85} : ThemeColor{0, 0, 0, 0.85}; }
ThemeColor secondaryLabelColor(ColorScheme s) {
    return isDark(s) ? ThemeColor{1, 1, 1, 0.55} : ThemeColor{0, 0, 0, 0.5};
}
ThemeColor separatorColor(ColorScheme s) { return isDark(s) ? ThemeColor{1, 1, 1, 0.1} : ThemeColor{0, 0, 0, 0.1}; }
ThemeColor themeAttention(ColorScheme s) {
    return isDark(s) ? ThemeColor{1.0, 0.624, 0.039, 1} : ThemeColor{1.0, 0.584, 0.0, 1};
}

ThemeGradient themeChromeGradient(ColorScheme scheme) {
    const double a = isDark(scheme) ? 0.28 : 0.85;
    return {{ThemeColor::white(a), 0.0}, {ThemeColor::white(a * 0.22), 1.0}};
}

ThemeColor themeRootTint(ColorScheme scheme, ColorContrast contrast) {
    const bool increased = contrast == ColorContrast::increased;
    if (isDark(scheme)) return ThemeColor::black(increased ? 0.12 : 0.07);
    return increased ? ThemeColor::white(0.05) : ThemeColor::clear();
}

ThemeGradient themeSheenGradient(ColorScheme scheme, bool accented) {
    const ThemeColor base = accented ? themeAccentSoft : ThemeColor::white(1);
    const double a = isDark(scheme) ? 0.1 : 0.55;
    return {{base.withOpacity(a), 0.0}, {base.withOpacity(a * 0.62), 0.5}, {base.withOpacity(0), 1.0}};
}

ThemeColor themeWellFill(ColorScheme scheme, ColorContrast contrast, bool emphasized) {
    const bool increased = contrast == ColorContrast::increased;
    switch (scheme) {
        case ColorScheme::light:
            return ThemeColor::black(increased ? (emphasized ? 0.1 : 0.075) : (emphasized ? 0.052 : 0.035));
        case ColorScheme::dark:
            return ThemeColor::white(increased ? (emphasized ? 0.12 : 0.085) : (emphasized ? 0.07 : 0.045));
        case ColorScheme::other: break;
    }
    return ThemeColor::black(0.045);
}

ThemeColor themeBadgeStroke(ColorScheme scheme, const SystemLook& system) {
    if (system.glassAvailable()) return ThemeColor::clear();
    return separatorColor(scheme).faded(isDark(scheme) ? 0.8 : 0.72);
}

ThemeColor themeWellBorder(ColorScheme scheme, ColorContrast contrast, const SystemLook& system) {
    if (contrast == ColorContrast::increased) return separatorColor(scheme).faded(0.9);
    if (system.glassAvailable()) return ThemeColor::clear();
    return separatorColor(scheme).faded(0.65);
}

ThemeColor themeHoverFill(ColorScheme scheme) {
    return isDark(scheme) ? ThemeColor::white(0.08) : ThemeColor::black(0.06);
}

ThemeColor themeChevronColor(ColorScheme scheme) {
    return secondaryLabelColor(scheme).faded(isDark(scheme) ? 0.93 : 0.8);
}

}  // namespace qv::panel
