/*
 * Answers which colour a system colour name stands for in a given appearance. A fixed table gives
 * each name four forms, and systemPaletteColor picks one of them by the scheme's two flags.
 * systemColor takes the same pick and converts it for painting, so the two cannot disagree on the
 * form. Nothing is cached or shared between calls.
 */
#include "platform/system_colors.h"

#include <cstdint>

namespace qv {

namespace {

// Splits 0xRRGGBB into channels from 0 to 1: 0x007AFF gives red 0, green 122/255 (about 0.478) and
// blue 1. Bits above the low 24 are dropped, so opacity comes from `alpha` alone.
constexpr PaletteColor hex(uint32_t rgb, double alpha = 1.0) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

struct Entry {
    // The table below fills these by position, so reordering them would silently swap appearances.
    PaletteColor light, dark, lightContrast, darkContrast;
};

Entry entry(SystemColor color) {
    switch (color) {
        // From here to the separator, the colours are pure black or white and differ in alpha
        // alone; increased contrast raises the alpha, as from 0.85 to 1 here.
        case SystemColor::label: return {hex(0, 0.85), hex(0xFFFFFF, 0.85), hex(0, 1.0), hex(0xFFFFFF, 1.0)};
        case SystemColor::secondaryLabel: return {hex(0, 0.50), hex(0xFFFFFF, 0.55), hex(0, 0.70), hex(0xFFFFFF, 0.75)};
        case SystemColor::tertiaryLabel: return {hex(0, 0.26), hex(0xFFFFFF, 0.25), hex(0, 0.50), hex(0xFFFFFF, 0.50)};
        case SystemColor::quaternaryLabel:
            return {hex(0, 0.10), hex(0xFFFFFF, 0.10), hex(0, 0.25), hex(0xFFFFFF, 0.25)};
        case SystemColor::separator: return {hex(0, 0.10), hex(0xFFFFFF, 0.10), hex(0, 0.30), hex(0xFFFFFF, 0.30)};
        case SystemColor::windowBackground: return {hex(0xECECEC), hex(0x323232), hex(0xECECEC), hex(0x323232)};
        case SystemColor::controlBackground: return {hex(0xFFFFFF), hex(0x1E1E1E), hex(0xFFFFFF), hex(0x1E1E1E)};
        case SystemColor::textBackground: return {hex(0xFFFFFF), hex(0x1E1E1E), hex(0xFFFFFF), hex(0x1E1E1E)};
        // The accent shares the blue's row, so a change to one changes both.
        case SystemColor::controlAccent:
        case SystemColor::systemBlue: return {hex(0x007AFF), hex(0x0A84FF), hex(0x0040DD), hex(0x409CFF)};
        case SystemColor::selectedContentBackground:
            return {hex(0x0063E1), hex(0x0058D0), hex(0x0040DD), hex(0x0040DD)};
        case SystemColor::systemRed: return {hex(0xFF3B30), hex(0xFF453A), hex(0xD70015), hex(0xFF6961)};
        case SystemColor::systemOrange: return {hex(0xFF9500), hex(0xFF9F0A), hex(0xC93400), hex(0xFFB340)};
        case SystemColor::systemYellow: return {hex(0xFFCC00), hex(0xFFD60A), hex(0xB25000), hex(0xFFD426)};
        case SystemColor::systemGreen: return {hex(0x28CD41), hex(0x32D74B), hex(0x248A3D), hex(0x30DB5B)};
        case SystemColor::systemGray: return {hex(0x8E8E93), hex(0x98989D), hex(0x6C6C70), hex(0xAEAEB2)};
        case SystemColor::white: return {hex(0xFFFFFF), hex(0xFFFFFF), hex(0xFFFFFF), hex(0xFFFFFF)};
        case SystemColor::black: return {hex(0), hex(0), hex(0), hex(0)};
        case SystemColor::shadow: return {hex(0), hex(0), hex(0), hex(0)};
    }
    // Reached only by a value outside the enumerators, which gets opaque black. With no default
    // case, a compiler can warn when a new enumerator lacks a row.
    return {hex(0), hex(0), hex(0), hex(0)};
}

}  // namespace

PaletteColor systemPaletteColor(SystemColor color, ColorScheme scheme) {
    const Entry e = entry(color);
    // Darkness is settled first, then contrast: systemRed with both flags set gives 0xFF6961, with
    // dark alone 0xFF453A.
    if (scheme.dark) return scheme.increasedContrast ? e.darkContrast : e.dark;
    return scheme.increasedContrast ? e.lightContrast : e.light;
}

Color systemColor(SystemColor color, ColorScheme scheme) { return systemPaletteColor(color, scheme).toColor(); }

// The names are string literals, so the pointer stays valid for the whole run and the caller must
// not free it.
const char* systemColorName(SystemColor color) {
    switch (color) {
        case SystemColor::label: return "label";
        case SystemColor::secondaryLabel: return "secondaryLabel";
        case SystemColor::tertiaryLabel: return "tertiaryLabel";
        case SystemColor::quaternaryLabel: return "quaternaryLabel";
        case SystemColor::separator: return "separator";
        case SystemColor::windowBackground: return "windowBackground";
        case SystemColor::controlBackground: return "controlBackground";
        case SystemColor::textBackground: return "textBackground";
        case SystemColor::controlAccent: return "controlAccent";
        case SystemColor::selectedContentBackground: return "selectedContentBackground";
        case SystemColor::systemBlue: return "systemBlue";
        case SystemColor::systemRed: return "systemRed";
        case SystemColor::systemOrange: return "systemOrange";
        case SystemColor::systemYellow: return "systemYellow";
        case SystemColor::systemGreen: return "systemGreen";
        case SystemColor::systemGray: return "systemGray";
        case SystemColor::white: return "white";
        case SystemColor::black: return "black";
        case SystemColor::shadow: return "shadow";
    }
    // An unknown value yields an empty string rather than null, so the result can be read without
    // a check.
    return "";
}

}  // namespace qv
