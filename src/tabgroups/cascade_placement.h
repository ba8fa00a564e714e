#pragma once
// Frames that fan a group's windows out from one base frame, like a deck of cards: each frame one step
// further down and to the side with more room, at the largest step of a fixed list that keeps every frame
// as visible as the base frame was (up to 70 %). Accessibility coordinates (y down). Pure.

#include <vector>

#include "platform/geometry.h"

namespace qv {

// n frames, the k-th k steps from the base; none when n ≤ 0 or the base has no area.
std::vector<Rect> cascadeFrames(int count, const Rect& base, const Rect& visible);
// n frames at k × step (rounded half away from zero) for k = 1…n, horizontally in `direction` (±1).
std::vector<Rect> cascadeOffsetFrames(int count, double step, const Rect& base, int direction);

}  // namespace qv
