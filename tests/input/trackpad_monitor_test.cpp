// The trackpad monitor: the frame summary, the tap and swipe recogniser, the device lifecycle on the
// simulated multitouch framework, and the lock shared with the mouse tap.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "input/trackpad_monitor.h"
#include "platform/log.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::test {
namespace {

// Flattens the three callbacks into one list of strings, so a test compares which gestures fired,
// how often and in what order with a single equality. The lambdas capture the recorder's address,
// so it must not be copied or moved once attached.
struct TrackpadRecorder {
    std::vector<std::string> events;
    void attach(TrackpadMonitor& m) {
        m.onFingerTap = [this](int64_t n) { events.push_back("tap" + std::to_string(n)); };
        m.onThreeFingerSwipeDown = [this] { events.push_back("swipe3"); };
        m.onFourFingerSwipeDown = [this] { events.push_back("swipe4"); };
    }
};

// The recogniser driven frame by frame on the virtual clock.
class TrackpadRecogniser : public ::testing::Test {
protected:
    sim::VirtualRunLoop loop;
    // The two null arguments are the slots in which TrackpadDevices passes the simulated framework
    // and the workspace notifications. With neither, frames arrive only through
    // handleContactFrame, on the test's own thread.
    std::shared_ptr<TrackpadMonitor> monitor = TrackpadMonitor::create(loop, nullptr, nullptr);
    TrackpadRecorder rec;

    void SetUp() override { rec.attach(*monitor); }
    void frame(int64_t n, double x = 0.5, double y = 0.5) { monitor->handleContactFrame(n, {x, y}); }
    // The clock moves first and the frame follows, so `seconds` is the gap since the previous
    // frame.
    void after(double seconds, int64_t n, double x = 0.5, double y = 0.5) {
        loop.advance(seconds);
        frame(n, x, y);
    }
    // Recognised gestures are delivered from the run loop, so it has to be drained before the list
    // is read. The exchange also empties the list, so each call returns only what fired since the
    // one before.
    std::vector<std::string> settle() {
        loop.runUntilIdle();
        return std::exchange(rec.events, {});
    }
};

using Events = std::vector<std::string>;

TEST_F(TrackpadRecogniser, TapNeedsThreeFingersWithinTheDurationAndTravel) {
    struct Case {
        const char* name;
        double duration, travel;
        int fingers;
        Events expected;
    } cases[] = {
        {"quick still three", 0.34, 0.08, 3, {"tap3"}},
        {"too long", 0.36, 0.0, 3, {}},
        {"travelled too far", 0.2, 0.09, 3, {}},
        {"two fingers", 0.1, 0.0, 2, {}},
        {"five fingers report five", 0.1, 0.0, 5, {"tap5"}},
    };
    for (const Case& c : cases) {
        frame(c.fingers, 0.5, 0.5);
        // The duration is split around the move: for 0.34 s the fingers reach their far point at
        // 0.17 s and lift at 0.34 s.
        after(c.duration / 2, c.fingers, 0.5 + c.travel, 0.5);
        after(c.duration / 2, 0);
        EXPECT_EQ(settle(), c.expected) << c.name;
        loop.advance(1);
    }
}

// Travel is measured per anchor, because the centroid jumps when a finger joins. Measured from the
// first anchor, the last position would be 0.85 - 0.5 = 0.35 away and the tap would be lost; with
// the new anchor the largest travel is 0.05.
TEST_F(TrackpadRecogniser, TapReportsThePeakAndMeasuresTravelFromEachNewAnchor) {
    frame(3, 0.5, 0.5);
    after(0.05, 3, 0.55, 0.5);  // 0.05 from the first anchor
    after(0.05, 4, 0.80, 0.5);  // the count changes: a new anchor, no travel
    after(0.05, 4, 0.85, 0.5);  // 0.05 from the new anchor
    after(0.05, 0);
    EXPECT_EQ(settle(), (Events{"tap4"}));

    // The new anchor must not wipe out earlier travel: the four-finger part stands still, but the
    // 0.09 from the three-finger part still rules out the tap.
    frame(3, 0.5, 0.5);
    after(0.05, 3, 0.59, 0.5);  // 0.09 before the count changes: the largest travel counts
    after(0.05, 4, 0.2, 0.2);
    after(0.05, 0);
    EXPECT_EQ(settle(), Events{});
}

TEST_F(TrackpadRecogniser, SwipeDownNeedsDistanceAndSteepness) {
    struct Case {
        const char* name;
        double down, drift;
        Events expected;
    } cases[] = {
        {"steep enough", 0.2, 0.12, {"swipe3"}},
        {"too much drift", 0.2, 0.14, {}},
        {"too short", 0.14, 0.0, {}},
    };
    for (const Case& c : cases) {
        frame(3, 0.5, 0.7);
        // Moving down lowers y, hence the subtraction.
        after(0.1, 3, 0.5 + c.drift, 0.7 - c.down);
        EXPECT_EQ(settle(), c.expected) << c.name;
        // The whole touch lasts 0.2 s, short enough for a tap, so only the swipe or the travel
        // keeps the lift from reporting one.
        after(0.1, 0);
        EXPECT_EQ(settle(), Events{}) << c.name << ": the lift after a swipe or a long move is no tap";
        loop.advance(1);
    }
}

// The three drops of 0.2, 0.3 and 0.3 are each long enough for a swipe, yet one touch may report
// only one.
TEST_F(TrackpadRecogniser, AfterASwipeNothingMoreUntilAllFingersLift) {
    frame(4, 0.5, 0.9);
    after(0.05, 4, 0.5, 0.7);
    after(0.05, 4, 0.5, 0.4);
    after(0.05, 4, 0.5, 0.1);
    EXPECT_EQ(settle(), (Events{"swipe4"}));
    after(0.05, 0);
    // The new touch starts at the same clock time as the lift, so it is the lift that allows
    // another swipe, not a waiting time.
    frame(4, 0.5, 0.9);
    after(0.05, 4, 0.5, 0.7);
    EXPECT_EQ(settle(), (Events{"swipe4"}));
}

// The ten steps add up to 0.7 in 2.6 s, far more than a swipe needs. They fire nothing because
// distance counts only from a recent baseline, and 0.14 is too short, as the table above shows.
TEST_F(TrackpadRecogniser, SlowSwipeNeverFiresBecauseTheBaselineMoves) {
    frame(3, 0.5, 0.9);
    for (int i = 1; i <= 10; ++i) after(0.26, 3, 0.5, 0.9 - 0.07 * i);  // 0.14 per 0.52 s
    EXPECT_EQ(settle(), Events{});
}

// The three remaining fingers drop by 0.5 in 0.05 s, which would be a swipe had the touch begun
// with three. Having held four earlier rules it out.
TEST_F(TrackpadRecogniser, FingersLiftingFromFourToThreeAreIgnored) {
    frame(4, 0.5, 0.9);
    after(0.05, 3, 0.5, 0.8);
    after(0.05, 3, 0.5, 0.3);
    EXPECT_EQ(settle(), Events{});
}

TEST_F(TrackpadRecogniser, FiveFingersBlockTheSwipeForTheRestOfTheTouch) {
    frame(5, 0.5, 0.9);
    after(0.05, 3, 0.5, 0.9);
    after(0.05, 3, 0.5, 0.3);
    EXPECT_EQ(settle(), Events{});
    after(0.05, 0);
    EXPECT_EQ(settle(), Events{});  // peak five but the touch travelled
    // The block ends with the touch: after the lift, three fingers dropping 0.4 fire as usual.
    frame(3, 0.5, 0.9);
    after(0.05, 3, 0.5, 0.5);
    EXPECT_EQ(settle(), (Events{"swipe3"}));
}

// With the first frame at 0 s, the reading at 0.03 s still includes the four fingers, while the
// one at 0.08 s has dropped them.
TEST_F(TrackpadRecogniser, PeakFingerCountCoversTheLastSeventyMilliseconds) {
    frame(4);
    after(0.03, 2);
    EXPECT_EQ(monitor->readLastFrame().recentPeakFingerCount, 4);
    after(0.05, 2);  // the four-finger sample is now 0.08 s old
    const auto reading = monitor->readLastFrame();
    EXPECT_EQ(reading.recentPeakFingerCount, 2);
    // Two-finger samples exist at 0.03 s and 0.08 s; on equal counts the timestamp is that of the
    // later one.
    EXPECT_EQ(reading.lastPeakTimestamp, loop.mediaTime());
}

TEST_F(TrackpadRecogniser, CallbacksUnsetWhenTheWorkRunsAreSkipped) {
    frame(3);
    after(0.1, 0);
    // The tap is already recognised and queued here. The callback is looked up when the queued
    // work runs, so clearing it now still prevents the call.
    monitor->onFingerTap = nullptr;
    EXPECT_EQ(settle(), Events{});
}

// ---- The frame summary --------------------------------------------------------------------------------

std::vector<uint8_t> records(const std::vector<std::tuple<int32_t, float, float>>& touches, size_t offset = 0) {
    // The 0xAB filler puts garbage rather than zeros into the bytes no field is written to, so a
    // read at a wrong offset shows up. A nonzero `offset` shifts every record.
    std::vector<uint8_t> bytes(offset + touches.size() * multitouch::kTouchRecordSize, 0xAB);
    for (size_t i = 0; i < touches.size(); ++i) {
        uint8_t* r = bytes.data() + offset + i * multitouch::kTouchRecordSize;
        auto [state, x, y] = touches[i];
        // Copied bytewise because an odd offset leaves the fields misaligned, where a store
        // through a cast pointer would be undefined.
        std::memcpy(r + multitouch::kStateOffset, &state, 4);
        std::memcpy(r + multitouch::kXOffset, &x, 4);
        std::memcpy(r + multitouch::kYOffset, &y, 4);
    }
    return bytes;
}

// States 1 and 6 count as touching; 0, 7 and -1 do not. The centroid is (0.2 + 0.4) / 2 = 0.3 and
// (0.4 + 0.8) / 2 = 0.6; the skipped touches at 0.9 would pull it away.
TEST(TrackpadFrameSummary, CountsTouchingStatesAndAveragesTheirPositions) {
    const auto bytes = records({{1, 0.2f, 0.4f}, {0, 0.9f, 0.9f}, {6, 0.4f, 0.8f}, {7, 0.9f, 0.9f}, {-1, 0.f, 0.f}});
    const auto s = TrackpadMonitor::summarizeContactFrame(bytes.data(), 5);
    EXPECT_EQ(s.fingers, 2);
    EXPECT_NEAR(s.centroid.x, 0.3, 1e-6);
    EXPECT_NEAR(s.centroid.y, 0.6, 1e-6);
}

TEST(TrackpadFrameSummary, ForeignInputIsReadDefensively) {
    const auto bytes = records({{4, 0.5f, 0.5f}, {4, 0.5f, 0.5f}}, 1);  // records at an odd address
    EXPECT_EQ(TrackpadMonitor::summarizeContactFrame(bytes.data() + 1, 2).fingers, 2);
    // A null pointer wins over the count beside it, and a zero or negative count means no touches.
    EXPECT_EQ(TrackpadMonitor::summarizeContactFrame(nullptr, 5).fingers, 0);
    EXPECT_EQ(TrackpadMonitor::summarizeContactFrame(bytes.data() + 1, 0).fingers, 0);
    EXPECT_EQ(TrackpadMonitor::summarizeContactFrame(bytes.data() + 1, -3).fingers, 0);
    const auto none = TrackpadMonitor::summarizeContactFrame(nullptr, 0);
    // With no touch there is nothing to average; the centroid is the origin instead of the result
    // of 0 / 0.
    EXPECT_EQ(none.centroid, (Point{0, 0}));

    // Ten records more than the cap: the surplus is ignored and does not make the frame invalid.
    std::vector<std::tuple<int32_t, float, float>> many(TrackpadMonitor::maxTouchesPerFrame + 10, {4, 0.5f, 0.5f});
    const auto big = records(many);
    EXPECT_EQ(TrackpadMonitor::summarizeContactFrame(big.data(), static_cast<int32_t>(many.size())).fingers,
              TrackpadMonitor::maxTouchesPerFrame);
}

// ---- Devices and power events on the simulated framework ---------------------------------------------

class TrackpadDevices : public ::testing::Test {
protected:
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
    // Declared after `desktop` so that this reference goes first: the monitor is handed pointers
    // into the desktop.
    std::shared_ptr<TrackpadMonitor> monitor;
    TrackpadRecorder rec;

    // The sink goes in before the monitor exists, so nothing it logs from creation on is missed.
    void SetUp() override {
        Log::setSink(log);
        monitor = TrackpadMonitor::create(loop, &desktop.multitouch(), &desktop.workspaceNotifications());
        rec.attach(*monitor);
    }
    // Stops the monitor while the desktop is still alive, then replaces the sink, which is set
    // through a static call and would otherwise stay in place for later tests.
    void TearDown() override {
        monitor->stop();
        Log::setSink(std::make_shared<StderrLogSink>());
    }
};

TEST_F(TrackpadDevices, LoadFailuresLeaveTheMonitorSilent) {
    struct Case {
        sim::MultitouchLoadMode mode;
        const char* firstLog;
    } cases[] = {
        {sim::MultitouchLoadMode::missingFramework, "dlopen failed for MultitouchSupport: "},
        {sim::MultitouchLoadMode::missingSymbol, "Failed to resolve required MultitouchSupport symbols."},
    };
    for (const Case& c : cases) {
        desktop.setMultitouchLoadMode(c.mode);
        // Both cases expect the same "not available" line, so the first one's output must not
        // satisfy the second.
        log->clear();
        monitor->start();
        EXPECT_FALSE(monitor->wantsRunning());
        EXPECT_TRUE(log->contains("input", c.firstLog));
        EXPECT_TRUE(log->contains("input", "MultitouchSupport framework not available — trackpad gestures disabled."));
        EXPECT_EQ(monitor->readLastFrame().recentPeakFingerCount, 0);
    }
    EXPECT_EQ(desktop.multitouchCounts().registrations, 0);
}

TEST_F(TrackpadDevices, StartRegistersEveryDeviceAndFramesArriveFromTheFrameworkThread) {
    desktop.addTrackpad();
    const MTDeviceRef second = desktop.addTrackpad();
    monitor->start();
    // A second start must change nothing: with two devices the count of starts stays at 2, not 4.
    monitor->start();
    EXPECT_TRUE(monitor->wantsRunning());
    EXPECT_TRUE(monitor->isTrackpadAvailable);
    EXPECT_EQ(monitor->activeDeviceCount(), 2u);
    EXPECT_EQ(desktop.multitouchCounts().starts, 2);
    EXPECT_TRUE(log->contains("input", "TrackpadMonitor: 2 device(s) registered."));
    EXPECT_TRUE(log->contains("input", "TrackpadMonitor started."));

    // The touches come from the second device, which shows that the monitor listens to more than
    // the first one.
    desktop.sendTouches(second, {{0.4f, 0.5f, 4}, {0.5f, 0.5f, 4}, {0.6f, 0.5f, 4}});
    desktop.flushTouches();  // the frame thread reads the clock the test moves
    loop.advance(0.1);
    desktop.sendTouches(second, {});
    desktop.flushTouches();
    loop.runUntilIdle();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"tap3"}));

    monitor->stop();
    EXPECT_EQ(desktop.multitouchCounts().unregistrations, 2);
    EXPECT_TRUE(log->contains("input", "TrackpadMonitor stopped."));
}

TEST_F(TrackpadDevices, NoDeviceMeansNoTrackpadAndNothingLogged) {
    monitor->start();
    // Unlike a failed load, a missing device does not cancel the wish to run, so a trackpad can
    // still be picked up later.
    EXPECT_TRUE(monitor->wantsRunning());
    EXPECT_FALSE(monitor->isTrackpadAvailable);
    EXPECT_FALSE(log->contains("input", "registered"));
}

TEST_F(TrackpadDevices, MissingUnregisterIsTolerated) {
    desktop.setMultitouchLoadMode(sim::MultitouchLoadMode::missingUnregister);
    desktop.addTrackpad();
    monitor->start();
    EXPECT_TRUE(monitor->wantsRunning());
    monitor->stop();
    // The unregister symbol is optional, unlike those in the missingSymbol case. Without it,
    // stop() neither unregisters nor stops the device.
    EXPECT_EQ(desktop.multitouchCounts().unregistrations, 0);
    EXPECT_EQ(desktop.multitouchCounts().stops, 0);
}

TEST_F(TrackpadDevices, WakeRetriesUntilTheTrackpadShowsUp) {
    monitor->start();
    desktop.postSleep();
    loop.runUntilIdle();
    EXPECT_TRUE(log->contains("input", "TrackpadMonitor: devices suspended (system sleep)."));
    // Suspending drops the devices but keeps the wish to run, which the restart after wake depends
    // on.
    EXPECT_TRUE(monitor->wantsRunning());
    desktop.postWake();
    loop.runUntilIdle();
    loop.advance(1.0);  // attempt 0 finds nothing
    EXPECT_TRUE(monitor->hasPendingRestart());
    loop.advance(2.0);
    desktop.addTrackpad();  // appears 3 s after the wake
    // Counted from the wake, the attempts fall at 1.0 s and 3.5 s, and the device appears at 3.0
    // s. The log counts from one, so attempt 1 is reported as "attempt 2".
    loop.advance(0.5);      // attempt 1, 2.5 s after attempt 0
    EXPECT_TRUE(log->contains("input", "TrackpadMonitor: devices restarted after wake (attempt 2)."));
    EXPECT_EQ(monitor->activeDeviceCount(), 1u);
    EXPECT_FALSE(monitor->hasPendingRestart());
}

TEST_F(TrackpadDevices, WakeGivesUpAfterFourAttempts) {
    monitor->start();
    desktop.postSessionResignActive();
    desktop.postSessionBecomeActive();
    loop.runUntilIdle();
    EXPECT_TRUE(log->contains("input", "TrackpadMonitor: devices suspended (session resigned)."));
    // The delays 1, 2.5, 5 and 10 s put the attempts at 1.0, 3.5, 8.5 and 18.5 s. This stops at
    // 8.49 s, and the next advance reaches 18.5 s, when the last one gives up.
    loop.advance(1.0 + 2.5 + 5.0 - 0.01);
    EXPECT_FALSE(log->contains("input", "will rely on click watchdog"));
    loop.advance(0.01 + 10.0);
    EXPECT_TRUE(log->contains(
        "input", "TrackpadMonitor: no multitouch devices found after wake retries — will rely on click watchdog."));
    EXPECT_FALSE(monitor->hasPendingRestart());
}

TEST_F(TrackpadDevices, SleepCancelsAPendingRestart) {
    desktop.addTrackpad();
    monitor->start();
    // A wake schedules a restart even with no sleep before it and a device already registered.
    desktop.postWake();
    loop.runUntilIdle();
    ASSERT_TRUE(monitor->hasPendingRestart());
    desktop.postSleep();
    loop.runUntilIdle();
    EXPECT_FALSE(monitor->hasPendingRestart());
}

TEST_F(TrackpadDevices, TouchSourcedClickRecoveryAtMostOncePerTenSeconds) {
    desktop.addTrackpad();
    monitor->start();
    // Taken after start(), which registers the device itself; each recovery then adds one
    // registration for the single trackpad.
    const int registered = desktop.multitouchCounts().registrations;
    monitor->noteTouchSourcedClick();
    monitor->noteTouchSourcedClick();
    loop.runUntilIdle();
    EXPECT_EQ(desktop.multitouchCounts().registrations, registered + 1);
    loop.advance(10.0);
    monitor->noteTouchSourcedClick();
    loop.runUntilIdle();
    EXPECT_EQ(desktop.multitouchCounts().registrations, registered + 1) << "exactly 10 s later is still too soon";
    // The request refused at 10.0 s did not restart the wait: the gap runs from the last recovery,
    // so 10.01 s is enough.
    loop.advance(0.01);
    monitor->noteTouchSourcedClick();
    loop.runUntilIdle();
    EXPECT_EQ(desktop.multitouchCounts().registrations, registered + 2);
}

// The framework's thread writes frames while the main thread reads the finger count and runs the queue.
TEST_F(TrackpadDevices, FramesAndFingerCountReadsShareTheLockSafely) {
    const MTDeviceRef device = desktop.addTrackpad();
    monitor->start();
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        for (int i = 0; i < 400; ++i) {
            // Finger counts cycle through 0 to 4, so a peak above 4 could only come from a
            // corrupted read.
            const size_t n = static_cast<size_t>(i % 5);
            desktop.sendTouches(device, std::vector<sim::Touch>(n, sim::Touch{0.5f, 0.5f, 4}));
        }
        done = true;
    });
    int64_t maxSeen = 0;
    while (!done) {
        maxSeen = std::max(maxSeen, monitor->readLastFrame().recentPeakFingerCount);
        loop.runUntilIdle();
    }
    // Join first, so that all 400 frames are sent, then flush, so that all are delivered; only
    // then is the exact count below certain.
    feeder.join();
    desktop.flushTouches();
    loop.runUntilIdle();
    EXPECT_LE(maxSeen, 4);
    EXPECT_EQ(desktop.multitouchCounts().framesDelivered, 400);
}

}  // namespace
}  // namespace qv::test
