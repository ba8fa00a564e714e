/*
 * Watches a window's frame by polling while the system resizes it and derives the matching frames
 * of its neighbours. A press that passes the tests in arm() fixes a reference frame; tick()
 * compares each polled frame with the last one seen, resolves the neighbours once against the
 * reference, and hands the current frame to applyCouplings(). New neighbour frames are computed
 * from the neighbours' original frames, so rounding does not build up over a long drag. Frames are
 * either written at once or kept in pendingFrames_ until stop(), which is also the only way out of
 * the armed state.
 */
#include "windows/native_resize_coupling_monitor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "windows/window_manager.h"

namespace qv {

namespace {

using Edge = ResizeSession::Edge;

// Origin and size are compared separately, so a plain move counts as a difference too; tick()
// tells moves and resizes apart afterwards.
double largestDifference(const Rect& a, const Rect& b) {
    return std::max({std::fabs(a.minX() - b.minX()), std::fabs(a.minY() - b.minY()), std::fabs(a.width() - b.width()),
                     std::fabs(a.height() - b.height())});
}

// Strictly inside the title bar: a press there moves the window, it does not resize it.
bool inTitleBar(const Rect& frame, Point p) {
    // Both bounds are exclusive: with a top at y = 100, presses from just below 100 to just short
    // of 128 are title bar, while y = 100 itself or a point above it can still be a resize.
    return p.y > frame.minY() && p.y < frame.minY() + NativeResizeCouplingMonitor::kTitleBarHeight;
}

// Which edge test decided a single-edge hit; none when the point is on no single edge.
enum class EdgeHit { none, left, top, rightOrBottom };

EdgeHit singleEdgeHit(const Rect& F, Point p) {
    const double band = NativeResizeCouplingMonitor::kEdgeBand;
    // The distance tests below treat edges as endless lines; this bound keeps out points level
    // with an edge but far beyond its ends.
    if (!F.insetBy(-band, -band).contains(p)) return EdgeHit::none;
    const bool left = std::fabs(p.x - F.minX()) <= band;
    const bool right = std::fabs(p.x - F.maxX()) <= band;
    const bool top = std::fabs(p.y - F.minY()) <= band;
    const bool bottom = std::fabs(p.y - F.maxY()) <= band;
    if (left) return !top && !bottom ? EdgeHit::left : EdgeHit::none;
    if (top) return !right ? EdgeHit::top : EdgeHit::none;
    // Both true is the bottom right corner, both false the interior. For x 100 to 500 and y 100 to
    // 400, the point (510, 250) is 10 from the right edge and hits; (490, 390) is near both and
    // does not.
    return right != bottom ? EdgeHit::rightOrBottom : EdgeHit::none;
}

bool isSharedEdge(double d, double gap) {
    // Windows count as adjacent at the configured gap or when they touch. With a gap of 10,
    // distances from 8 to 12 and from -2 to 2 pass, while 5 does not.
    return std::fabs(d - gap) <= NativeResizeCouplingMonitor::kEdgeTolerance ||
           std::fabs(d) <= NativeResizeCouplingMonitor::kEdgeTolerance;
}

// The neighbour's frame for the watched window's frame C: the facing edge keeps its distance, the far
// edge stays unless the neighbour would fall under its minimum size.
Rect coupledFrame(const ResizeSession::CoupledWindow& c, const Rect& C) {
    // The edge names the neighbour's side that faces the watched window, so Edge::left is a
    // neighbour to its right.
    const Rect& o = c.originalFrame;
    const Size m = c.minimumSize;
    const double off = c.capturedOffset.value_or(0);
    switch (c.edge) {
        case Edge::left: {
            // With a neighbour spanning x 510 to 1010 and an offset of 10, a watched right edge at
            // 600 gives x = 610 and width 400, the far edge staying at 1010. At 950 only 50 would
            // remain, so a minimum of 100 holds and the far edge moves to 1060.
            const double x = C.maxX() + off;
            return Rect(x, o.minY(), std::max(m.width, o.maxX() - x), o.height());
        }
        // The origin stays and only the width follows: with the neighbour at x = 0, an offset of
        // 10 and the watched left edge at 300, it becomes 290.
        case Edge::right: return Rect(o.minX(), o.minY(), std::max(m.width, C.minX() - off - o.minX()), o.height());
        case Edge::top: {
            const double y = C.maxY() + off;
            return Rect(o.minX(), y, o.width(), std::max(m.height, o.maxY() - y));
        }
        case Edge::bottom: return Rect(o.minX(), o.minY(), o.width(), std::max(m.height, C.minY() - off - o.minY()));
    }
    return o;
}

}  // namespace

NativeResizeCouplingMonitor::NativeResizeCouplingMonitor(Services services) : services_(std::move(services)) {}

// Frames still waiting are dropped here; only stop() writes them.
NativeResizeCouplingMonitor::~NativeResizeCouplingMonitor() { stopPolling(); }

bool NativeResizeCouplingMonitor::pointIsOnSingleEdge(const Rect& frame, Point point) {
    return singleEdgeHit(frame, point) != EdgeHit::none;
}

bool NativeResizeCouplingMonitor::pointIsOnAnyWindowEdge(WindowManager& wm, Point p) {
    for (const OwnedFrame& w : wm.access().onScreenAppWindows()) {
        const EdgeHit hit = singleEdgeHit(w.frame, p);
        if (hit == EdgeHit::none) continue;
        // The title bar's 28 pt lie within the 30 pt top band, so only a top hit can fall in it.
        // The search goes on, as another window may have an edge at the same point.
        if (hit == EdgeHit::top && inTitleBar(w.frame, p)) continue;
        return true;
    }
    return false;
}

// ---- arming and stopping ---------------------------------------------------------------------------

void NativeResizeCouplingMonitor::arm(Point p) {
    // A second press during a watch is ignored, so the reference frame cannot change before
    // stop().
    if (isArmed_) return;
    const Settings settings = services_.settings ? services_.settings() : Settings{};
    if (!settings.nativeResizeCouplingEnabled || !settings.smartWindowSnapEnabled) return;
    const std::shared_ptr<WindowManager> wm = windowManager_.lock();
    if (!wm || wm->isResizeRunning()) return;
    if (!pointIsOnAnyWindowEdge(*wm, p)) return;

    const auto element = wm->windowAtPoint(p);
    if (!element) return;
    const auto context = wm->makeWindowContext(*element);
    if (!context) return;
    const auto frame = context->frame();
    if (!frame) return;
    if (context->bundleID && services_.isExcluded && services_.isExcluded(*context->bundleID)) return;
    // The earlier test accepted an edge of any window on screen; the window actually found at the
    // point must pass it with its own frame.
    if (!pointIsOnSingleEdge(*frame, p)) return;
    if (inTitleBar(*frame, p)) return;

    observedElement_ = *element;
    observedPID_ = context->pid;
    // initialFrame_ stays fixed for the whole drag, while lastObservedFrame_ advances with the
    // polls.
    initialFrame_ = lastObservedFrame_ = *frame;
    couplings_.clear();
    lastWritten_.clear();
    pendingFrames_.clear();
    couplingsResolved_ = false;
    isArmed_ = true;
    startPolling();
}

void NativeResizeCouplingMonitor::stop() {
    if (!isArmed_) return;
    isArmed_ = false;
    stopPolling();
    // This must precede the clearing below. If the window manager is gone nothing is written, and
    // the later clear discards the frames.
    if (!pendingFrames_.empty()) flushPendingFrames();
    if (services_.previews.isActive()) services_.previews.hide();
    observedElement_.reset();
    observedPID_ = 0;
    initialFrame_ = lastObservedFrame_ = Rect::zero();
    couplings_.clear();
    lastWritten_.clear();
    pendingFrames_.clear();
    couplingsResolved_ = false;
}

void NativeResizeCouplingMonitor::startPolling() {
    // Ends any earlier timer first, so at most one is running.
    stopPolling();
    pollTimer_ =
        services_.runLoop.scheduleRepeating(kPollInterval, RunLoopMode::Common, scope_.bind([this] { tick(); }));
}

void NativeResizeCouplingMonitor::stopPolling() {
    if (pollTimer_) pollTimer_->invalidate();
    pollTimer_.reset();
}

bool NativeResizeCouplingMonitor::leftButtonReleased() const {
    if (!services_.mouse) return false;
    const std::optional<uint32_t> buttons = services_.mouse->pressedMouseButtons();
    // An unavailable reading counts as not released, so the watch goes on. Another button held
    // alone does not keep the drag alive.
    return buttons && (*buttons & mousebuttons::kLeft) == 0;
}

// ---- one poll --------------------------------------------------------------------------------------

void NativeResizeCouplingMonitor::tick() {
    if (!isArmed_ || !observedElement_) return;
    const std::shared_ptr<WindowManager> wm = windowManager_.lock();
    if (!wm) return;
    // The release never reached us (the tap was off, or the event was lost): the drag is over all the same.
    if (leftButtonReleased()) {
        stop();
        return;
    }
    const auto position = wm->readPosition(*observedElement_);
    // A failed reading skips this poll and leaves the state alone; the next one compares with the
    // same last frame.
    if (!position) return;
    const auto size = wm->readSizeAttribute(ax::kSize, *observedElement_);
    if (!size) return;
    const Rect C(*position, *size);
    // The last frame is not updated here, so slow changes add up: two steps of 0.3 reach 0.6 and
    // are handled on the second.
    if (largestDifference(C, lastObservedFrame_) <= kIgnoredChange) return;

    // Before any neighbour was found, a frame of the start size is a plain move. Once neighbours follow,
    // a return to the start size must take them back too.
    const double sizeChange =
        std::max(std::fabs(C.width() - initialFrame_.width()), std::fabs(C.height() - initialFrame_.height()));
    if (!couplingsResolved_ && sizeChange <= kMoveTolerance) {
        lastObservedFrame_ = C;
        return;
    }
    const Settings settings = services_.settings ? services_.settings() : Settings{};
    if (!couplingsResolved_) {
        resolveCouplings(*wm, settings);
        // Set even when no neighbour was found, so the search runs once per press.
        couplingsResolved_ = true;
        if (couplings_.empty()) {
            // Nothing can follow, so the polling ends, but the monitor stays armed until stop().
            stopPolling();
            return;
        }
    }
    applyCouplings(*wm, C, settings);
    lastObservedFrame_ = C;
}

void NativeResizeCouplingMonitor::resolveCouplings(WindowManager& wm, const Settings& settings) {
    // The frame at the press is used because the neighbours still line up with it, not with the
    // edge already dragged away.
    const Rect I = initialFrame_;
    std::vector<StandardWindow> candidates = wm.standardWindows(*observedElement_);
    const ScreenRef screen = wm.access().screenForFrame(wm.access().screenRect(AXRect(I)), Point{I.midX(), I.midY()});
    if (screen) {
        if (const auto descriptor = wm.access().screenDescriptor(screen)) {
            const Rect visible = descriptor->visibleFrame;
            // Without a screen or its descriptor this filter is skipped and every candidate
            // remains.
            std::erase_if(candidates, [&](const StandardWindow& c) { return !c.frame.intersects(visible); });
        }
    }
    const double gap = settings.gaps.activeInner();
    couplings_.clear();
    for (const StandardWindow& c : candidates) {
        const Rect F = c.frame;
        Size minimum = wm.readSizeAttribute(WindowAccess::minimumSizeAttribute, c.element).value_or(Size{0, 0});
        // An unreadable minimum counts as zero and is raised to the floor: a reported 80 by 300
        // becomes 100 by 300.
        minimum.width = std::max(minimum.width, kMinimumSide);
        minimum.height = std::max(minimum.height, kMinimumSide);
        const double overlapX = std::min(I.maxX(), F.maxX()) - std::max(I.minX(), F.minX());
        // Negative when the windows lie apart. Spans of 0 to 600 and 550 to 900 overlap by exactly
        // 50, which is not enough.
        const double overlapY = std::min(I.maxY(), F.maxY()) - std::max(I.minY(), F.minY());

        std::optional<Edge> edge;
        double offset = 0;
        if (overlapY > kMinimumOverlap) {
            // The measured distance is kept rather than the configured gap, so a neighbour 11 away
            // stays 11 away. The first match wins, and side neighbours come before those above or
            // below.
            if (const double d = F.minX() - I.maxX(); isSharedEdge(d, gap)) edge = Edge::left, offset = d;
            else if (const double e = I.minX() - F.maxX(); isSharedEdge(e, gap)) edge = Edge::right, offset = e;
        }
        if (!edge && overlapX > kMinimumOverlap) {
            if (const double d = F.minY() - I.maxY(); isSharedEdge(d, gap)) edge = Edge::top, offset = d;
            else if (const double e = I.minY() - F.maxY(); isSharedEdge(e, gap)) edge = Edge::bottom, offset = e;
        }
        if (!edge) continue;
        couplings_.push_back({c.element, c.pid, F, *edge, minimum, offset});
    }
    lastWritten_.clear();
    // Runs parallel to couplings_, index for index; applyCouplings() relies on that.
    for (const auto& c : couplings_) lastWritten_.push_back(c.originalFrame);
    pendingFrames_.reserve(couplings_.size());
    slots_.reserve(couplings_.size());
}

void NativeResizeCouplingMonitor::applyCouplings(WindowManager& wm, const Rect& C, const Settings& settings) {
    const bool preview = settings.coupledResizePreviewEnabled;
    for (size_t i = 0; i < couplings_.size(); ++i) {
        const ResizeSession::CoupledWindow& c = couplings_[i];
        const Rect frame = coupledFrame(c, C);
        // coupledFrame() enforces the minimum only along the moving axis. A neighbour originally
        // 90 high with a minimum of 100 is therefore skipped when its width should change.
        if (frame.width() < c.minimumSize.width || frame.height() < c.minimumSize.height) continue;
        if (!preview) {
            if (largestDifference(frame, lastWritten_[i]) <= kUnwrittenChange) continue;
            write(wm, c, frame);
            lastWritten_[i] = frame;
            continue;
        }
        auto pending = std::find_if(pendingFrames_.begin(), pendingFrames_.end(),
                                    [&](const PendingFrame& p) { return p.coupling.element == c.element; });
        // In preview mode the comparison is with the frame last shown, so dragging back to the
        // start replaces the waiting frame with the original one.
        const Rect& shown = pending != pendingFrames_.end() ? pending->frame : lastWritten_[i];
        if (largestDifference(frame, shown) <= kUnwrittenChange) continue;
        if (pending != pendingFrames_.end()) pending->frame = frame;
        else pendingFrames_.push_back({c, frame});
    }
    if (!preview) return;
    slots_.clear();
    for (const PendingFrame& p : pendingFrames_)
        slots_.push_back(
            {CoupledPreviewKey{p.coupling.pid, static_cast<int64_t>(std::hash<AXElement>{}(p.coupling.element))},
             p.frame});
    services_.previews.update(slots_);
}

void NativeResizeCouplingMonitor::write(WindowManager& wm, const ResizeSession::CoupledWindow& c, const Rect& frame) {
    WindowAccess& access = wm.access();
    // A neighbour on the right or below has its origin on the moving edge, so position and size
    // both change; for the others the origin is fixed and the size is enough.
    if (c.edge == Edge::left || c.edge == Edge::top)
        access.writeFrame(c.element, frame, WriteOrder::positionThenSize, true);
    else access.writeSize(c.element, frame.size);
}

void NativeResizeCouplingMonitor::flushPendingFrames() {
    const std::shared_ptr<WindowManager> wm = windowManager_.lock();
    if (!wm) return;
    for (const PendingFrame& p : pendingFrames_) write(*wm, p.coupling, p.frame);
    pendingFrames_.clear();
}

}  // namespace qv
