// Centre, maximize and restore, almost maximize, custom resize, size and move steps and extended tiles,
// run through the window manager on the simulated desktop.

#include <cmath>
#include <functional>

#include "foundation/rect_comparison.h"

#include "windows/window_test_support.h"

namespace qv::testing {
namespace {

using Ctx = WindowManager::WindowContext;

// Runs each window action against a single simulated screen whose visible frame is (0, 25, 1440,
// 875), and checks it through three records: the attribute writes sent, the lines logged and the
// manager's memory of frames. A test adds a window, clears the records, hands the manager a
// context built from that window's current state, and then compares. Tests that need other
// displays replace the screens themselves and let the loop go idle before they act. Expected
// frames are in window coordinates, with y growing downwards from the top of the primary screen.
class WindowActionsTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        useOneScreen();
    }
};

// ----- centre

struct CenterCase {
    const char* name;
    Rect window;
    // Only a point, because centring writes no size; the expected frame pairs it with the window's
    // original size.
    Point written;
};

TEST_F(WindowActionsTest, CentreWritesOnlyThePositionInTheMiddleOfTheVisibleFrame) {
    // The position is the visible origin plus half the leftover space: x = (1440 - 1000) / 2 = 220
    // and y = 25 + (875 - 600) / 2 = 162.5. When the window is larger the leftover is negative:
    // (1440 - 1600) / 2 = -80.
    const CenterCase cases[] = {
        {"1000 x 600", Rect(50, 60, 1000, 600), {220, 162.5}},
        {"odd sizes stay fractional", Rect(0, 25, 301, 201), {569.5, 362}},
        // Larger than the visible frame: no clamping, it reaches past both sides.
        {"larger than the screen", Rect(0, 25, 1600, 1000), {-80, -37.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t w = addWindow(c.window);
        // Clearing after the window is added keeps its setup out of the exact comparisons of
        // writes and log lines below.
        resetRecords();
        manager().centerWindow(context(w), {0, 0});
        EXPECT_EQ(writes(), std::vector<Write>{pos(c.written.x, c.written.y)});
        EXPECT_EQ(frameOf(w), Rect(c.written, c.window.size));
        const auto id = manager().windowIdentifier(desktop.windowElement(w));
        ASSERT_TRUE(id);
        // Memory is keyed by the identifier obtained from the element, so the lookup goes through
        // the window and not through the context.
        EXPECT_EQ(manager().memory().history(*id).recent, Rect(c.written, c.window.size));
        EXPECT_TRUE(windowLines().empty());
    }
}

TEST_F(WindowActionsTest, CentreWithoutContextTakesTheWindowUnderThePoint) {
    const uint32_t w = addWindow(Rect(50, 60, 1000, 600));
    resetRecords();
    // With no context the point selects the window: (300, 300) lies inside (50, 60, 1000, 600).
    // When a context is given, the point does not affect the frame.
    manager().centerWindow(std::nullopt, {300, 300});
    EXPECT_EQ(frameOf(w), Rect(220, 162.5, 1000, 600));

    resetRecords();
    // After the first call the window spans x 220 to 1220 and y 162.5 to 762.5, so this point
    // misses it.
    manager().centerWindow(std::nullopt, {1300, 850});  // over the desktop
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(logged("Center ignored because no window was found at (1300.000000, 850.000000)."));
}

TEST_F(WindowActionsTest, ThePlaceholderContextIsAWindowWithoutFrame) {
    addWindow(Rect(50, 60, 1000, 600));
    resetRecords();
    // This context is present but empty, which differs from nullopt: the manager gets no origin or
    // size to work with and must not fall back to some real window.
    const Ctx& none = manager().systemWideContext();
    EXPECT_EQ(none.pid, 0);
    EXPECT_FALSE(none.origin || none.size || none.bundleID);
    manager().centerWindow(none, {10, 20});
    manager().toggleMaximize(none, {10, 20});
    manager().almostMaximize(none, {10, 20});
    manager().customResize(none, {10, 20});
    manager().resizeStep(none, true);
    manager().moveWindowStep(ShortcutAction::tileMoveLeft, none);
    manager().applyTileAction(ShortcutAction::tileFirstThird, none);
    manager().performTileAction(TileZone::leftHalf, none);
    EXPECT_TRUE(writes().empty());
    // Eight calls give five lines. The exact comparison also proves that almost maximize, custom
    // resize and the size step stay silent for such a context.
    EXPECT_EQ(windowLines(), (std::vector<std::string>{
                                 "Center ignored because no window was found at (10.000000, 20.000000).",
                                 "Maximize/restore ignored because no window was found at (10.000000, 20.000000).",
                                 "Move window ignored — no origin/size.",
                                 "Extended tile action 'tileFirstThird' ignored — no origin/size.",
                                 "Tile ignored — no origin/size for context.",
                             }));
}

TEST_F(WindowActionsTest, CentreFailureIsLoggedAndTheIntendedFrameStillRecorded) {
    const uint32_t w = addWindow(Rect(50, 60, 1000, 600));
    // The simulated window answers this one attribute with an error and keeps its old value; other
    // attributes stay writable.
    desktop.windowFaults(w).refusedWrites[ax::kPosition] = ax::kCannotComplete;
    resetRecords();
    manager().centerWindow(context(w), {0, 0});
    EXPECT_EQ(frameOf(w), Rect(50, 60, 1000, 600));
    EXPECT_TRUE(logged("Center write failed with AXError -25204."));
    EXPECT_EQ(levelOf("Center write failed with AXError -25204."), LogLevel::Error);
    const auto id = manager().windowIdentifier(desktop.windowElement(w));
    // Memory holds the frame the manager aimed for, not the one the window ended up with, so after
    // a refused write the two differ.
    EXPECT_EQ(manager().memory().history(*id).recent, Rect(220, 162.5, 1000, 600));
}

TEST_F(WindowActionsTest, AValueThatCannotBeCreatedCountsAsAGeneralFailureAndIsNotSent) {
    const uint32_t w = addWindow(Rect(50, 60, 1000, 600));
    // The context is taken before the fault is switched on, so the calls below start from a
    // complete origin and size.
    const Ctx c = context(w);
    desktop.setValueCreationFails(true);
    resetRecords();
    manager().centerWindow(c, {0, 0});
    manager().almostMaximize(c, {0, 0});
    // The failure happens before anything is sent, so no write is recorded, yet both attributes
    // still report an error code in the log.
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(logged("Center write failed with AXError -25200."));
    EXPECT_TRUE(logged("Almost maximize write failed with position AXError -25200 and size AXError -25200."));
    const auto id = manager().windowIdentifier(desktop.windowElement(w));
    // The later action overwrote the centred frame as the most recent one: 80% of 1440 x 875 is
    // 1152 x 700, centred at x = 144 and y = 25 + 87.5.
    EXPECT_EQ(manager().memory().history(*id).recent, Rect(144, 112.5, 1152, 700));
}

// ----- maximize and restore

TEST_F(WindowActionsTest, MaximizeThenRestoreGivesBackTheExactFrame) {
    // Quarter and half points are exact in binary, so a plain equality check can show that the
    // round trip neither rounds nor snaps the frame.
    const uint32_t w = addWindow(Rect(100.25, 100.5, 800, 600));
    resetRecords();
    manager().toggleMaximize(context(w), {0, 0});
    EXPECT_EQ(writes(), (std::vector<Write>{pos(0, 25), size(1440, 875)}));
    EXPECT_EQ(frameOf(w), Rect(0, 25, 1440, 875));
    EXPECT_TRUE(logged("Maximized window " + std::to_string(w) + " on display 1."));
    const auto id = *manager().windowIdentifier(desktop.windowElement(w));
    // The session is what makes the next toggle a restore: it holds the frame to go back to, the
    // maximized frame and the display.
    ASSERT_TRUE(manager().memory().maximizeSession(id));
    EXPECT_EQ(manager().memory().maximizeSession(id)->restoreFrame, Rect(100.25, 100.5, 800, 600));
    EXPECT_EQ(manager().memory().maximizeSession(id)->displayID, 1u);

    resetRecords();
    manager().toggleMaximize(context(w), {0, 0});
    EXPECT_EQ(writes(), (std::vector<Write>{pos(100.25, 100.5), size(800, 600)}));
    EXPECT_EQ(frameOf(w), Rect(100.25, 100.5, 800, 600));
    EXPECT_TRUE(logged("Restored window " + std::to_string(w) + " on display 1."));
    // Restoring ends the session, so a further toggle would maximize again.
    EXPECT_FALSE(manager().memory().maximizeSession(id));
    EXPECT_EQ(manager().memory().history(id).recent, Rect(100.25, 100.5, 800, 600));
    // The restore is recorded like any other change, which pushes the maximized frame into the
    // previous slot.
    EXPECT_EQ(manager().memory().history(id).previous, Rect(0, 25, 1440, 875));
}

struct GapCase {
    const char* name;
    bool enabled;
    double outerGap;
    Rect maximized;
};

TEST_F(WindowActionsTest, MaximizedFrameUsesTheOuterGapOnlyWhenGapsAreOn) {
    // The outer gap is taken from all four sides: with 12 the frame starts at (0 + 12, 25 + 12)
    // and measures 1440 - 24 by 875 - 24. The oversized gap is held at 875 / 2 - 1 = 436.5, which
    // leaves 1440 - 873 = 567 by 875 - 873 = 2.
    const GapCase cases[] = {
        {"gaps on", true, 12, Rect(12, 37, 1416, 851)},
        {"gaps off ignore the gap", false, 12, Rect(0, 25, 1440, 875)},
        {"fractional gap", true, 7.5, Rect(7.5, 32.5, 1425, 860)},
        {"negative gap counts as none", true, -20, Rect(0, 25, 1440, 875)},
        // More than half the visible height: the gap stops 1 pt short of it, leaving a 2 pt high window
        // inside the visible frame instead of a negative height.
        {"gap beyond half the screen", true, 5000, Rect(436.5, 461.5, 567, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both gap settings are assigned for every row, since the settings object outlives a
        // single pass of the loop.
        settings.gaps.enabled = c.enabled;
        settings.gaps.outer = c.outerGap;
        const uint32_t w = addWindow(Rect(100, 100, 800, 600));
        resetRecords();
        manager().toggleMaximize(context(w), {0, 0});
        EXPECT_EQ(writes(), (std::vector<Write>{pos(c.maximized.origin.x, c.maximized.origin.y),
                                                size(c.maximized.size.width, c.maximized.size.height)}));
    }
}

TEST_F(WindowActionsTest, AWindowThatRefusesTheMaximizedSizeMaximizesAgainOnEveryToggle) {
    sim::AppSpec app;
    app.bundleIdentifier = "com.example.fixed";
    sim::WindowSpec spec;
    spec.frame = Rect(100, 100, 700, 500);
    // The simulated application caps what it accepts: a request for 1440 x 875 ends as 800 x 600
    // although the write itself goes through.
    spec.maxSize = Size{800, 600};
    app.windows.push_back(spec);
    const int32_t pid = desktop.addApp(app);
    const uint32_t w = desktop.windowsOf(pid).front();
    const auto id = *manager().windowIdentifier(desktop.windowElement(w));

    manager().toggleMaximize(context(w), {0, 0});
    EXPECT_EQ(frameOf(w), Rect(0, 25, 800, 600));  // the application kept its limit
    // The window is at (0, 25, 800, 600) while the session expects (0, 25, 1440, 875). They do not
    // match, so the toggle reads the window as not maximized and does not restore.
    manager().toggleMaximize(context(w), {0, 0});
    EXPECT_TRUE(logged("Maximized window " + std::to_string(w) + " on display 1."));
    EXPECT_FALSE(logged("Restored window " + std::to_string(w) + " on display 1."));
    // The new session restores to where the window was when this toggle ran.
    EXPECT_EQ(manager().memory().maximizeSession(id)->restoreFrame, Rect(0, 25, 800, 600));
}

TEST_F(WindowActionsTest, AWindowMovedSinceMaximizingIsMaximizedAgainAndThenRestoresTheMovedFrame) {
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    manager().toggleMaximize(context(w), {0, 0});
    // Two points off in x is beyond the one point tolerance, so the existing session no longer
    // counts as current.
    desktop.userMoveWindow(w, {2, 25});
    manager().toggleMaximize(context(w), {0, 0});
    EXPECT_EQ(frameOf(w), Rect(0, 25, 1440, 875));
    manager().toggleMaximize(context(w), {0, 0});
    // The second maximize replaced the session, so the restore goes to the moved frame and the
    // first one, (100, 100, 800, 600), is gone.
    EXPECT_EQ(frameOf(w), Rect(2, 25, 1440, 875));
}

TEST_F(WindowActionsTest, AWindowWithinOnePointOfItsMaximizedFrameRestores) {
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    manager().toggleMaximize(context(w), {0, 0});
    // One point off on both axes is still inside the tolerance, so this toggle restores. Together
    // with the two point case above it pins down the limit.
    desktop.userMoveWindow(w, {1, 26});
    manager().toggleMaximize(context(w), {0, 0});
    EXPECT_EQ(frameOf(w), Rect(100, 100, 800, 600));
}

TEST_F(WindowActionsTest, MaximizedOnOneDisplayThenDraggedToAnotherMaximizesThere) {
    // Screens are given with y growing upwards from the primary's bottom edge, unlike window
    // frames. The second screen's top is therefore at 900 - 1080 = -180 in window coordinates, and
    // its visible frame starts 25 lower, at -155.
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1920, 1080), 2)});
    // Lets the work queued by the screen change finish, so the manager acts on the new
    // arrangement.
    loop.runUntilIdle();
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    manager().toggleMaximize(context(w), {0, 0});
    desktop.userMoveWindow(w, {1500, 25});
    resetRecords();
    manager().toggleMaximize(context(w), {0, 0});
    // Screen 2 is 180 pt taller: its visible frame starts 180 pt above the primary's top edge.
    EXPECT_EQ(frameOf(w), Rect(1440, -155, 1920, 1055));
    EXPECT_TRUE(logged("Maximized window " + std::to_string(w) + " on display 2."));
}

TEST_F(WindowActionsTest, MaximizeDropsTheTileStateAndNeedsAWindowNumber) {
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    // A half tile leaves a tile state behind, which the maximize below has to clear; otherwise the
    // window would count as tiled and maximized at once.
    manager().performTileAction(TileZone::leftHalf, context(w));
    const auto id = *manager().windowIdentifier(desktop.windowElement(w));
    ASSERT_TRUE(manager().memory().tileState(id));
    manager().toggleMaximize(context(w), {0, 0});
    EXPECT_FALSE(manager().memory().tileState(id));

    const uint32_t anonymous = addWindow(Rect(200, 200, 600, 400), "Anonymous", "com.example.other");
    // Without a window number there is no identifier. Maximize cannot do without one, because its
    // session is stored under it, so it stops before writing.
    desktop.windowFaults(anonymous).windowNumberZero = true;
    resetRecords();
    manager().toggleMaximize(context(anonymous), {0, 0});
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(levelOf("Maximize/restore could not identify the target window."), LogLevel::Error);
    // Centre, almost maximize and custom resize still run; nothing is recorded for the window.
    manager().centerWindow(context(anonymous), {0, 0});
    // The centring still works from the context alone: x = (1440 - 600) / 2 = 420 and y = 25 +
    // (875 - 400) / 2 = 262.5.
    EXPECT_EQ(frameOf(anonymous), Rect(420, 262.5, 600, 400));
    const size_t before = manager().memory().historyCount();
    manager().almostMaximize(context(anonymous), {0, 0});
    manager().customResize(context(anonymous), {0, 0});
    EXPECT_EQ(manager().memory().historyCount(), before);
}

TEST_F(WindowActionsTest, MaximizeWriteFailuresAreLoggedAndTheSessionStands) {
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    // Only the size is refused, so the position write takes effect and the window ends up at the
    // maximized origin with its old size.
    desktop.windowFaults(w).refusedWrites[ax::kSize] = ax::kFailure;
    resetRecords();
    manager().toggleMaximize(context(w), {0, 0});
    // A failure of one attribute does not stop the other: both writes are attempted, and the log
    // line reports both codes, with 0 for success.
    EXPECT_EQ(writes().size(), 2u);
    EXPECT_EQ(frameOf(w), Rect(0, 25, 800, 600));
    EXPECT_TRUE(logged("Maximize write failed with position AXError 0 and size AXError -25200."));
    const auto id = *manager().windowIdentifier(desktop.windowElement(w));
    // Session and history keep the intended full frame and are not rolled back to the partly
    // applied one.
    EXPECT_EQ(manager().memory().maximizeSession(id)->maximizedFrame, Rect(0, 25, 1440, 875));
    EXPECT_EQ(manager().memory().history(id).recent, Rect(0, 25, 1440, 875));
}

// ----- almost maximize and custom resize

struct FractionCase {
    const char* name;
    double width;
    double height;
    Rect written;
};

TEST_F(WindowActionsTest, AlmostMaximizeCentresAFractionOfTheVisibleFrame) {
    // Each fraction is held between 0.05 and 1 on its own axis, and the result is centred. For 0.0
    // and -1.0 that gives 1440 * 0.05 = 72 by 875 * 0.05 = 43.75, placed at x = (1440 - 72) / 2 =
    // 684 and y = 25 + (875 - 43.75) / 2 = 440.625. NaN on the width leaves the height fraction
    // untouched.
    const FractionCase cases[] = {
        {"defaults", 0.8, 0.8, Rect(144, 112.5, 1152, 700)},
        {"uneven", 0.5, 1.0, Rect(360, 25, 720, 875)},
        {"a stored 5.0 counts as the whole frame", 5.0, 5.0, Rect(0, 25, 1440, 875)},
        {"a stored 0 counts as the smallest fraction", 0.0, -1.0, Rect(684, 440.625, 72, 43.75)},
        {"not a number counts as the whole frame", std::nan(""), 0.8, Rect(0, 112.5, 1440, 700)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.almostMaximize.width = c.width;
        settings.almostMaximize.height = c.height;
        const uint32_t w = addWindow(Rect(100, 100, 800, 600));
        resetRecords();
        manager().almostMaximize(context(w), {0, 0});
        EXPECT_EQ(writes(), (std::vector<Write>{pos(c.written.origin.x, c.written.origin.y),
                                                size(c.written.size.width, c.written.size.height)}));
        EXPECT_TRUE(windowLines().empty());
    }
}

struct CustomCase {
    const char* name;
    Rect window;
    double fraction;
    Rect written;
};

TEST_F(WindowActionsTest, CustomResizeWritesTheSizeFirstAndKeepsTheTopLeftInsideTheVisibleFrame) {
    // At 0.6 the new size is 864 x 525, so the origin may lie between 0 and 1440 - 864 = 576 in x,
    // and between 25 and 900 - 525 = 375 in y. A window at x = 1000 is pulled to 576, while one at
    // (100, 100) fits and stays. A fraction of 5.0 is held at 1, which leaves (0, 25) as the only
    // origin that fits.
    const CustomCase cases[] = {
        {"stays where it is", Rect(100, 100, 800, 600), 0.6, Rect(100, 100, 864, 525)},
        {"pulled left to the right edge", Rect(1000, 100, 300, 300), 0.6, Rect(576, 100, 864, 525)},
        {"pulled up to the bottom edge", Rect(100, 700, 300, 100), 0.6, Rect(100, 375, 864, 525)},
        {"moved down from above the top", Rect(100, 0, 300, 300), 0.6, Rect(100, 25, 864, 525)},
        {"moved right from beyond the left", Rect(-50, 100, 300, 300), 0.6, Rect(0, 100, 864, 525)},
        {"a stored 5.0 pins it to the top-left corner", Rect(300, 300, 300, 300), 5.0, Rect(0, 25, 1440, 875)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.customResizeWidthPercent = c.fraction;
        settings.customResizeHeightPercent = c.fraction;
        const uint32_t w = addWindow(c.window);
        resetRecords();
        manager().customResize(context(w), {0, 0});
        // The order is the reverse of maximize and almost maximize: size first, then position. The
        // vector comparison is ordered, so swapping the writes fails here.
        EXPECT_EQ(writes(), (std::vector<Write>{size(c.written.size.width, c.written.size.height),
                                                pos(c.written.origin.x, c.written.origin.y)}));
        EXPECT_EQ(frameOf(w), c.written);
    }
}

TEST_F(WindowActionsTest, CustomResizeFailureReportsThePositionCodeFirst) {
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    desktop.windowFaults(w).refusedWrites[ax::kSize] = ax::kFailure;
    resetRecords();
    manager().customResize(context(w), {0, 0});
    // The message names the position before the size even though the size is written first, so the
    // codes must not be read in write order.
    EXPECT_EQ(levelOf("Custom resize write failed with position AXError 0 and size AXError -25200."), LogLevel::Error);
}

TEST_F(WindowActionsTest, AlmostMaximizeAndCustomResizeEndSilentlyWithoutAWindow) {
    resetRecords();
    // No window has been added, so the lookup at the point finds nothing and both actions return
    // without a message of their own.
    manager().almostMaximize(std::nullopt, {700, 400});
    manager().customResize(std::nullopt, {700, 400});
    EXPECT_TRUE(writes().empty());
    // The lookup itself may log. A line passes only if it begins with that call's name: rfind with
    // start 0 is a prefix test, because it can match at index 0 and nowhere else.
    for (const auto& line : windowLines()) EXPECT_EQ(line.rfind("AXUIElementCopyElementAtPosition", 0), 0u) << line;
}

// ----- size steps

struct StepCase {
    const char* name;
    Rect window;
    bool larger;
    Rect written;
};

TEST_F(WindowActionsTest, SizeStepsGrowOrShrinkAboutTheCentreWithinTheVisibleFrame) {
    // A step is 5% of the visible frame, 72 x 43.75, with half of it on each side: growing moves x
    // from 100 to 64 and y from 100 to 78.125. At the left edge the origin would be 10 - 36 = -26,
    // so it moves to 0 and the width stays 472. At the right edge 964 + 492 = 1456 passes 1440, so
    // the width is cut to 476 and the origin stays.
    const StepCase cases[] = {
        {"larger by 72 x 43.75", Rect(100, 100, 800, 600), true, Rect(64, 78.125, 872, 643.75)},
        {"smaller", Rect(100, 100, 800, 600), false, Rect(136, 121.875, 728, 556.25)},
        {"a full window is written again unchanged", Rect(0, 25, 1440, 875), true, Rect(0, 25, 1440, 875)},
        // At the minimum the size stays and the window drifts half a step right and up.
        {"smaller at 100 x 100", Rect(500, 400, 100, 100), false, Rect(536, 378.125, 100, 100)},
        {"pushed back in at the left edge", Rect(10, 100, 400, 300), true, Rect(0, 78.125, 472, 343.75)},
        {"cut at the right edge", Rect(1000, 100, 420, 300), true, Rect(964, 78.125, 476, 343.75)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t w = addWindow(c.window);
        resetRecords();
        manager().resizeStep(context(w), c.larger);
        EXPECT_EQ(writes(), (std::vector<Write>{pos(c.written.origin.x, c.written.origin.y),
                                                size(c.written.size.width, c.written.size.height)}));
        const auto id = *manager().windowIdentifier(desktop.windowElement(w));
        // The remembered frame is the one after clamping, the same values as were written.
        EXPECT_EQ(manager().memory().history(id).recent, c.written);
        EXPECT_TRUE(windowLines().empty());
    }
}

// ----- move steps

struct MoveCase {
    const char* name;
    Rect screen;  // screen coordinates
    Rect window;
    ShortcutAction action;
    // Empty means the step must neither write nor log, which covers both a window already at the
    // edge and an action that is not a move.
    std::optional<Point> written;
};

TEST_F(WindowActionsTest, MoveStepsAreFivePercentHeldBetween20And80Points) {
    // The step is 5% of the visible side along the direction of travel, held between 20 and 80:
    // 300 gives 15, raised to 20, and 2560 gives 128, lowered to 80. For the height, 875 * 0.05 =
    // 43.75 drops to 43. The target is then clamped: from y = 280 a step down would reach 323, but
    // 900 - 600 = 300 is the lowest position that fits.
    const MoveCase cases[] = {
        {"300 wide: 20", Rect(0, 0, 300, 900), Rect(100, 100, 100, 100), ShortcutAction::tileMoveRight,
         Point{120, 100}},
        {"1440 wide: 72", Rect(0, 0, 1440, 900), Rect(100, 100, 800, 600), ShortcutAction::tileMoveRight,
         Point{172, 100}},
        {"2560 wide: 80", Rect(0, 0, 2560, 1440), Rect(100, 100, 800, 600), ShortcutAction::tileMoveRight,
         Point{180, 100}},
        {"875 high: 43", Rect(0, 0, 1440, 900), Rect(100, 100, 800, 600), ShortcutAction::tileMoveDown,
         Point{100, 143}},
        {"left", Rect(0, 0, 1440, 900), Rect(100, 100, 800, 600), ShortcutAction::tileMoveLeft, Point{28, 100}},
        {"up stops at the visible top", Rect(0, 0, 1440, 900), Rect(100, 35, 800, 600), ShortcutAction::tileMoveUp,
         Point{100, 25}},
        {"already at the left edge", Rect(0, 0, 1440, 900), Rect(0, 100, 800, 600), ShortcutAction::tileMoveLeft,
         std::nullopt},
        {"down to the bottom edge", Rect(0, 0, 1440, 900), Rect(100, 280, 800, 600), ShortcutAction::tileMoveDown,
         Point{100, 300}},
        // Clamping both axes pulls a window that hangs below the visible frame back up on a sideways move.
        {"pulled back in on the other axis", Rect(0, 0, 1440, 900), Rect(100, 500, 800, 600),
         ShortcutAction::tileMoveRight, Point{172, 300}},
        {"wider than the screen: left edge wins", Rect(0, 0, 1440, 900), Rect(-100, 100, 1600, 600),
         ShortcutAction::tileMoveRight, Point{0, 100}},
        {"not a move action", Rect(0, 0, 1440, 900), Rect(100, 100, 800, 600), ShortcutAction::centerWindow,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced for every row because the step depends on the screen size; the loop then has to
        // go idle before the window is added and moved.
        desktop.setScreens({screenAt(c.screen, 1)});
        loop.runUntilIdle();
        const uint32_t w = addWindow(c.window);
        resetRecords();
        manager().moveWindowStep(c.action, context(w));
        if (!c.written) {
            EXPECT_TRUE(writes().empty());
            EXPECT_TRUE(windowLines().empty());
            continue;
        }
        // A move sends the position alone, so the window's size is never touched, even when it is
        // wider than the screen.
        EXPECT_EQ(writes(), std::vector<Write>{pos(c.written->x, c.written->y)});
        char line[160];
        // The expected line uses %f with its six decimals, matching the manager's format, so 172
        // appears as 172.000000.
        std::snprintf(line, sizeof line, "Moved window '%s' to (%f, %f).", rawValue(c.action), c.written->x,
                      c.written->y);
        EXPECT_EQ(windowLines(), std::vector<std::string>{line});
    }
}

// ----- extended tiles

struct TileCase {
    ShortcutAction action;
    Rect written;
};

TEST_F(WindowActionsTest, ExtendedTilesWritePositionThenSizeAndLogTheAction) {
    // Inner edges fall on whole points and the last part takes the remainder. A third of 875 is
    // 291.67, cut to 291: the last row starts at 25 + 2 * 291 = 607 and gets 900 - 607 = 293. The
    // top half gets 437 of 437.5. Maximize height keeps the window's own x and width, so it
    // depends on the starting frame.
    const TileCase cases[] = {
        {ShortcutAction::tileCenterHalf, Rect(360, 25, 720, 875)},
        {ShortcutAction::tileLastThird, Rect(960, 25, 480, 875)},
        {ShortcutAction::tileCenterTwoThirds, Rect(240, 25, 960, 875)},
        {ShortcutAction::tileTopRightSixth, Rect(960, 25, 480, 437)},
        {ShortcutAction::tileBottomRightBlock, Rect(480, 316, 960, 584)},
        {ShortcutAction::tileBottomRowThird, Rect(0, 607, 1440, 293)},
        {ShortcutAction::tileMaximizeHeight, Rect(100, 25, 800, 875)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.action));
        const uint32_t w = addWindow(Rect(100, 100, 800, 600));
        resetRecords();
        manager().applyTileAction(c.action, context(w));
        EXPECT_EQ(writes(), (std::vector<Write>{pos(c.written.origin.x, c.written.origin.y),
                                                size(c.written.size.width, c.written.size.height)}));
        EXPECT_EQ(windowLines(),
                  std::vector<std::string>{std::string("Applied extended tile '") + rawValue(c.action) + "'."});
        const auto id = *manager().windowIdentifier(desktop.windowElement(w));
        EXPECT_EQ(manager().memory().history(id).recent, c.written);
        EXPECT_FALSE(manager().memory().tileState(id));  // extended tiles keep no tile state
    }
}

TEST_F(WindowActionsTest, ExtendedTilesUseSaneGapsAndTurnOnPortraitScreens) {
    // A portrait display to the right of the primary: 900 x 1600, visible (1440, -675, 900, 1575).
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 900, 1600), 2)});
    loop.runUntilIdle();
    const uint32_t landscape = addWindow(Rect(100, 100, 800, 600));
    const uint32_t portrait = addWindow(Rect(1500, 0, 600, 600), "Tall", "com.example.tall");

    settings.gaps.enabled = true;
    settings.gaps.inner = 10;
    settings.gaps.outer = 20;
    manager().applyTileAction(ShortcutAction::tileFirstThird, context(landscape));
    // The outer gap comes off at the screen edge and half the inner gap at the shared edge: 480 -
    // 20 - 5 = 455 wide, and 875 - 40 = 835 high.
    EXPECT_EQ(frameOf(landscape), Rect(20, 45, 455, 835));
    manager().applyTileAction(ShortcutAction::tileFirstThird, context(portrait));
    // The thirds run along the longer side here: 1575 / 3 = 525, less 20 and 5, is 500 high, while
    // the width is 900 - 40 = 860.
    EXPECT_EQ(frameOf(portrait), Rect(1460, -655, 860, 500));  // the top third on a portrait screen

    // A negative outer gap must not push tiles beyond the visible frame.
    settings.gaps.outer = -40;
    manager().applyTileAction(ShortcutAction::tileFirstThird, context(landscape));
    // The outer gap counts as 0 while the inner gap still applies: 480 - 5 = 475.
    EXPECT_EQ(frameOf(landscape), Rect(0, 25, 475, 875));
    settings.gaps.enabled = false;
    // Starts from the frame left by the previous tile, so y = 25 and height 875 carry over and
    // only x and the width change.
    manager().applyTileAction(ShortcutAction::tileMaximizeWidth, context(landscape));
    EXPECT_EQ(frameOf(landscape), Rect(0, 25, 1440, 875));
}

TEST_F(WindowActionsTest, AnActionWithoutExtendedFrameIsLoggedAndLeavesTheWindowAlone) {
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    resetRecords();
    // Although named like a tile, this action has no extended frame; half tiles are requested
    // through performTileAction with a zone.
    manager().applyTileAction(ShortcutAction::tileLeft, context(w));
    manager().applyTileAction(ShortcutAction::centerWindow, context(w));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(windowLines(),
              (std::vector<std::string>{"applyTileAction called with unhandled action 'tileLeft'.",
                                        "applyTileAction called with unhandled action 'centerWindow'."}));
}

TEST_F(WindowActionsTest, ExtendedTileWritesAreNotExaminedButTheFrameIsRecorded) {
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    desktop.windowFaults(w).refusedWrites[ax::kPosition] = ax::kFailure;
    desktop.windowFaults(w).refusedWrites[ax::kSize] = ax::kFailure;
    resetRecords();
    manager().applyTileAction(ShortcutAction::tileLastThird, context(w));
    EXPECT_EQ(writes().size(), 2u);
    // The line says "Applied" even though both writes were refused, so it confirms that the tile
    // was requested and not that the window moved.
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Applied extended tile 'tileLastThird'."});
    const auto id = *manager().windowIdentifier(desktop.windowElement(w));
    EXPECT_EQ(manager().memory().history(id).recent, Rect(960, 25, 480, 875));
}

// ----- displays with a Dock and a display above the primary

struct ArrangedCase {
    const char* name;
    Rect window;
    // Each row carries its own call, so one loop can run actions with different signatures.
    std::function<void(WindowManager&, const Ctx&)> action;
    Rect expected;
};

TEST_F(WindowActionsTest, ActionsFollowTheVisibleFrameOfTheWindowsDisplay) {
    // The primary has its Dock on the left (visible (80, 25, 1360, 875)); a second display stands to the
    // right and 300 pt higher, with a 50 pt Dock at its bottom (visible (1440, -399, 1280, 949)).
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1, 80, sim::DockEdge::left),
                        screenAt(Rect(1440, 300, 1280, 1024), 2, 50, sim::DockEdge::bottom)});
    loop.runUntilIdle();
    using M = WindowManager;
    // The rows use the default settings. On the raised display custom resize gives 1280 * 0.6 =
    // 768 by 949 * 0.6 = 569.4, and the bottom at 550 pulls y up to 550 - 569.4 = -19.4. For the
    // sixth, 1280 / 3 is cut to 426, so the last column starts at 1440 + 852 = 2292 and is 428
    // wide. On the primary a step left of 68 would reach 32, but the Dock stops it at 80.
    const ArrangedCase cases[] = {
        {"centre on the primary", Rect(100, 100, 800, 600),
         [](M& m, const Ctx& c) {
             m.centerWindow(c, {0, 0});
         },
         Rect(360, 162.5, 800, 600)},
        {"right half on the primary", Rect(100, 100, 800, 600),
         [](M& m, const Ctx& c) { m.performTileAction(TileZone::rightHalf, c); }, Rect(760, 25, 680, 875)},
        {"a move step stops at the Dock", Rect(100, 100, 800, 600),
         [](M& m, const Ctx& c) { m.moveWindowStep(ShortcutAction::tileMoveLeft, c); }, Rect(80, 100, 800, 600)},
        {"centre on the raised display", Rect(1600, -300, 600, 400),
         [](M& m, const Ctx& c) {
             m.centerWindow(c, {0, 0});
         },
         Rect(1780, -124.5, 600, 400)},
        {"maximize on the raised display", Rect(1600, -300, 600, 400),
         [](M& m, const Ctx& c) {
             m.toggleMaximize(c, {0, 0});
         },
         Rect(1440, -399, 1280, 949)},
        {"almost maximize on the raised display", Rect(1600, -300, 600, 400),
         [](M& m, const Ctx& c) {
             m.almostMaximize(c, {0, 0});
         },
         Rect(1568, -304.1, 1024, 759.2)},
        {"custom resize pulled up from the bottom edge", Rect(1600, 400, 600, 100),
         [](M& m, const Ctx& c) {
             m.customResize(c, {0, 0});
         },
         Rect(1600, -19.4, 768, 569.4)},
        {"left half on the raised display", Rect(1600, -300, 600, 400),
         [](M& m, const Ctx& c) { m.performTileAction(TileZone::leftHalf, c); }, Rect(1440, -399, 640, 949)},
        {"bottom-right sixth on the raised display", Rect(1600, -300, 600, 400),
         [](M& m, const Ctx& c) { m.applyTileAction(ShortcutAction::tileBottomRightSixth, c); },
         Rect(2292, 75, 428, 475)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearDesktop();
        const uint32_t w = addWindow(c.window);
        c.action(manager(), context(w));
        // Values such as 759.2 and -304.1 have no exact binary form, so these frames are compared
        // with a tiny tolerance instead of equality.
        EXPECT_TRUE(approximatelyEquals(frameOf(w), c.expected, 1e-9)) << describe(frameOf(w));
    }
}

// ----- no screens

TEST_F(WindowActionsTest, WithoutScreensNothingIsWritten) {
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    // Taken while a screen still exists, so the context has a valid origin and size and the
    // missing screens are the only reason for the actions to stop.
    const Ctx c = context(w);
    desktop.setScreens({});
    loop.runUntilIdle();
    resetRecords();
    manager().centerWindow(c, {0, 0});
    manager().toggleMaximize(c, {0, 0});
    manager().almostMaximize(c, {0, 0});
    manager().customResize(c, {0, 0});
    manager().resizeStep(c, true);
    manager().moveWindowStep(ShortcutAction::tileMoveLeft, c);
    manager().applyTileAction(ShortcutAction::tileFirstThird, c);
    manager().performTileAction(TileZone::leftHalf, c);
    EXPECT_TRUE(writes().empty());
    // A missing screen ends every one of these actions silently, unlike a missing origin or size,
    // which several of them log.
    EXPECT_TRUE(windowLines().empty());
    // With no screen to supply a refresh rate, the interval falls back to that of 60 Hz.
    EXPECT_DOUBLE_EQ(manager().minRefreshInterval(), 1.0 / 60.0);
}

}  // namespace
}  // namespace qv::testing
