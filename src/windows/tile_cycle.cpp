/*
 * Decides which frame a zone action gives a window and which state to remember for the next press,
 * and returns both as a plan without moving anything. planTileAction works out the plain zone
 * frame, then takes one of three paths: size cycling on a repeat, plain tiling, or adaptive tiling
 * with its toggle. The cycling path passes the stored index to nextCycleStep, which tries the
 * frames built by cycleStepFrame. Repeats are recognised only if the caller stores newState and
 * hands it back as state on the next call.
 */
#include "windows/tile_cycle.h"

#include <cmath>

#include "foundation/rect_comparison.h"

namespace qv {

// The steps must stay in ascending raw value, because nextCycleStep takes the first one whose raw
// value exceeds the last.
TileCycleSteps tileCycleSteps(bool adaptiveDistinct) {
    TileCycleSteps s;
    s.steps[s.count++] = TileCycleStep::half;
    if (adaptiveDistinct) s.steps[s.count++] = TileCycleStep::adaptive;
    s.steps[s.count++] = TileCycleStep::twoThirds;
    s.steps[s.count++] = TileCycleStep::oneThird;
    return s;
}

namespace tile_cycle {

Rect cycleStepFrame(TileCycleStep step, const Rect& adaptive, TileZone zone, const Rect& plain, const Rect& visible,
                    double innerGap, double outerGap) {
    switch (step) {
        case TileCycleStep::half: return plain;
        case TileCycleStep::adaptive: return adaptive;
        case TileCycleStep::twoThirds:
        case TileCycleStep::oneThird: break;
    }
    // Both fractions give the full screen its ordinary frame, so the switch below never builds a
    // rectangle for it.
    if (zone == TileZone::fullScreen) return tile_zone::frame(TileZone::fullScreen, visible, innerGap, outerGap);
    const double f = step == TileCycleStep::twoThirds ? 2.0 / 3.0 : 1.0 / 3.0;
    const Rect v = visible.standardized();
    const double X = v.origin.x, Y = v.origin.y, W = v.size.width, H = v.size.height;
    // The right and bottom zones are placed back from the far edge, so rounding down never
    // detaches them from it: with W = 1000, two-thirds is 666 wide and the right half starts at X
    // + 334.
    const double cw = std::floor(W * f), ch = std::floor(H * f), hh = std::floor(H * 0.5);
    Rect r;
    switch (zone) {
        case TileZone::leftHalf: r = Rect(X, Y, cw, H); break;
        case TileZone::rightHalf: r = Rect(X + W - cw, Y, cw, H); break;
        case TileZone::topHalf: r = Rect(X, Y, W, ch); break;
        case TileZone::bottomHalf: r = Rect(X, Y + H - ch, W, ch); break;
        case TileZone::topLeftQuarter: r = Rect(X, Y, cw, hh); break;
        case TileZone::topRightQuarter: r = Rect(X + W - cw, Y, cw, hh); break;
        case TileZone::bottomLeftQuarter: r = Rect(X, Y + hh, cw, H - hh); break;
        case TileZone::bottomRightQuarter: r = Rect(X + W - cw, Y + hh, cw, H - hh); break;
        case TileZone::fullScreen: break;
    }
    // r is still ungapped here, unlike the two frames returned early, which must not be gapped
    // twice.
    return tile_zone::applyGaps(r, visible, innerGap, outerGap);
}

CycleChoice nextCycleStep(std::int64_t lastCycleIndex, bool adaptiveDistinct, const Rect& adaptive, TileZone zone,
                          const Rect& plain, const Rect& window, const Rect& visible, double innerGap,
                          double outerGap) {
    const TileCycleSteps list = tileCycleSteps(adaptiveDistinct);
    // Searching by raw value rather than position lets an index whose step is absent from this
    // list still find its successor; past the last step it wraps to half.
    auto after = [&](std::int64_t raw) {
        for (TileCycleStep s : list.view())
            if (rawValue(s) > raw) return s;
        return TileCycleStep::half;
    };
    CycleChoice c;
    c.step = after(lastCycleIndex);
    c.frame = cycleStepFrame(c.step, adaptive, zone, plain, visible, innerGap, outerGap);
    // The bound ends the loop when every step matches the window, as with a tiny screen; the
    // choice then simply equals the window's frame.
    for (std::size_t skips = 0; approximatelyEquals(c.frame, window, kInPlaceTolerance) && skips < list.count;
         ++skips) {
        c.step = after(rawValue(c.step));
        c.frame = cycleStepFrame(c.step, adaptive, zone, plain, visible, innerGap, outerGap);
    }
    return c;
}

}  // namespace tile_cycle

namespace {

// The index is compared with raw step values later, so 1 and 0 stand for the adaptive and half
// steps.
TileState stateFor(TileZone zone, bool adaptive, const Rect& frame) {
    return TileState{zone, adaptive, frame, adaptive ? 1 : 0};
}

}  // namespace

TilePlan planTileAction(const TilePlanInput& in) {
    using namespace tile_cycle;
    const TileZone zone = in.zone;
    const Rect& F = in.window;
    const Rect& V = in.visible;
    const double gi = in.innerGap, go = in.outerGap;
    // Every later read through in.state relies on this being true, since it includes the check
    // that a state exists.
    const bool sameZoneState = in.hasIdentity && in.state && in.state->zone == zone;
    TilePlan plan;

    const Rect P = tile_zone::frame(zone, V, gi, go);
    auto adaptiveFrame = [&] {
        return tile_zone::adaptiveFrame(zone, in.otherWindows, V, tile_zone::kAdaptiveAnchorTolerance,
                                        tile_zone::kAdaptiveMinimumOverlap, gi, go);
    };

    // Size cycling on a repeat for the same zone.
    if (in.tileSizeCyclingEnabled && zone != TileZone::fullScreen && sameZoneState) {
        // With adaptive tiling off, A stays equal to P and the other windows are not read.
        Rect A = P;
        bool distinct = false;
        if (in.adaptiveTilingEnabled) {
            A = adaptiveFrame();
            distinct = !approximatelyEquals(A, P, kDistinctTolerance);
        }
        // Drift is checked before stepping, so a moved window first returns to the zone and the
        // cycle restarts from there.
        if (!approximatelyEquals(in.state->lastAppliedFrame, F, kInPlaceTolerance)) {
            plan.kind = TilePlanKind::cycleReseat;
            plan.frame = distinct ? A : P;
            plan.newState = stateFor(zone, distinct, plan.frame);
            plan.adaptiveApplied = distinct;
            return plan;
        }
        // For a left half 1000 wide without gaps or a distinct adaptive frame, repeated presses go
        // from 500 to 666, 333 and back to 500.
        const CycleChoice c = nextCycleStep(in.state->cycleIndex, distinct, A, zone, P, F, V, gi, go);
        plan.kind = TilePlanKind::cycleStep;
        plan.frame = c.frame;
        plan.newState = TileState{zone, c.step == TileCycleStep::adaptive, c.frame, rawValue(c.step)};
        plan.adaptiveApplied = c.step == TileCycleStep::adaptive;
        plan.keepPreviousPosition = true;
        plan.examinesWriteResults = true;
        return plan;
    }

    // Plain tiling.
    if (!in.adaptiveTilingEnabled) {
        plan.kind = TilePlanKind::plain;
        plan.frame = P;
        plan.newState = stateFor(zone, false, P);
        plan.storesSavedFrame = true;
        return plan;
    }

    const Rect A = adaptiveFrame();
    const bool same = approximatelyEquals(A, P, kDistinctTolerance);

    // Adaptive toggle on a repeat for the same zone.
    if (sameZoneState) {
        const bool wasAdaptive = in.state->isAdaptive;
        const bool inPlace = approximatelyEquals(in.state->lastAppliedFrame, F, kInPlaceTolerance);
        // An adaptive window goes back to plain even if the adaptive frame no longer differs,
        // which also clears the stored flag.
        if (inPlace && wasAdaptive) {
            plan.kind = TilePlanKind::toggledToDefault;
            plan.frame = P;
            plan.newState = stateFor(zone, false, P);
        } else if (inPlace && !same) {
            plan.kind = TilePlanKind::toggledToAdaptive;
            plan.frame = A;
            plan.newState = stateFor(zone, true, A);
            plan.adaptiveApplied = true;
        } else if (inPlace) {
            plan.kind = TilePlanKind::unchanged;
            plan.frame = F;
            plan.newState = *in.state;
        } else {
            plan.kind = TilePlanKind::reseat;
            plan.frame = same ? P : A;
            plan.newState = stateFor(zone, !same, plan.frame);
            plan.adaptiveApplied = !same;
        }
        return plan;
    }

    // Fresh adaptive tile.
    plan.kind = TilePlanKind::freshTile;
    // Reached with no identity, no state or a state for another zone.
    plan.frame = same ? P : A;
    plan.newState = stateFor(zone, !same, plan.frame);
    plan.adaptiveApplied = !same;
    plan.storesSavedFrame = true;
    plan.examinesWriteResults = true;
    return plan;
}

}  // namespace qv
