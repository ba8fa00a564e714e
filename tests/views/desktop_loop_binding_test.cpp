// The host's run loop bound to its desktop: display links paced by each display's refresh through changes
// of the displays, and a desktop's own connection dispatched when readable, only while the desktop wants.

#include <gtest/gtest.h>

#include <QApplication>

#include <unistd.h>

#include <functional>

#include "platform/notification_center.h"
#include "platform/qt/desktop_loop_binding.h"
#include "platform/qt/qt_run_loop.h"
#include "platform/sim/sim_desktop.h"
#include "qt_test_support.h"

namespace qv::qt {
namespace {

using test::waitUntil;

// A connection over a pipe: a byte written makes it readable, and a dispatch reads it.
class PipeConnection final : public DesktopConnection {
public:
    PipeConnection() {
        if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~PipeConnection() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int fileDescriptor() const override { return fds_[0]; }
    void dispatch() override {
        char byte = 0;
        if (::read(fds_[0], &byte, 1) == 1) ++dispatched;
    }
    void setSocketWatch(std::function<void(bool)> w) override { watch = std::move(w); }
    void send() const { ASSERT_EQ(::write(fds_[1], "x", 1), 1); }

    int dispatched = 0;
    std::function<void(bool)> watch;

private:
    int fds_[2] = {-1, -1};
};

class DesktopLoopBindingTest : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
    QtRunLoop loop;
    NotificationCenter notifications;
};

TEST_F(DesktopLoopBindingTest, DisplayLinksFollowEachDisplaysRefreshThroughChanges) {
    sim::SimDesktop desktop(loop, &notifications);
    desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1, 0, sim::DockEdge::bottom, 25, "A", 1.0 / 120.0),
                        sim::makeScreen(Rect(1440, 0, 1280, 800), 2, 0, sim::DockEdge::bottom, 0, "B", 1.0 / 75.0)});
    DesktopLoopBinding binding(loop, desktop.screens(), notifications);
    EXPECT_DOUBLE_EQ(loop.refreshInterval(1), 1.0 / 120.0);
    EXPECT_DOUBLE_EQ(loop.refreshInterval(2), 1.0 / 75.0);

    // A display changes its rate and another comes: the next frames are theirs.
    desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1, 0, sim::DockEdge::bottom, 25, "A", 1.0 / 144.0),
                        sim::makeScreen(Rect(1440, 0, 1280, 800), 3, 0, sim::DockEdge::bottom, 0, "C", 1.0 / 50.0)});
    ASSERT_TRUE(waitUntil([&] { return loop.refreshInterval(3) == 1.0 / 50.0; }));
    EXPECT_DOUBLE_EQ(loop.refreshInterval(1), 1.0 / 144.0);
}

TEST_F(DesktopLoopBindingTest, AConnectionIsDispatchedWhenReadableWhileTheDesktopWantsItWatched) {
    sim::SimDesktop desktop(loop, &notifications);
    PipeConnection connection;
    ASSERT_GE(connection.fileDescriptor(), 0);
    {
        DesktopLoopBinding binding(loop, desktop.screens(), notifications, &connection);
        ASSERT_TRUE(connection.watch);
        connection.send();
        ASSERT_TRUE(waitUntil([&] { return connection.dispatched == 1; }));

        // Resting: what arrives waits, however many times the event loop turns, until the watch resumes.
        connection.watch(false);
        connection.send();
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        EXPECT_EQ(connection.dispatched, 1);
        connection.watch(true);
        ASSERT_TRUE(waitUntil([&] { return connection.dispatched == 2; }));
    }
    // The binding's notifier is gone before the desktop is: the desktop holds no callback into it.
    EXPECT_FALSE(connection.watch);
}

}  // namespace
}  // namespace qv::qt
