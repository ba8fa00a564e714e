#include "tabgroups/tab_geometry.h"

namespace qv::tabgeo {

double area(const Rect& r) { return r.width() * r.height(); }

double intersectionArea(const Rect& a, const Rect& b) {
    const Rect i = a.intersection(b);
    return i.isNull() ? 0 : area(i);
}

namespace {
void pivot(const std::vector<ScreenRef>& screens, double& minX, double& maxY) {
    minX = 0;
    maxY = 0;
    if (!screens.empty() && screens.front()) {
        minX = screens.front()->frame.minX();
        maxY = screens.front()->frame.maxY();
    }
}
}  // namespace

Rect flipRectToPrimaryScreen(const Rect& ax, const std::vector<ScreenRef>& screens) {
    double minX, maxY;
    pivot(screens, minX, maxY);
    const Rect r = ax.standardized();
    return Rect(r.minX() + minX, maxY - r.minY() - r.height(), r.width(), r.height());
}

Rect appKitRectToAX(const Rect& appKit, const std::vector<ScreenRef>& screens) {
    double minX, maxY;
    pivot(screens, minX, maxY);
    const Rect r = appKit.standardized();
    return Rect(r.minX() - minX, maxY - r.maxY(), r.width(), r.height());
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
    const Rect r = flipRectToPrimaryScreen(ax, screens);
    ScreenRef best = screens.front();
    double bestArea = intersectionArea(best->frame, r);
    for (size_t i = 1; i < screens.size(); ++i) {
        const double a = intersectionArea(screens[i]->frame, r);
        if (a > bestArea) {
            best = screens[i];
            bestArea = a;
        }
    }
    return best;
}

std::optional<uint32_t> screenDisplayIDForFrame(const Rect& ax, const std::vector<ScreenRef>& screens,
                                                const ScreenRef& mainScreen) {
    const ScreenRef s = screenForFrame(ax, screens, mainScreen);
    if (!s) return std::nullopt;
    return s->displayNumber;
}

std::optional<uint32_t> displayIDForFrame(const Rect& ax, const std::vector<ScreenRef>& screens) {
    const Rect r = flipRectToPrimaryScreen(ax, screens);
    for (const ScreenRef& s : screens)
        if (s->frame.intersects(r) && s->displayNumber) return *s->displayNumber;
    return std::nullopt;
}

}  // namespace qv::tabgeo
