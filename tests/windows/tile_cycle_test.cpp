/*
 * Exercises the planner that decides what a repeated tile action does to a window, and the two
 * helpers that choose the next step of a cycle and compute its frame. Desk plays the part of the
 * window manager: each press builds the planner's input from the current window and the kept
 * state, then applies the resulting plan, so the outcome of one press feeds the next. The helper
 * tests pass frames in directly, while the Desk tests check whole sequences of presses, with
 * neighbours, clamped widths, lost state and options switched off.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "windows/tile_cycle.h"

using qv::Rect;
using qv::TileCycleStep;
using qv::TilePlanKind;
using qv::TileState;
using qv::TileZone;
namespace tc = qv::tile_cycle;

namespace {

// The top is at 25 and the bottom at 900. The odd height makes rounding visible, since half of it
// is 437.5 and two thirds about 583.3, while the width divides evenly into 480, 720 and 960.
const Rect kCycleVisible(0, 25, 1440, 875);

// A window that takes every frame it is given (or, with a minimum width, clamps it), and the state the
// window manager keeps for it between presses.
struct Desk {
    Rect window{200, 200, 500, 400};
    // Keeps the frame that was requested, not the one the window took. A window that clamped its
    // width therefore differs from its own state at the next press.
    std::optional<TileState> state;
    // Set only when a plan asks for it, to the frame the window had before that plan was applied.
    std::optional<Rect> savedFrame;
    bool hasIdentity = true;
    bool adaptive = true;
    bool cycling = true;
    double gi = 0, go = 0;
    // Zero leaves widths alone. With 800, a request for 720 ends in a window 800 wide.
    double minimumWidth = 0;
    std::vector<Rect> others;

    // Plans one action from the current fields and applies it. A plan that does not write leaves
    // window, state and saved frame as they were. The plan is returned so that a test can check
    // the decision as well as its effect.
    qv::TilePlan press(TileZone zone) {
        qv::TilePlanInput in;
        in.zone = zone;
        in.window = window;
        in.visible = kCycleVisible;
        in.hasIdentity = hasIdentity;
        in.state = state;
        in.adaptiveTilingEnabled = adaptive;
        in.tileSizeCyclingEnabled = cycling;
        in.innerGap = gi;
        in.outerGap = go;
        in.otherWindows = others;
        const qv::TilePlan plan = qv::planTileAction(in);
        if (plan.writes()) {
            // Has to run before the window is overwritten; afterwards the new tile would be saved
            // instead of the earlier frame.
            if (plan.storesSavedFrame && hasIdentity) savedFrame = window;
            window = plan.frame;
            if (window.size.width < minimumWidth) window.size.width = minimumWidth;
            // Stored after the clamp but taken from the plan, so the clamp does not show in the
            // state. Without identity nothing is kept, and the next press looks like a first one.
            if (hasIdentity) state = plan.newState;
        }
        return plan;
    }
};

}  // namespace

// The place in the list and the raw value are different things: with the adaptive step left out,
// two-thirds moves up to place 1 but its raw value, which the state keeps as its cycle index,
// stays 2.
TEST(TileCycle, StepListsAndRawOrder) {
    const auto withAdaptive = qv::tileCycleSteps(true);
    ASSERT_EQ(withAdaptive.count, 4u);
    EXPECT_EQ(withAdaptive.steps[1], TileCycleStep::adaptive);
    const auto without = qv::tileCycleSteps(false);
    ASSERT_EQ(without.count, 3u);
    EXPECT_EQ(without.steps[0], TileCycleStep::half);
    EXPECT_EQ(without.steps[1], TileCycleStep::twoThirds);
    EXPECT_EQ(without.steps[2], TileCycleStep::oneThird);
}

// The half and adaptive steps hand back a frame the caller supplies; the two fractional steps are
// computed from the visible frame. Fractions round down and stay on the zone's own screen edge:
// for the bottom half, two thirds of 875 becomes 583, so the tile starts at 900 - 583 = 317.
// Quarters change only in width, and full screen gives the same frame for both fractions.
TEST(TileCycle, StepFrames) {
    struct Case {
        TileCycleStep step;
        TileZone zone;
        double gi, go;
        Rect expected;
    };
    // Arbitrary rectangles that no computation on the visible frame would produce, so a match
    // shows that the supplied frame was passed through.
    const Rect A(1, 2, 3, 4), P(5, 6, 7, 8);
    const Case cases[] = {
        {TileCycleStep::half, TileZone::leftHalf, 0, 0, P},
        {TileCycleStep::adaptive, TileZone::leftHalf, 0, 0, A},
        {TileCycleStep::twoThirds, TileZone::leftHalf, 0, 0, Rect(0, 25, 960, 875)},
        {TileCycleStep::oneThird, TileZone::leftHalf, 0, 0, Rect(0, 25, 480, 875)},
        {TileCycleStep::twoThirds, TileZone::rightHalf, 0, 0, Rect(480, 25, 960, 875)},
        {TileCycleStep::oneThird, TileZone::rightHalf, 0, 0, Rect(960, 25, 480, 875)},
        {TileCycleStep::twoThirds, TileZone::topHalf, 0, 0, Rect(0, 25, 1440, 583)},
        {TileCycleStep::oneThird, TileZone::topHalf, 0, 0, Rect(0, 25, 1440, 291)},
        {TileCycleStep::twoThirds, TileZone::bottomHalf, 0, 0, Rect(0, 317, 1440, 583)},
        {TileCycleStep::oneThird, TileZone::bottomHalf, 0, 0, Rect(0, 609, 1440, 291)},
        {TileCycleStep::twoThirds, TileZone::topLeftQuarter, 0, 0, Rect(0, 25, 960, 437)},
        {TileCycleStep::oneThird, TileZone::topRightQuarter, 0, 0, Rect(960, 25, 480, 437)},
        {TileCycleStep::twoThirds, TileZone::bottomLeftQuarter, 0, 0, Rect(0, 462, 960, 438)},
        {TileCycleStep::twoThirds, TileZone::bottomRightQuarter, 0, 0, Rect(480, 462, 960, 438)},
        {TileCycleStep::twoThirds, TileZone::fullScreen, 10, 20, Rect(20, 45, 1400, 835)},
        {TileCycleStep::oneThird, TileZone::fullScreen, 0, 0, kCycleVisible},
        // With gaps: outer on the screen's edges, half the inner gap on the inner edge.
        {TileCycleStep::twoThirds, TileZone::leftHalf, 10, 20, Rect(20, 45, 935, 835)},
        {TileCycleStep::oneThird, TileZone::rightHalf, 10, 20, Rect(965, 45, 455, 835)},
    };
    for (const auto& c : cases) {
        const Rect got = tc::cycleStepFrame(c.step, A, c.zone, P, kCycleVisible, c.gi, c.go);
        EXPECT_EQ(got, c.expected) << qv::rawValue(c.zone) << " step " << qv::rawValue(c.step) << " got "
                                   << qv::describe(got);
    }
}

TEST(TileCycle, NextStepSkipsFramesTheWindowAlreadyHas) {
    // P is the plain half frame and A the adaptive one. A is given the two-thirds width of 960 on
    // purpose, so that two steps of the cycle coincide.
    const Rect P(0, 25, 720, 875), A(0, 25, 960, 875);
    // From the adaptive step the next is two-thirds, equal to the window: skipped to one-third.
    auto c = tc::nextCycleStep(1, true, A, TileZone::leftHalf, P, A, kCycleVisible, 0, 0);
    EXPECT_EQ(c.step, TileCycleStep::oneThird);
    EXPECT_EQ(c.frame, Rect(0, 25, 480, 875));
    // After the last step comes half.
    c = tc::nextCycleStep(3, true, A, TileZone::leftHalf, P, Rect(1, 1, 1, 1), kCycleVisible, 0, 0);
    EXPECT_EQ(c.step, TileCycleStep::half);
    // An index beyond every step wraps to half; a negative one starts at the first step after it.
    EXPECT_EQ(tc::nextCycleStep(99, false, P, TileZone::leftHalf, P, Rect(), kCycleVisible, 0, 0).step,
              TileCycleStep::half);
    // The next step is the first one with a raw value above the index: for -5 that is 0 at once,
    // while for 99 there is none and the search wraps round.
    EXPECT_EQ(tc::nextCycleStep(-5, false, P, TileZone::leftHalf, P, Rect(), kCycleVisible, 0, 0).step,
              TileCycleStep::half);
    // Every step equal to the window (a degenerate screen): after as many skips as steps the frame is taken.
    const Rect tiny(0, 0, 0, 0);
    // Both fractions of an empty screen are empty too, so no step ever differs from the window.
    // The limit on skips is what ends the search.
    c = tc::nextCycleStep(0, false, tiny, TileZone::fullScreen, tiny, tiny, tiny, 0, 0);
    EXPECT_EQ(c.frame, tiny);
}

// With no neighbour the adaptive frame equals the plain half, so the second press skips the
// adaptive step. That is why the index goes from 0 to 2 and the adaptive step does not appear in
// the round of 720, 960, 480 and back to 720.
TEST(TileCycle, RepeatedLeftWithoutNeighbours) {
    Desk d;
    auto p = d.press(TileZone::leftHalf);
    EXPECT_EQ(p.kind, TilePlanKind::freshTile);
    EXPECT_EQ(d.window, Rect(0, 25, 720, 875));
    EXPECT_EQ(*d.state, (TileState{TileZone::leftHalf, false, Rect(0, 25, 720, 875), 0}));
    EXPECT_FALSE(p.adaptiveApplied);
    EXPECT_EQ(d.savedFrame, Rect(200, 200, 500, 400));
    p = d.press(TileZone::leftHalf);
    EXPECT_EQ(p.kind, TilePlanKind::cycleStep);
    EXPECT_TRUE(p.keepPreviousPosition);
    EXPECT_EQ(d.window, Rect(0, 25, 960, 875));
    EXPECT_EQ(d.state->cycleIndex, 2);
    d.press(TileZone::leftHalf);
    EXPECT_EQ(d.window, Rect(0, 25, 480, 875));
    EXPECT_EQ(d.state->cycleIndex, 3);
    d.press(TileZone::leftHalf);
    EXPECT_EQ(d.window, Rect(0, 25, 720, 875));
    EXPECT_EQ(d.state->cycleIndex, 0);
    EXPECT_EQ(d.savedFrame, Rect(200, 200, 500, 400));  // cycle steps leave the saved frame alone
}

// The neighbour starts at 840, so the first press already lands on the adaptive step with index 1.
// The cycle goes on from there and reaches the plain half only on the fourth press.
TEST(TileCycle, RepeatedLeftWithANeighbour) {
    Desk d;
    d.others = {Rect(840, 25, 600, 875)};
    auto p = d.press(TileZone::leftHalf);
    EXPECT_EQ(d.window, Rect(0, 25, 840, 875));
    EXPECT_EQ(d.state->cycleIndex, 1);
    EXPECT_TRUE(d.state->isAdaptive);
    EXPECT_TRUE(p.adaptiveApplied);
    const Rect expected[] = {Rect(0, 25, 960, 875), Rect(0, 25, 480, 875), Rect(0, 25, 720, 875),
                             Rect(0, 25, 840, 875)};
    const std::int64_t indices[] = {2, 3, 0, 1};
    for (int i = 0; i < 4; ++i) {
        d.press(TileZone::leftHalf);
        EXPECT_EQ(d.window, expected[i]) << "press " << i + 2;
        EXPECT_EQ(d.state->cycleIndex, indices[i]) << "press " << i + 2;
    }
}

// The neighbour at 960 makes the adaptive width equal to two-thirds. A second press on that step
// would change nothing visible, so it goes straight to one-third with index 3.
TEST(TileCycle, AdaptiveFrameEqualToTwoThirdsIsSkipped) {
    Desk d;
    d.others = {Rect(960, 25, 480, 875)};
    d.press(TileZone::leftHalf);
    EXPECT_EQ(d.window, Rect(0, 25, 960, 875));
    d.press(TileZone::leftHalf);
    EXPECT_EQ(d.window, Rect(0, 25, 480, 875));
    EXPECT_EQ(d.state->cycleIndex, 3);
}

// With cycling off, repeated presses alternate between two frames, here 840 and 720 wide. The
// state's adaptive flag and its index, 1 or 0, change together with the frame.
TEST(TileCycle, ToggleWithoutCycling) {
    Desk d;
    d.cycling = false;
    d.others = {Rect(840, 25, 600, 875)};
    d.press(TileZone::leftHalf);
    EXPECT_EQ(d.window, Rect(0, 25, 840, 875));
    auto p = d.press(TileZone::leftHalf);
    EXPECT_EQ(p.kind, TilePlanKind::toggledToDefault);
    EXPECT_EQ(d.window, Rect(0, 25, 720, 875));
    EXPECT_EQ(*d.state, (TileState{TileZone::leftHalf, false, Rect(0, 25, 720, 875), 0}));
    p = d.press(TileZone::leftHalf);
    EXPECT_EQ(p.kind, TilePlanKind::toggledToAdaptive);
    EXPECT_EQ(d.window, Rect(0, 25, 840, 875));
    EXPECT_EQ(*d.state, (TileState{TileZone::leftHalf, true, Rect(0, 25, 840, 875), 1}));
    EXPECT_FALSE(p.storesSavedFrame);
}

// Without a neighbour both ends of the toggle are the same 720-wide frame, so there is nothing to
// switch to. The plan must then write nothing and leave the state exactly as it was.
TEST(TileCycle, ToggleWithoutADistinctAdaptiveFrameDoesNothing) {
    Desk d;
    d.cycling = false;
    d.press(TileZone::leftHalf);
    const TileState before = *d.state;
    for (int i = 0; i < 3; ++i) {
        const auto p = d.press(TileZone::leftHalf);
        EXPECT_EQ(p.kind, TilePlanKind::unchanged);
        EXPECT_FALSE(p.writes());
        EXPECT_EQ(*d.state, before);
    }
}

// The neighbour is there to be ignored: with the option off, its edge at 840 must not show up in
// any frame, whether cycling is off or on.
TEST(TileCycle, AdaptiveOff) {
    Desk d;
    d.adaptive = false;
    d.cycling = false;
    d.others = {Rect(840, 25, 600, 875)};
    for (int i = 0; i < 3; ++i) {
        const auto p = d.press(TileZone::leftHalf);
        EXPECT_EQ(p.kind, TilePlanKind::plain);
        // A plain plan asks for the saved frame on every press, unlike the cycle steps, which
        // leave it alone.
        EXPECT_TRUE(p.storesSavedFrame);
        EXPECT_EQ(d.window, Rect(0, 25, 720, 875));
        EXPECT_EQ(d.state->cycleIndex, 0);
    }
    // Cycling alone still works, with three steps instead of four, so the fourth press is back at
    // 720.
    Desk c;
    c.adaptive = false;
    c.others = {Rect(840, 25, 600, 875)};
    const Rect expected[] = {Rect(0, 25, 720, 875), Rect(0, 25, 960, 875), Rect(0, 25, 480, 875),
                             Rect(0, 25, 720, 875)};
    for (const Rect& e : expected) {
        c.press(TileZone::leftHalf);
        EXPECT_EQ(c.window, e);
    }
}

TEST(TileCycle, FullScreenNeverCycles) {
    Desk d;
    d.press(TileZone::fullScreen);
    EXPECT_EQ(d.window, kCycleVisible);
    EXPECT_EQ(d.press(TileZone::fullScreen).kind, TilePlanKind::unchanged);
    // Cycling stays on in this Desk, yet full screen still gets a plain plan. The frame is written
    // again even though the window already has it.
    Desk plain;
    plain.adaptive = false;
    plain.press(TileZone::fullScreen);
    const auto p = plain.press(TileZone::fullScreen);
    EXPECT_EQ(p.kind, TilePlanKind::plain);
    EXPECT_EQ(p.frame, kCycleVisible);
}

// The height stays 437, the rounded-down half of 875, while the width runs through the same values
// as a left half.
TEST(TileCycle, QuarterCyclesOnlyItsWidth) {
    Desk d;
    const Rect expected[] = {Rect(0, 25, 720, 437), Rect(0, 25, 960, 437), Rect(0, 25, 480, 437),
                             Rect(0, 25, 720, 437)};
    for (const Rect& e : expected) {
        d.press(TileZone::topLeftQuarter);
        EXPECT_EQ(d.window, e);
    }
}

// A window that is not where its state says gets its frame again instead of moving on. The request
// is 720 but the window stays at 800, so each press finds it 80 points off, repeats the request
// and keeps index 0.
TEST(TileCycle, WindowThatRefusesTheFrameIsReseated) {
    Desk d;
    d.minimumWidth = 800;
    d.press(TileZone::leftHalf);
    EXPECT_EQ(d.window, Rect(0, 25, 800, 875));
    for (int i = 0; i < 3; ++i) {
        const auto p = d.press(TileZone::leftHalf);
        EXPECT_EQ(p.kind, TilePlanKind::cycleReseat);
        EXPECT_EQ(p.frame, Rect(0, 25, 720, 875));
        EXPECT_EQ(d.state->cycleIndex, 0);
        EXPECT_FALSE(p.keepPreviousPosition);
    }
    // Without cycling the toggle re-seats too, reporting whether the adaptive frame was used.
    Desk t;
    t.cycling = false;
    t.minimumWidth = 800;
    t.others = {Rect(900, 25, 540, 875)};
    t.press(TileZone::leftHalf);  // adaptive 900 wide: taken as is
    t.minimumWidth = 1000;
    t.press(TileZone::leftHalf);  // toggles back to 720, clamped to 1000: drifted
    // The state asks for 720 but the window is 1000 wide. The re-seat does not repeat the recorded
    // 720; it goes for the adaptive frame up to the neighbour at 900, and the state follows with
    // the adaptive flag and index 1.
    const auto p = t.press(TileZone::leftHalf);
    EXPECT_EQ(p.kind, TilePlanKind::reseat);
    EXPECT_TRUE(p.adaptiveApplied);
    EXPECT_EQ(p.frame, Rect(0, 25, 900, 875));
    EXPECT_EQ(*t.state, (TileState{TileZone::leftHalf, true, Rect(0, 25, 900, 875), 1}));
}

TEST(TileCycle, DroppedStateOrAnotherZoneIsAFreshTile) {
    Desk d;
    d.press(TileZone::leftHalf);
    // The user dragged the window away; recording that frame dropped the tile state.
    d.window = Rect(300, 300, 600, 500);
    d.state.reset();
    auto p = d.press(TileZone::leftHalf);
    EXPECT_EQ(p.kind, TilePlanKind::freshTile);
    EXPECT_EQ(d.savedFrame, Rect(300, 300, 600, 500));
    // The kept state belongs to the left half, so it does not count for the right half and no
    // cycle is continued.
    p = d.press(TileZone::rightHalf);
    EXPECT_EQ(p.kind, TilePlanKind::freshTile);
    EXPECT_EQ(d.window, Rect(720, 25, 720, 875));
    EXPECT_EQ(d.state->zone, TileZone::rightHalf);
}

// The window sits on the left half from the first press on, but with no state to compare against
// the planner cannot tell a repeat, so it neither cycles nor re-seats.
TEST(TileCycle, WithoutIdentityEveryPressIsFresh) {
    Desk d;
    d.hasIdentity = false;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.press(TileZone::leftHalf).kind, TilePlanKind::freshTile);
        EXPECT_EQ(d.window, Rect(0, 25, 720, 875));
    }
    EXPECT_FALSE(d.state.has_value());
}

// The window is changed by hand while its state stays, so only the difference between the two
// decides. An offset of exactly 1.0 still passes.
TEST(TileCycle, InPlaceToleranceIsOnePoint) {
    Desk d;
    d.press(TileZone::leftHalf);
    d.window = Rect(1, 25, 720, 875);  // within 1.0: still in place, the cycle steps on
    EXPECT_EQ(d.press(TileZone::leftHalf).kind, TilePlanKind::cycleStep);
    d.window = Rect(0, 25, 961.01, 875);  // beyond 1.0 of the two-thirds frame: re-seat
    EXPECT_EQ(d.press(TileZone::leftHalf).kind, TilePlanKind::cycleReseat);
}
