#pragma once
// Where a dragged pill lands: the bar under the pointer, whether the pointer is still near its own bar,
// the position it takes in another bar, and the frame of a window taken out at the drop point. All
// points and bar frames are in screen space (y up); pill frames are in the bar's own space (origin at
// its top-left, y down).

#include <map>
#include <optional>
#include <vector>

#include "foundation/tab_bar_types.h"
#include "foundation/uuid.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "tabgroups/tab_bar_metrics.h"

namespace qv::pilldrop {

// A pointer this close to another bar already counts as over it.
inline constexpr double kTargetMargin = 6;
// Within this distance of its own bar a drag stays a reorder.
inline constexpr double kReorderMargin = 40;

struct BarFrame {
    Uuid group;
    Rect frame;
    bool visible = true;
};

// The first visible bar other than `excluded` whose frame, grown by the target margin, holds the point.
std::optional<Uuid> dropTargetGroup(Point p, const Uuid& excluded, const std::vector<BarFrame>& bars);

// Whether the point lies within the reorder margin of the source bar's frame.
bool nearSourceBar(Point p, const Rect& sourceBarFrame);

// The verdict for a movement: another bar wins over the own bar's margin; without a frame of its own
// bar the drag stays a reorder.
PillDragDisposition verdict(Point p, const Uuid& source, const std::optional<Rect>& sourceBarFrame,
                            const std::vector<BarFrame>& bars);

// The index at which a window dropped at p joins a bar of `memberCount` pills: before the first pill
// whose middle lies beyond the pointer along the bar; the end without recorded pill frames. `scale`: the
// bar's screen units to its points, which the pill frames count.
int insertionIndex(Point p, const Rect& targetBarFrame, bool horizontalBar, const std::map<int, Rect>& pillFrames,
                   int memberCount, double scale = 1);

// The screen frame (y up) of a window of `size` taken out at p: centred horizontally on the pointer and
// hanging from it, clamped into the visible frame of the screen under the pointer (the main screen when
// none is), left and bottom edges winning for a window larger than that frame. Unclamped without screens.
Rect detachFrame(Point p, Size size, const std::vector<ScreenRef>& screens, const ScreenRef& mainScreen);

// The screen test of a pointer: left and top edges inside, right and bottom edges outside.
bool pointerInRect(Point p, const Rect& r);

}  // namespace qv::pilldrop
