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

std::optional<Rect> intersectionOverUnionCore(const Rect& frame, double threshold) {
    // Take a rectangle R whose left edge lies d inside the frame's (an edge outside it leaves the frame's
    // own edge covered). The strip of the frame left of R, d wide, lies outside the intersection I, so
    // I.width ≤ frame.width − d, while the union holds the whole frame: I / U ≤ (frame.width − d) /
    // frame.width. Reaching the threshold takes d ≤ (1 − threshold)·frame.width, on every edge alike.
    if (frame.isNull() || !(frame.width() > 0) || !(frame.height() > 0) || !(threshold <= 1)) return std::nullopt;
    const double share = 1 - threshold;
    // A little more than the bound: rounding must never take a rectangle that reaches the threshold out.
    const double margin = 1e-6 * std::max(frame.width(), frame.height());
    const double dx = share * frame.width() + margin, dy = share * frame.height() + margin;
    if (!(2 * dx < frame.width()) || !(2 * dy < frame.height())) return std::nullopt;
    return frame.insetBy(dx, dy);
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
