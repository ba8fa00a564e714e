/*
 * Maps a pointer offset to a tier, then to an action with its frame or to a frame on another
 * display. Distance is tested from the shortest tier outwards; angle or direction then picks an
 * entry from tables indexed by sector, or a third or sixth by the ratio of the components. A
 * cross-display throw that finds no neighbour falls back to the outer ring, so resolve always
 * returns a result. Frames leave here without gaps; those are left to the caller.
 */
#include "windows/throw_zone_resolver.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "windows/extended_tile.h"
#include "windows/tile_zone.h"

namespace qv {

namespace {

using R = ThrowZoneResolver;
using Direction = R::NeighborDirection;

constexpr double kPi = std::numbers::pi;

// Indexed by sector(), so the order must stay counter-clockwise from the right.
constexpr ShortcutAction kInnerActions[8] = {
    ShortcutAction::tileRight,   ShortcutAction::tileTopRight,    ShortcutAction::tileTop,
    ShortcutAction::tileTopLeft, ShortcutAction::tileLeft,        ShortcutAction::tileBottomLeft,
    ShortcutAction::tileBottom,  ShortcutAction::tileBottomRight,
};

// Where to look for a display in one sector. The fallback is tried only when nothing lies on the
// sought side; straight throws have none.
struct CrossDirections {
    Direction sought;
    std::optional<Direction> fallback;
};
// Indexed by sector() like the inner actions. Diagonals prefer the horizontal neighbour: up-right
// takes a display on the right if there is one, otherwise one above.
constexpr CrossDirections kCross[8] = {
    {Direction::right, std::nullopt}, {Direction::right, Direction::up},   {Direction::up, std::nullopt},
    {Direction::left, Direction::up}, {Direction::left, std::nullopt},     {Direction::left, Direction::down},
    {Direction::down, std::nullopt},  {Direction::right, Direction::down},
};

// The nearest candidate on one side of `current`, skipping the current display itself when asked to.
const R::ScreenDescriptor* nearestNeighbor(Direction direction, const R::ScreenDescriptor& current,
                                           std::span<const R::ScreenDescriptor> candidates, bool skipCurrent) {
    // Adjacency is judged on whole frames, since a Dock or menu bar would open false gaps between
    // visible frames.
    const Rect s = current.fullAX.standardized();
    const double sMinX = s.minX(), sMaxX = s.maxX(), sMinY = s.minY(), sMaxY = s.maxY();
    const R::ScreenDescriptor* best = nullptr;
    double bestGap = 0;
    for (const auto& candidate : candidates) {
        if (skipCurrent && candidate.screen == current.screen) continue;
        const Rect c = candidate.fullAX.standardized();
        const double cMinX = c.minX(), cMaxX = c.maxX(), cMinY = c.minY(), cMaxY = c.maxY();
        bool onSide = false;
        double overlap = 0, gap = 0;
        switch (direction) {
            case Direction::right:
                // The tolerance admits slightly overlapping displays: with the current one ending
                // at 1440, a candidate starting at 1432 still counts as right of it, with a gap of
                // -8.
                onSide = cMinX >= sMaxX - R::kNeighborTolerance;
                // Shared length along the common edge; negative when the two displays do not face
                // each other at all.
                overlap = std::min(sMaxY, cMaxY) - std::max(sMinY, cMinY);
                gap = cMinX - sMaxX;
                break;
            case Direction::left:
                onSide = cMaxX <= sMinX + R::kNeighborTolerance;
                overlap = std::min(sMaxY, cMaxY) - std::max(sMinY, cMinY);
                gap = sMinX - cMaxX;
                break;
            case Direction::up:
                // y grows downwards, so a display above has the smaller values.
                onSide = cMaxY <= sMinY + R::kNeighborTolerance;
                overlap = std::min(sMaxX, cMaxX) - std::max(sMinX, cMinX);
                gap = sMinY - cMaxY;
                break;
            case Direction::down:
                onSide = cMinY >= sMaxY - R::kNeighborTolerance;
                overlap = std::min(sMaxX, cMaxX) - std::max(sMinX, cMinX);
                gap = cMinY - sMaxY;
                break;
        }
        // Displays that touch merely at a corner drop out here; exactly 50 pt of shared edge is
        // enough. The negated form also rejects a NaN overlap.
        if (!onSide || !(overlap >= R::kNeighborMinimumOverlap)) continue;
        // The strict comparison keeps the earlier candidate when gaps are equal, so the order of
        // the span decides ties.
        if (!best || gap < bestGap) {
            best = &candidate;
            bestGap = gap;
        }
    }
    return best;
}

}  // namespace

int ThrowZoneResolver::sector(double dx, double dy) {
    // dy is negated because atan2 expects y to grow upwards. Its negative angles are then shifted
    // into 0 to 2π.
    double a = std::atan2(-dy, dx);
    if (a < 0) a += 2 * kPi;
    // Half a sector is added so that each sector is centred on its direction. Straight down is
    // 270°: (270 + 22.5) / 45 = 6.5, sector 6. An angle of 350° gives 8.28, and the modulo turns
    // that 8 into 0, right.
    return static_cast<int>(std::trunc((a + kPi / 8) / (kPi / 4))) % 8;
}

ThrowZoneResolver::ResolvedThrow ThrowZoneResolver::resolve(double dx, double dy, const Rect& visible,
                                                            const ScreenDescriptor* current,
                                                            std::span<const ScreenDescriptor> all, const Rect& window,
                                                            const Fractions& almostMaximize) {
    const double d = std::hypot(dx, dy);
    ResolvedThrow r;
    // Upper limits are inclusive in each tier: exactly 45 pt is still short, exactly 120 pt still
    // the inner ring.
    if (d <= kShortThrow) {
        r.tier = 0;
        // Only a throw with some upward part fills the screen; a purely horizontal one has dy = 0
        // and almost maximizes.
        if (dy < 0) {
            r.action = ShortcutAction::tileFullScreen;
            r.previewFrame = visible;
        } else {
            r.action = ShortcutAction::almostMaximize;
            r.previewFrame = almostMaximizeFrame(visible, almostMaximize);
        }
        return r;
    }
    if (d <= kInnerRing) {
        r.tier = 1;
        r.action = kInnerActions[sector(dx, dy)];
        r.previewFrame = frameForAction(visible, *r.action, almostMaximize);
        r.isInnerTier1 = d <= kInnerTier1;
        return r;
    }
    // Needs a known current display, a readable window frame to carry over and at least two
    // displays. When a condition fails or no neighbour is found, the throw counts as an outer one,
    // however long it is.
    if (d > kCrossDisplay && current && !(window == Rect::zero()) && all.size() >= 2) {
        if (auto cross = resolveCrossDisplay(dx, dy, window, *current, all)) return *cross;
    }
    return resolveOuterTier(dx, dy, d, visible);
}

Rect ThrowZoneResolver::almostMaximizeFrame(const Rect& frame, const Fractions& fractions) {
    // Whole points, unlike the almost-maximize action: the preview is cut like the halves and thirds
    // around it, so that neighbouring previews meet without a sliver between them.
    return fractions.frameIn(frame, Fractions::Rounding::wholePoints);
}

// Column and row are named as on a landscape frame. On a portrait one they swap, so columns run
// downwards.
Rect ThrowZoneResolver::sixthFrame(const Rect& frame, int column, int row) {
    return tile_geometry::sixthFrame(column, row, isPortraitFrame(frame), frame);
}

Rect ThrowZoneResolver::frameForAction(const Rect& frame, ShortcutAction action, const Fractions& almostMaximize) {
    if (action == ShortcutAction::almostMaximize) return almostMaximizeFrame(frame, almostMaximize);
    if (action == ShortcutAction::tileFullScreen) return frame;
    // Gaps of zero, because the caller applies its own gaps to the finished frame.
    if (const auto zone = tileZoneForAction(action)) return tile_zone::frame(*zone, frame, 0, 0);
    switch (action) {
        case ShortcutAction::tileFirstThird:
        case ShortcutAction::tileCenterThird:
        case ShortcutAction::tileLastThird:
            return *tile_geometry::extendedTileRawFrame(action, frame, frame, isPortraitFrame(frame), 0);
        case ShortcutAction::tileTopLeftSixth: return sixthFrame(frame, 0, 0);
        case ShortcutAction::tileTopCenterSixth: return sixthFrame(frame, 1, 0);
        case ShortcutAction::tileTopRightSixth: return sixthFrame(frame, 2, 0);
        case ShortcutAction::tileBottomLeftSixth: return sixthFrame(frame, 0, 1);
        case ShortcutAction::tileBottomCenterSixth: return sixthFrame(frame, 1, 1);
        case ShortcutAction::tileBottomRightSixth: return sixthFrame(frame, 2, 1);
        default: return frame;
    }
}

ThrowZoneResolver::ResolvedThrow ThrowZoneResolver::resolveOuterTier(double dx, double dy, double distance,
                                                                     const Rect& visible) {
    // distance must be the non-zero length of (dx, dy). The squared ratios then sum to 1, so they
    // cannot both fall below 0.38, and the last two branches below handle true diagonals. For
    // (130, 40) the ratios are about 0.96 and 0.29: horizontal only.
    const bool horizontal = std::fabs(dx) / distance >= kOuterRatio;
    const bool vertical = std::fabs(dy) / distance >= kOuterRatio;
    // Zero counts as left or up, but this decides nothing: each sign is consulted only where its
    // component has reached the ratio.
    const bool left = dx <= 0, up = dy <= 0;
    const bool portrait = isPortraitFrame(visible);
    ShortcutAction action;
    if (!horizontal && vertical) {
        // Thirds stack vertically on a portrait display, so up and down reach the first and last
        // one. On a landscape display they stand side by side, and a vertical throw takes a centre
        // sixth instead.
        action = up ? (portrait ? ShortcutAction::tileFirstThird : ShortcutAction::tileTopCenterSixth)
                    : (portrait ? ShortcutAction::tileLastThird : ShortcutAction::tileBottomCenterSixth);
    } else if (horizontal && !vertical) {
        // Portrait thirds have no left or right, so both sideways directions give the centre one.
        action = portrait ? ShortcutAction::tileCenterThird
                          : (left ? ShortcutAction::tileFirstThird : ShortcutAction::tileLastThird);
    } else if (up) {
        // On a portrait display the names follow the transposed grid: the upper right corner is
        // column 0, row 1, which is called bottom left. The lower left corner is likewise column
        // 2, row 0, called top right.
        action = left ? ShortcutAction::tileTopLeftSixth
                      : (portrait ? ShortcutAction::tileBottomLeftSixth : ShortcutAction::tileTopRightSixth);
    } else {
        action = left ? (portrait ? ShortcutAction::tileTopRightSixth : ShortcutAction::tileBottomLeftSixth)
                      : ShortcutAction::tileBottomRightSixth;
    }
    ResolvedThrow r;
    r.tier = 2;
    r.action = action;
    r.previewFrame = frameForAction(visible, action);
    return r;
}

std::optional<ThrowZoneResolver::ResolvedThrow> ThrowZoneResolver::resolveCrossDisplay(
    double dx, double dy, const Rect& window, const ScreenDescriptor& current, std::span<const ScreenDescriptor> all) {
    const int s = sector(dx, dy);
    const CrossDirections& dirs = kCross[s];
    // The current display is skipped by identity, so a throw cannot land where it began.
    const ScreenDescriptor* found = nearestNeighbor(dirs.sought, current, all, true);
    if (!found && dirs.fallback) found = nearestNeighbor(*dirs.fallback, current, all, true);
    if (!found) return std::nullopt;
    return frameOnNeighbor(window, *found, current);
}

// Unlike resolveCrossDisplay, this does not skip the current display by identity; geometry alone
// decides. The result is a copy and does not depend on the span's lifetime.
std::optional<ThrowZoneResolver::ScreenDescriptor> ThrowZoneResolver::neighborScreen(
    NeighborDirection direction, const ScreenDescriptor& current, std::span<const ScreenDescriptor> candidates) {
    if (const ScreenDescriptor* d = nearestNeighbor(direction, current, candidates, false)) return *d;
    return std::nullopt;
}

ThrowZoneResolver::ResolvedThrow ThrowZoneResolver::frameOnNeighbor(const Rect& window, const ScreenDescriptor& target,
                                                                    const ScreenDescriptor& current) {
    const Rect W = window.standardized(), S = current.visibleAX.standardized(), T = target.visibleAX.standardized();
    // The window's origin as a fraction of the visible frame, which makes displays of different
    // sizes comparable. A display without width gives 0, the target's left edge.
    const double rx = S.size.width <= 0 ? 0 : (W.minX() - S.minX()) / S.size.width;
    const double ry = S.size.height <= 0 ? 0 : (W.minY() - S.minY()) / S.size.height;
    // The size is kept, not scaled, and only cut where it exceeds the target.
    const double w = std::min(W.size.width, T.size.width);
    const double h = std::min(W.size.height, T.size.height);
    double x = T.minX() + T.size.width * rx;
    // Example: a 400 pt wide window at 900 of 1000 has rx = 0.9. On a target from 1000 to 3000
    // that gives 2800, pulled back to 2600 so that the right edge fits. As w never exceeds the
    // target's width, the upper limit stays at or above the lower one.
    x = std::max(T.minX(), std::min(T.maxX() - w, x));
    double y = T.minY() + T.size.height * ry;
    y = std::max(T.minY(), std::min(T.maxY() - h, y));
    ResolvedThrow r;
    r.tier = 3;
    r.previewFrame = Rect(x, y, w, h);
    r.crossDisplayFrame = r.previewFrame;
    r.targetScreen = target.screen;
    return r;
}

}  // namespace qv
