#include "platform/shared/monitor_points.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

TEST(MonitorPointsTest, MonitorsOfOtherScalesTouchInPointsWhereTheirPixelsTouch) {
    struct Case {
        const char* name;
        std::vector<ScaledMonitor> monitors;
        std::vector<Rect> points;
    };
    const Case cases[] = {
        {"one at twice the scale", {{Rect(0, 0, 1920, 1080), 2}}, {Rect(0, 0, 960, 540)}},
        {"a 1x laptop left of a 2x monitor, taller",
         {{Rect(0, 0, 1280, 800), 1}, {Rect(1280, 0, 3840, 2160), 2}},
         {Rect(0, 0, 1280, 800), Rect(1280, 0, 1920, 1080)}},
        {"the 2x monitor primary, the 1x one on its left",
         {{Rect(1280, 0, 3840, 2160), 2}, {Rect(0, 0, 1280, 800), 1}},
         {Rect(640, 0, 1920, 1080), Rect(-640, 0, 1280, 800)}},
        {"a 1.5x monitor below a 1x one, offset along the edge",
         {{Rect(0, 0, 1920, 1080), 1}, {Rect(300, 1080, 1920, 1080), 1.5}},
         {Rect(0, 0, 1920, 1080), Rect(300, 1080, 1280, 720)}},
        {"three in a row, the last touching only the middle one",
         {{Rect(0, 0, 1000, 1000), 1}, {Rect(1000, 0, 2000, 2000), 2}, {Rect(3000, 0, 1500, 1500), 1.5}},
         {Rect(0, 0, 1000, 1000), Rect(1000, 0, 1000, 1000), Rect(2000, 0, 1000, 1000)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MonitorPoints units(c.monitors);
        ASSERT_EQ(units.size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) EXPECT_EQ(units.pointsOf(i), c.points[i]) << "monitor " << i;
    }
}

TEST(MonitorPointsTest, AFrameKeepsItsMonitorsPointsBothWays) {
    const MonitorPoints units({{Rect(0, 0, 1280, 800), 1}, {Rect(1280, 0, 3840, 2160), 2}});
    // Mostly on the 2x monitor: measured in its points, though it reaches onto the other.
    const Rect pixels(1200, 100, 800, 600);
    const Rect points = units.toPoints(pixels);
    EXPECT_EQ(points, Rect(1240, 50, 400, 300));
    EXPECT_EQ(units.toPixels(points), pixels);
    EXPECT_EQ(units.scaleAtPixels(pixels), 2);
    // The same size in points on the other monitor is as many pixels as points.
    EXPECT_EQ(units.toPixels(Rect(100, 100, 400, 300)), Rect(100, 100, 400, 300));
    // A point on each side of the seam.
    EXPECT_EQ(units.toPoints(Point{1279, 10}), (Point{1279, 10}));
    EXPECT_EQ(units.toPoints(Point{1282, 10}), (Point{1281, 5}));
    EXPECT_EQ(units.toPixels(Point{1281, 5}), (Point{1282, 10}));
    // Off every monitor: by the nearest one.
    EXPECT_EQ(units.toPoints(Rect(6000, 0, 200, 200)), Rect(3640, 0, 100, 100));
}

TEST(MonitorPointsTest, TilesOnWholePointsAtOneAndAHalfMeetOnTheSameFractionOfAPixel) {
    const MonitorPoints units({{Rect(0, 0, 1920, 1080), 1.5}});
    // Two tiles meeting at 427 points: one edge for both, at 640.5 pixels, which the write rounds once.
    const Rect left = units.toPixels(Rect(5, 5, 422, 700));
    const Rect right = units.toPixels(Rect(427, 5, 422, 700));
    EXPECT_EQ(left.maxX(), right.minX());
    EXPECT_EQ(right.minX(), 640.5);
    // Whole pixels read back are within a point of what was asked.
    const Rect back = units.toPoints(Rect(8, 8, 633, 1050));
    EXPECT_LT(std::abs(back.minX() - 5), 1);
    EXPECT_LT(std::abs(back.width() - 422), 1);
}

TEST(MonitorPointsTest, WithoutMonitorsOrScalesAPointIsAPixel) {
    const MonitorPoints none;
    EXPECT_EQ(none.toPoints(Rect(3, 4, 5, 6)), Rect(3, 4, 5, 6));
    EXPECT_EQ(none.toPixels(Point{7, 8}), (Point{7, 8}));
    const MonitorPoints unscaled({{Rect(0, 0, 800, 600), 1}, {Rect(800, 0, 800, 600), 0}});
    EXPECT_EQ(unscaled.pointsOf(1), Rect(800, 0, 800, 600));
}

}  // namespace
}  // namespace qv
