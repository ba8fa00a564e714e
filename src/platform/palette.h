#pragma once
// The palette: every colour a view draws, by the role it plays, for light and dark (and their increased-
// contrast forms). The platform provides the system colours (system_colors.h); the palette takes the
// label, separator and accent colours from them and keeps the program's own beside them: its accent,
// the materials of its panels, bars and windows, and the game's board and pieces. Colours keep their
// components as doubles so that small opacities survive until the painter quantises them.

#include "platform/panels.h"
#include "platform/system_colors.h"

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

// The program's own accent and its pale form, the same in light and dark.
inline constexpr PaletteColor kAccentColor{0.29, 0.55, 1.0, 1.0};
inline constexpr PaletteColor kAccentSoftColor{0.716, 0.82, 1.0, 1.0};

enum class PaletteRole {
    // Text and rules: the system's label colours.
    label,
    secondaryLabel,
    tertiaryLabel,
    separator,
    // The system's colours for what is chosen, done and needs attention.
    systemAccent,
    systemGreen,
    systemOrange,
    systemRed,
    systemYellow,
    // The program's own accent and its pale form (the settings panel, its badges and the game).
    accent,
    accentSoft,
    // Text on an accent or a coloured tile.
    onAccent,
    // The settings panel's controls: a slider's track and its knob with the knob's ring, a switch's track
    // when off, and the fill of a badge's disc, a modifier chip and a text field's box.
    sliderTrack,
    controlKnob,
    controlKnobRing,
    switchTrackOff,
    raisedFill,
    // The labels over a translucent material (the layout picker).
    materialSecondaryLabel,
    materialTertiaryLabel,
    // Backgrounds: the settings panel's (opaque, and over glass), the popover material and glass of the
    // layout picker, the tab bar's title-bar material and the heads-up material of a dragged tab, the
    // tour's window and its raised cards, the game's window, board, grid and cards, and the custom-layout
    // editor's toolbar and the backdrop it darkens the desktop with.
    panelFill,
    panelGlassFill,
    popoverMaterial,
    glassMaterial,
    barMaterial,
    hudMaterial,
    tourWindow,
    tourCard,
    gameWindow,
    gameBoard,
    gameGrid,
    gameCard,
    editorToolbar,
    editorBackdrop,
};

// The colour of a role in a scheme.
PaletteColor paletteColor(PaletteRole role, ColorScheme scheme);
// A system colour as the palette holds it, before the painter quantises it.
PaletteColor systemPaletteColor(SystemColor color, ColorScheme scheme);

}  // namespace qv
