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
    EXPECT_FALSE(initial.windowGapsEnabled);
    EXPECT_EQ(initial.innerGap, 0);
    EXPECT_EQ(initial.outerGap, 0);
    EXPECT_EQ(initial.almostMaximizeWidthPercent, 0.8);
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
    EXPECT_TRUE(now.windowGapsEnabled);
    EXPECT_EQ(now.innerGap, 10);
    EXPECT_EQ(now.outerGap, -4);
    EXPECT_EQ(now.almostMaximizeWidthPercent, 5.0);
    EXPECT_EQ(now.almostMaximizeHeightPercent, 0.7);
    EXPECT_EQ(now.customResizeWidthPercent, 0.3);
    EXPECT_EQ(now.customResizeHeightPercent, 0.4);
    EXPECT_FALSE(now.adaptiveTilingEnabled);
    EXPECT_FALSE(now.tileSizeCyclingEnabled);
    EXPECT_EQ(now.blacklistedBundleIDs, (std::set<std::string>{"com.example.editor", "com.example.mail"}));
}

}  // namespace
}  // namespace qv
