#include "tabgroups/tab_geometry.h"

namespace qv::tabgeo {

double area(const Rect& r) { return r.width() * r.height(); }

double intersectionArea(const Rect& a, const Rect& b) {
    const Rect i = a.intersection(b);
    return i.isNull() ? 0 : area(i);
}

double overlapRatio(const Rect& a, const Rect& b) {
    const Rect i = a.intersection(b);
    if (i.isNull() || i.isEmpty()) return 0;
    const double smaller = std::min(area(a), area(b));
    if (!(smaller > 0)) return 0;
    return area(i) / smaller;
}

double intersectionOverUnion(const Rect& a, const Rect& b) {
    const Rect i = a.intersection(b);
    if (i.isNull() || i.isEmpty()) return 0;
    const double u = area(a) + area(b) - area(i);
    if (!(u > 0)) return 0;
    return area(i) / u;
}

ScreenRef screenForFrame(const Rect& ax, const std::vector<ScreenRef>& screens, const ScreenRef& mainScreen) {
    if (screens.empty()) return mainScreen;
    return screenForAccessibilityFrame(screens, AXRect(ax));
}

std::optional<uint32_t> screenDisplayIDForFrame(const Rect& ax, const std::vector<ScreenRef>& screens,
                                                const ScreenRef& mainScreen) {
    const ScreenRef s = screenForFrame(ax, screens, mainScreen);
    if (!s) return std::nullopt;
    return s->displayNumber;
}

std::optional<uint32_t> displayIDForFrame(const Rect& ax, const std::vector<ScreenRef>& screens) {
    const Rect r = ScreenSpace::of(screens).toScreen(AXRect(ax)).rect;
    for (const ScreenRef& s : screens)
        if (s->frame.intersects(r) && s->displayNumber) return *s->displayNumber;
    return std::nullopt;
}

}  // namespace qv::tabgeo
