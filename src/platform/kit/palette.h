#pragma once
// The palette: every colour a view draws, by the role it plays, for light and dark (and their increased-
// contrast forms). The platform provides the system colours (system_colors.h); the palette takes the
// label, separator and accent colours from them and keeps the program's own beside them: its accent,
// the materials of its panels, bars and windows, and the game's board and pieces.

#include "platform/panels.h"
#include "platform/system_colors.h"

namespace qv {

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

}  // namespace qv
