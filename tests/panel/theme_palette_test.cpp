/*
 * Pins the panel's colours for light and dark schemes, standard and increased contrast, and system
 * looks with and without glass. Well fills go through a parameterised table; the other tests
 * compare tints, label colours, borders and gradients directly. Derived opacities are written as a
 * base times a factor, so a failure points at the factor that changed.
 */
#include <gtest/gtest.h>

#include "panel/theme_palette.h"

namespace qv::panel {
namespace {

// A row of the well table. The name becomes part of the test's name, so GoogleTest needs it to be
// unique and made of letters, digits or underscores.
struct WellCase {
    const char* name;
    ColorScheme scheme;
    bool emphasized;
    ThemeColor expected;
};

class WellFillTest : public ::testing::TestWithParam<WellCase> {};

TEST_P(WellFillTest, MatchesTable) {
    const WellCase& c = GetParam();
    EXPECT_EQ(themeWellFill(c.scheme, c.emphasized), c.expected);
}

// Covers all eight combinations. ColorScheme takes dark first and increased contrast second. Wells
// darken a light scheme with black and lighten a dark one with white; in either, increased
// contrast gives the stronger fill, for example 0.075 against 0.035 for a plain light well.
INSTANTIATE_TEST_SUITE_P(
    Cells, WellFillTest,
    ::testing::Values(WellCase{"lightIncreasedEmph", ColorScheme{false, true}, true, ThemeColor::black(0.1)},
                      WellCase{"lightIncreased", ColorScheme{false, true}, false, ThemeColor::black(0.075)},
                      WellCase{"lightStandardEmph", ColorScheme{false, false}, true, ThemeColor::black(0.052)},
                      WellCase{"lightStandard", ColorScheme{false, false}, false, ThemeColor::black(0.035)},
                      WellCase{"darkIncreasedEmph", ColorScheme{true, true}, true, ThemeColor::white(0.12)},
                      WellCase{"darkIncreased", ColorScheme{true, true}, false, ThemeColor::white(0.085)},
                      WellCase{"darkStandardEmph", ColorScheme{true, false}, true, ThemeColor::white(0.07)},
                      WellCase{"darkStandard", ColorScheme{true, false}, false, ThemeColor::white(0.045)}),
    [](const auto& info) { return std::string(info.param.name); });

// The tint goes the opposite way from the wells: black on dark, white on light. In the light
// standard scheme only the opacity is compared, because at zero the colour underneath does not
// show.
TEST(ThemePalette, RootTintTable) {
    EXPECT_EQ(themeRootTint(ColorScheme{true, true}), ThemeColor::black(0.12));
    EXPECT_EQ(themeRootTint(ColorScheme{true, false}), ThemeColor::black(0.07));
    EXPECT_EQ(themeRootTint(ColorScheme{false, true}), ThemeColor::white(0.05));
    EXPECT_EQ(themeRootTint(ColorScheme{false, false}).opacity, 0.0);
}

// The rows' texts and rules keep their standard-contrast colours; increased contrast shows in its wells.
TEST(ThemePalette, LabelsKeepTheStandardContrastColours) {
    for (const bool dark : {false, true}) {
        const ColorScheme standard{dark, false}, increased{dark, true};
        EXPECT_EQ(labelColor(increased), labelColor(standard)) << dark;
        EXPECT_EQ(secondaryLabelColor(increased), secondaryLabelColor(standard)) << dark;
        EXPECT_EQ(separatorColor(increased), separatorColor(standard)) << dark;
        EXPECT_EQ(labelColor(standard), paletteColor(PaletteRole::label, standard)) << dark;
        // The counterpart to the equalities above: contrast must still make a difference
        // somewhere, and it does so in the wells.
        EXPECT_NE(themeWellFill(increased, false), themeWellFill(standard, false)) << dark;
    }
    EXPECT_EQ(labelColor(kDarkScheme), ThemeColor::white(0.85));
    EXPECT_EQ(secondaryLabelColor(kLightScheme), ThemeColor::black(0.5));
}

TEST(ThemePalette, BorderPrecedenceFollowsGlassAndContrast) {
    // The last field is the system version and the first is Reduce Transparency. Glass needs 26
    // with that setting off; the two looks below each miss one of these conditions.
    const SystemLook glass{false, false, 26};
    const SystemLook glassOffByTransparency{true, false, 26};
    const SystemLook older{false, false, 15};
    const ColorScheme light = kLightScheme, dark = kDarkScheme;
    // Borders are expected as fractions of the separator's opacity, so a new separator colour
    // moves both sides of the comparison together.
    const double sep = separatorColor(light).opacity;

    // Increased contrast keeps the well's border even where glass clears the badge ring.
    EXPECT_DOUBLE_EQ(themeWellBorder(ColorScheme{false, true}, glass).opacity, sep * 0.9);
    // In standard contrast, glass takes away both strokes. Zero is compared exactly, whereas the
    // products use a comparison that allows for rounding.
    EXPECT_EQ(themeBadgeStroke(light, glass).opacity, 0.0);
    EXPECT_EQ(themeWellBorder(light, glass).opacity, 0.0);
    // Reduce Transparency on 26 behaves like older systems.
    for (const SystemLook& look : {glassOffByTransparency, older}) {
        // Both looks must give the same strokes. The badge ring has its own factor for each
        // scheme, 0.72 in light and 0.8 in dark.
        EXPECT_DOUBLE_EQ(themeBadgeStroke(light, look).opacity, sep * 0.72);
        EXPECT_DOUBLE_EQ(themeBadgeStroke(dark, look).opacity, separatorColor(dark).opacity * 0.8);
        EXPECT_DOUBLE_EQ(themeWellBorder(light, look).opacity, sep * 0.65);
    }
}

TEST(ThemePalette, GradientsAndFixedColours) {
    const ThemeGradient lightSheen = themeSheenGradient(kLightScheme, false);
    // Guards the indexing below, which would read past the end of a shorter gradient.
    ASSERT_EQ(lightSheen.size(), 3u);
    EXPECT_DOUBLE_EQ(lightSheen[0].color.opacity, 0.55);
    // The middle stop has 62% of the first stop's opacity. The dark accent version follows the
    // same ratio: 0.1 gives 0.062.
    EXPECT_DOUBLE_EQ(lightSheen[1].color.opacity, 0.55 * 0.62);
    EXPECT_DOUBLE_EQ(lightSheen[1].location, 0.5);
    EXPECT_EQ(lightSheen[2].color.opacity, 0.0);
    const ThemeGradient darkAccent = themeSheenGradient(kDarkScheme, true);
    EXPECT_DOUBLE_EQ(darkAccent[0].color.opacity, 0.1);
    EXPECT_DOUBLE_EQ(darkAccent[1].color.opacity, 0.062);
    // Setting the opacity to 1 leaves just the base colour to compare with the accent constant.
    EXPECT_EQ(darkAccent[0].color.withOpacity(1), themeAccentSoft);

    const ThemeGradient chromeDark = themeChromeGradient(kDarkScheme);
    EXPECT_DOUBLE_EQ(chromeDark.front().color.opacity, 0.28);
    // The last stop keeps 22% of the first one's opacity: 0.28 gives 0.0616 in dark, and 0.85
    // gives 0.187 in light.
    EXPECT_DOUBLE_EQ(chromeDark.back().color.opacity, 0.28 * 0.22);
    EXPECT_DOUBLE_EQ(themeChromeGradient(kLightScheme).back().color.opacity, 0.85 * 0.22);

    EXPECT_EQ(themeAccent.toColor(), Color::rgba(0.29, 0.55, 1.0, 1.0));
    EXPECT_EQ(themeHoverFill(kDarkScheme), ThemeColor::white(0.08));
    EXPECT_EQ(themeHoverFill(kLightScheme), ThemeColor::black(0.06));
}

}  // namespace
}  // namespace qv::panel
