#pragma once
// Chooses the tile zone a newly formed tab group moves into: the zone of its screen that best matches
// where the anchor window already is while avoiding zones that other windows cover. Stateless and pure.
// Accessibility coordinates.

#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "foundation/tab_bar_types.h"
#include "windows/tile_zone.h"

namespace qv {

namespace TabGroupSlotResolver {

struct Placement {
    TileZone zone;
    Rect frame;  // the group's outer frame in the zone, bar included
    bool operator==(const Placement&) const = default;
};

// Nothing when no zone leaves a content frame of at least 400 × 300, or the anchor or visible frame has
// no area.
std::optional<Placement> resolve(const std::vector<Rect>& occupied, TabBarPosition barPosition, const Rect& anchor,
                                 const Rect& visible, double barThickness, double innerGap, double outerGap);

// Whether the frame coincides with one of the nine gapped zone frames within 6 pt on each of x, y, width
// and height.
bool matchesAnyZone(const Rect& frame, const Rect& visible, double innerGap, double outerGap);

}  // namespace TabGroupSlotResolver

}  // namespace qv
