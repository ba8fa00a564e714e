// The window manager reads its settings from the settings model afresh at every action.

#include <gtest/gtest.h>

#include "layouts/custom_layout_store.h"
#include "platform/sim/sim_services.h"
#include "platform/shared/user_defaults.h"
#include "settings/app_settings.h"
#include "windows/window_gaps.h"
#include "windows/window_manager.h"

namespace qv {
namespace {

TEST(WindowSettings, TheSourceReadsTheSettingsModelEachTimeItIsAsked) {
    InMemoryUserDefaults defaults;
    sim::SimLoginItems loginItems;
    CustomLayoutStore layouts(defaults, [] { return 700000000.0; });
    AppSettings model(defaults, loginItems, layouts);
    const WindowManager::SettingsSource source = WindowManager::readingFrom(model);

    const WindowManager::Settings initial = source();
    EXPECT_FALSE(initial.gaps.enabled);
    EXPECT_EQ(initial.gaps.inner, 0);
    EXPECT_EQ(initial.gaps.outer, 0);
    EXPECT_EQ(initial.almostMaximize.width, 0.8);
    EXPECT_EQ(initial.customResizeHeightPercent, 0.6);
    EXPECT_TRUE(initial.adaptiveTilingEnabled);
    EXPECT_TRUE(initial.tileSizeCyclingEnabled);
    EXPECT_TRUE(initial.blacklistedBundleIDs.empty());

    model.setWindowGapsEnabled(true);
    model.setInnerGap(10);
    model.setOuterGap(-4);  // stored as it is; the actions hold it to something usable
    model.setAlmostMaximizeWidthPercent(5.0);
    model.setAlmostMaximizeHeightPercent(0.7);
    model.setCustomResizeWidthPercent(0.3);
    model.setCustomResizeHeightPercent(0.4);
    model.setAdaptiveTilingEnabled(false);
    model.setTileSizeCyclingEnabled(false);
    model.setBlacklistedBundleIDs({"com.example.editor", "com.example.mail"});

    const WindowManager::Settings now = source();
    EXPECT_TRUE(now.gaps.enabled);
    EXPECT_EQ(now.gaps.inner, 10);
    EXPECT_EQ(now.gaps.outer, -4);
    EXPECT_EQ(now.almostMaximize.width, 5.0);
    EXPECT_EQ(now.almostMaximize.height, 0.7);
    EXPECT_EQ(now.customResizeWidthPercent, 0.3);
    EXPECT_EQ(now.customResizeHeightPercent, 0.4);
    EXPECT_FALSE(now.adaptiveTilingEnabled);
    EXPECT_FALSE(now.tileSizeCyclingEnabled);
    EXPECT_EQ(now.blacklistedBundleIDs, (std::set<std::string>{"com.example.editor", "com.example.mail"}));
}

// Throwing reads the gaps as stored; tiling, layouts and tab groups hold them to the screen. Both give
// nothing while gaps are off, whatever is stored.
TEST(WindowGaps, OffGivesNothingAndOnlyTheScreenBoundReadingHoldsAHugeGap) {
    const Rect visible(0, 25, 1000, 600);
    struct Case {
        const char* name;
        WindowGaps gaps;
        double activeInner, activeOuter, innerWithin, outerWithin;
    };
    const Case cases[] = {
        {"off", {false, 10, 20}, 0, 0, 0, 0},
        {"on", {true, 10, 20}, 10, 20, 10, 20},
        {"huge", {true, 5000, 700}, 5000, 700, 299, 299},  // half the 600-pt side, less a point
        {"negative", {true, -8, -4}, -8, -4, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.gaps.activeInner(), c.activeInner);
        EXPECT_EQ(c.gaps.activeOuter(), c.activeOuter);
        EXPECT_EQ(c.gaps.innerWithin(visible), c.innerWithin);
        EXPECT_EQ(c.gaps.outerWithin(visible), c.outerWithin);
    }
}

// The almost-maximized frame every path cuts: 80 % of each side by default, centred, as the fractions give
// it; in whole points (size and offset rounded down) only where the caller asks; a stored fraction a window
// cannot take is held to (0, 1].
TEST(AlmostMaximizeFractions, CentredFractionsOfTheVisibleFrameInWholePointsOnlyWhereAsked) {
    using Rounding = AlmostMaximizeFractions::Rounding;
    struct Case {
        const char* name;
        Rect visible;
        AlmostMaximizeFractions fractions;
        Rounding rounding;
        Rect frame;
    };
    const Case cases[] = {
        {"the default", Rect(0, 25, 1440, 875), {}, Rounding::none, Rect(144, 112.5, 1152, 700)},
        {"the default in whole points", Rect(0, 25, 1440, 875), {}, Rounding::wholePoints, Rect(144, 112, 1152, 700)},
        {"fractional", Rect(100, 0, 1001, 777), {0.75, 0.5}, Rounding::none, Rect(225.125, 194.25, 750.75, 388.5)},
        {"fractional in whole points", Rect(100, 0, 1001, 777), {0.75, 0.5}, Rounding::wholePoints, Rect(225, 194, 750, 388)},
        {"out of range", Rect(0, 0, 1000, 500), {1.5, 0}, Rounding::none, Rect(0, 237.5, 1000, 25)},
        {"a second screen", Rect(1440, -200, 1080, 1920), {0.5, 0.5}, Rounding::none, Rect(1710, 280, 540, 960)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fractions.frameIn(c.visible, c.rounding), c.frame);
    }
}

}  // namespace
}  // namespace qv
