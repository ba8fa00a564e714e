/*
 * Runs a simulated desktop holding one application with two windows and checks which accessibility
 * notifications an observer gets, in what order and at what virtual time. The fixture's callback
 * appends a record to a shared list for each delivery. Tests change windows through the
 * accessibility interface or through the desktop's own calls, then drive the virtual run loop and
 * read the list. Delivery goes through that loop, so a check made before it runs sees only an
 * empty or older list.
 */
#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"

using namespace qv;
using namespace qv::sim;

namespace {

// The time is read inside the callback, so it is the moment of delivery and not of the change. The
// delay test depends on that.
struct Received {
    AXElement element;
    std::string name;
    double at;
    bool operator==(const Received&) const = default;
};

class SimObserverTest : public ::testing::Test {
protected:
    // Windows A and B overlap but differ in position, so a mix-up between them shows. Running the
    // loop dry at the end flushes whatever the set-up queued before a test registers its observer.
    SimObserverTest() {
        AppSpec spec;
        spec.name = "Notes";
        WindowSpec a;
        a.title = "A";
        a.frame = Rect(100, 100, 600, 400);
        a.minSize = {300, 200};
        WindowSpec b;
        b.title = "B";
        b.frame = Rect(300, 200, 600, 400);
        spec.windows = {a, b};
        pid = desktop.addApp(spec);
        // The lookup goes by title, so these strings must match the specs above; the results are
        // dereferenced at once.
        winA = *desktop.windowNumberOf(pid, "A");
        winB = *desktop.windowNumberOf(pid, "B");
        desktop.activateApp(pid);
        loop.runUntilIdle();
    }

    // The caller owns the result and must hold it for as long as it wants deliveries, since
    // destroying the observer also drops queued ones. The callback captures the fixture, which
    // outlives an observer kept in a test's local variable.
    std::unique_ptr<AXObserver> observe(AXElement element, std::vector<std::string> names) {
        std::unique_ptr<AXObserver> o;
        EXPECT_EQ(ax().createObserver(
                      pid,
                      [this](AXElement e, const std::string& n) {
                          received.push_back({e, n, loop.mediaTime()});
                      },
                      o),
                  ax::kSuccess);
        for (auto& n : names) EXPECT_EQ(o->addNotification(element, n), ax::kSuccess);
        return o;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& r : received) out.push_back(r.name);
        return out;
    }
    Accessibility& ax() { return desktop.accessibility(); }

    // Members are initialised in declaration order, so the loop has to stand before the desktop
    // that is built from it.
    VirtualRunLoop loop;
    SimDesktop desktop{loop};
    int32_t pid = 0;
    uint32_t winA = 0, winB = 0;
    std::vector<Received> received;
};

// Four writes give three notifications. Window A starts at 600 by 400, so 500 by 300 is a change,
// and repeating it is not. The last request of 100 by 100 stops at the minimum of 300 by 200,
// which still differs from 500 by 300.
TEST_F(SimObserverTest, ProgramWritesNotifyOnlyWhenTheyChangeSomethingAndThroughTheRunLoop) {
    auto o = observe(ax().application(pid), {ax::kWindowMoved, ax::kWindowResized});
    const AXElement a = desktop.windowElement(winA);
    ax().setAttributeValue(a, ax::kSize, Size{500, 300});
    ax().setAttributeValue(a, ax::kPosition, Point{0, 30});
    ax().setAttributeValue(a, ax::kSize, Size{500, 300});  // no change
    ax().setAttributeValue(a, ax::kSize, Size{100, 100});  // clamped to the minimum, still a change
    EXPECT_TRUE(received.empty());                         // nothing synchronous
    loop.runUntilIdle();
    EXPECT_EQ(names(), (std::vector<std::string>{ax::kWindowResized, ax::kWindowMoved, ax::kWindowResized}));
    // The registration is on the application, yet the delivered element is the window that
    // changed.
    for (auto& r : received) EXPECT_EQ(r.element, a);
}

TEST_F(SimObserverTest, UserChangesNotifyLikeProgramWrites) {
    auto o = observe(ax().application(pid), {ax::kWindowMoved, ax::kWindowResized, ax::kWindowMiniaturized,
                                             ax::kWindowDeminiaturized, ax::kTitleChanged});
    desktop.userMoveWindow(winB, {10, 40});
    // The origin stays at (10, 40), where the move left it, so this yields a resize and no second
    // move.
    desktop.userResizeWindow(winB, Rect(10, 40, 700, 500));
    desktop.setMinimized(winB, true);
    desktop.setMinimized(winB, false);
    desktop.setTitle(winB, "B renamed");
    loop.runUntilIdle();
    EXPECT_EQ(names(), (std::vector<std::string>{ax::kWindowMoved, ax::kWindowResized, ax::kWindowMiniaturized,
                                                 ax::kWindowDeminiaturized, ax::kTitleChanged}));
}

TEST_F(SimObserverTest, DelayedDeliveryArrivesAfterTheConfiguredTime) {
    desktop.setNotificationDelay(0.3);
    auto o = observe(desktop.windowElement(winA), {ax::kWindowMoved});
    const double t0 = loop.mediaTime();
    ax().setAttributeValue(desktop.windowElement(winA), ax::kPosition, Point{50, 60});
    // 0.29 stops just short of the 0.3 delay, and the next 0.02 takes the clock to 0.31. The
    // record must still read 0.3, because the callback runs with the clock at the due time, not at
    // the end of the advance.
    loop.advance(0.29);
    EXPECT_TRUE(received.empty());
    loop.advance(0.02);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NEAR(received[0].at - t0, 0.3, 1e-9);
}

TEST_F(SimObserverTest, RegistrationOnAWindowOnlyHearsThatWindow) {
    auto o = observe(desktop.windowElement(winA), {ax::kWindowMoved});
    // B moves first, so a missing filter would show up both in the count and in the first record.
    desktop.userMoveWindow(winB, {0, 30});
    desktop.userMoveWindow(winA, {0, 30});
    loop.runUntilIdle();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].element, desktop.windowElement(winA));
}

TEST_F(SimObserverTest, DestroyedElementStillEqualsTheStoredHandle) {
    const AXElement stored = desktop.windowElement(winA);
    auto o = observe(stored, {ax::kUIElementDestroyed});
    desktop.closeWindow(winA);
    loop.runUntilIdle();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].name, ax::kUIElementDestroyed);
    EXPECT_EQ(received[0].element, stored);
    // Equal handles must also hash alike, or a hash table keyed by element could not find the
    // entry of a window that has closed.
    EXPECT_EQ(std::hash<AXElement>{}(received[0].element), std::hash<AXElement>{}(stored));
}

TEST_F(SimObserverTest, FocusChangesNameTheNewlyFocusedWindow) {
    auto o = observe(ax().application(pid), {ax::kFocusedWindowChanged});
    ax().performAction(desktop.windowElement(winB), ax::kActionRaise);
    desktop.setMinimized(winB, true);  // focus falls back to A
    // Both focus changes are delivered in this one run, when A already has the focus again. The
    // first record must still name B, so the element is fixed at the change and not looked up at
    // delivery.
    loop.runUntilIdle();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].element, desktop.windowElement(winB));
    EXPECT_EQ(received[1].element, desktop.windowElement(winA));
}

TEST_F(SimObserverTest, CreationActivationAndTheAppWideEvents) {
    AppSpec other;
    other.name = "Other";
    WindowSpec w;
    w.title = "O";
    other.windows = {w};
    const int32_t otherPid = desktop.addApp(other);
    auto o = observe(ax().application(pid), {ax::kWindowCreated, ax::kApplicationActivated});
    // The fixture left this application active, so another must take over before activating it
    // again counts as a change. The observer is bound to the first pid and hears nothing of the
    // other's activation.
    desktop.activateApp(otherPid);
    WindowSpec c;
    c.title = "C";
    // The 0.5 makes the creation arrive after the activation, although the window was requested
    // first.
    const uint32_t winC = desktop.openWindow(pid, c, 0.5);
    desktop.activateApp(pid);
    loop.advance(1);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].name, ax::kApplicationActivated);
    EXPECT_EQ(received[0].element, ax().application(pid));
    EXPECT_EQ(received[1].name, ax::kWindowCreated);
    EXPECT_EQ(received[1].element, desktop.windowElement(winC));
}

TEST_F(SimObserverTest, RegistrationErrorsAndObserverLifetime) {
    std::unique_ptr<AXObserver> o;
    desktop.setObserverCreationError(ax::kCannotComplete);
    EXPECT_EQ(ax().createObserver(
                  pid, [](AXElement, const std::string&) {}, o),
              ax::kCannotComplete);
    EXPECT_FALSE(o);
    // An injected error is switched off by setting success again; the observer below needs that to
    // be created.
    desktop.setObserverCreationError(ax::kSuccess);

    o = observe(ax().application(pid), {ax::kWindowMoved});
    EXPECT_EQ(o->addNotification(ax().application(pid), ax::kWindowMoved), ax::kNotificationAlreadyRegistered);
    EXPECT_EQ(o->removeNotification(ax().application(pid), ax::kWindowResized), ax::kNotificationNotRegistered);
    desktop.setAddNotificationError(ax::kFailure);
    EXPECT_EQ(o->addNotification(ax().application(pid), ax::kWindowResized), ax::kFailure);
    desktop.setAddNotificationError(ax::kSuccess);

    // A notification already queued is dropped once the observer is gone.
    desktop.userMoveWindow(winA, {1, 30});
    o.reset();
    loop.runUntilIdle();
    EXPECT_TRUE(received.empty());
}

// Two moves are queued and the first delivery destroys the observer, so the second is dropped and
// the count stays at 1. Delivery code must not rely on the observer once the callback has
// returned.
TEST_F(SimObserverTest, AnObserverMayDestroyItselfFromItsCallback) {
    std::unique_ptr<AXObserver> o;
    int calls = 0;
    ASSERT_EQ(ax().createObserver(
                  pid,
                  [&](AXElement, const std::string&) {
                      ++calls;
                      o.reset();
                  },
                  o),
              ax::kSuccess);
    o->addNotification(ax().application(pid), ax::kWindowMoved);
    desktop.userMoveWindow(winA, {1, 30});
    desktop.userMoveWindow(winA, {2, 30});
    loop.runUntilIdle();
    EXPECT_EQ(calls, 1);
}

TEST_F(SimObserverTest, FullScreenExitIsABurstOfMovesAndResizesEndingAtTheExitFrame) {
    desktop.setScreens({makeScreen(Rect(0, 0, 1440, 900), 1)});
    auto o = observe(ax().application(pid), {ax::kWindowMoved, ax::kWindowResized});
    desktop.setFullScreen(winA, true);
    std::optional<AXValue> v;
    ax().copyAttributeValue(desktop.windowElement(winA), ax::kFullScreen, v);
    EXPECT_EQ(*axValueAs<bool>(v), true);
    EXPECT_EQ(desktop.window(winA)->frame, Rect(0, 0, 1440, 900));
    loop.runUntilIdle();
    // Discards what entering full screen produced, so that the counts below cover the exit alone.
    received.clear();
    // The exit is spread over 0.4 seconds. At 0.2 at least two notifications have come, and by 0.5
    // at least two more, with the window resting at the given frame.
    desktop.setFullScreen(winA, false, Rect(40, 60, 700, 500), 0.4);
    loop.advance(0.2);
    const size_t midway = received.size();
    EXPECT_GE(midway, 2u);
    loop.advance(0.3);
    EXPECT_GT(received.size(), midway + 1);
    EXPECT_EQ(desktop.window(winA)->frame, Rect(40, 60, 700, 500));
    EXPECT_FALSE(desktop.window(winA)->fullScreen);
}

}  // namespace
