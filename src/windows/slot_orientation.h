#pragma once
// Whether a layout fits its target better turned on its side: a layout of columns becomes one of rows on a
// tall screen when that leaves fewer slots too small for a window (narrower than 400 pt or lower than
// 300 pt). Slots are unit rectangles (fractions of the target, origin top left).

#include <span>
#include <vector>

#include "platform/geometry.h"

namespace qv {

inline constexpr double kUndersizedSlotWidth = 400;
inline constexpr double kUndersizedSlotHeight = 300;

// The number of slots that, mapped into `target` (points), are narrower than 400 or lower than 300 pt.
int countUndersizedSlots(std::span<const Rect> slots, const Rect& target);

// The slots unchanged, or transposed ((x, y, w, h) → (y, x, h, w), same order) when that leaves strictly
// fewer undersized slots in `target`.
std::vector<Rect> bestOrientedSlots(std::span<const Rect> slots, const Rect& target);

}  // namespace qv
