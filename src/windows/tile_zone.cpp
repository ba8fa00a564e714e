/*
 * Turns zones into rectangles, points into zones, and zones into their stored names. A zone frame
 * starts as an ungapped split of the visible area; the adaptive variant then moves its inner edges
 * to meet neighbouring windows, and applyGaps comes last in both. Since the gaps are added at the
 * end, the steps before it must work on ungapped edges. The smaller y is the top throughout.
 */
#include "windows/tile_zone.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace qv {

namespace {

// The position in this table is the enum's numeric value, in both directions of the conversion, so
// the order must follow the enum. The names are also the JSON form: renaming one makes values
// already written unreadable.
constexpr std::array<std::string_view, 9> kZoneNames = {
    "leftHalf",          "rightHalf",          "topHalf",    "bottomHalf", "topLeftQuarter", "topRightQuarter",
    "bottomLeftQuarter", "bottomRightQuarter", "fullScreen",
};

// These arrays have static storage because adaptiveEdges returns spans into them. In the pairs the
// side edge comes first, and adaptiveFrame handles the second edge against the zone already
// changed by the first.
constexpr AdaptiveEdge kLeft[] = {AdaptiveEdge::left};
constexpr AdaptiveEdge kRight[] = {AdaptiveEdge::right};
constexpr AdaptiveEdge kTop[] = {AdaptiveEdge::top};
constexpr AdaptiveEdge kBottom[] = {AdaptiveEdge::bottom};
constexpr AdaptiveEdge kRightBottom[] = {AdaptiveEdge::right, AdaptiveEdge::bottom};
constexpr AdaptiveEdge kLeftBottom[] = {AdaptiveEdge::left, AdaptiveEdge::bottom};
constexpr AdaptiveEdge kRightTop[] = {AdaptiveEdge::right, AdaptiveEdge::top};
constexpr AdaptiveEdge kLeftTop[] = {AdaptiveEdge::left, AdaptiveEdge::top};

// The ungapped zone rectangle.
Rect rawZoneFrame(TileZone zone, const Rect& visible) {
    const Rect v = visible.standardized();
    const double x = v.origin.x, y = v.origin.y, w = v.size.width, h = v.size.height;
    // The right and bottom zones take what rounding leaves over, so neighbours meet without a hole
    // or overlap: a width of 1001 splits into 500 and 501.
    const double hw = std::floor(w * 0.5), hh = std::floor(h * 0.5);
    switch (zone) {
        case TileZone::leftHalf: return Rect(x, y, hw, h);
        case TileZone::rightHalf: return Rect(x + hw, y, w - hw, h);
        case TileZone::topHalf: return Rect(x, y, w, hh);
        case TileZone::bottomHalf: return Rect(x, y + hh, w, h - hh);
        case TileZone::topLeftQuarter: return Rect(x, y, hw, hh);
        case TileZone::topRightQuarter: return Rect(x + hw, y, w - hw, hh);
        case TileZone::bottomLeftQuarter: return Rect(x, y + hh, hw, h - hh);
        case TileZone::bottomRightQuarter: return Rect(x + hw, y + hh, w - hw, h - hh);
        case TileZone::fullScreen: return v;
    }
    return v;
}

// Gives 0 for ranges that only touch or lie apart, never a negative length.
double overlapLength(double aMin, double aMax, double bMin, double bMax) {
    const double o = std::min(aMax, bMax) - std::max(aMin, bMin);
    return o > 0 ? o : 0;
}

}  // namespace

std::string_view rawValue(TileZone zone) { return kZoneNames[static_cast<std::size_t>(zone)]; }

std::optional<TileZone> tileZoneFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < kZoneNames.size(); ++i)
        if (kZoneNames[i] == raw) return static_cast<TileZone>(i);
    return std::nullopt;
}

void to_json(nlohmann::json& j, TileZone zone) { j = std::string(rawValue(zone)); }

// Throws on a non-string or an unknown name, and assigns zone only after both checks pass.
void from_json(const nlohmann::json& j, TileZone& zone) {
    if (!j.is_string()) throw std::invalid_argument("TileZone: expected a string");
    const auto z = tileZoneFromRaw(j.get_ref<const std::string&>());
    if (!z) throw std::invalid_argument("TileZone: unknown value '" + j.get<std::string>() + "'");
    zone = *z;
}

// Lists the edges that face the inside of the screen; the others stay on the screen's border. The
// full screen has none to move.
std::span<const AdaptiveEdge> adaptiveEdges(TileZone zone) {
    switch (zone) {
        case TileZone::leftHalf: return kRight;
        case TileZone::rightHalf: return kLeft;
        case TileZone::topHalf: return kBottom;
        case TileZone::bottomHalf: return kTop;
        case TileZone::topLeftQuarter: return kRightBottom;
        case TileZone::topRightQuarter: return kLeftBottom;
        case TileZone::bottomLeftQuarter: return kRightTop;
        case TileZone::bottomRightQuarter: return kLeftTop;
        case TileZone::fullScreen: return {};
    }
    return {};
}

namespace tile_zone {

Rect frame(TileZone zone, const Rect& visible, double innerGap, double outerGap) {
    return applyGaps(rawZoneFrame(zone, visible), visible, innerGap, outerGap);
}

// Insets each edge by its own gap. With both gaps at zero or below, the rectangle comes back
// untouched, not even standardized.
Rect applyGaps(const Rect& r, const Rect& visible, double innerGap, double outerGap) {
    if (innerGap <= 0 && outerGap <= 0) return r;
    const Rect R = r.standardized(), V = visible.standardized();
    const double half = innerGap * 0.5;
    // An edge shared by two tiles gets half the inner gap from each side. On a screen from 0 to
    // 1000 with inner gap 10 and outer gap 8, the left half spans 8 to 495 and the right half
    // starts at 505.
    auto inset = [&](double edge, double screenEdge) { return std::fabs(edge - screenEdge) <= 0.5 ? outerGap : half; };
    const double left = inset(R.minX(), V.minX());
    const double top = inset(R.minY(), V.minY());
    const double right = inset(R.maxX(), V.maxX());
    const double bottom = inset(R.maxY(), V.maxY());

    const double x = R.origin.x + left, y = R.origin.y + top;
    double w = R.size.width - left - right;
    double h = R.size.height - top - bottom;
    if (!(w >= 0)) w = 0;  // also catches NaN
    if (!(h >= 0)) h = 0;
    // Gaps may not squeeze a side below 100, or below its ungapped size if that is smaller: 104
    // less insets of 10 and 4 gives 90, raised to 100, while a side of 80 stays 80.
    if (w < 100) w = std::min(100.0, R.size.width);
    if (h < 100) h = std::min(100.0, R.size.height);
    return Rect(x, y, w, h);
}

// Moves each inner edge of the zone to the nearest suitable neighbour, which can grow the zone as
// well as shrink it. Without a neighbour near a screen edge the result is the plain frame.
Rect adaptiveFrame(TileZone zone, std::span<const Rect> others, const Rect& visible, double anchorTolerance,
                   double minimumOverlap, double innerGap, double outerGap) {
    if (zone == TileZone::fullScreen) return frame(zone, visible, innerGap, outerGap);
    const Rect V = visible.standardized();
    const double vMinX = V.minX(), vMaxX = V.maxX(), vMinY = V.minY(), vMaxY = V.maxY();
    // A tiled window stands one outer gap away from the screen edge, so the tolerance has to
    // include that gap.
    const double t = anchorTolerance + outerGap;
    auto anchored = [&](const Rect& a) {
        return std::fabs(a.minX() - vMinX) <= t || std::fabs(a.maxX() - vMaxX) <= t ||
               std::fabs(a.minY() - vMinY) <= t || std::fabs(a.maxY() - vMaxY) <= t;
    };
    if (std::none_of(others.begin(), others.end(), anchored)) return frame(zone, visible, innerGap, outerGap);

    Rect z = rawZoneFrame(zone, visible);
    const double h = innerGap * 0.5;
    for (AdaptiveEdge edge : adaptiveEdges(zone)) {
        // Read again for each edge, since the previous pass may have replaced z.
        const double zMinX = z.minX(), zMaxX = z.maxX(), zMinY = z.minY(), zMaxY = z.maxY();
        const Rect* best = nullptr;
        double bestValue = 0;
        for (const Rect& a : others) {
            if (!anchored(a)) continue;
            const Rect s = a.standardized();
            double gMinX = s.minX(), gMaxX = s.maxX(), gMinY = s.minY(), gMaxY = s.maxY();
            // Widening a neighbour by half the inner gap restores roughly the ungapped cell it
            // occupies, so it compares on equal terms with the ungapped zone.
            if (h > 0) {
                gMinX -= h;
                gMaxX += h;
                gMinY -= h;
                gMaxY += h;
            }
            const double vertical = overlapLength(gMinY, gMaxY, zMinY, zMaxY);
            const double horizontal = overlapLength(gMinX, gMaxX, zMinX, zMaxX);
            bool candidate = false;
            double value = 0;
            bool better = false;
            switch (edge) {
                case AdaptiveEdge::left:
                    // The 100 margin keeps the zone from collapsing when its edge moves, and the
                    // overlap test ignores windows that are not beside it. Among candidates the
                    // one reaching furthest into the zone wins, so the result clears them all. The
                    // other three edges mirror this rule.
                    candidate = gMaxX < zMaxX - 100 && vertical > minimumOverlap;
                    value = s.maxX();
                    better = !best || value > bestValue;
                    break;
                case AdaptiveEdge::right:
                    candidate = gMinX > zMinX + 100 && vertical > minimumOverlap;
                    value = s.minX();
                    better = !best || value < bestValue;
                    break;
                case AdaptiveEdge::top:
                    candidate = gMaxY < zMaxY - 100 && horizontal > minimumOverlap;
                    value = s.maxY();
                    better = !best || value > bestValue;
                    break;
                case AdaptiveEdge::bottom:
                    candidate = gMinY > zMinY + 100 && horizontal > minimumOverlap;
                    value = s.minY();
                    better = !best || value < bestValue;
                    break;
            }
            if (candidate && better) {
                best = &a;
                bestValue = value;
            }
        }
        // No suitable neighbour leaves this edge at the middle split.
        if (!best) continue;
        switch (edge) {
            case AdaptiveEdge::left: {
                // Adding half the gap here and the other half in applyGaps leaves a full one: with
                // inner gap 10, a neighbour ending at 595 puts the edge at 600 and the window at
                // 605.
                const double newLeft = bestValue + h;
                z = Rect(newLeft, zMinY, zMaxX - newLeft, zMaxY - zMinY);
                break;
            }
            case AdaptiveEdge::right: z = Rect(zMinX, zMinY, bestValue - h - zMinX, zMaxY - zMinY); break;
            case AdaptiveEdge::top: {
                const double newTop = bestValue + h;
                z = Rect(zMinX, newTop, zMaxX - zMinX, zMaxY - newTop);
                break;
            }
            case AdaptiveEdge::bottom: z = Rect(zMinX, zMinY, zMaxX - zMinX, bestValue - h - zMinY); break;
        }
    }
    return applyGaps(z, visible, innerGap, outerGap);
}

// ex and ey are the depths of the edge strips, cx and cy the reach of the corners along them. The
// comparisons are one-sided, so a point beyond an edge still counts as near it.
std::optional<TileZone> zoneAtPoint(Point p, const Rect& visible, double ex, double ey, double cx, double cy) {
    const Rect v = visible.standardized();
    const double X = v.origin.x, Y = v.origin.y, W = v.size.width, H = v.size.height;
    const double px = p.x, py = p.y;
    const bool nearLeft = px <= X + ex;
    const bool nearRight = px >= X + W - ex;
    const bool nearTop = py <= Y + ey;
    const bool nearBottom = py >= Y + H - ey;
    const bool upperBand = py <= Y + cy;
    const bool lowerBand = py >= Y + H - cy;
    const bool leftBand = px <= X + cx;
    const bool rightBand = px >= X + W - cx;

    // Corners are tested before whole edges, otherwise the halves and the full screen would
    // swallow them.
    if (nearLeft && upperBand) return TileZone::topLeftQuarter;
    if (nearRight && upperBand) return TileZone::topRightQuarter;
    if (nearLeft && lowerBand) return TileZone::bottomLeftQuarter;
    if (nearRight && lowerBand) return TileZone::bottomRightQuarter;
    // The same corners reached along the top or bottom edge; where both bands overlap on a narrow
    // screen, left wins.
    if (nearTop && (leftBand || rightBand)) return leftBand ? TileZone::topLeftQuarter : TileZone::topRightQuarter;
    if (nearBottom && (leftBand || rightBand))
        return leftBand ? TileZone::bottomLeftQuarter : TileZone::bottomRightQuarter;
    // Only portrait screens offer the top and bottom halves. Otherwise the top edge means full
    // screen, and the bottom edge away from the corners gives no zone.
    if (isPortraitFrame(v)) {
        if (nearTop) return TileZone::topHalf;
        if (nearBottom) return TileZone::bottomHalf;
        if (nearLeft) return TileZone::leftHalf;
        if (nearRight) return TileZone::rightHalf;
        return std::nullopt;
    }
    if (nearTop) return TileZone::fullScreen;
    if (nearLeft) return TileZone::leftHalf;
    if (nearRight) return TileZone::rightHalf;
    return std::nullopt;
}

// The minimums hold up to 1750 points, where 4% reaches 70 and 8% reaches 140. For 1920 by 1080
// the values are 76.8, 70, 153.6 and 140.
TileZoneBands dragMoveBands(const Rect& visible) {
    const double w = visible.width(), h = visible.height();
    return {std::max(70.0, 0.04 * w), std::max(70.0, 0.04 * h), std::max(140.0, 0.08 * w), std::max(140.0, 0.08 * h)};
}

}  // namespace tile_zone
}  // namespace qv
