/*
 * Counts the slots that come out too small in the target, as given and with x and y swapped, and
 * returns the orientation with fewer.
 */
#include "windows/slot_orientation.h"

namespace qv {

namespace {

Rect transposed(const Rect& s) { return Rect(s.origin.y, s.origin.x, s.size.height, s.size.width); }

bool undersized(const Rect& slot, const Rect& t) {
    const Rect s = slot.standardized();
    // A column a third wide on a 1080 × 1920 target is 360 wide, too narrow; turned, it is 1080 ×
    // 640 and fits.
    const double w = s.size.width * t.width(), h = s.size.height * t.height();
    return w < kUndersizedSlotWidth || h < kUndersizedSlotHeight;
}

}  // namespace

int countUndersizedSlots(std::span<const Rect> slots, const Rect& target) {
    int n = 0;
    for (const Rect& s : slots)
        if (undersized(s, target)) ++n;
    return n;
}

std::vector<Rect> bestOrientedSlots(std::span<const Rect> slots, const Rect& target) {
    std::vector<Rect> original(slots.begin(), slots.end());
    const int own = countUndersizedSlots(slots, target);
    if (own == 0) return original;
    int turned = 0;
    for (const Rect& s : slots)
        if (undersized(transposed(s), target)) ++turned;
    // A tie keeps the given layout.
    if (turned >= own) return original;
    std::vector<Rect> result;
    result.reserve(slots.size());
    for (const Rect& s : slots) result.push_back(transposed(s));
    return result;
}

}  // namespace qv
