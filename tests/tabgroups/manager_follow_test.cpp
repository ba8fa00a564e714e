// The group following its windows on the virtual clock: notifications, the sweep, full screen, focus and
// Spaces, with applications that answer late, twice, clamp sizes or replace their elements.

#include <stdexcept>

#include "tabgroups/tab_group_test_support.h"

namespace qv::testing {
namespace {

class Follow : public TabGroupTest {
protected:
    void SetUp() override {
        TabGroupTest::SetUp();
        a = addWindow(Rect(10, 40, 500, 400), "A", "com.example.a");
        b = addWindow(Rect(600, 40, 500, 400), "B", "com.example.b");
        c = addWindow(Rect(50, 500, 300, 300), "C", "com.example.c");
        manager().start();
    }
    uint32_t a = 0, b = 0, c = 0;
};

TEST_F(Follow, UserResizeOfTheShownWindowMovesTheWholeGroup) {
    TabGroupRef g = group({a, b, c});
    events.clear();
    desktop.userResizeWindow(c, Rect(90, 120, 900, 700));
    loop.advance(0.01);
    EXPECT_EQ(g->frame(), Rect(90, 92, 900, 728));
    for (uint32_t w : {a, b, c}) EXPECT_EQ(frameOf(w), Rect(90, 120, 900, 700));
    EXPECT_EQ(count("changed"), 1);
    // Our own writes echo back during the settle window and change nothing further.
    loop.advance(1);
    EXPECT_EQ(count("changed"), 1);
    EXPECT_EQ(g->memberCount(), 3);
}

TEST_F(Follow, AMemberDraggedBeyondSixPointsLeaves) {
    TabGroupRef g = group({a, b, c});
    const Rect content = g->contentFrame();
    desktop.userMoveWindow(a, Point{content.minX() + 6, content.minY()});
    loop.advance(0.01);
    EXPECT_TRUE(manager().isGrouped(id(a))) << "exactly 6 pt stays";
    desktop.userMoveWindow(a, Point{content.minX(), content.minY() + 6.5});
    loop.advance(0.01);
    EXPECT_FALSE(manager().isGrouped(id(a)));
    EXPECT_TRUE(logs->contains("window", "reason=manualMove"));
}

TEST_F(Follow, CloseMinimizeAndFullScreenRemove) {
    const uint32_t d = addWindow(Rect(0, 25, 300, 300), "D");
    TabGroupRef g = group({a, b, c, d});
    desktop.closeWindow(d);
    loop.advance(0.01);
    EXPECT_EQ(g->memberCount(), 3);
    desktop.setMinimized(c, true);
    loop.advance(0.01);
    EXPECT_EQ(g->memberCount(), 2);
    EXPECT_TRUE(logs->contains("window", "reason=minimize"));
    desktop.setFullScreen(b, true);
    loop.advance(0.01);
    EXPECT_EQ(manager().groupCount(), 0u) << "a group of two disbands";
    EXPECT_TRUE(logs->contains("window", "reason=fullscreen"));
    EXPECT_TRUE(manager().rejoinCandidates().empty());
}

TEST_F(Follow, LeavingFullScreenNearTheGroupRejoins) {
    TabGroupRef g = group({a, b, c});
    const Rect content = g->contentFrame();
    desktop.setFullScreen(b, true);
    loop.advance(0.01);
    ASSERT_EQ(manager().rejoinCandidates().size(), 1u);
    desktop.setFullScreen(b, false, Rect(content.minX() + 10, content.minY() + 10, content.width(), content.height()));
    loop.advance(0.2);
    EXPECT_FALSE(manager().isGrouped(id(b))) << "the exit animation is still running";
    loop.advance(0.5);
    EXPECT_EQ(g->indexOf(id(b)), 2);
    EXPECT_EQ(g->activeIndex(), 2);
    EXPECT_EQ(g->members()[2]->preGroupFrame(),
              Rect(content.minX() + 10, content.minY() + 10, content.width(), content.height()));
    EXPECT_TRUE(logs->contains("window",
                               "TabGroup rejoin pid=" + std::to_string(id(b).pid) + " group=" + g->id().uuidString()));
}

// The rejoin check waits until the window has been still for 0.25 s: the animation's last step lands at
// 0.3 s, so the window is back at 0.55 s and not before.
TEST_F(Follow, TheRejoinWaitsAQuarterSecondAfterTheLastMove) {
    TabGroupRef g = group({a, b, c});
    desktop.setFullScreen(b, true);
    loop.advance(0.01);
    ASSERT_EQ(manager().rejoinCandidates().size(), 1u);
    desktop.setFullScreen(b, false, g->contentFrame(), 0.3);
    loop.advance(0.54);
    EXPECT_FALSE(manager().isGrouped(id(b))) << "0.24 s after the last move";
    loop.advance(0.02);
    EXPECT_TRUE(manager().isGrouped(id(b))) << "0.26 s after the last move";
}

TEST_F(Follow, LeavingFullScreenAwayFromTheGroupForgetsTheCandidate) {
    TabGroupRef g = group({a, b, c});
    const Rect content = g->contentFrame();
    desktop.setFullScreen(b, true);
    loop.advance(0.01);
    desktop.setFullScreen(b, false, Rect(content.minX(), content.minY(), content.width() + 30, content.height()));
    loop.advance(1);
    EXPECT_FALSE(manager().isGrouped(id(b)));
    EXPECT_TRUE(manager().rejoinCandidates().empty());
    desktop.userResizeWindow(b, content);
    loop.advance(1);
    EXPECT_FALSE(manager().isGrouped(id(b))) << "one check only";
}

TEST_F(Follow, FocusingAMemberSwitchesTheTabUnlessTheUserJustPicked) {
    TabGroupRef g = group({a, b, c});
    ASSERT_EQ(g->activeIndex(), 0);
    desktop.focusWindow(id(b).pid, b);
    loop.advance(0.01);
    EXPECT_EQ(g->activeIndex(), 1);
    manager().activateTab(g, 2);
    loop.advance(0.01);
    desktop.focusWindow(id(a).pid, a);
    loop.advance(0.01);
    EXPECT_EQ(g->activeIndex(), 2) << "the pick holds for 2.5 s";
    loop.advance(0.8);
    EXPECT_EQ(desktop.describeWindows().front().number, c) << "the sync raises the picked tab again";
    loop.advance(2.5);
    desktop.focusWindow(id(a).pid, a);
    loop.advance(0.01);
    EXPECT_EQ(g->activeIndex(), 0);
}

// Two large groups of the same three applications, a tab picked in each: raising one pick activates its
// application, which brings all its windows forward and so pushes the other group's pick back, and each
// activation runs the sync again. The storm settles at once, the picks hold, and once they are old the
// groups simply follow their front windows.
TEST_F(Follow, PicksInTwoGroupsOfTheSameApplicationsSettle) {
    struct Storm : std::runtime_error {
        Storm() : std::runtime_error("activations without end") {}
    };
    std::vector<uint32_t> first, second;
    for (int app = 0; app < 3; ++app) {
        const std::string bundle = "com.example.crowd" + std::to_string(app);
        const uint32_t w0 = addWindow(Rect(20, 40, 400, 300), bundle + ".0", bundle);
        first.push_back(w0);
        first.push_back(addSiblingWindow(w0, Rect(40, 60, 400, 300), bundle + ".1"));
        second.push_back(addSiblingWindow(w0, Rect(700, 40, 400, 300), bundle + ".2"));
        second.push_back(addSiblingWindow(w0, Rect(720, 60, 400, 300), bundle + ".3"));
    }
    TabGroupRef g = group(first, Rect(20, 40, 600, 428));
    TabGroupRef h = group(second, Rect(700, 40, 600, 428));
    int activations = 0;
    const ObserverToken counting = desktop.workspaceNotifications().addObserver(
        notifications::kWorkspaceDidActivateApplication, [&activations](const Notification&) {
            // Without an end the virtual clock would never move on: stop the test instead.
            if (++activations > 200) throw Storm();
        });
    loop.advance(1);
    activations = 0;

    // A window of application 0 in one group and of application 1 in the other, neither shown yet.
    const auto notShown = [&](const TabGroupRef& group, uint32_t one, uint32_t other) {
        const int i = group->indexOf(id(one));
        return i != group->activeIndex() ? i : group->indexOf(id(other));
    };
    const int pickG = notShown(g, first[0], first[1]), pickH = notShown(h, second[2], second[3]);
    manager().activateTab(g, pickG);
    manager().activateTab(h, pickH);
    try {
        loop.advance(0.01);
        EXPECT_LE(activations, 4) << "each pick raised again once";
        EXPECT_EQ(g->activeIndex(), pickG);
        EXPECT_EQ(h->activeIndex(), pickH);
        loop.advance(2.5);
        EXPECT_LE(activations, 4 + 2 * 4) << "then at most once a sweep interval while the picks are fresh";
        const int settled = activations;
        loop.advance(5);
        EXPECT_EQ(activations, settled) << "old picks are raised no more";
    } catch (const Storm& storm) {
        FAIL() << storm.what();
    }
    for (const TabGroupRef& group : {g, h}) {
        const auto order = manager().windowStackOrder();
        size_t best = SIZE_MAX;
        int front = -1;
        for (int i = 0; i < group->memberCount(); ++i) {
            const auto it = order.find(group->members()[static_cast<size_t>(i)]->id().windowID);
            if (it != order.end() && it->second < best) best = it->second, front = i;
        }
        EXPECT_EQ(group->activeIndex(), front) << "the group shows its front window";
    }
}

// A pick holds the shown tab against focus changes for 2.5 s and no longer.
TEST_F(Follow, AUserPickHoldsTheShownTabForTwoAndAHalfSeconds) {
    TabGroupRef g = group({a, b, c});
    manager().activateTab(g, 2);
    loop.advance(2.4);
    desktop.focusWindow(id(a).pid, a);
    loop.advance(0.01);
    EXPECT_EQ(g->activeIndex(), 2) << "2.4 s after the pick";
    loop.advance(0.1);
    desktop.focusWindow(id(b).pid, b);
    loop.advance(0.01);
    EXPECT_EQ(g->activeIndex(), 1) << "2.51 s after the pick";
}

// The sweep runs every 0.75 s: found once, the next comes neither sooner nor later.
TEST_F(Follow, TheSweepComesEveryThreeQuartersOfASecond) {
    desktop.setObserverCreationError(ax::kFailure);
    TabGroupRef g = group({a, b, c});
    desktop.setTitle(b, "First");
    for (int i = 0; i < 200 && g->members()[1]->title() != "First"; ++i) loop.advance(0.01);
    ASSERT_EQ(g->members()[1]->title(), "First");
    desktop.setTitle(b, "Second");
    loop.advance(0.73);
    EXPECT_EQ(g->members()[1]->title(), "First") << "0.73 s after a sweep";
    loop.advance(0.03);
    EXPECT_EQ(g->members()[1]->title(), "Second") << "0.76 s after a sweep";
}

// The sweep has nothing to catch without a group: once what a change left to do is done (a disband's
// settling), the clock may run a minute and nothing wakes.
TEST_F(Follow, TheSweepRunsOnlyWhileAGroupLives) {
    const auto stillFor = [&](double seconds) {
        loop.advance(5);
        const uint64_t wakes = loop.wakeCount();
        loop.advance(seconds);
        return loop.wakeCount() == wakes;
    };
    EXPECT_FALSE(manager().isSyncing());
    EXPECT_TRUE(stillFor(60)) << "started, with no group yet";

    TabGroupRef g = group({a, b});
    EXPECT_TRUE(manager().isSyncing());
    TabGroupRef h = group({c, addWindow(Rect(400, 500, 300, 300), "D")});
    manager().disbandGroup(g, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
    EXPECT_TRUE(manager().isSyncing()) << "one group still lives";
    manager().disbandGroup(h, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
    EXPECT_FALSE(manager().isSyncing());
    EXPECT_TRUE(stillFor(60)) << "after the last group was disbanded";

    // A group the sweep itself finds gone ends the sweep from inside its own tick.
    desktop.setObserverCreationError(ax::kFailure);
    g = group({a, b});
    desktop.closeWindow(b);
    loop.advance(TabGroupManager::kSyncInterval);
    EXPECT_EQ(manager().groupCount(), 0u);
    EXPECT_FALSE(manager().isSyncing());
    EXPECT_TRUE(stillFor(60)) << "after the sweep let the last group go";
}

TEST_F(Follow, TheSweepCatchesWhatNotificationsMissed) {
    desktop.setObserverCreationError(ax::kFailure);
    TabGroupRef g = group({a, b, c});
    EXPECT_EQ(manager().observedProcessCount(), 0u);
    desktop.setTitle(b, "Renamed");
    loop.advance(TabGroupManager::kSyncInterval);
    EXPECT_EQ(g->members()[1]->title(), "Renamed");
    desktop.userMoveWindow(a, Point{400, 400});
    loop.advance(TabGroupManager::kSyncInterval);
    EXPECT_FALSE(manager().isGrouped(id(a)));
    desktop.closeWindow(b);
    loop.advance(TabGroupManager::kSyncInterval);
    EXPECT_EQ(manager().groupCount(), 0u);
}

TEST_F(Follow, AStaleElementIsRepairedAndWatchedNotDroppedAsClosed) {
    TabGroupRef g = group({a, b, c});
    const AXElement replaced = desktop.replaceWindowElement(b);
    loop.advance(TabGroupManager::kSyncInterval);
    ASSERT_EQ(g->memberCount(), 3) << "a window whose element went stale is still open";
    EXPECT_EQ(g->members()[1]->element(), replaced);
    EXPECT_TRUE(manager().isWatched(replaced));
    // Its notifications reach the group again: a drag away is seen at once.
    desktop.userMoveWindow(b, Point{700, 500});
    loop.advance(0.01);
    EXPECT_FALSE(manager().isGrouped(id(b)));
}

TEST_F(Follow, AStaleElementWhoseWindowIsGoneIsRemoved) {
    TabGroupRef g = group({a, b, c});
    desktop.windowFaults(c).everyCall = ax::kInvalidUIElement;
    desktop.closeWindow(c);  // no notification reaches us: the element failed before the window went
    loop.advance(TabGroupManager::kSyncInterval + 0.01);
    EXPECT_EQ(g->memberCount(), 2);
    EXPECT_TRUE(logs->contains("window", "reason=closed"));
}

TEST_F(Follow, ASpaceSwitchDropsTheMembersLeftBehindByWindowNumber) {
    TabGroupRef g = group({a, b, c});
    desktop.moveWindowToSpace(c, 2);
    desktop.switchSpace(3);
    loop.advance(0.01);
    EXPECT_EQ(g->memberCount(), 3) << "no member on screen: the whole group is elsewhere";
    // Back on the first Space, c shares the group's frame with the members on screen but is not there.
    desktop.switchSpace(1);
    loop.advance(0.01);
    EXPECT_EQ(g->memberCount(), 2);
    EXPECT_FALSE(manager().isGrouped(id(c)));
    EXPECT_TRUE(logs->contains("window", "reason=spaceChange"));
}

TEST_F(Follow, OwnWritesEchoedLateAreIgnoredOnlyInsideTheSettleWindow) {
    // The settle window lasts 0.5 s: an echo just inside it is ignored, one just after it is adopted.
    struct Case {
        double delay;
        double width;
    };
    for (const Case& c : {Case{0.45, 800}, Case{0.55, 900}}) {
        const double delay = c.delay;
        SCOPED_TRACE(delay);
        const uint32_t x = addWindow(Rect(0, 25, 300, 300), "X", "com.example.x");
        const uint32_t y = addWindow(Rect(0, 25, 300, 300), "Y", "com.example.y");
        TabGroupRef g = group({x, y});
        desktop.setWriteEcho(id(x).pid, {delay, 2, 0.02});
        desktop.setSizeLimits(x, Size{900, 100}, std::nullopt);  // clamps the 800 pt wide content
        loop.setTracking(true);  // holds the sweep back: only the notifications can adopt
        manager().adoptGroupFrame(g, Rect(100, 100, 800, 628));
        loop.advance(1);
        EXPECT_EQ(g->frame().width(), c.width);
        loop.setTracking(false);
        loop.advance(1);
        EXPECT_EQ(g->frame().width(), 900) << "the sweep adopts what the application allowed";
        manager().disbandGroup(g, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
        loop.advance(1);
    }
}

TEST_F(Follow, OneObserverPerApplicationAndOneStart) {
    const uint32_t a2 = addSiblingWindow(a, Rect(0, 25, 300, 300), "A2");
    const uint32_t b2 = addSiblingWindow(b, Rect(0, 25, 300, 300), "B2");
    group({a, b});
    group({a2, b2}, Rect(200, 200, 600, 428));
    EXPECT_EQ(manager().observedProcessCount(), 2u) << "two groups over the same two applications";
    manager().start();
    desktop.resetAXRecords();
    loop.advance(TabGroupManager::kSyncInterval);
    // One sweep per firing: at most five reads per member, one window-list read.
    EXPECT_LE(desktop.axCounts().total(), 5 * 4);
    EXPECT_GT(desktop.axCounts().total(), 0);
}

// A display unplugged under a group: the system gathers each window onto the primary display on its own,
// and the program hears of the change after it has seen the members moved, or (as on X11, where the window
// manager answers the gathering's writes later) before.
class DisplayGone : public Follow {
protected:
    void SetUp() override {
        Follow::SetUp();
        // As the shell wires it: every display change is told to the groups.
        changes_ = desktop.notifications().addObserver(notifications::kScreenParametersChanged,
                                                       [this](const Notification&) { manager().displaysChanged(); });
        desktop.setScreens({kPrimary, kRight});
        loop.runUntilIdle();
    }
    // 1440 × 900 with a 25 pt menu bar, and a 1920 × 1080 one to its right, their tops in line.
    inline static const Screen kPrimary = sim::makeScreen(Rect(0, 0, 1440, 900), 1);
    inline static const Screen kRight = sim::makeScreen(Rect(1440, -180, 1920, 1080), 2);
    ObserverToken changes_;
};

TEST_F(DisplayGone, AGroupOfADisplayUnpluggedComesWholeOntoThePrimaryDisplayWithItsMembers) {
    const struct {
        const char* what;
        Rect outer;     // on the right-hand display
        Rect gathered;  // on the primary one's visible frame (0, 25, 1440, 875)
        bool toldFirst;
    } cases[] = {
        {"at its place there", Rect(1540, 100, 600, 428), Rect(100, 125, 600, 428), false},
        {"the change told before the moves are seen", Rect(1540, 100, 600, 428), Rect(100, 125, 600, 428), true},
        {"low on it: lifted to fit", Rect(1540, 600, 600, 428), Rect(100, 472, 600, 428), false},
        // Each member alone would come to the top of the visible frame, its bar over the menu bar.
        {"taller than the primary display: shrunk, its bar inside", Rect(1540, 40, 700, 1000), Rect(100, 25, 700, 875),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        desktop.setScreens({kPrimary, kRight});
        loop.runUntilIdle();
        const uint32_t x = addWindow(Rect(1500, 100, 300, 200), "X", "com.example.x");
        const uint32_t y = addWindow(Rect(1600, 200, 300, 200), "Y", "com.example.y");
        TabGroupRef g = group({x, y}, c.outer);
        ASSERT_EQ(frameOf(x), g->contentFrame());
        logs->drain();

        desktop.setScreens({kPrimary});
        if (c.toldFirst) manager().displaysChanged();
        loop.advance(1);

        EXPECT_TRUE(manager().isGrouped(id(x)) && manager().isGrouped(id(y))) << "the group broke up";
        EXPECT_FALSE(logs->contains("window", "reason=manualMove")) << "the gathering was taken for a user's move";
        EXPECT_EQ(g->frame(), c.gathered);
        EXPECT_EQ(g->displayID(), 1u);
        for (uint32_t w : {x, y}) EXPECT_EQ(frameOf(w), g->contentFrame()) << "window " << w;
        manager().disbandGroup(g, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
        desktop.closeWindow(x);
        desktop.closeWindow(y);
        loop.advance(1);
    }
}

TEST_F(DisplayGone, AGroupOnADisplayThatStaysIsLeftWhereItIs) {
    TabGroupRef g = group({a, b}, Rect(300, 300, 600, 428));
    desktop.setScreens({kPrimary});
    loop.advance(1);
    EXPECT_EQ(g->frame(), Rect(300, 300, 600, 428));
    EXPECT_EQ(g->memberCount(), 2);
    EXPECT_FALSE(logs->contains("window", "gathered"));
}

}  // namespace
}  // namespace qv::testing
