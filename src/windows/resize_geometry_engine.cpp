/*
 * Recomputes a resized window's frame from the session's start frame and the pointer on each call,
 * so no rounding builds up between calls. The pointer offset is clamped first, the active edges
 * move by it, and the minimum size and edge limits are applied both before and after the snap,
 * because a snap can move an edge past them. Neighbours are placed last, from the finished frame.
 * Only the snap state carries over from call to call: it is read from the session and returned in
 * the result, and the hysteresis works only if the caller stores it back.
 */
#include "windows/resize_geometry_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "foundation/rect_comparison.h"

namespace qv {

SnapCandidateID::SnapCandidateID(std::string_view text) {
    // Checked before the copy because chars_ has a fixed size. The limit also lets the length fit
    // std::uint8_t. No terminator is stored; view() relies on size_.
    if (text.size() > kCapacity) throw std::length_error("snap candidate id longer than 63 characters");
    std::copy(text.begin(), text.end(), chars_.begin());
    size_ = static_cast<std::uint8_t>(text.size());
}

ResizeSession::AxisConstraint ResizeSession::axisConstraintFor(std::span<const CoupledWindow> coupled) {
    if (coupled.empty()) return AxisConstraint::none;
    bool beside = false, aboveOrBelow = false;
    for (const auto& c : coupled) {
        // The edge is the neighbour's own facing edge, so left or right means it stands beside the
        // target.
        if (c.edge == Edge::left || c.edge == Edge::right) beside = true;
        else aboveOrBelow = true;
    }
    if (beside && !aboveOrBelow) return AxisConstraint::horizontalOnly;
    if (aboveOrBelow && !beside) return AxisConstraint::verticalOnly;
    return AxisConstraint::none;
}

namespace {

using Engine = ResizeGeometryEngine;
using Edges = Engine::Edges;
using Edge = ResizeSession::Edge;

// Stands for "no limit" on one side of a range.
constexpr double kGreatest = std::numeric_limits<double>::max();

double coordinate(const Edges& e, Edge edge) {
    switch (edge) {
        case Edge::left: return e.minX;
        case Edge::right: return e.maxX;
        case Edge::top: return e.minY;
        case Edge::bottom: return e.maxY;
    }
    return 0;
}

void setCoordinate(Edges& e, Edge edge, double value) {
    switch (edge) {
        case Edge::left: e.minX = value; break;
        case Edge::right: e.maxX = value; break;
        case Edge::top: e.minY = value; break;
        case Edge::bottom: e.maxY = value; break;
    }
}

// The overlap test on edge coordinates: a vertical edge (left, right) counts along y, the others along x.
bool overlapsEnough(const ResizeSession::SnapCandidate& c, const Edges& frame, double minimumOverlap) {
    const bool vertical = c.edge == Edge::left || c.edge == Edge::right;
    const double lo = vertical ? frame.minY : frame.minX;
    const double hi = vertical ? frame.maxY : frame.maxX;
    // With a range of 0 to 500, a frame from 460 to 900 overlaps by 40 and just meets the default
    // minimum; one from 470 overlaps by 30 and does not.
    double overlap = std::min(c.orthogonalRange.upperBound, hi) - std::max(c.orthogonalRange.lowerBound, lo);
    if (overlap < 0) overlap = 0;
    return overlap >= minimumOverlap;
}

}  // namespace

double ResizeGeometryEngine::clampOffset(double offset, const ClosedRange& bounds) {
    // Conflicting bounds (the window already below its minimum while a coupled neighbour is at its own)
    // define no range: the axis does not move.
    if (bounds.lowerBound > bounds.upperBound) return 0;
    return std::min(bounds.upperBound, std::max(bounds.lowerBound, offset));
}

// The bounds are offsets from the initial frame, not coordinates. Left edge at 500, width 400,
// minimum 100, and a left neighbour starting at 0 with minimum 200: the offset may run from 0 +
// 200 - 500 = -300 to 400 - 100 = 300.
ResizeGeometryEngine::ClosedRange ResizeGeometryEngine::horizontalDeltaBounds(const ResizeSession& s) {
    const Rect& f = s.target.initialFrame;
    const double minW = s.target.minimumSize.width;
    switch (s.activeHorizontalEdge) {
        case Edge::left: {
            double lo = -kGreatest;
            // Several neighbours can share the edge; the one with the least room to give decides,
            // hence the maximum of the lower bounds.
            for (const auto& c : s.coupledWindows)
                if (c.edge == Edge::right) lo = std::max(lo, c.originalFrame.minX() + c.minimumSize.width - f.minX());
            return {lo, f.width() - minW};
        }
        case Edge::right: {
            double hi = kGreatest;
            for (const auto& c : s.coupledWindows)
                if (c.edge == Edge::left) hi = std::min(hi, c.originalFrame.maxX() - c.minimumSize.width - f.maxX());
            // Signs swap against the left edge: a negative offset now shrinks the target, a
            // positive one shrinks the neighbours.
            return {minW - f.width(), hi};
        }
        default: return {-kGreatest, kGreatest};
    }
}

// The horizontal calculation with heights. Y grows downwards, so a negative offset on the top edge
// enlarges the target and squeezes the neighbours above it.
ResizeGeometryEngine::ClosedRange ResizeGeometryEngine::verticalDeltaBounds(const ResizeSession& s) {
    const Rect& f = s.target.initialFrame;
    const double minH = s.target.minimumSize.height;
    switch (s.activeVerticalEdge) {
        case Edge::top: {
            double lo = -kGreatest;
            for (const auto& c : s.coupledWindows)
                if (c.edge == Edge::bottom) lo = std::max(lo, c.originalFrame.minY() + c.minimumSize.height - f.minY());
            return {lo, f.height() - minH};
        }
        case Edge::bottom: {
            double hi = kGreatest;
            for (const auto& c : s.coupledWindows)
                if (c.edge == Edge::top) hi = std::min(hi, c.originalFrame.maxY() - c.minimumSize.height - f.maxY());
            return {minH - f.height(), hi};
        }
        default: return {-kGreatest, kGreatest};
    }
}

Edges ResizeGeometryEngine::restoreMinimumSize(const ResizeSession& s, Edges e, Size minimum) {
    if (e.maxX - e.minX < minimum.width) {
        // With edges at 100 and 150 and a minimum of 100, an active left edge goes back to 50.
        if (s.activeHorizontalEdge == Edge::left) e.minX = e.maxX - minimum.width;
        else if (s.activeHorizontalEdge == Edge::right) e.maxX = e.minX + minimum.width;
    }
    if (e.maxY - e.minY < minimum.height) {
        if (s.activeVerticalEdge == Edge::top) e.minY = e.maxY - minimum.height;
        else if (s.activeVerticalEdge == Edge::bottom) e.maxY = e.minY + minimum.height;
    }
    return e;
}

Edges ResizeGeometryEngine::applyEdgeLimits(const ResizeSession& s, Edges e) {
    const Rect& v = s.activeScreen.visibleFrame;
    // Moves an edge inwards only: an edge already inside the limit stays where it is.
    auto holdBack = [&e](Edge edge, double limit) {
        switch (edge) {
            case Edge::left: e.minX = std::max(e.minX, limit); break;
            case Edge::right: e.maxX = std::min(e.maxX, limit); break;
            case Edge::top: e.minY = std::max(e.minY, limit); break;
            case Edge::bottom: e.maxY = std::min(e.maxY, limit); break;
        }
    };
    if (s.activeHorizontalEdge == Edge::left) holdBack(Edge::left, v.minX());
    else if (s.activeHorizontalEdge == Edge::right) holdBack(Edge::right, v.maxX());
    if (s.activeVerticalEdge == Edge::top) holdBack(Edge::top, v.minY());
    else if (s.activeVerticalEdge == Edge::bottom) holdBack(Edge::bottom, v.maxY());
    // The tab bar counts only when its edge is one being dragged. It comes on top of the visible
    // frame, so the tighter of the two limits holds.
    if (s.tabBarLimit) {
        const Edge limitEdge = s.tabBarLimit->edge;
        if (limitEdge == s.activeHorizontalEdge || limitEdge == s.activeVerticalEdge)
            holdBack(limitEdge, s.tabBarLimit->position);
    }
    // The minimum size has the last word over the limits: a window starting at 1400 with minimum
    // width 100 ends at 1500 even if the visible frame ends at 1440.
    return restoreMinimumSize(s, e, s.target.minimumSize);
}

Edges ResizeGeometryEngine::resolveSnap(Axis axis, Edge active, Edges edges, const ResizeSession& s, SnapState& state) {
    // A reference, so that binding or releasing below writes straight into the caller's state.
    std::optional<SnapState::Binding>& binding = axis == Axis::horizontal ? state.horizontal : state.vertical;
    // The position before snapping, which lets the pointer pull the edge free. With the default
    // thresholds and a target at 1000, the edge snaps at 1008, holds up to 1014 and lets go at
    // 1015.
    const double pos = coordinate(edges, active);
    const Size minimum = s.target.minimumSize;

    // Keep the current binding while its candidate is still there, still overlaps and the unsnapped
    // position stays within the release distance.
    if (binding) {
        for (const auto& c : s.snapCandidates) {
            if (c.id != binding->candidateID) continue;
            if (overlapsEnough(c, edges, s.minimumSnapOverlap) &&
                std::fabs(pos - binding->targetPosition) <= s.releaseThreshold) {
                // Uses the position stored when the binding was made, not the candidate's present
                // one.
                setCoordinate(edges, active, binding->targetPosition);
                return restoreMinimumSize(s, edges, minimum);
            }
            break;  // only the first candidate with that id counts
        }
        // A released axis goes on to the search below, so it can take another candidate in the
        // same call.
        binding.reset();
    }

    // Acquire the nearest eligible candidate (ties by id) within the acquire distance.
    const SnapCandidate* best = nullptr;
    double bestDistance = 0;
    for (const auto& c : s.snapCandidates) {
        if (c.edge != active) continue;
        const double distance = std::fabs(pos - c.targetPosition);
        if (!(distance <= s.acquireThreshold)) continue;
        // Breaking ties by id keeps the choice independent of the order of the list, so the edge
        // does not flip between two equally near targets.
        if (best && (distance > bestDistance || (distance == bestDistance && !(c.id < best->id)))) continue;
        if (!overlapsEnough(c, edges, s.minimumSnapOverlap)) continue;
        // Tried on a copy, so a refused candidate leaves the edges untouched.
        Edges trial = edges;
        setCoordinate(trial, active, c.targetPosition);
        trial = restoreMinimumSize(s, trial, minimum);
        if (!(trial.maxX - trial.minX >= minimum.width && trial.maxY - trial.minY >= minimum.height)) continue;
        best = &c;
        bestDistance = distance;
    }
    if (!best) return edges;
    setCoordinate(edges, active, best->targetPosition);
    binding = SnapState::Binding{best->id, active, best->targetPosition};
    return restoreMinimumSize(s, edges, minimum);
}

void ResizeGeometryEngine::coupledFrames(const ResizeSession& s, const Rect& target, std::vector<CoupledFrame>& out) {
    out.clear();
    // Used when no offset was captured. With the target's right edge at 800, an inner gap of 10
    // puts the neighbour at 810; without a gap it starts at 799, overlapping by one point.
    const double defaultOffset = s.innerGap > 0 ? s.innerGap : -1;
    const double tMinX = target.minX(), tMaxX = target.maxX(), tMinY = target.minY(), tMaxY = target.maxY();
    for (const auto& c : s.coupledWindows) {
        const double offset = c.capturedOffset.value_or(defaultOffset);
        const Rect o = c.originalFrame.standardized();
        const Size m = c.minimumSize;
        Rect frame;
        switch (c.edge) {
            case Edge::left: {
                const double x = tMaxX + offset;
                // The far edge stays put while there is room: a neighbour ending at 1400 whose
                // left edge moves to 910 becomes 490 wide. With a minimum of 500 it ends at 1410
                // instead.
                frame = Rect(x, o.origin.y, std::max(m.width, o.maxX() - x), o.size.height);
                break;
            }
            case Edge::right:
                // Here the origin is the far edge, so only the width changes.
                frame = Rect(o.origin.x, o.origin.y, std::max(m.width, tMinX - offset - o.origin.x), o.size.height);
                break;
            case Edge::top: {
                const double y = tMaxY + offset;
                frame = Rect(o.origin.x, y, o.size.width, std::max(m.height, o.maxY() - y));
                break;
            }
            case Edge::bottom:
                frame = Rect(o.origin.x, o.origin.y, o.size.width, std::max(m.height, tMinY - offset - o.origin.y));
                break;
        }
        // The maximum above already ensures the resized dimension; this drops neighbours too small
        // in the other one. The list can therefore be shorter than the session's, and each entry
        // carries its own coupling.
        if (frame.size.width >= m.width && frame.size.height >= m.height) out.push_back(CoupledFrame{c, frame});
    }
}

ResolvedResizeFrame ResizeGeometryEngine::resolve(const ResizeSession& session, Point pointer) const {
    ResolvedResizeFrame out;
    resolve(session, pointer, out);
    return out;
}

void ResizeGeometryEngine::resolve(const ResizeSession& s, Point pointer, ResolvedResizeFrame& out) const {
    // The pointer offset, constrained to the axis of the coupled neighbours and clamped by their
    // minimum sizes.
    double dx = pointer.x - s.dragStartMouse.x;
    double dy = pointer.y - s.dragStartMouse.y;
    if (s.axisConstraint == ResizeSession::AxisConstraint::horizontalOnly) dy = 0;
    if (s.axisConstraint == ResizeSession::AxisConstraint::verticalOnly) dx = 0;
    // An offset of 0 is clamped too: a window 80 wide with minimum 100, dragged by its right edge,
    // has a lower bound of 20 and grows at once.
    dx = clampOffset(dx, horizontalDeltaBounds(s));
    dy = clampOffset(dy, verticalDeltaBounds(s));

    // Move the active edges, then the minimum size and the limits.
    Edges e = Edges::of(s.target.initialFrame);
    setCoordinate(e, s.activeHorizontalEdge, coordinate(e, s.activeHorizontalEdge) + dx);
    setCoordinate(e, s.activeVerticalEdge, coordinate(e, s.activeVerticalEdge) + dy);
    e = restoreMinimumSize(s, e, s.target.minimumSize);
    e = applyEdgeLimits(s, e);

    // Snap both axes on a copy of the session's state, then the minimum size and the limits again.
    out.snapState = s.snapState;
    e = resolveSnap(Axis::horizontal, s.activeHorizontalEdge, e, s, out.snapState);
    // Runs after the horizontal snap, so its overlap test sees the x edges already snapped.
    e = resolveSnap(Axis::vertical, s.activeVerticalEdge, e, s, out.snapState);
    e = restoreMinimumSize(s, e, s.target.minimumSize);
    e = applyEdgeLimits(s, e);

    // The target frame and the neighbours that follow it.
    out.targetFrame = e.rect();
    coupledFrames(s, out.targetFrame, out.coupledFrames);

    // Screen hand-off: the first screen whose visible frame holds the centre (half-open).
    const Point centre = out.targetFrame.center();
    // Set on every call because `out` may hold the last result; they stand when no screen contains
    // the centre.
    out.nextActiveScreen = s.activeScreen;
    out.requestsScreenHandoff = false;
    for (const auto& screen : s.availableScreens) {
        if (!screen.visibleFrame.contains(centre)) continue;
        out.nextActiveScreen = screen;
        // Compares the visible frame as well as the number, so a changed frame on the same display
        // also requests a hand-off.
        out.requestsScreenHandoff = !(screen == s.activeScreen);
        break;
    }

    // Half a point of drift is rounding, not a resize the user made.
    out.didChangeFromSessionStart = !approximatelyEquals(out.targetFrame, s.target.initialFrame, 0.5);
}

}  // namespace qv
