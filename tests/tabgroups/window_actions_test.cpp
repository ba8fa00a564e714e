// Grouping overlapping windows, the tab actions, window actions on whole groups, auto-tab on overlap and
// the follow-ups after drags.

#include <functional>

#include "settings/settings_test_support.h"
#include "tabgroups/tab_group_test_support.h"
#include "tabgroups/tab_window_actions.h"

namespace qv::testing {
namespace {

// Fixture that joins three parts: the group manager of the base class, a window manager on the
// simulated desktop, and the actions object that works on both. Tests build windows and groups
// through the base helpers, trigger an action with a window context, and then read frames and
// membership back from the manager and the desktop.
class WindowActions : public TabGroupTest {
protected:
    // The settings have to be started before the actions object is built, because it takes the
    // reference that start() returns, along with the window manager.
    void SetUp() override {
        TabGroupTest::SetUp();
        AppSettings& s = world.start();
        s.setTabbingEnabled(true);
        // Tiling of new groups and adaptive tiling start switched off, so that a group's frame
        // follows from its windows or from a plain tile alone. The tests about these two features
        // switch them on themselves.
        s.setTileOnManualGroup(false);
        s.setAdaptiveTilingEnabled(false);
        wm = std::make_unique<WindowManager>(desktop.accessibility(), desktop.windowServer(), desktop.screens(),
                                             desktop.workspace(), loop);
        actions = std::make_unique<TabWindowActions>(*wm, manager(), s);
    }
    // Tears down in reverse order of use: the actions object was given the window manager and the
    // group manager, so it goes before either of them.
    void TearDown() override {
        actions.reset();
        wm.reset();
        TabGroupTest::TearDown();
    }
    // Dereferences the result directly, so w has to be a window of the simulated desktop for which
    // a context can be made.
    WindowManager::WindowContext context(uint32_t w) { return *wm->makeWindowContext(desktop.windowElement(w)); }
    AppSettings& appSettings() { return *world.settings; }

    testing::SettingsWorld world;
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<TabWindowActions> actions;
};

// Pins the share of a window that must lie on the acting one: 60 % joins, 59 % stays out. The
// later steps check the refusals, each with its own outcome.
TEST_F(WindowActions, GroupingOverlappingWindows) {
    const uint32_t base = addWindow(Rect(100, 100, 1000, 600), "Base");
    const uint32_t share59 = addWindow(Rect(100, 100, 590, 100), "Small59");
    // The base ends at x = 1100. The window starts at 1100 − 348.1 = 751.9, so 348.1 of its 590 pt
    // lie on the base.
    desktop.userMoveWindow(share59, Point{100 + 1000 - 0.59 * 590, 100});  // 59 % of it lies on the base
    // Starts at 1100 − 300 = 800, so exactly 300 of its 500 pt lie on the base; its rows 400 to
    // 500 are wholly within the base's 100 to 700.
    const uint32_t share60 = addWindow(Rect(100 + 1000 - 0.6 * 500, 400, 500, 100), "Small60");
    EXPECT_EQ(actions->performTabAction(context(base)), TabGroupActionOutcome::done);
    const TabGroupRef g = manager().groupForWindow(id(base));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->memberCount(), 2);
    EXPECT_TRUE(manager().isGrouped(id(share60)));
    EXPECT_FALSE(manager().isGrouped(id(share59)));
    EXPECT_EQ(g->frame(), Rect(100, 100, 1000, 600)) << "the larger frame wins";
    EXPECT_EQ(g->activeMember()->id(), id(base));

    // Touches the base only at the corner (100, 700), which is no overlap.
    const uint32_t alone = addWindow(Rect(0, 700, 100, 100), "Alone");
    EXPECT_EQ(actions->performTabAction(context(alone)), TabGroupActionOutcome::nothingToGroup);
    // Covers the base exactly, so the refusal comes from the application's identifier and not from
    // a lack of overlap.
    const uint32_t preview = addWindow(Rect(100, 100, 1000, 600), "Doc", "com.apple.Preview");
    EXPECT_EQ(actions->performTabAction(context(preview)), TabGroupActionOutcome::excluded);
    // The same window now gives another outcome: the switch is judged ahead of the exclusion.
    appSettings().setTabbingEnabled(false);
    EXPECT_EQ(actions->performTabAction(context(preview)), TabGroupActionOutcome::disabled);
}

// With tiling of manual groups on, the new group does not keep the larger window's frame but snaps
// to a half of the visible frame, which is (0, 25, 1440, 875). The right half is therefore (720,
// 25, 720, 875).
TEST_F(WindowActions, ANewGroupIsTiledIntoTheFreeSlot) {
    appSettings().setTileOnManualGroup(true);
    const uint32_t a = addWindow(Rect(760, 100, 640, 760), "A"), b = addWindow(Rect(780, 120, 600, 700), "B");
    EXPECT_EQ(actions->performTabAction(context(a)), TabGroupActionOutcome::done);
    const TabGroupRef g = manager().groupForWindow(id(a));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->frame(), Rect(720, 25, 720, 875));
    // The shown content starts below the 28 pt bar: 25 + 28 = 53, and 875 − 28 = 847. It is read
    // from B, the window that did not start the action, to show that both members are placed.
    EXPECT_EQ(frameOf(b), Rect(720, 53, 720, 847));
    // The tiling is also remembered under the group's id, together with its zone.
    ASSERT_TRUE(actions->groupTileStates().count(g->id()));
    EXPECT_EQ(actions->groupTileStates().at(g->id()).zone, TileZone::rightHalf);
}

// Steps through the tab shortcuts on one group of three. The state carries over from step to step,
// so the order of the calls matters: closing and detaching shrink the group until it disbands, and
// a new group is needed for the last action.
TEST_F(WindowActions, TabActions) {
    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B"),
                   c = addWindow(Rect(50, 500, 300, 300), "C");
    const TabGroupRef g = group({a, b, c});
    // Index 0 is active, so the previous tab wraps round to index 2, and the next call wraps
    // forward to 0.
    actions->runTabAction(ShortcutAction::tabPrev, context(a));
    EXPECT_EQ(g->activeIndex(), 2);
    actions->runTabAction(ShortcutAction::tabNext, context(a));
    EXPECT_EQ(g->activeIndex(), 0);
    // There is no ninth tab among three, and the active tab stays where it is rather than jumping
    // to the last.
    actions->runTabAction(ShortcutAction::tabGoTo9, context(a));
    EXPECT_EQ(g->activeIndex(), 0);
    // Shortcut numbers count from one and indices from zero, so the second tab is index 1. This
    // also makes B the shown member for the close below.
    actions->runTabAction(ShortcutAction::tabGoTo2, context(a));
    EXPECT_EQ(g->activeIndex(), 1);
    // The context names A, but the shown member B is the one closed; its application keeps it open.
    desktop.windowFaults(b).refusesClose = true;
    actions->runTabAction(ShortcutAction::tabClose, context(a));
    EXPECT_FALSE(manager().isGrouped(id(b))) << "the tab goes with the press";
    EXPECT_TRUE(desktop.window(b));
    EXPECT_TRUE(manager().isGrouped(id(a)));
    EXPECT_EQ(g->memberCount(), 2);
    actions->runTabAction(ShortcutAction::tabDetach, context(c));
    EXPECT_FALSE(manager().isGrouped(id(c)));
    // A detached window is set 30 pt right and down from the content frame. The group has
    // disbanded by now, yet its reference still gives the frame.
    EXPECT_EQ(frameOf(c), g->contentFrame().offsetBy(30, 30));
    EXPECT_EQ(manager().groupCount(), 0u) << "the pair that was left disbands";
    group({a, c});
    actions->runTabAction(ShortcutAction::tabDisband, context(a));
    EXPECT_EQ(manager().groupCount(), 0u);
}

// The return value tells whether the group path handled the action. False means that it declined,
// as it does for a window in no group and for actions that have no meaning for a whole group here.
TEST_F(WindowActions, ActionsOnAWholeGroup) {
    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B");
    const uint32_t single = addWindow(Rect(0, 25, 300, 300), "Single");
    EXPECT_FALSE(actions->applyActionToTabGroup(ShortcutAction::centerWindow, context(single), nullptr));
    const TabGroupRef g = group({a, b}, Rect(100, 100, 600, 428));
    EXPECT_TRUE(actions->applyActionToTabGroup(ShortcutAction::centerWindow, context(b), nullptr));
    // The visible frame's middle is (720, 462.5). Half of 600 × 428 is 300 × 214, which puts the
    // origin at (420, 248.5).
    EXPECT_EQ(g->frame(), Rect(420, 248.5, 600, 428));
    // The members lie 28 pt lower than the group and are 28 pt less high, which leaves 400 pt.
    EXPECT_EQ(frameOf(a), Rect(420, 276.5, 600, 400));
    // Automatic layout and restoring a position are declined even though A is grouped.
    EXPECT_FALSE(actions->applyActionToTabGroup(ShortcutAction::layoutAuto, context(a), nullptr));
    EXPECT_FALSE(actions->applyActionToTabGroup(ShortcutAction::restorePosition, context(a), nullptr));
    EXPECT_TRUE(actions->applyActionToTabGroup(ShortcutAction::maximizeRestore, context(a), nullptr));
    EXPECT_EQ(g->frame(), Rect(0, 25, 1440, 875));
    EXPECT_TRUE(actions->applyActionToTabGroup(ShortcutAction::moveToNextDisplay, context(a), nullptr))
        << "handled with one display, nothing moves";
    EXPECT_EQ(g->frame(), Rect(0, 25, 1440, 875));
    EXPECT_TRUE(actions->applyActionToTabGroup(ShortcutAction::tileLeft, context(a), nullptr));
    EXPECT_EQ(g->frame(), Rect(0, 25, 720, 875));
    EXPECT_EQ(frameOf(b), Rect(0, 53, 720, 847));
}

// A repeat counts as one only if the group still lies where the last tiling put it. The test
// therefore alternates between tiling in place and moving the group away.
TEST_F(WindowActions, RepeatingAGroupTilingAlternatesBetweenTheAdaptiveAndThePlainFrame) {
    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B");
    // Occupies x from 1000 to 1440, so 1000 pt are free on the left, against the 720 pt of the
    // plain half.
    addWindow(Rect(1000, 25, 440, 875), "Right", "com.example.other");  // leaves more than the left half free
    const TabGroupRef g = group({a, b}, Rect(100, 100, 600, 428));
    const Rect plain(0, 25, 720, 875);
    // Settles before it returns the frame, so that the next tiling compares against a group that
    // has come to rest.
    auto tileLeft = [&] {
        EXPECT_TRUE(actions->applyActionToTabGroup(ShortcutAction::tileLeft, context(a), nullptr));
        settle();
        return g->frame();
    };

    // Without adaptive tiling every repeat gives the plain half.
    EXPECT_EQ(tileLeft(), plain);
    EXPECT_EQ(tileLeft(), plain);

    appSettings().setAdaptiveTilingEnabled(true);
    // Moves the group off the plain half; otherwise the first adaptive call would be compared with
    // the tiling just done.
    manager().adoptGroupFrame(g, Rect(100, 100, 600, 428));
    settle();
    const Rect adaptive = tileLeft();
    EXPECT_NE(adaptive, plain) << "the first tiling takes the adaptive frame";
    // The exact adaptive width is left open; what matters is that it keeps to the left edge and
    // differs from the plain half.
    EXPECT_EQ(adaptive.minX(), 0);
    EXPECT_EQ(tileLeft(), plain) << "a repeat where the last tiling left the group";
    EXPECT_EQ(tileLeft(), adaptive);
    // Moved since: a fresh tiling, not the alternate of the last one (which was adaptive).
    manager().adoptGroupFrame(g, Rect(200, 150, 600, 428));
    settle();
    EXPECT_EQ(tileLeft(), adaptive);
    EXPECT_EQ(tileLeft(), plain);
    // Another zone in between starts afresh too.
    EXPECT_TRUE(actions->applyActionToTabGroup(ShortcutAction::tileRight, context(a), nullptr));
    settle();
    EXPECT_EQ(tileLeft(), adaptive);
    EXPECT_EQ(frameOf(b), g->contentFrame()) << "the members follow the group";
}

// Two limits of the size steps end differently. Growing with no visible frame to grow into counts
// as handled and changes nothing, while shrinking too far is declined, so that the caller can turn
// to the single window.
TEST_F(WindowActions, GrowingPastTheVisibleFrameKeepsTheGroupAndShrinkingPastTheSmallestSideDeclines) {
    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B");
    // Wholly outside the visible frame: growing it would leave no frame at all.
    const TabGroupRef g = group({a, b}, Rect(3000, 2000, 600, 428));
    // Clears the counts left by building the group, so that the check below sees the writes of
    // this action alone.
    desktop.resetAXRecords();
    EXPECT_TRUE(actions->applyActionToTabGroup(ShortcutAction::makeLarger, context(a), nullptr));
    EXPECT_EQ(g->frame(), Rect(3000, 2000, 600, 428));
    EXPECT_EQ(desktop.axCounts().writes.count(ax::kSize), 0u);

    // Shrinking by 20 pt a side must leave at least 200 pt each way; otherwise the group path declines and
    // the single window's size step runs on the shown member instead.
    struct Case {
        Rect frame;
        // Empty when the group path is expected to decline; otherwise the frame after 20 pt are
        // taken off each side.
        std::optional<Rect> shrunk;
    };
    // The limit is inclusive and holds for each direction by itself: 240 − 40 = 200 is accepted,
    // while 239 − 40 = 199 is not, however wide the group is.
    const Case cases[] = {
        {Rect(100, 100, 230, 400), std::nullopt},  // 190 pt wide
        {Rect(100, 100, 400, 239), std::nullopt},  // 199 pt high
        {Rect(100, 100, 240, 240), Rect(120, 120, 200, 200)},
        {Rect(100, 100, 600, 428), Rect(120, 120, 560, 388)},
    };
    for (const Case& c : cases) {
        // One group serves all cases, so each starts by giving it a new frame. The counters are
        // cleared only after that has settled, because placing the group writes sizes too.
        manager().adoptGroupFrame(g, c.frame);
        settle();
        desktop.resetAXRecords();
        EXPECT_EQ(actions->applyActionToTabGroup(ShortcutAction::makeSmaller, context(a), nullptr),
                  c.shrunk.has_value())
            << describe(c.frame);
        // A declined step must leave the group on the frame it started from.
        EXPECT_EQ(g->frame(), c.shrunk.value_or(c.frame)) << describe(c.frame);
        if (!c.shrunk) {
            EXPECT_EQ(desktop.axCounts().writes.count(ax::kSize), 0u) << "declined: the group writes nothing";
        }
    }
}

// Follows a group from its making by a drop to a third window joining it. Overlap is measured
// between whole frames, so a window of equal width but less height can fail.
TEST_F(WindowActions, AutoTabOnOverlap) {
    appSettings().setAutoTabOnOverlap(true);
    const uint32_t a = addWindow(Rect(100, 100, 1000, 800), "A"), b = addWindow(Rect(100, 100, 1000, 800), "B");
    const uint32_t shorter = addWindow(Rect(100, 100, 1000, 700), "Shorter");
    // Out of the way at first, so that the drop of B meets A alone.
    desktop.userMoveWindow(shorter, Point{1200, 100});
    actions->autoTabIfOverlapping(desktop.windowElement(b), frameOf(b));
    const TabGroupRef g = manager().groupForWindow(id(b));
    ASSERT_TRUE(g);
    // The dropped window comes first in the new group.
    EXPECT_EQ(g->members()[0]->id(), id(b));
    EXPECT_EQ(g->frame(), Rect(100, 100, 1000, 800));
    settle();
    // A window of 1000 × 700 on the 1000 × 800 content: not enough overlap with the group's frame…
    desktop.userMoveWindow(shorter, Point{100, 100});
    // Measured against the group's frame, the shared area is 700 of 800 pt in height, or 0.875.
    actions->autoTabIfOverlapping(desktop.windowElement(shorter), Rect(100, 100, 1000, 700));
    EXPECT_FALSE(manager().isGrouped(id(shorter)));
    // …but dropped exactly on the content frame it joins and the bar stays above it.
    const Rect content = g->contentFrame();
    desktop.userResizeWindow(shorter, content);
    actions->autoTabIfOverlapping(desktop.windowElement(shorter), content);
    EXPECT_EQ(manager().groupForWindow(id(shorter)), g);
    EXPECT_EQ(g->frame(), Rect(100, 100, 1000, 800));
    (void)a;
}

// Among many windows that meet the dropped one, only a window that covers its middle can lie almost
// exactly on it: the others cost no read, and the windows listed by number are not identified again.
TEST_F(WindowActions, AutoTabNeedsAnIntersectionOverUnionOfAtLeastNinetyTwoHundredths) {
    // Both windows share origin and height, so the ratio of shared to joint area is simply the
    // width divided by 1000. The cases sit on both sides of the limit: 920 gives 0.92 and groups,
    // 919 gives 0.919 and does not.
    appSettings().setAutoTabOnOverlap(true);
    struct Case {
        double width;  // of the dropped window, on a 1000 × 700 window at the same origin
        bool groups;
    };
    const Case cases[] = {{1000, true}, {920, true}, {919, false}, {910, false}};
    for (const Case& c : cases) {
        const uint32_t under = addWindow(Rect(100, 100, 1000, 700), "Under");
        const uint32_t dropped = addWindow(Rect(100, 100, c.width, 700), "Dropped");
        actions->autoTabIfOverlapping(desktop.windowElement(dropped), frameOf(dropped));
        EXPECT_EQ(manager().isGrouped(id(dropped)), c.groups) << c.width / 1000 << " of the window below";
        if (c.groups) {
            EXPECT_EQ(manager().groupForWindow(id(under)), manager().groupForWindow(id(dropped)));
        }
        // Every case uses the same place on the screen, so the group is disbanded and both
        // applications quit; otherwise the next dropped window would meet the old ones.
        manager().disbandAllGroups(TabDetachReason::userAction);
        desktop.quitApp(desktop.window(under)->pid);
        desktop.quitApp(desktop.window(dropped)->pid);
        loop.runUntilIdle();
    }
}

TEST_F(WindowActions, AutoTabReadsOnlyTheWindowsThatCanMatch) {
    // Counts accessibility calls as well as checking the grouping. These calls go out to other
    // applications, so candidates have to be ruled out by the frames in the window list before any
    // of them is asked.
    appSettings().setAutoTabOnOverlap(true);
    const Rect dropped(100, 100, 1000, 800);
    std::vector<uint32_t> crowd;
    // Each is 600 × 400 and so has 0.3 of the dropped window's area at best, far below the limit
    // wherever it lies.
    for (int i = 0; i < 8; ++i) crowd.push_back(addWindow(Rect(60 + 40 * i, 80 + 30 * i, 600, 400), "Cascade"));
    // Shares 980 × 790 pt with the dropped window; 774,200 of a joint 825,800 square points is
    // about 0.94.
    const uint32_t almost = addWindow(Rect(120, 110, 1000, 800), "Almost");  // 0.94 of the union
    const uint32_t below = addWindow(Rect(100, 100, 1000, 700), "Shorter");  // 0.875: covers too little
    const uint32_t self = addWindow(dropped, "Dropped");
    // Belongs to the same application as the window before it, so two matches need one window-list
    // read between them.
    const uint32_t sibling = addSiblingWindow(almost, Rect(110, 105, 1000, 800), "Sibling");  // 0.97
    // Without this warm-up the window numbers would be looked up during the measured call and
    // raise the query count below.
    wm->standardWindows(desktop.accessibility().systemWide());  // every window's number learned once

    desktop.resetAXRecords();
    actions->autoTabIfOverlapping(desktop.windowElement(self), dropped);
    const TabGroupRef g = manager().groupForWindow(id(self));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->members().size(), 3u);
    EXPECT_EQ(manager().groupForWindow(id(almost)), g);
    EXPECT_EQ(manager().groupForWindow(id(sibling)), g);
    EXPECT_FALSE(manager().isGrouped(id(below)));
    for (const uint32_t w : crowd) EXPECT_FALSE(manager().isGrouped(id(w)));
    const sim::AXCallCounts& c = desktop.axCounts();
    // One read for the application that the two matches share and one for the dropped window's
    // own.
    EXPECT_EQ(c.reads.at(ax::kWindows), 2) << "only the applications of the matches and of the dropped window";
    EXPECT_EQ(c.batchedReads.at(ax::kSubrole), 2) << "each match's subrole and frame in one round trip";
    EXPECT_EQ(c.reads.count(ax::kSubrole), 0u);
    EXPECT_EQ(c.windowNumberQueries, 2) << "the dropped window's identity (and its exclusion from the list)";
}

// After a drag the group either follows the member or loses it. The checks build on one another,
// since the resize moves the content frame that the last move is measured from.
TEST_F(WindowActions, FollowUpsAfterDrags) {
    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B");
    // The 28 pt bar stands at the left here, so the content is (128, 100, 600, 400).
    const TabGroupRef g =
        manager().createTabGroup({member(a), member(b)}, 0, 1, TabBarPosition::left, Rect(100, 100, 628, 400), 28);
    settle();
    const Rect content = g->contentFrame();
    // 24 pt on both axes is about 34 pt in a straight line and still within tolerance, while 25 pt
    // on one axis below is not: each axis is judged by itself.
    actions->tabGroupFollowUpAfterMove(desktop.windowElement(a), content.offsetBy(24, -24));
    EXPECT_TRUE(manager().isGrouped(id(a)));
    actions->tabGroupFollowUpAfterResize(desktop.windowElement(a), Rect(200, 150, 700, 500));
    // The group grows leftwards from the content by the bar: 200 − 28 = 172 and 700 + 28 = 728.
    EXPECT_EQ(g->frame(), Rect(172, 150, 728, 500));
    EXPECT_EQ(frameOf(b), Rect(200, 150, 700, 500));
    // Only x differs from the content frame left by the resize, 225 against 200.
    actions->tabGroupFollowUpAfterMove(desktop.windowElement(a), Rect(225, 150, 700, 500));
    EXPECT_EQ(manager().groupCount(), 0u) << "25 pt away: the window leaves and the pair disbands";
}

// A monitor on the right counts twice the frame's units a point, as a desktop that counts device pixels does:
// a group's bar is 56 units thick there. Whichever path places a group, its bar takes the scale of where it
// lands, and the group's frame holds the bar at that scale above the shown window.
TEST_F(WindowActions, AGroupPlacedOnAMonitorOfAnotherScaleByAnyPathTakesItsScale) {
    // The scale of 2 belongs to the screen at x = 1440 and beyond; the left one keeps 1.
    desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    double rightScale = 2;
    // Decides by the frame's horizontal middle and reads rightScale at each call, so a case that
    // changes the variable affects the next lookup.
    manager().barScaleAt = [&](const Rect& f) { return f.midX() >= 1440 ? rightScale : 1.0; };
    manager().start();  // the user's resize reaches the group through its observers
    // With a 56-unit bar above it, the group's frame is (1500, 100, 600, 456).
    const Rect onTheRight(1500, 156, 600, 400);
    struct Case {
        const char* name;
        // Moves the group by one path; the loop does the settling and the checks afterwards.
        std::function<void(const TabGroupRef&, uint32_t shown)> place;
        Rect shown;  // where the shown member ends
        double scale;
    };
    const Case cases[] = {
        {"the user resizes the shown member onto the right monitor",
         [&](const TabGroupRef&, uint32_t shown) { desktop.userResizeWindow(shown, onTheRight); }, onTheRight, 2},
        {"the size follow-up of a resize drag",
         [&](const TabGroupRef&, uint32_t shown) {
             actions->tabGroupFollowUpAfterResize(desktop.windowElement(shown), onTheRight);
         },
         onTheRight, 2},
        {"a maximize and its restore after the right monitor's scale changed",
         [&](const TabGroupRef& g, uint32_t) {
             // Placed at twice the scale, as the next display's hot key places it; then the monitor goes to 1.
             manager().adoptGroupFrame(g, TabGroup::outerFrame(onTheRight, TabBarPosition::top, 56));
             settle();
             ASSERT_EQ(g->barScale(), 2);
             // The outer frame (1500, 100, 600, 456) is what gets restored, but the bar is now 28
             // thick. The freed 28 units go to the content, which starts at 128 instead of 156 and
             // is 428 high instead of 400.
             rightScale = 1;
             manager().toggleMaximizeGroup(g);
             settle();
             EXPECT_EQ(g->barScale(), 1) << "maximized";
             manager().toggleMaximizeGroup(g);
         },
         Rect(1500, 128, 600, 428), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The maximize case leaves the scale at 1, so it is set anew for each case.
        rightScale = 2;
        const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B");
        const TabGroupRef g =
            manager().createTabGroup({member(a), member(b)}, 0, 1, TabBarPosition::top, Rect(100, 100, 800, 628), 28);
        settle();
        // Each case must start at scale 1 on the left screen; otherwise ending at the right scale
        // would prove nothing.
        ASSERT_EQ(g->barScale(), 1);
        c.place(g, a);
        settle();
        EXPECT_EQ(g->barScale(), c.scale);
        EXPECT_EQ(g->frame(), TabGroup::outerFrame(c.shown, TabBarPosition::top, 28 * c.scale));
        EXPECT_EQ(frameOf(a), c.shown);
        EXPECT_EQ(frameOf(b), c.shown) << "the other member follows";
        EXPECT_EQ(manager().groupForWindow(id(a)), g);
        // The group is disbanded without moving its members, and both windows are closed, so the
        // next case starts without them.
        manager().disbandGroup(g, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
        desktop.closeWindow(a);
        desktop.closeWindow(b);
        settle();
    }
}

}  // namespace
}  // namespace qv::testing
