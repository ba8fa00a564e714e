/*
 * Each timer step finds the frontmost window under the pointer and draws lines along the edges it
 * shares with neighbours in the pointer's quadrant. start() fills two caches, the window server's
 * frames and the standard windows by display, and sets the steps going. tick() picks the target
 * from the first and candidates from the second, then runs neighbours() and lines() and hands the
 * result to the overlay. refresh() only marks the caches stale, so the next step outside a drag
 * pays for the listing. Geometry stays in accessibility coordinates until the finished lines are
 * converted.
 */
#include "windows/window_coupling_preview.h"

#include <algorithm>
#include <cmath>

#include "windows/window_log.h"
#include "windows/window_resize_drag.h"

namespace qv {

using Edge = ResizeSession::Edge;

namespace {

// Origin and size are compared separately, so a right or bottom edge may differ by up to twice the
// tolerance. Windows are matched between the two lists by frame alone.
bool sameFrame(const Rect& a, const Rect& b, double tolerance) {
    return std::fabs(a.minX() - b.minX()) <= tolerance && std::fabs(a.minY() - b.minY()) <= tolerance &&
           std::fabs(a.width() - b.width()) <= tolerance && std::fabs(a.height() - b.height()) <= tolerance;
}

bool matchesAny(const Rect& frame, const std::vector<Rect>& group) {
    return std::any_of(group.begin(), group.end(), [&](const Rect& g) { return sameFrame(frame, g, 1.0); });
}

}  // namespace

Point CouplingPreview::pointer() const {
    return access_.screenSpace().accessibilityPoint(access_.screens().mouseLocation());
}

void CouplingPreview::fillCaches() {
    windowFrames_ = access_.previewWindowFrames();
    windows_.reset();
    stale_ = false;
    // The display under the pointer now; the others when the pointer's window reaches them.
    const Point p = pointer();
    windows_.cover(Rect(p.x, p.y, 1, 1));
}

void CouplingPreview::start() {
    if (active_ || dragRunning()) return;
    if (!settings().smartWindowSnapEnabled) return;

    lastMouse_.reset();
    active_ = true;
    fillCaches();

    // The first step runs at once, the following ones every 50 ms.
    scope_.post(runLoop_, [this] {
        // stop() may run before this posted step and cancels only the timer; the check keeps the
        // step from drawing after the preview has ended.
        if (active_) tick();
    });
    timer_ = runLoop_.scheduleRepeating(kInterval, RunLoopMode::Common, scope_.bind([this] { tick(); }));
}

void CouplingPreview::stop() {
    if (!active_) return;
    lastMouse_.reset();
    active_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    windowFrames_.clear();
    windows_.clear();
    overlays_.lines().hide();
}

void CouplingPreview::refresh(bool framesChanged) {
    if (!active_) return;
    // Taken at the next step: a modifier released before it costs no listing at all.
    if (framesChanged) stale_ = true;
    // Without this a pointer at rest would fail the movement test in tick() and nothing would be
    // redrawn.
    lastMouse_.reset();
}

void CouplingPreview::tick() {
    // The lists were taken before the drag: lines drawn from them over a moving window would be stale.
    // The drag's end takes them afresh and the next step draws again.
    if (dragRunning()) return;

    if (stale_) fillCaches();
    const Point p = pointer();
    // Measured from the last point acted on, not from the last step, so slow movement adds up: a
    // drift of 1 point a step is skipped once and acted on at 2.
    if (lastMouse_ && std::fabs(p.x - lastMouse_->x) < kHysteresis && std::fabs(p.y - lastMouse_->y) < kHysteresis)
        return;
    lastMouse_ = p;

    const OwnedFrame* target = nullptr;
    for (const OwnedFrame& entry : windowFrames_)
        if (entry.frame.contains(p)) {
            target = &entry;
            break;
        }
    if (!target) {
        overlays_.lines().hide();
        return;
    }
    const Rect T = target->frame;
    const ResizeDrag::QuadrantEdges edges = ResizeDrag::edgesForQuadrant(ResizeDrag::quadrantOf(T, p));

    // A neighbour lies within the edge tolerance (and the gap) of the target: across a display's edge it
    // is on the next display, which is listed then.
    const WindowSettings s = settings();
    // neighbours() tests with the gap capped for the screen, which for a positive setting is never
    // larger than this one, so the grown frame reaches far enough.
    const double reach = ResizeDrag::kCouplingEdgeTolerance + 1 + s.gaps.activeInner();
    windows_.cover(T.insetBy(-reach, -reach));
    std::vector<StandardWindow> candidates;
    for (const StandardWindow& w : windows_.windows())
        if (!sameFrame(w.frame, T, 1.0)) candidates.push_back(w);

    const ScreenRef screen = access_.screenForWindow(T, p);
    // Without a screen the empty rectangle caps the gap to 0, so neighbours must then meet the
    // target within the tolerance alone.
    const Rect visible = screen ? screen->visibleFrame : Rect();
    const auto found = neighbours(T, p, edges.activeHorizontal, edges.activeVertical, candidates, visible);
    if (found.empty()) {
        overlays_.lines().hide();
        return;
    }
    std::vector<Rect> group{T};
    for (const Neighbour& n : found) group.push_back(n.frame);

    std::vector<CouplingPreviewManager::CouplingLine> shown;
    for (const Neighbour& n : found) {
        const auto more = lines(n, T, group);
        shown.insert(shown.end(), more.begin(), more.end());
    }
    overlays_.lines().show(shown);
}

// Side-by-side neighbours come first; only a candidate without enough vertical overlap is tried
// above or below, so each gives at most one entry. The pointer must also be near the shared edge.
// With a gap of 10, a target starting at x 810 and a window ending at 800 give 800 + 10 - 810 = 0,
// an exact match, and the entry names the window's right edge.
std::vector<CouplingPreview::Neighbour> CouplingPreview::neighbours(const Rect& T, Point p, Edge h, Edge v,
                                                                    const std::vector<StandardWindow>& candidates,
                                                                    const Rect& visible) const {
    const double g = settings().gaps.innerWithin(visible);
    const double tol = ResizeDrag::kCouplingEdgeTolerance, reach = ResizeDrag::kCouplingGrabDistance;
    std::vector<Neighbour> out;
    for (const StandardWindow& c : candidates) {
        const Rect& W = c.frame;
        const double overlapY = std::max(0.0, std::min(T.maxY(), W.maxY()) - std::max(T.minY(), W.minY()));
        const double overlapX = std::max(0.0, std::min(T.maxX(), W.maxX()) - std::max(T.minX(), W.minX()));
        if (overlapY > ResizeDrag::kCouplingMinimumOverlap) {
            if (h == Edge::left && std::fabs(W.maxX() + g - T.minX()) <= tol && std::fabs(p.x - T.minX()) <= reach)
                out.push_back({W, Edge::right});
            else if (h == Edge::right && std::fabs(T.maxX() + g - W.minX()) <= tol &&
                     std::fabs(p.x - T.maxX()) <= reach)
                out.push_back({W, Edge::left});
        } else if (overlapX > ResizeDrag::kCouplingMinimumOverlap) {
            if (v == Edge::top && std::fabs(W.maxY() + g - T.minY()) <= tol && std::fabs(p.y - T.minY()) <= reach)
                out.push_back({W, Edge::bottom});
            else if (v == Edge::bottom && std::fabs(T.maxY() + g - W.minY()) <= tol &&
                     std::fabs(p.y - T.maxY()) <= reach)
                out.push_back({W, Edge::top});
        }
    }
    return out;
}

// Puts the line midway between the two facing edges, along the stretch both windows share: edges
// at 800 and 810 give 805. Stretches hidden by windows in front are then cut out.
std::vector<CouplingPreviewManager::CouplingLine> CouplingPreview::lines(const Neighbour& neighbour, const Rect& T,
                                                                         const std::vector<Rect>& group) const {
    const Rect& N = neighbour.frame;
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
    if (span.end - span.start <= kLineMinimumLength) return {};
    const double position = (a + b) / 2;

    // Only windows in front of the deepest member of the group can hide a part of the line.
    size_t depth = 0;
    // Ends on the last match, the rearmost member. With no match depth stays 0 and nothing counts
    // as covering the line.
    for (size_t i = 0; i < windowFrames_.size(); ++i)
        if (matchesAny(windowFrames_[i].frame, group)) depth = i;

    std::vector<Segment> covered;
    for (size_t i = 0; i < depth; ++i) {
        const Rect& C = windowFrames_[i].frame;
        if (matchesAny(C, group)) continue;
        const double lo = vertical ? C.minX() : C.minY();
        const double hi = vertical ? C.maxX() : C.maxY();
        // Strict on both sides: a window whose edge lies exactly on the line does not hide it.
        if (!(position > lo && position < hi)) continue;
        const double from = std::max(vertical ? C.minY() : C.minX(), span.start);
        const double to = std::min(vertical ? C.maxY() : C.maxX(), span.end);
        if (to > from) covered.push_back({from, to});
    }

    const ScreenSpace space = access_.screenSpace();
    std::vector<CouplingPreviewManager::CouplingLine> lines;
    for (const Segment& s : uncoveredSegments(span, std::move(covered))) {
        if (s.end - s.start <= kLineMinimumLength) continue;
        const Point start = vertical ? Point{position, s.start} : Point{s.start, position};
        const Point end = vertical ? Point{position, s.end} : Point{s.end, position};
        lines.push_back({space.screenPoint(start), space.screenPoint(end), vertical});
    }
    return lines;
}

// Sorts and merges the covered stretches, then sweeps a cursor across the span and emits what lies
// between them. For a span of 0 to 600 covered at 100-200, 150-300 and 500-600, merging gives
// 100-300 and 500-600, which leaves 0-100 and 300-500.
std::vector<CouplingPreview::Segment> CouplingPreview::uncoveredSegments(Segment span, std::vector<Segment> covered) {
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

CouplingPreview::~CouplingPreview() {
    if (timer_) timer_->invalidate();
}

// The timer keeps running: with no frames and no last pointer, the next step outside a drag finds
// no target and hides the lines. refresh(true) or a new start() fills the lists again.
void CouplingPreview::forgetWindows() {
    windowFrames_.clear();
    windows_.clear();
    lastMouse_.reset();
}

}  // namespace qv
