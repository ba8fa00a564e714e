// Putting a resolved resize frame on screen: only what changed, the window that grows toward a shared
// edge before the one that gives way, a neighbour whose write fails dropped from the coupling, and in
// preview mode the neighbours held back, previewed and written once at the end.

#include <cmath>
#include <functional>

#include "foundation/rect_comparison.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/window_manager.h"
#include "windows/window_manager_internal.h"

namespace qv {

using Edge = ResizeSession::Edge;

// Takes a resolved frame to the screen by comparing it with the last committed one and writing
// only the difference. In preview mode the dragged window is written and its neighbours are merged
// into the pending list, which flushPendingCoupledFrames writes when the resize ends. Otherwise
// each neighbour goes through writeCoupledFrame, either before or after the dragged window, and
// those that succeed form the survivor list returned to applyResize. A failed write to the dragged
// window ends the pass at once with its error and no survivors.
WindowManager::WritePassResult WindowManager::writeResolvedFrames(const ResolvedResizeFrame& R,
                                                                  const ResizeSession& S) {
    WritePassResult result;
    // By default every neighbour survives; this pointer is also what a pass without writes and a
    // preview pass return.
    result.survivors = &S.coupledWindows;
    const Rect& T = R.targetFrame;
    const std::optional<Rect>& L = lastCommittedResizeFrame;
    // The committed frame is not advanced here, so a slow drag adds up against the old baseline
    // until it exceeds the tolerance and gets written.
    if (L && approximatelyEquals(T, *L, kResizeWriteTolerance)) return result;

    const bool originChanged = !L || std::fabs(T.origin.x - L->origin.x) > kResizeWriteTolerance ||
                               std::fabs(T.origin.y - L->origin.y) > kResizeWriteTolerance;
    const bool sizeChanged = !L || std::fabs(T.size.width - L->size.width) > kResizeWriteTolerance ||
                             std::fabs(T.size.height - L->size.height) > kResizeWriteTolerance;
    // Dragging the bottom right corner leaves the origin where it is, so a position write would be
    // wasted.
    const bool writesPosition = originChanged && resizeQuadrant != Quadrant::bottomRight;
    const AXElement window = S.target.window;

    if (dragSettings_.coupledResizePreviewEnabled && !R.coupledFrames.empty()) {
        if (sizeChanged) {
            if (const AXError e = writeSize(window, T.size); e != ax::kSuccess) return {false, e, nullptr};
        }
        if (writesPosition) {
            if (const AXError e = writePosition(window, T.origin); e != ax::kSuccess) return {false, e, nullptr};
        }
        // Merged only after the dragged window was written, so a failed pass leaves the held
        // frames as they were.
        mergePendingCoupledFrames(R.coupledFrames);
        previewSlotScratch_.clear();
        // The preview shows all held neighbours, including those this frame did not mention. The
        // PID and element hash together identify a slot from one update to the next.
        for (const CoupledFrameWrite& held : pendingCoupledFrames) {
            const auto hash = static_cast<int64_t>(std::hash<AXElement>{}(held.coupling.element));
            previewSlotScratch_.push_back({{held.coupling.pid, hash}, held.frame});
        }
        coupledPreviews().update(previewSlotScratch_);
        lastCommittedResizeFrame = T;
        return result;
    }

    // Both lists hold pointers into R.coupledFrames, so they are valid only for this pass.
    beforeScratch_.clear();
    afterScratch_.clear();
    for (const ResolvedResizeFrame::CoupledFrame& c : R.coupledFrames) {
        bool before = false;
        if (L) {
            switch (c.coupling.edge) {
                // A neighbour coupled by its left edge sits to the right of the dragged window. If
                // that window's right side goes from 500 to 480, the neighbour grows and is
                // written first; from 500 to 520 it has to give way and is written afterwards.
                case Edge::left: before = T.maxX() < L->maxX(); break;
                case Edge::right: before = T.minX() > L->minX(); break;
                case Edge::top: before = T.maxY() < L->maxY(); break;
                case Edge::bottom: before = T.minY() > L->minY(); break;
            }
        }
        (before ? beforeScratch_ : afterScratch_).push_back(&c);
    }

    survivorScratch_.clear();
    for (const auto* c : beforeScratch_) writeCoupledFrame(*c, survivorScratch_);

    // Moving left or up, the window takes its new origin before its new size; in the other cases
    // the size is set first.
    const bool positionFirst =
        L && (T.origin.x < L->origin.x - kResizeWriteTolerance || T.origin.y < L->origin.y - kResizeWriteTolerance);
    auto writeTargetSize = [&]() -> AXError { return sizeChanged ? writeSize(window, T.size) : ax::kSuccess; };
    auto writeTargetPosition = [&]() -> AXError {
        return writesPosition ? writePosition(window, T.origin) : ax::kSuccess;
    };
    AXError e = positionFirst ? writeTargetPosition() : writeTargetSize();
    if (e != ax::kSuccess) return {false, e, nullptr};
    e = positionFirst ? writeTargetSize() : writeTargetPosition();
    if (e != ax::kSuccess) return {false, e, nullptr};

    for (const auto* c : afterScratch_) writeCoupledFrame(*c, survivorScratch_);

    // Reached only once the dragged window is written, so the baseline never names a frame that
    // failed. L refers to this same member, so comparisons with the old frame must come before
    // this line.
    lastCommittedResizeFrame = T;
    result.survivors = &survivorScratch_;
    return result;
}

void WindowManager::writeCoupledFrame(const ResolvedResizeFrame::CoupledFrame& c,
                                      std::vector<ResizeSession::CoupledWindow>& survivors) {
    const AXElement element = c.coupling.element;
    // A neighbour coupled by its left or top edge has to move its origin as well as change its
    // size. With the right or bottom edge the origin stays put and the size alone is enough.
    if (c.coupling.edge == Edge::left || c.coupling.edge == Edge::top) {
        if (const AXError e = writePosition(element, c.frame.origin); e != ax::kSuccess) {
            windowLog().error("Dropped coupled window PID %d after position write failed with AXError %d.",
                              c.coupling.pid, e);
            return;
        }
    }
    if (const AXError e = writeSize(element, c.frame.size); e != ax::kSuccess) {
        windowLog().error("Dropped coupled window PID %d after size write failed with AXError %d.", c.coupling.pid, e);
        return;
    }
    survivors.push_back(c.coupling);
}

// Keeps one entry per window element, replaced by the newest frame. A neighbour missing from this
// batch keeps its earlier entry and is still written at the end.
void WindowManager::mergePendingCoupledFrames(const std::vector<ResolvedResizeFrame::CoupledFrame>& frames) {
    for (const ResolvedResizeFrame::CoupledFrame& c : frames) {
        bool merged = false;
        for (CoupledFrameWrite& held : pendingCoupledFrames) {
            if (held.coupling.element == c.coupling.element) {
                held.coupling = c.coupling;
                held.frame = c.frame;
                merged = true;
                break;
            }
        }
        if (!merged) pendingCoupledFrames.push_back({c.coupling, c.frame});
    }
}

void WindowManager::flushPendingCoupledFrames() {
    for (const CoupledFrameWrite& held : pendingCoupledFrames) {
        const AXElement element = held.coupling.element;
        switch (held.coupling.edge) {
            case Edge::left:
            case Edge::top:
                // The size follows only if the move worked; otherwise the window would grow or
                // shrink from its old origin.
                if (writePosition(element, held.frame.origin) == ax::kSuccess) writeSize(element, held.frame.size);
                break;
            case Edge::right: writeSize(element, held.frame.size); break;
            case Edge::bottom:
                writeSize(element, held.frame.size);
                writePosition(element, held.frame.origin);
                break;
        }
    }
    pendingCoupledFrames.clear();
}

}  // namespace qv
