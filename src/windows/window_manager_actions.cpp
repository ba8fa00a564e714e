// Centre, maximize and restore, almost maximize, custom resize, the size and move steps and the
// extended tiles.

#include <algorithm>
#include <cmath>

#include "foundation/rect_comparison.h"
#include "windows/extended_tile.h"
#include "windows/tile_action.h"
#include "windows/window_frame_limits.h"
#include "windows/window_manager.h"
#include "windows/window_manager_internal.h"

namespace qv {

using window_limits::usableFraction;
using window_limits::usableGap;
using window_limits::withMinimumSide;

// Moves and sizes one window per call: find the window, read its frame, pick its screen, work out
// a new frame, write it and record it. Centre, maximize, almost maximize and custom resize take an
// optional window and fall back through this method to the one at the given point; the step and
// tile methods are handed theirs. Screen rects start at the bottom left and accessibility rects at
// the top left, so geometry worked out in screen coordinates is converted before it is written.
// The maximize toggle also keeps a session per window, which lets a second call restore the
// earlier frame.
std::optional<WindowManager::WindowContext> WindowManager::resolveTarget(const std::optional<WindowContext>& context,
                                                                         Point point) {
    if (context) return context;
    const auto window = windowAtPoint(point);
    if (!window) return std::nullopt;
    return makeWindowContext(*window);
}

// ----- centre

void WindowManager::centerWindow(const std::optional<WindowContext>& context, Point point) {
    const auto target = resolveTarget(context, point);
    const auto F = target ? target->frame() : std::nullopt;
    if (!F) {
        windowLog().debug("Center ignored because no window was found at (%f, %f).", point.x, point.y);
        return;
    }
    const ScreenRef screen = screenForWindow(*F, point);
    if (!screen) return;
    const Rect V = screen->visibleFrame.standardized();
    // Half the window's size is taken from the middle of the visible frame: from 0 to 1440 with a
    // window 800 wide, x = 720 - 400 = 320. A larger window overhangs both sides equally.
    const double x = V.midX() - 0.5 * F->width();
    const double y = V.midY() - 0.5 * F->height();
    // The whole rect is converted, not just its corner: the origin moves from the bottom left to
    // the top left, and that takes the height.
    const Point P = accessibilityRect(ScreenRect(Rect(x, y, F->width(), F->height()))).rect.origin;

    const AXError error = writePosition(target->element, P);
    if (error != ax::kSuccess) windowLog().error("Center write failed with AXError %d.", error);
    recordFrame(target->element, Rect(P, F->size));
}

// ----- maximize and restore

void WindowManager::toggleMaximize(const std::optional<WindowContext>& context, Point point) {
    const auto target = resolveTarget(context, point);
    const auto F = target ? target->frame() : std::nullopt;
    if (!F) {
        windowLog().debug("Maximize/restore ignored because no window was found at (%f, %f).", point.x, point.y);
        return;
    }
    // The identifier keys the maximize sessions and the tile states. Without it the old frame
    // could not be found again, so nothing is written.
    const auto identifier = windowIdentifier(target->element);
    if (!identifier) {
        windowLog().error("Maximize/restore could not identify the target window.");
        return;
    }
    const ScreenRef screen = screenForWindow(*F, point);
    if (!screen) return;
    const auto descriptor = screenDescriptor(screen);
    if (!descriptor) return;
    const uint32_t d = descriptor->id;

    const Settings s = settings();
    const Rect V = screen->visibleFrame.standardized();
    const double g = s.windowGapsEnabled ? usableGap(s.outerGap, V) : 0;
    const Rect insetV(V.origin.x + g, V.origin.y + g, V.size.width - 2 * g, V.size.height - 2 * g);
    // M is in accessibility coordinates like F, so the two can be compared below and M can be
    // written as it is.
    const Rect M = withMinimumSide(Rect(accessibilityRect(ScreenRect(insetV)).rect.origin, insetV.size));

    const auto existing = maximizeSessions.find(*identifier);
    // Restoring needs a session, the same display and a window still at its maximized frame within
    // the tolerance. If it was moved or resized since, this call maximizes again and its present
    // frame becomes the one to restore.
    const bool restore = existing != maximizeSessions.end() && existing->second.displayID == d &&
                         approximatelyEquals(existing->second.maximizedFrame, *F, kSameFrameTolerance);
    // Copied out because the erase below invalidates the iterator, while the restore branch still
    // needs the session's frame.
    const std::optional<MaximizeSession> session =
        existing != maximizeSessions.end() ? std::optional(existing->second) : std::nullopt;
    // Both states go on either path: the window is about to leave its tile, and maximizing stores
    // a new session.
    maximizeSessions.erase(*identifier);
    tiledWindows.erase(*identifier);

    if (restore) {
        const Rect R = session->restoreFrame;
        const AXError positionError = writePosition(target->element, R.origin);
        const AXError sizeError = writeSize(target->element, R.size);
        if (positionError != ax::kSuccess || sizeError != ax::kSuccess)
            windowLog().error("Restore write failed: position AXError %d, size AXError %d.", positionError, sizeError);
        recordPosition(*identifier, R, false);
        windowLog().debug("Restored window %u on display %u.", identifier->windowID, d);
        return;
    }

    maximizeSessions[*identifier] = MaximizeSession{*F, d, M};
    const AXError positionError = writePosition(target->element, M.origin);
    const AXError sizeError = writeSize(target->element, M.size);
    if (positionError != ax::kSuccess || sizeError != ax::kSuccess)
        windowLog().error("Maximize write failed: position AXError %d, size AXError %d.", positionError, sizeError);
    recordPosition(*identifier, M, false);
    windowLog().debug("Maximized window %u on display %u.", identifier->windowID, d);
}

// ----- almost maximize and custom resize

void WindowManager::almostMaximize(const std::optional<WindowContext>& context, Point point) {
    const auto target = resolveTarget(context, point);
    const auto F = target ? target->frame() : std::nullopt;
    if (!F) return;
    const ScreenRef screen = screenForWindow(*F, point);
    if (!screen) return;
    const Settings s = settings();
    const Rect V = screen->visibleFrame.standardized();
    // The minimum is applied before the centring, so an enlarged size is still centred. A fraction
    // of 0.9 on a width of 1440 gives 1296 and x = 72 from the left edge.
    const Size size = window_limits::atLeastMinimumSide(
        {V.width() * usableFraction(s.almostMaximizeWidthPercent),
         V.height() * usableFraction(s.almostMaximizeHeightPercent)});
    const double x = V.midX() - 0.5 * size.width;
    const double y = V.midY() - 0.5 * size.height;
    const Point P = accessibilityRect(ScreenRect(Rect(Point{x, y}, size))).rect.origin;

    const AXError positionError = writePosition(target->element, P);
    const AXError sizeError = writeSize(target->element, size);
    if (positionError != ax::kSuccess || sizeError != ax::kSuccess)
        windowLog().error("Almost maximize write failed with position AXError %d and size AXError %d.", positionError,
                          sizeError);
    recordFrame(target->element, Rect(P, size));
}

// Gives the window a share of the visible frame but leaves its corner in place where the new size
// fits there; otherwise the corner is pushed back inside.
void WindowManager::customResize(const std::optional<WindowContext>& context, Point point) {
    const auto target = resolveTarget(context, point);
    const auto F = target ? target->frame() : std::nullopt;
    if (!F) return;
    const ScreenRef screen = screenForWindow(*F, point);
    if (!screen) return;
    const Settings s = settings();
    const Rect V = screen->visibleFrame.standardized();
    const Size size = window_limits::atLeastMinimumSide(
        {V.width() * usableFraction(s.customResizeWidthPercent),
         V.height() * usableFraction(s.customResizeHeightPercent)});

    // The visible frame's edges in accessibility coordinates.
    const Point topLeft = accessibilityRect(ScreenRect(V)).rect.origin;
    const double left = topLeft.x, right = topLeft.x + V.width();
    const double top = topLeft.y, bottom = topLeft.y + V.height();
    // With edges 0 and 1440, a new width of 960 and the window at 700, the limit is 480 and x
    // becomes 480. If the size exceeds the frame, the limit falls back to the left edge, which
    // then wins.
    const double x = std::min(std::max(left, right - size.width), std::max(F->origin.x, left));
    const double y = std::min(std::max(top, bottom - size.height), std::max(F->origin.y, top));

    // Size goes before position here, so the corner worked out for the new size is the last thing
    // written.
    const AXError sizeError = writeSize(target->element, size);
    const AXError positionError = writePosition(target->element, {x, y});
    if (positionError != ax::kSuccess || sizeError != ax::kSuccess)
        windowLog().error("Custom resize write failed with position AXError %d and size AXError %d.", positionError,
                          sizeError);
    recordFrame(target->element, Rect(Point{x, y}, size));
}

// ----- size and move steps

void WindowManager::resizeStep(const WindowContext& context, bool larger) {
    const auto F = context.frame();
    if (!F) return;
    // The step is computed in screen coordinates, as the visible frame is, and converted back just
    // before the write.
    const Rect R = screenRect(AXRect(*F)).rect;
    const ScreenRef screen = screenForFrame(ScreenRect(R), F->origin);
    if (!screen) return;
    const Rect V = screen->visibleFrame.standardized();
    const double dw = kStepFraction * V.width(), dh = kStepFraction * V.height();
    const double s = larger ? 1 : -1;

    // Half the step goes to each side, which keeps the centre still: with dw = 100, x 200 and
    // width 600 become 150 and 700, or 250 and 500 when shrinking.
    double x = R.minX() - s * dw / 2;
    double y = R.minY() - s * dh / 2;
    double w = R.width() + s * dw;
    double h = std::max(kMinimumStepSide, R.height() + s * dh);
    w = std::max(w, kMinimumStepSide);
    // The low edges are pulled in first without changing the size; what then sticks out on the far
    // side is cut off.
    x = std::max(x, V.minX());
    y = std::max(y, V.minY());
    if (x + w > V.maxX()) w = V.maxX() - x;
    if (y + h > V.maxY()) h = V.maxY() - y;
    // The cut can leave too little or even a negative size: a window starting 30 beyond the right
    // edge gets w = -30. The minimum is therefore applied again and wins over staying inside.
    w = std::max(w, kMinimumStepSide);
    h = std::max(h, kMinimumStepSide);

    const Point P = accessibilityRect(ScreenRect(Rect(x, y, w, h))).rect.origin;
    writePosition(context.element, P);
    writeSize(context.element, {w, h});
    recordFrame(context.element, Rect(P, Size{w, h}));
}

void WindowManager::moveWindowStep(ShortcutAction action, const WindowContext& context) {
    const auto F = context.frame();
    if (!F) {
        windowLog().debug("Move window ignored — no origin/size.");
        return;
    }
    const ScreenRef screen = screenForWindow(*F, F->origin);
    if (!screen) return;
    const auto descriptor = screenDescriptor(screen);
    if (!descriptor) return;
    // The descriptor's frame is used because it is in accessibility coordinates, like the window's
    // origin. There y grows downwards, so moving up subtracts.
    const Rect V = descriptor->visibleFrame;

    auto step = [](double side) {
        // Rounded down to whole points first, then held between the smallest and the largest step.
        return std::clamp(std::floor(kStepFraction * side), kSmallestMoveStep, kLargestMoveStep);
    };
    const double stepX = step(V.width()), stepY = step(V.height());

    Point origin = F->origin;
    switch (action) {
        case ShortcutAction::tileMoveLeft: origin.x -= stepX; break;
        case ShortcutAction::tileMoveRight: origin.x += stepX; break;
        case ShortcutAction::tileMoveUp: origin.y -= stepY; break;
        case ShortcutAction::tileMoveDown: origin.y += stepY; break;
        default: return;
    }
    // Both axes are held inside the visible frame; when the window is larger, its left or top edge wins.
    origin.x = std::max(V.minX(), std::min(origin.x, V.maxX() - F->width()));
    // For example, a visible frame from 25 to 900 and a height of 1000 give min(y, -100), and the
    // outer max then returns 25.
    origin.y = std::max(V.minY(), std::min(origin.y, V.maxY() - F->height()));
    if (origin == F->origin) return;

    writePosition(context.element, origin);
    recordFrame(context.element, Rect(origin, F->size));
    windowLog().debug("Moved window '%s' to (%f, %f).", rawValue(action), origin.x, origin.y);
}

// ----- extended tiles

std::optional<Rect> WindowManager::tileActionFrame(ShortcutAction action, const Rect& frame, const Rect& visible) {
    // The two enums are matched by raw value; an action without a tile counterpart ends here with
    // no frame.
    const auto tileAction = tileActionFromRaw(rawValue(action));
    if (!tileAction) return std::nullopt;
    const Settings s = settings();
    const double gi = s.windowGapsEnabled ? usableGap(s.innerGap, visible) : 0;
    const double go = s.windowGapsEnabled ? usableGap(s.outerGap, visible) : 0;
    const auto result = tile_geometry::extendedTileFrame(*tileAction, frame, visible, gi, go);
    if (!result) return std::nullopt;
    return withMinimumSide(*result);
}

// Works in accessibility coordinates throughout, so the tile frame is written and recorded without
// conversion. An action that yields no frame leaves the window untouched.
void WindowManager::applyTileAction(ShortcutAction action, const WindowContext& context) {
    const auto F = context.frame();
    if (!F) {
        windowLog().debug("Extended tile action '%s' ignored — no origin/size.", rawValue(action));
        return;
    }
    const ScreenRef screen = screenForWindow(*F, F->origin);
    if (!screen) return;
    const auto descriptor = screenDescriptor(screen);
    if (!descriptor) return;
    const auto T = tileActionFrame(action, *F, descriptor->visibleFrame);
    if (!T) {
        windowLog().debug("applyTileAction called with unhandled action '%s'.", rawValue(action));
        return;
    }
    writePosition(context.element, T->origin);
    writeSize(context.element, T->size);
    recordFrame(context.element, *T);
    windowLog().debug("Applied extended tile '%s'.", rawValue(action));
}

}  // namespace qv
