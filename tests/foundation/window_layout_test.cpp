/*
 * Checks the table of window layouts, each a list of slots given as fractions of a unit square.
 * Names have to survive a round trip through their raw text, and the slots of each layout have to
 * tile the square. Exact values are then pinned down to the last bit, and finally slots are scaled
 * onto a display's visible frame, where fractions of a point are kept.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/window_layout.h"

namespace qv {
namespace {

using W = WindowLayout;

TEST(WindowLayout, RawValuesAreExactCaseNames) {
    ASSERT_EQ(allWindowLayouts().size(), 23u);
    // First and last pin the ends of the list's order, so a layout added at either end shows up
    // here.
    EXPECT_EQ(allWindowLayouts().front(), W::twoHorizontal);
    EXPECT_EQ(allWindowLayouts().back(), W::leftTwoThirdsRightThirds);
    // Raw text has to lead back to the same layout. The match is exact: a different case, a stray
    // space or a prefix gives no layout.
    for (W l : allWindowLayouts()) EXPECT_EQ(windowLayoutFromRaw(rawValue(l)), l);
    for (const char* bad : {"", "TwoHorizontal", "twohorizontal", " twoHorizontal", "layoutTwoHorizontal", "nineGrid "})
        EXPECT_FALSE(windowLayoutFromRaw(bad).has_value()) << bad;
}

TEST(WindowLayout, SlotCountsAndTiling) {
    const std::map<W, size_t> counts = {{W::twoHorizontal, 2},
                                        {W::twoVertical, 2},
                                        {W::threeLeftWide, 3},
                                        {W::threeRightWide, 3},
                                        {W::threeColumns, 3},
                                        {W::threeRows, 3},
                                        {W::fourGrid, 4},
                                        {W::twoThirdsLeft, 2},
                                        {W::twoThirdsRight, 2},
                                        {W::fiveColumns, 5},
                                        {W::fiveRows, 5},
                                        {W::centerFocus, 3},
                                        {W::threeRowsTopWide, 3},
                                        {W::threeRowsBottomWide, 3},
                                        {W::fourColumns, 4},
                                        {W::sixGrid, 6},
                                        {W::sixGridVertical, 6},
                                        {W::leftHalfRightThirds, 4},
                                        {W::rightHalfLeftThirds, 4},
                                        {W::topHalfBottomThirds, 4},
                                        {W::bottomHalfTopThirds, 4},
                                        {W::nineGrid, 9},
                                        {W::leftTwoThirdsRightThirds, 4}};
    for (W l : allWindowLayouts()) {
        const auto& s = slots(l);
        // The lookup throws for a layout without an entry, so a new layout has to be added to the
        // table above.
        EXPECT_EQ(s.size(), counts.at(l)) << rawValue(l);
        // The slots cover the unit square without overlap.
        double area = 0;
        // Three checks together prove the tiling: every slot lies inside the square, no two
        // overlap, and the areas add up to 1. Any gap would leave the sum short. The margin of
        // 1e-12 absorbs the rounding of thirds and fifths, which have no exact binary form.
        for (size_t i = 0; i < s.size(); ++i) {
            EXPECT_GE(s[i].minX(), 0.0);
            EXPECT_GE(s[i].minY(), 0.0);
            EXPECT_LE(s[i].maxX(), 1.0 + 1e-12);
            EXPECT_LE(s[i].maxY(), 1.0 + 1e-12);
            area += s[i].width() * s[i].height();
            for (size_t j = i + 1; j < s.size(); ++j) {
                // Neighbouring slots share an edge, so their intersection may be a strip without
                // area instead of null. Both count as no overlap.
                const Rect overlap = s[i].intersection(s[j]);
                EXPECT_TRUE(overlap.isNull() || overlap.width() * overlap.height() < 1e-12)
                    << rawValue(l) << " " << i << "/" << j;
            }
        }
        EXPECT_NEAR(area, 1.0, 1e-12) << rawValue(l);
    }
}

TEST(WindowLayout, ExactSlotValues) {
    EXPECT_EQ(slots(W::twoVertical), (std::vector<Rect>{Rect(0, 0, 1, 0.5), Rect(0, 0.5, 1, 0.5)}));
    EXPECT_EQ(slots(W::threeRightWide)[2], Rect(0.5, 0, 0.5, 1));
    // The comparison is exact: 3 × 0.2 in double arithmetic gives 0.6000000000000001, not 0.6.
    // Working out the slot in another way can change the last digit and fail here.
    EXPECT_EQ(slots(W::fiveColumns)[3].origin.x, 0.6000000000000001);
    EXPECT_EQ(slots(W::fiveRows)[3].origin.y, 0.6000000000000001);
    EXPECT_EQ(slots(W::fiveColumns)[4], Rect(0.8, 0, 0.2, 1));
    EXPECT_EQ(slots(W::threeColumns)[2], Rect(0.6666666666666666, 0, 0.3333333333333333, 1));
    // This width is what remains beside the wide slot, 1 - 0.6666666666666666 =
    // 0.33333333333333337, and so differs in its last digits from the plain third used for the
    // height in slot 3.
    EXPECT_EQ(slots(W::leftTwoThirdsRightThirds)[1].size.width, 0.33333333333333337);
    EXPECT_EQ(slots(W::leftTwoThirdsRightThirds)[3],
              Rect(0.6666666666666666, 0.6666666666666666, 0.33333333333333337, 0.3333333333333333));
    EXPECT_EQ(slots(W::sixGridVertical)[5], Rect(0.5, 0.6666666666666666, 0.5, 0.3333333333333333));
    // Slots run row by row: index 7 = 2 × 3 + 1 is the middle column of the bottom row.
    EXPECT_EQ(slots(W::nineGrid)[7],
              Rect(0.3333333333333333, 0.6666666666666666, 0.3333333333333333, 0.3333333333333333));
    EXPECT_EQ(slots(W::centerFocus)[1], Rect(0.25, 0, 0.5, 1));
    // Slots are numbered from the left here, so the thirds take 0 to 2 and the half comes last.
    EXPECT_EQ(slots(W::rightHalfLeftThirds)[3], Rect(0.5, 0, 0.5, 1));
    EXPECT_EQ(slots(W::bottomHalfTopThirds)[3], Rect(0, 0.5, 1, 0.5));
}

TEST(WindowLayout, SlotsMapOntoAVisibleFrameWithoutRounding) {
    const Rect frame(0, 25, 1440, 875);
    // Each fraction is scaled by the frame's size and moved by its origin. The lower slots start
    // at 25 + 0.5 × 875 = 462.5, and the half point is kept.
    EXPECT_EQ(mapSlot(slots(W::threeRowsTopWide)[0], frame), Rect(0, 25, 1440, 437.5));
    EXPECT_EQ(mapSlot(slots(W::threeRowsTopWide)[1], frame), Rect(0, 462.5, 720, 437.5));
    EXPECT_EQ(mapSlot(slots(W::threeRowsTopWide)[2], frame), Rect(720, 462.5, 720, 437.5));
    const Rect third = mapSlot(slots(W::threeColumns)[1], Rect(0, 0, 1000, 800));
    EXPECT_EQ(third.origin.x, 1000 * 0.3333333333333333);
    EXPECT_EQ(third.size.width, 1000 * 0.3333333333333333);
    // Guards the check itself: the third starts at about 333.33, so a rounded result could not
    // have passed above.
    EXPECT_NE(third.origin.x, std::floor(third.origin.x));
}

}  // namespace
}  // namespace qv
