/*
 * Feeds tap times to a tap series to pin when it fires and what a pause or a firing leaves behind,
 * then checks how two flags choose the header's status.
 */
#include <gtest/gtest.h>

#include <vector>

#include "panel/app_header.h"

namespace qv::panel {
namespace {

// The series is the caller's, so its count carries over from one call to the next.
int fires(const std::vector<double>& taps, LogoTapSeries& series) {
    int n = 0;
    for (double t : taps) n += series.tap(t) ? 1 : 0;
    return n;
}

TEST(LogoTaps, FiveQuickTapsFireOnceAndStartOver) {
    LogoTapSeries series;
    EXPECT_EQ(fires({0, 0.5, 1.0, 1.5, 2.0}, series), 1);
    EXPECT_EQ(series.count(), 0);
    EXPECT_FALSE(series.lastTap());
}

TEST(LogoTaps, APauseStartsANewSeries) {
    LogoTapSeries series;
    EXPECT_EQ(fires({0, 0.1, 0.2, 0.3, 1.0}, series), 0);  // 0.7 s pause before the fifth
    EXPECT_EQ(series.count(), 1);
    // The tap at 1.0 already counts as the first, so four more make five.
    EXPECT_EQ(fires({1.1, 1.2, 1.3, 1.4}, series), 1);
}

TEST(LogoTaps, AGapOfExactlyTheLimitContinues) {
    LogoTapSeries exact;
    EXPECT_EQ(fires({1.0, 1.6, 2.2, 2.8}, exact), 0);
    // In doubles 3.4 - 2.8 comes out slightly above 0.6, so a bare comparison with 0.6 would break
    // the series here.
    EXPECT_TRUE(exact.tap(3.4));
    LogoTapSeries late;
    EXPECT_EQ(fires({1.0, 1.6, 2.2, 2.8}, late), 0);
    EXPECT_FALSE(late.tap(3.401));
}

// A false first flag decides alone; the second matters only once the first is true.
TEST(HeaderStatus, Table) {
    EXPECT_EQ(headerStatus(false, true).englishDefault, "Permission Required");
    EXPECT_TRUE(headerStatus(false, false).permissionMissing);
    EXPECT_EQ(headerStatus(true, true).key, "header.status.active");
    EXPECT_EQ(headerStatus(true, true).englishDefault, "Active");
    EXPECT_EQ(headerStatus(true, false).key, "header.status.paused");
    EXPECT_EQ(headerStatus(true, false).englishDefault, "Paused");
}

}  // namespace
}  // namespace qv::panel
