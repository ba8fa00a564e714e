// The palette: every role has a colour in light and in dark, the system's roles follow the platform's
// colours (increased contrast included), and the colours keep their exact components until quantised.

#include <gtest/gtest.h>

#include "platform/kit/palette.h"

namespace qv {
namespace {

// One row of the table that drives the first test: the role to look up, the text that identifies
// it when a check fails inside the loop, and the relation its light and dark colours must have.
struct RoleCase {
    PaletteRole role;
    const char* name;
    // Picks the check, not just a label: true demands that light and dark be equal, false demands
    // that they differ, so a role whose dark colour changes may need its flag changed too.
    bool sameInBothSchemes;
};

// The first test reaches a role only through its row here, so a new role needs one to be covered
// by it.
constexpr RoleCase kRoles[] = {
    {PaletteRole::label, "label", false},
    {PaletteRole::secondaryLabel, "secondaryLabel", false},
    {PaletteRole::tertiaryLabel, "tertiaryLabel", false},
    {PaletteRole::separator, "separator", false},
    {PaletteRole::systemAccent, "systemAccent", false},
    {PaletteRole::systemGreen, "systemGreen", false},
    {PaletteRole::systemOrange, "systemOrange", false},
    {PaletteRole::systemRed, "systemRed", false},
    {PaletteRole::systemYellow, "systemYellow", false},
    {PaletteRole::accent, "accent", true},
    {PaletteRole::accentSoft, "accentSoft", true},
    {PaletteRole::onAccent, "onAccent", true},
    {PaletteRole::sliderTrack, "sliderTrack", false},
    {PaletteRole::controlKnob, "controlKnob", true},
    {PaletteRole::controlKnobRing, "controlKnobRing", true},
    {PaletteRole::switchTrackOff, "switchTrackOff", false},
    {PaletteRole::raisedFill, "raisedFill", false},
    {PaletteRole::materialSecondaryLabel, "materialSecondaryLabel", false},
    {PaletteRole::materialTertiaryLabel, "materialTertiaryLabel", false},
    {PaletteRole::panelFill, "panelFill", false},
    {PaletteRole::panelGlassFill, "panelGlassFill", false},
    {PaletteRole::popoverMaterial, "popoverMaterial", false},
    {PaletteRole::glassMaterial, "glassMaterial", false},
    {PaletteRole::barMaterial, "barMaterial", false},
    {PaletteRole::hudMaterial, "hudMaterial", false},
    {PaletteRole::tourWindow, "tourWindow", false},
    {PaletteRole::tourCard, "tourCard", false},
    {PaletteRole::gameWindow, "gameWindow", false},
    {PaletteRole::gameBoard, "gameBoard", false},
    {PaletteRole::gameGrid, "gameGrid", false},
    {PaletteRole::gameCard, "gameCard", false},
    {PaletteRole::editorToolbar, "editorToolbar", true},
    {PaletteRole::editorBackdrop, "editorBackdrop", true},
};

TEST(Palette, EveryRoleHasAVisibleColourForLightAndForDark) {
    for (const RoleCase& c : kRoles) {
        const PaletteColor light = paletteColor(c.role, kLightScheme);
        const PaletteColor dark = paletteColor(c.role, kDarkScheme);
        // Strictly above zero, so a translucent fill passes and a fully transparent one fails.
        // EXPECT rather than ASSERT lets the loop go on to the remaining roles.
        EXPECT_GT(light.opacity, 0.0) << c.name;
        EXPECT_GT(dark.opacity, 0.0) << c.name;
        // Equal roles are compared as unrounded palette colours, the stricter test. Differing
        // roles are compared after toColor(), so a difference too small to survive quantising
        // counts as no difference and fails.
        if (c.sameInBothSchemes) EXPECT_EQ(light, dark) << c.name;
        else EXPECT_NE(light.toColor(), dark.toColor()) << c.name;
    }
}

TEST(Palette, TheSystemRolesAreThePlatformsColoursContrastIncluded) {
    const std::pair<PaletteRole, SystemColor> system[] = {
        {PaletteRole::label, SystemColor::label},
        {PaletteRole::secondaryLabel, SystemColor::secondaryLabel},
        {PaletteRole::tertiaryLabel, SystemColor::tertiaryLabel},
        {PaletteRole::separator, SystemColor::separator},
        {PaletteRole::systemAccent, SystemColor::controlAccent},
        {PaletteRole::systemGreen, SystemColor::systemGreen},
        {PaletteRole::systemOrange, SystemColor::systemOrange},
        {PaletteRole::systemRed, SystemColor::systemRed},
        {PaletteRole::systemYellow, SystemColor::systemYellow},
    };
    // The four schemes are each pairing of dark and increased contrast, so the nine roles give 36
    // comparisons, made on the quantised colours.
    for (const auto& [role, color] : system)
        for (const ColorScheme scheme :
             {ColorScheme{false, false}, ColorScheme{true, false}, ColorScheme{false, true}, ColorScheme{true, true}})
            EXPECT_EQ(paletteColor(role, scheme).toColor(), systemColor(color, scheme))
                << systemColorName(color) << " dark " << scheme.dark << " contrast " << scheme.increasedContrast;
    // In the light scheme, increased contrast makes the label fully opaque.
    EXPECT_EQ(paletteColor(PaletteRole::label, ColorScheme{false, true}).opacity, 1.0);
    // Compared exactly: 0.85 × 255 is 216.75, so an opacity that had passed through a byte would
    // return as 217/255, about 0.851, and fail.
    EXPECT_EQ(paletteColor(PaletteRole::label, kLightScheme).opacity, 0.85);
}

TEST(Palette, ColoursKeepTheirComponentsUntilTheyAreQuantised) {
    // Half-strength secondary text faded to 0.8 is 0.4 exactly (102 of 255), not 128/255 × 0.8 rounded.
    const PaletteColor secondary = paletteColor(PaletteRole::secondaryLabel, kLightScheme);
    // Half lies between two bytes (127.5 of 255), so only an opacity that was never rounded can
    // equal it.
    EXPECT_EQ(secondary.opacity, 0.5);
    // The shift drops the three colour bytes and leaves the alpha.
    EXPECT_EQ(secondary.faded(0.8).toColor().argb >> 24, 102u);
    // Colours given in bytes come back as those bytes.
    EXPECT_EQ(paletteColor(PaletteRole::barMaterial, kDarkScheme).toColor().argb, 0xF02C2C30u);
    // Alpha 0x99 is 153, or 0.6 of 255; comparing the whole value also catches a colour byte that
    // is off by one.
    EXPECT_EQ(paletteColor(PaletteRole::materialSecondaryLabel, kLightScheme).toColor().argb, 0x993C3C43u);
}

}  // namespace
}  // namespace qv
