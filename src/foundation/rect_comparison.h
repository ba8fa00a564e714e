#pragma once
// Whether a window already stands at a frame is decided by comparing within a tolerance, never exactly.

#include <cmath>

#include "platform/geometry.h"

namespace qv {

// True when minX, minY, width and height of the standardised rectangles each differ by at most
// `tolerance`; any NaN difference makes it false.
inline bool approximatelyEquals(const Rect& a, const Rect& b, double tolerance) {
    const Rect x = a.standardized(), y = b.standardized();
    auto within = [tolerance](double p, double q) { return std::fabs(p - q) <= tolerance; };
    return within(x.origin.x, y.origin.x) && within(x.origin.y, y.origin.y) && within(x.size.width, y.size.width) &&
           within(x.size.height, y.size.height);
}

}  // namespace qv
