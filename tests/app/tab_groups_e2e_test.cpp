// Tab groups in the running program: a modifier drag of a grouped window keeps clear of the group's bar,
// a resize drag takes the whole group along, and the tab actions reach the program's manager.

#include "app_test_support.h"
#include "foundation/rect_comparison.h"
#include "settings/localization.h"

namespace qv::apptest {
namespace {

struct GroupWorld {
    AppWorld w;
    uint32_t a = 0, b = 0;

    GroupWorld() {
        a = w.addWindow(Rect(100, 128, 800, 600), "A", "com.example.a");
        b = w.addWindow(Rect(300, 300, 500, 400), "B", "com.example.b");
        w.startAndSettle();
        w.settings().setWindowTilingEnabled(true);
    }
    qv::TabGroupManager& groups() { return *w.pending().tabGroupManager; }
    TabMemberRef member(uint32_t n) {
        const auto s = w.desktop.window(n);
        return std::make_shared<TabMember>(WindowIdentifier{s->pid, n}, s->element, s->bundleIdentifier, s->title);
    }
    TabGroupRef makeGroup() {
        TabGroupRef g =
            groups().createTabGroup({member(a), member(b)}, 0, 1, TabBarPosition::top, Rect(100, 100, 800, 628), 28);
        w.loop.advance(1);
        return g;
    }
    void mouse(EventType type, Point at) {
        w.desktop.mouse(type, at, kOpt);
        w.loop.runUntilIdle();
        w.loop.advance(kFrame);
    }
    void drag(bool right, Point from, Point to) {
        w.desktop.flagsChanged(kOpt);
        mouse(right ? EventType::rightMouseDown : EventType::leftMouseDown, from);
        for (int i = 1; i <= 8; ++i) {
            const double t = i / 8.0;
            mouse(right ? EventType::rightMouseDragged : EventType::leftMouseDragged,
                  {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
        mouse(right ? EventType::rightMouseUp : EventType::leftMouseUp, to);
        w.desktop.flagsChanged(0);
        w.loop.advance(1);
    }
};

TEST(TabGroupsEndToEnd, StartingTheProgramStartsTheManagerWithItsBars) {
    GroupWorld g;
    EXPECT_TRUE(g.groups().isStarted());
    qv::TabBarOverlayManager* bars = g.w.pending().tabBarOverlay->bars();
    ASSERT_NE(bars, nullptr);
    const TabGroupRef group = g.makeGroup();
    EXPECT_EQ(bars->barGroups(), std::vector<Uuid>{group->id()});
    auto* panel = dynamic_cast<sim::SimPanel*>(bars->barPanel(group->id()));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->orderedBelow(), std::optional<uint32_t>(g.a)) << "directly below the shown window";
    // The bar strip (100, 100, 800, 28) in screen space on the 900 pt high primary display.
    EXPECT_EQ(panel->frame(), Rect(100, 772, 800, 28));
    g.groups().disbandGroup(group, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
    EXPECT_TRUE(bars->barGroups().empty());
    EXPECT_FALSE(panel->isVisible()) << "ordered out at once, released on the next turn";
}

TEST(TabGroupsEndToEnd, AChangeOfLanguageBuildsTheBarsAnewWithoutTheirHover) {
    GroupWorld g;
    qv::TabBarOverlayManager* bars = g.w.pending().tabBarOverlay->bars();
    ASSERT_NE(bars, nullptr);
    const TabGroupRef group = g.makeGroup();
    TabBarView* before = bars->barView(group->id());
    ASSERT_NE(before, nullptr);
    before->mouseMoved({25, 14});  // over the traffic lights
    ASSERT_TRUE(before->lightsHovered());
    const Size size = before->layout().size;

    g.w.program->localization().setLanguage(AppLanguage::de);
    TabBarView* after = bars->barView(group->id());
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before) << "a new bar";
    EXPECT_FALSE(after->lightsHovered());
    EXPECT_EQ(after->layout().size, size) << "laid out for its panel at once";
    EXPECT_EQ(after->content().items.size(), 2u);
    EXPECT_TRUE(bars->barPanel(group->id())->isVisible()) << "the panel stays";
    g.w.loop.advance(1);  // the old bar is let go on the next turn
}

TEST(TabGroupsEndToEnd, AResizeDragStopsAtTheBarAndTakesTheGroupAlong) {
    GroupWorld g;
    const TabGroupRef group = g.makeGroup();
    g.w.desktop.focusWindow(g.w.desktop.window(g.a)->pid, g.a);
    g.w.loop.advance(1);
    // The top-left quadrant, dragged up and left: the top edge is held at the bar's lower edge.
    g.drag(true, {200, 200}, {150, 60});
    const Rect resized = g.w.frameOf(g.a);
    EXPECT_EQ(resized.minY(), 128) << "the window keeps clear of its bar";
    EXPECT_LT(resized.minX(), 100);
    EXPECT_EQ(group->frame(), TabGroup::outerFrame(resized, TabBarPosition::top, 28));
    EXPECT_EQ(g.w.frameOf(g.b), resized) << "the other member follows";
    EXPECT_EQ(g.groups().invariantViolation(), std::nullopt);
}

TEST(TabGroupsEndToEnd, AMoveDragNeverSlidesUnderTheBarAndLetsTheWindowGo) {
    GroupWorld g;
    const TabGroupRef group = g.makeGroup();
    g.w.desktop.focusWindow(g.w.desktop.window(g.a)->pid, g.a);
    g.w.loop.advance(1);
    g.drag(false, {400, 400}, {500, 200});
    EXPECT_EQ(g.w.frameOf(g.a).minY(), 128);
    EXPECT_EQ(g.w.frameOf(g.a).minX(), 200);
    EXPECT_EQ(g.groups().groupCount(), 0u) << "dragged away, the pair disbands";
}

// A group that would fall under 200 pt declines Make Smaller as a whole: the shown window takes the single
// window's size step and the group follows its new size, bar and other members included.
TEST(TabGroupsEndToEnd, MakeSmallerOnAGroupTooSmallToShrinkShrinksItsShownWindowAndTheGroupFollows) {
    GroupWorld g;
    const TabGroupRef group = g.groups().createTabGroup({g.member(g.a), g.member(g.b)}, 0, 1, TabBarPosition::top,
                                                        Rect(100, 100, 230, 400), 28);
    ASSERT_TRUE(group);
    g.w.loop.advance(1);
    ASSERT_EQ(g.w.frameOf(g.a), Rect(100, 128, 230, 372));
    g.w.delegate().dispatcher().performAction(ShortcutAction::makeSmaller, g.w.contextOf(g.a), nullptr);
    g.w.loop.advance(1);
    const Rect shown = g.w.frameOf(g.a);
    EXPECT_LT(shown.width(), 230);
    EXPECT_LT(shown.height(), 372);
    EXPECT_EQ(g.groups().groupForWindow({g.w.desktop.window(g.a)->pid, g.a}), group) << "still in its group";
    EXPECT_EQ(group->frame(), TabGroup::outerFrame(shown, TabBarPosition::top, 28)) << "the bar follows";
    EXPECT_EQ(g.w.frameOf(g.b), shown) << "the other member takes the new size";
    EXPECT_EQ(g.groups().invariantViolation(), std::nullopt);
}

// A captured group restored comes back exactly where it was: its bar strip and both members. Whatever the
// group did while the restore moved its members back (it may take a moved member for a drag, or follow a
// resized one) does not shift it: the frames come from where the restore put the windows.
TEST(TabGroupsEndToEnd, ARestoredGroupComesBackExactlyWhereItWasCaptured) {
    const Rect captured(0, 25, 720, 875), content(0, 53, 720, 847);
    struct Case {
        const char* name;
        std::optional<Rect> before;  // where the group went between capture and restore
        int shown;
    };
    const Case cases[] = {
        {"restored right away", std::nullopt, 0},
        {"the group moved since", Rect(300, 25, 720, 875), 0},
        {"the group moved since, the other tab shown", Rect(300, 25, 720, 875), 1},
        {"the group resized since", Rect(0, 25, 500, 600), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupWorld g;
        const TabGroupRef group =
            g.groups().createTabGroup({g.member(g.a), g.member(g.b)}, c.shown, 1, TabBarPosition::top, captured, 28);
        ASSERT_TRUE(group);
        g.w.loop.advance(1);
        workspaces::WorkspaceManager& manager = *g.w.workspaces().manager;
        const workspaces::CaptureResult capture = manager.captureWorkspace();
        ASSERT_EQ(capture.tabGroups.size(), 1u);
        workspaces::Workspace saved;
        saved.id = Uuid::random();
        saved.name = "Desk";
        saved.windows = capture.windows;
        saved.capturedTopology = capture.capturedTopology;
        saved.tabGroups = capture.tabGroups;
        if (c.before) {
            g.groups().adoptGroupFrame(group, *c.before);
            g.w.loop.advance(1);
        }

        manager.restoreWorkspace(saved);
        g.w.loop.advance(3);
        const auto live = g.groups().groups();
        ASSERT_EQ(live.size(), 1u);
        const TabGroupRef restored = live.front();
        EXPECT_TRUE(approximatelyEquals(restored->frame(), captured, 1e-6)) << describe(restored->frame());
        EXPECT_EQ(restored->activeIndex(), c.shown);
        for (const uint32_t window : {g.a, g.b})
            EXPECT_TRUE(approximatelyEquals(g.w.frameOf(window), content, 1e-6)) << describe(g.w.frameOf(window));
        qv::TabBarOverlayManager* bars = g.w.pending().tabBarOverlay->bars();
        ASSERT_NE(bars, nullptr);
        ASSERT_NE(bars->barPanel(restored->id()), nullptr);
        // The bar strip (0, 25, 720, 28) in screen space on the 900 pt high primary display.
        EXPECT_TRUE(approximatelyEquals(bars->barPanel(restored->id())->frame(), Rect(0, 847, 720, 28), 1e-6))
            << describe(bars->barPanel(restored->id())->frame());
        EXPECT_EQ(g.groups().invariantViolation(), std::nullopt);
    }
}

TEST(TabGroupsEndToEnd, ADisplayChangeForgetsTheFramesFromBeforeGrouping) {
    GroupWorld g;
    const TabGroupRef group = g.makeGroup();
    ASSERT_TRUE(group->members()[1]->preGroupFrame());
    g.w.useScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1280, 800), 2)});
    g.w.loop.advance(1);
    EXPECT_FALSE(group->members()[1]->preGroupFrame());
    EXPECT_EQ(g.groups().groupCount(), 1u);
}

}  // namespace
}  // namespace qv::apptest

namespace qv::apptest {
namespace {

// A layout counts a tab group once, with its outer frame, and moves the whole group into its slot.
TEST(TabGroupsEndToEnd, ALayoutMovesAGroupAsOneWindow) {
    GroupWorld g;
    const uint32_t loose = g.w.addWindow(Rect(1000, 200, 300, 300), "C", "com.example.c");
    const TabGroupRef group = g.makeGroup();
    g.w.program->layoutManager().apply(LayoutReference::builtin(WindowLayout::twoHorizontal),
                                       g.w.delegate().windowManager(), g.w.desktop.screens().screens().front());
    g.w.loop.advance(1);
    ASSERT_TRUE(g.w.lastLayout());
    EXPECT_EQ(g.w.program->layoutManager().lastLayoutState()->windowIDSet.size(), 2u) << "the group and C";
    const Rect left(0, 25, 720, 875), right(720, 25, 720, 875);
    EXPECT_EQ(group->frame(), left) << "the group's corner is nearest the left slot";
    EXPECT_EQ(g.w.frameOf(loose), right);
    for (const uint32_t member : {g.a, g.b}) {
        const Rect f = g.w.frameOf(member);
        EXPECT_TRUE(left.contains(f)) << describe(f);
    }
}

}  // namespace
}  // namespace qv::apptest

namespace qv::apptest {
namespace {

// Tabbing switched off elsewhere than the tab groups section (an imported backup, a script's defaults)
// ends the live groups all the same.
TEST(TabGroupsEndToEnd, TabbingSwitchedOffAnywhereEndsTheGroups) {
    GroupWorld g;
    g.makeGroup();
    ASSERT_EQ(g.groups().groupCount(), 1u);
    g.w.settings().setTabbingEnabled(true);
    EXPECT_EQ(g.groups().groupCount(), 1u) << "on leaves the groups alone";
    g.w.settings().setTabbingEnabled(false);
    EXPECT_EQ(g.groups().groupCount(), 0u);
}

}  // namespace
}  // namespace qv::apptest
