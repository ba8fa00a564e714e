// More than one monitor: the program's displays are the server's RandR monitors (those made of parts of one
// wide output among them), the primary one first, and a monitor added while it runs is a display change.
// Each result is read back from the X server.

#include "platform/notification_center.h"
#include "platform/screens.h"
#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

constexpr double kMonitorWidth = 1280, kMonitorHeight = 800;

Rect monitor(int i) { return Rect(i * kMonitorWidth, 0, kMonitorWidth, kMonitorHeight); }

// Three monitors side by side on one wide screen, the middle one primary: a program that takes the first
// output, or the leftmost monitor, for the primary display is wrong here.
class X11MonitorsTest : public X11Test {
protected:
    X11MonitorsTest() { screenSize_ = Size{3 * kMonitorWidth, kMonitorHeight}; }
    void beforeProgramStarts() override { probe_->setMonitors({monitor(0), monitor(1), monitor(2)}, kPrimary); }

    // The monitor's part of the work area, in root coordinates: below the dock along the top.
    static Rect workAreaOf(int i) {
        return Rect(monitor(i).minX(), kDockHeight, kMonitorWidth, kMonitorHeight - kDockHeight);
    }

    static constexpr size_t kPrimary = 1;
};

TEST_F(X11MonitorsTest, TheDisplaysAreTheMonitorsWithThePrimaryFirst) {
    const auto screens = world_->services().screens->screens();
    ASSERT_EQ(screens.size(), 3u);
    // Screen coordinates rise from the primary display's bottom edge: every monitor here shares it.
    const std::vector<int> order = {1, 0, 2};
    for (size_t i = 0; i < screens.size(); ++i) {
        SCOPED_TRACE("display " + std::to_string(i));
        const Rect m = monitor(order[i]);
        EXPECT_EQ(screens[i]->frame, m);
        EXPECT_EQ(screens[i]->visibleFrame, Rect(m.minX(), 0, m.width(), m.height() - kDockHeight))
            << "the display's visible frame is not its part of the work area";
    }
    EXPECT_NE(screens[0]->displayNumber, screens[1]->displayNumber);
    EXPECT_NE(screens[1]->displayNumber, screens[2]->displayNumber);
}

TEST_F(X11MonitorsTest, NextAndPreviousDisplayMoveTheWindowToTheMonitorBesideIt) {
    struct Case {
        const char* name;
        uint8_t arrow;
        int target;  // the monitor it lands on, from the leftmost one (previous wraps to the last)
    };
    for (const Case& c : {Case{"toNext", xkey::kRight, 1}, Case{"toPrevious", xkey::kLeft, 2}}) {
        SCOPED_TRACE(c.name);
        const xcb_window_t w = launch({"xlogo", "-name", c.name, "-geometry", "300x220+200+150"}, c.name);
        ASSERT_NE(w, 0u);
        const Rect before = *probe_->frame(w);
        ASSERT_TRUE(workAreaOf(0).contains(before));
        focus(w);

        press({xkey::kControl, xkey::kAlt, xkey::kSuper}, c.arrow);

        // The same place within the other monitor's work area, the same size.
        const Rect expected = before.offsetBy(workAreaOf(c.target).minX() - workAreaOf(0).minX(), 0);
        EXPECT_TRUE(waitForFrame(w, expected)) << frameFits(w, expected).message();
        // Out of the way of the next case.
        probe_->moveWindow(w, Point{workAreaOf(2).maxX() - before.width(), workAreaOf(2).maxY() - before.height()});
    }
}

TEST_F(X11MonitorsTest, AWindowDroppedAtTheFarMonitorsRightEdgeTakesItsRightHalf) {
    const xcb_window_t w = launch({"xlogo", "-name", "dropped", "-geometry", "300x220+200+150"}, "dropped");
    ASSERT_NE(w, 0u);
    const Rect before = *probe_->frame(w);
    const Point grab{std::round(before.midX()), std::round(before.midY())};

    modifierDrag(xkey::kAlt, 1, grab, Point{workAreaOf(2).maxX() - 1, 400}, 24);

    const Rect area = workAreaOf(2);
    const Rect rightHalf(area.midX(), area.minY(), area.width() / 2, area.height());
    EXPECT_TRUE(waitForFrame(w, rightHalf)) << frameFits(w, rightHalf).message();
}

TEST_F(X11MonitorsTest, ADockAlongOneMonitorKeepsItsBandOnThatMonitorOnly) {
    // Along the bottom of the leftmost monitor alone.
    constexpr uint32_t kBand = 40;
    const Rect left = monitor(0);
    probe_->createDock(Rect(left.minX(), left.maxY() - kBand, left.width(), kBand), {0, 0, 0, kBand}, 0xFFFFFFFF,
                       std::array<uint32_t, 8>{0, 0, 0, 0, 0, 0, uint32_t(left.minX()), uint32_t(left.maxX() - 1)});
    ASSERT_TRUE(world_->runUntil([&] {
        const auto screens = world_->services().screens->screens();
        return screens.size() == 3 && screens[1]->visibleFrame.height() == kMonitorHeight - kDockHeight - kBand;
    })) << "the dock's band was not taken from its monitor";
    // Screen coordinates rise from the bottom: the band lifts the leftmost monitor's visible frame.
    const auto screens = world_->services().screens->screens();
    EXPECT_EQ(screens[1]->visibleFrame, Rect(left.minX(), kBand, left.width(), kMonitorHeight - kDockHeight - kBand));
    for (size_t i : {size_t{0}, size_t{2}})
        EXPECT_EQ(screens[i]->visibleFrame.height(), kMonitorHeight - kDockHeight)
            << "display " << i << " lost the band of a dock along another monitor";

    // A window tiled on the middle monitor takes its whole height below the top dock.
    const xcb_window_t w = launch({"xlogo", "-name", "besideDock", "-geometry", "300x220+1500+150"}, "besideDock");
    ASSERT_NE(w, 0u);
    focus(w);
    press({xkey::kControl, xkey::kAlt}, xkey::kLeft);
    const Rect area = workAreaOf(1);
    const Rect half(area.minX(), area.minY(), area.width() / 2, area.height());
    EXPECT_TRUE(waitForFrame(w, half)) << frameFits(w, half).message();
}

// One wide output; a monitor made of each half while the program runs.
class X11MonitorAddedTest : public X11Test {
protected:
    X11MonitorAddedTest() { screenSize_ = Size{2 * kMonitorWidth, kMonitorHeight}; }
};

TEST_F(X11MonitorAddedTest, AMonitorAddedWhileTheProgramRunsIsADisplayChange) {
    ASSERT_EQ(world_->services().screens->screens().size(), 1u);
    int changes = 0;
    ObserverToken token = world_->services().notifications->addObserver(notifications::kScreenParametersChanged,
                                                                        [&](const Notification&) { ++changes; });

    probe_->setMonitors({monitor(0), monitor(1)}, 0);

    ASSERT_TRUE(world_->runUntil([&] { return changes > 0 && world_->services().screens->screens().size() == 2; }))
        << "the program did not see the second monitor";
    EXPECT_EQ(world_->services().screens->screens()[1]->frame, monitor(1));

    // The new display takes windows.
    const xcb_window_t w = launch({"xlogo", "-name", "onAdded", "-geometry", "300x220+200+150"}, "onAdded");
    ASSERT_NE(w, 0u);
    const Rect before = *probe_->frame(w);
    focus(w);
    press({xkey::kControl, xkey::kAlt, xkey::kSuper}, xkey::kRight);
    EXPECT_TRUE(waitForFrame(w, before.offsetBy(kMonitorWidth, 0)));
}

// Three monitors side by side, the leftmost primary, and the middle one unplugged while windows are on it,
// under each window manager: some leave those windows where no monitor shows them, others push them in
// until a part shows, across two monitors.
class X11MonitorRemovedTest : public X11Test, public ::testing::WithParamInterface<WindowManager> {
protected:
    X11MonitorRemovedTest() {
        windowManager_ = GetParam();
        screenSize_ = Size{kWide.maxX(), 1080};
    }
    void beforeProgramStarts() override { probe_->setMonitors({kPrimaryMonitor, kGone, kWide}, 0); }

    // A window of the test's own connection once the manager has framed it and the program lists it where
    // the server has it; where it asked, unless the manager keeps a new window off the edges of monitors.
    xcb_window_t placed(const Rect& rect, const std::string& title, bool exactly = true) {
        const xcb_window_t w = probe_->createWindow(rect, title, std::nullopt, std::nullopt);
        const bool there = world_->runUntil([&] {
            const auto f = probe_->frame(w);
            return f && listedFrame(w) == f && (!exactly || f->origin == rect.origin) && f->height() > rect.height();
        });
        EXPECT_TRUE(there) << title << " was not placed where it asked";
        return w;
    }
    // How much of a frame lies on a monitor.
    static double shareOn(const Rect& monitor, const Rect& frame) {
        const Rect common = monitor.intersection(frame);
        return common.isEmpty() ? 0 : common.width() * common.height() / (frame.width() * frame.height());
    }

    static constexpr Rect kPrimaryMonitor{0, 0, 1280, 1024};
    static constexpr Rect kGone{1280, 0, 1280, 1024};
    static constexpr Rect kWide{2560, 0, 1920, 1080};
};

TEST_P(X11MonitorRemovedTest, TheWindowsOfAnUnpluggedMonitorEndWhollyOnThePrimaryOne) {
    // One well inside the monitor that goes, one mostly on it and partly on the primary one, and one on the
    // primary one that stays where it is.
    const xcb_window_t inside = placed(Rect(1500, 200, 600, 300), "inside");
    const xcb_window_t across = placed(Rect(1180, 500, 600, 300), "across", windowManager_ != WindowManager::metacity);
    const xcb_window_t staying = placed(Rect(100, 650, 300, 150), "staying");
    ASSERT_TRUE(inside && across && staying);
    const Rect insideBefore = *probe_->frame(inside), acrossBefore = *probe_->frame(across);
    const Rect stayingBefore = *probe_->frame(staying);
    ASSERT_GT(shareOn(kGone, acrossBefore), 0.5)
        << "the window meant to lie across is not mostly on the monitor that goes";
    // Two more on that monitor that nobody sees as it goes: one minimized, one on the other desktop. Each
    // must come back where a monitor shows it.
    const xcb_window_t minimized = placed(Rect(1400, 420, 400, 250), "minimized");
    const xcb_window_t elsewhere = placed(Rect(1700, 640, 400, 250), "elsewhere");
    ASSERT_TRUE(minimized && elsewhere);
    const Rect minimizedBefore = *probe_->frame(minimized), elsewhereBefore = *probe_->frame(elsewhere);
    probe_->minimize(minimized);
    probe_->sendToDesktop(elsewhere, 1);
    ASSERT_TRUE(world_->runUntil([&] { return !listed(minimized) && !listed(elsewhere); }))
        << "the windows meant to be out of sight still show";

    probe_->removeMonitor(1);

    // Where each had its corner on the monitor that went, on the primary one's part below the dock; one
    // whose corner lay left of that monitor starts at the left edge.
    const Rect area(kPrimaryMonitor.minX(), kDockHeight, kPrimaryMonitor.width(),
                    kPrimaryMonitor.height() - kDockHeight);
    const Rect insideAfter(area.minX() + insideBefore.minX() - kGone.minX(), area.minY() + insideBefore.minY(),
                           insideBefore.width(), insideBefore.height());
    const Rect acrossAfter(std::max(area.minX(), area.minX() + acrossBefore.minX() - kGone.minX()),
                           area.minY() + acrossBefore.minY(), acrossBefore.width(), acrossBefore.height());
    ASSERT_TRUE(world_->runUntil([&] { return world_->services().screens->screens().size() == 2; }))
        << "the program did not see the monitor go";
    EXPECT_TRUE(waitForFrame(inside, insideAfter)) << frameFits(inside, insideAfter).message();
    EXPECT_TRUE(waitForFrame(across, acrossAfter)) << frameFits(across, acrossAfter).message();
    EXPECT_EQ(*probe_->frame(staying), stayingBefore) << "a window of a monitor that stays was moved";

    probe_->activate(minimized);
    probe_->sendToDesktop(elsewhere, probe_->currentDesktop());
    ASSERT_TRUE(world_->runUntil([&] { return listed(minimized) && listed(elsewhere); }))
        << "the hidden windows did not come back";
    const auto placedAfter = [&](const Rect& before) {
        return Rect(area.minX() + before.minX() - kGone.minX(), area.minY() + before.minY(), before.width(),
                    before.height());
    };
    EXPECT_TRUE(waitForFrame(minimized, placedAfter(minimizedBefore)))
        << "minimized: " << frameFits(minimized, placedAfter(minimizedBefore)).message();
    EXPECT_TRUE(waitForFrame(elsewhere, placedAfter(elsewhereBefore)))
        << "on the other desktop: " << frameFits(elsewhere, placedAfter(elsewhereBefore)).message();
    for (const xcb_window_t w : {inside, across, minimized, elsewhere})
        EXPECT_TRUE(area.contains(*probe_->frame(w)))
            << "a window of the unplugged monitor is not wholly on the primary one";
}

INSTANTIATE_TEST_SUITE_P(EachManager, X11MonitorRemovedTest, ::testing::ValuesIn(kWindowManagers),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

// Two monitors made of one wide output, the left one primary, and a tab group of two windows on the right
// one when it is unplugged: the group stays whole and comes onto the primary monitor below the dock, its
// hidden tab with it. Openbox pushes the windows of a monitor that went until a part of them shows; marco
// leaves them where no monitor shows them.
class X11MonitorRemovedUnderATabGroupTest : public X11Test, public ::testing::WithParamInterface<WindowManager> {
protected:
    X11MonitorRemovedUnderATabGroupTest() {
        windowManager_ = GetParam();
        screenSize_ = Size{2 * kHalf.width(), kHalf.height()};
    }
    void beforeProgramStarts() override { probe_->setMonitors({kHalf, kHalf.offsetBy(kHalf.width(), 0)}, 0); }
    static constexpr Rect kHalf{0, 0, 1920, 1080};
};

TEST_P(X11MonitorRemovedUnderATabGroupTest, TheGroupComesWholeOntoThePrimaryMonitorWithItsHiddenTab) {
    const xcb_window_t a = probe_->createWindow(Rect(2100, 200, 500, 300), "tabA", std::nullopt, std::nullopt);
    const xcb_window_t b = probe_->createWindow(Rect(2300, 400, 500, 300), "tabB", std::nullopt, std::nullopt);
    ASSERT_TRUE(world_->runUntil([&] { return listed(a) && listed(b); })) << "the windows are not listed";
    TabGroupManager& groups = *world_->program().pending().tabGroupManager;
    // On the right monitor, below the dock that runs along the top of both.
    const Rect outer(kHalf.width() + 180, 200, 640, 500);
    const auto [group, members] = groupWindows({a, b}, outer);
    ASSERT_NE(group, nullptr);
    const auto atContent = [&](const Rect& content) {
        return frameFits(a, content) && frameFits(b, content) && !groups.isSettling();
    };
    ASSERT_TRUE(world_->runUntil([&] { return atContent(group->contentFrame()); }, 10))
        << "the members did not take the group's frame: " << frameFits(b, group->contentFrame()).message();
    ASSERT_EQ(group->activeIndex(), 0);

    probe_->removeMonitor(1);

    ASSERT_TRUE(world_->runUntil([&] { return world_->services().screens->screens().size() == 1; }))
        << "the program did not see the monitor go";
    // Its place on the monitor that went, from the primary one's part below the dock.
    const Rect gathered(outer.minX() - kHalf.width(), kDockHeight + outer.minY(), outer.width(), outer.height());
    const Rect content(gathered.minX(), gathered.minY() + kTabBarThickness, gathered.width(),
                       gathered.height() - kTabBarThickness);
    EXPECT_TRUE(world_->runUntil([&] { return atContent(content) && group->frame() == gathered; }, 10))
        << "shown tab: " << frameFits(a, content).message() << "; hidden tab: " << frameFits(b, content).message();
    for (const TabMemberRef& m : members)
        EXPECT_EQ(groups.groupForWindow(m->id()), group) << "the group broke up: the gathering was taken for a move";
    const Rect area(0, kDockHeight, kHalf.width(), kHalf.height() - kDockHeight);
    for (const xcb_window_t w : {a, b})
        EXPECT_TRUE(area.contains(*probe_->frame(w))) << "a member is not wholly on the primary monitor below the dock";
}

INSTANTIATE_TEST_SUITE_P(OpenboxAndMarco, X11MonitorRemovedUnderATabGroupTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::marco),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

}  // namespace
}  // namespace qv::x11test
