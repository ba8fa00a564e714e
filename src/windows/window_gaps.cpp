/*
 * Derives the gaps and the almost-maximized frame from the settings, passing the stored numbers
 * through the window limits before they shape a frame on a given screen.
 */
#include "windows/window_gaps.h"

#include <cmath>

#include "settings/app_settings.h"
#include "windows/window_frame_limits.h"

namespace qv {

double WindowGaps::innerWithin(const Rect& visible) const {
    return enabled ? window_limits::usableGap(inner, visible) : 0;
}

double WindowGaps::outerWithin(const Rect& visible) const {
    return enabled ? window_limits::usableGap(outer, visible) : 0;
}

WindowGaps WindowGaps::from(const AppSettings& s) { return {s.windowGapsEnabled(), s.innerGap(), s.outerGap()}; }

// The size is rounded before the offset, so centring uses the final size. A visible width of 1001
// at 0.9 gives 900.9, cut to 900, and an offset of floor(101 * 0.5) = 50.
Rect AlmostMaximizeFractions::frameIn(const Rect& visible, Rounding rounding) const {
    const Rect V = visible.standardized();
    const Size size = window_limits::atLeastMinimumSide(
        {V.width() * window_limits::usableFraction(width), V.height() * window_limits::usableFraction(height)});
    if (rounding == Rounding::wholePoints) {
        const double w = std::floor(size.width), h = std::floor(size.height);
        return Rect(V.minX() + std::floor((V.width() - w) * 0.5), V.minY() + std::floor((V.height() - h) * 0.5), w, h);
    }
    return Rect(V.midX() - 0.5 * size.width, V.midY() - 0.5 * size.height, size.width, size.height);
}

AlmostMaximizeFractions AlmostMaximizeFractions::from(const AppSettings& s) {
    return {s.almostMaximizeWidthPercent(), s.almostMaximizeHeightPercent()};
}

}  // namespace qv
