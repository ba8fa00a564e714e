#pragma once
// The drag state of a bar's strip of pills: which pill follows the pointer, which index it would take,
// how far each pill is shifted, and what the release does. The owner (the overlay manager) is asked for
// a verdict at every movement and offered the drop first at the release; a reorder within the strip is
// decided here. The strip's view keeps one of these per bar and paints from it.

#include <map>
#include <optional>
#include <utility>

#include "foundation/tab_bar_types.h"
#include "platform/geometry.h"
#include "tabgroups/tab_bar_metrics.h"

namespace qv {

// How the pills go back to their places at the end of a drag: at once when the release reorders the tabs
// (the rebuilt bar shows the pills in their new slots), with a spring otherwise.
enum class PillResetStyle { immediate, spring };

// What the strip asks of whoever owns the bar.
class PillStripOwner {
public:
    virtual ~PillStripOwner() = default;
    virtual void pillDragBegan(int index) = 0;
    // The pointer's global position (screen space, y up).
    virtual PillDragDisposition pillDragMoved(int index, Point global) = 0;
    // True when the owner carried out (or swallowed) the drop; false leaves a reorder to the strip.
    virtual bool pillDragCommitted(int index, Point global) = 0;
    // The drag state was just reset, before a reorder is reported; the owner's view of the pills follows.
    virtual void pillDragReset(PillResetStyle) {}
    virtual void pillMoved(int from, int to) = 0;
    virtual void pillFramesChanged(const std::map<int, Rect>& frames) = 0;
};

class PillStripDrag {
public:
    static constexpr double kSpacing = 4;
    // The pointer has to travel this far from the press before a drag begins.
    static constexpr double kDragThreshold = 4;
    static constexpr double kFadedOpacity = 0.35;

    PillStripDrag(TabBarPosition position, int itemCount, TabBarMetrics metrics)
        : position_(position), itemCount_(itemCount), metrics_(metrics) {}

    // A rebuild of the bar keeps the drag state and the measured frames; only the items change.
    void setItems(TabBarPosition position, int itemCount, TabBarMetrics metrics);

    // Merges reported frames ("tabBar" space) into the recorded ones and hands the whole map to the owner.
    void framesReported(const std::map<int, Rect>& reported, PillStripOwner& owner);

    // One movement of a drag of pill i: the translation since the press along both axes, the pointer's
    // global position.
    void dragChanged(int index, Point translation, Point global, PillStripOwner& owner);

    using ResetStyle = PillResetStyle;
    // The release. Offers the drop to the owner, then moves the pill locally when the owner left it.
    ResetStyle dragEnded(int index, Point global, PillStripOwner& owner);

    // The index a pill dragged by `translation` along the axis would take.
    int computeProposedIndex(double translation, int index) const;
    // The width (horizontal strip) or height (vertical) of a pill; a default without a recorded frame.
    double pillExtent(int index) const;
    // A pill's shift along the strip's axis.
    double pillOffset(int index) const;
    double pillOpacity(int index) const;

    bool horizontal() const { return isHorizontal(position_); }
    std::optional<int> draggingIndex() const { return draggingIndex_; }
    std::optional<int> proposedIndex() const { return proposedIndex_; }
    double dragTranslation() const { return dragTranslation_; }
    const PillDragDisposition& disposition() const { return disposition_; }
    const std::map<int, Rect>& frames() const { return frames_; }

private:
    void reset();

    TabBarPosition position_;
    int itemCount_;
    TabBarMetrics metrics_;
    std::optional<int> draggingIndex_;
    double dragTranslation_ = 0;
    std::optional<int> proposedIndex_;
    PillDragDisposition disposition_ = PillDragDisposition::reorder();
    std::map<int, Rect> frames_;
};

}  // namespace qv
