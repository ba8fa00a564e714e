// The coupling preview: while the move modifier is held without a button, lines mark the edges the window
// under the pointer shares with the neighbours a resize grabbed there would drag along. The window lists
// are taken when the preview starts and after every drag; each 50 ms step works on them alone.

#include <algorithm>
#include <cmath>

#include "windows/coupling_preview_manager.h"
#include "windows/window_manager.h"
#include "windows/window_manager_internal.h"

namespace qv {

using Edge = ResizeSession::Edge;

namespace {

// Draws lines along the edges that would move together if the window under the pointer were
// resized there. Starting takes two snapshots of the windows, one whose order gives the stacking
// and one searched for neighbours, and a repeating timer runs the tick on them. The tick finds the
// front window at the pointer, takes the active edges of its quadrant, collects the neighbours
// along them and turns these into line segments without the parts hidden by windows in front.
// Frames from the two snapshots are matched by geometry, which is what this comparison serves.
bool sameFrame(const Rect& a, const Rect& b, double tolerance) {
    return std::fabs(a.minX() - b.minX()) <= tolerance && std::fabs(a.minY() - b.minY()) <= tolerance &&
           std::fabs(a.width() - b.width()) <= tolerance && std::fabs(a.height() - b.height()) <= tolerance;
}

// The group mixes frames from both snapshots, so members are recognised within one point instead
// of by exact equality.
bool matchesAny(const Rect& frame, const std::vector<Rect>& group) {
    return std::any_of(group.begin(), group.end(), [&](const Rect& g) { return sameFrame(frame, g, 1.0); });
}

}  // namespace

// The order of the first list matters: the tick takes the first hit as the front window, and the
// line code treats lower indices as lying in front. The empty element stands where beginMove
// passes the dragged window.
void WindowManager::fillCouplingPreviewCaches() {
    cachedPreviewWindowFrames = previewWindowFrames();
    cachedPreviewAXWindows.clear();
    for (const StandardWindow& w : standardWindows(AXElement{})) cachedPreviewAXWindows.push_back({w.element, w.pid, w.frame});
}

void WindowManager::startCouplingPreview() {
    if (isCouplingPreviewActive || resizeSession || targetWindow) return;
    if (!settings().smartWindowSnapEnabled) return;

    // Without a remembered position the first tick cannot be dropped as a pointer that has not
    // moved.
    lastPreviewMousePosition.reset();
    isCouplingPreviewActive = true;
    fillCouplingPreviewCaches();

    // The first step runs at once, the following ones every 50 ms.
    std::weak_ptr<bool> alive = lifetime_;
    // The posted block can run after the manager is gone, hence the weak pointer, or after a stop.
    // Stopping invalidates the timer but cannot withdraw this block, so it checks the active flag
    // as well.
    runLoop_.async([this, alive] {
        if (!alive.expired() && isCouplingPreviewActive) couplingPreviewTick();
    });
    couplingPreviewTimer = runLoop_.scheduleRepeating(kCouplingPreviewInterval, RunLoopMode::Common, [this, alive] {
        if (!alive.expired()) couplingPreviewTick();
    });
}

void WindowManager::stopCouplingPreview() {
    if (!isCouplingPreviewActive) return;
    lastPreviewMousePosition.reset();
    isCouplingPreviewActive = false;
    if (couplingPreviewTimer) couplingPreviewTimer->invalidate();
    couplingPreviewTimer.reset();
    cachedPreviewWindowFrames.clear();
    cachedPreviewAXWindows.clear();
    couplingLineOverlay().hide();
}

void WindowManager::refreshCouplingPreview() {
    if (!isCouplingPreviewActive) return;
    fillCouplingPreviewCaches();
    // Forgetting the position makes the next tick redraw from the new lists even if the pointer
    // rests.
    lastPreviewMousePosition.reset();
}

void WindowManager::couplingPreviewTick() {
    // The lists were taken before the drag: lines drawn from them over a moving window would be stale.
    // The drag's end takes them afresh and the next step draws again.
    if (targetWindow || resizeSession) return;

    const ScreenSpace space = screenSpace();
    const Point p = space.accessibilityPoint(screens_.mouseLocation());
    // The comparison is with the last position that was worked on, not with the last tick, so slow
    // movement adds up: with a threshold of 3, two ticks of 2 points in one direction pass on the
    // second.
    if (lastPreviewMousePosition && std::fabs(p.x - lastPreviewMousePosition->x) < kCouplingPreviewHysteresis &&
        std::fabs(p.y - lastPreviewMousePosition->y) < kCouplingPreviewHysteresis)
        return;
    lastPreviewMousePosition = p;

    const OwnedFrame* target = nullptr;
    for (const OwnedFrame& entry : cachedPreviewWindowFrames)
        if (entry.frame.contains(p)) {
            target = &entry;
            break;
        }
    if (!target) {
        couplingLineOverlay().hide();
        return;
    }
    const Rect T = target->frame;
    const QuadrantEdges edges = edgesForQuadrant(quadrantOf(T, p));

    std::vector<PreviewAXWindow> candidates;
    for (const PreviewAXWindow& w : cachedPreviewAXWindows)
        if (!sameFrame(w.frame, T, 1.0)) candidates.push_back(w);

    const auto neighbours = couplingNeighbours(T, p, edges.activeHorizontal, edges.activeVertical, candidates);
    if (neighbours.empty()) {
        couplingLineOverlay().hide();
        return;
    }
    std::vector<Rect> group{T};
    for (const CouplingNeighbour& n : neighbours) group.push_back(n.frame);

    std::vector<CouplingPreviewManager::CouplingLine> lines;
    for (const CouplingNeighbour& n : neighbours) {
        const auto more = couplingLines(n, T, group);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    couplingLineOverlay().show(lines);
}

// Tests just the two edges active for the pointer's quadrant. The edge returned is the neighbour's
// own: a window to the left of T is reported with its right edge.
std::vector<WindowManager::CouplingNeighbour> WindowManager::couplingNeighbours(
    const Rect& T, Point p, Edge h, Edge v, const std::vector<PreviewAXWindow>& candidates) {
    const Settings s = settings();
    const double g = s.windowGapsEnabled ? s.innerGap : 0;
    const double tol = kCouplingEdgeTolerance, reach = kCouplingGrabDistance;
    std::vector<CouplingNeighbour> out;
    for (const PreviewAXWindow& c : candidates) {
        const Rect& W = c.frame;
        const double overlapY = std::max(0.0, std::min(T.maxY(), W.maxY()) - std::max(T.minY(), W.minY()));
        const double overlapX = std::max(0.0, std::min(T.maxX(), W.maxX()) - std::max(T.minX(), W.minX()));
        if (overlapY > kCouplingMinimumOverlap) {
            // With a gap of 10, a neighbour ending at 490 meets a target starting at 500: 490 + 10
            // - 500 = 0. The pointer must also be within grabbing distance of that edge.
            if (h == Edge::left && std::fabs(W.maxX() + g - T.minX()) <= tol && std::fabs(p.x - T.minX()) <= reach)
                out.push_back({W, Edge::right});
            else if (h == Edge::right && std::fabs(T.maxX() + g - W.minX()) <= tol && std::fabs(p.x - T.maxX()) <= reach)
                out.push_back({W, Edge::left});
        } else if (overlapX > kCouplingMinimumOverlap) {
            if (v == Edge::top && std::fabs(W.maxY() + g - T.minY()) <= tol && std::fabs(p.y - T.minY()) <= reach)
                out.push_back({W, Edge::bottom});
            else if (v == Edge::bottom && std::fabs(T.maxY() + g - W.minY()) <= tol &&
                     std::fabs(p.y - T.maxY()) <= reach)
                out.push_back({W, Edge::top});
        }
    }
    return out;
}

std::vector<CouplingPreviewManager::CouplingLine> WindowManager::couplingLines(const CouplingNeighbour& neighbour,
                                                                              const Rect& T,
                                                                              const std::vector<Rect>& group) {
    const Rect& N = neighbour.frame;
    // a and b are the two facing edges, and the line runs midway between them: 490 and 500 give
    // 495. Its length is the stretch both windows share.
    double a = 0, b = 0;
    bool vertical = true;
    Segment span;
    switch (neighbour.edge) {
        case Edge::left: a = T.maxX(), b = N.minX(); break;
        case Edge::right: a = N.maxX(), b = T.minX(); break;
        case Edge::top: a = T.maxY(), b = N.minY(), vertical = false; break;
        case Edge::bottom: a = N.maxY(), b = T.minY(), vertical = false; break;
    }
    if (vertical) span = {std::max(T.minY(), N.minY()), std::min(T.maxY(), N.maxY())};
    else span = {std::max(T.minX(), N.minX()), std::min(T.maxX(), N.maxX())};
    if (span.end - span.start <= kCouplingLineMinimumLength) return {};
    const double position = (a + b) / 2;

    // Only windows in front of the deepest member of the group can hide a part of the line.
    size_t depth = 0;
    // The loop runs on after a match, so depth ends as the index of the rearmost group member.
    // Without a match it stays 0 and nothing counts as covering.
    for (size_t i = 0; i < cachedPreviewWindowFrames.size(); ++i)
        if (matchesAny(cachedPreviewWindowFrames[i].frame, group)) depth = i;

    std::vector<Segment> covered;
    for (size_t i = 0; i < depth; ++i) {
        const Rect& C = cachedPreviewWindowFrames[i].frame;
        if (matchesAny(C, group)) continue;
        const double lo = vertical ? C.minX() : C.minY();
        const double hi = vertical ? C.maxX() : C.maxY();
        // Strict comparison: a window whose edge merely touches the line does not hide it.
        if (!(position > lo && position < hi)) continue;
        const double from = std::max(vertical ? C.minY() : C.minX(), span.start);
        const double to = std::min(vertical ? C.maxY() : C.maxX(), span.end);
        if (to > from) covered.push_back({from, to});
    }

    const ScreenSpace space = screenSpace();
    std::vector<CouplingPreviewManager::CouplingLine> lines;
    for (const Segment& s : uncoveredSegments(span, std::move(covered))) {
        if (s.end - s.start <= kCouplingLineMinimumLength) continue;
        const Point start = vertical ? Point{position, s.start} : Point{s.start, position};
        const Point end = vertical ? Point{position, s.end} : Point{s.end, position};
        lines.push_back({space.screenPoint(start), space.screenPoint(end), vertical});
    }
    return lines;
}

// Subtracts the covered stretches from the span. With span 0–100 and covers 20–40 and 30–60, the
// covers merge to 20–60 and the result is 0–20 and 60–100. Sorting by start comes first because
// merging looks back at the last merged stretch alone.
std::vector<WindowManager::Segment> WindowManager::uncoveredSegments(Segment span, std::vector<Segment> covered) {
    if (covered.empty()) return {span};
    std::sort(covered.begin(), covered.end(), [](const Segment& x, const Segment& y) { return x.start < y.start; });
    std::vector<Segment> merged;
    for (const Segment& s : covered) {
        if (!merged.empty() && merged.back().end >= s.start) merged.back().end = std::max(merged.back().end, s.end);
        else merged.push_back(s);
    }
    std::vector<Segment> out;
    double cursor = span.start;
    for (const Segment& m : merged) {
        if (m.start > cursor) out.push_back({cursor, std::min(m.start, span.end)});
        cursor = std::max(cursor, m.end);
    }
    if (span.end > cursor) out.push_back({cursor, span.end});
    return out;
}

}  // namespace qv
