/*
 * Runs a table of rectangle pairs through the tolerant comparison, each in both orders.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/rect_comparison.h"

using qv::Rect;

TEST(RectComparison, Cases) {
    struct Case {
        Rect a, b;
        double tolerance;
        bool equal;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The tolerance is inclusive, so a 0.5 shift passes at 0.5 and fails at 0.4. NaN equals
    // nothing, even at 1000. Negative sizes are normalised first: (10, 10, -4, -6) covers the same
    // area as (6, 4, 4, 6).
    const Case cases[] = {
        {Rect(0, 0, 100, 100), Rect(0.5, 0, 100, 100), 0.5, true},
        {Rect(0, 0, 100, 100), Rect(0.5, 0, 100, 100), 0.4, false},
        {Rect(0, 0, 100, 100), Rect(0, 0, 102, 100), 1, false},
        {Rect(0, 0, 100, 100), Rect(nan, 0, 100, 100), 1000, false},
        {Rect(0, 0, 100, 100), Rect(0, 0, 100, 100), 0, true},
        {Rect(10, 10, -4, -6), Rect(6, 4, 4, 6), 0, true},
        {Rect(0, 0, 100, 100), Rect(0, 0, 100, 100.0001), 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qv::approximatelyEquals(c.a, c.b, c.tolerance), c.equal)
            << qv::describe(c.a) << " vs " << qv::describe(c.b);
        EXPECT_EQ(qv::approximatelyEquals(c.b, c.a, c.tolerance), c.equal) << "not symmetric";
    }
}
