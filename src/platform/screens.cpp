/*
 * Derives the pivot for coordinate flips from the first screen and picks screens by point or by
 * rectangle. The searches walk the list in order and replace a candidate only for a strictly
 * better one, so the earlier screen wins ties. They expect no null entries.
 */
#include "platform/screens.h"

#include <algorithm>

namespace qv {

ScreenSpace ScreenSpace::of(const Screens& screens) {
    const auto primary = screens.primaryFrame();
    // The top edge equals the height only because the primary screen starts at y 0.
    return ScreenSpace(primary ? primary->maxY() : 0.0);
}

ScreenSpace ScreenSpace::of(const std::vector<ScreenRef>& screens) {
    return ScreenSpace(screens.empty() || !screens.front() ? 0.0 : screens.front()->frame.maxY());
}

bool primaryStartsAtOrigin(const std::vector<Screen>& screens) {
    if (screens.empty()) return true;
    const Rect f = screens.front().frame.standardized();
    return f.origin == Point{0, 0};
}

ScreenRef screenContaining(const std::vector<ScreenRef>& screens, Point p) {
    for (const ScreenRef& screen : screens)
        if (screen->frame.contains(p)) return screen;
    return nullptr;
}

ScreenRef screenNearest(const std::vector<ScreenRef>& screens, Point p) {
    if (screens.empty()) return nullptr;
    // Containment goes first because a point on an edge shared by two screens is at distance 0
    // from both.
    if (ScreenRef inside = screenContaining(screens, p)) return inside;
    if (screens.size() == 1) return screens.front();
    // An axis adds nothing while the point is within the frame's span on it. For a frame from (0,
    // 0) to (100, 100), the point (103, 104) gives 3 and 4, so 25; comparing squares needs no
    // root.
    auto squaredDistance = [&](const Rect& f) {
        const double dx = std::max({0.0, f.minX() - p.x, p.x - f.maxX()});
        const double dy = std::max({0.0, f.minY() - p.y, p.y - f.maxY()});
        return dx * dx + dy * dy;
    };
    ScreenRef nearest = screens.front();
    double nearestDistance = squaredDistance(nearest->frame);
    for (size_t i = 1; i < screens.size(); ++i) {
        const double d = squaredDistance(screens[i]->frame);
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = screens[i];
        }
    }
    return nearest;
}

ScreenRef screenWithLargestOverlap(const std::vector<ScreenRef>& screens, const ScreenRect& rect) {
    ScreenRef best;
    double bestArea = 0;
    for (const ScreenRef& screen : screens) {
        const Rect overlap = screen->frame.intersection(rect.rect);
        if (overlap.isNull()) continue;
        const double area = overlap.width() * overlap.height();
        // Starting from 0, an overlap without area never counts.
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    return best;
}

ScreenRef screenForAccessibilityFrame(const std::vector<ScreenRef>& screens, const AXRect& frame) {
    if (screens.empty()) return nullptr;
    // The frame has y down and the screens y up, so it is flipped before overlaps are measured.
    const ScreenRef best = screenWithLargestOverlap(screens, ScreenSpace::of(screens).toScreen(frame));
    return best ? best : screens.front();
}

}  // namespace qv
