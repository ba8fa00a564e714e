// The window manager reads its settings from the settings model afresh at every action.

#include <gtest/gtest.h>

#include "layouts/custom_layout_store.h"
#include "platform/sim/sim_services.h"
#include "platform/user_defaults.h"
#include "settings/app_settings.h"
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

}  // namespace
}  // namespace qv
