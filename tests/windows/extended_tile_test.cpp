#include <gtest/gtest.h>

#include <vector>

#include "windows/extended_tile.h"

using qv::Rect;
using qv::TileAction;
namespace tg = qv::tile_geometry;

namespace {

const Rect kLand(100, 50, 1001, 703);
const Rect kPortrait(100, 50, 601, 1003);
const Rect kWindow(300, 200, 400, 300);

}  // namespace

TEST(ExtendedTile, RawValues) {
    for (std::size_t i = 0; i < qv::kTileActionCount; ++i) {
        const auto a = static_cast<TileAction>(i);
        EXPECT_EQ(qv::tileActionFromRaw(qv::rawValue(a)), a);
    }
    EXPECT_EQ(qv::rawValue(TileAction::tileMaximizeWidth), "tileMaximizeWidth");
    EXPECT_EQ(qv::tileActionFromRaw("TileLeft"), std::nullopt);
    EXPECT_EQ(qv::tileActionFromRaw("centerWindow"), std::nullopt);
}

TEST(ExtendedTile, Frames) {
    struct Case { TileAction action; Rect visible; double gi, go; std::optional<Rect> expected; };
    const Case cases[] = {
        {TileAction::tileCenterHalf, kLand, 0, 0, Rect(350, 50, 500, 703)},
        {TileAction::tileCenterHalf, kPortrait, 0, 0, Rect(100, 301, 601, 501)},
        {TileAction::tileCenterHalf, kPortrait, 10, 20, Rect(120, 306, 561, 491)},
        {TileAction::tileLastThird, kLand, 0, 0, Rect(766, 50, 335, 703)},
        {TileAction::tileCenterTwoThirds, kLand, 0, 0, Rect(267, 50, 667, 703)},
        {TileAction::tileLastTwoThirds, kLand, 0, 0, Rect(434, 50, 667, 703)},
        {TileAction::tileLastThreeFourths, kLand, 0, 0, Rect(351, 50, 750, 703)},
        {TileAction::tileLastFourth, kLand, 0, 0, Rect(850, 50, 251, 703)},
        {TileAction::tileLastFourth, kPortrait, 0, 0, Rect(100, 800, 601, 253)},
        {TileAction::tileFirstThird, kLand, 10, 20, Rect(120, 70, 308, 663)},
        {TileAction::tileFirstThird, kPortrait, 0, 0, Rect(100, 50, 601, 334)},
        {TileAction::tileTopRightSixth, kLand, 0, 0, Rect(766, 50, 335, 351)},
        {TileAction::tileTopRightSixth, kPortrait, 0, 0, Rect(100, 718, 300, 335)},
        {TileAction::tileBottomLeftSixth, kPortrait, 10, 20, Rect(405, 70, 276, 309)},
        {TileAction::tileTopRightBlock, kLand, 0, 0, Rect(433, 50, 668, 468)},
        {TileAction::tileBottomRowThird, kLand, 0, 0, Rect(100, 518, 1001, 235)},
        {TileAction::tileBottomRowThird, kPortrait, 0, 0, Rect(100, 718, 601, 335)},
        {TileAction::tileMaximizeHeight, kLand, 0, 20, Rect(300, 70, 400, 663)},
        {TileAction::tileMaximizeWidth, kLand, 0, 20, Rect(120, 200, 961, 300)},
        {TileAction::tileMaximizeHeight, kLand, 10, 20, Rect(300, 70, 400, 663)},  // the inner gap never matters
        {TileAction::tileMaximizeWidth, kLand, 10, 20, Rect(120, 200, 961, 300)},
        {TileAction::tileMaximizeHeight, kLand, 0, 0, Rect(300, 50, 400, 703)},
        {TileAction::tileMaximizeWidth, kLand, 0, 0, Rect(100, 200, 1001, 300)},
        {TileAction::tileMaximizeHeight, Rect(100, 50, 1001, 150), 0, 40, Rect(300, 90, 400, 100)},
        {TileAction::tileMaximizeWidth, Rect(100, 50, 150, 703), 0, 40, Rect(140, 200, 100, 300)},
        // Landscape only: exactly 0.8 wide per high, and a screen without height.
        {TileAction::tileFirstThird, Rect(0, 0, 800, 1000), 0, 0, Rect(0, 0, 266, 1000)},
        {TileAction::tileFirstThird, Rect(0, 0, 799, 1000), 0, 0, Rect(0, 0, 799, 333)},
        {TileAction::tileFirstThird, Rect(0, 0, 900, 0), 0, 0, Rect(0, 0, 300, 0)},
        // Zone actions and almost maximize are not extended tiles.
        {TileAction::tileTopLeft, kLand, 0, 0, std::nullopt},
        {TileAction::tileLeft, kLand, 0, 0, std::nullopt},
        {TileAction::tileFullScreen, kLand, 0, 0, std::nullopt},
        {TileAction::almostMaximize, kLand, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = tg::extendedTileFrame(c.action, kWindow, c.visible, c.gi, c.go);
        EXPECT_EQ(got, c.expected) << qv::rawValue(c.action) << " in " << qv::describe(c.visible) << " gaps " << c.gi
                                   << "/" << c.go << " got " << (got ? qv::describe(*got) : "none");
    }
}

TEST(ExtendedTile, LandscapeTablesOneByOne) {
    // Every landscape frame of V = (100, 50, 1001, 703) without gaps: thirds 333/333/335, two-thirds 667,
    // fourths 250/250/250/251, three-fourths 750, ninth columns 333/333/335, rows 234/234/235, sixth rows
    // 351/352.
    struct Case { TileAction action; Rect expected; };
    const Case cases[] = {
        {TileAction::tileFirstThird, Rect(100, 50, 333, 703)},
        {TileAction::tileCenterThird, Rect(433, 50, 333, 703)},
        {TileAction::tileFirstTwoThirds, Rect(100, 50, 667, 703)},
        {TileAction::tileFirstFourth, Rect(100, 50, 250, 703)},
        {TileAction::tileSecondFourth, Rect(350, 50, 250, 703)},
        {TileAction::tileThirdFourth, Rect(600, 50, 250, 703)},
        {TileAction::tileFirstThreeFourths, Rect(100, 50, 750, 703)},
        {TileAction::tileCenterThreeFourths, Rect(225, 50, 750, 703)},
        {TileAction::tileTopLeftSixth, Rect(100, 50, 333, 351)},
        {TileAction::tileTopCenterSixth, Rect(433, 50, 333, 351)},
        {TileAction::tileBottomLeftSixth, Rect(100, 401, 333, 352)},
        {TileAction::tileBottomCenterSixth, Rect(433, 401, 333, 352)},
        {TileAction::tileBottomRightSixth, Rect(766, 401, 335, 352)},
        {TileAction::tileTopLeftNinth, Rect(100, 50, 333, 234)},
        {TileAction::tileTopCenterNinth, Rect(433, 50, 333, 234)},
        {TileAction::tileTopRightNinth, Rect(766, 50, 335, 234)},
        {TileAction::tileMiddleLeftNinth, Rect(100, 284, 333, 234)},
        {TileAction::tileCenterNinth, Rect(433, 284, 333, 234)},
        {TileAction::tileMiddleRightNinth, Rect(766, 284, 335, 234)},
        {TileAction::tileBottomLeftNinth, Rect(100, 518, 333, 235)},
        {TileAction::tileBottomCenterNinth, Rect(433, 518, 333, 235)},
        {TileAction::tileBottomRightNinth, Rect(766, 518, 335, 235)},
        {TileAction::tileTopLeftBlock, Rect(100, 50, 666, 468)},
        {TileAction::tileBottomLeftBlock, Rect(100, 284, 666, 469)},
        {TileAction::tileBottomRightBlock, Rect(433, 284, 668, 469)},
        {TileAction::tileTopRowThird, Rect(100, 50, 1001, 234)},
        {TileAction::tileMiddleRowThird, Rect(100, 284, 1001, 234)},
    };
    for (const auto& c : cases) {
        const auto got = tg::extendedTileFrame(c.action, kWindow, kLand, 0, 0);
        ASSERT_TRUE(got.has_value()) << qv::rawValue(c.action);
        EXPECT_EQ(*got, c.expected) << qv::rawValue(c.action) << " got " << qv::describe(*got);
    }
}

TEST(ExtendedTile, EveryExtendedActionHasAFrame) {
    int count = 0;
    for (std::size_t i = 0; i < qv::kTileActionCount; ++i) {
        const auto a = static_cast<TileAction>(i);
        const bool isExtended = a != TileAction::almostMaximize && !qv::tileZoneForAction(a);
        EXPECT_EQ(tg::extendedTileFrame(a, kWindow, kLand, 0, 0).has_value(), isExtended) << qv::rawValue(a);
        count += isExtended;
    }
    EXPECT_EQ(count, 38);
}

TEST(ExtendedTile, NinthCells) {
    const Rect r(0, 0, 1000, 875);
    const double xs[] = {0, 333, 666}, ws[] = {333, 333, 334};
    const double ys[] = {0, 291, 582}, hs[] = {291, 291, 293};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(tg::ninthFrame(col, row, r), Rect(xs[col], ys[row], ws[col], hs[row])) << col << "," << row;
    // Out-of-range indices clamp.
    EXPECT_EQ(tg::ninthFrame(-1, -5, r), tg::ninthFrame(0, 0, r));
    EXPECT_EQ(tg::ninthFrame(3, 9, r), tg::ninthFrame(2, 2, r));
}

TEST(ExtendedTile, SixthCells) {
    const Rect land(0, 0, 1000, 875);
    const double xs[] = {0, 333, 666}, ws[] = {333, 333, 334};
    const double ys[] = {0, 437}, hs[] = {437, 438};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(tg::sixthFrame(i, j, false, land), Rect(xs[i], ys[j], ws[i], hs[j])) << i << "," << j;
    const Rect portrait(0, 0, 800, 1280);
    const double py[] = {0, 426, 852}, ph[] = {426, 426, 428};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(tg::sixthFrame(i, j, true, portrait), Rect(j * 400.0, py[i], 400, ph[i])) << i << "," << j;
    EXPECT_EQ(tg::sixthFrame(-2, -1, false, land), tg::sixthFrame(0, 0, false, land));
    EXPECT_EQ(tg::sixthFrame(7, 4, true, portrait), tg::sixthFrame(2, 1, true, portrait));
}

// Property: the pieces of one row or column cover the visible frame exactly, without gaps or overlap.
TEST(ExtendedTileProperty, RowsAndColumnsCoverTheVisibleFrame) {
    const std::vector<std::vector<TileAction>> rows = {
        {TileAction::tileFirstThird, TileAction::tileCenterThird, TileAction::tileLastThird},
        {TileAction::tileFirstFourth, TileAction::tileSecondFourth, TileAction::tileThirdFourth,
         TileAction::tileLastFourth},
        {TileAction::tileTopLeftNinth, TileAction::tileTopCenterNinth, TileAction::tileTopRightNinth},
        {TileAction::tileTopLeftSixth, TileAction::tileTopCenterSixth, TileAction::tileTopRightSixth},
        {TileAction::tileTopRowThird, TileAction::tileMiddleRowThird, TileAction::tileBottomRowThird},
        {TileAction::tileTopLeftNinth, TileAction::tileMiddleLeftNinth, TileAction::tileBottomLeftNinth},
        {TileAction::tileTopLeftSixth, TileAction::tileBottomLeftSixth},
    };
    for (double w = 301; w <= 3000; w += 97) {
        for (double h = 251; h <= 2200; h += 113) {
            const Rect v(-640, 25, w, h);
            for (const auto& row : rows) {
                std::vector<Rect> pieces;
                for (TileAction a : row) pieces.push_back(*tg::extendedTileFrame(a, kWindow, v, 0, 0));
                // Consecutive pieces meet edge to edge along the split axis; together they span one side.
                const bool alongX = pieces[0].maxX() == pieces[1].minX() && pieces[0].minY() == pieces[1].minY();
                const bool alongY = pieces[0].maxY() == pieces[1].minY() && pieces[0].minX() == pieces[1].minX();
                ASSERT_TRUE(alongX || alongY) << qv::rawValue(row[0]) << " " << qv::describe(v);
                double total = 0;
                for (std::size_t i = 0; i < pieces.size(); ++i) {
                    if (i > 0) {
                        if (alongX) ASSERT_EQ(pieces[i - 1].maxX(), pieces[i].minX());
                        else ASSERT_EQ(pieces[i - 1].maxY(), pieces[i].minY());
                    }
                    total += alongX ? pieces[i].size.width : pieces[i].size.height;
                }
                const Rect all = pieces.front().unionWith(pieces.back());
                if (alongX) {
                    ASSERT_EQ(total, w) << qv::rawValue(row[0]) << " " << qv::describe(v);
                    ASSERT_EQ(all.minX(), v.minX());
                    ASSERT_EQ(all.maxX(), v.maxX());
                } else {
                    ASSERT_EQ(total, h) << qv::rawValue(row[0]) << " " << qv::describe(v);
                    ASSERT_EQ(all.minY(), v.minY());
                    ASSERT_EQ(all.maxY(), v.maxY());
                }
            }
        }
    }
}
