// The simulated application's echo of accessibility writes: late, repeated, and only for changes that a
// write caused.

#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"

using namespace qv;
using namespace qv::sim;

namespace {

TEST(SimWriteEcho, WritesAreReportedLateAndTwiceWhileUserChangesAreNot) {
    VirtualRunLoop loop;
    SimDesktop desktop{loop};
    AppSpec spec;
    WindowSpec w;
    w.frame = Rect(100, 100, 600, 400);
    spec.windows = {w};
    const int32_t pid = desktop.addApp(spec);
    const uint32_t window = desktop.windowsOf(pid).front();
    // Drains the setup first. The times expected below, 0.4 and 0.5, count from kStartTime, so
    // they hold only while nothing moves the virtual clock before the write.
    loop.runUntilIdle();
    // The values act as a first delay of 0.4 s, two reports, and 0.1 s between them, which gives
    // the reports at 0.4 and 0.5 checked below.
    desktop.setWriteEcho(pid, {0.4, 2, 0.1});
    std::vector<double> moves;
    std::unique_ptr<AXObserver> observer;
    ASSERT_EQ(desktop.accessibility().createObserver(
                  pid,
                  [&](AXElement, const std::string& name) {
                      if (name == "AXWindowMoved") moves.push_back(loop.mediaTime() - VirtualRunLoop::kStartTime);
                  },
                  observer),
              ax::kSuccess);
    observer->addNotification(desktop.windowElement(window), "AXWindowMoved");

    desktop.accessibility().setAttributeValue(desktop.windowElement(window), "AXPosition", AXValue(Point{200, 200}));
    loop.advance(0.39);
    EXPECT_TRUE(moves.empty()) << "not before the echo delay";
    loop.advance(0.5);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_NEAR(moves[0], 0.4, 1e-9);
    EXPECT_NEAR(moves[1], 0.5, 1e-9);

    moves.clear();
    // The two advances have brought the clock to 0.39 + 0.5 = 0.89. The user's move must carry
    // that same time, with neither the delay nor the repeat of a write.
    const double before = loop.mediaTime() - VirtualRunLoop::kStartTime;
    desktop.userMoveWindow(window, Point{300, 300});
    loop.runUntilIdle();
    ASSERT_EQ(moves.size(), 1u) << "the user's own moves are reported once, at once";
    EXPECT_NEAR(moves[0], before, 1e-9);
}

}  // namespace
