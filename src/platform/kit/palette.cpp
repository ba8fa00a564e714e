/*
 * Turns a role and a scheme into a colour through one switch that keeps nothing between calls.
 * System roles hand the whole scheme to systemPaletteColor; the others either choose between a
 * light and a dark value through pick or have one value for both. Only the system roles can
 * therefore answer to anything in the scheme besides `dark`, such as increased contrast.
 */
#include "platform/kit/palette.h"

namespace qv {

namespace {

// A role with one colour for light and one for dark, whatever the contrast.
PaletteColor pick(ColorScheme scheme, PaletteColor light, PaletteColor dark) { return scheme.dark ? dark : light; }

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// role added without a colour.
PaletteColor paletteColor(PaletteRole role, ColorScheme s) {
    using C = PaletteColor;
    switch (role) {
        case PaletteRole::label: return systemPaletteColor(SystemColor::label, s);
        case PaletteRole::secondaryLabel: return systemPaletteColor(SystemColor::secondaryLabel, s);
        case PaletteRole::tertiaryLabel: return systemPaletteColor(SystemColor::tertiaryLabel, s);
        case PaletteRole::separator: return systemPaletteColor(SystemColor::separator, s);
        case PaletteRole::systemAccent: return systemPaletteColor(SystemColor::controlAccent, s);
        case PaletteRole::systemGreen: return systemPaletteColor(SystemColor::systemGreen, s);
        case PaletteRole::systemOrange: return systemPaletteColor(SystemColor::systemOrange, s);
        case PaletteRole::systemRed: return systemPaletteColor(SystemColor::systemRed, s);
        case PaletteRole::systemYellow: return systemPaletteColor(SystemColor::systemYellow, s);
        case PaletteRole::accent: return kAccentColor;
        case PaletteRole::accentSoft: return kAccentSoftColor;
        case PaletteRole::onAccent: return C::white(1);
        // A tint rather than a solid colour: black at 0.12 darkens a light panel, white at 0.2
        // lightens a dark one.
        case PaletteRole::sliderTrack: return pick(s, C::black(0.12), C::white(0.2));
        case PaletteRole::controlKnob: return C::white(1);
        case PaletteRole::controlKnobRing: return C::black(0.25);
        case PaletteRole::switchTrackOff: return pick(s, C::black(0.12), C::white(0.18));
        case PaletteRole::raisedFill: return pick(s, C::white(0.3), C::white(0.05));
        case PaletteRole::materialSecondaryLabel:
            // The last byte is the opacity: 153 of 255 is 0.6, and the 76 of the tertiary label
            // about 0.3, so the material shows through the text.
            return pick(s, C::bytes(60, 60, 67, 153), C::bytes(235, 235, 245, 153));
        case PaletteRole::materialTertiaryLabel: return pick(s, C::bytes(60, 60, 67, 76), C::bytes(235, 235, 245, 76));
        // Braced values are fractions from 0 to 1, while C::bytes takes 0 to 255; mixing the two
        // up gives a wrong colour, not an error.
        case PaletteRole::panelFill: return pick(s, {0.965, 0.965, 0.968, 0.97}, {0.157, 0.157, 0.165, 0.97});
        case PaletteRole::panelGlassFill: return pick(s, {0.985, 0.985, 0.99, 0.84}, {0.16, 0.16, 0.17, 0.86});
        case PaletteRole::popoverMaterial: return pick(s, C::bytes(242, 242, 247, 232), C::bytes(40, 40, 44, 232));
        case PaletteRole::glassMaterial: return pick(s, C::bytes(255, 255, 255, 140), C::bytes(70, 70, 76, 150));
        case PaletteRole::barMaterial: return pick(s, C::bytes(236, 236, 238, 240), C::bytes(44, 44, 48, 240));
        case PaletteRole::hudMaterial: return pick(s, C::bytes(250, 250, 252, 235), C::bytes(30, 30, 32, 230));
        case PaletteRole::tourWindow: return pick(s, C::bytes(246, 246, 248, 252), C::bytes(38, 38, 42, 252));
        case PaletteRole::tourCard: return pick(s, C::bytes(232, 232, 236, 250), C::bytes(58, 58, 62, 250));
        case PaletteRole::gameWindow: return pick(s, {0.96, 0.96, 0.97, 0.96}, {0.17, 0.17, 0.18, 0.96});
        // Black in both schemes, only denser in the dark one, where a faint tint would hardly show
        // against the window.
        case PaletteRole::gameBoard: return pick(s, C::black(0.07), C::black(0.28));
        case PaletteRole::gameGrid: return pick(s, C::white(0.10), C::white(0.05));
        case PaletteRole::gameCard: return pick(s, C::white(0.86), C::black(0.72));
        // The editor floats over the desktop in one dark look in either scheme.
        case PaletteRole::editorToolbar: return C::bytes(44, 44, 48, 235);
        case PaletteRole::editorBackdrop: return C::bytes(28, 28, 32, 236);
    }
    // Reached only by a value that names no role.
    return C::clear();
}

}  // namespace qv
