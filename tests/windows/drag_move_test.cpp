// The live drag move on the simulated desktop: following the pointer, pacing, snapping, the tab-bar
// clamp, tile zones and the drop, raising on another display, the enhanced interface and the starts that
// find no window.

#include "windows/drag_test_support.h"

namespace qv::testing {
namespace {

using Kind = CursorManager::CursorKind;

// Runs moves against simulated windows and checks the resulting frames, the accessibility writes,
// the log and the cursor. A move goes through beginMove, which takes the target, collects
// neighbour frames and turns the enhanced interface off, then updateMove for each pointer event,
// and endMove, which gives everything back; move() in the fixture plays such a drag in steps.
// Snapping is also tested directly through MoveDrag::snapOrigin, which needs no running move. The
// order of calls matters: a second start or a failed write ends the running move early, and later
// updates must then do nothing.
class DragMoveTest : public DragTest {};

TEST_F(DragMoveTest, TheWindowFollowsThePointerAndIsRecordedAtTheRelease) {
    const uint32_t w = addApp(Rect(200, 200, 600, 400), "com.example.editor");
    // The pointer travels (200, 100), and the window's origin goes from (200, 200) to (400, 300)
    // by the same amount. The four steps give four position writes, so the pacing holds none of
    // them back, and the size isn't written at all.
    move(w, {300, 300}, {500, 400}, 4);
    EXPECT_EQ(frameOf(w), Rect(400, 300, 600, 400));
    EXPECT_EQ(writesOf(ax::kPosition), 4);
    EXPECT_EQ(writesOf(ax::kSize), 0);
    EXPECT_TRUE(logged("Move target acquired at origin (200.000000, 200.000000)."));
    EXPECT_FALSE(wm().move().isRunning());
    EXPECT_EQ(wm().move().targetPID(), 0);

    EXPECT_EQ(wm().memory().history(*wm().windowIdentifier(desktop.windowElement(w))).recent, Rect(400, 300, 600, 400));

    EXPECT_EQ(cursors.history().front(), qv::CursorKind::closedHand);
    EXPECT_EQ(cursors.current(), qv::CursorKind::arrow);
}

TEST_F(DragMoveTest, PositionWritesKeepToTheDisplaysRefreshInterval) {
    // Events come 1 ms apart, so an interval of 16.7 ms is over at the 17th event, giving about 59
    // writes in a second. At 8.3 ms it is the 9th event and about 111 writes. The ranges leave
    // room on both sides of these figures.
    struct Case {
        double refresh;
        int fewest, most;  // writes in one second of 1000 drag events
    } cases[] = {{1.0 / 60.0, 55, 61},
                 {1.0 / 120.0, 105, 121},
                 // A slower display still moves windows at 60 per second: the pace is never above 1/60 s.
                 {1.0 / 30.0, 55, 61}};
    const uint32_t w = addApp(Rect(200, 200, 600, 400), "com.example.editor");
    for (const auto& c : cases) {
        desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1, 0, sim::DockEdge::bottom, c.refresh)});
        loop.runUntilIdle();
        // The manager has to take in the new screen before the move begins, or the row would run
        // at the pace of the one before.
        wm().handleDisplayReconfiguration();
        // Each row drags the window 300 pt to the right, so it is put back first. The records are
        // cleared after that, leaving just the writes of the drag to be counted.
        desktop.userMoveWindow(w, {200, 200});
        desktop.resetAXRecords();

        wm().beginMove(context(w), {300, 300});
        for (int i = 1; i <= 1000; ++i) {
            loop.advance(0.001);
            wm().updateMove({300 + i * 0.3, 300});
        }
        wm().endMove();
        EXPECT_GE(writesOf(ax::kPosition), c.fewest) << c.refresh;
        EXPECT_LE(writesOf(ax::kPosition), c.most) << c.refresh;
    }
}

TEST_F(DragMoveTest, TheFirstEventIsWrittenAndOneWithinTheIntervalOnlySetsTheCursor) {
    const uint32_t w = addApp(Rect(200, 200, 600, 400), "com.example.editor");
    wm().beginMove(context(w), {300, 300});
    wm().updateMove({310, 300});  // no time has passed: written all the same
    EXPECT_EQ(writesOf(ax::kPosition), 1);
    cursors.clearHistory();
    // 5 ms after the first write is inside the interval of 1/60 s. The 12 ms that follow make it
    // 17 ms, just past it.
    loop.advance(0.005);
    wm().updateMove({320, 300});
    EXPECT_EQ(writesOf(ax::kPosition), 1);
    EXPECT_EQ(cursors.history(), std::vector<qv::CursorKind>{qv::CursorKind::closedHand});
    loop.advance(0.012);
    wm().updateMove({330, 300});
    EXPECT_EQ(writesOf(ax::kPosition), 2);
    // The origin follows from the whole distance since the start, 200 + 30, so the skipped event
    // at 320 leaves no error behind.
    EXPECT_EQ(frameOf(w).origin, Point(230, 200));
    wm().endMove();
}

// One call of snapOrigin with the settings it runs under. The members from gaps on have defaults,
// so a row names them only when it departs from plain snapping with no gaps.
struct SnapCase {
    const char* name;
    std::vector<Rect> neighbours;
    Point proposed;
    Size size;
    Point expected;
    // Compared as a whole list: an empty one asserts that no neighbour snap was logged, which also
    // holds for rows that snap to the screen alone.
    std::vector<std::string> logs;  // the W2W lines, in order
    bool gaps = false;
    double innerGap = 0, outerGap = 0;
    bool edges = true, windows = true;
};

TEST_F(DragMoveTest, TheOriginSnapsToScreenEdgesAndNeighboursWithinEightPoints) {
    const Rect C(800, 200, 400, 400);
    // A distance of 7.9 pt snaps and exactly 8 doesn't. Closeness to the bare edge is enough, and
    // the gap is added afterwards: a right edge at 395 + 400 = 795 is 5 pt from the neighbour at
    // 800, and with a gap of 10 the window lands at 800 − 10 − 400 = 390. That is why a huge gap
    // can carry a window far beyond 8 pt, from x = 3 to 436.5. The order of neighbours beats
    // distance: the edge at 800 wins over one at 797, only 2 pt away.
    const SnapCase cases[] = {
        {"left edge 7.9 pt away", {}, {7.9, 300}, {400, 300}, {0, 300}, {}},
        {"left edge exactly 8 pt away", {}, {8, 300}, {400, 300}, {8, 300}, {}},
        {"left edge just past", {}, {-5, 300}, {400, 300}, {0, 300}, {}},
        {"right edge", {}, {1045, 300}, {400, 300}, {1040, 300}, {}},
        {"top of the visible frame", {}, {300, 30}, {400, 300}, {300, 25}, {}},
        {"bottom of the visible frame", {}, {300, 597}, {400, 300}, {300, 600}, {}},
        {"outer gap kept at the screen edge", {}, {3, 300}, {400, 300}, {10, 300}, {}, true, 10, 10},
        {"screen snapping off", {}, {3, 300}, {400, 300}, {3, 300}, {}, false, 0, 0, false},
        {"right edge meets a neighbour's left edge",
         {C},
         {395, 250},
         {400, 300},
         {400, 250},
         {"W2W snap X: right→left of cached[0] at x=800"}},
        {"inner gap kept before a neighbour",
         {C},
         {395, 250},
         {400, 300},
         {390, 250},
         {"W2W snap X: right→left of cached[0] at x=800"},
         true,
         10,
         0},
        {"left edge meets a neighbour's right edge",
         {C},
         {1204, 250},
         {200, 300},
         {1200 + 10, 250},
         {"W2W snap X: left→right of cached[0] at x=1200"},
         true,
         10,
         0},
        {"tops aligned after a side snap",
         {C},
         {395, 205},
         {400, 300},
         {400, 200},
         {"W2W snap X: right→left of cached[0] at x=800"}},
        {"bottoms aligned when the tops are apart",
         {C},
         {395, 302},
         {400, 300},
         {400, 300},
         {"W2W snap X: right→left of cached[0] at x=800"}},
        {"no vertical overlap, no horizontal pull", {Rect(800, 560, 400, 100)}, {395, 250}, {400, 300}, {395, 250}, {}},
        {"the first neighbour in cache order wins",
         {C, Rect(797, 100, 300, 500)},
         {395, 250},
         {400, 300},
         {400, 250},
         {"W2W snap X: right→left of cached[0] at x=800"}},
        {"bottom meets a neighbour's top, left edges aligned",
         {Rect(300, 600, 400, 200)},
         {303, 295},
         {400, 300},
         {300, 300},
         {"W2W snap Y: bottom→top of cached[0] at y=600"}},
        {"both axes on screen edges: neighbours not looked at",
         {Rect(403, 30, 300, 300)},
         {3, 28},
         {400, 300},
         {0, 25},
         {}},
        {"X on the screen edge, Y on a neighbour, X not aligned",
         {Rect(100, 500, 400, 200)},
         {3, 195},
         {400, 300},
         {0, 200},
         {"W2W snap Y: bottom→top of cached[0] at y=500"}},
        {"window snapping off", {C}, {395, 250}, {400, 300}, {395, 250}, {}, false, 0, 0, true, false},
        // Stored gaps beyond half the visible frame's shorter side (875 / 2 − 1) are held there, as for tiles.
        {"a huge outer gap held at the screen edge", {}, {3, 300}, {400, 300}, {436.5, 300}, {}, true, 0, 5000},
        {"a huge outer gap at the bottom", {}, {300, 597}, {400, 300}, {300, 900 - 436.5 - 300}, {}, true, 0, 5000},
        {"a huge inner gap held before a neighbour",
         {C},
         {395, 250},
         {400, 300},
         {800 - 436.5 - 400, 250},
         {"W2W snap X: right→left of cached[0] at x=800"},
         true,
         5000,
         0},
    };
    // The visible frame starts below a 25 pt menu bar, so the top edge in the rows is y = 25 and
    // the bottom is 900.
    const std::vector<Rect> visible{Rect(0, 25, 1440, 875)};
    for (const auto& c : cases) {
        settings.gaps.enabled = c.gaps;
        settings.gaps.inner = c.innerGap;
        settings.gaps.outer = c.outerGap;
        settings.snapToEdgesEnabled = c.edges;
        settings.smartWindowSnapEnabled = c.windows;
        // Without this the lines of earlier rows would be compared again.
        logs->clear();
        EXPECT_EQ(MoveDrag::snapOrigin(c.proposed, c.size, visible, c.neighbours, settings), c.expected) << c.name;
        std::vector<std::string> w2w;
        for (const auto& line : windowLines())
            if (line.rfind("W2W", 0) == 0) w2w.push_back(line);
        EXPECT_EQ(w2w, c.logs) << c.name;
    }
}

// The first screen alone would put the window at 1440 − 6 = 1434, and it is the closer match; the
// result of 1440 shows that the later screen overrides it.
TEST_F(DragMoveTest, OfTwoScreensMatchingAnAxisTheLaterOneWins) {
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    const std::vector<Rect> visible{Rect(0, 25, 1440, 875), Rect(1440, 25, 1440, 875)};
    // Its right edge is 2 pt from the first screen's right edge, its left edge 4 pt from the second's left.
    EXPECT_EQ(MoveDrag::snapOrigin({1436, 300}, {6, 300}, visible, {}, settings), Point(1440, 300));
}

TEST_F(DragMoveTest, NothingIsCachedWhenBothWindowSnappingAndTilingAreOff) {
    settings.smartWindowSnapEnabled = false;
    settings.windowTilingEnabled = false;
    addApp(Rect(800, 200, 400, 400), "com.example.neighbour");
    const uint32_t w = addApp(Rect(100, 200, 400, 300), "com.example.editor");
    wm().beginMove(context(w), {200, 300});
    // With both features off nothing needs the other windows' frames, so the start neither stores
    // nor logs them. Snapping to the screen's edges doesn't depend on the cache and still works
    // below.
    EXPECT_TRUE(wm().move().neighbours().empty());
    EXPECT_EQ(linesStartingWith("Move cached"), 0);
    EXPECT_EQ(linesStartingWith("  cached["), 0);
    loop.advance(kFrame);
    // The pointer goes 103 pt to the left, so the proposed x is 100 − 103 = −3, which is within
    // reach of the edge at 0.
    wm().updateMove({97, 300});  // the window's left edge lands 3 pt right of the screen's
    EXPECT_EQ(frameOf(w).origin, Point(0, 200));
    wm().endMove();
}

TEST_F(DragMoveTest, TheNeighboursAreCachedOnceAndLoggedByName) {
    addApp(Rect(800, 200, 400, 400), "com.example.neighbour");
    const uint32_t w = addApp(Rect(100, 200, 400, 300), "com.example.editor");
    wm().beginMove(context(w), {200, 300});
    // The dragged window itself is not in the list; otherwise it could snap to its own old frame.
    EXPECT_EQ(wm().move().neighbours(), std::vector<Rect>{Rect(800, 200, 400, 400)});
    EXPECT_TRUE(logged("Move cached 1 neighboring windows for snap/tiling."));
    EXPECT_TRUE(logged("  cached[0] com.example.neighbour frame=(800, 200, 400×400)"));
    // Dragging snaps against the cache and reads no other window.
    desktop.resetAXRecords();
    loop.advance(kFrame);
    // The pointer travels 296 pt, which puts the right edge at 100 + 296 + 400 = 796, and the
    // neighbour's left edge at 800 pulls it the last 4 pt.
    wm().updateMove({496, 300});
    EXPECT_EQ(frameOf(w).origin, Point(400, 200));
    EXPECT_EQ(desktop.axCounts().total(), 3);  // the size read, the position value and its write
    wm().endMove();
}

TEST_F(DragMoveTest, AGroupedWindowStaysClearOfItsBar) {
    const uint32_t w = addApp(Rect(100, 100, 600, 400), "com.example.editor");
    WindowManager::TabGroupGeometry group;
    // The callback captures group by reference, so assigning a new geometry below changes what the
    // manager is told at the next move.
    wm().tabGroupOfWindow = [&](const WindowManager::WindowIdentifier&) { return std::optional(group); };

    // Bar on top: content from y = 100; a snap to the screen's top (25) would cross it.
    group = {Rect(100, 70, 600, 430), TabBarPosition::top, 30};
    // The drag asks for y = 100 − 90 = 10. The bar takes the group's first 30 pt, from 70 to 100,
    // and the window is held at 100.
    move(w, {300, 300}, {300, 210}, 3);
    EXPECT_EQ(frameOf(w).origin.y, 100);

    // Bar on the right: the window's right edge stops at the content's right edge (700).
    desktop.userMoveWindow(w, {100, 100});
    group = {Rect(100, 100, 630, 400), TabBarPosition::right, 30};
    // The group ends at 730 and its bar is 30 pt wide, so the content ends at 700, where the
    // window's right edge already is. The drag to the left that follows is free, since the limit
    // holds on the bar's side alone.
    move(w, {300, 300}, {500, 300}, 3);
    EXPECT_EQ(frameOf(w).origin.x, 100);
    move(w, {300, 300}, {250, 300}, 3);
    EXPECT_EQ(frameOf(w).origin.x, 50);

    // The limit is the line between bar and content: 400 − 28 = 372 for a bar at the bottom, and 0
    // + 28 for one on the left.
    EXPECT_EQ(WindowManager::tabBarLimit({Rect(0, 0, 500, 400), TabBarPosition::bottom, 28}),
              (TabBarLimit{ResizeEdge::bottom, 372}));
    EXPECT_EQ(WindowManager::tabBarLimit({Rect(0, 0, 500, 400), TabBarPosition::left, 28}),
              (TabBarLimit{ResizeEdge::left, 28}));
}

TEST_F(DragMoveTest, AContextWithoutASizeFindsItsStartScreenAsA100PointSquare) {
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    const uint32_t w = addApp(Rect(1380, 100, 800, 400), "com.example.editor");
    auto c = context(w);
    // Without a size the start screen has to be found from the origin and an assumed square, here
    // x = 1380 to 1480.
    c.size.reset();
    wm().beginMove(c, {1400, 200});
    EXPECT_EQ(wm().move().startScreen()->displayNumber, 1u);  // 60 of 100 pt on the first screen
    wm().endMove();
    // The real frame lies mostly on the second screen: the window changed screens and is raised.
    EXPECT_EQ(actionsOf(ax::kActionRaise), 1);
}

TEST_F(DragMoveTest, DroppingOnAnotherScreenRaisesFocusesAndActivates) {
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    int32_t pid = 0, other = 0;
    const uint32_t w = addApp(Rect(200, 200, 600, 400), "com.example.editor", false, &pid);
    addApp(Rect(900, 300, 300, 300), "com.example.other", false, &other);
    // The other application is made frontmost, so that a change of the active application can be
    // seen at all.
    desktop.activateApp(other);
    loop.runUntilIdle();

    move(w, {300, 300}, {500, 350});  // same screen
    EXPECT_EQ(actionsOf(ax::kActionRaise), 0);
    EXPECT_EQ(desktop.frontmostPid(), other);

    // The window stands at x = 400 after the first drag, and 1400 pt more take it to 1800, well
    // inside the second screen.
    move(w, {600, 350}, {2000, 450});  // onto the second screen, no zone there
    EXPECT_EQ(actionsOf(ax::kActionRaise), 1);
    EXPECT_EQ(desktop.frontmostPid(), pid);
    EXPECT_TRUE(desktop.window(w)->focused);
}

TEST_F(DragMoveTest, AFailedPositionWriteEndsTheMove) {
    int32_t pid = 0;
    const uint32_t w = addApp(Rect(200, 200, 600, 400), "com.example.editor", true, &pid);
    // The refusal is in place before the start, so the first position write of the drag fails.
    desktop.windowFaults(w).refusedWrites[ax::kPosition] = ax::kFailure;
    wm().beginMove(context(w), {300, 300});
    EXPECT_EQ(enhancedUI(pid), false);
    loop.advance(kFrame);
    wm().updateMove({320, 300});
    EXPECT_TRUE(logged("Move position write failed with AXError -25200."));
    EXPECT_EQ(levelOf("Move position write failed with AXError -25200."), LogLevel::Error);
    // The failed write does the whole clean-up at once, before any release: the move stops, the
    // application gets its mode back and the cursor returns to the arrow.
    EXPECT_FALSE(wm().move().isRunning());
    EXPECT_EQ(enhancedUI(pid), true);
    EXPECT_EQ(cursors.current(), qv::CursorKind::arrow);

    desktop.resetAXRecords();
    loop.advance(kFrame);
    wm().updateMove({340, 300});  // the rest of the drag does nothing
    wm().endMove();               // and the release only tidies up
    EXPECT_EQ(writesOf(ax::kPosition), 0);
    EXPECT_EQ(cursors.current(), qv::CursorKind::arrow);
}

TEST_F(DragMoveTest, NoWindowAtTheStartMovesNothing) {
    // An empty context makes the manager look for a window under the pointer. There is none here,
    // so the start is logged and dropped, and the later update and release must cope with having
    // no target.
    wm().beginMove(std::nullopt, {700, 500});
    EXPECT_TRUE(logged("Move ignored because no window was found at (700.000000, 500.000000)."));
    EXPECT_FALSE(wm().move().isRunning());
    loop.advance(kFrame);
    wm().updateMove({720, 500});
    wm().endMove();
    EXPECT_EQ(writesOf(ax::kPosition), 0);
    EXPECT_EQ(cursors.current(), qv::CursorKind::arrow);
}

TEST_F(DragMoveTest, WithoutAContextTheWindowUnderThePointerIsMoved) {
    const uint32_t w = addApp(Rect(200, 200, 600, 400), "com.example.editor");
    wm().beginMove(std::nullopt, {300, 300});
    ASSERT_TRUE(wm().move().isRunning());
    // The same lookup with a window under the pointer, which becomes the target as if a context
    // had named it.
    EXPECT_EQ(*wm().move().target(), desktop.windowElement(w));
    wm().endMove();
}

// ----- the enhanced interface

TEST_F(DragMoveTest, TheEnhancedInterfaceIsOffDuringTheMoveAndAsBeforeAfterIt) {
    struct Case {
        // Three states matter: on, off and no such attribute. Only the first needs restoring, but
        // in all three the application is held until the release.
        std::optional<bool> before;  // nothing: the application has no such attribute
        const char* log;
    } cases[] = {
        {true, "AXEnhancedUserInterface disabled for PID %d."},
        {false, "AXEnhancedUserInterface was already disabled for PID %d."},
        {std::nullopt, "AXEnhancedUserInterface is unavailable for PID %d; only messaging timeout was applied."},
    };
    for (const auto& c : cases) {
        clearDesktop();
        logs->clear();
        int32_t pid = 0;
        const uint32_t w = addApp(Rect(200, 200, 600, 400), "com.example.editor", c.before, &pid);
        wm().beginMove(context(w), {300, 300});
        // An application without the attribute has no value to compare during the move.
        if (c.before) {
            EXPECT_EQ(enhancedUI(pid), false);
        }
        EXPECT_EQ(wm().enhancedInterface().heldPID(), pid);
        std::string expected = c.log;
        expected.replace(expected.find("%d"), 2, std::to_string(pid));
        EXPECT_TRUE(logged(expected)) << expected;
        loop.advance(kFrame);
        wm().updateMove({350, 300});
        wm().endMove();
        EXPECT_EQ(enhancedUI(pid), c.before);
        EXPECT_EQ(wm().enhancedInterface().heldPID(), 0);
        // Comparing with true is false both for an empty optional and for a stored false, so the
        // restore line is expected only when the mode was on before.
        EXPECT_EQ(logged("AXEnhancedUserInterface restored for PID " + std::to_string(pid) + "."), c.before == true);
    }
}

TEST_F(DragMoveTest, ASecondStartBeforeTheReleaseGivesTheFirstApplicationItsModeBack) {
    int32_t a = 0, b = 0;
    const uint32_t wa = addApp(Rect(100, 100, 400, 300), "com.example.a", true, &a);
    const uint32_t wb = addApp(Rect(700, 400, 400, 300), "com.example.b", true, &b);

    // Another application: the first gets its mode back when the second start comes in.
    wm().beginMove(context(wa), {200, 200});
    // There was no endMove in between, so this start has to finish the first move itself.
    wm().beginMove(context(wb), {800, 500});
    EXPECT_EQ(enhancedUI(a), true);
    EXPECT_EQ(enhancedUI(b), false);
    wm().endMove();
    EXPECT_EQ(enhancedUI(b), true);

    // The same application twice: the mode is not mistaken for one that was already off.
    wm().beginMove(context(wa), {200, 200});
    // If the second start read the mode before giving it back, it would find it off, take that for
    // the original state and leave it off after the release.
    wm().beginMove(context(wa), {210, 200});
    wm().endMove();
    EXPECT_EQ(enhancedUI(a), true);

    // A resize started during a move ends the move first.
    wm().beginMove(context(wa), {200, 200});
    // A resize takes the application under the same hold, so the move must let go of the first
    // application before the second is taken.
    wm().beginResize({1050, 650}, context(wb));
    EXPECT_FALSE(wm().move().isRunning());
    EXPECT_EQ(enhancedUI(a), true);
    wm().endResize();
    EXPECT_EQ(enhancedUI(b), true);
}

TEST_F(DragMoveTest, ARunningMoveKeepsSnappingToItsNeighboursAcrossADisplayChange) {
    const uint32_t moving = addApp(Rect(100, 100, 400, 300), "com.example.editor");
    addApp(Rect(0, 25, 720, 875), "com.example.left");
    const uint32_t right = addApp(Rect(900, 400, 400, 300), "com.example.right");
    // The move takes its neighbours' frames when it starts.
    wm().beginMove(context(moving), {200, 200});
    // Asserted first, so the checks after the display change start from a known pair of
    // neighbours.
    ASSERT_EQ(wm().move().neighbours().size(), 2u);
    // A display is added and the system moves one neighbour meanwhile.
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    desktop.userMoveWindow(right, {1000, 400});
    loop.runUntilIdle();

    // The neighbours are read again here while the move runs: the list must show the right window
    // at its new x of 1000, not at the 900 it had at the start.
    wm().handleDisplayReconfiguration();
    const auto& neighbours = wm().move().neighbours();
    ASSERT_EQ(neighbours.size(), 2u);
    // Counting finds each frame wherever it stands, so the test doesn't depend on the order of the
    // list.
    EXPECT_EQ(std::count(neighbours.begin(), neighbours.end(), Rect(0, 25, 720, 875)), 1);
    EXPECT_EQ(std::count(neighbours.begin(), neighbours.end(), Rect(1000, 400, 400, 300)), 1);

    // Without a running move nothing is kept.
    wm().endMove();
    // With the move over, a display change has no drag to refresh neighbours for, and the list
    // must stay empty.
    wm().handleDisplayReconfiguration();
    EXPECT_TRUE(wm().move().neighbours().empty());
}

}  // namespace
}  // namespace qv::testing
