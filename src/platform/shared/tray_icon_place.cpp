#include "platform/shared/tray_icon_place.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// How far from the pointer that clicked a place off every dock may lie and still be on the icon: a large icon
// at twice the scale.
constexpr double kIconReach = 64;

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

// Whether a place the host told is the icon's. Some hosts tell a corner of their own (mate-panel gives
// `(0, y)` below or inside its panel, wherever the icon is): with the pointer on a dock, it just clicked the
// icon, and a place counts only on the same band within an icon or two of it. With the pointer off every
// dock (a key on the panel, or the pointer gone by then), a place on a dock counts, and one off every dock
// where the pointer is on it (a panel that reserves no band).
bool believable(const std::vector<Rect>& docks, Point told, Point pointer) {
    if (docks.empty()) return true;
    const Rect* pointerBand = dockAt(docks, pointer);
    const Rect* toldBand = dockAt(docks, told);
    if (!pointerBand)
        return toldBand || std::max(std::abs(told.x - pointer.x), std::abs(told.y - pointer.y)) <= kIconReach;
    if (toldBand != pointerBand) return false;
    const bool across = pointerBand->width() >= pointerBand->height();
    const double thickness = across ? pointerBand->height() : pointerBand->width();
    const double apart = across ? std::abs(told.x - pointer.x) : std::abs(told.y - pointer.y);
    return apart <= 2 * thickness;
}

}  // namespace

TrayIconPlace trayIconPlace(const std::vector<Rect>& docks, std::optional<Point> told, Point pointer,
                            std::optional<Point> before) {
    if (told && believable(docks, *told, pointer)) return placeAt(docks, *told);
    if (docks.empty() || dockAt(docks, pointer)) return placeAt(docks, pointer);
    if (before) return placeAt(docks, *before);
    // Nothing else to go by: the host's word, though no dock holds it.
    if (told) return placeAt(docks, *told);
    const Rect& first = docks.front();
    const Point end =
        first.width() >= first.height() ? Point{first.maxX() - 1, first.midY()} : Point{first.midX(), first.maxY() - 1};
    return placeAt(docks, end);
}

}  // namespace qv
