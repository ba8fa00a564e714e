// The client model's notices, in X's words, as the accessibility notifications the observers of the
// client's application hear: each its own, of the client's window.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/notification_center.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/workspace.h"
#include "platform/x11/x11_accessibility.h"
#include "platform/x11/x11_observers.h"

namespace qv::x11 {
namespace {

// One observer subscribes to the window under every name in the table, then the notices are sent
// one at a time. Listening to all nine names means that a superfluous notification fails the test
// just as a missing one does.
TEST(AccessibilityNoticesTest, EachNoticeOfAClientIsHeardAsItsNotificationsOfTheClientsWindow) {
    constexpr int32_t kPid = 4242;
    constexpr xcb_window_t kWindow = 0x1a00007;
    const char* const everyName[] = {ax::kWindowCreated, ax::kUIElementDestroyed,   ax::kWindowMoved,
                                     ax::kWindowResized, ax::kWindowMiniaturized,   ax::kWindowDeminiaturized,
                                     ax::kTitleChanged,  ax::kFocusedWindowChanged, ax::kMainWindowChanged};
    // Most notices map to one notification; activation maps to two, and their order is part of
    // what is checked.
    const struct {
        ClientNotice notice;
        std::vector<std::string> heard;
    } cases[] = {
        {ClientNotice::kListed, {ax::kWindowCreated}},
        {ClientNotice::kGone, {ax::kUIElementDestroyed}},
        {ClientNotice::kFrameMoved, {ax::kWindowMoved}},
        {ClientNotice::kFrameResized, {ax::kWindowResized}},
        {ClientNotice::kIconified, {ax::kWindowMiniaturized}},
        {ClientNotice::kDeiconified, {ax::kWindowDeminiaturized}},
        {ClientNotice::kNameChanged, {ax::kTitleChanged}},
        {ClientNotice::kActivated, {ax::kFocusedWindowChanged, ax::kMainWindowChanged}},
    };
    sim::VirtualRunLoop loop;
    X11Observers observers(loop);
    NotificationCenter workspaceCenter;
    X11AccessibilityNotices notices(observers, loop, workspaceCenter);
    std::vector<std::pair<uint64_t, std::string>> heard;
    std::unique_ptr<AXObserver> observer;
    // create() returns a status code and hands the observer over through its last argument.
    ASSERT_EQ(observers.create(
                  kPid, [&](AXElement e, const std::string& name) { heard.emplace_back(e.id, name); }, observer),
              ax::kSuccess);
    for (const char* name : everyName)
        ASSERT_EQ(observer->addNotification(element::window(kWindow), name), ax::kSuccess);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.heard.front());
        heard.clear();
        notices.clientNotice(kWindow, kPid, c.notice);
        // Deliveries wait for a later turn of the loop, so nothing has been heard until it runs.
        loop.runUntilIdle();
        std::vector<std::pair<uint64_t, std::string>> expected;
        for (const std::string& name : c.heard) expected.emplace_back(element::window(kWindow).id, name);
        // Comparing whole vectors pins the window, the names, their number and their order.
        EXPECT_EQ(heard, expected);
    }
    // Another application's observers hear nothing of it.
    heard.clear();
    // The window is unchanged and subscribed, so the process number alone decides who hears the
    // notice.
    notices.clientNotice(kWindow, kPid + 1, ClientNotice::kFrameMoved);
    loop.runUntilIdle();
    EXPECT_TRUE(heard.empty());
}

// A delivery is posted to a later turn; by then its observer may be given up, even by the callback of an
// earlier delivery, and the backend itself may be gone before the observers it made.
TEST(AccessibilityNoticesTest, AnObserverGivenUpHearsNothingStillOnItsWayAndMayOutliveTheBackend) {
    constexpr int32_t kPid = 4242;
    const AXElement window = element::window(0x1a00007);
    sim::VirtualRunLoop loop;
    auto observers = std::make_unique<X11Observers>(loop);
    std::vector<std::string> heard;
    std::unique_ptr<AXObserver> first, second, third;
    // The callback outlives this call: it copies the name, while out refers to one of the test's
    // own pointers, which is still there when the delivery comes.
    const auto make = [&](std::unique_ptr<AXObserver>& out, std::string who, bool givesItselfUp) {
        ASSERT_EQ(observers->create(
                      kPid,
                      [&, who, givesItselfUp](AXElement, const std::string&) {
                          // The name is recorded before the reset, because the reset destroys the
                          // observer while its own callback is running.
                          heard.push_back(who);
                          if (givesItselfUp) out.reset();
                      },
                      out),
                  ax::kSuccess);
        ASSERT_EQ(out->addNotification(window, ax::kWindowMoved), ax::kSuccess);
    };
    make(first, "first", false);
    make(second, "second", true);

    observers->notify(kPid, window.id, ax::kWindowMoved);
    // Two notices for two observers put four deliveries on their way. Resetting the first observer
    // voids two, and the second gives itself up on its first delivery, which voids the last, so
    // one is heard.
    observers->notify(kPid, window.id, ax::kWindowMoved);
    first.reset();
    loop.runUntilIdle();
    EXPECT_EQ(heard, (std::vector<std::string>{"second"})) << "the second gave itself up on its first delivery";
    EXPECT_EQ(second, nullptr);

    heard.clear();
    make(third, "third", false);
    observers->notify(kPid, window.id, ax::kWindowMoved);
    // The backend goes while a delivery to the third observer is still queued; running the loop
    // afterwards must neither deliver it nor touch the destroyed backend.
    observers.reset();
    loop.runUntilIdle();
    EXPECT_TRUE(heard.empty());
    // Destroys the observer after its maker, so its cleanup has to manage without the backend.
    third.reset();
}

TEST(AccessibilityNoticesTest, EachNoticeOfAProcessIsPostedToTheWorkspaceInTheNextTurn) {
    constexpr int32_t kPid = 4242;
    const struct {
        ProcessNotice notice;
        const char* posted;
    } cases[] = {
        {ProcessNotice::kFirstListed, notifications::kWorkspaceDidLaunchApplication},
        {ProcessNotice::kLastGone, notifications::kWorkspaceDidTerminateApplication},
        {ProcessNotice::kActivated, notifications::kWorkspaceDidActivateApplication},
    };
    sim::VirtualRunLoop loop;
    X11Observers observers(loop);
    NotificationCenter workspaceCenter;
    std::vector<std::tuple<std::string, int64_t, NotificationPayload>> heard;
    std::vector<ObserverToken> tokens;
    // The same callback listens under all three names, so a notice posted under a wrong one of
    // them would be recorded and fail the comparison.
    for (const auto& c : cases)
        tokens.push_back(workspaceCenter.addObserver(
            c.posted, [&](const Notification& n) { heard.emplace_back(n.name, n.object, n.payload); }));
    X11AccessibilityNotices notices(observers, loop, workspaceCenter);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.posted);
        heard.clear();
        notices.processNotice(kPid, c.notice);
        EXPECT_TRUE(heard.empty());  // never in the middle of the model's own update
        loop.runUntilIdle();
        // The process number arrives twice, as the notification's object and inside its payload,
        // and both are checked along with the name.
        EXPECT_EQ(heard, (std::vector<std::tuple<std::string, int64_t, NotificationPayload>>{
                             {c.posted, kPid, notice::Application{kPid}}}));
    }
}

}  // namespace
}  // namespace qv::x11
