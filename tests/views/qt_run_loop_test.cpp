/*
 * Exercises QtRunLoop on the real Qt event loop and the real clock. A test schedules callbacks
 * that record into its local variables, then lets waitUntil process events until the record shows
 * they ran, or pump process events for a fixed time to show that nothing more happens. Because a
 * loaded machine can run work late, timing is checked against lower bounds with a millisecond of
 * slack, and order is preferred to elapsed time. The callbacks hold locals by reference, so a test
 * waits for its work or stops it before it returns.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/qt/qt_run_loop.h"
#include "qt_test_support.h"

namespace qv::qt {
namespace {

using test::pump;
using test::waitUntil;

class QtRunLoopTest : public ::testing::Test {
protected:
    // Events can be processed only once a QApplication exists; repeated calls return the same one,
    // while loop is built anew for each test.
    void SetUp() override { test::qtApp(); }
    QtRunLoop loop;
};

TEST_F(QtRunLoopTest, PostedWorkRunsLaterInPostingOrder) {
    std::vector<int> ran;
    // The index is captured by value because the callbacks run after this for statement has ended.
    for (int i = 1; i <= 3; ++i) loop.async([&ran, i] { ran.push_back(i); });
    EXPECT_TRUE(ran.empty()) << "posted work must not run inside async()";
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(QtRunLoopTest, WorkPostedFromAnotherThreadRunsOnTheMainThread) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> ran;
    std::thread::id ranOn;
    std::thread poster([&] {
        for (int i = 0; i < 50; ++i)
            loop.async([&, i] {
                ran.push_back(i);
                ranOn = std::this_thread::get_id();
            });
    });
    // Joining first means all 50 items are queued before the main thread processes events, so ran
    // and ranOn need no lock: the poster thread only posts, and the callbacks touch them
    // afterwards.
    poster.join();
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 50; }));
    EXPECT_EQ(ranOn, mainThread);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[i], i);
}

TEST_F(QtRunLoopTest, DelayedWorkRunsByDeadlineThenPostingOrderAndNotEarly) {
    std::vector<std::pair<std::string, double>> ran;
    const double start = loop.mediaTime();
    // The name is copied into the returned callback, since the parameter is gone by the time it
    // runs; ran, loop and start outlive it and stay references.
    auto record = [&](std::string name) { return [&, name] { ran.emplace_back(name, loop.mediaTime() - start); }; };
    // Posted as b, a, c, now with delays 0.06, 0.02, 0.06 and 0, these must run as now, a, b, c:
    // the delay decides first, and b precedes c because it was posted first.
    loop.asyncAfter(0.06, record("b"));
    loop.asyncAfter(0.02, record("a"));
    loop.asyncAfter(0.06, record("c"));
    loop.asyncAfter(0, record("now"));
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 4; }));
    ASSERT_EQ(ran[0].first, "now");
    EXPECT_EQ(ran[1].first, "a");
    EXPECT_EQ(ran[2].first, "b");
    EXPECT_EQ(ran[3].first, "c");
    EXPECT_GE(ran[1].second, 0.02 - 1e-3);
    EXPECT_GE(ran[2].second, 0.06 - 1e-3);
}

TEST_F(QtRunLoopTest, CancelledWorkNeverRunsAndCancellingAfterTheStartChangesNothing) {
    bool cancelledRan = false, sentinel = false, selfCancellingFinished = false;
    WorkItemHandle cancelled = loop.asyncAfter(0.01, [&] { cancelledRan = true; });
    // Declared before the call so that the callback can reach its own handle, which is assigned by
    // the time the event loop runs it.
    WorkItemHandle self;
    self = loop.asyncAfter(0.01, [&] {
        self->cancel();
        selfCancellingFinished = true;
    });
    // Due well after the two items at 0.01, so once it has run, the cancelled item has had its
    // turn and its absence means something.
    loop.asyncAfter(0.05, [&] { sentinel = true; });
    cancelled->cancel();
    ASSERT_TRUE(waitUntil([&] { return sentinel; }));
    EXPECT_FALSE(cancelledRan);
    EXPECT_TRUE(selfCancellingFinished);
}

TEST_F(QtRunLoopTest, RepeatingTimerTicksEveryIntervalUntilInvalidatedOrDestroyed) {
    const double start = loop.mediaTime();
    std::vector<double> ticks;
    auto timer = loop.scheduleRepeating(0.03, RunLoopMode::Common, [&] { ticks.push_back(loop.mediaTime() - start); });
    EXPECT_DOUBLE_EQ(timer->interval(), 0.03);
    ASSERT_TRUE(waitUntil([&] { return ticks.size() >= 3; }));
    // Never early: the n-th tick falls due n intervals after scheduling (a late one is not made up twice).
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_GE(ticks[i], 0.03 * (i + 1) - 1e-3) << "tick " << i;

    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    const size_t atInvalidate = ticks.size();
    // Four intervals of 0.03 s pass here, enough for a timer still alive to show itself.
    pump(120);
    EXPECT_EQ(ticks.size(), atInvalidate);

    int other = 0;
    auto second = loop.scheduleRepeating(0.01, RunLoopMode::Common, [&] { ++other; });
    ASSERT_TRUE(waitUntil([&] { return other >= 1; }));
    // Dropping the owning pointer must stop the ticks just as invalidate() does.
    second.reset();
    const int atDestroy = other;
    pump(80);
    EXPECT_EQ(other, atDestroy);
}

TEST_F(QtRunLoopTest, ATimerMayDestroyItselfFromItsOwnTick) {
    int ticks = 0;
    std::unique_ptr<Timer> timer;
    timer = loop.scheduleRepeating(0.01, RunLoopMode::Common, [&] {
        ++ticks;
        // This destroys the timer while its callback is still on the stack, so the count is raised
        // first and nothing is touched afterwards.
        timer.reset();
    });
    ASSERT_TRUE(waitUntil([&] { return ticks == 1; }));
    pump(60);
    EXPECT_EQ(ticks, 1);
}

TEST_F(QtRunLoopTest, DefaultModeTimersPauseWhileTrackingAndMakeUpOneTickAfter) {
    // Work runs in the order it falls due, so entries of the test's own mark how far the schedule got,
    // however late a busy machine runs it.
    std::vector<double> defaultTicks;
    int commonTicks = 0;
    auto defaultTimer =
        loop.scheduleRepeating(0.2, RunLoopMode::Default, [&] { defaultTicks.push_back(loop.mediaTime()); });
    auto commonTimer = loop.scheduleRepeating(0.02, RunLoopMode::Common, [&] { ++commonTicks; });

    loop.setTracking(true);
    EXPECT_TRUE(loop.isTracking());
    bool pastTwoTicks = false;
    // At 0.45 s the default-mode timer has fallen due twice, at 0.2 and 0.4, so an empty
    // defaultTicks shows it was held back and not merely early.
    loop.asyncAfter(0.45, [&] { pastTwoTicks = true; });
    ASSERT_TRUE(waitUntil([&] { return pastTwoTicks && commonTicks >= 5; }))
        << "common-mode timers keep ticking while tracking (" << commonTicks << " ticks)";
    EXPECT_TRUE(defaultTicks.empty()) << "a default-mode timer must not tick while tracking";

    // Read before tracking ends, so a made-up tick cannot carry an earlier time.
    const double end = loop.mediaTime();
    loop.setTracking(false);
    bool marker = false;
    size_t ticksAtMarker = 0;
    loop.asyncAfter(0, [&] {
        marker = true;
        // The count is taken inside the marker, so ticks that arrive after it cannot pass for the
        // made-up one.
        ticksAtMarker = defaultTicks.size();
    });
    ASSERT_TRUE(waitUntil([&] { return marker; }));
    ASSERT_GE(ticksAtMarker, 1u) << "the missed tick is made up as soon as tracking ends, ahead of later work";
    EXPECT_GE(defaultTicks[0], end);
}

TEST_F(QtRunLoopTest, DueWorkKeepsRunningInsideANestedEventLoop) {
    // A menu runs its own event loop inside a callback of the main queue; the schedule must go on.
    bool innerRan = false;
    loop.asyncAfter(0.0, [&] {
        QEventLoop nested;
        loop.asyncAfter(0.02, [&] {
            innerRan = true;
            nested.quit();
        });
        QTimer::singleShot(60000, &nested, &QEventLoop::quit);  // only if the schedule stopped
        // The outer callback stays on the stack until the inner one quits this loop, so the inner
        // one has to be dispatched from within it. waitUntil cannot time out meanwhile, which is
        // why the fallback timer is needed.
        nested.exec();
    });
    ASSERT_TRUE(waitUntil([&] { return innerRan; }));
}

TEST_F(QtRunLoopTest, DisplayLinkTicksAtTheDisplaysIntervalWithMediaTimestamps) {
    loop.setRefreshInterval(7, 0.04);
    std::vector<double> stamps;
    auto link = loop.makeDisplayLink(7, [&](double t) { stamps.push_back(t); });
    ASSERT_NE(link, nullptr);
    pump(100);
    EXPECT_TRUE(stamps.empty()) << "a link does not tick before start()";

    const double start = loop.mediaTime();
    link->start();
    EXPECT_TRUE(link->isRunning());
    ASSERT_TRUE(waitUntil([&] { return stamps.size() >= 3; }));
    EXPECT_LE(stamps.back(), loop.mediaTime());
    // Frames fall due at 0.04, 0.08 and 0.12 s after start(), not after the link was made.
    for (size_t i = 0; i < stamps.size(); ++i) EXPECT_GE(stamps[i], start + 0.04 * (i + 1) - 1e-3) << "frame " << i;

    link->stop();
    const size_t atStop = stamps.size();
    pump(120);
    EXPECT_EQ(stamps.size(), atStop);

    link->start();
    ASSERT_TRUE(waitUntil([&] { return stamps.size() > atStop; })) << "start() resumes a stopped link";

    link->invalidate();
    // Unlike stop(), invalidate() is final: a later start() leaves the link idle.
    link->start();
    EXPECT_FALSE(link->isRunning());
    const size_t atInvalidate = stamps.size();
    pump(120);
    EXPECT_EQ(stamps.size(), atInvalidate);
}

TEST_F(QtRunLoopTest, AWatchedDescriptorIsReadOnTheMainQueueEachTimeItHasSomething) {
    int ends[2];
    // Non-blocking ends let the read loop in the callback finish when the pipe is empty; a
    // blocking read would hang the main thread there.
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    std::string read;
    auto watch = loop.watchReadable(ends[0], [&] {
        char c;
        while (::read(ends[0], &c, 1) == 1) read += c;
    });
    ASSERT_TRUE(watch);
    for (const std::string& sent : {std::string("a"), std::string("ab")}) {
        // Just the last character is sent, "a" and then "b", so read grows to "a" and "ab"; the
        // second round shows the watch fires again after being drained.
        ASSERT_EQ(::write(ends[1], &sent.back(), 1), 1);
        EXPECT_TRUE(waitUntil([&] { return read == sent; })) << read;
    }
    // The watch goes before its descriptor is closed, so the loop never watches a closed or reused
    // number.
    watch.reset();
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST_F(QtRunLoopTest, DisplayLinksCanBeUnavailable) {
    loop.setDisplayLinksAvailable(false);
    // Callers get null when links are unavailable and must check for it.
    EXPECT_EQ(loop.makeDisplayLink(1, [](double) {}), nullptr);
}

TEST_F(QtRunLoopTest, ClocksAreMonotonicFarFromZeroAndWallClockCountsFrom2001) {
    const double a = loop.mediaTime();
    pump(20);
    const double b = loop.mediaTime();
    EXPECT_GE(a, QtRunLoop::kMediaTimeOrigin);
    EXPECT_GT(b, a);
    const double expected = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kSecondsFrom1970To2001;
    // The tolerance covers the gap between the two clock readings.
    EXPECT_NEAR(loop.absoluteTime(), expected, 2.0);
}

}  // namespace
}  // namespace qv::qt
