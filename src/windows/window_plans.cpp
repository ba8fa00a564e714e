/*
 * Computes the frames that window actions ask for and returns them; nothing here moves a window or
 * keeps state. Results are in accessibility coordinates, where y grows downward, while screen
 * coordinates have y growing upward. Functions that calculate in screen coordinates therefore
 * convert the corner at the end, and the others work in accessibility coordinates from the start.
 * The optional results are empty when the action does not apply or would change nothing.
 */
#include "windows/window_plans.h"

#include <algorithm>
#include <cmath>

#include "windows/extended_tile.h"
#include "windows/tile_action.h"
#include "windows/window_frame_limits.h"

namespace qv::window_plans {

using window_limits::atLeastMinimumSide;
using window_limits::usableFraction;
using window_limits::withMinimumSide;

namespace {

// The top-left corner, in accessibility coordinates, of a rectangle given in screen coordinates.
Point accessibilityOrigin(const ScreenSpace& space, const Rect& screenRect) {
    // The whole rectangle is converted, not just its origin: the screen origin is the bottom-left
    // corner, so the top-left one depends on the height.
    return space.toAccessibility(ScreenRect(screenRect)).rect.origin;
}

Size fractionOf(const Rect& visible, double widthFraction, double heightFraction) {
    // The minimum side is applied after the fractions, so a small percentage on a small display
    // still gives a usable size.
    return atLeastMinimumSide(
        {visible.width() * usableFraction(widthFraction), visible.height() * usableFraction(heightFraction)});
}

}  // namespace

AXRect centered(const AXRect& frame, const ScreenRect& visible, const ScreenSpace& space) {
    const Rect& F = frame.rect;
    const Rect V = visible.rect.standardized();
    // The size is kept even when it exceeds the display: a window 1200 wide on a visible width of
    // 1000 starts 100 to the left of it.
    const double x = V.midX() - 0.5 * F.width();
    const double y = V.midY() - 0.5 * F.height();
    return AXRect(Rect(accessibilityOrigin(space, Rect(x, y, F.width(), F.height())), F.size));
}

AXRect maximized(const ScreenRect& visible, const ScreenSpace& space, const WindowSettings& s) {
    const Rect V = visible.rect.standardized();
    const double g = s.gaps.outerWithin(V);
    // The gap is taken off at both ends, so 1440 with a gap of 10 leaves 1420.
    const Rect insetV(V.origin.x + g, V.origin.y + g, V.size.width - 2 * g, V.size.height - 2 * g);
    return AXRect(withMinimumSide(Rect(accessibilityOrigin(space, insetV), insetV.size)));
}

AXRect almostMaximized(const ScreenRect& visible, const ScreenSpace& space, const WindowSettings& s) {
    const Rect frame = s.almostMaximize.frameIn(visible.rect);
    return AXRect(Rect(accessibilityOrigin(space, frame), frame.size));
}

AXRect customResized(const AXRect& frame, const ScreenRect& visible, const ScreenSpace& space,
                     const WindowSettings& s) {
    const Rect& F = frame.rect;
    const Rect V = visible.rect.standardized();
    const Size size = fractionOf(V, s.customResizeWidthPercent, s.customResizeHeightPercent);
    // The visible frame's edges in accessibility coordinates.
    const Point topLeft = accessibilityOrigin(space, V);
    const double left = topLeft.x, right = topLeft.x + V.width();
    const double top = topLeft.y, bottom = topLeft.y + V.height();
    // Keeps the window's left edge if the new size fits there, and otherwise shifts it back
    // inside. With edges at 0 and 1000 and a new width of 600, a window at 700 goes to 400. A size
    // wider than the display starts at its left edge. The next line does the same for the top.
    const double x = std::min(std::max(left, right - size.width), std::max(F.origin.x, left));
    const double y = std::min(std::max(top, bottom - size.height), std::max(F.origin.y, top));
    return AXRect(Rect(Point{x, y}, size));
}

AXRect sizeStep(const AXRect& frame, const ScreenRect& visible, const ScreenSpace& space, bool larger) {
    const Rect R = space.toScreen(frame).rect;
    const Rect V = visible.rect.standardized();
    const double dw = kStepFraction * V.width(), dh = kStepFraction * V.height();
    const double s = larger ? 1 : -1;

    // Half of the change goes to each side, so the window grows or shrinks about its centre until
    // a limit below applies.
    double x = R.minX() - s * dw / 2;
    double y = R.minY() - s * dh / 2;
    double w = R.width() + s * dw;
    double h = std::max(kMinimumStepSide, R.height() + s * dh);
    w = std::max(w, kMinimumStepSide);
    // The near edges are pinned first, because the cuts at the far edges are measured from the
    // corrected x and y.
    x = std::max(x, V.minX());
    y = std::max(y, V.minY());
    if (x + w > V.maxX()) w = V.maxX() - x;
    if (y + h > V.maxY()) h = V.maxY() - y;
    // Needed again after the cuts, which can leave less than the minimum or even a negative side.
    // The minimum wins here, even if the window then reaches past the display.
    w = std::max(w, kMinimumStepSide);
    h = std::max(h, kMinimumStepSide);
    return AXRect(Rect(accessibilityOrigin(space, Rect(x, y, w, h)), Size{w, h}));
}

std::optional<AXRect> moveStep(ShortcutAction action, const AXRect& frame, const AXRect& visible) {
    const Rect& F = frame.rect;
    const Rect& V = visible.rect;
    auto step = [](double side) {
        // Rounded down to whole points and then held between the smallest and largest step, so the
        // step stays useful on small and very large displays.
        return std::clamp(std::floor(kStepFraction * side), kSmallestMoveStep, kLargestMoveStep);
    };
    const double stepX = step(V.width()), stepY = step(V.height());

    Point origin = F.origin;
    switch (action) {
        case ShortcutAction::tileMoveLeft: origin.x -= stepX; break;
        case ShortcutAction::tileMoveRight: origin.x += stepX; break;
        case ShortcutAction::tileMoveUp: origin.y -= stepY; break;
        case ShortcutAction::tileMoveDown: origin.y += stepY; break;
        default: return std::nullopt;
    }
    // The outer max decides when the window is wider than the display: it then rests against the
    // left edge.
    origin.x = std::max(V.minX(), std::min(origin.x, V.maxX() - F.width()));
    origin.y = std::max(V.minY(), std::min(origin.y, V.maxY() - F.height()));
    // A window already at the edge has nowhere to go: 400 wide at x = 600 on a display ending at
    // 1000, a step to the right is clamped back to 600 and gives no frame.
    if (origin == F.origin) return std::nullopt;
    return AXRect(Rect(origin, F.size));
}

std::optional<AXRect> extendedTile(ShortcutAction action, const AXRect& frame, const AXRect& visible,
                                   const WindowSettings& s) {
    const double gi = s.gaps.innerWithin(visible.rect);
    const double go = s.gaps.outerWithin(visible.rect);
    const auto result = tile_geometry::extendedTileFrame(action, frame.rect, visible.rect, gi, go);
    if (!result) return std::nullopt;
    return AXRect(withMinimumSide(*result));
}

std::optional<AXRect> onAdjacentDisplay(const AXRect& frame, const ScreenRef& source,
                                        const std::vector<ScreenRef>& screens, const ScreenSpace& space,
                                        bool previous) {
    // Left to right by the frame's left edge; on equal left edges the upper screen (larger bottom edge in
    // screen coordinates) first.
    std::vector<ScreenRef> sorted = screens;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ScreenRef& a, const ScreenRef& b) {
        // The stable sort keeps screens with equal left and bottom edges in their given order, so
        // the neighbour relation does not vary between calls.
        if (a->frame.minX() != b->frame.minX()) return a->frame.minX() < b->frame.minX();
        return a->frame.minY() > b->frame.minY();
    });
    if (sorted.size() < 2 || !source) return std::nullopt;
    const auto it =
        std::find_if(sorted.begin(), sorted.end(), [&](const ScreenRef& s) { return s->identity == source->identity; });
    if (it == sorted.end()) return std::nullopt;
    const size_t n = sorted.size();
    const size_t i = static_cast<size_t>(it - sorted.begin());
    // Wraps around at both ends. Adding n before subtracting keeps the unsigned index from
    // underflowing: with 3 screens, previous from 0 gives 2.
    const size_t target = previous ? (i + n - 1) % n : (i + 1) % n;

    const Rect F = space.toScreen(frame).rect;
    const Rect S = source->visibleFrame.standardized();
    const Rect T = sorted[target]->visibleFrame.standardized();
    // The offset is carried over as a share of the visible frame: 250 into a width of 1000 is
    // 0.25, which on a display starting at 1000 and 2000 wide gives x = 1500. An empty source
    // frame counts as offset 0 to avoid dividing by zero.
    const double rx = S.width() > 0 ? (F.minX() - S.minX()) / S.width() : 0;
    const double ry = S.height() > 0 ? (F.minY() - S.minY()) / S.height() : 0;
    // The size is only ever reduced to fit, never scaled up. With w no larger than the target's
    // width, the clamps below can satisfy both edges.
    const double w = std::min(F.width(), T.width());
    const double h = std::min(F.height(), T.height());
    double x = T.minX() + T.width() * rx;
    double y = T.minY() + T.height() * ry;
    x = std::min(x, T.maxX() - w);
    if (x <= T.minX()) x = T.minX();
    y = std::min(y, T.maxY() - h);
    if (y <= T.minY()) y = T.minY();
    return AXRect(Rect(accessibilityOrigin(space, Rect(x, y, w, h)), Size{w, h}));
}

}  // namespace qv::window_plans
