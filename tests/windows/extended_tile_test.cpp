/*
 * Checks the frames that extendedTileFrame computes for the tiling actions beyond the plain zones,
 * together with the ninth and sixth cell functions. Fixed tables pin exact numbers for landscape,
 * portrait and gaps, one test walks the complete list of actions to see which have a frame, and a
 * sweep over many screen sizes checks that neighbouring pieces join up. Sizes are expected in
 * whole points: a share is rounded down and the last piece of a row or column takes the remainder.
 * All inputs are passed as arguments, so the tests need no desktop and can run in any order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "windows/extended_tile.h"

using qv::Rect;
using qv::ShortcutAction;
namespace tg = qv::tile_geometry;

namespace {

// The sides are chosen so that halves, thirds and fourths all leave a remainder, for example 1001
// = 333 + 333 + 335, which makes the rounding visible. The origin away from zero exposes a frame
// that forgets to add it.
const Rect kLand(100, 50, 1001, 703);
const Rect kPortrait(100, 50, 601, 1003);
// Matters only for maximizing one direction, where the window keeps its other axis: x = 300 and
// width 400, or y = 200 and height 300. The other expected frames follow from the visible area
// alone.
const Rect kWindow(300, 200, 400, 300);

}  // namespace

// Covers the choices a frame depends on: orientation, gaps, minimum size and actions that have no
// frame.
TEST(ExtendedTile, Frames) {
    struct Case {
        ShortcutAction action;
        Rect visible;
        // The inner gap, between tiles, and the outer gap, at the screen edges. An inner edge
        // gives up half the inner gap: the first third of 333 becomes 333 - 20 - 5 = 308.
        double gi, go;
        // Empty means the action must be refused, not given an empty rectangle.
        std::optional<Rect> expected;
    };
    // Portrait turns thirds, fourths and sixths to run down the screen, so the top right sixth
    // lands at the bottom left, (100, 718), while row thirds stay rows. Maximizing with an outer
    // gap of 40 on a side of 150 would leave 70, but 100 is expected as the minimum. The
    // orientation limit is inclusive: 800 × 1000 still gets columns 266 wide, and 799 × 1000 gets
    // rows 333 high.
    const Case cases[] = {
        {ShortcutAction::tileCenterHalf, kLand, 0, 0, Rect(350, 50, 500, 703)},
        {ShortcutAction::tileCenterHalf, kPortrait, 0, 0, Rect(100, 301, 601, 501)},
        {ShortcutAction::tileCenterHalf, kPortrait, 10, 20, Rect(120, 306, 561, 491)},
        {ShortcutAction::tileLastThird, kLand, 0, 0, Rect(766, 50, 335, 703)},
        {ShortcutAction::tileCenterTwoThirds, kLand, 0, 0, Rect(267, 50, 667, 703)},
        {ShortcutAction::tileLastTwoThirds, kLand, 0, 0, Rect(434, 50, 667, 703)},
        {ShortcutAction::tileLastThreeFourths, kLand, 0, 0, Rect(351, 50, 750, 703)},
        {ShortcutAction::tileLastFourth, kLand, 0, 0, Rect(850, 50, 251, 703)},
        {ShortcutAction::tileLastFourth, kPortrait, 0, 0, Rect(100, 800, 601, 253)},
        {ShortcutAction::tileFirstThird, kLand, 10, 20, Rect(120, 70, 308, 663)},
        {ShortcutAction::tileFirstThird, kPortrait, 0, 0, Rect(100, 50, 601, 334)},
        {ShortcutAction::tileTopRightSixth, kLand, 0, 0, Rect(766, 50, 335, 351)},
        {ShortcutAction::tileTopRightSixth, kPortrait, 0, 0, Rect(100, 718, 300, 335)},
        {ShortcutAction::tileBottomLeftSixth, kPortrait, 10, 20, Rect(405, 70, 276, 309)},
        {ShortcutAction::tileTopRightBlock, kLand, 0, 0, Rect(433, 50, 668, 468)},
        {ShortcutAction::tileBottomRowThird, kLand, 0, 0, Rect(100, 518, 1001, 235)},
        {ShortcutAction::tileBottomRowThird, kPortrait, 0, 0, Rect(100, 718, 601, 335)},
        {ShortcutAction::tileMaximizeHeight, kLand, 0, 20, Rect(300, 70, 400, 663)},
        {ShortcutAction::tileMaximizeWidth, kLand, 0, 20, Rect(120, 200, 961, 300)},
        {ShortcutAction::tileMaximizeHeight, kLand, 10, 20, Rect(300, 70, 400, 663)},  // the inner gap never matters
        {ShortcutAction::tileMaximizeWidth, kLand, 10, 20, Rect(120, 200, 961, 300)},
        {ShortcutAction::tileMaximizeHeight, kLand, 0, 0, Rect(300, 50, 400, 703)},
        {ShortcutAction::tileMaximizeWidth, kLand, 0, 0, Rect(100, 200, 1001, 300)},
        {ShortcutAction::tileMaximizeHeight, Rect(100, 50, 1001, 150), 0, 40, Rect(300, 90, 400, 100)},
        {ShortcutAction::tileMaximizeWidth, Rect(100, 50, 150, 703), 0, 40, Rect(140, 200, 100, 300)},
        // Landscape only: exactly 0.8 wide per high, and a screen without height.
        {ShortcutAction::tileFirstThird, Rect(0, 0, 800, 1000), 0, 0, Rect(0, 0, 266, 1000)},
        {ShortcutAction::tileFirstThird, Rect(0, 0, 799, 1000), 0, 0, Rect(0, 0, 799, 333)},
        {ShortcutAction::tileFirstThird, Rect(0, 0, 900, 0), 0, 0, Rect(0, 0, 300, 0)},
        // Zone actions and almost maximize are not extended tiles.
        {ShortcutAction::tileTopLeft, kLand, 0, 0, std::nullopt},
        {ShortcutAction::tileLeft, kLand, 0, 0, std::nullopt},
        {ShortcutAction::tileFullScreen, kLand, 0, 0, std::nullopt},
        {ShortcutAction::almostMaximize, kLand, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // Compares optionals directly, so a frame where none is expected fails just like a wrong
        // frame.
        const auto got = tg::extendedTileFrame(c.action, kWindow, c.visible, c.gi, c.go);
        EXPECT_EQ(got, c.expected) << qv::rawValue(c.action) << " in " << qv::describe(c.visible) << " gaps " << c.gi
                                   << "/" << c.go << " got " << (got ? qv::describe(*got) : "none");
    }
}

TEST(ExtendedTile, LandscapeTablesOneByOne) {
    // Every landscape frame of V = (100, 50, 1001, 703) without gaps: thirds 333/333/335, two-thirds 667,
    // fourths 250/250/250/251, three-fourths 750, ninth columns 333/333/335, rows 234/234/235, sixth rows
    // 351/352.
    struct Case {
        ShortcutAction action;
        Rect expected;
    };
    // Two-thirds and blocks round differently. Two-thirds is a single share, 1001 × 2 / 3 rounded
    // down to 667, while a block adds up its cells: 333 + 333 = 666 on the left and 333 + 335 =
    // 668 on the right. Centred pieces round their offset down as well: (1001 - 750) / 2 gives
    // 125, so x = 225.
    const Case cases[] = {
        {ShortcutAction::tileFirstThird, Rect(100, 50, 333, 703)},
        {ShortcutAction::tileCenterThird, Rect(433, 50, 333, 703)},
        {ShortcutAction::tileFirstTwoThirds, Rect(100, 50, 667, 703)},
        {ShortcutAction::tileFirstFourth, Rect(100, 50, 250, 703)},
        {ShortcutAction::tileSecondFourth, Rect(350, 50, 250, 703)},
        {ShortcutAction::tileThirdFourth, Rect(600, 50, 250, 703)},
        {ShortcutAction::tileFirstThreeFourths, Rect(100, 50, 750, 703)},
        {ShortcutAction::tileCenterThreeFourths, Rect(225, 50, 750, 703)},
        {ShortcutAction::tileTopLeftSixth, Rect(100, 50, 333, 351)},
        {ShortcutAction::tileTopCenterSixth, Rect(433, 50, 333, 351)},
        {ShortcutAction::tileBottomLeftSixth, Rect(100, 401, 333, 352)},
        {ShortcutAction::tileBottomCenterSixth, Rect(433, 401, 333, 352)},
        {ShortcutAction::tileBottomRightSixth, Rect(766, 401, 335, 352)},
        {ShortcutAction::tileTopLeftNinth, Rect(100, 50, 333, 234)},
        {ShortcutAction::tileTopCenterNinth, Rect(433, 50, 333, 234)},
        {ShortcutAction::tileTopRightNinth, Rect(766, 50, 335, 234)},
        {ShortcutAction::tileMiddleLeftNinth, Rect(100, 284, 333, 234)},
        {ShortcutAction::tileCenterNinth, Rect(433, 284, 333, 234)},
        {ShortcutAction::tileMiddleRightNinth, Rect(766, 284, 335, 234)},
        {ShortcutAction::tileBottomLeftNinth, Rect(100, 518, 333, 235)},
        {ShortcutAction::tileBottomCenterNinth, Rect(433, 518, 333, 235)},
        {ShortcutAction::tileBottomRightNinth, Rect(766, 518, 335, 235)},
        {ShortcutAction::tileTopLeftBlock, Rect(100, 50, 666, 468)},
        {ShortcutAction::tileBottomLeftBlock, Rect(100, 284, 666, 469)},
        {ShortcutAction::tileBottomRightBlock, Rect(433, 284, 668, 469)},
        {ShortcutAction::tileTopRowThird, Rect(100, 50, 1001, 234)},
        {ShortcutAction::tileMiddleRowThird, Rect(100, 284, 1001, 234)},
    };
    for (const auto& c : cases) {
        const auto got = tg::extendedTileFrame(c.action, kWindow, kLand, 0, 0);
        // Has to stop the test here, because the next line dereferences the result.
        ASSERT_TRUE(got.has_value()) << qv::rawValue(c.action);
        EXPECT_EQ(*got, c.expected) << qv::rawValue(c.action) << " got " << qv::describe(*got);
    }
}

// Compares the geometry with the action list itself, so a new tiling action without a zone fails
// until it has a frame or is excluded here like the four move steps.
TEST(ExtendedTile, EveryExtendedActionHasAFrame) {
    int count = 0;
    const auto isMoveStep = [](ShortcutAction a) {
        return a == ShortcutAction::tileMoveLeft || a == ShortcutAction::tileMoveRight ||
               a == ShortcutAction::tileMoveUp || a == ShortcutAction::tileMoveDown;
    };
    for (const ShortcutAction a : qv::allShortcutActions()) {
        const bool isExtended =
            qv::category(a) == qv::ShortcutCategory::tiling && !qv::tileZoneForAction(a) && !isMoveStep(a);
        EXPECT_EQ(tg::extendedTileFrame(a, kWindow, kLand, 0, 0).has_value(), isExtended) << qv::rawValue(a);
        count += isExtended;
    }
    // Guards against an action vanishing from both sides of the comparison at once. The sum is 1
    // centre half, 3 thirds, 3 two-thirds, 4 fourths, 3 three-fourths, 6 sixths, 9 ninths, 4
    // blocks, 3 rows and 2 maximized directions.
    EXPECT_EQ(count, 38);
}

// Columns and rows are rounded separately: 1000 gives 333, 333 and 334, and 875 gives 291, 291 and
// 293. The index order is column, then row.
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

// The first index runs along the split into three and the second along the split into two. In
// landscape these are x and y. In portrait they swap, so i picks one of three rows and j the left
// or right 400 pt column.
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
    // The two indices clamp to different ranges, 0 to 2 and 0 to 1, so (7, 4) ends at (2, 1).
    EXPECT_EQ(tg::sixthFrame(-2, -1, false, land), tg::sixthFrame(0, 0, false, land));
    EXPECT_EQ(tg::sixthFrame(7, 4, true, portrait), tg::sixthFrame(2, 1, true, portrait));
}

// Property: the pieces of one row or column cover the visible frame exactly, without gaps or overlap.
TEST(ExtendedTileProperty, RowsAndColumnsCoverTheVisibleFrame) {
    // Each list must be in order from left to right or from top to bottom, since only consecutive
    // pieces are compared, and may hold only actions that have a frame, since the results are
    // dereferenced unchecked.
    const std::vector<std::vector<ShortcutAction>> rows = {
        {ShortcutAction::tileFirstThird, ShortcutAction::tileCenterThird, ShortcutAction::tileLastThird},
        {ShortcutAction::tileFirstFourth, ShortcutAction::tileSecondFourth, ShortcutAction::tileThirdFourth,
         ShortcutAction::tileLastFourth},
        {ShortcutAction::tileTopLeftNinth, ShortcutAction::tileTopCenterNinth, ShortcutAction::tileTopRightNinth},
        {ShortcutAction::tileTopLeftSixth, ShortcutAction::tileTopCenterSixth, ShortcutAction::tileTopRightSixth},
        {ShortcutAction::tileTopRowThird, ShortcutAction::tileMiddleRowThird, ShortcutAction::tileBottomRowThird},
        {ShortcutAction::tileTopLeftNinth, ShortcutAction::tileMiddleLeftNinth, ShortcutAction::tileBottomLeftNinth},
        {ShortcutAction::tileTopLeftSixth, ShortcutAction::tileBottomLeftSixth},
    };
    // The steps give 28 widths and 18 heights, mixing both orientations and many remainders. All
    // values are whole numbers, which doubles hold exactly, so the equality checks need no
    // tolerance.
    for (double w = 301; w <= 3000; w += 97) {
        for (double h = 251; h <= 2200; h += 113) {
            // The negative x stands for a display left of the main one and catches edges computed
            // without regard to the origin.
            const Rect v(-640, 25, w, h);
            for (const auto& row : rows) {
                std::vector<Rect> pieces;
                for (ShortcutAction a : row) pieces.push_back(*tg::extendedTileFrame(a, kWindow, v, 0, 0));
                // Consecutive pieces meet edge to edge along the split axis; together they span one side.
                const bool alongX = pieces[0].maxX() == pieces[1].minX() && pieces[0].minY() == pieces[1].minY();
                // The direction is read from the first two pieces and not fixed per list, because
                // thirds, fourths and sixths change direction with the orientation.
                const bool alongY = pieces[0].maxY() == pieces[1].minY() && pieces[0].minX() == pieces[1].minX();
                // A failed ASSERT leaves the whole test, so one broken size reports once and not
                // for thousands of combinations.
                ASSERT_TRUE(alongX || alongY) << qv::rawValue(row[0]) << " " << qv::describe(v);
                double total = 0;
                for (std::size_t i = 0; i < pieces.size(); ++i) {
                    if (i > 0) {
                        if (alongX) ASSERT_EQ(pieces[i - 1].maxX(), pieces[i].minX());
                        else ASSERT_EQ(pieces[i - 1].maxY(), pieces[i].minY());
                    }
                    total += alongX ? pieces[i].size.width : pieces[i].size.height;
                }
                // The first and last pieces are enough for the outer bounds, because the loop
                // above has shown that the ones between them join without a break. The sum of the
                // lengths must then equal the side as well.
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
