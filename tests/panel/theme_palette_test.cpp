#include <gtest/gtest.h>

#include "panel/theme_palette.h"

namespace qv::panel {
namespace {

struct WellCase {
    const char* name;
    ColorScheme scheme;
    ColorContrast contrast;
    bool emphasized;
    ThemeColor expected;
};

class WellFillTest : public ::testing::TestWithParam<WellCase> {};

TEST_P(WellFillTest, MatchesTable) {
    const WellCase& c = GetParam();
    EXPECT_EQ(themeWellFill(c.scheme, c.contrast, c.emphasized), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, WellFillTest,
    ::testing::Values(
        WellCase{"lightIncreasedEmph", ColorScheme::light, ColorContrast::increased, true, ThemeColor::black(0.1)},
        WellCase{"lightIncreased", ColorScheme::light, ColorContrast::increased, false, ThemeColor::black(0.075)},
        WellCase{"lightStandardEmph", ColorScheme::light, ColorContrast::standard, true, ThemeColor::black(0.052)},
        WellCase{"lightStandard", ColorScheme::light, ColorContrast::standard, false, ThemeColor::black(0.035)},
        WellCase{"darkIncreasedEmph", ColorScheme::dark, ColorContrast::increased, true, ThemeColor::white(0.12)},
        WellCase{"darkIncreased", ColorScheme::dark, ColorContrast::increased, false, ThemeColor::white(0.085)},
        WellCase{"darkStandardEmph", ColorScheme::dark, ColorContrast::standard, true, ThemeColor::white(0.07)},
        WellCase{"darkStandard", ColorScheme::dark, ColorContrast::standard, false, ThemeColor::white(0.045)},
        WellCase{"otherEmph", ColorScheme::other, ColorContrast::increased, true, ThemeColor::black(0.045)},
        WellCase{"other", ColorScheme::other, ColorContrast::standard, false, ThemeColor::black(0.045)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThemePalette, RootTintTable) {
    EXPECT_EQ(themeRootTint(ColorScheme::dark, ColorContrast::increased), ThemeColor::black(0.12));
    EXPECT_EQ(themeRootTint(ColorScheme::dark, ColorContrast::standard), ThemeColor::black(0.07));
    EXPECT_EQ(themeRootTint(ColorScheme::light, ColorContrast::increased), ThemeColor::white(0.05));
    EXPECT_EQ(themeRootTint(ColorScheme::light, ColorContrast::standard).opacity, 0.0);
    EXPECT_EQ(themeRootTint(ColorScheme::other, ColorContrast::standard).opacity, 0.0);
}

TEST(ThemePalette, BorderPrecedenceFollowsGlassAndContrast) {
    const SystemLook glass{false, false, 26};
    const SystemLook glassOffByTransparency{true, false, 26};
    const SystemLook older{false, false, 15};
    const ColorScheme light = ColorScheme::light, dark = ColorScheme::dark;
    const double sep = separatorColor(light).opacity;

    // Increased contrast keeps the well's border even where glass clears the badge ring.
    EXPECT_DOUBLE_EQ(themeWellBorder(light, ColorContrast::increased, glass).opacity, sep * 0.9);
    EXPECT_EQ(themeBadgeStroke(light, glass).opacity, 0.0);
    EXPECT_EQ(themeWellBorder(light, ColorContrast::standard, glass).opacity, 0.0);
    // Reduce Transparency on 26 behaves like older systems.
    for (const SystemLook& look : {glassOffByTransparency, older}) {
        EXPECT_DOUBLE_EQ(themeBadgeStroke(light, look).opacity, sep * 0.72);
        EXPECT_DOUBLE_EQ(themeBadgeStroke(dark, look).opacity, separatorColor(dark).opacity * 0.8);
        EXPECT_DOUBLE_EQ(themeWellBorder(light, ColorContrast::standard, look).opacity, sep * 0.65);
    }
}

TEST(ThemePalette, GradientsAndFixedColours) {
    const ThemeGradient lightSheen = themeSheenGradient(ColorScheme::light, false);
    ASSERT_EQ(lightSheen.size(), 3u);
    EXPECT_DOUBLE_EQ(lightSheen[0].color.opacity, 0.55);
    EXPECT_DOUBLE_EQ(lightSheen[1].color.opacity, 0.55 * 0.62);
    EXPECT_DOUBLE_EQ(lightSheen[1].location, 0.5);
    EXPECT_EQ(lightSheen[2].color.opacity, 0.0);
    const ThemeGradient darkAccent = themeSheenGradient(ColorScheme::dark, true);
    EXPECT_DOUBLE_EQ(darkAccent[0].color.opacity, 0.1);
    EXPECT_DOUBLE_EQ(darkAccent[1].color.opacity, 0.062);
    EXPECT_EQ(darkAccent[0].color.withOpacity(1), themeAccentSoft);

    const ThemeGradient chromeDark = themeChromeGradient(ColorScheme::dark);
    EXPECT_DOUBLE_EQ(chromeDark.front().color.opacity, 0.28);
    EXPECT_DOUBLE_EQ(chromeDark.back().color.opacity, 0.28 * 0.22);
    EXPECT_DOUBLE_EQ(themeChromeGradient(ColorScheme::light).back().color.opacity, 0.85 * 0.22);

    EXPECT_EQ(themeAccent.toColor(), Color::rgba(0.29, 0.55, 1.0, 1.0));
    EXPECT_EQ(themeHoverFill(ColorScheme::dark), ThemeColor::white(0.08));
    EXPECT_EQ(themeHoverFill(ColorScheme::light), ThemeColor::black(0.06));
}

}  // namespace
}  // namespace qv::panel
