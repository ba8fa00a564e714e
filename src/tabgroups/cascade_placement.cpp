/*
 * Tries steps from 30 down to 14 and takes the first at which no frame shows less of itself than
 * required. cascadeFrames chooses the side and the threshold, and cascadeOffsetFrames lays out the
 * frames for one step. When no step passes, step 12 is used without a visibility check.
 */
#include "tabgroups/cascade_placement.h"

#include <algorithm>
#include <cmath>

#include "tabgroups/tab_geometry.h"

namespace qv {

std::vector<Rect> cascadeOffsetFrames(int count, double step, const Rect& base, int direction) {
    std::vector<Rect> out;
    if (count <= 0) return out;
    out.reserve(static_cast<size_t>(count));
    const Rect a = base.standardized();
    for (int k = 1; k <= count; ++k) {
        // The product is rounded, not the step, so errors do not add up: step 2.5 gives 3, 5, 8.
        const double r = std::round(k * step);  // halves away from zero
        out.push_back(Rect(a.minX() + direction * r, a.minY() + r, a.width(), a.height()));
    }
    return out;
}

std::vector<Rect> cascadeFrames(int count, const Rect& base, const Rect& visible) {
    if (count <= 0 || !(base.width() > 0) || !(base.height() > 0)) return {};
    const double leftRoom = base.minX() - visible.minX();
    const double rightRoom = visible.maxX() - base.maxX();
    const int direction = rightRoom >= leftRoom ? 1 : -1;
    const Rect overlap = base.intersection(visible);
    // A base half visible requires 0.5 of each frame, one 90 % visible only 0.7. A base wholly
    // outside requires 0, so step 30 passes at once.
    const double required = overlap.isNull() ? 0 : std::min(tabgeo::area(overlap) / tabgeo::area(base), 0.7);
    auto share = [&visible](const Rect& f) {
        const double a = tabgeo::area(f);
        if (!(a > 0)) return 0.0;
        return tabgeo::intersectionArea(f, visible) / a;
    };
    for (double step : {30.0, 28.0, 26.0, 24.0, 22.0, 20.0, 18.0, 16.0, 14.0}) {
        std::vector<Rect> frames = cascadeOffsetFrames(count, step, base, direction);
        const bool fits =
            std::all_of(frames.begin(), frames.end(), [&](const Rect& f) { return share(f) >= required; });
        if (fits) return frames;
    }
    return cascadeOffsetFrames(count, 12, base, direction);
}

}  // namespace qv
