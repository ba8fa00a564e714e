#pragma once
// The sizes of a tab bar's controls, all derived from the bar's thickness, and the verdict on a pill
// being dragged. Shared by the bar view, the pill strip and the overlay manager.

#include <optional>

#include "foundation/tab_bar_types.h"
#include "foundation/uuid.h"

namespace qv {

// Scaled sizes follow the thickness against the 28-point default, within 0.6…1.8 of it; the two sides
// of the bar's controls follow the thickness directly. Vertical (left or right) bars trim the disband
// button a little because the column is narrower than a row is high.
class TabBarMetrics {
public:
    static constexpr double kDefaultThickness = 28;

    explicit TabBarMetrics(double thickness) : thickness_(thickness) {}

    double thickness() const { return thickness_; }
    double scale() const;
    double trafficLightDiameter() const;
    double barButtonSide(TabBarPosition position) const;
    double barIconSize(TabBarPosition position) const;
    double pillHeight() const;
    double pillVerticalPadding() const;
    double appIconSide() const;
    double titleFontSize() const;
    double closeGlyphSize() const;
    double closeButtonSide() const;

private:
    double thickness_;
};

// Where a dragged pill would go if released now: onto another group's bar (which it names), back into
// its own bar, out of every bar, or nowhere because the user cancelled.
class PillDragDisposition {
public:
    enum class Kind { crossBar, reorder, detach, cancelled };

    static PillDragDisposition crossBar(const Uuid& target) { return PillDragDisposition(Kind::crossBar, target); }
    static PillDragDisposition reorder() { return PillDragDisposition(Kind::reorder, std::nullopt); }
    static PillDragDisposition detach() { return PillDragDisposition(Kind::detach, std::nullopt); }
    static PillDragDisposition cancelled() { return PillDragDisposition(Kind::cancelled, std::nullopt); }

    Kind kind() const { return kind_; }
    // The target group of a crossBar verdict; nothing for the others.
    const std::optional<Uuid>& target() const { return target_; }
    // The dragged pill fades while the owner represents it elsewhere.
    bool showsGhost() const { return kind_ == Kind::crossBar || kind_ == Kind::detach; }

    friend bool operator==(const PillDragDisposition&, const PillDragDisposition&) = default;

private:
    PillDragDisposition(Kind kind, std::optional<Uuid> target) : kind_(kind), target_(target) {}
    Kind kind_;
    std::optional<Uuid> target_;
};

}  // namespace qv
