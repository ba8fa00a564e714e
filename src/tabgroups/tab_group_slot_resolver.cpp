/*
 * Scores a short list of tile zones for an anchor frame and returns the best one with its frame.
 * `resolve` drops zones with too little content room, then weighs how closely a zone fits the
 * anchor against how much other windows cover it. `matchesAnyZone` is a separate test for a frame
 * that already sits in a zone.
 */
#include "tabgroups/tab_group_slot_resolver.h"

#include <cmath>

#include "tabgroups/tab_geometry.h"
#include "tabgroups/tab_group.h"

namespace qv::TabGroupSlotResolver {

namespace {

constexpr double kZoneMatchTolerance = 6.0;
constexpr double kMinimumContentWidth = 400;
constexpr double kMinimumContentHeight = 300;
constexpr double kFullScreenCover = 0.75;
constexpr double kOverlapBand = 0.05;
constexpr double kOccupiedBand = 0.01;

// `overlap` is intersection over union with the anchor, from 0 to 1. `occupied` is a share of the
// whole visible area, not of the zone, so large and small zones compare on one scale.
struct Candidate {
    TileZone zone;
    Rect frame;
    double overlap;
    double occupied;
};

}  // namespace

bool matchesAnyZone(const Rect& a, const Rect& visible, double innerGap, double outerGap) {
    for (TileZone zone : kAllTileZones) {
        const Rect g = tile_zone::frame(zone, visible, innerGap, outerGap);
        if (std::fabs(g.minX() - a.minX()) <= kZoneMatchTolerance &&
            std::fabs(g.minY() - a.minY()) <= kZoneMatchTolerance &&
            std::fabs(g.width() - a.width()) <= kZoneMatchTolerance &&
            std::fabs(g.height() - a.height()) <= kZoneMatchTolerance)
            return true;
    }
    return false;
}

std::optional<Placement> resolve(const std::vector<Rect>& occupied, TabBarPosition barPosition, const Rect& a,
                                 const Rect& v, double t, double innerGap, double outerGap) {
    // Written as negated comparisons so that a NaN size is turned away along with zero and
    // negative ones.
    if (!(a.width() > 0) || !(a.height() > 0) || !(v.width() > 0) || !(v.height() > 0)) return std::nullopt;
    std::vector<TileZone> zones;
    if (isPortraitFrame(v)) zones = {TileZone::topHalf, TileZone::bottomHalf};
    else zones = {TileZone::leftHalf, TileZone::rightHalf};
    for (TileZone q : {TileZone::topLeftQuarter, TileZone::topRightQuarter, TileZone::bottomLeftQuarter,
                       TileZone::bottomRightQuarter})
        zones.push_back(q);
    // Full screen competes only when the anchor already fills most of the screen: 1400 × 800 on
    // 1600 × 900 covers 0.78 and qualifies.
    if (tabgeo::intersectionArea(a, v) / tabgeo::area(v) >= kFullScreenCover) zones.push_back(TileZone::fullScreen);

    std::vector<Candidate> kept;
    const double visibleArea = tabgeo::area(v);
    for (TileZone zone : zones) {
        const Rect g = tile_zone::frame(zone, v, innerGap, outerGap);
        const Rect c = TabGroup::contentFrame(g, barPosition, t);
        if (c.width() < kMinimumContentWidth || c.height() < kMinimumContentHeight) continue;
        const double overlap = tabgeo::intersectionOverUnion(a, g);
        double taken = 0;
        for (const Rect& o : occupied) {
            const Rect go = g.intersection(o);
            if (go.isNull()) continue;
            const Rect goa = go.intersection(a);
            // Area the anchor already covers is not charged to the zone. Windows are summed one by
            // one, so two stacked on the same spot count twice.
            taken += tabgeo::area(go) - (goa.isNull() ? 0 : tabgeo::area(goa));
        }
        kept.push_back({zone, g, overlap, taken / visibleArea});
    }
    if (kept.empty()) return std::nullopt;
    double best = 0;
    for (const Candidate& c : kept) best = std::max(best, c.overlap);
    const Candidate* choice = nullptr;
    for (const Candidate& r : kept) {
        // Zones within 0.05 of the best overlap stay in the running, and the less occupied one
        // wins. With overlaps 0.50 and 0.47 and occupied shares 0.30 and 0.10, the second is
        // chosen. When the shares differ by at most 0.01, the higher overlap decides, and a full
        // tie keeps the zone listed first.
        if (r.overlap < best - kOverlapBand) continue;
        if (!choice) {
            choice = &r;
            continue;
        }
        const double diff = std::fabs(r.occupied - choice->occupied);
        if ((diff > kOccupiedBand && r.occupied < choice->occupied) ||
            (diff <= kOccupiedBand && r.overlap > choice->overlap))
            choice = &r;
    }
    return Placement{choice->zone, choice->frame};
}

}  // namespace qv::TabGroupSlotResolver
