/*
 * Gathers standard windows display by display, so each display is queried at most once between
 * resets. A reset must come first because it stores the display frames; with none stored, cover
 * lists nothing and covers answers true for every area. Cover marks displays as listed and appends
 * their windows, while covers and unlistedParts only read those marks and frames.
 */
#include "windows/visible_windows.h"

#include <algorithm>

namespace qv {

void VisibleWindows::reset() {
    clear();
    const ScreenSpace space = access_.screenSpace();
    for (const ScreenRef& screen : access_.screens().screens())
        displays_.push_back({space.toAccessibility(ScreenRect(screen->frame)).rect, false});
}

void VisibleWindows::clear() {
    displays_.clear();
    windows_.clear();
    elements_.clear();
}

void VisibleWindows::adopt(const VisibleWindows& other) {
    displays_ = other.displays_;
    windows_ = other.windows_;
    elements_ = other.elements_;
}

bool VisibleWindows::covers(const Rect& area) const {
    return std::none_of(displays_.begin(), displays_.end(),
                        [&](const Display& d) { return !d.listed && d.frame.intersects(area); });
}

bool VisibleWindows::cover(const Rect& area) {
    bool listed = false;
    for (Display& display : displays_) {
        if (display.listed || !display.frame.intersects(area)) continue;
        display.listed = true;
        listed = true;
        // A window spanning two displays is returned by both listings; the second insert fails, so
        // windows_ keeps the entry from the display listed first.
        for (const StandardWindow& w : access_.standardWindows(AXElement{}, display.frame))
            if (elements_.insert(w.element).second) windows_.push_back(w);
    }
    return listed;
}

std::vector<Rect> VisibleWindows::unlistedParts(const Rect& area) const {
    std::vector<Rect> parts;
    if (area.isNull() || area.isEmpty()) return parts;
    parts.push_back(area.standardized());
    for (const Display& display : displays_) {
        if (!display.listed) continue;
        const Rect& d = display.frame;
        std::vector<Rect> rest;
        for (const Rect& r : parts) {
            // With a part of 0,0 sized 100 × 100 and a display starting at 40,20 that reaches past
            // its right and bottom edges, the cut is 40,20 sized 60 × 80. What remains is 0,0
            // sized 40 × 100 and 40,0 sized 60 × 20.
            const Rect cut = r.intersection(d);
            if (cut.isNull()) {
                rest.push_back(r);
                continue;
            }
            // What lies left and right of the display over the part's whole height, then above and below
            // it between those two.
            if (r.minX() < cut.minX()) rest.emplace_back(r.minX(), r.minY(), cut.minX() - r.minX(), r.height());
            if (cut.maxX() < r.maxX()) rest.emplace_back(cut.maxX(), r.minY(), r.maxX() - cut.maxX(), r.height());
            if (r.minY() < cut.minY()) rest.emplace_back(cut.minX(), r.minY(), cut.width(), cut.minY() - r.minY());
            if (cut.maxY() < r.maxY()) rest.emplace_back(cut.minX(), cut.maxY(), cut.width(), r.maxY() - cut.maxY());
        }
        parts = std::move(rest);
    }
    return parts;
}

}  // namespace qv
