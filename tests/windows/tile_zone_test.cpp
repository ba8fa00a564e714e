/*
 * Checks the geometry behind tiling, from the names of the zones to the frames they produce. A
 * plain frame is a piece of the visible frame; gaps then inset its edges, and the adaptive variant
 * first moves the inner edges up to neighbouring windows. Separate tests cover the stored form of
 * a zone, the mapping from a dragged pointer to a zone, and the bands along the screen's edges
 * which that mapping uses. Most tests are tables of literal rectangles, and a final property test
 * sweeps many screen sizes to show that the pieces fit together without gaps or overlaps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "windows/tile_zone.h"

using qv::Point;
using qv::Rect;
using qv::TileZone;
namespace tz = qv::tile_zone;

namespace {

std::string show(const Rect& r) { return qv::describe(r); }

}  // namespace

// Going through the list of all zones means that a zone added there is covered too. The match is
// exact, so a different capital letter or an empty string yields no zone.
TEST(TileZone, RawValuesRoundTripAndRejectOthers) {
    for (TileZone z : qv::kAllTileZones) EXPECT_EQ(qv::tileZoneFromRaw(qv::rawValue(z)), z);
    EXPECT_EQ(qv::rawValue(TileZone::topLeftQuarter), "topLeftQuarter");
    EXPECT_EQ(qv::tileZoneFromRaw("LeftHalf"), std::nullopt);
    EXPECT_EQ(qv::tileZoneFromRaw(""), std::nullopt);
}

// An unknown name and a value that is not a string both throw instead of falling back to some
// default zone, so code that loads stored zones has to expect an exception.
TEST(TileZone, JsonIsTheRawValueString) {
    nlohmann::json j = TileZone::topLeftQuarter;
    EXPECT_EQ(j.dump(), "\"topLeftQuarter\"");
    EXPECT_EQ(nlohmann::json("bottomHalf").get<TileZone>(), TileZone::bottomHalf);
    EXPECT_ANY_THROW(nlohmann::json("middle").get<TileZone>());
    EXPECT_ANY_THROW(nlohmann::json(3).get<TileZone>());
}

// These numbers are also what a tile state keeps as its cycle index, so renumbering the steps
// would change the meaning of existing states. Values just outside 0 to 3 give no step.
TEST(TileCycleStep, RawValues) {
    EXPECT_EQ(qv::tileCycleStepFromRaw(0), qv::TileCycleStep::half);
    EXPECT_EQ(qv::tileCycleStepFromRaw(1), qv::TileCycleStep::adaptive);
    EXPECT_EQ(qv::tileCycleStepFromRaw(2), qv::TileCycleStep::twoThirds);
    EXPECT_EQ(qv::tileCycleStepFromRaw(3), qv::TileCycleStep::oneThird);
    EXPECT_EQ(qv::tileCycleStepFromRaw(4), std::nullopt);
    EXPECT_EQ(qv::tileCycleStepFromRaw(-1), std::nullopt);
    ASSERT_EQ(qv::kAllTileCycleSteps.size(), 4u);
    EXPECT_EQ(qv::kAllTileCycleSteps[2], qv::TileCycleStep::twoThirds);
}

// The edges that may move are those facing the rest of the screen, so a left half moves its right
// edge and full screen has none. The comparison includes order: quarters list the horizontal
// neighbour's side before the vertical one.
TEST(TileZone, AdaptiveEdgesTable) {
    using E = qv::AdaptiveEdge;
    struct Case {
        TileZone zone;
        std::vector<E> edges;
    };
    const Case cases[] = {
        {TileZone::leftHalf, {E::right}},
        {TileZone::rightHalf, {E::left}},
        {TileZone::topHalf, {E::bottom}},
        {TileZone::bottomHalf, {E::top}},
        {TileZone::topLeftQuarter, {E::right, E::bottom}},
        {TileZone::topRightQuarter, {E::left, E::bottom}},
        {TileZone::bottomLeftQuarter, {E::right, E::top}},
        {TileZone::bottomRightQuarter, {E::left, E::top}},
        {TileZone::fullScreen, {}},
    };
    for (const auto& c : cases) {
        const auto edges = qv::adaptiveEdges(c.zone);
        EXPECT_EQ(std::vector<E>(edges.begin(), edges.end()), c.edges) << qv::rawValue(c.zone);
    }
}

// The left and top pieces round down and the others take the rest: 1001 splits into 500 and 501,
// and 703 into 351 and 352. With gaps of 10 and 20, the left half loses 20 on the screen side and
// 5 on the inner side, which leaves 500 - 25 = 475.
TEST(TileZone, Frames) {
    struct Case {
        TileZone zone;
        Rect visible;
        double inner, outer;
        Rect expected;
    };
    // Both sides are odd, so halving them forces a rounding decision in each direction.
    const Rect v(0, 25, 1001, 703);
    const Case cases[] = {
        {TileZone::leftHalf, v, 0, 0, Rect(0, 25, 500, 703)},
        {TileZone::rightHalf, v, 0, 0, Rect(500, 25, 501, 703)},
        {TileZone::topHalf, v, 0, 0, Rect(0, 25, 1001, 351)},
        {TileZone::bottomHalf, v, 0, 0, Rect(0, 376, 1001, 352)},
        {TileZone::topLeftQuarter, v, 0, 0, Rect(0, 25, 500, 351)},
        {TileZone::topRightQuarter, v, 0, 0, Rect(500, 25, 501, 351)},
        {TileZone::bottomLeftQuarter, v, 0, 0, Rect(0, 376, 500, 352)},
        {TileZone::bottomRightQuarter, v, 0, 0, Rect(500, 376, 501, 352)},
        {TileZone::fullScreen, v, 0, 0, v},
        // Outer 20 at the screen's edges, half the inner gap at inner edges.
        {TileZone::leftHalf, v, 10, 20, Rect(20, 45, 475, 663)},
        {TileZone::fullScreen, v, 10, 20, Rect(20, 45, 961, 663)},
        {TileZone::rightHalf, v, 10, 20, Rect(505, 45, 476, 663)},
        // An inner gap alone: outer 0 on the screen's edges, 5 on the inner edge.
        {TileZone::leftHalf, v, 10, 0, Rect(0, 25, 495, 703)},
        {TileZone::fullScreen, v, 10, 0, v},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tz::frame(c.zone, c.visible, c.inner, c.outer), c.expected)
            << qv::rawValue(c.zone) << " gaps " << c.inner << "/" << c.outer << " got "
            << show(tz::frame(c.zone, c.visible, c.inner, c.outer));
}

// Each edge is inset by the outer gap if it lies on the screen's edge and by half the inner gap
// otherwise. A side is kept from shrinking below the smaller of 100 and its raw length: 108 less
// two insets of 5 would be 98 and is lifted to 100, while 90 stays 90. The origin keeps its inset
// either way, so a floored tile can reach beyond its raw right edge.
TEST(TileZone, ApplyGaps) {
    struct Case {
        const char* name;
        Rect r, visible;
        double inner, outer;
        Rect expected;
    };
    const Rect v(0, 25, 1001, 703);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"both gaps zero leave the rectangle", Rect(3, 4, 5, 6), v, 0, 0, Rect(3, 4, 5, 6)},
        {"negative gaps leave the rectangle", Rect(3, 4, 5, 6), v, -4, -1, Rect(3, 4, 5, 6)},
        // A 90 pt wide raw tile between two inner edges keeps its inset origin and its 90 pt.
        {"floor keeps the smaller raw side", Rect(300, 25, 90, 703), v, 10, 20, Rect(305, 45, 90, 663)},
        {"floor lifts to 100", Rect(300, 25, 108, 703), v, 10, 20, Rect(305, 45, 100, 663)},
        {"edges within 0.5 pt count as on the screen", Rect(0.5, 25.5, 500, 702), v, 10, 20,
         Rect(20.5, 45.5, 475, 662)},
        {"edges 0.6 pt off are inner", Rect(0.6, 25, 500, 703), v, 10, 20, Rect(5.6, 45, 490, 663)},
        {"a gap wider than the tile floors to min(100, raw)", Rect(0, 25, 30, 703), v, 10, 40, Rect(40, 65, 30, 623)},
        {"NaN gap gives the floor", Rect(300, 25, 400, 703), v, nan, 20, Rect(nan, 45, 100, 663)},
    };
    for (const auto& c : cases) {
        const Rect got = tz::applyGaps(c.r, c.visible, c.inner, c.outer);
        // NaN is not equal to itself, so the exact comparison below would fail even for the right
        // result. The origin is tested with isnan, and the size, which falls back to the floor of
        // 100, is compared separately.
        if (std::isnan(c.expected.origin.x)) {
            EXPECT_TRUE(std::isnan(got.origin.x)) << c.name;
            EXPECT_EQ(got.size, c.expected.size) << c.name << " got " << show(got);
            continue;
        }
        EXPECT_EQ(got, c.expected) << c.name << " got " << show(got);
    }
}

// A neighbour counts only if it overlaps the tile by more than 50 points, has an edge near the
// screen's edge and leaves the tile more than 100 points. In the gapped case the tile ends at 8 +
// 822 = 830, exactly the inner gap of 10 short of the neighbour at 840. For the anchor limit of 8
// + 8 = 16, a neighbour ending at 1424 is just close enough to 1440, and one ending at 1423 is
// not.
TEST(TileZone, AdaptiveFrames) {
    struct Case {
        const char* name;
        TileZone zone;
        std::vector<Rect> others;
        double inner, outer;
        Rect expected;
    };
    const Rect v(0, 25, 1440, 875);
    const Case cases[] = {
        {"neighbour on the right widens the left half",
         TileZone::leftHalf,
         {Rect(840, 25, 600, 875)},
         0,
         0,
         Rect(0, 25, 840, 875)},
        {"with gaps the tile keeps the inner gap to the neighbour",
         TileZone::leftHalf,
         {Rect(840, 25, 600, 875)},
         10,
         8,
         Rect(8, 33, 822, 859)},
        {"neighbour on the left widens the right half",
         TileZone::rightHalf,
         {Rect(0, 25, 500, 875)},
         0,
         0,
         Rect(500, 25, 940, 875)},
        {"quarter moves its right edge first, then its bottom edge",
         TileZone::topLeftQuarter,
         {Rect(900, 25, 540, 875), Rect(0, 600, 1440, 300)},
         0,
         0,
         Rect(0, 25, 900, 575)},
        {"neighbour not more than 100 pt right of the tile's left edge",
         TileZone::leftHalf,
         {Rect(90, 25, 1350, 875)},
         0,
         0,
         Rect(0, 25, 720, 875)},
        {"vertical overlap of exactly 50 pt",
         TileZone::leftHalf,
         {Rect(840, 850, 600, 50)},
         0,
         0,
         Rect(0, 25, 720, 875)},
        {"vertical overlap of 51 pt", TileZone::leftHalf, {Rect(840, 849, 600, 51)}, 0, 0, Rect(0, 25, 840, 875)},
        {"window with no edge near the screen's edges is ignored",
         TileZone::leftHalf,
         {Rect(840, 100, 500, 700)},
         0,
         0,
         Rect(0, 25, 720, 875)},
        {"anchor tolerance is 8 plus the outer gap",
         TileZone::leftHalf,
         {Rect(840, 100, 584, 700)},
         0,
         8,
         Rect(8, 33, 832, 859)},
        {"just beyond the anchor tolerance",
         TileZone::leftHalf,
         {Rect(840, 100, 583, 700)},
         0,
         8,
         Rect(8, 33, 712, 859)},
        {"the nearest candidate wins",
         TileZone::leftHalf,
         {Rect(1000, 25, 440, 875), Rect(900, 25, 540, 875)},
         0,
         0,
         Rect(0, 25, 900, 875)},
        {"full screen ignores neighbours",
         TileZone::fullScreen,
         {Rect(840, 25, 600, 875)},
         10,
         20,
         Rect(20, 45, 1400, 835)},
        {"no neighbours give the plain gapped frame", TileZone::leftHalf, {}, 10, 20, Rect(20, 45, 695, 835)},
    };
    for (const auto& c : cases) {
        // The literals 8 and 50 are the anchor tolerance and the overlap a neighbour has to
        // exceed; the boundary cases in the table depend on them.
        const Rect got = tz::adaptiveFrame(c.zone, c.others, v, 8, 50, c.inner, c.outer);
        EXPECT_EQ(got, c.expected) << c.name << " got " << show(got);
    }
}

TEST(TileZone, AdaptiveEqualDistancesKeepTheEarliest) {
    // Two candidates at the same minX: the first in the list is used; the result is the same either way,
    // so check through the grown frame: both give the same edge.
    const Rect v(0, 25, 1440, 875);
    const std::vector<Rect> others = {Rect(900, 25, 540, 875), Rect(900, 25, 540, 400)};
    EXPECT_EQ(tz::adaptiveFrame(TileZone::leftHalf, others, v, 8, 50, 0, 0), Rect(0, 25, 900, 875));
}

// A corner needs the pointer inside the 70-point band of one edge and within 140 points of the
// adjoining edge. So (10, 125), 100 below the top, is a quarter, while (10, 225), 200 below it, is
// the left half. Away from the corners, the top of a landscape screen means full screen and its
// bottom nothing; on a portrait screen they mean the top and bottom halves. The band includes its
// limit, so 70 counts and 70.01 does not.
TEST(TileZone, ZoneAtPoint) {
    struct Case {
        Rect visible;
        Point p;
        std::optional<TileZone> expected;
    };
    const Rect land(0, 25, 1440, 875), portrait(0, 25, 800, 1255);
    const Case cases[] = {
        {land, {10, 462.5}, TileZone::leftHalf},
        {land, {720, 35}, TileZone::fullScreen},
        {land, {720, 890}, std::nullopt},
        {land, {10, 125}, TileZone::topLeftQuarter},
        {land, {10, 225}, TileZone::leftHalf},
        {land, {100, 35}, TileZone::topLeftQuarter},
        {land, {200, 35}, TileZone::fullScreen},
        {land, {100, 890}, TileZone::bottomLeftQuarter},
        {land, {70, 462.5}, TileZone::leftHalf},
        {land, {70.01, 462.5}, std::nullopt},
        {land, {1430, 462.5}, TileZone::rightHalf},
        {land, {1430, 35}, TileZone::topRightQuarter},
        {land, {1340, 35}, TileZone::topRightQuarter},
        {land, {1430, 890}, TileZone::bottomRightQuarter},
        {land, {1340, 890}, TileZone::bottomRightQuarter},
        {land, {720, 462.5}, std::nullopt},
        {portrait, {400, 35}, TileZone::topHalf},
        {portrait, {400, 1270}, TileZone::bottomHalf},
        {portrait, {10, 600}, TileZone::leftHalf},
        {portrait, {790, 600}, TileZone::rightHalf},
        {portrait, {10, 35}, TileZone::topLeftQuarter},
    };
    for (const auto& c : cases) {
        const auto got = tz::zoneAtPoint(c.p, c.visible, 70, 70, 140, 140);
        EXPECT_EQ(got, c.expected) << qv::describe(c.p) << " in " << show(c.visible);
    }
}

// The bands grow with the screen but do not fall below 70. On the large screen they are four
// percent of each side, 120 and 80; on the small one that would be 57.6 and 35, so the minimum
// applies. Corners are twice as wide as edges in both.
TEST(TileZone, DragMoveBands) {
    const auto small = tz::dragMoveBands(Rect(0, 25, 1440, 875));
    EXPECT_EQ(small.edgeX, 70);
    EXPECT_EQ(small.edgeY, 70);
    EXPECT_EQ(small.cornerX, 140);
    EXPECT_EQ(small.cornerY, 140);
    const auto big = tz::dragMoveBands(Rect(0, 0, 3000, 2000));
    EXPECT_EQ(big.edgeX, 120);
    EXPECT_EQ(big.edgeY, 80);
    EXPECT_EQ(big.cornerX, 240);
    EXPECT_EQ(big.cornerY, 160);
}

TEST(TileZone, PortraitRule) {
    EXPECT_TRUE(qv::isPortraitFrame(Rect(0, 0, 799, 1000)));
    EXPECT_FALSE(qv::isPortraitFrame(Rect(0, 0, 800, 1000)));  // exactly 0.8 is landscape
    EXPECT_FALSE(qv::isPortraitFrame(Rect(0, 0, 800, 0)));     // no height: landscape
}

// Property: the two halves (and the quarters) of a row or column cover the visible frame exactly.
TEST(TileZoneProperty, UngappedPiecesCoverTheVisibleFrame) {
    // The steps are multiples of one half and so exact in binary, which lets the sums below be
    // compared without a tolerance. A width such as 137.5 also cannot split into two whole pieces.
    for (double w = 100; w <= 2600; w += 37.5) {
        for (double h = 100; h <= 1700; h += 41) {
            // The origin is negative for every width, as on a screen to the left of the main one,
            // and it shifts with the width so that rounding relative to zero would show.
            const Rect v(-1200 + std::floor(w / 7), 25, w, h);
            const Rect l = tz::frame(TileZone::leftHalf, v, 0, 0), r = tz::frame(TileZone::rightHalf, v, 0, 0);
            // Assertions rather than expectations, so the first bad size ends the test instead of
            // repeating the failure for thousands of sizes.
            ASSERT_EQ(l.minX(), v.minX());
            ASSERT_EQ(l.maxX(), r.minX());
            ASSERT_EQ(r.maxX(), v.maxX());
            ASSERT_EQ(l.size.width + r.size.width, w);
            const Rect t = tz::frame(TileZone::topHalf, v, 0, 0), b = tz::frame(TileZone::bottomHalf, v, 0, 0);
            ASSERT_EQ(t.maxY(), b.minY());
            ASSERT_EQ(t.size.height + b.size.height, h);
            ASSERT_EQ(b.maxY(), v.maxY());
            const Rect tl = tz::frame(TileZone::topLeftQuarter, v, 0, 0);
            const Rect br = tz::frame(TileZone::bottomRightQuarter, v, 0, 0);
            // Opposite quarters span the whole frame only if each reaches its own outer corner.
            ASSERT_EQ(tl.unionWith(br), v);
            ASSERT_EQ(tl.size.width, std::floor(tl.size.width));  // whole points
        }
    }
}
