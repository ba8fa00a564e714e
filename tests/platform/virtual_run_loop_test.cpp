/*
 * Checks a run loop whose clock moves only when a test moves it, so due times can be asserted to
 * the tick without sleeping. A typical test posts closures or makes timers and display links, then
 * calls `advance` or `runUntilIdle` and compares what ran with what was due. The closures record
 * into locals captured by reference. Where a second thread takes part, the shared values are
 * atomic or the thread is joined before they are read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/virtual_run_loop.h"

using qv::sim::VirtualRunLoop;

TEST(VirtualRunLoop, StartsFarFromZeroAndAdvancesOnlyWhenAsked) {
    VirtualRunLoop loop;
    EXPECT_GE(loop.mediaTime(), 1000.0);
    const double t0 = loop.mediaTime();
    // Draining the queue must leave the clock untouched, so the next check is exact, while the one
    // after `advance` allows for rounding in the sum.
    loop.runUntilIdle();
    EXPECT_EQ(loop.mediaTime(), t0);
    loop.advance(1.5);
    EXPECT_DOUBLE_EQ(loop.mediaTime(), t0 + 1.5);
}

TEST(VirtualRunLoop, FiresDelayedWorkInDueThenPostingOrderAndHonoursCancellation) {
    VirtualRunLoop loop;
    std::string order;
    loop.asyncAfter(0.2, [&] { order += "c"; });
    loop.asyncAfter(0.1, [&] { order += "a"; });
    loop.asyncAfter(0.1, [&] { order += "b"; });
    // Due at 0.15, between the others, so without the cancellation the final order would read
    // "0abXc".
    auto cancelled = loop.asyncAfter(0.15, [&] { order += "X"; });
    loop.async([&] { order += "0"; });
    cancelled->cancel();
    // Stops short of the first delay, so only the `async` closure has run. The second advance
    // brings the total to 0.25, past the last due time of 0.2.
    loop.advance(0.05);
    EXPECT_EQ(order, "0");
    loop.advance(0.2);
    EXPECT_EQ(order, "0abc");
}

TEST(VirtualRunLoop, WorkPostedDuringAdvanceRunsAtItsOwnTime) {
    VirtualRunLoop loop;
    double firedAt = 0;
    const double t0 = loop.mediaTime();
    // The inner closure is posted while `advance` is under way and the clock stands at t0 + 0.1,
    // which makes it due at t0 + 0.4. If the clock jumped to the end before running due work, the
    // inner delay would count from t0 + 1.0 and `firedAt` would stay 0.
    loop.asyncAfter(0.1, [&] { loop.asyncAfter(0.3, [&] { firedAt = loop.mediaTime(); }); });
    loop.advance(1.0);
    EXPECT_DOUBLE_EQ(firedAt, t0 + 0.4);
}

TEST(VirtualRunLoop, RepeatingTimerTicksEachIntervalUntilInvalidated) {
    VirtualRunLoop loop;
    int ticks = 0;
    auto timer = loop.scheduleRepeating(2.0, qv::RunLoopMode::Common, [&] { ++ticks; });
    loop.advance(1.9);
    EXPECT_EQ(ticks, 0);
    // 1.9 + 4.2 = 6.1, which passes the due times 2, 4 and 6. The first advance alone falls just
    // short of 2.
    loop.advance(4.2);
    EXPECT_EQ(ticks, 3);
    timer->invalidate();
    loop.advance(10);
    EXPECT_EQ(ticks, 3);
}

TEST(VirtualRunLoop, DefaultModeTimersPauseWhileTrackingCommonModeOnesDoNot) {
    VirtualRunLoop loop;
    int defaultTicks = 0, commonTicks = 0;
    // Both handles are kept in locals although nothing reads them again: a timer stops when its
    // handle is destroyed, as `DestroyedTimerNeverFires` checks.
    auto a = loop.scheduleRepeating(1.0, qv::RunLoopMode::Default, [&] { ++defaultTicks; });
    auto b = loop.scheduleRepeating(1.0, qv::RunLoopMode::Common, [&] { ++commonTicks; });
    loop.setTracking(true);
    loop.advance(3.5);
    EXPECT_EQ(defaultTicks, 0);
    EXPECT_EQ(commonTicks, 3);
    loop.setTracking(false);
    // The default-mode timer was held back at 1, 2 and 3, yet this small step yields one tick, not
    // three: missed ticks collapse into a single late one. The clock now stands at 3.51, so the
    // tick regularly due at 4 is not involved.
    loop.advance(0.01);
    EXPECT_EQ(defaultTicks, 1);
}

TEST(VirtualRunLoop, DestroyedTimerNeverFires) {
    VirtualRunLoop loop;
    int ticks = 0;
    {
        auto t = loop.scheduleRepeating(0.5, qv::RunLoopMode::Common, [&] { ++ticks; });
    }
    loop.advance(2);
    EXPECT_EQ(ticks, 0);
}

TEST(VirtualRunLoop, DisplayLinkTicksAtTheDisplayRefreshWhileRunning) {
    VirtualRunLoop loop;
    loop.setRefreshInterval(7, 0.01);
    int ticks = 0;
    auto link = loop.makeDisplayLink(7, [&](double) { ++ticks; });
    ASSERT_TRUE(link);
    loop.advance(0.1);
    EXPECT_EQ(ticks, 0);
    link->start();
    // The extra 0.0005 keeps rounding in repeated sums of 0.01 from losing the tenth tick, and
    // still ends well before an eleventh at 0.11.
    loop.advance(0.1005);
    EXPECT_EQ(ticks, 10);
    link->stop();
    loop.advance(0.1);
    EXPECT_EQ(ticks, 10);
    // Once links are unavailable the factory returns null instead of a link that never ticks, so a
    // caller has to test the result.
    loop.setDisplayLinksAvailable(false);
    EXPECT_EQ(loop.makeDisplayLink(7, [](double) {}), nullptr);
}

TEST(VirtualRunLoop, ADisplayLinkThatOutlivesItsLoopNoLongerStarts) {
    std::unique_ptr<qv::DisplayLink> link;
    {
        VirtualRunLoop loop;
        link = loop.makeDisplayLink(1, [](double) {});
        ASSERT_TRUE(link);
    }
    link->start();  // reaching the destroyed loop here would be a use after free
    EXPECT_FALSE(link->isRunning());
    // No expectation follows these two calls: that they return at all, with the loop gone, is the
    // check.
    link->stop();
    link->invalidate();
}

TEST(VirtualRunLoop, WorkPostedFromAnotherThreadRunsOnTheNextTurn) {
    VirtualRunLoop loop;
    int ran = 0;
    // The thread only posts. The increment happens on the main thread inside `runUntilIdle`, after
    // the join, so a plain int is enough.
    std::thread t([&] { loop.async([&] { ++ran; }); });
    t.join();
    EXPECT_EQ(ran, 0);
    loop.runUntilIdle();
    EXPECT_EQ(ran, 1);
}

// The trackpad's frames arrive on their own thread and ask for the time while the main thread moves the
// clock (a data race the thread sanitizer reports on a plain field).
TEST(VirtualRunLoop, TheClockCanBeReadFromAnotherThreadWhileItAdvances) {
    VirtualRunLoop loop;
    std::atomic<bool> done{false};
    std::atomic<bool> ordered{true};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        double last = 0;
        while (!done.load()) {
            const double media = loop.mediaTime();
            const double wall = loop.absoluteTime();
            if (media < last || media < VirtualRunLoop::kStartTime || wall < VirtualRunLoop::kStartAbsoluteTime)
                ordered = false;
            last = media;
            ++reads;
        }
    });
    // Both threads run at once for a while, however busy the machine.
    while (reads.load() == 0) std::this_thread::yield();
    // Takes at least 1000 steps and goes on until the reader has made 100 reads, so the overlap
    // does not depend on how the threads are scheduled.
    for (int i = 0; i < 1000 || reads.load() < 100; ++i) {
        loop.advance(0.001);
        // A shift of zero exercises the wall clock's setter alongside the reader without ever
        // taking it below the start value the reader checks against.
        loop.shiftWallClock(0.0);
        if (i % 64 == 0) std::this_thread::yield();
    }
    done = true;
    reader.join();
    EXPECT_TRUE(ordered.load()) << "the media clock went back or read a value it never held";
    // Steps of 0.001 add up to 1.0 only approximately, hence the margin. Steps beyond the first
    // 1000 only push the clock further, so this is a lower bound.
    EXPECT_GE(loop.mediaTime(), VirtualRunLoop::kStartTime + 1.0 - 1e-6);
}

// Work off the main thread runs on a thread of its own, in the order given, and what it hands back runs on the
// main queue at the virtual moment the work was asked for, before anything due later: a test on the virtual
// clock sees the same every run.
TEST(VirtualRunLoop, WorkOffTheMainThreadRunsInTurnOnAWorkerAndItsPostsComeAtTheMomentAsked) {
    VirtualRunLoop loop;
    const std::thread::id main = std::this_thread::get_id();
    std::atomic<bool> offMain{true};
    std::string order;  // main thread only
    std::vector<double> arrivedAt;
    for (int i = 0; i < 3; ++i)
        loop.runOffMain([&loop, &offMain, &order, &arrivedAt, main, i]() -> std::function<void()> {
            // This outer part runs on the worker and touches only the atomic. The closure it
            // returns runs on the main thread, which is why that one may use the plain string and
            // vector.
            if (std::this_thread::get_id() == main) offMain = false;
            return [&loop, &order, &arrivedAt, i] {
                order += std::to_string(i);
                arrivedAt.push_back(loop.mediaTime());
            };
        });
    const double asked = loop.mediaTime();
    loop.asyncAfter(0.1, [&order] { order += "later"; });
    loop.advance(0.5);
    EXPECT_TRUE(offMain);
    EXPECT_EQ(order, "012later");
    EXPECT_EQ(arrivedAt, std::vector<double>(3, asked));
}
