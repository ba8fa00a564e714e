#include "platform/shared/tray_icon_place.h"

#include <algorithm>

namespace qv {

namespace {

bool holds(const Rect& band, Point p) {
    return p.x >= band.minX() && p.x < band.maxX() && p.y >= band.minY() && p.y < band.maxY();
}

const Rect* dockAt(const std::vector<Rect>& docks, Point p) {
    const auto it = std::find_if(docks.begin(), docks.end(), [&](const Rect& band) { return holds(band, p); });
    return it == docks.end() ? nullptr : &*it;
}

TrayIconPlace placeAt(const std::vector<Rect>& docks, Point at) {
    const Rect* band = dockAt(docks, at);
    if (!band) return {at, Rect(at.x, at.y, 1, 1)};
    // A band wider than it is tall runs along the top or bottom edge.
    if (band->width() >= band->height()) return {at, Rect(at.x, band->minY(), 1, band->height())};
    return {at, Rect(band->minX(), at.y, band->width(), 1)};
}

}  // namespace

TrayIconPlace trayIconPlace(const std::vector<Rect>& docks, std::optional<Point> told, Point pointer,
                            std::optional<Point> before) {
    if (told) return placeAt(docks, *told);
    if (docks.empty() || dockAt(docks, pointer)) return placeAt(docks, pointer);
    if (before) return placeAt(docks, *before);
    const Rect& first = docks.front();
    const Point end = first.width() >= first.height() ? Point{first.maxX() - 1, first.midY()}
                                                      : Point{first.midX(), first.maxY() - 1};
    return placeAt(docks, end);
}

}  // namespace qv
