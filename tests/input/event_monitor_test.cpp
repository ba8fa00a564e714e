// The event monitor on the simulated desktop: the taps and their lifecycle, the recovery after the system
// switches the tap off, the Escape tap, the trackpad deliveries, and the recogniser's edge cases.

#include <gtest/gtest.h>

#include <algorithm>

#include "input_harness.h"

namespace qv::test {
namespace {

// Counts records whose whole message equals the text, whatever their category or level. Tests use
// it where the number matters, such as a message logged once, or not at all after a clear.
int countLog(const CapturingLogSink& log, const std::string& message) {
    return static_cast<int>(std::count_if(log.records().begin(), log.records().end(),
                                          [&](const LogRecord& r) { return r.message == message; }));
}

using Names = std::vector<std::string>;

// ---- Lifecycle ---------------------------------------------------------------------------------------

TEST(EventMonitorLifecycle, StartTwiceMakesOneTapAndStopWhenStoppedOnlyLogsAgain) {
    // With false the harness leaves starting the monitor to the test, so both starts are seen
    // here.
    InputHarness h(false);
    h.monitor->start();
    h.monitor->start();
    EXPECT_EQ(h.desktop.tapCreations(), 1);
    EXPECT_EQ(h.desktop.activeTapCount(), 1u);
    EXPECT_TRUE(h.log->contains("input", "CGEvent tap started."));
    h.monitor->stop();
    EXPECT_EQ(h.desktop.activeTapCount(), 0u);
    // Empties the log so that the count below belongs to the second stop alone, which logs
    // although no tap is left to remove.
    h.log->clear();
    h.monitor->stop();
    EXPECT_EQ(countLog(*h.log, "CGEvent tap stopped."), 1);
    EXPECT_TRUE(h.calls.empty());
}

// A start without permission leaves no tap and no lasting failure: the same monitor gets its tap
// from a later start, once trust has been given.
TEST(EventMonitorLifecycle, UntrustedStartLogsAndStaysStoppedUntilALaterStart) {
    InputHarness h(false);
    h.desktop.setTrusted(false);
    h.monitor->start();
    EXPECT_FALSE(h.monitor->hasEventTap());
    EXPECT_EQ(h.log->records().back().level, LogLevel::Error);
    EXPECT_TRUE(
        h.log->contains("input", "CGEvent tap could not be created. Accessibility permission is likely missing."));
    h.desktop.setTrusted(true);
    h.monitor->start();
    EXPECT_TRUE(h.monitor->hasEventTap());
}

// Making a monitor has effects outside it: it becomes the one returned by current(), and it sets
// the closures on the trackpad monitor, through which taps and swipes come back to it.
TEST(EventMonitorLifecycle, CreationMakesTheMonitorCurrentAndInstallsTheTrackpadClosures) {
    InputHarness h;
    EXPECT_EQ(EventMonitor::current(), h.monitor);
    EXPECT_TRUE(h.trackpad->onFingerTap);
    EXPECT_TRUE(h.trackpad->onThreeFingerSwipeDown);
    EXPECT_TRUE(h.trackpad->onFourFingerSwipeDown);
}

TEST(EventMonitorLifecycle, PausedMonitorPassesEverything) {
    InputHarness h;
    h.configure();
    // Pausing stops recognition but not delivery. Even the modifier change below reports nothing,
    // and both halves of the click reach the application.
    h.monitor->setPaused(true);
    h.hold(kCmd);
    h.leftDown(kCmd);
    h.leftUp(kCmd);
    EXPECT_TRUE(h.calls.empty());
    EXPECT_TRUE(h.delivered(EventType::leftMouseDown));
    EXPECT_TRUE(h.delivered(EventType::leftMouseUp));
}

// ---- Time-outs ---------------------------------------------------------------------------------------

TEST(EventMonitorTimeouts, ThreeWithinTenSecondsBackOffFiveSeconds) {
    // The time-outs fall at 0, 4 and 9 s. The first two switch the tap back on at once; the third
    // finds three inside ten seconds and starts the wait instead, which also empties the history.
    InputHarness h;
    h.configure();
    h.desktop.disableTapsByTimeout();
    h.settle();
    h.later(4);
    h.desktop.disableTapsByTimeout();
    h.settle();
    h.later(5);
    EXPECT_EQ(countLog(*h.log, "Re-enabling CGEvent tap after timeout."), 2);
    h.desktop.disableTapsByTimeout();
    h.settle();
    EXPECT_TRUE(
        h.log->contains("input", "CGEvent tap timed out 3 times within 10s — backing off 5s before re-enabling."));
    EXPECT_TRUE(h.monitor->hasPendingReenable());
    EXPECT_TRUE(h.monitor->recentTapTimeouts().empty());

    // Switched off meanwhile: a modifier press reaches the application and nothing is recognised.
    h.clearRecords();
    h.hold(kCmd);
    h.leftDown(kCmd);
    h.leftUp(kCmd);
    EXPECT_TRUE(h.delivered(EventType::leftMouseDown));
    EXPECT_TRUE(h.calls.empty());
    // A further time-out during the back-off is ignored.
    h.desktop.disableTapsByTimeout();
    h.settle();
    EXPECT_TRUE(h.monitor->recentTapTimeouts().empty());

    h.later(4.9);
    // clearRecords has dropped the two earlier messages, so zero here means that nothing was
    // switched back on during the first 4.9 s.
    EXPECT_EQ(countLog(*h.log, "Re-enabling CGEvent tap after timeout."), 0);
    // This completes exactly five seconds since the third time-out, and the delayed work is due at
    // that instant.
    h.later(0.1);
    EXPECT_EQ(countLog(*h.log, "Re-enabling CGEvent tap after timeout."), 1);
    EXPECT_FALSE(h.monitor->hasPendingReenable());
    h.clearRecords();
    // Command went down while the tap was off, so the monitor did not see that change. The flags
    // carried by the press are enough to start a move.
    h.leftDown(kCmd);
    EXPECT_EQ(h.names(), (Names{"posted onMoveStart"}));
}

TEST(EventMonitorTimeouts, SpreadOverMoreThanTenSecondsReenableAtOnce) {
    InputHarness h;
    for (double gap : {0.0, 6.0, 5.0}) {
        h.later(gap);
        h.desktop.disableTapsByTimeout();
        h.settle();
    }
    // One message for each time-out: at 6 s there are two in the window, and at 11 s again two, so
    // the count of three that starts a back-off is not reached.
    EXPECT_EQ(countLog(*h.log, "Re-enabling CGEvent tap after timeout."), 3);
    EXPECT_FALSE(h.monitor->hasPendingReenable());
    EXPECT_EQ(h.monitor->recentTapTimeouts().size(), 2u);  // 6 s and 11 s; the first fell out of the window
}

// The window is closed: a time-out exactly ten seconds old still counts towards the burst.
TEST(EventMonitorTimeouts, ATimeOutExactlyTenSecondsOldStillCounts) {
    InputHarness h;
    for (double gap : {0.0, 5.0, 5.0}) {
        h.later(gap);
        h.desktop.disableTapsByTimeout();
        h.settle();
    }
    EXPECT_TRUE(h.monitor->hasPendingReenable()) << "three time-outs within ten seconds back off";
    // Only the time-outs at 0 and 5 s switched the tap back on at once; the one at 10 s is
    // waiting.
    EXPECT_EQ(countLog(*h.log, "Re-enabling CGEvent tap after timeout."), 2);
}

// While the tap is off a release could go unseen, so a running move cannot be trusted to end by
// itself. The monitor drops it and posts onGestureAborted in place of onMoveEnd, so that the
// delegate can clean up too.
TEST(EventMonitorTimeouts, ATimeOutDuringAMoveEndsItWithoutMoveEndButTellsTheDelegate) {
    InputHarness h;
    h.configure();
    h.hold(kCmd);
    h.leftDown(kCmd);
    h.clearRecords();
    h.desktop.disableTapsByTimeout();
    h.settle();
    EXPECT_FALSE(h.monitor->isMoving());
    EXPECT_EQ(h.names(), (Names{"posted onGestureAborted:move"}));
    h.clearRecords();
    h.leftDrag(kCmd);
    // The tap is on again and the drag still carries Command, but no move is running, so the drag
    // belongs to the application.
    EXPECT_TRUE(h.delivered(EventType::leftMouseDragged));
    EXPECT_TRUE(h.calls.empty());
}

// Stopping has to tell the delegate about each gesture separately. A throw held by the button and
// a sticky throw are running together here, and one abort is posted for each, the held throw
// first.
TEST(EventMonitorTimeouts, StopAbortsEveryRunningGestureOnceAndForgetsTheHistory) {
    InputHarness h;
    h.configure();
    h.hold(kOpt);
    h.leftDown(kOpt);
    // Called directly, in the delegate's place, to put the monitor into its sticky state on top of
    // the held throw.
    h.monitor->stickyThrowBegan();
    h.clearRecords();
    h.monitor->stop();
    h.settle();
    EXPECT_EQ(h.names(), (Names{"posted onGestureAborted:throwToZone", "posted onGestureAborted:stickyThrow"}));
    EXPECT_EQ(h.desktop.activeTapCount(), 0u);
}

TEST(EventMonitorTimeouts, StopDuringBackOffCancelsTheReenableAndARestartBeginsAfresh) {
    InputHarness h;
    // Three time-outs at the same instant are the shortest way into a back-off.
    for (int i = 0; i < 3; ++i) {
        h.desktop.disableTapsByTimeout();
        h.settle();
    }
    ASSERT_TRUE(h.monitor->hasPendingReenable());
    h.log->clear();
    h.monitor->stop();
    EXPECT_FALSE(h.monitor->hasPendingReenable());
    // Six seconds go beyond the five of the back-off, so work that survived the stop would have
    // run and logged by now.
    h.later(6);
    EXPECT_EQ(countLog(*h.log, "Re-enabling CGEvent tap after timeout."), 0);
    h.monitor->start();
    h.log->clear();
    h.desktop.disableTapsByTimeout();
    h.settle();
    EXPECT_EQ(countLog(*h.log, "Re-enabling CGEvent tap after timeout."), 1);
    // A time-out during a back-off is not recorded, so an entry here shows that the restart left
    // the waiting state behind.
    EXPECT_EQ(h.monitor->recentTapTimeouts().size(), 1u);
}

TEST(EventMonitorTimeouts, UntrustedAtReenableStopsAndReportsThePermissionOnce) {
    InputHarness h;
    // Trust is withdrawn but the taps keep running, so the monitor does not hear of it yet. It
    // finds out when it checks the permission before switching the tap back on.
    h.desktop.setTrusted(false, /*disableTaps=*/false);
    h.desktop.disableTapsByTimeout();
    h.settle();
    EXPECT_TRUE(
        h.log->contains("input", "Accessibility permission appears revoked after tap timeout. Stopping event tap."));
    EXPECT_FALSE(h.monitor->hasEventTap());
    EXPECT_EQ(h.names(), (Names{"posted onPermissionLost"}));
}

// Here losing trust also disables the taps, which tells the monitor at once. The log line is there
// before settle() runs the queue, while onPermissionLost is expected only after it.
TEST(EventMonitorTimeouts, RevocationByTheUserStopsThenReportsOnTheNextTurn) {
    InputHarness h;
    h.desktop.setTrusted(false);
    EXPECT_TRUE(
        h.log->contains("input", "Accessibility permission was revoked by the user. Stopping event tap immediately."));
    h.settle();
    EXPECT_FALSE(h.monitor->hasEventTap());
    EXPECT_EQ(h.names(), (Names{"posted onPermissionLost"}));
}

// ---- The Escape tap ------------------------------------------------------------------------------------

TEST(EventMonitorEscape, ExistsOnlyWhileAThrowRunsAndGoesOnTheFollowingTurn) {
    InputHarness h;
    h.configure();
    h.hold(kOpt);
    EXPECT_FALSE(h.monitor->hasKeyboardTap());
    // Names recorded from here on carry this label instead of "posted". The raw desktop calls
    // below are used because helpers such as leftDown also run the queue, which would hide when
    // the tap is made and removed.
    h.phase = "inline";
    h.desktop.mouse(EventType::leftMouseDown, kP, kOpt, 1);
    // Nothing queued has run yet, so the keyboard tap was made within the handling of the press
    // itself and is ready for an Escape that follows immediately.
    EXPECT_TRUE(h.monitor->hasKeyboardTap());
    h.desktop.mouse(EventType::leftMouseUp, kP, kOpt, 1);
    EXPECT_TRUE(h.monitor->hasKeyboardTap()) << "removal waits for a main-queue turn";
    h.settle();
    EXPECT_FALSE(h.monitor->hasKeyboardTap());
    EXPECT_TRUE(h.log->contains("input", "Gesture-scoped keyboard tap started."));
    EXPECT_TRUE(h.log->contains("input", "Gesture-scoped keyboard tap stopped."));
}

// The first release queues a removal, and the second press starts a new throw before that turn
// comes. The removal must look at the state when it runs, not when it was queued, or the second
// throw would lose its Escape key.
TEST(EventMonitorEscape, AThrowStartingBeforeTheRemovalKeepsTheTap) {
    InputHarness h;
    h.configure();
    h.hold(kOpt);
    h.phase = "inline";
    h.desktop.mouse(EventType::leftMouseDown, kP, kOpt, 1);
    h.desktop.mouse(EventType::leftMouseUp, kP, kOpt, 1);
    h.desktop.mouse(EventType::leftMouseDown, kP, kOpt, 1);
    h.settle();
    EXPECT_TRUE(h.monitor->hasKeyboardTap());
    // The second throw takes over the existing tap, so no second one is started.
    EXPECT_EQ(countLog(*h.log, "Gesture-scoped keyboard tap started."), 1);
}

// Key code 53 is Escape. The keyboard tap may swallow it only to cancel a throw, so three cases
// must pass: no throw running, another key during a throw, and Escape while paused.
TEST(EventMonitorEscape, ReachesTheApplicationOutsideAThrowWhilePausedAndForOtherKeys) {
    InputHarness h;
    h.configure();
    h.key(53);
    EXPECT_TRUE(h.delivered(EventType::keyDown));
    h.hold(kOpt);
    h.leftDown(kOpt);
    h.clearRecords();
    h.key(12, kOpt);
    EXPECT_TRUE(h.delivered(EventType::keyDown));
    h.monitor->setPaused(true);
    // Only the deliveries are cleared, so that the next check cannot be met by key 12. The
    // recorded calls are kept, and the last line therefore covers both keys.
    h.desktop.clearDeliveries();
    h.key(53, kOpt);
    EXPECT_TRUE(h.delivered(EventType::keyDown));
    // The paused monitor neither cancels nor forgets the throw.
    EXPECT_TRUE(h.monitor->isThrowing());
    EXPECT_TRUE(h.calls.empty());
}

// Escape ends the throw while the button is still down. The later release has no throw to finish,
// so it is handled as a plain one: it is delivered, and no onThrowEnd follows.
TEST(EventMonitorEscape, CancelledThrowLeavesTheReleaseToTheApplication) {
    InputHarness h;
    h.configure();
    h.hold(kOpt);
    h.leftDown(kOpt);
    h.key(53, kOpt);
    h.clearRecords();
    h.leftUp(kOpt);
    EXPECT_TRUE(h.delivered(EventType::leftMouseUp));
    EXPECT_EQ(h.names(), (Names{"posted onPotentialNativeResizeEnd"}));
}

TEST(EventMonitorEscape, TapThatCannotBeCreatedIsLoggedAndTheThrowGoesOn) {
    InputHarness h;
    h.configure();
    // The mouse tap keeps running without trust, while making a new tap now fails. This separates
    // the loss of the Escape key from the loss of the whole monitor.
    h.desktop.setTrusted(false, /*disableTaps=*/false);
    h.hold(kOpt);
    h.leftDown(kOpt);
    EXPECT_TRUE(
        h.log->contains("input", "Keyboard tap could not be created — Esc cancel unavailable for this gesture."));
    EXPECT_TRUE(h.monitor->isThrowing());
    h.clearRecords();
    h.leftUp(kOpt);
    // The throw ends in the normal way on release; only the cancel key was missing.
    EXPECT_EQ(h.names(), (Names{"posted onThrowEnd"}));
}

// ---- Trackpad deliveries ------------------------------------------------------------------------------

void swipeDown(InputHarness& h, int fingers) {
    // The fingers move from y = 0.7 to 0.45 in 0.05 s, a quarter of the pad, with x fixed. Smaller
    // y is lower on the pad.
    std::vector<sim::Touch> touches(static_cast<size_t>(fingers), sim::Touch{0.5f, 0.7f, 4});
    h.desktop.sendTouches(h.device, touches);
    h.desktop.flushTouches();  // the frame thread reads the clock the test moves
    h.loop.advance(0.05);
    for (auto& t : touches) t.y = 0.45f;
    h.desktop.sendTouches(h.device, touches);
    // The empty frame lifts the fingers, so that the next swipe starts from no contact.
    h.desktop.sendTouches(h.device, {});
    h.desktop.flushTouches();
    h.settle();
}

TEST(EventMonitorTrackpad, SwipeDownReachesTheDelegateAtThePointer) {
    InputHarness h;
    h.reconfigure([&](EventMonitor::Configuration& c) {
        c.threeFingerSwipeDownEnabled = true;
        c.fourFingerSwipeDownEnabled = true;
    });
    h.desktop.setPointer({640, 200});
    swipeDown(h, 3);
    h.loop.advance(1);
    swipeDown(h, 4);
    // Fatal, since the next line reads the first call and its point.
    ASSERT_EQ(h.names(), (Names{"posted onThreeFingerSwipeDown", "posted onFourFingerSwipeDown"}));
    EXPECT_EQ(*h.calls[0].point, (Point{640, 200}));
}

TEST(EventMonitorTrackpad, SwipeDownIsDroppedWhenOffPausedOrDuringAGesture) {
    InputHarness h;
    h.configure();
    // The configuration leaves the swipe switched off. The same gesture is then tried with the
    // switch on but the monitor paused, and at last unpaused during a move, so each case has a
    // single cause for being dropped.
    swipeDown(h, 3);  // switch off
    h.reconfigure([&](EventMonitor::Configuration& c) { c.threeFingerSwipeDownEnabled = true; });
    h.monitor->setPaused(true);
    h.loop.advance(1);
    swipeDown(h, 3);
    h.monitor->setPaused(false);
    h.hold(kCmd);
    h.leftDown(kCmd);
    // Removes the calls of the move itself; anything recorded after this would come from the
    // swipe.
    h.clearRecords();
    h.loop.advance(1);
    swipeDown(h, 3);
    EXPECT_TRUE(h.calls.empty());
}

TEST(EventMonitorTrackpad, WithoutScreensTheSwipePointIsTheNegatedBottomLeftY) {
    InputHarness h;
    h.reconfigure([&](EventMonitor::Configuration& c) { c.threeFingerSwipeDownEnabled = true; });
    h.desktop.setPointer({10, 20});
    // The pointer is read with y growing upwards from the bottom, and turning it to y growing
    // downwards needs a screen height. With no screen that height counts as 0, so y becomes 0 - y
    // and x is unchanged.
    h.desktop.setScreens({});
    h.settle();
    h.clearRecords();
    const Point pointer = h.desktop.screens().mouseLocation();
    // Called directly, so the result depends on the point conversion alone and not on recognising
    // a swipe.
    h.monitor->deliverSwipeDown(3);
    ASSERT_EQ(h.calls.size(), 1u);
    EXPECT_EQ(h.calls[0].point->x, pointer.x);
    EXPECT_EQ(h.calls[0].point->y, -pointer.y);
}

// One tap: the fingers rest on one spot for 0.1 s and then lift. The flush before the clock moves
// makes the frame thread stamp the touch with the earlier time, so the tap's length is exact.
void tap(InputHarness& h, int fingers) {
    std::vector<sim::Touch> touches(static_cast<size_t>(fingers), sim::Touch{0.4f, 0.4f, 4});
    h.desktop.sendTouches(h.device, touches);
    h.desktop.flushTouches();
    h.loop.advance(0.1);
    h.desktop.sendTouches(h.device, {});
    h.desktop.flushTouches();
    h.settle();
}

TEST(EventMonitorTrackpad, TwoThreeFingerTapsWithinHalfASecondThrowToZone) {
    InputHarness h;
    h.configure();
    h.desktop.setPointer({500, 400});
    tap(h, 3);
    h.loop.advance(0.3);  // the second tap ends 0.4 s after the first
    tap(h, 3);
    ASSERT_EQ(h.names(), (Names{"posted onTrackpadThrowToZone"}));
    EXPECT_EQ(*h.calls[0].point, (Point{500, 400}));
}

// The limit is open: ends at 0.1 and 0.6 s are too far apart, so the second tap only becomes a new
// first one. The four-finger taps end at 0.8 and 1.0 s; the first differs in count from the tap
// before it, and the second completes a pair.
TEST(EventMonitorTrackpad, TapsHalfASecondApartOrOfDifferentCountsGiveNothing) {
    InputHarness h;
    h.configure();
    tap(h, 3);
    h.loop.advance(0.4);  // 0.5 s apart
    tap(h, 3);
    EXPECT_TRUE(h.calls.empty());
    h.loop.advance(0.1);
    tap(h, 4);  // after a three-finger tap: a new first tap
    EXPECT_TRUE(h.calls.empty());
    h.loop.advance(0.1);
    tap(h, 4);
    EXPECT_EQ(h.names(), (Names{"posted onTrackpadLayoutPicker"}));
}

TEST(EventMonitorTrackpad, TapModeTriggersNeedTheirSwitches) {
    InputHarness h;
    h.configure();
    // Each trigger is blocked in its own way: throw-to-zone by its switch, the picker because it
    // now wants clicks. The taps end 0.2 s apart, so timing is not what stops them.
    h.reconfigure([&](EventMonitor::Configuration& c) {
        c.throwToZoneEnabled = false;
        c.trackpadLayoutPickerTriggerMode = TrackpadTriggerMode::click;
    });
    for (int fingers : {3, 3, 4, 4}) {
        tap(h, fingers);
        h.loop.advance(0.1);
    }
    EXPECT_TRUE(h.calls.empty());
}

TEST(EventMonitorTrackpad, TouchSourcedClickWithSilentTrackpadReregistersOnceAndCountsNoFingers) {
    InputHarness h;
    h.configure();
    h.reconfigure(
        [&](EventMonitor::Configuration& c) { c.trackpadThrowToZoneTriggerMode = TrackpadTriggerMode::click; });
    h.fingers(3);
    h.loop.advance(1.0);  // frames stopped a second ago
    // Taken as a baseline, since starting the monitor may already have registered devices.
    const int before = h.desktop.multitouchCounts().registrations;
    Event click;
    click.location = kP;
    click.clickState = 1;
    click.subtype = kMouseSubtypeTouch;
    for (int i = 0; i < 2; ++i) {
        // The event is handed straight to the callback to show its verdict and to carry the touch
        // subtype. The click passes because the three fingers were last seen a second ago and no
        // longer count.
        EXPECT_EQ(h.monitor->handleTapEvent(EventType::leftMouseDown, click), TapDisposition::pass);
        h.monitor->handleTapEvent(EventType::leftMouseUp, click);
        h.settle();
    }
    // The second click finds the devices just as silent, yet must not register them again.
    EXPECT_EQ(h.desktop.multitouchCounts().registrations, before + 1);
    EXPECT_TRUE(h.log->contains(
        "input", "TrackpadMonitor: touch-sourced click with silent multitouch devices — re-registering."));
    EXPECT_EQ(h.monitor->lastMultiFingerClickCount(), 0);
}

// ---- Recogniser edge cases -------------------------------------------------------------------------------

TEST(EventMonitorGestures, DoubleLeftClickWithModifier) {
    // The first press has click state 1 and starts a move at once; only click state 2 on the next
    // press shows a double click. That press starts no move, so its release is plain: it is
    // delivered and posts the native resize end.
    InputHarness h;
    h.configure();
    h.hold(kCmd);
    h.clearRecords();
    h.leftDown(kCmd);
    h.leftUp(kCmd);
    h.leftDown(kCmd, 2);
    h.leftUp(kCmd, 2);
    EXPECT_EQ(h.names(), (Names{"posted onMoveStart", "posted onMoveEnd", "posted onDoubleLeftClick",
                                "posted onPotentialNativeResizeEnd"}));
    EXPECT_TRUE(h.delivered(EventType::leftMouseUp));
}

TEST(EventMonitorGestures, RightPressAfterLeftIsNeverDouble) {
    InputHarness h;
    h.configure();
    // With the combination bound, a right press straight after a left click would trigger it and
    // hide the result. Click state 2 must not make a double right click here, because the earlier
    // click was with the other button.
    h.comboBound = false;
    h.hold(kCmd);
    h.leftDown(kCmd);
    h.leftUp(kCmd);
    h.clearRecords();
    h.rightDown(kCmd, 2);
    EXPECT_EQ(h.names(), (Names{"posted onResizeStart"}));
}

// The right button is swallowed on press and release while a move runs, so no context menu opens
// under the window being moved, and the move goes on undisturbed.
TEST(EventMonitorGestures, RightPressDuringAMoveIsNoCombination) {
    InputHarness h;
    h.configure();
    h.hold(kCmd);
    h.leftDown(kCmd);
    h.clearRecords();
    h.rightDown(kCmd);
    h.rightUp(kCmd);
    EXPECT_TRUE(h.calls.empty());
    EXPECT_FALSE(h.delivered(EventType::rightMouseDown));
    EXPECT_FALSE(h.delivered(EventType::rightMouseUp));
    EXPECT_TRUE(h.monitor->isMoving());
}

TEST(EventMonitorGestures, UnboundCombinationLetsTheSecondPressStartItsOwnGesture) {
    InputHarness h;
    h.configure();
    // The right press follows without any delay, so only the missing binding keeps it from being a
    // combination.
    h.comboBound = false;
    h.hold(kCmd);
    h.leftDown(kCmd);
    h.leftUp(kCmd);
    h.clearRecords();
    h.rightDown(kCmd);
    EXPECT_EQ(h.names(), (Names{"posted onResizeStart"}));
}

// A combination made of a quick click then a press used to latch the release of the button that was
// already up, so the next modifier move or resize lost its end.
TEST(EventMonitorGestures, CombinationLatchesOnlyTheButtonThatIsDown) {
    InputHarness h;
    h.configure();
    h.hold(kCmd);
    h.leftDown(kCmd);
    h.leftUp(kCmd);
    h.loop.advance(0.1);
    h.clearRecords();
    h.rightDown(kCmd);
    h.rightUp(kCmd);
    EXPECT_EQ(h.names(), (Names{"posted onLeftRightCombo"}));
    EXPECT_FALSE(h.delivered(EventType::rightMouseUp));
    // The left button was up when the right press made the combination, so only the right release
    // is awaited and swallowed.
    EXPECT_FALSE(h.monitor->ignoresNextLeftUp());

    // A second is well past the combination window, so this left press is judged alone and not
    // paired with the right press before it.
    h.loop.advance(1);
    h.clearRecords();
    h.leftDown(kCmd);
    h.leftUp(kCmd);
    EXPECT_EQ(h.names(), (Names{"posted onMoveStart", "posted onMoveEnd"}));
    EXPECT_FALSE(h.monitor->isMoving());

    // The mirror image: right click, left press within the window, then a resize.
    h.loop.advance(1);
    h.rightDown(kCmd);
    h.rightUp(kCmd);
    h.loop.advance(0.1);
    h.leftDown(kCmd);
    h.leftUp(kCmd);
    EXPECT_FALSE(h.monitor->ignoresNextRightUp());
    h.loop.advance(1);
    h.clearRecords();
    h.rightDown(kCmd);
    h.rightUp(kCmd);
    EXPECT_EQ(h.names(), (Names{"posted onResizeStart", "posted onResizeEnd"}));
}

// The second press combines only while less than 0.35 s has passed since the first.
TEST(EventMonitorGestures, TheCombinationWindowEndsAtThirtyFiveHundredths) {
    // The gap is one microsecond to either side of 0.35 s. Each round has its own harness, so no
    // earlier press can affect the second result.
    for (const auto& [gap, combines] : {std::pair{0.35 - 1e-6, true}, std::pair{0.35 + 1e-6, false}}) {
        InputHarness h;
        h.configure();
        h.hold(kCmd);
        h.leftDown(kCmd);
        h.leftUp(kCmd);
        h.loop.advance(gap);
        h.clearRecords();
        h.rightDown(kCmd);
        EXPECT_EQ(h.names(), (Names{combines ? "posted onLeftRightCombo" : "posted onResizeStart"})) << gap;
    }
}

TEST(EventMonitorGestures, CombinationWithBothButtonsDownSwallowsBothReleases) {
    InputHarness h;
    h.configure();
    h.hold(kCmd);
    h.rightDown(kCmd);
    h.rightUp(kCmd);
    h.loop.advance(1);
    h.rightDown(kCmd, 2);  // double right click: the button stays down outside a resize
    h.leftDown(kCmd);
    // Cleared after the left press has made the combination, so the empty list below is about the
    // two releases alone. Both buttons were down, so both releases are latched.
    h.clearRecords();
    h.leftUp(kCmd);
    h.rightUp(kCmd);
    EXPECT_TRUE(h.calls.empty());
    EXPECT_FALSE(h.delivered(EventType::leftMouseUp));
    EXPECT_FALSE(h.delivered(EventType::rightMouseUp));
}

TEST(EventMonitorGestures, PickerMaskZeroDisablesThrowAndPicker) {
    InputHarness h;
    h.configure();
    // A mask of 0 is contained in any set of flags, so a bare subset test would match every press.
    // It has to mean that the gestures are off, which leaves Option clicks to the application.
    h.reconfigure([&](EventMonitor::Configuration& c) { c.pickerModifierFlag = 0; });
    h.leftDown(kOpt);
    h.leftUp(kOpt);
    h.rightDown(kOpt);
    EXPECT_EQ(h.names(), (Names{"posted onPotentialNativeResizeStart", "posted onPotentialNativeResizeEnd"}));
    EXPECT_TRUE(h.delivered(EventType::rightMouseDown));
}

TEST(EventMonitorGestures, OpenPickerTurnsAPickerPressIntoAPlainPress) {
    InputHarness h;
    h.configure();
    // An open picker rules out starting a throw, but the right press must still reach the toggle,
    // which is how the picker can be closed again.
    h.pickerOpen = true;
    h.leftDown(kOpt);
    EXPECT_EQ(h.names(), (Names{"posted onPotentialNativeResizeStart"}));
    EXPECT_TRUE(h.delivered(EventType::leftMouseDown));
    h.clearRecords();
    h.rightDown(kOpt);
    EXPECT_EQ(h.names(), (Names{"posted onLayoutPickerToggle"}));
}

TEST(EventMonitorGestures, ReleasingThePickerModifierCancelsAndTheReleasePasses) {
    InputHarness h;
    h.configure();
    h.hold(kOpt);
    h.leftDown(kOpt);
    // Letting go of Option cancels the throw before the button is released, so that release posts
    // no onThrowEnd and goes to the application. A move treats its modifier differently: see the
    // next test.
    h.hold(0);
    h.clearRecords();
    h.leftUp();
    EXPECT_EQ(h.names(), (Names{"posted onPotentialNativeResizeEnd"}));
    EXPECT_TRUE(h.delivered(EventType::leftMouseUp));
}

TEST(EventMonitorGestures, ReleasingTheMoveModifierDoesNotEndAMove) {
    InputHarness h;
    h.configure();
    h.hold(kCmd);
    h.leftDown(kCmd);
    h.clearRecords();
    h.hold(0);
    EXPECT_EQ(h.names(), (Names{"posted onModifierDeactivated"}));
    // Sent without flags: once started, a move follows the button and no longer looks at the
    // modifier.
    h.leftDrag();
    EXPECT_EQ(h.calls.back().name, "onMoveDrag");
    h.clearRecords();
    h.leftUp();
    EXPECT_EQ(h.names(), (Names{"posted onMoveEnd"}));
}

// With a picker set inside the move set, holding the whole move set must still move and resize.
TEST(EventMonitorGestures, LargerMoveSetWinsOverAPickerSubset) {
    InputHarness h;
    // Option and Command held together also contain the picker's Option, so testing the picker
    // first would turn each of these presses into a throw or a picker toggle. Option alone must
    // still give those.
    h.reconfigure([&](EventMonitor::Configuration& c) {
        c.modifierFlag = kOpt | kCmd;
        c.pickerModifierFlag = kOpt;
        c.throwToZoneEnabled = true;
    });
    h.leftDown(kOpt | kCmd);
    h.leftUp(kOpt | kCmd);
    // Keeps the right press out of the combination window of the left one.
    h.loop.advance(1);
    h.rightDown(kOpt | kCmd);
    h.rightUp(kOpt | kCmd);
    h.loop.advance(1);
    h.leftDown(kOpt);
    h.leftUp(kOpt);
    // No wait is needed here: a left and a right press with only the picker modifier do not
    // combine, even back to back.
    h.rightDown(kOpt);
    EXPECT_EQ(h.names(), (Names{"posted onMoveStart", "posted onMoveEnd", "posted onResizeStart", "posted onResizeEnd",
                                "posted onThrowStart", "posted onThrowEnd", "posted onLayoutPickerToggle"}));
}

TEST(EventMonitorGestures, MultiFingerDoubleClickEdges) {
    InputHarness h;
    h.configure();
    h.reconfigure(
        [&](EventMonitor::Configuration& c) { c.trackpadThrowToZoneTriggerMode = TrackpadTriggerMode::click; });
    h.fingers(3);
    for (int i = 0; i < 3; ++i) {
        h.leftDown();
        h.leftUp();
    }
    // First passes, second triggers (its release swallowed), third is a new first click.
    EXPECT_EQ(h.names(), (Names{"posted onPotentialNativeResizeStart", "posted onPotentialNativeResizeEnd",
                                "posted onTrackpadThrowToZone", "posted onPotentialNativeResizeStart",
                                "posted onPotentialNativeResizeEnd"}));
    // A four-finger click after it is no double; with throw-to-zone off the double is remembered anew.
    h.loop.advance(1);
    h.clearRecords();
    // The pause has made the third click above too old to pair with, so the next three-finger
    // press counts as a first click.
    h.fingers(3);
    h.leftDown();
    h.fingers(4, 0.1);
    h.leftDown();
    h.reconfigure([&](EventMonitor::Configuration& c) { c.throwToZoneEnabled = false; });
    h.fingers(3, 0.1);
    h.leftDown();
    h.leftDown();
    // The remembered counts run 3, 4, 3, 3. Only the last press repeats its predecessor, and with
    // throw-to-zone off it triggers nothing, so all four presses are plain.
    EXPECT_EQ(h.names(), (Names(4, "posted onPotentialNativeResizeStart")));
    EXPECT_EQ(h.monitor->lastMultiFingerClickCount(), 3);
}

// A click counts the fingers of a trackpad frame less than 0.15 s old; an older frame counts none.
TEST(EventMonitorGestures, FingerCountsAreFreshForFifteenHundredths) {
    for (const auto& [age, counted] : {std::pair{0.15 - 1e-6, true}, std::pair{0.15 + 1e-6, false}}) {
        InputHarness h;
        h.configure();
        h.reconfigure(
            [&](EventMonitor::Configuration& c) { c.trackpadThrowToZoneTriggerMode = TrackpadTriggerMode::click; });
        h.fingers(3);
        h.leftDown();
        h.leftUp();
        h.clearRecords();
        // The first click was counted with a fresh frame in both rounds. The second press relies
        // on that same frame, now just under or just over 0.15 s old, so only its age decides
        // whether a double click is completed.
        h.loop.advance(age);
        h.leftDown();
        if (counted) EXPECT_EQ(h.names(), (Names{"posted onTrackpadThrowToZone"})) << age;
        else EXPECT_EQ(h.names(), (Names{"posted onPotentialNativeResizeStart"})) << age;
    }
}

TEST(EventMonitorGestures, StickyFourFingerCancelIsRememberedAsAFirstClick) {
    InputHarness h;
    h.configure();
    h.reconfigure(
        [&](EventMonitor::Configuration& c) { c.trackpadLayoutPickerTriggerMode = TrackpadTriggerMode::click; });
    // In a sticky throw a four-finger click means cancel, but it is also stored as the first of a
    // possible double click. One more such click then opens the picker, without a third being
    // needed.
    h.monitor->stickyThrowBegan();
    h.fingers(4);
    h.leftDown();
    h.monitor->throwEnded(true);  // the delegate ends the throw
    h.leftUp();
    h.clearRecords();
    h.leftDown();
    EXPECT_EQ(h.names(), (Names{"posted onTrackpadLayoutPicker"}));
}

TEST(EventMonitorGestures, StickyConfirmationIsDroppedWhenTheThrowEndedMeanwhile) {
    InputHarness h;
    h.configure();
    h.monitor->stickyThrowBegan();
    h.fingers(3);
    h.leftDown();
    // The press does not confirm the throw at once: the confirmation waits, which leaves time for
    // the throw to end first.
    EXPECT_TRUE(h.monitor->hasPendingStickyConfirm());
    h.monitor->throwEnded(true);
    h.later(0.6);
    // Nothing has been cleared since the start, so neither the press nor the delayed confirmation
    // has reached the delegate.
    EXPECT_TRUE(h.calls.empty());
}

// Only the drag callback runs inside the tap's callback; the others wait for the queue. When the
// queue is late, a drag can therefore arrive before the onMoveStart of its own move, and a
// receiver must cope with that.
TEST(EventMonitorGestures, PostedCallbacksRunAfterTheTapCallbackInOrder) {
    InputHarness h;
    h.configure();
    h.hold(kCmd);
    h.phase = "inline";
    h.desktop.mouse(EventType::leftMouseDown, kP, kCmd, 1);
    h.desktop.mouse(EventType::leftMouseDragged, {310, 305}, kCmd, 1);
    h.desktop.mouse(EventType::leftMouseUp, {310, 305}, kCmd, 1);
    h.settle();
    EXPECT_EQ(h.names(),
              (Names{"posted onModifierActivated", "inline onMoveDrag", "posted onMoveStart", "posted onMoveEnd"}));
    // Index 1 is the drag, which carries the location of its own event and not that of the press.
    EXPECT_EQ(*h.calls[1].point, (Point{310, 305}));
}

TEST(EventMonitorGestures, UnsetDragCallbackStillSwallowsTheDrag) {
    InputHarness h;
    h.configure();
    // An empty std::function throws when called, so the monitor has to test it first. Swallowing
    // depends on the running move, not on whether anyone listens.
    h.monitor->onMoveDrag = nullptr;
    h.hold(kCmd);
    h.leftDown(kCmd);
    h.clearRecords();
    h.leftDrag(kCmd);
    EXPECT_FALSE(h.delivered(EventType::leftMouseDragged));
}

}  // namespace
}  // namespace qv::test
