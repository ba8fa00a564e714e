// Conversions between accessibility coordinates (top-left origin, y down) and screen coordinates
// (bottom-left origin, y up) through the first screen, and the screen a frame or point belongs to.

#include <algorithm>

#include "windows/window_manager.h"

namespace qv {

namespace {

struct Pivot {
    double minX = 0;
    double maxY = 0;
};

Pivot pivotOf(const std::vector<ScreenRef>& screens) {
    if (screens.empty()) return {};
    return {screens.front()->frame.minX(), screens.front()->frame.maxY()};
}

Point toAppKitPoint(const Pivot& p, Point ax) { return {ax.x + p.minX, p.maxY - ax.y}; }

}  // namespace

Rect WindowManager::convertToAppKitRect(const Rect& rect) {
    const Pivot p = pivotOf(screens_.screens());
    const Rect r = rect.standardized();
    return Rect(r.origin.x + p.minX, p.maxY - r.origin.y - r.size.height, r.size.width, r.size.height);
}

Point WindowManager::accessibilityOrigin(const Rect& appKitRect) {
    const Pivot p = pivotOf(screens_.screens());
    return {appKitRect.minX() - p.minX, p.maxY - appKitRect.maxY()};
}

ScreenRef WindowManager::screenForFrame(const Rect& appKitRect, Point fallbackAXPoint) {
    const auto screens = screens_.screens();
    if (screens.empty()) return nullptr;

    ScreenRef best;
    double bestArea = 0;
    for (const auto& screen : screens) {
        const Rect overlap = screen->frame.intersection(appKitRect);
        if (overlap.isNull()) continue;
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    if (best) return best;

    const Point p = toAppKitPoint(pivotOf(screens), fallbackAXPoint);
    for (const auto& screen : screens)
        if (screen->frame.contains(p)) return screen;
    return screens.front();
}

ScreenRef WindowManager::screenAtPoint(Point axPoint) {
    const auto screens = screens_.screens();
    if (screens.empty()) return nullptr;
    const Point p = toAppKitPoint(pivotOf(screens), axPoint);
    for (const auto& screen : screens)
        if (screen->frame.contains(p)) return screen;
    if (screens.size() == 1) return screens.front();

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

}  // namespace qv
