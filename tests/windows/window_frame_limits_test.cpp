/*
 * Checks the helpers that turn stored settings and computed rectangles into values that can be
 * used for window frames. Fractions and gaps are clamped to a range, with NaN and infinity among
 * the inputs, and sides are raised to a minimum of one point. The tests call the functions
 * directly and need no desktop or window manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "windows/window_frame_limits.h"

namespace qv::window_limits {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct FractionCase {
    double stored;
    double used;
};

TEST(WindowFrameLimits, FractionsAreHeldToTheUnitRange) {
    const FractionCase cases[] = {
        {0.8, 0.8},
        {1.0, 1.0},
        {0.2, 0.2},
        {5.0, 1.0},
        {kInf, 1.0},
        {0.0, kMinimumFraction},
        {-0.5, kMinimumFraction},
        {-kInf, kMinimumFraction},
        {0.01, kMinimumFraction},
        {kNaN, 1.0},
    };
    // NaN never compares equal, so that row passes only because usableFraction replaces NaN with
    // 1.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(usableFraction(c.stored), c.used) << "stored " << c.stored;
}

struct GapCase {
    double stored;
    Rect visible;
    double used;
};

// The upper limit is half the shorter side less one point: 875 / 2 - 1 = 436.5 in landscape and
// 800 / 2 - 1 = 399 in portrait. For a 1 by 1 frame that would be negative, so the gap is 0.
TEST(WindowFrameLimits, GapsAreNonNegativeAndBelowHalfTheShorterSide) {
    const Rect landscape(0, 25, 1440, 875);
    const Rect portrait(0, 25, 800, 1255);
    const GapCase cases[] = {
        {12, landscape, 12},     {0, landscape, 0},         {-8, landscape, 0},
        {kNaN, landscape, 0},    {436.5, landscape, 436.5},  // exactly the largest gap that still leaves 1 pt on each side
        {437, landscape, 436.5}, {5000, landscape, 436.5},  {kInf, landscape, 436.5},
        {450, portrait, 399},    {3, Rect(0, 0, 1, 1), 0},  // no room at all
    };
    for (const auto& c : cases) {
        const double g = usableGap(c.stored, c.visible);
        EXPECT_DOUBLE_EQ(g, c.used) << "stored " << c.stored;
        // Insetting both sides of the shorter axis always leaves something.
        const double shorter = std::min(c.visible.width(), c.visible.height());
        if (shorter >= 2) {
            EXPECT_GE(shorter - 2 * g, kMinimumWrittenSide);
        }
    }
}

TEST(WindowFrameLimits, WrittenSidesNeverFallBelowOnePoint) {
    EXPECT_EQ(withMinimumSide(Rect(10, 20, 0, -40)), Rect(10, 20, 1, 1));
    EXPECT_EQ(withMinimumSide(Rect(10, 20, 0.5, 300)), Rect(10, 20, 1, 300));
    EXPECT_EQ(withMinimumSide(Rect(10, 20, 640, 480)), Rect(10, 20, 640, 480));
    // Argument order matters for a NaN side: std::max(NaN, 1.0) returns NaN, while std::max(1.0,
    // NaN) returns 1.
    const Size s = atLeastMinimumSide({kNaN, 2});
    EXPECT_EQ(s.width, kMinimumWrittenSide);
    EXPECT_EQ(s.height, 2);
}

}  // namespace
}  // namespace qv::window_limits
