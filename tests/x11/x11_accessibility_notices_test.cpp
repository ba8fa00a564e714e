// The client model's notices, in X's words, as the accessibility notifications the observers of the
// client's application hear: each its own, of the client's window.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/virtual_run_loop.h"
#include "platform/x11/x11_accessibility.h"
#include "platform/x11/x11_observers.h"

namespace qv::x11 {
namespace {

TEST(AccessibilityNoticesTest, EachNoticeOfAClientIsHeardAsItsNotificationsOfTheClientsWindow) {
    constexpr int32_t kPid = 4242;
    constexpr xcb_window_t kWindow = 0x1a00007;
    const char* const everyName[] = {ax::kWindowCreated,        ax::kUIElementDestroyed,   ax::kWindowMoved,
                                     ax::kWindowResized,        ax::kWindowMiniaturized,   ax::kWindowDeminiaturized,
                                     ax::kTitleChanged,         ax::kFocusedWindowChanged, ax::kMainWindowChanged};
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
    X11AccessibilityNotices notices(observers);
    std::vector<std::pair<uint64_t, std::string>> heard;
    std::unique_ptr<AXObserver> observer;
    ASSERT_EQ(observers.create(kPid, [&](AXElement e, const std::string& name) { heard.emplace_back(e.id, name); },
                               observer),
              ax::kSuccess);
    for (const char* name : everyName) ASSERT_EQ(observer->addNotification(element::window(kWindow), name), ax::kSuccess);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.heard.front());
        heard.clear();
        notices.clientNotice(kWindow, kPid, c.notice);
        loop.runUntilIdle();
        std::vector<std::pair<uint64_t, std::string>> expected;
        for (const std::string& name : c.heard) expected.emplace_back(element::window(kWindow).id, name);
        EXPECT_EQ(heard, expected);
    }
    // Another application's observers hear nothing of it.
    heard.clear();
    notices.clientNotice(kWindow, kPid + 1, ClientNotice::kFrameMoved);
    loop.runUntilIdle();
    EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace qv::x11
