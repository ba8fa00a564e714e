#include "windows/window_frame_limits.h"

#include <algorithm>
#include <cmath>

namespace qv::window_limits {

double usableFraction(double fraction) {
    if (std::isnan(fraction)) return 1.0;
    return std::clamp(fraction, kMinimumFraction, 1.0);
}

double usableGap(double gap, const Rect& visible) {
    if (std::isnan(gap) || gap <= 0) return 0;
    const Rect v = visible.standardized();
    const double shorter = std::min(v.size.width, v.size.height);
    // Keep at least one written side's worth of room on each axis after insetting both edges.
    const double limit = std::max(0.0, shorter / 2 - kMinimumWrittenSide);
    return std::min(gap, limit);
}

Size atLeastMinimumSide(Size size) {
    auto side = [](double v) { return std::isnan(v) || v < kMinimumWrittenSide ? kMinimumWrittenSide : v; };
    return Size{side(size.width), side(size.height)};
}

Rect withMinimumSide(const Rect& frame) { return Rect(frame.origin, atLeastMinimumSide(frame.size)); }

}  // namespace qv::window_limits
