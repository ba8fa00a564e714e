// Picking and moving tabs, minimizing and maximizing a group, and where the windows go on disband.

#include "tabgroups/tab_group_test_support.h"

namespace qv::testing {
namespace {

class Geometry : public TabGroupTest {
protected:
    void SetUp() override {
        TabGroupTest::SetUp();
        a = addWindow(Rect(10, 40, 400, 300), "A", "com.example.a");
        b = addWindow(Rect(900, 500, 400, 300), "B", "com.example.b");
        c = addWindow(Rect(50, 500, 300, 300), "C", "com.example.c");
    }
    uint32_t a = 0, b = 0, c = 0;
};

TEST_F(Geometry, PickingAndMovingTabs) {
    TabGroupRef g = group({a, b, c});
    events.clear();
    for (int index : {0, 3, -1}) manager().activateTab(g, index);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(manager().userPickedRecently(g->id(), 2.5));
    manager().activateTab(g, 2);
    EXPECT_EQ(desktop.describeWindows().front().number, c);
    EXPECT_TRUE(manager().userPickedRecently(g->id(), 2.5));
    loop.advance(2.5);
    EXPECT_FALSE(manager().userPickedRecently(g->id(), 2.5)) << "strictly below the interval";

    desktop.resetAXRecords();
    manager().moveTab(g, 2, -4);
    EXPECT_EQ(g->members()[0]->id(), id(c));
    EXPECT_EQ(g->activeIndex(), 0) << "the shown tab follows its move";
    manager().moveTab(g, 1, 7);
    EXPECT_EQ(g->members()[2]->id(), id(a));
    EXPECT_EQ(desktop.axCounts().total(), 0) << "reordering touches no window";
}

TEST_F(Geometry, PickingAMinimizedTabBringsItBack) {
    TabGroupRef g = group({a, b});
    desktop.accessibility().setAttributeValue(desktop.windowElement(b), ax::kMinimized, AXValue(true));
    manager().activateTab(g, 1);
    EXPECT_FALSE(desktop.window(b)->minimized);
}

TEST_F(Geometry, MinimizeKeepingTheGroupAndRestoringOneOrAll) {
    manager().start();
    for (auto behavior :
         {TabYellowButtonBehavior::keepGroupRestoreIndividually, TabYellowButtonBehavior::keepGroupRestoreTogether}) {
        SCOPED_TRACE(rawValue(behavior));
        settings.yellowButtonBehavior = behavior;
        TabGroupRef g = group({a, b, c});
        manager().minimizeGroup(g, behavior);
        loop.advance(0.1);
        EXPECT_TRUE(g->isGroupMinimized());
        EXPECT_EQ(g->memberCount(), 3) << "the members' own minimize notifications keep them";
        desktop.setMinimized(b, false);
        // The other windows' focus reports may show them for a moment; the sync settles on the raised one.
        loop.advance(TabGroupManager::kSyncInterval + 0.1);
        EXPECT_FALSE(g->isGroupMinimized());
        EXPECT_EQ(g->activeIndex(), 1);
        const bool together = behavior == TabYellowButtonBehavior::keepGroupRestoreTogether;
        EXPECT_EQ(desktop.window(a)->minimized, !together);
        EXPECT_EQ(desktop.window(c)->minimized, !together);
        manager().disbandGroup(g, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
        for (uint32_t w : {a, c}) desktop.setMinimized(w, false);
        loop.advance(1);
    }
    TabGroupRef g = group({a, b});
    manager().minimizeGroup(g, TabYellowButtonBehavior::minimizeAndDisband);
    EXPECT_EQ(manager().groupCount(), 0u);
    EXPECT_TRUE(desktop.window(a)->minimized && desktop.window(b)->minimized);
}

TEST_F(Geometry, MaximizeToggleWithGaps) {
    TabGroupRef g = group({a, b});
    const Rect original = g->frame();
    manager().toggleMaximizeGroup(g);
    EXPECT_EQ(g->frame(), Rect(0, 25, 1440, 875));
    EXPECT_EQ(g->savedPreMaximizeFrame(), original);
    manager().toggleMaximizeGroup(g);
    EXPECT_EQ(g->frame(), original);
    EXPECT_FALSE(g->savedPreMaximizeFrame());

    settings.gaps.enabled = true;
    settings.gaps.inner = 10;
    manager().toggleMaximizeGroup(g);
    EXPECT_EQ(g->frame(), Rect(0, 25, 1440, 875)) << "the inner gap plays no part";
    manager().toggleMaximizeGroup(g);
    settings.gaps.outer = 8;
    manager().toggleMaximizeGroup(g);
    EXPECT_EQ(g->frame(), Rect(8, 33, 1424, 859));
    // Already filling the target: nothing changes and nothing is saved.
    manager().adoptGroupFrame(g, Rect(8, 33, 1424, 859.4));
    manager().toggleMaximizeGroup(g);
    EXPECT_FALSE(g->savedPreMaximizeFrame());
}

TEST_F(Geometry, DisbandPlacements) {
    // Stack order front to back: c, b, a; the active member a.
    TabGroupRef g = group({a, b, c}, Rect(300, 100, 600, 428));
    for (uint32_t w : {a, b, c}) desktop.raiseWindow(w);
    std::vector<Rect> frames = manager().disbandTargetFrames(*g, TabDisbandPlacement::stayInPlace);
    EXPECT_EQ(frames, std::vector<Rect>(3, g->frame()));
    frames = manager().disbandTargetFrames(*g, TabDisbandPlacement::cascade);
    // The backmost inactive window (b) keeps the frame, c one step, the active a on top.
    EXPECT_EQ(frames[1], g->frame());
    EXPECT_EQ(frames[2], g->frame().offsetBy(30, 30));
    EXPECT_EQ(frames[0], g->frame().offsetBy(60, 60));
    // b and c return to where they were (both far from the group's frame); a alone keeps the frame.
    frames = manager().disbandTargetFrames(*g, TabDisbandPlacement::restoreOriginal);
    EXPECT_EQ(frames, (std::vector<Rect>{g->frame(), Rect(900, 500, 400, 300), Rect(50, 500, 300, 300)}));
    // A window whose old frame lies mostly under the group is cascaded with the active one instead.
    g->members()[1]->setPreGroupFrame(Rect(310, 110, 580, 400));
    frames = manager().disbandTargetFrames(*g, TabDisbandPlacement::restoreOriginal);
    EXPECT_EQ(frames[1], g->frame());
    EXPECT_EQ(frames[0], g->frame().offsetBy(30, 30));
    manager().forgetPreGroupFrames();
    frames = manager().disbandTargetFrames(*g, TabDisbandPlacement::restoreOriginal);
    EXPECT_EQ(frames, manager().disbandTargetFrames(*g, TabDisbandPlacement::cascade));

    manager().disbandGroup(g, TabDetachReason::userAction, TabDisbandPlacement::cascade);
    EXPECT_EQ(frameOf(b), Rect(300, 100, 600, 428));
    EXPECT_EQ(frameOf(a), Rect(360, 160, 600, 428));
}

}  // namespace
}  // namespace qv::testing
