#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "windows/resize_geometry_engine.h"

using qv::Point;
using qv::Rect;
using qv::ResizeGeometryEngine;
using qv::ResizeSession;
using qv::Size;
using Edge = ResizeSession::Edge;
using Candidate = ResizeSession::SnapCandidate;
using Coupled = ResizeSession::CoupledWindow;
using Screen = ResizeSession::ScreenDescriptor;
using Axis = ResizeSession::AxisConstraint;

namespace {

const Rect kVisible(0, 25, 1440, 875);
const Screen kMain{1, kVisible};

// A session grabbing the bottom-right quadrant of (200, 200, 600, 400), pointer starting at (700, 500).
ResizeSession session(Edge horizontal = Edge::right, Edge vertical = Edge::bottom,
                      Rect initial = Rect(200, 200, 600, 400)) {
    ResizeSession s;
    s.target.window = qv::AXElement{42};
    s.target.pid = 7;
    s.target.title = "Notes";
    s.target.initialFrame = initial;
    s.target.minimumSize = Size{100, 100};
    s.dragStartMouse = Point{700, 500};
    s.activeHorizontalEdge = horizontal;
    s.fixedHorizontalEdge = horizontal == Edge::left ? Edge::right : Edge::left;
    s.activeVerticalEdge = vertical;
    s.fixedVerticalEdge = vertical == Edge::top ? Edge::bottom : Edge::top;
    s.activeScreen = kMain;
    s.availableScreens = {kMain};
    return s;
}

Candidate candidate(std::string id, Edge edge, double position, double lo = -10000, double hi = 10000) {
    return Candidate{id, edge, position, {lo, hi}, Candidate::Source::window(9)};
}

Coupled coupled(Rect original, Edge edge, Size minimum = Size{100, 100}, std::optional<double> offset = std::nullopt) {
    return Coupled{qv::AXElement{100}, 9, original, edge, minimum, offset};
}

ResizeGeometryEngine engine;

Point at(double dx, double dy) { return Point{700 + dx, 500 + dy}; }

// Resolves a sequence of pointer positions the way the window manager does: the returned snap state goes
// back into the session before the next call.
std::vector<qv::ResolvedResizeFrame> drag(ResizeSession& s, const std::vector<Point>& points) {
    std::vector<qv::ResolvedResizeFrame> out;
    for (const Point& p : points) {
        out.push_back(engine.resolve(s, p));
        s.snapState = out.back().snapState;
    }
    return out;
}

}  // namespace

TEST(ResizeSession, CandidateIDs) {
    const qv::SnapCandidateID a("window-812-3-right-leading"), b("window-812-3-right-trailing");
    EXPECT_EQ(a.view(), "window-812-3-right-leading");
    EXPECT_LT(a, b);
    EXPECT_EQ(a, qv::SnapCandidateID(std::string("window-812-3-right-leading")));
    EXPECT_TRUE(qv::SnapCandidateID().empty());
    EXPECT_NO_THROW(qv::SnapCandidateID(std::string(63, 'x')));
    EXPECT_THROW(qv::SnapCandidateID(std::string(64, 'x')), std::length_error);
    // The longest identifier a session builds fits.
    EXPECT_NO_THROW(qv::SnapCandidateID("ext-window--2147483648-18446744073709551615-bottom-trailing"));
}

TEST(ResizeSession, EdgeIsTheSharedEdgeType) {
    static_assert(std::is_same_v<ResizeSession::Edge, qv::ResizeEdge>);
    EXPECT_STREQ(qv::rawValue(Edge::bottom), "bottom");
    EXPECT_EQ(qv::resizeEdgeFromRaw("top"), Edge::top);
    EXPECT_EQ(qv::resizeEdgeFromRaw("Top"), std::nullopt);
}

TEST(ResizeSession, AxisConstraintFromCoupledWindows) {
    EXPECT_EQ(ResizeSession::axisConstraintFor({}), Axis::none);
    const std::vector<Coupled> beside = {coupled(Rect(), Edge::left), coupled(Rect(), Edge::right)};
    EXPECT_EQ(ResizeSession::axisConstraintFor(beside), Axis::horizontalOnly);
    const std::vector<Coupled> stacked = {coupled(Rect(), Edge::top)};
    EXPECT_EQ(ResizeSession::axisConstraintFor(stacked), Axis::verticalOnly);
    const std::vector<Coupled> both = {coupled(Rect(), Edge::top), coupled(Rect(), Edge::left)};
    EXPECT_EQ(ResizeSession::axisConstraintFor(both), Axis::none);
}

TEST(ResizeScreenDescriptor, EqualOnlyWithExactlyEqualFrames) {
    EXPECT_EQ((Screen{1, Rect(0, 0, 10, 10)}), (Screen{1, Rect(0, 0, 10, 10)}));
    EXPECT_NE((Screen{1, Rect(0, 0, 10, 10)}), (Screen{1, Rect(0, 0, 10, 10.0001)}));
    EXPECT_NE((Screen{1, Rect(0, 0, 10, 10)}), (Screen{2, Rect(0, 0, 10, 10)}));
}

TEST(ResizeGeometryEngine, FrameForPointer) {
    struct Case {
        const char* name;
        ResizeSession s;
        Point pointer;
        Rect expected;
    };
    auto left = session(Edge::left, Edge::top);
    auto tiny = session(Edge::right, Edge::bottom, Rect(200, 200, 90, 80));
    auto tinyTopLeft = session(Edge::left, Edge::top, Rect(200, 200, 90, 80));
    auto outside = session(Edge::left, Edge::top, Rect(-50, 10, 600, 400));
    auto snapAtRest = session();
    snapAtRest.snapCandidates = {candidate("w-right", Edge::right, 805)};
    auto horizontalOnly = session();
    horizontalOnly.axisConstraint = Axis::horizontalOnly;
    auto horizontalOnlySnap = horizontalOnly;
    horizontalOnlySnap.snapCandidates = {candidate("w-bottom", Edge::bottom, 603)};
    auto verticalOnly = session();
    verticalOnly.axisConstraint = Axis::verticalOnly;
    auto leftNeighbour = session(Edge::left, Edge::top);
    leftNeighbour.coupledWindows = {coupled(Rect(0, 200, 195, 400), Edge::right, Size{150, 100})};
    auto rightNeighbour = session();
    rightNeighbour.coupledWindows = {coupled(Rect(805, 200, 300, 400), Edge::left, Size{200, 100})};
    auto topNeighbour = session(Edge::left, Edge::top);
    topNeighbour.coupledWindows = {coupled(Rect(200, 30, 600, 165), Edge::bottom, Size{100, 120})};
    auto bottomNeighbour = session();
    bottomNeighbour.coupledWindows = {coupled(Rect(200, 605, 600, 250), Edge::top, Size{100, 200})};
    auto tabTop = session(Edge::left, Edge::top);
    tabTop.tabBarLimit = qv::TabBarLimit{Edge::top, 150};
    auto tabTopBottomDrag = session();
    tabTopBottomDrag.tabBarLimit = qv::TabBarLimit{Edge::top, 150};
    auto tabRight = session();
    tabRight.tabBarLimit = qv::TabBarLimit{Edge::right, 900};
    auto tabLeftWithRightActive = session();
    tabLeftWithRightActive.tabBarLimit = qv::TabBarLimit{Edge::left, 900};
    auto minBeatsScreen = session(Edge::right, Edge::bottom, Rect(1380, 200, 50, 400));
    auto minBeatsTab = session(Edge::right, Edge::bottom, Rect(200, 200, 600, 400));
    minBeatsTab.tabBarLimit = qv::TabBarLimit{Edge::right, 250};

    const Case cases[] = {
        {"pointer at the start keeps the frame", session(), at(0, 0), Rect(200, 200, 600, 400)},
        {"right and bottom edges follow the pointer", session(), at(40, -30), Rect(200, 200, 640, 370)},
        {"left and top edges follow the pointer", left, at(-40, 30), Rect(160, 230, 640, 370)},
        {"a window below its minimum grows on the first call", tiny, at(0, 0), Rect(200, 200, 100, 100)},
        {"growing moves the active edges", tinyTopLeft, at(0, 0), Rect(190, 180, 100, 100)},
        {"an active edge outside the visible frame is pulled in", outside, at(0, 0), Rect(0, 25, 550, 385)},
        {"an edge within 8 pt of a candidate snaps at rest", snapAtRest, at(0, 0), Rect(200, 200, 605, 400)},
        {"horizontalOnly ignores vertical motion", horizontalOnly, at(30, 200), Rect(200, 200, 630, 400)},
        {"horizontalOnly still snaps the vertical edge at rest", horizontalOnlySnap, at(0, 150),
         Rect(200, 200, 600, 403)},
        {"verticalOnly ignores horizontal motion", verticalOnly, at(300, 20), Rect(200, 200, 600, 420)},
        {"left edge dragged right stops at the minimum width", left, at(1000, 0), Rect(700, 200, 100, 400)},
        {"top edge dragged down stops at the minimum height", left, at(0, 1000), Rect(200, 500, 600, 100)},
        {"right edge dragged left stops at the minimum width", session(), at(-1000, 0), Rect(200, 200, 100, 400)},
        {"left edge stops where the left neighbour reaches its minimum", leftNeighbour, at(-500, 0),
         Rect(150, 200, 650, 400)},
        {"right edge stops where the right neighbour reaches its minimum", rightNeighbour, at(500, 0),
         Rect(200, 200, 705, 400)},
        {"top edge stops where the neighbour above reaches its minimum", topNeighbour, at(0, -500),
         Rect(200, 150, 600, 450)},
        {"bottom edge stops where the neighbour below reaches its minimum", bottomNeighbour, at(0, 500),
         Rect(200, 200, 600, 455)},
        {"left edge cannot pass the visible frame", left, at(-500, 0), Rect(0, 200, 800, 400)},
        {"top edge cannot pass the visible frame", left, at(0, -500), Rect(200, 25, 600, 575)},
        {"right and bottom edges cannot pass it either", session(), at(2000, 2000), Rect(200, 200, 1240, 700)},
        {"tab bar on the top stops the top edge", tabTop, at(0, -100), Rect(200, 150, 600, 450)},
        {"tab bar on the top leaves the bottom edge", tabTopBottomDrag, at(0, -60), Rect(200, 200, 600, 340)},
        {"tab bar on the right stops the right edge", tabRight, at(300, 0), Rect(200, 200, 700, 400)},
        {"a limit on a fixed edge has no effect", tabLeftWithRightActive, at(300, 0), Rect(200, 200, 900, 400)},
        {"the minimum size wins over the screen edge", minBeatsScreen, at(0, 0), Rect(1380, 200, 100, 400)},
        {"the minimum size wins over the tab bar", minBeatsTab, at(0, 0), Rect(200, 200, 100, 400)},
    };
    for (const auto& c : cases) {
        const auto r = engine.resolve(c.s, c.pointer);
        EXPECT_EQ(r.targetFrame, c.expected) << c.name << " got " << qv::describe(r.targetFrame);
    }
}

TEST(ResizeGeometryEngine, DeltaBounds) {
    auto s = session(Edge::left, Edge::top);
    s.coupledWindows = {coupled(Rect(0, 200, 195, 400), Edge::right, Size{150, 100}),
                        coupled(Rect(0, 200, 190, 400), Edge::right, Size{100, 100}),
                        coupled(Rect(805, 200, 300, 400), Edge::left)};  // other side: ignored
    auto h = ResizeGeometryEngine::horizontalDeltaBounds(s);
    EXPECT_EQ(h.lowerBound, -50);
    EXPECT_EQ(h.upperBound, 500);
    auto v = ResizeGeometryEngine::verticalDeltaBounds(s);
    EXPECT_EQ(v.lowerBound, -std::numeric_limits<double>::max());
    EXPECT_EQ(v.upperBound, 300);
    auto r = session();
    EXPECT_EQ(ResizeGeometryEngine::horizontalDeltaBounds(r).lowerBound, -500);
    EXPECT_EQ(ResizeGeometryEngine::horizontalDeltaBounds(r).upperBound, std::numeric_limits<double>::max());
    EXPECT_EQ(ResizeGeometryEngine::verticalDeltaBounds(r).lowerBound, -300);
    // An active edge of the other axis gives the whole range.
    auto odd = session(Edge::top, Edge::left);
    EXPECT_EQ(ResizeGeometryEngine::horizontalDeltaBounds(odd).lowerBound, -std::numeric_limits<double>::max());
    EXPECT_EQ(ResizeGeometryEngine::verticalDeltaBounds(odd).upperBound, std::numeric_limits<double>::max());
}

TEST(ResizeGeometryEngine, ConflictingBoundsHoldTheAxis) {
    // A 90 pt wide window (minimum raised to 100) flush against a coupled neighbour at its own minimum: the
    // horizontal bounds are [0, -10]. The axis stays still instead of clamping with inverted bounds.
    auto s = session(Edge::left, Edge::bottom, Rect(110, 200, 90, 400));
    s.coupledWindows = {coupled(Rect(0, 200, 110, 400), Edge::right, Size{110, 100})};
    const auto bounds = ResizeGeometryEngine::horizontalDeltaBounds(s);
    EXPECT_EQ(bounds.lowerBound, 0);
    EXPECT_EQ(bounds.upperBound, -10);
    for (double dx : {-500.0, -5.0, 0.0, 5.0, 500.0}) {
        EXPECT_EQ(ResizeGeometryEngine::clampOffset(dx, bounds), 0) << dx;
        const auto r = engine.resolve(s, at(dx, 20));
        // The offset is held at 0; the minimum-size restore then moves the left edge out to 100 pt.
        EXPECT_EQ(r.targetFrame, Rect(100, 200, 100, 420)) << dx;
    }
    // The vertical axis the same way.
    auto v = session(Edge::right, Edge::top, Rect(200, 110, 600, 90));
    v.coupledWindows = {coupled(Rect(200, 0, 600, 110), Edge::bottom, Size{100, 110})};
    EXPECT_GT(ResizeGeometryEngine::verticalDeltaBounds(v).lowerBound,
              ResizeGeometryEngine::verticalDeltaBounds(v).upperBound);
    for (double dy : {-300.0, 0.0, 300.0})
        EXPECT_EQ(engine.resolve(v, at(10, dy)).targetFrame, Rect(200, 100, 610, 100)) << dy;
    // Ordinary bounds clamp.
    EXPECT_EQ(ResizeGeometryEngine::clampOffset(-7, {-5, 5}), -5);
    EXPECT_EQ(ResizeGeometryEngine::clampOffset(7, {-5, 5}), 5);
    EXPECT_EQ(ResizeGeometryEngine::clampOffset(3, {-5, 5}), 3);
    EXPECT_EQ(ResizeGeometryEngine::clampOffset(3, {4, 4}), 4);
}

TEST(ResizeGeometryEngine, SnapHysteresis) {
    auto s = session();
    s.snapCandidates = {candidate("window-9-0-left-leading", Edge::right, 900),
                        candidate("window-9-1-left-leading", Edge::right, 925)};
    // Right edge starts at 800; pointer dx moves it to 800 + dx.
    const auto r = drag(s, {at(91, 0), at(92, 0), at(100, 0), at(113, 0), at(114, 0), at(114.1, 0)});
    EXPECT_EQ(r[0].targetFrame.maxX(), 891);  // 9 pt away: free
    EXPECT_FALSE(r[0].snapState.horizontal);
    EXPECT_EQ(r[1].targetFrame.maxX(), 900);  // 8 pt: binds
    ASSERT_TRUE(r[1].snapState.horizontal);
    EXPECT_EQ(r[1].snapState.horizontal->candidateID, "window-9-0-left-leading");
    EXPECT_EQ(r[1].snapState.horizontal->edge, Edge::right);
    EXPECT_EQ(r[1].snapState.horizontal->targetPosition, 900);
    EXPECT_EQ(r[2].targetFrame.maxX(), 900);
    EXPECT_EQ(r[3].targetFrame.maxX(), 900);  // 13 pt: kept
    EXPECT_EQ(r[4].targetFrame.maxX(), 900);  // 14 pt: kept
    // 14.1 pt: released, and at 914.1 the other candidate (925) is within 10.9: not acquired.
    EXPECT_DOUBLE_EQ(r[5].targetFrame.maxX(), 914.1);
    EXPECT_FALSE(r[5].snapState.horizontal);
    EXPECT_FALSE(r[5].snapState.vertical);
}

TEST(ResizeGeometryEngine, ReleaseSnapsAtOnceToAnotherCandidate) {
    auto s = session();
    s.snapCandidates = {candidate("a", Edge::right, 900), candidate("b", Edge::right, 920)};
    const auto r = drag(s, {at(100, 0), at(114.5, 0)});
    EXPECT_EQ(r[0].snapState.horizontal->candidateID, "a");
    EXPECT_EQ(r[1].targetFrame.maxX(), 920);
    EXPECT_EQ(r[1].snapState.horizontal->candidateID, "b");
}

TEST(ResizeGeometryEngine, SnapOverlapAndTies) {
    // A candidate overlapping the frame along its edge by 39 pt is never acquired; by 40 it is.
    auto s = session();
    s.snapCandidates = {candidate("short", Edge::right, 803, 561, 700)};  // frame spans y 200…600: 39
    EXPECT_EQ(engine.resolve(s, at(0, 0)).targetFrame.maxX(), 800);
    s.snapCandidates = {candidate("enough", Edge::right, 803, 560, 700)};
    EXPECT_EQ(engine.resolve(s, at(0, 0)).targetFrame.maxX(), 803);

    // A binding is dropped when the overlap falls under 40 (here: the bottom edge moves up).
    auto b = session();
    b.snapCandidates = {candidate("c", Edge::right, 803, 560, 700)};
    auto r = drag(b, {at(0, 0), at(0, -1)});
    EXPECT_EQ(r[0].targetFrame.maxX(), 803);
    EXPECT_EQ(r[1].targetFrame.maxX(), 800);
    EXPECT_FALSE(r[1].snapState.horizontal);

    // Equal distance: the smaller id wins, whatever the order.
    auto t = session();
    t.snapCandidates = {candidate("window-b", Edge::right, 805), candidate("window-a", Edge::right, 795)};
    auto tie = engine.resolve(t, at(0, 0));
    EXPECT_EQ(tie.snapState.horizontal->candidateID, "window-a");
    EXPECT_EQ(tie.targetFrame.maxX(), 795);
    // Nearer beats a smaller id.
    t.snapCandidates = {candidate("window-b", Edge::right, 804), candidate("window-a", Edge::right, 795)};
    EXPECT_EQ(engine.resolve(t, at(0, 0)).snapState.horizontal->candidateID, "window-b");
    // Candidates of another edge do not apply.
    t.snapCandidates = {candidate("left-edge", Edge::left, 203)};
    EXPECT_EQ(engine.resolve(t, at(0, 0)).targetFrame, Rect(200, 200, 600, 400));

    // A binding whose candidate left the list is dropped.
    auto gone = session();
    gone.snapCandidates = {candidate("x", Edge::right, 805)};
    auto first = engine.resolve(gone, at(0, 0));
    gone.snapState = first.snapState;
    gone.snapCandidates.clear();
    auto second = engine.resolve(gone, at(0, 0));
    EXPECT_FALSE(second.snapState.horizontal);
    EXPECT_EQ(second.targetFrame.maxX(), 800);
}

TEST(ResizeGeometryEngine, BothAxesSnap) {
    auto s = session();
    s.snapCandidates = {candidate("screen-1-right", Edge::right, 1440),
                        candidate("screen-1-bottom", Edge::bottom, 900)};
    const auto r = engine.resolve(s, at(636, 296));
    EXPECT_EQ(r.targetFrame, Rect(200, 200, 1240, 700));
    EXPECT_EQ(r.snapState.horizontal->candidateID, "screen-1-right");
    EXPECT_EQ(r.snapState.vertical->candidateID, "screen-1-bottom");
    EXPECT_EQ(r.snapState.vertical->edge, Edge::bottom);
}

TEST(ResizeGeometryEngine, SnapNeverBreaksTheMinimumSize) {
    // A left-edge candidate that would leave the window under its minimum is not taken as is: the minimum
    // restore moves the active edge back, so the window keeps its minimum width.
    auto s = session(Edge::left, Edge::top);
    s.snapCandidates = {candidate("near-right", Edge::left, 705)};
    const auto r = engine.resolve(s, at(498, 0));  // left edge to 698
    EXPECT_EQ(r.targetFrame.size.width, 100);
    EXPECT_EQ(r.targetFrame.minX(), 700);
}

TEST(ResizeGeometryEngine, CoupledFrames) {
    auto s = session();
    s.coupledWindows = {
        coupled(Rect(810, 200, 300, 400), Edge::left, Size{200, 100}, 10.0),  // right of the target
        coupled(Rect(0, 200, 199, 400), Edge::right),                         // left of it
        coupled(Rect(200, 601, 600, 200), Edge::top),                         // below
        coupled(Rect(200, 30, 600, 169), Edge::bottom),                       // above
    };
    s.axisConstraint = Axis::none;
    auto r = engine.resolve(s, at(40, 20));  // target (200, 200, 640, 420)
    ASSERT_EQ(r.coupledFrames.size(), 4u);
    EXPECT_EQ(r.coupledFrames[0].frame, Rect(850, 200, 260, 400));  // captured offset 10, keeps its right edge
    EXPECT_EQ(r.coupledFrames[0].coupling, s.coupledWindows[0]);
    EXPECT_EQ(r.coupledFrames[1].frame, Rect(0, 200, 201, 400));    // overlaps the target by 1 pt
    EXPECT_EQ(r.coupledFrames[2].frame, Rect(200, 619, 600, 182));  // below: top at 620 - 1
    EXPECT_EQ(r.coupledFrames[3].frame, Rect(200, 30, 600, 171));   // above: bottom at 200 + 1

    // The neighbour never gets narrower than its minimum: the target stops where the neighbour reaches it
    // (its bounds ignore the offset), and the 10 pt offset then pushes the neighbour's far edge.
    r = engine.resolve(s, at(300, 20));
    EXPECT_EQ(r.targetFrame.maxX(), 910);
    EXPECT_EQ(r.coupledFrames[0].frame, Rect(920, 200, 200, 400));

    // With an inner gap and no captured offset, the gap is the offset.
    s.innerGap = 8;
    r = engine.resolve(s, at(40, 20));
    EXPECT_EQ(r.coupledFrames[1].frame, Rect(0, 200, 192, 400));
    EXPECT_EQ(r.coupledFrames[2].frame, Rect(200, 628, 600, 173));

    // A neighbour whose unchanged dimension is below its recorded minimum is left out.
    s.coupledWindows = {coupled(Rect(810, 200, 300, 80), Edge::left, Size{100, 100}),
                        coupled(Rect(200, 610, 90, 200), Edge::top, Size{100, 100})};
    r = engine.resolve(s, at(40, 20));
    EXPECT_TRUE(r.coupledFrames.empty());
}

TEST(ResizeGeometryEngine, ScreenHandoff) {
    const Screen right{2, Rect(1440, 0, 1920, 1080)};
    auto s = session(Edge::right, Edge::bottom, Rect(1000, 200, 400, 400));
    s.availableScreens = {kMain, right};
    // Centre stays on the main screen.
    auto r = engine.resolve(s, at(0, 0));
    EXPECT_FALSE(r.requestsScreenHandoff);
    EXPECT_EQ(r.nextActiveScreen, kMain);
    // The right edge is held at the visible frame, so the centre cannot leave by this drag; use a session
    // whose frame already lies mostly on the right screen.
    auto across = session(Edge::left, Edge::bottom, Rect(1300, 200, 400, 400));
    across.availableScreens = {kMain, right};
    r = engine.resolve(across, at(0, 0));  // centre x 1500
    EXPECT_TRUE(r.requestsScreenHandoff);
    EXPECT_EQ(r.nextActiveScreen, right);
    // The centre on the boundary belongs to the screen it starts (half-open containment).
    auto boundary = session(Edge::left, Edge::bottom, Rect(1240, 200, 400, 400));  // centre x 1440
    boundary.availableScreens = {kMain, right};
    r = engine.resolve(boundary, at(0, 0));
    EXPECT_EQ(r.nextActiveScreen, right);
    // A centre on no screen keeps the active screen.
    auto nowhere = session(Edge::left, Edge::bottom, Rect(1300, 2000, 400, 400));
    nowhere.activeScreen = Screen{5, Rect(0, 0, 10000, 10000)};
    nowhere.availableScreens = {kMain, right};
    r = engine.resolve(nowhere, at(0, 0));
    EXPECT_FALSE(r.requestsScreenHandoff);
    EXPECT_EQ(r.nextActiveScreen, nowhere.activeScreen);
    // Two screens holding the centre: the first listed wins.
    const Screen overlapping{3, Rect(1000, 0, 1000, 1000)};
    across.availableScreens = {overlapping, right};
    r = engine.resolve(across, at(0, 0));
    EXPECT_EQ(r.nextActiveScreen, overlapping);
    // Same id, different frame: a hand-off too.
    const Screen moved{1, Rect(0, 25, 1440, 870)};
    auto same = session();
    same.availableScreens = {moved};
    r = engine.resolve(same, at(0, 0));
    EXPECT_TRUE(r.requestsScreenHandoff);
    EXPECT_EQ(r.nextActiveScreen, moved);
}

TEST(ResizeGeometryEngine, ChangeFromSessionStart) {
    auto s = session();
    EXPECT_FALSE(engine.resolve(s, at(0, 0)).didChangeFromSessionStart);
    EXPECT_FALSE(engine.resolve(s, at(0.5, -0.5)).didChangeFromSessionStart);
    EXPECT_TRUE(engine.resolve(s, at(0.51, 0)).didChangeFromSessionStart);
}

TEST(ResizeGeometryEngine, ResolvingIntoReusedStorageMatches) {
    auto s = session();
    s.coupledWindows = {coupled(Rect(810, 200, 300, 400), Edge::left), coupled(Rect(200, 610, 600, 200), Edge::top)};
    s.snapCandidates = {candidate("a", Edge::right, 850)};
    qv::ResolvedResizeFrame out;
    for (double dx = -50; dx <= 120; dx += 7) {
        engine.resolve(s, at(dx, dx / 2), out);
        const auto fresh = engine.resolve(s, at(dx, dx / 2));
        EXPECT_EQ(out.targetFrame, fresh.targetFrame);
        EXPECT_EQ(out.coupledFrames, fresh.coupledFrames);
        EXPECT_EQ(out.snapState, fresh.snapState);
        EXPECT_EQ(out.nextActiveScreen, fresh.nextActiveScreen);
        EXPECT_EQ(out.requestsScreenHandoff, fresh.requestsScreenHandoff);
        EXPECT_EQ(out.didChangeFromSessionStart, fresh.didChangeFromSessionStart);
    }
}

// Property: resolving is deterministic, and independent of the calls made before it.
TEST(ResizeGeometryEngineProperty, Deterministic) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> coord(-200, 1600), size(20, 700), move(-600, 600);
    const Edge hs[] = {Edge::left, Edge::right}, vs[] = {Edge::top, Edge::bottom};
    for (int i = 0; i < 300; ++i) {
        auto s = session(hs[i % 2], vs[(i / 2) % 2], Rect(coord(rng), coord(rng), size(rng), size(rng)));
        s.availableScreens = {kMain, Screen{2, Rect(1440, 0, 1920, 1080)}};
        for (int k = 0; k < 12; ++k) {
            const Edge e = static_cast<Edge>(k % 4);
            s.snapCandidates.push_back(candidate("c" + std::to_string(k), e, coord(rng), coord(rng), coord(rng) + 800));
        }
        for (int k = 0; k < 3; ++k)
            s.coupledWindows.push_back(coupled(Rect(coord(rng), coord(rng), size(rng), size(rng)),
                                               static_cast<Edge>(k % 4), Size{size(rng) / 4, size(rng) / 4},
                                               k == 1 ? std::optional<double>(8) : std::nullopt));
        s.innerGap = i % 3 == 0 ? 10 : 0;
        s.axisConstraint = static_cast<Axis>(i % 3);
        const Point p{700 + move(rng), 500 + move(rng)};
        const auto a = engine.resolve(s, p);
        // Some unrelated calls in between.
        for (int k = 0; k < 3; ++k) engine.resolve(s, Point{move(rng), move(rng)});
        const auto b = engine.resolve(s, p);
        ASSERT_EQ(a.targetFrame, b.targetFrame);
        ASSERT_EQ(a.coupledFrames, b.coupledFrames);
        ASSERT_EQ(a.snapState, b.snapState);
        ASSERT_EQ(a.nextActiveScreen, b.nextActiveScreen);
        ASSERT_EQ(a.requestsScreenHandoff, b.requestsScreenHandoff);
        ASSERT_EQ(a.didChangeFromSessionStart, b.didChangeFromSessionStart);
        // The minimum size always holds (up to the rounding of maxX - (maxX - 100) on fractional edges).
        ASSERT_GE(a.targetFrame.size.width, 100 - 1e-9);
        ASSERT_GE(a.targetFrame.size.height, 100 - 1e-9);
    }
}

// Property: an unbound axis binds at a distance of at most 8 pt and not beyond; a bound axis stays bound up
// to 14 pt and is released beyond it.
TEST(ResizeGeometryEngineProperty, HysteresisDistances) {
    for (double d = 0; d <= 20; d += 0.25) {
        for (double sign : {-1.0, 1.0}) {
            auto s = session();
            s.snapCandidates = {candidate("only", Edge::right, 900)};
            const double dx = 100 + sign * d;  // unsnapped right edge at 900 ± d
            const auto unbound = engine.resolve(s, at(dx, 0));
            EXPECT_EQ(unbound.snapState.horizontal.has_value(), d <= 8) << sign * d;
            EXPECT_EQ(unbound.targetFrame.maxX(), d <= 8 ? 900 : 800 + dx) << sign * d;

            s.snapState.horizontal = ResizeSession::SnapState::Binding{"only", Edge::right, 900};
            const auto bound = engine.resolve(s, at(dx, 0));
            EXPECT_EQ(bound.snapState.horizontal.has_value(), d <= 14) << sign * d;
            EXPECT_EQ(bound.targetFrame.maxX(), d <= 14 ? 900 : 800 + dx) << sign * d;

            // The same on the vertical axis.
            auto v = session();
            v.snapCandidates = {candidate("only", Edge::bottom, 700)};
            const double dy = 100 + sign * d;
            EXPECT_EQ(engine.resolve(v, at(0, dy)).snapState.vertical.has_value(), d <= 8) << sign * d;
            v.snapState.vertical = ResizeSession::SnapState::Binding{"only", Edge::bottom, 700};
            EXPECT_EQ(engine.resolve(v, at(0, dy)).snapState.vertical.has_value(), d <= 14) << sign * d;
        }
    }
}
