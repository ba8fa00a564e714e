// The coupling preview: the lines along shared edges while the move modifier is held, their geometry,
// the windows that cover them, the pointer hysteresis and the lists taken afresh after a drag.

#include "windows/drag_test_support.h"

namespace qv::testing {
namespace {

using Line = CouplingPreviewManager::CouplingLine;
using Segment = CouplingPreview::Segment;

// Drives the preview through the window manager on a simulated desktop and compares the lines
// handed to the overlay with expected ones. Windows are stacked by activating their applications,
// hold() starts the preview and runs its first step, and pointAt() moves the pointer and gives the
// timer time for another. Frames and pointer positions count y from the top, overlay lines count
// it from the bottom, and vertical() converts between them for a screen 900 pt high. Window
// snapping is switched on in SetUp because the preview doesn't start without it.
class CouplingPreviewTest : public DragTest {
protected:
    // The target in front, a neighbour touching its right edge.
    void SetUp() override {
        DragTest::SetUp();
        settings.smartWindowSnapEnabled = true;
    }
    // Activating the application brings its window forward, so among several calls the last one
    // ends up in front. The loop must run before the stacking is relied on.
    uint32_t front(const Rect& frame, const std::string& bundle) {
        int32_t pid = 0;
        const uint32_t w = addApp(frame, bundle, false, &pid);
        desktop.activateApp(pid);
        loop.runUntilIdle();
        return w;
    }
    // Holds the modifier with the pointer at p and lets the first step run.
    void hold(Point p) {
        desktop.setPointer(p);
        wm().startCouplingPreview();
        loop.runUntilIdle();
    }
    void pointAt(Point p) {
        desktop.setPointer(p);
        loop.advance(0.05);
    }
    // A hidden overlay counts as no lines, whatever list it may still hold, so the tests can
    // compare against an empty vector.
    std::vector<Line> shown() const {
        return couplingLines.isVisible() ? couplingLines.activeLines() : std::vector<Line>{};
    }
    // A vertical line at x along y0…y1 (accessibility coordinates), as the overlay receives it.
    Line vertical(double x, double y0, double y1) const { return {{x, 900 - y0}, {x, 900 - y1}, true}; }

    const Rect target{200, 200, 400, 400};
};

TEST_F(CouplingPreviewTest, APointerNearASharedEdgeShowsALineAlongIt) {
    // The target covers 200 to 600 on both axes. A pointer at x = 570 is 30 pt from the right edge
    // and still counts, 569 doesn't. A shared stretch from 550 to 600 is 50 pt and too short for a
    // line. With gaps on, the line runs down the middle of the gap: edges at 600 and 606 give x =
    // 603. The horizontal line lies at 900 − 200 = 700 and spans the common width, 200 to 450.
    struct Case {
        const char* name;
        Point pointer;
        Rect neighbour;
        bool gaps;
        std::vector<Line> lines;
    } cases[] = {
        {"10 pt from the right edge", {590, 300}, Rect(600, 200, 300, 400), false, {vertical(600, 200, 600)}},
        {"30 pt from the right edge", {570, 300}, Rect(600, 200, 300, 400), false, {vertical(600, 200, 600)}},
        {"31 pt from the right edge", {569, 300}, Rect(600, 200, 300, 400), false, {}},
        {"in the left half", {300, 300}, Rect(600, 200, 300, 400), false, {}},
        {"common height only", {590, 500}, Rect(600, 300, 300, 500), false, {vertical(600, 300, 600)}},
        {"overlap 50 pt", {590, 580}, Rect(600, 550, 300, 300), false, {}},
        {"gap 6 with an 8 pt inner gap", {590, 300}, Rect(606, 200, 300, 400), true, {vertical(603, 200, 600)}},
        {"gap 10 with an 8 pt inner gap", {590, 300}, Rect(610, 200, 300, 400), true, {vertical(605, 200, 600)}},
        {"gap 11 with an 8 pt inner gap", {590, 300}, Rect(611, 200, 300, 400), true, {}},
        {"a neighbour above the top edge",
         {300, 210},
         Rect(150, 25, 300, 175),
         false,
         {{{200, 700}, {450, 700}, false}}},
    };
    for (const auto& c : cases) {
        // Windows left from the row before would act as neighbours or covers in this one.
        clearDesktop();
        settings.gaps.enabled = c.gaps;
        settings.gaps.inner = 8;
        addApp(c.neighbour, "com.example.neighbour");
        front(target, "com.example.target");
        hold(c.pointer);
        EXPECT_EQ(shown(), c.lines) << c.name;
        wm().stopCouplingPreview();
    }
}

TEST_F(CouplingPreviewTest, AWindowInFrontOfTheEdgeSplitsTheLine) {
    // The line would run from y = 200 to 600 at x = 600. A cover from 350 to 450 leaves 150 pt on
    // either side and both pieces are drawn; one from 350 to 560 leaves 40 pt at the bottom, which
    // is dropped. The 50 pt window does cross the line, from x = 575 to 625, and is ignored for
    // its size.
    struct Case {
        const char* name;
        Rect cover;
        bool inFront;
        std::vector<Line> lines;
    } cases[] = {
        {"a piece in the middle", Rect(550, 350, 100, 100), true, {vertical(600, 200, 350), vertical(600, 450, 600)}},
        {"the rest too short", Rect(550, 350, 100, 210), true, {vertical(600, 200, 350)}},
        {"behind every member", Rect(550, 350, 100, 100), false, {vertical(600, 200, 600)}},
        {"not across the line", Rect(610, 350, 100, 100), true, {vertical(600, 200, 600)}},
        {"50 pt windows don't count", Rect(575, 350, 50, 50), true, {vertical(600, 200, 600)}},
    };
    for (const auto& c : cases) {
        clearDesktop();
        // The cover is opened first or last, and that order alone decides whether it lies behind
        // the two members or in front of them.
        if (!c.inFront) front(c.cover, "com.example.cover");
        front(Rect(600, 200, 300, 400), "com.example.neighbour");
        front(target, "com.example.target");
        if (c.inFront) front(c.cover, "com.example.cover");
        hold({590, 300});
        EXPECT_EQ(shown(), c.lines) << c.name;
        wm().stopCouplingPreview();
    }
}

TEST_F(CouplingPreviewTest, SmallPointerMovesLeaveTheOverlayAlone) {
    addApp(Rect(600, 200, 300, 400), "com.example.neighbour");
    front(target, "com.example.target");
    hold({590, 300});
    ASSERT_FALSE(shown().empty());
    couplingLines.hideImmediately();  // so that a recomputation would show
    // This point is about 1.4 pt from where the lines were computed and the next about 3.2 pt;
    // only the second move is enough for a new computation.
    pointAt({591, 301});
    EXPECT_TRUE(shown().empty());
    pointAt({593, 301});
    EXPECT_FALSE(shown().empty());
}

TEST_F(CouplingPreviewTest, ReleasingTheModifierHidesTheLinesAndStopsTheTimer) {
    addApp(Rect(600, 200, 300, 400), "com.example.neighbour");
    front(target, "com.example.target");
    hold({590, 300});
    ASSERT_TRUE(couplingLines.isVisible());
    wm().stopCouplingPreview();
    EXPECT_FALSE(wm().isCouplingPreviewActive());
    EXPECT_FALSE(wm().couplingPreview().hasTimer());
    EXPECT_FALSE(wm().couplingPreview().hasWindows());
    // Time for a fade to finish, so that the panel itself must be gone and not just marked hidden.
    loop.advance(0.3);
    EXPECT_FALSE(couplingLines.overlayPanel()->isVisible());
    // Leaving the edge and coming back would bring the lines up again if a timer were still
    // stepping.
    pointAt({300, 300});
    pointAt({590, 300});
    EXPECT_FALSE(couplingLines.isVisible());
}

TEST_F(CouplingPreviewTest, ThePreviewStartsOnlyWhenSnappingToWindowsIsOnAndNoDragRuns) {
    const uint32_t n = addApp(Rect(600, 200, 300, 400), "com.example.neighbour");
    const uint32_t t = front(target, "com.example.target");

    settings.smartWindowSnapEnabled = false;
    hold({590, 300});
    EXPECT_FALSE(wm().isCouplingPreviewActive());
    EXPECT_FALSE(couplingLines.isVisible());

    settings.smartWindowSnapEnabled = true;
    // The modifier is pressed here while a drag is already under way, so the start itself must be
    // refused. The next test has the opposite order, with the preview running first.
    wm().beginMove(context(t), {590, 300});
    hold({590, 300});
    EXPECT_FALSE(wm().isCouplingPreviewActive());
    wm().endMove();

    wm().beginResize({890, 300}, context(n));
    hold({590, 300});
    EXPECT_FALSE(wm().isCouplingPreviewActive());
    wm().endResize();
}

TEST_F(CouplingPreviewTest, NoLinesAreDrawnFromStaleListsDuringADrag) {
    addApp(Rect(600, 200, 300, 400), "com.example.neighbour");
    const uint32_t t = front(target, "com.example.target");
    hold({590, 300});
    ASSERT_TRUE(couplingLines.isVisible());

    // A move hides the lines at once; while it runs the pointer roams over the old frames.
    wm().beginMove(context(t), {590, 300});
    EXPECT_FALSE(couplingLines.isVisible());
    // Both points are within 30 pt of the old edge at x = 600, so a step working from the old
    // lists would draw the line again. The drag gets no update, so the window hasn't moved and the
    // same edge is there after the release.
    pointAt({580, 320});
    pointAt({585, 340});
    EXPECT_FALSE(couplingLines.isVisible());
    wm().endMove();

    // A resize fades them out and the same holds.
    pointAt({590, 300});
    ASSERT_TRUE(couplingLines.isVisible());
    wm().beginResize({590, 300}, context(t));
    // The overlay must report itself hidden as soon as the fade begins, not when it ends.
    EXPECT_FALSE(couplingLines.isVisible());
    pointAt({570, 330});
    pointAt({560, 360});
    EXPECT_FALSE(couplingLines.isVisible());
    wm().endResize();
    // The drags only suppress the lines; the preview itself goes on as long as the modifier is
    // held.
    EXPECT_TRUE(wm().isCouplingPreviewActive());
}

TEST_F(CouplingPreviewTest, AfterAMoveTheListsAreTakenAgainAndTheNextStepRecomputes) {
    addApp(Rect(700, 200, 300, 400), "com.example.neighbour");
    const uint32_t t = front(target, "com.example.target");
    // The pointer rests where the drag below will end, beside both windows: nothing to show.
    hold({690, 300});
    EXPECT_TRUE(shown().empty());

    // The window is dragged up against the neighbour, under the resting pointer.
    move(t, {590, 300}, {690, 300}, 6);
    EXPECT_EQ(frameOf(t), Rect(300, 200, 400, 400));
    // The pointer is back where the last computation was made, so its own movement gives no reason
    // for a new one; the finished drag has to.
    loop.advance(0.05);
    EXPECT_EQ(shown(), std::vector<Line>{vertical(700, 200, 600)});
}

TEST_F(CouplingPreviewTest, WhileTheModifierStaysHeldADisplayIsListedAgainOnlyAfterADragThatChangedAFrame) {
    addApp(Rect(600, 200, 300, 400), "com.example.neighbour");
    const uint32_t t = front(target, "com.example.target");
    hold({590, 300});
    ASSERT_FALSE(shown().empty());
    // No entry for the attribute means that it wasn't read since the last reset, which counts as
    // zero.
    const auto listings = [&] {
        const auto& reads = desktop.axCounts().reads;
        const auto it = reads.find(ax::kWindows);
        return it == reads.end() ? 0 : it->second;
    };

    struct Case {
        const char* what;
        Point to;  // where the press ends, from (590, 300)
        bool listsAgain;
    };
    const Case cases[] = {
        {"a press and release in place", {590, 300}, false},
        {"a drag that moves the window down its neighbour's edge", {590, 330}, true},
        {"another press in place", {590, 330}, false},
    };
    // Carries the end of one press over to the next row, so the third row presses where the second
    // let go.
    Point at{590, 300};
    for (const Case& c : cases) {
        // Reset before the press, so that a listing made by the drag itself would be counted along
        // with one made by the step after it.
        desktop.resetAXRecords();
        move(t, at, c.to, 4);
        at = c.to;
        // The lines come back at the next step, and the steps after it list nothing while the pointer rests.
        pointAt(at);
        EXPECT_FALSE(shown().empty()) << c.what;
        const int afterFirstStep = listings();
        EXPECT_EQ(afterFirstStep > 0, c.listsAgain) << c.what;
        for (int i = 0; i < 10; ++i) pointAt(at);
        EXPECT_EQ(listings(), afterFirstStep) << c.what;
    }
}

TEST_F(CouplingPreviewTest, UncoveredSegmentsAreWhatTheIntervalsLeave) {
    // The covered intervals may come unsorted, overlap or touch. Touching ones, 20 to 50 and 50 to
    // 60, leave no empty piece at 50, and full cover leaves nothing. Pieces of 20 pt are returned
    // here, so the minimum length seen in the cover test is applied outside this function.
    struct Case {
        Segment span;
        std::vector<Segment> covered;
        std::vector<Segment> expected;
    } cases[] = {
        {{0, 100}, {}, {{0, 100}}},
        {{0, 100}, {{20, 30}}, {{0, 20}, {30, 100}}},
        {{0, 100}, {{60, 70}, {20, 30}}, {{0, 20}, {30, 60}, {70, 100}}},
        {{0, 100}, {{20, 50}, {40, 60}}, {{0, 20}, {60, 100}}},
        {{0, 100}, {{20, 50}, {50, 60}}, {{0, 20}, {60, 100}}},
        {{0, 100}, {{0, 100}}, {}},
        {{0, 100}, {{0, 40}, {80, 100}}, {{40, 80}}},
    };
    for (const auto& c : cases) EXPECT_EQ(CouplingPreview::uncoveredSegments(c.span, c.covered), c.expected);
}

}  // namespace
}  // namespace qv::testing
