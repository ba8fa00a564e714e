#pragma once
// The frames of the single-window actions, planned by pure functions from the window's frame, its
// screen's visible frame and the settings. Each works in the coordinate space its arithmetic is stated
// in; the types say which.
//
// What a plan asks of the one apply (WindowManager::applyFrame), the policy of every single-window
// action:
//   - the writes go in the plan's order: position only, position then size, or size then position
//     (size first where the window must shrink before it may move, as custom resize does);
//   - where the plan examines its writes, a failed one is logged at error level with the action's name and
//     every write's error code (the steps, the extended tiles and the display moves send theirs unexamined);
//   - the planned frame is recorded in the window's position history (what the program gave it, also when
//     the application refused part of it), the recent frame moving to the previous slot.

#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/screens.h"
#include "settings/shortcut_action.h"
#include "windows/window_settings.h"

namespace qv {

enum class WriteOrder { positionOnly, positionThenSize, sizeThenPosition };

// A planned frame (accessibility coordinates) and how it is written.
struct FramePlan {
    Rect frame;
    WriteOrder order = WriteOrder::positionThenSize;
    bool examinesWrites = true;
    bool operator==(const FramePlan&) const = default;
};

namespace window_plans {

inline constexpr double kStepFraction = 0.05;    // size and move steps
inline constexpr double kMinimumStepSide = 100;  // size step
inline constexpr double kSmallestMoveStep = 20;
inline constexpr double kLargestMoveStep = 80;

// Every plan answers in accessibility coordinates; those stated in screen coordinates flip their result
// through `space` (built from the primary screen).

// The window's size centred in the visible frame.
AXRect centered(const AXRect& frame, const ScreenRect& visible, const ScreenSpace& space);
// The visible frame inset by the outer gap (while gaps are on), at least 1 pt a side.
AXRect maximized(const ScreenRect& visible, const ScreenSpace& space, const WindowSettings& settings);
// The almost-maximize fractions of the visible frame, centred.
AXRect almostMaximized(const ScreenRect& visible, const ScreenSpace& space, const WindowSettings& settings);
// The custom-resize fractions of the visible frame, the window's top-left corner kept where it fits.
AXRect customResized(const AXRect& frame, const ScreenRect& visible, const ScreenSpace& space,
                     const WindowSettings& settings);
// One size step (5 % of the visible frame, half to each side), held inside the visible frame and to at
// least 100 pt a side.
AXRect sizeStep(const AXRect& frame, const ScreenRect& visible, const ScreenSpace& space, bool larger);
// One move step (5 % of the visible frame, 20 to 80 pt) in the action's direction, held inside the visible
// frame (its left or top edge wins for a larger window); none for an action that is no move step or a
// window that would not move.
std::optional<AXRect> moveStep(ShortcutAction action, const AXRect& frame, const AXRect& visible);
// An extended tile with the gap settings, at least 1 pt a side; none for an action that is no extended tile.
std::optional<AXRect> extendedTile(ShortcutAction action, const AXRect& frame, const AXRect& visible,
                                   const WindowSettings& settings);
// The frame on the next (or previous) display in left-to-right order (upper first on equal left edges),
// at the same relative place in the visible frame and no larger than it; none with fewer than two displays
// or when the source display is not among them.
std::optional<AXRect> onAdjacentDisplay(const AXRect& frame, const ScreenRef& source,
                                        const std::vector<ScreenRef>& screens, const ScreenSpace& space, bool previous);

}  // namespace window_plans
}  // namespace qv
