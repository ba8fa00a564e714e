// The interactive resize on the simulated desktop: quadrants and cursors, sessions (candidates, coupled
// neighbours, constraints, tab-bar limits), display-link pacing, the order of the writes, neighbours that
// refuse, previews written at the release, hand-off to another display and re-entrant starts.

#include "windows/drag_test_support.h"

namespace qv::testing {
namespace {

using Edge = ResizeSession::Edge;
using Quadrant = WindowManager::Quadrant;

// Fixture for driving resizes on the simulated desktop. Tests call beginResize, updateResize and
// endResize on the window manager, or makeResizeSession to inspect a session without starting a
// drag, then compare the recorded accessibility writes and the resulting frames.
class DragResizeTest : public DragTest {
protected:
    void SetUp() override {
        DragTest::SetUp();
        // With previews off, coupled neighbours are written in the same frame pass as the target.
        // Tests about held frames turn this on before they begin the resize.
        settings.coupledResizePreviewEnabled = false;
    }

    // Every write and action after the last reset, as "window:name".
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        // Entries with window number 0 are left out, so an expected list names just the traffic
        // that went to a window.
        for (const auto& e : desktop.axLog())
            if (e.windowNumber != 0) out.push_back(std::to_string(e.windowNumber) + ":" + e.name);
        return out;
    }
    // Builds the same "window:name" text as order(), so expected sequences can be written from the
    // window numbers that addApp returns.
    std::string at(uint32_t w, const char* name) const { return std::to_string(w) + ":" + name; }

    // Keeps the list order of the session, so comparing the result checks the order of the
    // candidates as well as their presence.
    std::vector<std::string> candidateIDs(const ResizeSession& s) {
        std::vector<std::string> out;
        for (const auto& c : s.snapCandidates) out.push_back(c.id.str());
        return out;
    }

    // Edges at 200 and 800 across, 200 and 600 down, centre (500, 400). Most grabs sit 10 pt
    // inside an edge and that distance is kept: grabbed at x 790 and dragged to 820, the right
    // edge goes from 800 to 830.
    const Rect target{200, 200, 600, 400};
};

TEST_F(DragResizeTest, TheGrabbedQuadrantChoosesTheMovingEdgesAndTheCursor) {
    struct Case {
        Point grab;
        Quadrant quadrant;
        Edge horizontal, vertical;
        qv::CursorKind cursor;
        const char* name;
    } cases[] = {
        {{300, 250}, Quadrant::topLeft, Edge::left, Edge::top, qv::CursorKind::resizeNorthWestSouthEast, "topLeft"},
        {{700, 250}, Quadrant::topRight, Edge::right, Edge::top, qv::CursorKind::resizeNorthEastSouthWest, "topRight"},
        {{300, 500},
         Quadrant::bottomLeft,
         Edge::left,
         Edge::bottom,
         qv::CursorKind::resizeNorthEastSouthWest,
         "bottomLeft"},
        {{700, 500},
         Quadrant::bottomRight,
         Edge::right,
         Edge::bottom,
         qv::CursorKind::resizeNorthWestSouthEast,
         "bottomRight"},
        {{500, 400},
         Quadrant::bottomRight,
         Edge::right,
         Edge::bottom,
         qv::CursorKind::resizeNorthWestSouthEast,
         "bottomRight"},  // exactly the centre
    };
    int32_t pid = 0;
    // One window serves all the cases. The pointer never moves between begin and end, so the frame
    // stays at the target and the later grab points still fall in the intended quadrants.
    const uint32_t w = addApp(target, "com.example.editor", false, &pid);
    for (const auto& c : cases) {
        wm().beginResize(c.grab, context(w));
        ASSERT_TRUE(wm().isResizeRunning());
        EXPECT_EQ(wm().resize().quadrant(), c.quadrant) << c.name;
        EXPECT_EQ(wm().resize().session()->activeHorizontalEdge, c.horizontal) << c.name;
        EXPECT_EQ(wm().resize().session()->activeVerticalEdge, c.vertical) << c.name;
        EXPECT_EQ(cursors.current(), c.cursor) << c.name;
        EXPECT_TRUE(logged("Resize started for PID " + std::to_string(pid) + ", quadrant " + c.name + "."));
        wm().endResize();
        // Ending must give the arrow back before the next case starts, or a cursor left over from
        // one quadrant could satisfy the check of another that uses the same diagonal.
        EXPECT_EQ(cursors.current(), qv::CursorKind::arrow);
    }
    // The four edges are the moving and the opposite horizontal edge, then the moving and the
    // opposite vertical edge. For the top right, right and top move while left and bottom stay.
    EXPECT_EQ(ResizeDrag::edgesForQuadrant(Quadrant::topRight),
              (ResizeDrag::QuadrantEdges{Edge::right, Edge::left, Edge::top, Edge::bottom}));
}

TEST_F(DragResizeTest, TheSettingsChooseTheSnapCandidates) {
    const uint32_t w = addApp(target, "com.example.editor");
    // The window number is fixed at 812 because the expected candidate identifiers contain it.
    addApp(Rect(801, 250, 300, 300), "com.example.neighbour", false, nullptr, 812);
    const auto ctx = context(w);
    struct Case {
        bool edges, windows;
        std::vector<std::string> ids;
    } cases[] = {
        {false, false, {}},
        {true, false, {"screen-1-right", "screen-1-bottom"}},
        {false,
         true,
         {"window-812-0-right-leading", "window-812-0-right-trailing", "window-812-0-bottom-top",
          "window-812-0-bottom-bottom", "ext-window-812-0-right-leading", "ext-window-812-0-right-trailing",
          "ext-window-812-0-bottom-top", "ext-window-812-0-bottom-bottom"}},
    };
    for (const auto& c : cases) {
        settings.snapToEdgesEnabled = c.edges;
        settings.smartWindowSnapEnabled = c.windows;
        // The session is built directly, without beginning a resize, so the two settings can be
        // varied over one desktop and one context.
        const auto s = wm().resize().makeResizeSession({790, 590}, target, ctx, Quadrant::bottomRight, std::nullopt);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(candidateIDs(*s), c.ids);
        // Coupling depends on the window snap setting: with it off there are no coupled windows
        // and no axis constraint, whatever the screen edge setting says.
        if (!c.windows) {
            EXPECT_TRUE(s->coupledWindows.empty());
            EXPECT_EQ(s->axisConstraint, ResizeSession::AxisConstraint::none);
        }
    }
    // The screen candidates lie on the visible frame, less the outer gap; a window's leading line stops
    // an approaching edge one inner gap short.
    settings.snapToEdgesEnabled = true;
    // Window snapping is still on from the last case of the loop, so this session holds both kinds
    // of candidate: the two for the screen first, then the eight for window 812.
    settings.gaps.enabled = true;
    settings.gaps.inner = 6;
    settings.gaps.outer = 12;
    const auto s = wm().resize().makeResizeSession({790, 590}, target, ctx, Quadrant::bottomRight, std::nullopt);
    // The outer gap moves the right line from 1440 to 1428 and the bottom line from 900 to 888.
    EXPECT_EQ(s->snapCandidates[0].targetPosition, 1440 - 12);
    EXPECT_EQ(s->snapCandidates[1].targetPosition, 900 - 12);
    // Index 2 is the leading line of the window on its right-hand approach: its left edge at 801
    // less the inner gap of 6 gives 795.
    EXPECT_EQ(s->snapCandidates[2].targetPosition, 801 - 6);
    // The plain line covers just the height of the window, 250 to 250 + 300 = 550. The extended
    // line at index 6 has the same role but spans the visible height of the display, 25 to 900.
    EXPECT_EQ(s->snapCandidates[2].orthogonalRange, (ResizeSession::ClosedRange{250, 550}));
    EXPECT_EQ(s->snapCandidates[6].orthogonalRange, (ResizeSession::ClosedRange{25, 900}));  // extended
    EXPECT_EQ(s->innerGap, 6);
    // The acquire distance is what the later snapping cases rely on: an edge 6 pt from a line is
    // caught, one 9 pt away is not. The release distance is larger than the acquire distance.
    EXPECT_EQ(s->acquireThreshold, 8);
    EXPECT_EQ(s->releaseThreshold, 14);
    EXPECT_EQ(s->minimumSnapOverlap, 40);
}

// Coupling needs three things at once: an overlap of more than 50 pt along the shared edge, a
// distance close to zero or close to the inner gap, and a grab near the moving edge. The cases sit
// on both sides of these bounds.
TEST_F(DragResizeTest, NeighboursSharingTheMovingEdgeAreCoupled) {
    struct Case {
        const char* name;
        // The overlap is measured along the edge. A neighbour from 549 to 849 shares 51 pt with
        // the target's 200 to 600 and is coupled; starting at 550 it shares 50 pt and is not.
        Rect neighbour;
        // The grab must be near the edge too. At x 769 it is 800 - 769 = 31 pt from the right edge
        // and the touching neighbour is ignored, while the grabs at 790 are 10 pt away.
        Point grab;
        bool gaps;
        // The neighbour's own edge that faces the target, so a window on the right is coupled by
        // its left edge and one below by its top edge. Empty means that no coupling is expected.
        std::optional<Edge> edge;
        // The distance between the two edges at the start, as in 810 - 800 = 10. With a gap of 10,
        // offsets of 1 and 10 couple, but 5 is near neither contact nor the full gap.
        double offset;
    } cases[] = {
        {"touching, overlap 51", Rect(800, 549, 300, 300), {790, 590}, false, Edge::left, 0},
        {"touching, overlap 50", Rect(800, 550, 300, 300), {790, 590}, false, std::nullopt, 0},
        {"one inner gap away", Rect(810, 200, 300, 400), {790, 590}, true, Edge::left, 10},
        {"1 pt away", Rect(801, 200, 300, 400), {790, 590}, true, Edge::left, 1},
        {"5 pt away with a 10 pt gap", Rect(805, 200, 300, 400), {790, 590}, true, std::nullopt, 0},
        {"grab 31 pt inside the edge", Rect(800, 200, 300, 400), {769, 590}, false, std::nullopt, 0},
        {"below the moving bottom edge", Rect(200, 600, 600, 200), {500, 590}, false, Edge::top, 0},
    };
    for (const auto& c : cases) {
        // Windows from the previous case would otherwise remain and could be coupled as well,
        // which would break the count of one.
        clearDesktop();
        settings.gaps.enabled = c.gaps;
        settings.gaps.inner = 10;
        const uint32_t w = addApp(target, "com.example.editor");
        addApp(c.neighbour, "com.example.neighbour");
        const auto s = wm().resize().makeResizeSession(c.grab, target, context(w), Quadrant::bottomRight, std::nullopt);
        ASSERT_TRUE(s.has_value());
        if (!c.edge) {
            EXPECT_TRUE(s->coupledWindows.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(s->coupledWindows.size(), 1u) << c.name;
        EXPECT_EQ(s->coupledWindows[0].edge, *c.edge) << c.name;
        EXPECT_EQ(s->coupledWindows[0].capturedOffset, c.offset) << c.name;
        EXPECT_EQ(s->coupledWindows[0].originalFrame, c.neighbour) << c.name;
        EXPECT_EQ(s->coupledWindows[0].minimumSize, Size(100, 100)) << c.name;
    }
}

TEST_F(DragResizeTest, TheAxisConstraintFollowsTheCoupledSides) {
    const uint32_t w = addApp(target, "com.example.editor");
    addApp(Rect(800, 200, 300, 400), "com.example.right");
    // This grab is 10 pt from the right edge but 100 pt from the bottom one. Just the right side
    // is coupled, and that restricts the drag to the horizontal axis.
    auto s = wm().resize().makeResizeSession({790, 500}, target, context(w), Quadrant::bottomRight, std::nullopt);
    EXPECT_EQ(s->axisConstraint, ResizeSession::AxisConstraint::horizontalOnly);
    addApp(Rect(200, 600, 600, 200), "com.example.below");
    // The grab moves down to 590 so that it is also 10 pt from the bottom edge. With a neighbour
    // coupled on both moving sides, the restriction is lifted.
    s = wm().resize().makeResizeSession({790, 590}, target, context(w), Quadrant::bottomRight, std::nullopt);
    EXPECT_EQ(s->coupledWindows.size(), 2u);
    EXPECT_EQ(s->axisConstraint, ResizeSession::AxisConstraint::none);
}

TEST_F(DragResizeTest, AGroupedWindowsSessionCarriesItsBarLimitAndStopsThere) {
    const uint32_t w = addApp(target, "com.example.editor");
    // The stub answers for any window. Its group frame begins at 170 with a bar 30 pt high, so the
    // bar fills the strip directly above the target, whose top is at 200.
    wm().tabGroupOfWindow = [](const WindowManager::WindowIdentifier&) {
        return std::optional(WindowManager::TabGroupGeometry{Rect(200, 170, 600, 430), TabBarPosition::top, 30});
    };
    const auto s = wm().resize().makeResizeSession({210, 210}, target, context(w), Quadrant::topLeft, std::nullopt);
    // The limit is the group's top plus the bar height, 170 + 30 = 200, so the window's top edge
    // may not rise above where it already stands.
    EXPECT_EQ(s->tabBarLimit, (TabBarLimit{ResizeEdge::top, 200}));
    // The pointer travels 60 pt left and 110 pt up. The left edge follows from 200 to 140; the top
    // would reach 90 but is held at 200, so the limit affects one axis and leaves the other free.
    resize(w, {210, 210}, {150, 100}, 4);
    EXPECT_EQ(frameOf(w).minY(), 200);
    EXPECT_EQ(frameOf(w).minX(), 140);
}

// A resize started while the coupling preview holds the display's windows takes them: the session is the
// one a fresh listing gives (same candidates in the same order, same coupled windows), and the only
// windows read again are those beyond the listed display that the snap reach still meets.
TEST_F(DragResizeTest, AStartUnderTheCouplingPreviewTakesItsListedWindows) {
    // The displays meet at x 1440. Windows near that line matter to a drag on the first display
    // even when they lie on the second.
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    settings.smartWindowSnapEnabled = true;
    settings.snapToEdgesEnabled = true;
    // Two applications with windows on both displays, listed in an order that interleaves the displays.
    sim::AppSpec first, second;
    first.bundleIdentifier = "com.example.first";
    second.bundleIdentifier = "com.example.second";
    const auto spec = [](Rect frame) {
        sim::WindowSpec w;
        w.frame = frame;
        return w;
    };
    first.windows = {spec(Rect(1450, 300, 300, 300)),   // just past the display's edge: within snap reach
                     spec(Rect(1000, 600, 300, 200)),   // below the target, coupled to its bottom edge
                     spec(Rect(2000, 100, 400, 300))};  // far out on the second display
    second.windows = {spec(Rect(1400, 100, 200, 200)),  // across both displays, coupled to the right edge
                      spec(Rect(1100, 200, 300, 400)),  // the target
                      spec(Rect(100, 100, 500, 400))};
    desktop.addApp(first);
    const int32_t secondPid = desktop.addApp(second);
    loop.runUntilIdle();
    // Adding an application gives back its process, not its window numbers, so the target is found
    // by its frame, which no other window of that process has.
    uint32_t t = 0;
    for (const uint32_t n : desktop.windowsOf(secondPid))
        if (frameOf(n) == Rect(1100, 200, 300, 400)) t = n;
    ASSERT_NE(t, 0u);
    // The grab lies 10 pt inside both the right edge at 1400 and the bottom edge at 600, near
    // enough for coupling on either side.
    const Point grab{1390, 590};

    // The reference session, built before the preview runs and without a list handed in.
    const auto fresh =
        wm().resize().makeResizeSession(grab, frameOf(t), context(t), Quadrant::bottomRight, std::nullopt);
    ASSERT_TRUE(fresh.has_value());

    // The pointer has to be on the first display, here over the target, so that the preview holds
    // the windows of the display on which the resize will start.
    desktop.setPointer({1200, 300});
    wm().startCouplingPreview();
    loop.runUntilIdle();
    // The list belongs to the running preview, so it is used up before the preview is stopped at
    // the end of the test.
    const VisibleWindows* listed = wm().couplingPreview().currentWindows();
    ASSERT_NE(listed, nullptr);
    // The context is made before the records are reset, so that reads made for it do not enter the
    // counts checked below.
    const auto ctx = context(t);
    desktop.resetAXRecords();
    const auto taken =
        wm().resize().makeResizeSession(grab, frameOf(t), ctx, Quadrant::bottomRight, std::nullopt, listed);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(candidateIDs(*taken), candidateIDs(*fresh));
    ASSERT_EQ(taken->snapCandidates.size(), fresh->snapCandidates.size());
    for (size_t i = 0; i < fresh->snapCandidates.size(); ++i)
        EXPECT_EQ(taken->snapCandidates[i].targetPosition, fresh->snapCandidates[i].targetPosition) << i;
    // The lower window starts at the target's bottom, 600, and shares 200 pt of its width. The one
    // across the displays starts at the target's right edge, 1400, and shares the 100 pt from 200
    // to 300.
    ASSERT_EQ(taken->coupledWindows.size(), 2u) << "below the target, and the one across both displays";
    EXPECT_EQ(taken->coupledWindows, fresh->coupledWindows);
    // Only the windows the window server shows within reach of the display's edge were read (the one just
    // past it and the one across both displays); neither the first display's windows nor the far one.
    EXPECT_EQ(desktop.axCounts().batchedReads.at(ax::kSubrole), 2);
    EXPECT_EQ(desktop.axCounts().batchedReads.at(ax::kPosition), 2);
    EXPECT_EQ(desktop.axCounts().multipleReads, 2) << "each window's subrole and frame in one round trip";
    wm().stopCouplingPreview();
}

TEST_F(DragResizeTest, APreferredDisplayThatIsGoneFallsBackToTheWindowsScreen) {
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    const uint32_t w = addApp(Rect(1600, 200, 600, 400), "com.example.editor");
    const auto ctx = context(w);
    // Display 7 does not exist, so the session uses display 2, where the window lies. A preferred
    // display that exists wins even against the window's position, as the next check with display
    // 1 shows.
    EXPECT_EQ(wm().resize().makeResizeSession({1700, 300}, frameOf(w), ctx, Quadrant::topLeft, 7u)->activeScreen.id,
              2u);
    EXPECT_EQ(wm().resize().makeResizeSession({1700, 300}, frameOf(w), ctx, Quadrant::topLeft, 1u)->activeScreen.id,
              1u);
    EXPECT_EQ(wm().resize()
                  .makeResizeSession({1700, 300}, frameOf(w), ctx, Quadrant::topLeft, std::nullopt)
                  ->availableScreens.size(),
              2u);
}

TEST_F(DragResizeTest, EachDisplayFrameAppliesTheNewestPointerOnce) {
    const uint32_t w = addApp(target, "com.example.editor");
    wm().beginResize({790, 590}, context(w));
    EXPECT_TRUE(wm().resize().isDisplayLinkActive());
    EXPECT_TRUE(logged("CADisplayLink resize sync started."));
    // The records are cleared after the start, so the counts below hold just what the drag itself
    // writes.
    desktop.resetAXRecords();
    wm().updateResize({800, 600});
    wm().updateResize({810, 610});
    wm().updateResize({820, 620});
    EXPECT_EQ(writesOf(ax::kSize), 0);
    loop.advance(kFrame);
    // Three pointers arrive before one frame and the last wins: 820 and 620 are 30 pt past the
    // grab, so 600 by 400 becomes 630 by 430 in a single write, with nothing for the two earlier
    // positions.
    EXPECT_EQ(writesTo(w), (std::vector<Write>{size(630, 430)}));
    loop.advance(kFrame * 3);  // frames without a drag event do nothing
    EXPECT_EQ(writesOf(ax::kSize), 1);

    // A release while a pointer waits for its frame discards it.
    wm().updateResize({900, 700});
    wm().endResize();
    loop.advance(kFrame * 3);
    EXPECT_EQ(writesOf(ax::kSize), 1);
    EXPECT_EQ(frameOf(w), Rect(200, 200, 630, 430));
    EXPECT_TRUE(logged("CADisplayLink resize sync stopped."));
    EXPECT_FALSE(wm().resize().isDisplayLinkActive());
    // The release records the frame that the window really has, not the one the discarded pointer
    // would have given.
    EXPECT_EQ(wm().memory().history(*wm().windowIdentifier(desktop.windowElement(w))).recent, Rect(200, 200, 630, 430));
}

TEST_F(DragResizeTest, WithoutADisplayLinkEventsArePacedByTheRefreshInterval) {
    // Has to come before the start, because the resize sets up its pacing when it begins.
    loop.setDisplayLinksAvailable(false);
    const uint32_t w = addApp(target, "com.example.editor");
    wm().beginResize({790, 590}, context(w));
    EXPECT_FALSE(wm().resize().isDisplayLinkActive());
    wm().updateResize({800, 600});  // the first event is applied at once
    EXPECT_EQ(writesOf(ax::kSize), 1);
    // 5 ms after the applied event is within the refresh interval, so the next event writes
    // nothing. The further 12 ms make 17 ms, just over one 60 Hz interval of about 16.7 ms, and
    // the third event goes through.
    loop.advance(0.005);
    wm().updateResize({810, 610});  // too soon: only the cursor
    EXPECT_EQ(writesOf(ax::kSize), 1);
    loop.advance(0.012);
    wm().updateResize({820, 620});
    EXPECT_EQ(writesOf(ax::kSize), 2);
    wm().endResize();
    EXPECT_EQ(frameOf(w), Rect(200, 200, 630, 430));
}

// Sends an event each millisecond for one second and counts the size writes, so the count is the
// number of passes that had something to write.
TEST_F(DragResizeTest, FramePassesPerSecondFollowTheDisplayRate) {
    struct Case {
        std::optional<double> linkInterval;  // nothing: no display link
        // Without a display link the interval of the screen paces the events, so the last case
        // must supply it even though it has no link interval.
        double screenInterval;
        // Bounds rather than exact counts, since passes need not line up with the 1 ms steps: a
        // 16.7 ms interval checked once per millisecond gives passes about 17 ms apart, or some 59
        // in a second.
        int fewest, most;
    } cases[] = {
        {1.0 / 60.0, 1.0 / 60.0, 58, 61},
        {1.0 / 120.0, 1.0 / 120.0, 115, 121},
        {std::nullopt, 1.0 / 60.0, 55, 61},
    };
    for (const auto& c : cases) {
        clearDesktop();
        desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1, 0, sim::DockEdge::bottom, c.screenInterval)});
        loop.runUntilIdle();
        loop.setDisplayLinksAvailable(c.linkInterval.has_value());
        if (c.linkInterval) loop.setRefreshInterval(1, *c.linkInterval);
        const uint32_t w = addApp(Rect(200, 200, 300, 200), "com.example.editor");
        wm().beginResize({490, 390}, context(w));
        desktop.resetAXRecords();
        for (int i = 1; i <= 1000; ++i) {
            loop.advance(0.001);
            // Half a point per event adds up to about 4 pt per frame at 120 Hz, so successive
            // passes differ by more than the one point below which nothing is written. The right
            // edge ends at 1000, well short of the display's edge.
            wm().updateResize({490 + i * 0.5, 390});
        }
        wm().endResize();
        EXPECT_GE(writesOf(ax::kSize), c.fewest);
        EXPECT_LE(writesOf(ax::kSize), c.most);
    }
}

// When the origin moves outward the position goes first, and when it moves inward the size goes
// first. Either way the fixed corner at (800, 600) is not overshot between the two writes: moving
// a 600 pt wide window to 220 before shrinking it would push its right edge to 820.
TEST_F(DragResizeTest, TheTargetWritesOnlyWhatChangedInTheOrderThatKeepsItsSize) {
    struct Case {
        const char* name;
        Point grab, to;
        std::vector<Write> writes;
    } cases[] = {
        {"top-left pulled up and left", {210, 210}, {190, 190}, {pos(180, 180), size(620, 420)}},
        {"top-left pushed down and right", {210, 210}, {230, 230}, {size(580, 380), pos(220, 220)}},
        {"bottom-right never writes its position", {790, 590}, {700, 500}, {size(510, 310)}},
        {"less than a point changes nothing", {790, 590}, {790.8, 590.6}, {}},
    };
    for (const auto& c : cases) {
        clearDesktop();
        const uint32_t w = addApp(target, "com.example.editor");
        wm().beginResize(c.grab, context(w));
        desktop.resetAXRecords();
        wm().updateResize(c.to);
        loop.advance(kFrame);
        EXPECT_EQ(writesTo(w), c.writes) << c.name;
        wm().endResize();
    }
}

TEST_F(DragResizeTest, ANeighbourGivingWayIsWrittenBeforeTheTargetAndAGrowingOneAfter) {
    const uint32_t w = addApp(target, "com.example.editor");
    const uint32_t n = addApp(Rect(800, 200, 400, 400), "com.example.neighbour");

    wm().beginResize({790, 400}, context(w));
    desktop.resetAXRecords();
    wm().updateResize({820, 400});  // the target grows into the neighbour
    loop.advance(kFrame);
    // A target that advances is written before its neighbour. Its edge goes to 830 while the
    // neighbour still starts at 800, so the two overlap for a moment instead of showing a gap.
    EXPECT_EQ(order(), (std::vector<std::string>{at(w, ax::kSize), at(n, ax::kPosition), at(n, ax::kSize)}));
    // The neighbour's far edge stays at 1200: the left edge goes to 830 and the width drops from
    // 400 to 370.
    EXPECT_EQ(frameOf(n), Rect(830, 200, 370, 400));

    desktop.resetAXRecords();
    wm().updateResize({760, 400});  // now it withdraws: the neighbour follows first
    loop.advance(kFrame);
    // A target that withdraws is written last. The neighbour first extends to 770 under the
    // target's old edge at 800, and only then does the target let go of the space.
    EXPECT_EQ(order(), (std::vector<std::string>{at(n, ax::kPosition), at(n, ax::kSize), at(w, ax::kSize)}));
    EXPECT_EQ(frameOf(w), Rect(200, 200, 570, 400));
    EXPECT_EQ(frameOf(n), Rect(770, 200, 430, 400));
    wm().endResize();

    // Both end up recorded where they stand.
    EXPECT_EQ(wm().memory().history(*wm().windowIdentifier(desktop.windowElement(n))).recent, Rect(770, 200, 430, 400));
}

TEST_F(DragResizeTest, ANeighbourThatRefusesAWriteIsDroppedFromTheCoupling) {
    const uint32_t w = addApp(target, "com.example.editor");
    int32_t pid = 0;
    const uint32_t n = addApp(Rect(800, 200, 400, 400), "com.example.neighbour", false, &pid);
    // Just the size write is refused, so the failure shows up part of the way through updating the
    // neighbour.
    desktop.windowFaults(n).refusedWrites[ax::kSize] = ax::kFailure;

    // The final false leaves the resize running, so the session can be inspected and dragged
    // further before endResize.
    resize(w, {790, 400}, {760, 400}, 1, false);
    EXPECT_TRUE(
        logged("Dropped coupled window PID " + std::to_string(pid) + " after size write failed with AXError -25200."));
    EXPECT_EQ(
        levelOf("Dropped coupled window PID " + std::to_string(pid) + " after size write failed with AXError -25200."),
        LogLevel::Error);
    // Dropping the neighbour also recomputes the constraint. A single neighbour on the right had
    // limited the drag to the horizontal axis, and without it both axes are free again.
    EXPECT_TRUE(wm().resize().session()->coupledWindows.empty());
    EXPECT_EQ(wm().resize().session()->axisConstraint, ResizeSession::AxisConstraint::none);

    desktop.resetAXRecords();
    wm().updateResize({740, 400});
    loop.advance(kFrame);
    EXPECT_TRUE(writesTo(n).empty());
    // The target carries on alone: the pointer is 50 pt left of the grab, so the width is 600 - 50
    // = 550.
    EXPECT_EQ(frameOf(w).width(), 550);
    wm().endResize();
}

TEST_F(DragResizeTest, AFailedTargetWriteEndsTheResizeAfterTheNeighboursAlreadyWritten) {
    int32_t pid = 0;
    const uint32_t w = addApp(target, "com.example.editor", true, &pid);
    const uint32_t right = addApp(Rect(800, 200, 300, 400), "com.example.right");
    const uint32_t below = addApp(Rect(200, 600, 600, 200), "com.example.below");
    // The target itself refuses its size. Unlike a refusal by a neighbour, which just shortens the
    // list of coupled windows, this ends the whole resize.
    desktop.windowFaults(w).refusedWrites[ax::kSize] = ax::kFailure;

    wm().beginResize({790, 590}, context(w));
    ASSERT_EQ(wm().resize().session()->coupledWindows.size(), 2u);
    // The enhanced user interface flag, set when the application was added, is off while the
    // resize runs and must be restored on the abort path as well as on a normal end.
    EXPECT_EQ(enhancedUI(pid), false);
    desktop.resetAXRecords();
    wm().updateResize({760, 620});  // the right edge withdraws, the bottom edge advances
    loop.advance(kFrame);

    EXPECT_TRUE(logged("Resize aborted after target AX write failed with AXError -25200."));
    // The right edge withdraws to 770, so its neighbour is written ahead of the target. The bottom
    // edge advances to 630, so the window below would have come after the target and is never
    // reached.
    EXPECT_EQ(writesTo(right), (std::vector<Write>{pos(770, 200), size(330, 400)}));
    EXPECT_TRUE(writesTo(below).empty());
    EXPECT_FALSE(wm().isResizeRunning());
    EXPECT_FALSE(wm().resize().isDisplayLinkActive());
    EXPECT_EQ(enhancedUI(pid), true);
    EXPECT_EQ(cursors.current(), qv::CursorKind::arrow);

    // After an abort, late drag events and the release still arrive. They must find no session and
    // send nothing to any window.
    desktop.resetAXRecords();
    wm().updateResize({700, 650});
    loop.advance(kFrame);
    wm().endResize();
    EXPECT_TRUE(desktop.axLog().empty());
}

TEST_F(DragResizeTest, WithPreviewsTheNeighboursAreShownDuringTheDragAndWrittenOnceAtTheRelease) {
    settings.coupledResizePreviewEnabled = true;
    const uint32_t w = addApp(target, "com.example.editor");
    const uint32_t n = addApp(Rect(800, 200, 400, 400), "com.example.neighbour");
    wm().beginResize({790, 400}, context(w));
    desktop.resetAXRecords();
    // Five frames with the pointer going from 780 to 700. The target is written live and ends 90
    // pt narrower, at 510, with its right edge at 710.
    for (double x = 780; x >= 700; x -= 20) {
        wm().updateResize({x, 400});
        loop.advance(kFrame);
    }
    EXPECT_TRUE(writesTo(n).empty());
    EXPECT_EQ(frameOf(w), Rect(200, 200, 510, 400));
    EXPECT_TRUE(coupledPreviews.isActive());
    // One entry per neighbour, holding the latest frame rather than a queue of five: from 710 to
    // the unchanged far edge at 1200, which is 490 wide.
    ASSERT_EQ(wm().resize().pendingCoupledFrames().size(), 1u);
    EXPECT_EQ(wm().resize().pendingCoupledFrames()[0].frame, Rect(710, 200, 490, 400));
    // A panel is looked up by process and by the hash of the window's accessibility element, so
    // the test has to form the key from that same element.
    const CoupledPreviewKey key{desktop.window(n)->pid,
                                static_cast<int64_t>(std::hash<AXElement>{}(desktop.windowElement(n)))};
    ASSERT_NE(coupledPreviews.previewPanel(key), nullptr);
    // The held frame is in accessibility coordinates and the panel's in screen coordinates, so the
    // expected value is converted before comparing.
    EXPECT_EQ(coupledPreviews.previewPanel(key)->panel->frame(),
              ScreenSpace::of(desktop.screens()).toScreen(AXRect(Rect(710, 200, 490, 400))).rect);

    wm().endResize();
    // The release sends the final frame once. The neighbour is coupled by its left edge, so both
    // its position and its size change.
    EXPECT_EQ(writesTo(n), (std::vector<Write>{pos(710, 200), size(490, 400)}));
    EXPECT_EQ(frameOf(n), Rect(710, 200, 490, 400));
    EXPECT_TRUE(wm().resize().pendingCoupledFrames().empty());
    EXPECT_FALSE(coupledPreviews.isActive());
}

TEST_F(DragResizeTest, TheHeldFramesAreWrittenByTheNeighboursEdge) {
    settings.coupledResizePreviewEnabled = true;
    struct Case {
        const char* name;
        Rect neighbour;
        Point grab, to;
        // The expected writes at the release. The neighbour above reaches down from 200 to 220, so
        // its height grows from 175 to 195 and its position is sent again unchanged; the one on
        // the left widens from 175 to 205 and its position is not sent.
        std::vector<Write> flush;
    } cases[] = {
        // Above the target, coupled by its bottom edge: size, then position.
        {"bottom edge", Rect(200, 25, 600, 175), {500, 210}, {500, 230}, {size(600, 195), pos(200, 25)}},
        // Left of the target, coupled by its right edge: size only.
        {"right edge", Rect(25, 200, 175, 400), {210, 400}, {240, 400}, {size(205, 400)}},
    };
    for (const auto& c : cases) {
        clearDesktop();
        const uint32_t w = addApp(target, "com.example.editor");
        const uint32_t n = addApp(c.neighbour, "com.example.neighbour");
        resize(w, c.grab, c.to, 2, false);
        // The reset between the drag and the release isolates the writes of the held frame from
        // those made to the target during the drag.
        desktop.resetAXRecords();
        wm().endResize();
        EXPECT_EQ(writesTo(n), c.flush) << c.name;
    }
}

TEST_F(DragResizeTest, WithPreviewsAndNoCoupledFrameThePassIsLive) {
    settings.coupledResizePreviewEnabled = true;
    const uint32_t w = addApp(target, "com.example.editor");
    resize(w, {790, 590}, {850, 650}, 3);
    EXPECT_EQ(frameOf(w), Rect(200, 200, 660, 460));
    EXPECT_FALSE(coupledPreviews.isActive());
    // With nothing coupled, not even an unused panel is created, although the preview setting is
    // on.
    EXPECT_EQ(panels.madeCount(), 0);
}

// The expected frames show that the opposite edges stay put. In the first case the pointer moves
// by (-196, -171), taking the corner to (4, 29); it snaps to (0, 25) while the right and bottom
// edges remain at 800 and 600.
TEST_F(DragResizeTest, EachQuadrantsEdgesSnapToTheScreensAndToOtherWindows) {
    struct Case {
        const char* name;
        Point grab, to;
        // Empty for the cases that test the display's edges alone, so that no window line can be
        // what catches the edge.
        std::optional<Rect> other;
        Rect frame;
    } cases[] = {
        // Each grab ends with its two moving edges 4 pt inside the visible frame (0, 25, 1440, 875).
        {"top-left", {210, 210}, {14, 39}, std::nullopt, Rect(0, 25, 800, 575)},
        {"top-right", {790, 210}, {1426, 39}, std::nullopt, Rect(200, 25, 1240, 575)},
        {"bottom-left", {210, 590}, {14, 885}, std::nullopt, Rect(0, 200, 800, 700)},
        {"bottom-right", {790, 590}, {1426, 885}, std::nullopt, Rect(200, 200, 1240, 700)},
        // The right edge 6 pt short of another window's left edge snaps to it. The bottom edge, 5 pt past
        // that window's bottom, is not drawn to it: the window lies beside the target, not along its bottom
        // edge, and is not adjacent enough for its lines to reach across the display.
        {"against a window", {790, 590}, {984, 645}, Rect(1000, 150, 300, 500), Rect(200, 200, 800, 455)},
        // 9 pt short: out of reach.
        {"a window out of reach", {790, 590}, {981, 590}, Rect(1000, 150, 300, 500), Rect(200, 200, 791, 400)},
    };
    for (const auto& c : cases) {
        clearDesktop();
        if (c.other) addApp(*c.other, "com.example.other");
        const uint32_t w = addApp(target, "com.example.editor");
        // Worked through for the last two cases: a pointer at 984 puts the right edge at 994,
        // within 8 pt of 1000, so the width becomes 800. At 981 it is at 991, 9 pt away, and stays
        // there with a width of 791.
        resize(w, c.grab, c.to, 5);
        EXPECT_EQ(frameOf(w), c.frame) << c.name;
    }
}

TEST_F(DragResizeTest, TheMovingEdgeSnapsToTheScreensEdge) {
    const uint32_t w = addApp(target, "com.example.editor");
    resize(w, {790, 590}, {1425, 890}, 5);  // the corner ends 5 pt short of the right and bottom edges
    EXPECT_EQ(frameOf(w), Rect(200, 200, 1240, 700));
}

TEST_F(DragResizeTest, AnEdgeDraggedOntoAnotherDisplayHandsTheSessionOver) {
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    // The window begins with 440 pt of its width on the first display and 160 pt on the second, so
    // the session starts on display 1.
    const uint32_t w = addApp(Rect(1000, 200, 600, 400), "com.example.editor");
    wm().beginResize({1010, 210}, context(w));
    ASSERT_EQ(wm().resize().session()->activeScreen.id, 1u);
    // The left edge moves by 310 pt to 1310, leaving 130 pt on the first display and 160 pt on the
    // second. The pointer at 1320 is still over the first display, so its position is not what
    // selects the new one.
    wm().updateResize({1320, 210});
    loop.advance(kFrame);
    ASSERT_TRUE(wm().isResizeRunning());
    EXPECT_EQ(wm().resize().session()->activeScreen.id, 2u);
    // The new session is measured from here: the current pointer and the current frame become its
    // starting values, so the distance already dragged is not applied a second time.
    EXPECT_EQ(wm().resize().session()->dragStartMouse, Point(1320, 210));
    EXPECT_EQ(wm().resize().session()->target.initialFrame, frameOf(w));
    EXPECT_EQ(wm().resize().displayScreen()->displayNumber, 2u);
    // The display link is started again for the second display, so that the passes follow that
    // display's refresh.
    EXPECT_EQ(linesStartingWith("CADisplayLink resize sync started."), 2);
    wm().endResize();
    EXPECT_EQ(wm().memory().history(*wm().windowIdentifier(desktop.windowElement(w))).recent, frameOf(w));
}

TEST_F(DragResizeTest, AResizeStartedWhileOneRunsEndsTheFirstCompletely) {
    settings.coupledResizePreviewEnabled = true;
    int32_t a = 0, b = 0;
    const uint32_t wa = addApp(target, "com.example.a", true, &a);
    const uint32_t n = addApp(Rect(800, 200, 400, 400), "com.example.neighbour");
    const uint32_t wb = addApp(Rect(300, 650, 400, 200), "com.example.b", true, &b);

    resize(wa, {790, 400}, {760, 400}, 2, false);
    ASSERT_FALSE(wm().resize().pendingCoupledFrames().empty());
    // Now two things are outstanding for the first resize: a held neighbour frame that must be
    // written, and a pointer that must be dropped.
    wm().updateResize({740, 400});  // waiting for a frame

    wm().beginResize({690, 840}, context(wb));
    // The second start runs the full ending of the first, including the return of its enhanced
    // user interface flag, before the flag of the new target is switched off.
    EXPECT_EQ(enhancedUI(a), true);
    EXPECT_EQ(enhancedUI(b), false);
    EXPECT_EQ(frameOf(n), Rect(770, 200, 430, 400));   // the held frame was written
    EXPECT_EQ(frameOf(wa), Rect(200, 200, 570, 400));  // the waiting pointer was not applied
    EXPECT_EQ(linesStartingWith("CADisplayLink resize sync stopped."), 1);
    // Two starts and one stop: the first link was closed before the second opened, so just the new
    // resize is still being driven.
    EXPECT_EQ(linesStartingWith("CADisplayLink resize sync started."), 2);

    desktop.resetAXRecords();
    wm().updateResize({700, 850});
    loop.advance(kFrame);
    // Later drag events belong to the second window alone; the first must not move any more.
    EXPECT_TRUE(writesTo(wa).empty());
    EXPECT_FALSE(writesTo(wb).empty());
    wm().endResize();
    EXPECT_EQ(enhancedUI(b), true);
}

TEST_F(DragResizeTest, AStartWithoutAWindowOrASessionDoesNothingVisible) {
    wm().beginResize({700, 500}, std::nullopt);
    EXPECT_TRUE(logged("Resize ignored because no window was found at (700.000000, 500.000000)."));
    EXPECT_FALSE(wm().isResizeRunning());

    // No screen with a display number: no session, and the window is neither raised nor focused.
    const uint32_t w = addApp(target, "com.example.editor");
    // The context is taken while the screens still exist, so that what fails below is the creation
    // of the session and not the lookup of the window.
    const auto ctx = context(w);
    desktop.setScreens({});
    loop.runUntilIdle();
    desktop.resetAXRecords();
    wm().beginResize({790, 590}, ctx);
    EXPECT_TRUE(logged("Resize session creation failed for PID " + std::to_string(ctx.pid) + "."));
    EXPECT_FALSE(wm().isResizeRunning());
    EXPECT_EQ(actionsOf(ax::kActionRaise), 0);
    // Ending after a failed start must be harmless, since the button is still released when no
    // session was created.
    wm().endResize();
    EXPECT_EQ(cursors.current(), qv::CursorKind::arrow);
}

TEST_F(DragResizeTest, ACoupledWindowThatClosedIsSkippedWhenTheFramesAreRecorded) {
    const uint32_t w = addApp(target, "com.example.editor");
    const uint32_t n = addApp(Rect(800, 200, 400, 400), "com.example.neighbour");
    // The identifier is taken while the window is open, because it is needed to look up the
    // history after the window has closed.
    const auto neighbourID = *wm().windowIdentifier(desktop.windowElement(n));
    resize(w, {790, 400}, {760, 400}, 2, false);
    desktop.closeWindow(n);
    loop.runUntilIdle();
    wm().endResize();
    // The closed neighbour leaves no entry, and its absence does not keep the target's own frame
    // from being recorded.
    EXPECT_FALSE(wm().memory().history(neighbourID).recent);
    EXPECT_TRUE(wm().memory().history(*wm().windowIdentifier(desktop.windowElement(w))).recent);
}

}  // namespace
}  // namespace qv::testing
