/*
 * Tracks one pill being dragged along its bar and works out how the others make room. dragChanged
 * updates the translation, the disposition and the proposed index; pillOffset and pillOpacity
 * derive each pill's look from them, using the frames gathered by framesReported. dragEnded offers
 * the drop to the owner first and reports a move within the bar only if the owner did not handle
 * it.
 */
#include "tabgroups/pill_strip_drag.h"

#include <algorithm>
#include <cmath>

namespace qv {

void PillStripDrag::setItems(TabBarPosition position, int itemCount, TabBarMetrics metrics) {
    position_ = position;
    itemCount_ = itemCount;
    metrics_ = metrics;
}

void PillStripDrag::framesReported(const std::map<int, Rect>& reported, PillStripOwner& owner) {
    // Never pruned: indexes past the item count are kept but never read for a pill that is gone.
    for (const auto& [index, frame] : reported) frames_[index] = frame;
    owner.pillFramesChanged(frames_);
}

void PillStripDrag::dragChanged(int index, Point translation, Point global, PillStripOwner& owner) {
    // The first movement starts the drag, so the owner hears pillDragBegan once; reset() arms it
    // again.
    if (!draggingIndex_) {
        draggingIndex_ = index;
        proposedIndex_ = index;
        disposition_ = PillDragDisposition::reorder();
        owner.pillDragBegan(index);
    }
    dragTranslation_ = horizontal() ? translation.x : translation.y;
    disposition_ = owner.pillDragMoved(index, global);
    // Outside the own bar every other pill goes back to its place.
    proposedIndex_ = disposition_.kind() == PillDragDisposition::Kind::reorder
                         ? computeProposedIndex(dragTranslation_, index)
                         : index;
}

PillStripDrag::ResetStyle PillStripDrag::dragEnded(int index, Point global, PillStripOwner& owner) {
    // Read before reset() clears them. If no movement came first, both fall back to `index`, so
    // nothing moves.
    const int from = draggingIndex_.value_or(index);
    const int to = proposedIndex_.value_or(from);
    const bool handled = owner.pillDragCommitted(from, global);
    reset();
    if (!handled && from != to) {
        // The owner moves the tab and rebuilds the bar; pills keep their identity, so no animation.
        owner.pillDragReset(ResetStyle::immediate);
        owner.pillMoved(from, to);
        return ResetStyle::immediate;
    }
    owner.pillDragReset(ResetStyle::spring);
    return ResetStyle::spring;
}

int PillStripDrag::computeProposedIndex(double translation, int index) const {
    if (itemCount_ <= 0 || translation == 0) return index;
    const int dir = translation > 0 ? 1 : -1;
    double remaining = std::fabs(translation);
    int result = index;
    for (int candidate = index + dir; candidate >= 0 && candidate < itemCount_; candidate += dir) {
        const double ext = pillExtent(candidate) + kSpacing;
        // A neighbour is passed once the drag covers half its extent. With 104 for each, a drag of
        // 60 passes one (60 ≥ 52) and leaves -44, which stops the walk; 160 leaves 56 and passes a
        // second.
        if (remaining < ext * 0.5) break;
        remaining -= ext;
        result = candidate;
    }
    // Matters when `index` itself lies outside the present item count, where the walk alone would
    // return it unchanged.
    return std::clamp(result, 0, itemCount_ - 1);
}

double PillStripDrag::pillExtent(int index) const {
    const auto it = frames_.find(index);
    if (it != frames_.end()) return horizontal() ? it->second.width() : it->second.height();
    // Stands in until the pill's frame has been reported.
    return horizontal() ? 100.0 : metrics_.pillHeight();
}

double PillStripDrag::pillOffset(int index) const {
    if (!draggingIndex_ || disposition_.kind() != PillDragDisposition::Kind::reorder) return 0;
    const int d = *draggingIndex_;
    if (index == d) return dragTranslation_;
    if (!proposedIndex_ || *proposedIndex_ == d) return 0;
    const int p = *proposedIndex_;
    // The others shift by the dragged pill's extent, not their own, because that is the gap it
    // leaves. Dragging 1 to 3 moves pills 2 and 3 back by it; dragging 3 to 1 moves pills 1 and 2
    // forward.
    const double room = pillExtent(d) + kSpacing;
    if (d < p && d < index && index <= p) return -room;
    if (p < d && p <= index && index < d) return room;
    return 0;
}

double PillStripDrag::pillOpacity(int index) const {
    // With no drag the empty optional equals no index, so every pill is opaque.
    return draggingIndex_ == index && disposition_.showsGhost() ? kFadedOpacity : 1.0;
}

void PillStripDrag::reset() {
    dragTranslation_ = 0;
    draggingIndex_.reset();
    proposedIndex_.reset();
    disposition_ = PillDragDisposition::reorder();
}

}  // namespace qv
