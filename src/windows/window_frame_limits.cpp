/*
 * Turns computed fractions, gaps and frames into values that can be written to a window, either by
 * holding them to a range or by refusing them with an empty result.
 */
#include "windows/window_frame_limits.h"

#include <algorithm>
#include <cmath>

namespace qv::window_limits {

double usableFraction(double fraction) {
    // Clamping would pass a NaN through, since every comparison with it is false.
    if (std::isnan(fraction)) return 1.0;
    return std::clamp(fraction, kMinimumFraction, 1.0);
}

// On a visible frame 800 points high and wider than that, a gap of 5000 becomes 800 / 2 - 1 = 399,
// which leaves 2 points between the insets.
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

namespace {

bool withinRange(double v) { return std::isfinite(v) && std::fabs(v) <= kMaximumCoordinate; }

}  // namespace

std::optional<Point> writableOrigin(Point origin) {
    if (!withinRange(origin.x) || !withinRange(origin.y)) return std::nullopt;
    return origin;
}

// The range is tested before the side is raised: -5 becomes 1, while -200000 refuses the size.
std::optional<Size> writableSize(Size size) {
    if (!withinRange(size.width) || !withinRange(size.height)) return std::nullopt;
    return atLeastMinimumSide(size);
}

std::optional<Rect> writableFrame(const Rect& frame) {
    const auto origin = writableOrigin(frame.origin);
    const auto size = writableSize(frame.size);
    if (!origin || !size) return std::nullopt;
    return Rect(*origin, *size);
}

}  // namespace qv::window_limits
