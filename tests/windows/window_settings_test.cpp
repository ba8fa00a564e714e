// The window manager reads its settings from the settings model afresh at every action.

#include <gtest/gtest.h>

#include <fstream>

#include "layouts/custom_layout_store.h"
#include "platform/shared/bounded_json.h"
#include "platform/sim/sim_services.h"
#include "platform/shared/user_defaults.h"
#include "settings/app_settings.h"
#include "settings/settings_snapshot.h"
#include "test_folder.h"
#include "windows/window_gaps.h"
#include "windows/window_manager.h"
#include "windows/window_test_support.h"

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
        {"fractional in whole points",
         Rect(100, 0, 1001, 777),
         {0.75, 0.5},
         Rounding::wholePoints,
         Rect(225, 194, 750, 388)},
        {"out of range", Rect(0, 0, 1000, 500), {1.5, 0}, Rounding::none, Rect(0, 237.5, 1000, 25)},
        {"a second screen", Rect(1440, -200, 1080, 1920), {0.5, 0.5}, Rounding::none, Rect(1710, 280, 540, 960)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fractions.frameIn(c.visible, c.rounding), c.frame);
    }
}

// Stored numbers as a settings file spells them, and the same numbers in a backup's settings: each loads or
// is imported as it is, beyond the panel's sliders too; only a number the program cannot use is held (one
// that is not finite: the default; a negative gap: none). What the actions make of a gap too large for the
// screen is held where they write the frame: the window keeps some room on it.
struct StoredNumbersCase {
    const char* name;
    const char* inner;  // the numbers as the file spells them
    const char* outer;
    const char* almostWidth;
    double innerRead, outerRead, almostWidthRead;
    bool importable;  // a backup that holds them can be read
    Rect leftHalf;    // the frame a left-half tile writes on (0, 25, 1440, 875)
    Rect maximized;
    int told;  // log lines naming the outer gap as the file loads
};

class StoredNumbersTest : public testing::WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        useOneScreen();  // visible (0, 25, 1440, 875)
    }

    // The frames a left-half tile and a maximize write with the settings as they stand.
    std::pair<Rect, Rect> framesWith(const AppSettings& model) {
        settings = WindowManager::readingFrom(model)();
        clearDesktop();
        const uint32_t tiled = addWindow(Rect(200, 200, 600, 400), "Tiled", "com.example.tiled");
        manager().performTileAction(TileZone::leftHalf, context(tiled));
        const uint32_t maximized = addWindow(Rect(300, 300, 500, 300), "Maximized", "com.example.maximized");
        manager().toggleMaximize(context(maximized), {0, 0});
        return {frameOf(tiled), frameOf(maximized)};
    }

    int linesNaming(const std::string& key) const {
        int n = 0;
        for (const auto& r : logs->records()) n += r.message.find(key) != std::string::npos;
        return n;
    }

    sim::SimLoginItems loginItems_;
};

TEST_F(StoredNumbersTest, LoadAndImportAsStoredAndOnlyTheFrameIsHeldToTheScreen) {
    const StoredNumbersCase cases[] = {
        {"within the sliders", "10", "12", "0.7", 10, 12, 0.7, true, Rect(12, 37, 703, 851), Rect(12, 37, 1416, 851),
         0},
        {"beyond the sliders", "16", "20", "5.0", 16, 20, 5.0, true, Rect(20, 45, 692, 835), Rect(20, 45, 1400, 835),
         0},
        {"negative", "-8", "-4", "-0.5", 0, 0, -0.5, true, Rect(0, 25, 720, 875), Rect(0, 25, 1440, 875), 1},
        {"not finite", "1e400", "1e400", "1e400", 0, 0, 0.8, false, Rect(0, 25, 720, 875), Rect(0, 25, 1440, 875), 1},
        // Half the visible frame's shorter side less a point: what leaves the window room on the screen.
        {"absurd", "1e9", "1e9", "1e9", 1e9, 1e9, 1e9, true, Rect(436.5, 461.5, 100, 100), Rect(436.5, 461.5, 567, 2),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string members = std::string(R"("windowGapsEnabled": true, "innerGap": )") + c.inner +
                                    R"(, "outerGap": )" + c.outer + R"(, "almostMaximizeWidthPercent": )" +
                                    c.almostWidth;

        // Loaded from a settings file written by hand.
        const test::TestFolder folder("stored-numbers");
        std::ofstream(folder.path() / "defaults.json") << "{" << members << "}";
        logs->clear();
        FileUserDefaults stored(folder.path() / "defaults.json");
        CustomLayoutStore layouts(stored, [] { return 700000000.0; });
        const AppSettings loaded(stored, loginItems_, layouts);
        EXPECT_EQ(loaded.innerGap(), c.innerRead);
        EXPECT_EQ(loaded.outerGap(), c.outerRead);
        EXPECT_EQ(loaded.almostMaximizeWidthPercent(), c.almostWidthRead);
        EXPECT_EQ(linesNaming("outerGap"), c.told);
        const auto [tiledAfterLoad, maximizedAfterLoad] = framesWith(loaded);
        EXPECT_EQ(tiledAfterLoad, c.leftHalf) << describe(tiledAfterLoad);
        EXPECT_EQ(maximizedAfterLoad, c.maximized) << describe(maximizedAfterLoad);

        // Imported from a backup's settings into the defaults of a first start.
        InMemoryUserDefaults fresh;
        CustomLayoutStore freshLayouts(fresh, [] { return 700000000.0; });
        AppSettings imported(fresh, loginItems_, freshLayouts);
        const auto backup = parseBoundedJson("{" + members + "}");
        ASSERT_EQ(backup.is_discarded(), !c.importable);
        if (!c.importable) continue;  // the backup cannot be read: nothing is imported
        imported.applySnapshot(AppSettingsSnapshot::fromJson(backup, imported), imported.unifiedFavorites());
        EXPECT_EQ(imported.innerGap(), c.innerRead);
        EXPECT_EQ(imported.outerGap(), c.outerRead);
        EXPECT_EQ(imported.almostMaximizeWidthPercent(), c.almostWidthRead);
        const auto [tiledAfterImport, maximizedAfterImport] = framesWith(imported);
        EXPECT_EQ(tiledAfterImport, c.leftHalf) << describe(tiledAfterImport);
        EXPECT_EQ(maximizedAfterImport, c.maximized) << describe(maximizedAfterImport);
    }
}

}  // namespace
}  // namespace qv
