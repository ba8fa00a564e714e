#include "windows/window_gaps.h"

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

AlmostMaximizeFractions AlmostMaximizeFractions::from(const AppSettings& s) {
    return {s.almostMaximizeWidthPercent(), s.almostMaximizeHeightPercent()};
}

}  // namespace qv
