// Zone tiles with adaptive frames and size cycling on repeats, end to end on the simulated desktop.

#include "windows/window_test_support.h"

namespace qv::testing {
namespace {

using Ctx = WindowManager::WindowContext;

// Fixture with both tiling switches on and a single screen, where a half is 720 pt wide,
// two-thirds 960 and one third 480. Tests add windows through the helpers, press a zone, then
// compare the frame, the recorded writes, the log lines and the stored tile state. A test that
// needs a switch off changes `settings` itself.
class WindowTilingTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        useOneScreen();  // visible (0, 25, 1440, 875)
        settings.adaptiveTilingEnabled = true;
        settings.tileSizeCyclingEnabled = true;
    }

    uint32_t target(Rect frame = Rect(200, 200, 600, 400)) { return addWindow(frame, "Target", "com.example.target"); }
    void neighbour(const Rect& frame) { addWindow(frame, "Neighbour", "com.example.neighbour"); }

    // Dereferences the optional unchecked, so it may be called just for a window the manager can
    // identify.
    WindowManager::WindowIdentifier idOf(uint32_t w) { return *manager().windowIdentifier(desktop.windowElement(w)); }

    // Presses the zone shortcut once on the window as it stands now.
    void press(uint32_t w, TileZone zone) { manager().performTileAction(zone, context(w)); }
};

struct Press {
    Rect frame;
    // Step in the size cycle: 0 is the plain tile, 1 the adaptive frame, 2 two-thirds and 3 one
    // third. With no neighbour to adapt to, step 1 drops out and the run is 0, 2, 3, 0.
    int64_t index;
    bool adaptive;
};

struct CycleCase {
    const char* name;
    std::optional<Rect> other;
    TileZone zone;
    // Order matters, because each press starts from the frame and tile state that the one before
    // it left.
    std::vector<Press> presses;
};

// Halves and thirds that are not whole are cut down, and the bottom tile is placed so that it ends
// at y = 900. The height 875 halves to 437.5: a top tile gets 437, and the bottom half starts at
// 25 + 437 = 462 with the remaining 438. Later steps keep that lower edge, as 317 + 583 and 609 +
// 291 both give 900.
TEST_F(WindowTilingTest, RepeatedPressesCycleThroughTheSizes) {
    const CycleCase cases[] = {
        {"no other window",
         std::nullopt,
         TileZone::leftHalf,
         {{Rect(0, 25, 720, 875), 0, false},
          {Rect(0, 25, 960, 875), 2, false},
          {Rect(0, 25, 480, 875), 3, false},
          {Rect(0, 25, 720, 875), 0, false}}},
        {"a neighbour on the right",
         Rect(840, 25, 600, 875),
         TileZone::leftHalf,
         {{Rect(0, 25, 840, 875), 1, true},
          {Rect(0, 25, 960, 875), 2, false},
          {Rect(0, 25, 480, 875), 3, false},
          {Rect(0, 25, 720, 875), 0, false},
          {Rect(0, 25, 840, 875), 1, true}}},
        // The adaptive frame equals the two-thirds frame, so the step after it skips two-thirds.
        {"adaptive equals two-thirds",
         Rect(960, 25, 480, 875),
         TileZone::leftHalf,
         {{Rect(0, 25, 960, 875), 1, true}, {Rect(0, 25, 480, 875), 3, false}}},
        {"the top-left quarter keeps its half height",
         std::nullopt,
         TileZone::topLeftQuarter,
         {{Rect(0, 25, 720, 437), 0, false},
          {Rect(0, 25, 960, 437), 2, false},
          {Rect(0, 25, 480, 437), 3, false},
          {Rect(0, 25, 720, 437), 0, false}}},
        {"the bottom half cycles its height",
         std::nullopt,
         TileZone::bottomHalf,
         {{Rect(0, 462, 1440, 438), 0, false},
          {Rect(0, 317, 1440, 583), 2, false},
          {Rect(0, 609, 1440, 291), 3, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs new windows: a tile state or neighbour left by the previous case would
        // turn the first press into a cycle step or change its adaptive frame.
        clearDesktop();
        if (c.other) neighbour(*c.other);
        const uint32_t w = target();
        const auto id = idOf(w);
        for (size_t i = 0; i < c.presses.size(); ++i) {
            SCOPED_TRACE("press " + std::to_string(i + 1));
            const Press& p = c.presses[i];
            // Drops the recorded writes and log lines so that the exact comparisons below see this
            // press alone. The tile state has to survive, since the next press continues from it.
            resetRecords();
            press(w, c.zone);
            EXPECT_EQ(writes(), (std::vector<Write>{pos(p.frame.origin.x, p.frame.origin.y),
                                                    size(p.frame.size.width, p.frame.size.height)}));
            EXPECT_EQ(frameOf(w), p.frame);
            // Ends the test here if no state was stored, because the next line dereferences the
            // optional.
            ASSERT_TRUE(manager().memory().tileState(id));
            const TileState state = *manager().memory().tileState(id);
            EXPECT_EQ(state.zone, c.zone);
            EXPECT_EQ(state.cycleIndex, p.index);
            EXPECT_EQ(state.isAdaptive, p.adaptive);
            EXPECT_EQ(state.lastAppliedFrame, p.frame);
            const std::string zone(rawValue(c.zone));
            // The first press finds no state and logs a fresh tile, while later ones log the step
            // number, so the text also shows which path was taken.
            const std::string expected = i == 0 ? "Tiled window to '" + zone + "' via keyboard shortcut (adaptive: " +
                                                      (p.adaptive ? "true" : "false") + ")."
                                                : "Cycled tile '" + zone + "' to step " + std::to_string(p.index) + ".";
            EXPECT_EQ(windowLines(), std::vector<std::string>{expected});
        }
    }
}

// The window passes through centred, 720, 960 and 480 wide. The fresh tile stores the centred
// frame as the saved frame and pushes it down to `previous`. If the two cycle steps pushed entries
// as well, `previous` would end as the 960 wide frame and restoring would stop in the middle of
// the cycle.
TEST_F(WindowTilingTest, AFreshTileKeepsTheFrameFromBeforeAndCycleStepsKeepTheOlderHistoryEntry) {
    const uint32_t w = target(Rect(200, 200, 600, 400));
    const auto id = idOf(w);
    manager().centerWindow(context(w), {0, 0});  // history: recent = centred frame
    const Rect centred = frameOf(w);
    press(w, TileZone::leftHalf);
    EXPECT_EQ(manager().memory().savedFrame(id), centred);
    EXPECT_EQ(manager().memory().history(id).recent, Rect(0, 25, 720, 875));
    EXPECT_EQ(manager().memory().history(id).previous, centred);
    press(w, TileZone::leftHalf);
    press(w, TileZone::leftHalf);
    // Cycle steps replace `recent` and keep `previous`, so restore returns to where the cycle began.
    EXPECT_EQ(manager().memory().history(id).recent, Rect(0, 25, 480, 875));
    EXPECT_EQ(manager().memory().history(id).previous, centred);
    EXPECT_EQ(manager().memory().savedFrame(id), centred);  // cycle steps leave it
    manager().restorePosition(context(w));
    EXPECT_EQ(frameOf(w), centred);
}

// The repeat alternates between two frames here: 840 wide up to the neighbour's left edge (step 1)
// and the plain 720 (step 0). Two-thirds and one third are not reached, so a third press is back
// at 840.
TEST_F(WindowTilingTest, WithoutSizeCyclingARepeatTogglesBetweenAdaptiveAndPlain) {
    settings.tileSizeCyclingEnabled = false;
    neighbour(Rect(840, 25, 600, 875));
    const uint32_t w = target();
    press(w, TileZone::leftHalf);
    EXPECT_EQ(frameOf(w), Rect(0, 25, 840, 875));
    resetRecords();
    press(w, TileZone::leftHalf);
    EXPECT_EQ(frameOf(w), Rect(0, 25, 720, 875));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Toggled back to default tile for 'leftHalf'."});
    resetRecords();
    press(w, TileZone::leftHalf);
    EXPECT_EQ(frameOf(w), Rect(0, 25, 840, 875));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Toggled to adaptive tile for 'leftHalf'."});
    EXPECT_EQ(manager().memory().tileState(idOf(w))->cycleIndex, 1);
}

TEST_F(WindowTilingTest, WithoutSizeCyclingOrNeighboursARepeatDoesNothing) {
    settings.tileSizeCyclingEnabled = false;
    const uint32_t w = target();
    press(w, TileZone::leftHalf);
    resetRecords();
    press(w, TileZone::leftHalf);
    press(w, TileZone::fullScreen);  // a different zone is a fresh tile
    // The records hold a leftHalf repeat and a fullScreen press, yet just one position and size
    // pair is expected. That shows the repeat wrote nothing.
    EXPECT_EQ(writes(), (std::vector<Write>{pos(0, 25), size(1440, 875)}));
    resetRecords();
    press(w, TileZone::fullScreen);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(windowLines().empty());
}

// With both switches off, a repeat is not recognised as one: it writes the same plain frame again
// and logs a fresh tile. The neighbour at x = 840 has no influence on the width.
TEST_F(WindowTilingTest, WithoutAdaptiveTilingEveryPressIsPlainUnlessCycling) {
    settings.adaptiveTilingEnabled = false;
    settings.tileSizeCyclingEnabled = false;
    neighbour(Rect(840, 25, 600, 875));
    const uint32_t w = target();
    for (int i = 0; i < 2; ++i) {
        resetRecords();
        press(w, TileZone::leftHalf);
        EXPECT_EQ(writes(), (std::vector<Write>{pos(0, 25), size(720, 875)}));
        EXPECT_EQ(windowLines(), std::vector<std::string>{"Tiled window to 'leftHalf' (adaptive disabled)."});
        EXPECT_EQ(manager().memory().tileState(idOf(w))->cycleIndex, 0);
    }
    // No neighbour lookup happens without adaptive tiling.
    const auto& reads = desktop.axCounts().reads;
    // A missing counter and a zero counter both mean that the window list was not read. The `find`
    // comes first because `at` throws on a missing key.
    EXPECT_TRUE(reads.find(ax::kWindows) == reads.end() || reads.at(ax::kWindows) == 0);

    // Cycling picks up from the state the plain presses stored. The window stands at step 0, so
    // the first press goes to two-thirds rather than tiling afresh, and step 1 is passed over
    // while adaptive tiling is off.
    settings.tileSizeCyclingEnabled = true;
    press(w, TileZone::leftHalf);
    EXPECT_EQ(frameOf(w), Rect(0, 25, 960, 875));
    press(w, TileZone::leftHalf);
    EXPECT_EQ(frameOf(w), Rect(0, 25, 480, 875));
    press(w, TileZone::leftHalf);
    EXPECT_EQ(frameOf(w), Rect(0, 25, 720, 875));
}

// Cycling is on throughout, but full screen offers no other size to step to. With adaptive tiling
// on, a repeat in place is therefore silent; with it off, the same frame is written again and the
// step stays 0.
TEST_F(WindowTilingTest, FullScreenNeverCycles) {
    const uint32_t w = target();
    press(w, TileZone::fullScreen);
    resetRecords();
    press(w, TileZone::fullScreen);  // adaptive on, in place, nothing distinct: nothing happens
    EXPECT_TRUE(writes().empty());

    settings.adaptiveTilingEnabled = false;
    press(w, TileZone::fullScreen);
    EXPECT_EQ(writes(), (std::vector<Write>{pos(0, 25), size(1440, 875)}));
    EXPECT_EQ(manager().memory().tileState(idOf(w))->cycleIndex, 0);
}

// The tile asks for 720, the window stays at 800, and the stored frame is the one asked for. Each
// repeat thus sees a window that is not where its tile says, and writes the 720 frame again
// instead of moving on to two-thirds, so the step stays 0.
TEST_F(WindowTilingTest, AWindowThatKeepsItsOwnMinimumWidthIsReseatedOnEveryRepeat) {
    sim::AppSpec app;
    app.bundleIdentifier = "com.example.wide";
    sim::WindowSpec spec;
    spec.frame = Rect(200, 200, 900, 400);
    spec.minSize = Size{800, 100};
    app.windows.push_back(spec);
    const int32_t pid = desktop.addApp(app);
    const uint32_t w = desktop.windowsOf(pid).front();

    press(w, TileZone::leftHalf);
    EXPECT_EQ(frameOf(w), Rect(0, 25, 800, 875));  // asked for 720
    for (int i = 0; i < 2; ++i) {
        resetRecords();
        press(w, TileZone::leftHalf);
        EXPECT_EQ(writes(), (std::vector<Write>{pos(0, 25), size(720, 875)}));
        EXPECT_EQ(windowLines(),
                  std::vector<std::string>{"Re-seated drifted window for 'leftHalf' (adaptive: false)."});
        EXPECT_EQ(manager().memory().tileState(idOf(w))->cycleIndex, 0);
    }
}

TEST_F(WindowTilingTest, AWindowDraggedAwayStartsAFreshTile) {
    const uint32_t w = target();
    press(w, TileZone::leftHalf);
    press(w, TileZone::leftHalf);  // two-thirds
    // A drag ends by recording the window's final frame.
    desktop.userMoveWindow(w, {300, 300});
    // Recording a frame that no longer matches the tile is what clears the state. Moving the
    // window alone does not, as the next test shows.
    manager().recordFrame(desktop.windowElement(w), frameOf(w));
    EXPECT_TRUE(logged("Cleared stale tile state for window " + std::to_string(w) + " after frame drift."));
    EXPECT_FALSE(manager().memory().tileState(idOf(w)));
    resetRecords();
    press(w, TileZone::leftHalf);
    EXPECT_EQ(frameOf(w), Rect(0, 25, 720, 875));
    // The drag changed just the origin, so the saved frame keeps the 960 by 875 size of the
    // two-thirds step.
    EXPECT_EQ(manager().memory().savedFrame(idOf(w)), Rect(300, 300, 960, 875));
    EXPECT_EQ(windowLines().back(), "Tiled window to 'leftHalf' via keyboard shortcut (adaptive: false).");
}

// The 5 pt shift leaves the tile state in place, because no frame was recorded after it. The press
// compares the window with the stored frame, puts it back at 840 wide and stays on step 1.
TEST_F(WindowTilingTest, ADriftThatWasNotRecordedIsReseatedInsteadOfStepping) {
    neighbour(Rect(840, 25, 600, 875));
    const uint32_t w = target();
    press(w, TileZone::leftHalf);  // adaptive (0, 25, 840, 875)
    desktop.userMoveWindow(w, {5, 25});
    resetRecords();
    press(w, TileZone::leftHalf);
    EXPECT_EQ(frameOf(w), Rect(0, 25, 840, 875));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Re-seated drifted window for 'leftHalf' (adaptive: true)."});
    EXPECT_EQ(manager().memory().tileState(idOf(w))->cycleIndex, 1);
}

TEST_F(WindowTilingTest, AnotherZoneReplacesTheState) {
    const uint32_t w = target();
    press(w, TileZone::leftHalf);
    press(w, TileZone::leftHalf);
    resetRecords();
    press(w, TileZone::rightHalf);
    EXPECT_EQ(frameOf(w), Rect(720, 25, 720, 875));
    EXPECT_EQ(manager().memory().tileState(idOf(w))->zone, TileZone::rightHalf);
    EXPECT_EQ(manager().memory().tileState(idOf(w))->cycleIndex, 0);
    // The frame saved is the one the window had just before the new zone, here the two-thirds left
    // tile, not the frame from before the first press.
    EXPECT_EQ(manager().memory().savedFrame(idOf(w)), Rect(0, 25, 960, 875));
}

// A refused position still lets the size through, and both results are reported. State and history
// take the requested frame whether or not the window reached it, which is why the following press
// notices the mismatch.
TEST_F(WindowTilingTest, WriteFailuresOfFreshTilesAndCycleStepsAreLoggedAndStateStillAdvances) {
    const uint32_t w = target();
    desktop.windowFaults(w).refusedWrites[ax::kPosition] = ax::kFailure;
    press(w, TileZone::leftHalf);
    EXPECT_EQ(levelOf("Tile write failed with position AXError -25200 and size AXError 0."), LogLevel::Error);
    const auto id = idOf(w);
    EXPECT_EQ(manager().memory().tileState(id)->lastAppliedFrame, Rect(0, 25, 720, 875));
    EXPECT_EQ(manager().memory().history(id).recent, Rect(0, 25, 720, 875));

    // The window did not move, so the next press re-seats (results not examined) ...
    resetRecords();
    press(w, TileZone::leftHalf);
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Re-seated drifted window for 'leftHalf' (adaptive: false)."});

    // ... and once it stands where it was put, a failing step is reported with both codes.
    desktop.windowFaults(w).refusedWrites.clear();
    // With the fault gone this press still re-seats and stays on step 0. It must come before the
    // size fault, since a step to two-thirds is taken just when the window stands on its stored
    // frame.
    press(w, TileZone::leftHalf);
    desktop.windowFaults(w).refusedWrites[ax::kSize] = ax::kCannotComplete;
    resetRecords();
    press(w, TileZone::leftHalf);
    EXPECT_EQ(levelOf("Tile cycle write failed with position AXError 0 and size AXError -25204."), LogLevel::Error);
    EXPECT_EQ(manager().memory().tileState(id)->cycleIndex, 2);
}

// A window number of zero gives nothing to file state under, so the second press cannot know about
// the first. The frame is still written, while tiles, saved frames and history stay empty.
TEST_F(WindowTilingTest, WithoutAWindowNumberEveryPressIsAFreshTileAndNothingIsStored) {
    const uint32_t w = target();
    desktop.windowFaults(w).windowNumberZero = true;
    for (int i = 0; i < 2; ++i) {
        resetRecords();
        press(w, TileZone::leftHalf);
        EXPECT_EQ(frameOf(w), Rect(0, 25, 720, 875));
        EXPECT_EQ(windowLines(),
                  std::vector<std::string>{"Tiled window to 'leftHalf' via keyboard shortcut (adaptive: false)."});
    }
    EXPECT_FALSE(manager().memory().hasTiles());
    EXPECT_FALSE(manager().memory().hasSavedFrames());
    EXPECT_FALSE(manager().memory().hasHistory());
}

struct TilingGapCase {
    const char* name;
    double inner;
    double outer;
    Rect left;
};

// Outer gaps come off both sides and one inner gap is split out before halving: (1440 - 2 * 20 -
// 10) / 2 = 695, and 875 - 40 = 835 high. For the oversized gap the limit is 875 / 2 - 1 = 436.5,
// which leaves 1440 - 873 = 567, a half of 283.5, and just 2 pt of height before the 100 pt floor
// applies.
TEST_F(WindowTilingTest, TileFramesUseSaneGaps) {
    settings.gaps.enabled = true;
    const TilingGapCase cases[] = {
        {"inner 10 outer 20", 10, 20, Rect(20, 45, 695, 835)},
        {"inner only", 10, 0, Rect(0, 25, 715, 875)},
        {"a negative outer gap is none", 10, -20, Rect(0, 25, 715, 875)},
        {"negative gaps are none", -10, -20, Rect(0, 25, 720, 875)},
        // An outer gap beyond half the screen stops 1 pt short of it; the 100 pt floor of the tile keeps
        // the rest, and the tile stays inside the visible frame.
        {"an outer gap beyond half the screen", 0, 1000, Rect(436.5, 461.5, 283.5, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.gaps.inner = c.inner;
        settings.gaps.outer = c.outer;
        clearDesktop();
        const uint32_t w = target();
        press(w, TileZone::leftHalf);
        EXPECT_EQ(frameOf(w), c.left);
        EXPECT_TRUE(Rect(0, 25, 1440, 875).contains(frameOf(w)));
    }
}

// Screens are given with y upwards from the main screen's bottom, window frames with y downwards
// from its top. The portrait screen's top is thus at 900 - 1600 = -700, and 25 pt lower its
// visible area begins. Halving 1575 gives 787 for the top, so the bottom quarter starts at -675 +
// 787 = 112 and is 788 high.
TEST_F(WindowTilingTest, TilesFollowTheScreenOfTheWindowAndItsOrientation) {
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 900, 1600), 2)});
    loop.runUntilIdle();
    // Visible frame of the portrait screen: (1440, -675, 900, 1575).
    const uint32_t w = target(Rect(1500, 0, 600, 600));
    press(w, TileZone::topHalf);
    EXPECT_EQ(frameOf(w), Rect(1440, -675, 900, 787));
    press(w, TileZone::topHalf);
    EXPECT_EQ(frameOf(w), Rect(1440, -675, 900, 1050));
    press(w, TileZone::bottomRightQuarter);
    EXPECT_EQ(frameOf(w), Rect(1890, 112, 450, 788));
}

}  // namespace
}  // namespace qv::testing
