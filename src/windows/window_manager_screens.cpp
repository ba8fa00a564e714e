// The screen a window or a point belongs to, through the one flip between accessibility and screen
// coordinates.

#include "windows/window_manager.h"

namespace qv {

// Converts rectangles between the two coordinate systems and uses the result to choose a screen
// for a frame, a window or a point. The space is derived anew from the current screens on each
// call.
ScreenSpace WindowManager::screenSpace() const { return ScreenSpace::of(screens_); }

ScreenRect WindowManager::screenRect(const AXRect& rect) const { return screenSpace().toScreen(rect); }

AXRect WindowManager::accessibilityRect(const ScreenRect& rect) const { return screenSpace().toAccessibility(rect); }

// Tries the largest overlap first, then the screen containing the fallback point, then the first
// screen. Null therefore means that there are no screens at all.
ScreenRef WindowManager::screenForFrame(const ScreenRect& frame, Point fallbackAXPoint) {
    const auto screens = screens_.screens();
    if (screens.empty()) return nullptr;
    if (ScreenRef best = screenWithLargestOverlap(screens, frame)) return best;
    if (ScreenRef inside = screenContaining(screens, ScreenSpace::of(screens).screenPoint(fallbackAXPoint)))
        return inside;
    return screens.front();
}

ScreenRef WindowManager::screenForWindow(const Rect& axFrame, Point fallbackAXPoint) {
    return screenForFrame(screenRect(AXRect(axFrame)), fallbackAXPoint);
}

ScreenRef WindowManager::screenAtPoint(Point axPoint) {
    const auto screens = screens_.screens();
    return screenNearest(screens, ScreenSpace::of(screens).screenPoint(axPoint));
}

}  // namespace qv
