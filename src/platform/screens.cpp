#include "platform/screens.h"

namespace qv {

double primaryScreenHeight(const Screens& screens) {
    const auto primary = screens.primaryFrame();
    return primary ? primary->maxY() : 0.0;
}

Point toScreenPoint(const Screens& screens, Point p) { return {p.x, primaryScreenHeight(screens) - p.y}; }
Point toAXPoint(const Screens& screens, Point p) { return {p.x, primaryScreenHeight(screens) - p.y}; }

Rect toScreenRect(const Screens& screens, const Rect& r) {
    const Rect s = r.standardized();
    return Rect(s.minX(), primaryScreenHeight(screens) - s.maxY(), s.width(), s.height());
}

Rect toAXRect(const Screens& screens, const Rect& r) { return toScreenRect(screens, r); }

}  // namespace qv
