/*
 * Works out the panel's colours and gradients from the colour scheme, some of them also from
 * whether the system offers glass. Label, separator and attention colours come from the palette,
 * while fills, tints and sheens are mostly black or white at a chosen opacity.
 */
#include "panel/theme_palette.h"

namespace qv::panel {

namespace {
bool isDark(ColorScheme s) { return s.dark; }
// Clears the increased contrast flag, so colours taken through here differ only between light and
// dark.
ThemeColor standard(PaletteRole role, ColorScheme s) { return paletteColor(role, ColorScheme{s.dark, false}); }
}  // namespace

ThemeColor labelColor(ColorScheme s) { return standard(PaletteRole::label, s); }
ThemeColor secondaryLabelColor(ColorScheme s) { return standard(PaletteRole::secondaryLabel, s); }
ThemeColor separatorColor(ColorScheme s) { return standard(PaletteRole::separator, s); }
ThemeColor themeAttention(ColorScheme s) { return standard(PaletteRole::systemOrange, s); }

ThemeGradient themeChromeGradient(ColorScheme scheme) {
    const double a = isDark(scheme) ? 0.28 : 0.85;
    // The second stop keeps 22 % of the first: 0.85 falls to 0.187 in light, 0.28 to about 0.062
    // in dark.
    return {{ThemeColor::white(a), 0.0}, {ThemeColor::white(a * 0.22), 1.0}};
}

ThemeColor themeRootTint(ColorScheme scheme) {
    const bool increased = scheme.increasedContrast;
    if (isDark(scheme)) return ThemeColor::black(increased ? 0.12 : 0.07);
    return increased ? ThemeColor::white(0.05) : ThemeColor::clear();
}

ThemeGradient themeSheenGradient(ColorScheme scheme, bool accented) {
    const ThemeColor base = accented ? themeAccentSoft : ThemeColor::white(1);
    const double a = isDark(scheme) ? 0.1 : 0.55;
    // The last stop is the same base at zero opacity, so only the opacity changes along the way;
    // in light it runs 0.55, 0.341, 0.
    return {{base.withOpacity(a), 0.0}, {base.withOpacity(a * 0.62), 0.5}, {base.withOpacity(0), 1.0}};
}

ThemeColor themeWellFill(ColorScheme scheme, bool emphasized) {
    const bool increased = scheme.increasedContrast;
    if (isDark(scheme)) return ThemeColor::white(increased ? (emphasized ? 0.12 : 0.085) : (emphasized ? 0.07 : 0.045));
    return ThemeColor::black(increased ? (emphasized ? 0.1 : 0.075) : (emphasized ? 0.052 : 0.035));
}

ThemeColor themeBadgeStroke(ColorScheme scheme, const SystemLook& system) {
    if (system.glassAvailable()) return ThemeColor::clear();
    return separatorColor(scheme).faded(isDark(scheme) ? 0.8 : 0.72);
}

ThemeColor themeWellBorder(ColorScheme scheme, const SystemLook& system) {
    // Tested before glass, so increased contrast keeps a border even where glass would otherwise
    // remove it.
    if (scheme.increasedContrast) return separatorColor(scheme).faded(0.9);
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
