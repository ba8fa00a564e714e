// Sending a window to the next or previous display in left-to-right order, keeping its relative place in
// the visible frame.

#include <algorithm>

#include "windows/window_manager.h"
#include "windows/window_manager_internal.h"

namespace qv {

namespace {

// Left to right by the frame's left edge; on equal left edges the upper screen (larger bottom edge in
// screen coordinates) first.
std::vector<ScreenRef> displayOrder(std::vector<ScreenRef> screens) {
    std::stable_sort(screens.begin(), screens.end(), [](const ScreenRef& a, const ScreenRef& b) {
        if (a->frame.minX() != b->frame.minX()) return a->frame.minX() < b->frame.minX();
        return a->frame.minY() > b->frame.minY();
    });
    return screens;
}

}  // namespace

// Returns the frame in accessibility coordinates, or nothing with fewer than two displays or when
// the source screen is not in the list. Past either end the order wraps around.
std::optional<Rect> WindowManager::frameOnAdjacentDisplay(const Rect& frame, bool previous) {
    const auto sorted = displayOrder(screens_.screens());
    if (sorted.size() < 2) return std::nullopt;

    const Rect F = screenRect(AXRect(frame)).rect;
    const ScreenRef source = screenForFrame(ScreenRect(F), frame.standardized().origin);
    if (!source) return std::nullopt;
    const auto it = std::find_if(sorted.begin(), sorted.end(),
                                 [&](const ScreenRef& s) { return s->identity == source->identity; });
    if (it == sorted.end()) return std::nullopt;
    const size_t n = sorted.size();
    const size_t i = static_cast<size_t>(it - sorted.begin());
    // n is added before subtracting because the index is unsigned: with three displays, previous
    // from 0 gives (0 + 3 - 1) % 3 = 2.
    const size_t target = previous ? (i + n - 1) % n : (i + 1) % n;

    const Rect S = source->visibleFrame.standardized();
    const Rect T = sorted[target]->visibleFrame.standardized();
    // The offset is kept as a share of the visible frame: 360 from the left of 1440 is 0.25, which
    // on a display 1920 wide becomes 480. A frame without extent gives 0 instead of a division by
    // zero.
    const double rx = S.width() > 0 ? (F.minX() - S.minX()) / S.width() : 0;
    const double ry = S.height() > 0 ? (F.minY() - S.minY()) / S.height() : 0;
    // The size is kept and shrinks just where the target display is smaller, so the clamping below
    // can fit the window inside.
    const double w = std::min(F.width(), T.width());
    const double h = std::min(F.height(), T.height());
    double x = T.minX() + T.width() * rx;
    double y = T.minY() + T.height() * ry;
    x = std::min(x, T.maxX() - w);
    if (x <= T.minX()) x = T.minX();
    y = std::min(y, T.maxY() - h);
    if (y <= T.minY()) y = T.minY();

    return Rect(accessibilityRect(ScreenRect(Rect(x, y, w, h))).rect.origin, Size{w, h});
}

void WindowManager::moveToDisplay(bool previous, const WindowContext& context) {
    const auto frame = context.frame();
    const auto target = frame ? frameOnAdjacentDisplay(*frame, previous) : std::nullopt;
    if (!target) {
        windowLog().debug("moveToDisplay skipped — single display or no window geometry.");
        return;
    }
    writeFrame(context.element, *target);
    ax_.performAction(context.element, ax::kActionRaise);
    ax_.setAttributeValue(context.element, ax::kFocused, AXValue(true));
    if (const auto app = workspace_.application(context.pid); app && !app->isTerminated)
        workspace_.activate(context.pid);
    recordFrame(context.element, *target);
    // The session's restore frame belongs to the display the window has left, so a later maximize
    // starts afresh.
    if (const auto identifier = windowIdentifier(context.element)) maximizeSessions.erase(*identifier);
    windowLog().debug("Window moved to %s display.", previous ? "previous" : "next");
}

}  // namespace qv
