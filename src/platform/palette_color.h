#pragma once
// A colour as the palette and the system colours hold it: components as doubles, so that small opacities
// survive until the painter quantises them.

#include "platform/panels.h"

namespace qv {

struct PaletteColor {
    double red = 0, green = 0, blue = 0, opacity = 0;
    static constexpr PaletteColor clear() { return {0, 0, 0, 0}; }
    static constexpr PaletteColor white(double opacity) { return {1, 1, 1, opacity}; }
    static constexpr PaletteColor black(double opacity) { return {0, 0, 0, opacity}; }
    // Components in bytes, as a picture's colours are given.
    static constexpr PaletteColor bytes(int r, int g, int b, int alpha = 255) {
        return {r / 255.0, g / 255.0, b / 255.0, alpha / 255.0};
    }
    constexpr PaletteColor withOpacity(double o) const { return {red, green, blue, o}; }
    // Multiplies the opacity, as a view's opacity modifier does over its colour.
    constexpr PaletteColor faded(double factor) const { return {red, green, blue, opacity * factor}; }
    constexpr Color toColor() const { return Color::rgba(red, green, blue, opacity); }
    bool operator==(const PaletteColor&) const = default;
};

}  // namespace qv
