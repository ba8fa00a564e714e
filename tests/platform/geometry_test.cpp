/*
 * Checks rectangle arithmetic at its edges, where rectangles touch, have negative sizes, shrink
 * past nothing or are null, each case standing alone.
 */
#include <gtest/gtest.h>

#include "platform/geometry.h"

using qv::Rect;

TEST(Geometry, IntersectionOfDisjointOrTouchingRectsIsNull) {
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersection(Rect(20, 0, 10, 10)).isNull());
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersection(Rect(10, 0, 10, 10)).isNull());
    EXPECT_EQ(Rect(0, 0, 10, 10).intersection(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5));
}

TEST(Geometry, NegativeSizesAreStandardised) {
    // The x range runs from 10 - 4 = 6 to 10 and the y range from 10 - 6 = 4 to 10.
    Rect r(10, 10, -4, -6);
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxY(), 10);
    EXPECT_EQ(r.standardized(), Rect(6, 4, 4, 6));
}

TEST(Geometry, ContainmentIsHalfOpen) {
    Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(qv::Point{0, 0}));
    EXPECT_FALSE(r.contains(qv::Point{10, 5}));
    EXPECT_FALSE(r.contains(qv::Point{5, 10}));
}

TEST(Geometry, InsetPastEmptyIsNullAndUnionIgnoresNull) {
    // Six off both sides leaves a width of 10 - 12 = -2, which must give null and not be
    // standardised into a rectangle 2 wide.
    EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(6, 0).isNull());
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4));
    EXPECT_EQ(Rect::null().unionWith(Rect(1, 2, 3, 4)), Rect(1, 2, 3, 4));
    EXPECT_EQ(Rect(0, 0, 1, 1).unionWith(Rect(5, 5, 1, 1)), Rect(0, 0, 6, 6));
}
