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
        for (const StandardWindow& w : access_.standardWindows(AXElement{}, display.frame))
            if (elements_.insert(w.element).second) windows_.push_back(w);
    }
    return listed;
}

size_t VisibleWindows::listedDisplays() const {
    return static_cast<size_t>(std::count_if(displays_.begin(), displays_.end(), [](const Display& d) { return d.listed; }));
}

}  // namespace qv
