/*
 * Checks how a workspace is captured, planned back onto displays and given its tab groups again,
 * and how an app's new window menu item is found and pressed. Tests fill the simulated desktop,
 * call the manager and move `loop` forward by hand, because a restore and the tab group step after
 * it run on timers. `tabs` stands in for the tab system: `live` holds the groups it reports, while
 * `created` and `disbands` record what the restore asked of it. The menu tests need no manager and
 * hand the accessibility interface straight to the search functions.
 */
#include <cmath>
#include <limits>

#include "workspaces/new_window_menu.h"
#include "workspaces/restore_test_support.h"

namespace qv::workspaces {
namespace {

// Just "Draft" and the untitled window pass. Each of the others fails one condition: minimized,
// dialog subrole, another space, accessory app, blacklisted bundle, or the program's own bundle. A
// new filter deserves a window here that breaks that condition alone.
TEST_F(RestoreTest, CaptureTakesVisibleStandardWindowsOfRegularAppsOnly) {
    sim::WindowSpec minimized = window("Min");
    minimized.minimized = true;
    sim::WindowSpec dialog = window("Dialog");
    dialog.subrole = ax::kSubroleDialog;
    sim::WindowSpec away = window("Away", Rect(300, 300, 500, 400));
    away.space = 2;
    sim::WindowSpec untitled = window("", Rect(0, 25, 720, 875));
    const int32_t notes = desktop.addApp(app(
        "com.example.notes", "Notes", {window("Draft", Rect(722, 25, 718, 875)), minimized, dialog, away, untitled}));
    sim::AppSpec agent = app("com.example.agent", "Agent", {window("Agent")});
    agent.activationPolicy = ActivationPolicy::accessory;
    desktop.addApp(agent);
    desktop.addApp(app("com.example.secret", "Secret", {window("Secret")}));
    desktop.addApp(app(kOwnBundle, "Quorvane", {window("Own")}));
    settings.blacklistedBundleIDs = {"com.example.secret"};

    const CaptureResult c = manager->captureWorkspace();
    ASSERT_EQ(c.windows.size(), 2u);
    EXPECT_EQ(c.windows[0].windowTitle, std::optional<std::string>("Draft"));
    // The untitled window has an empty string as its title, and capture records that as no title
    // at all.
    EXPECT_EQ(c.windows[1].windowTitle, std::nullopt);
    EXPECT_EQ(c.windows[1].axIdentifier, std::nullopt);
    // The two windows face each other across 720 to 722, so those edges are stored as inner gaps,
    // while the edge at x = 0 lies on the screen border and is stored as an outer gap. Anchoring
    // to gap kinds instead of distances lets the plan apply the current gap settings.
    EXPECT_EQ(c.windows[0].relativeFrame.leftAnchor, GapAnchor::gapOf(GapKind::inner));
    EXPECT_EQ(c.windows[1].relativeFrame.rightAnchor, GapAnchor::gapOf(GapKind::inner));
    EXPECT_EQ(c.windows[1].relativeFrame.leftAnchor, GapAnchor::gapOf(GapKind::outer));
    // The size is that of the whole display, not of the area below the menu bar.
    EXPECT_EQ(c.windows[0].displayLogicalSize, (Size{1440, 900}));
    EXPECT_EQ(c.capturedTopology.displays.size(), 1u);
    (void)notes;
}

// Capture turns frames into display-relative records and planning turns them back, so on the same
// displays the two must cancel out. The side displays bring negative origins and a portrait shape,
// and one window has fractional coordinates.
TEST_F(RestoreTest, CaptureThenPlanOnUnchangedDisplaysReproducesEveryFrame) {
    desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, -180, 1920, 1080), 2),
                        sim::makeScreen(Rect(-1080, -500, 1080, 1920), 3)});
    loop.runUntilIdle();
    settings.gaps = {8, 12};
    // The first three frames fit the gaps exactly: 12 pt at the screen borders and 8 pt between
    // windows, as 12 + 700 + 8 = 720. The frame at 1500.5 fits no gap, and the last two overlap,
    // so the round trip cannot rely on a tidy layout.
    const std::vector<Rect> frames = {Rect(12, 37, 700, 851),         Rect(720, 37, 708, 400),
                                      Rect(720, 445, 708, 443),       Rect(1452, 37, 900, 600),
                                      Rect(1500.5, 700.25, 333, 222), Rect(-1068, -300, 1056, 900),
                                      Rect(-1068, 480, 1056, 900)};
    sim::AppSpec spec = app("com.example.notes", "Notes");
    for (size_t i = 0; i < frames.size(); ++i) spec.windows.push_back(window("W" + std::to_string(i), frames[i]));
    const int32_t pid = desktop.addApp(spec);

    CaptureResult c = manager->captureWorkspace();
    ASSERT_EQ(c.windows.size(), frames.size());
    Workspace w;
    w.windows = c.windows;
    w.capturedTopology = c.capturedTopology;
    const auto screens = desktop.screens().screens();
    const auto mapping = restore_engine::mapRecordsToDisplays(w, AdaptationMode::smart, screens);
    const auto plan = restore_engine::planFrames(w, AdaptationMode::smart, mapping.restorable, screens, settings.gaps);
    ASSERT_EQ(plan.size(), frames.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        // Plan entries refer to their record through `recordIndex` and need not share its
        // position, so the window is looked up by the record's title. That works because the
        // titles W0, W1 and so on are unique.
        const Rect& expected = frameOf(pid, *c.windows[plan[i].recordIndex].windowTitle);
        // A tiny tolerance is needed because the frame has been through floating point scaling
        // both ways.
        EXPECT_NEAR(plan[i].targetAXFrame.minX(), expected.minX(), 1e-9) << i;
        EXPECT_NEAR(plan[i].targetAXFrame.minY(), expected.minY(), 1e-9) << i;
        EXPECT_NEAR(plan[i].targetAXFrame.width(), expected.width(), 1e-9) << i;
        EXPECT_NEAR(plan[i].targetAXFrame.height(), expected.height(), 1e-9) << i;
    }
}

TEST_F(RestoreTest, CaptureRecordsLiveTabGroupsAndMembership) {
    const int32_t pid = desktop.addApp(app("com.example.notes", "Notes", {window("A"), window("B")}));
    const auto a = *desktop.windowNumberOf(pid, "A");
    const auto b = *desktop.windowNumberOf(pid, "B");
    LiveTabGroup g;
    g.id = Uuid::random();
    // The second member has no bundle ID. It is stored as an empty string rather than dropped,
    // because bundle IDs and titles are parallel lists and a gap would pair later titles with the
    // wrong app.
    g.members = {{{pid, a}, desktop.windowElement(a), std::string("com.example.notes"), "A"},
                 {{pid, b}, desktop.windowElement(b), std::nullopt, "B"}};
    g.activeIndex = 1;
    g.frame = Rect(100, 72, 400, 328);
    g.barPosition = TabBarPosition::top;
    g.barThickness = 28;
    // The second group has no members and is still recorded, so two records are expected, while
    // both windows carry the first group's ID.
    tabs.live = {g, LiveTabGroup{Uuid::random(), {}, 0, Rect(0, 0, 1, 1), 1, TabBarPosition::left, 20}};
    const CaptureResult c = manager->captureWorkspace();
    ASSERT_EQ(c.tabGroups.size(), 2u);
    EXPECT_EQ(c.tabGroups[0].memberBundleIDs, (std::vector<std::string>{"com.example.notes", ""}));
    EXPECT_EQ(c.tabGroups[0].memberTitles, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(c.tabGroups[0].activeIndex, 1);
    for (const auto& r : c.windows) EXPECT_EQ(r.tabGroupID, std::optional<Uuid>(g.id));
}

TEST_F(RestoreTest, CaptureSkipsAWindowWithANonFiniteFrame) {
    const int32_t pid = desktop.addApp(app("com.example.notes", "Notes", {window("Good"), window("Bad")}));
    // Taking the on-screen list away leaves the frame check as the one thing that can reject
    // "Bad".
    desktop.setWindowListAvailable(false);  // no on-screen list: nothing filtered by it
    // The read reports success and delivers NaN, so checking the error code alone would let the
    // window through.
    desktop.windowFaults(*desktop.windowNumberOf(pid, "Bad")).reads[ax::kPosition] =
        sim::ReadOverride{ax::kSuccess, AXValue(Point{std::numeric_limits<double>::quiet_NaN(), 0})};
    const CaptureResult c = manager->captureWorkspace();
    ASSERT_EQ(c.windows.size(), 1u);
    EXPECT_EQ(c.windows[0].windowTitle, std::optional<std::string>("Good"));
    Workspace w = workspace(c.windows);
    w.name = "Saved";
    EXPECT_FALSE(store.add(w));
}

// Builds a record whose frame and display ID match nothing on the simulated desktop. A test that
// sees the right frame or display afterwards knows it was worked out from the windows and not
// copied from the record. The two lists are parallel, and a test may pass a shorter title list on
// purpose.
TabGroupRecord groupRecord(std::vector<std::string> bundles, std::vector<std::string> titles, int64_t active) {
    TabGroupRecord r;
    r.id = Uuid::random();
    r.memberBundleIDs = std::move(bundles);
    r.memberTitles = std::move(titles);
    r.activeIndex = active;
    r.frame = Rect(1, 2, 3, 4);
    r.displayID = 77;
    r.barPosition = TabBarPosition::top;
    r.barThickness = 30;
    return r;
}

TEST_F(RestoreTest, TabGroupsAreRebuiltAfterTheRestoreAroundTheShownWindow) {
    const int32_t pid =
        desktop.addApp(app("com.example.notes", "Notes", {window("Archive"), window("Inbox"), window("X")}));
    Workspace w = workspace(
        {record("com.example.notes", "Inbox", 0, 0, 0.5, 0.5), record("com.example.notes", "Archive", 0, 0, 0.5, 0.5)});
    w.tabGroups = {
        groupRecord({"com.example.notes", "com.example.notes", "com.example.notes"}, {"Gone", "Inbox", "Archive"}, 2)};
    manager->restoreWorkspace(w);
    // The report exists after this first 0.2 s, and the tab groups follow 0.6 s later. The steps
    // of 0.59 and 0.02 test both sides of that delay.
    loop.advance(0.2);
    loop.runUntilIdle();
    ASSERT_TRUE(manager->lastRestoreReport());
    EXPECT_TRUE(tabs.created.empty());
    loop.advance(0.59);
    EXPECT_TRUE(tabs.created.empty());
    loop.advance(0.02);
    EXPECT_EQ(tabs.disbands, 1);
    ASSERT_EQ(tabs.created.size(), 1u);
    // Titles are matched before leftovers are handed out. If "Gone" were served first, it could
    // take Archive or Inbox and leave a later member without its own window.
    const auto& g = tabs.created[0];
    // "Gone" found a window only by order: the stored titles pick Inbox and Archive, the rest goes to X.
    ASSERT_EQ(g.members.size(), 3u);
    EXPECT_EQ(g.members[1].title, "Inbox");
    EXPECT_EQ(g.members[1].id.windowID, *desktop.windowNumberOf(pid, "Inbox"));
    EXPECT_EQ(g.members[2].id.windowID, *desktop.windowNumberOf(pid, "Archive"));
    EXPECT_EQ(g.activeIndex, 2);
    const Rect shown = frameOf(pid, "Archive");
    // The bar lies on top of the shown window, so the group reaches 30 pt further up and is 30 pt
    // taller, with the window's own frame unchanged inside it. Index 2 makes Archive the shown
    // one.
    EXPECT_EQ(g.frame, Rect(shown.minX(), shown.minY() - 30, shown.width(), shown.height() + 30));
    EXPECT_EQ(g.displayID, 1u);
    EXPECT_EQ(g.barThickness, 30);
}

// Dissolving a group leaves its windows at its outer frame, and a live group may move a member the restore
// has placed; the new group is framed around where the shown window belongs, not where it was left.
TEST_F(RestoreTest, AGroupIsFramedWhereTheRestorePutItsShownWindowOrWhereItsGroupHadIt) {
    const int32_t pid = desktop.addApp(app("com.example.notes", "Notes", {window("A"), window("B")}));
    const uint32_t a = *desktop.windowNumberOf(pid, "A"), b = *desktop.windowNumberOf(pid, "B");
    Workspace w =
        workspace({record("com.example.notes", "A", 0, 0, 0.5, 0.5), record("com.example.notes", "B", 0, 0, 0.5, 0.5)});
    w.tabGroups = {groupRecord({"com.example.notes", "com.example.notes"}, {"A", "B"}, 0)};
    manager->restoreWorkspace(w);
    loop.advance(0.2);
    loop.runUntilIdle();
    ASSERT_TRUE(manager->lastRestoreReport());
    ASSERT_EQ(frameOf(pid, "A"), planned(0, 0, 0.5, 0.5));
    // The move falls between the report and the tab group step. A group framed from the window's
    // present position would land at (300, 200) and miss the planned place.
    desktop.userMoveWindow(a, Point{300, 200});  // as the group it was in would leave it
    loop.advance(0.61);
    ASSERT_EQ(tabs.created.size(), 1u);
    EXPECT_EQ(tabs.created[0].frame, TabGroup::outerFrame(planned(0, 0, 0.5, 0.5), TabBarPosition::top, 30));

    // Without a restore before it: a window that was in a live group is where that group had it.
    const Rect liveFrame(200, 100, 600, 430);
    LiveTabGroup live;
    live.id = Uuid::random();
    // The live group lists B before A, while the record lists A first with active index 0. The
    // shown window has to be found by its identity, since the same index in the live group would
    // name B.
    live.members = {{{pid, b}, desktop.windowElement(b), std::string("com.example.notes"), "B"},
                    {{pid, a}, desktop.windowElement(a), std::string("com.example.notes"), "A"}};
    live.frame = liveFrame;
    live.barPosition = TabBarPosition::left;
    live.barThickness = 20;
    tabs.live = {live};
    manager->restoreTabGroups(w);
    ASSERT_EQ(tabs.created.size(), 2u);
    // The old group's left bar is taken off first to get the window area, and the recorded top bar
    // is then added around that. Reusing the live frame directly would keep room for a bar on the
    // wrong side.
    EXPECT_EQ(tabs.created[1].frame, TabGroup::outerFrame(TabGroup::contentFrame(liveFrame, TabBarPosition::left, 20),
                                                          TabBarPosition::top, 30));
    // And a window in no group, where it is.
    manager->restoreTabGroups(w);
    ASSERT_EQ(tabs.created.size(), 3u);
    EXPECT_EQ(tabs.created[2].frame, TabGroup::outerFrame(frameOf(pid, "A"), TabBarPosition::top, 30));
}

// Three members are asked for and two windows exist. "B" goes to the first by title, the second
// has an empty title and takes the remaining A, and the third finds nothing and is dropped. The
// active index 9 is then limited to the last member, 1.
TEST_F(RestoreTest, TabGroupRecordsWithShortListsAndMissingWindows) {
    const int32_t pid = desktop.addApp(app("com.example.notes", "Notes", {window("A"), window("B")}));
    // Titles shorter than members (an imported record): the missing title reads as empty.
    manager->restoreTabGroup(groupRecord({"com.example.notes", "com.example.notes", "com.example.notes"}, {"B"}, 9));
    ASSERT_EQ(tabs.created.size(), 1u);
    ASSERT_EQ(tabs.created[0].members.size(), 2u);
    EXPECT_EQ(tabs.created[0].members[0].id.windowID, *desktop.windowNumberOf(pid, "B"));
    EXPECT_EQ(tabs.created[0].members[1].title, "");
    EXPECT_EQ(tabs.created[0].activeIndex, 1);
    // One window found: no group.
    manager->restoreTabGroup(groupRecord({"com.example.notes", "com.example.other"}, {"A", "Z"}, 0));
    EXPECT_EQ(tabs.created.size(), 1u);
}

// The second restore starts 0.3 s after the first one's report, inside the 0.6 s wait. It has no
// groups of its own, so any disband or creation in the next 2 s could come just from the first
// restore's step, which has to be cancelled.
TEST_F(RestoreTest, ANewerRestoreCancelsThePendingTabGroupStep) {
    desktop.addApp(app("com.example.notes", "Notes", {window("A"), window("B")}));
    Workspace first = workspace({record("com.example.notes", "A", 0, 0, 1, 1)}, "First");
    first.tabGroups = {groupRecord({"com.example.notes", "com.example.notes"}, {"A", "B"}, 0)};
    manager->restoreWorkspace(first);
    loop.advance(0.2);
    loop.runUntilIdle();
    ASSERT_TRUE(manager->lastRestoreReport());
    loop.advance(0.3);
    manager->restoreWorkspace(workspace({record("com.example.notes", "B", 0, 0, 0.5, 1)}, "Second"));
    loop.advance(2);
    EXPECT_EQ(tabs.disbands, 0);
    EXPECT_TRUE(tabs.created.empty());
}

// With tabbing off, existing groups must not be dissolved either, because nothing would be built
// in their place.
TEST_F(RestoreTest, TabGroupsStayWhileTabbingIsOff) {
    desktop.addApp(app("com.example.notes", "Notes", {window("A"), window("B")}));
    settings.tabbingEnabled = false;
    Workspace w = workspace({record("com.example.notes", "A", 0, 0, 1, 1)});
    w.tabGroups = {groupRecord({"com.example.notes", "com.example.notes"}, {"A", "B"}, 0)};
    manager->restoreWorkspace(w);
    loop.advance(2);
    EXPECT_EQ(tabs.disbands, 0);
}

// ------------------------------------------------------------------------------------------ menu walk

class MenuWalkTest : public RestoreTest {
protected:
    static sim::MenuItemSpec item(std::string title, std::optional<std::string> key = {}, int modifiers = 0,
                                  bool enabled = true, std::vector<sim::MenuItemSpec> children = {}) {
        sim::MenuItemSpec m;
        m.title = std::move(title);
        m.cmdChar = std::move(key);
        m.cmdModifiers = modifiers;
        m.enabled = enabled;
        m.children = std::move(children);
        return m;
    }
    // The title path of the item pressed, or nothing.
    std::optional<std::vector<std::string>> pressed(const std::vector<sim::MenuItemSpec>& bar,
                                                    NewWindowPressResult expect) {
        // The counter gives every call a bundle ID of its own, so press counts from an earlier
        // menu bar cannot show up in this one.
        sim::AppSpec spec = app("com.example.m" + std::to_string(++count_), "M");
        spec.menuBar = bar;
        const int32_t pid = desktop.addApp(spec);
        EXPECT_EQ(pressNewWindowMenuItem(desktop.accessibility(), pid), expect);
        std::optional<std::vector<std::string>> hit;
        walk(pid, bar, {}, hit);
        return hit;
    }
    // Visits the whole tree and copies the path at each level, so siblings do not see each other's
    // titles. A later pressed item overwrites an earlier one in `hit`. Items are looked up by
    // title path, so siblings in a test menu need different titles.
    void walk(int32_t pid, const std::vector<sim::MenuItemSpec>& items, std::vector<std::string> path,
              std::optional<std::vector<std::string>>& hit) {
        for (const auto& i : items) {
            auto p = path;
            p.push_back(i.title);
            if (desktop.pressCount(desktop.menuElement(pid, p)) > 0) hit = p;
            walk(pid, i.children, p, hit);
        }
    }
    int count_ = 0;
};

// An item matches by title, ignoring case and surrounding white space, in several languages, or by
// the N shortcut with no extra modifier. "New Document" with N therefore counts, but with Shift
// added it does not, whereas a matching title is accepted with Shift too.
TEST_F(MenuWalkTest, FindsTheFirstEnabledNewWindowItem) {
    using P = std::vector<std::string>;
    const auto file = [](std::vector<sim::MenuItemSpec> items) { return item("File", {}, 0, true, std::move(items)); };
    EXPECT_EQ(pressed({file({item("New Tab", "T"), item("New Window", "N", ax::kMenuItemModifierShift)})},
                      NewWindowPressResult::pressed),
              (P{"File", "New Window"}));
    EXPECT_EQ(pressed({file({item("  new window \n")})}, NewWindowPressResult::pressed),
              (P{"File", "  new window \n"}));
    EXPECT_EQ(pressed({file({item("Новое окно")})}, NewWindowPressResult::pressed), (P{"File", "Новое окно"}));
    EXPECT_EQ(pressed({file({item("NEUES FENSTER")})}, NewWindowPressResult::pressed), (P{"File", "NEUES FENSTER"}));
    EXPECT_EQ(pressed({file({item("New Document", "n")})}, NewWindowPressResult::pressed), (P{"File", "New Document"}));
    EXPECT_EQ(
        pressed({file({item("New Document", "N", ax::kMenuItemModifierShift)})}, NewWindowPressResult::noMenuItem),
        std::nullopt);
    // A disabled match is skipped but its children are searched.
    EXPECT_EQ(pressed({file({item("New Window", {}, 0, false, {item("Nova janela")})})}, NewWindowPressResult::pressed),
              (P{"File", "New Window", "Nova janela"}));
    // The menu listed first wins.
    EXPECT_EQ(pressed({item("Shell", {}, 0, true, {item("New Window")}), file({item("New Window")})},
                      NewWindowPressResult::pressed),
              (P{"Shell", "New Window"}));
    // An app with an empty menu bar gives a result of its own, distinct from a bar that holds no
    // matching item.
    EXPECT_EQ(pressed({}, NewWindowPressResult::noMenuBar), std::nullopt);
}

TEST_F(MenuWalkTest, AnUnreadableEnabledStateCountsAsEnabled) {
    sim::AppSpec spec = app("com.example.x", "X");
    // The item is really disabled, so a press can come about just through the failed read being
    // taken as enabled.
    spec.menuBar = {item("File", {}, 0, true, {item("New Window", {}, 0, false)})};
    const int32_t pid = desktop.addApp(spec);
    const AXElement target = desktop.menuElement(pid, {"File", "New Window"});
    desktop.elementFaults(target).reads[ax::kEnabled] = sim::ReadOverride{ax::kFailure, std::nullopt};
    EXPECT_EQ(pressNewWindowMenuItem(desktop.accessibility(), pid), NewWindowPressResult::pressed);
    EXPECT_EQ(desktop.pressCount(target), 1);
}

TEST_F(MenuWalkTest, ACyclicOrDeepTreeEndsTheWalk) {
    const int32_t pid = desktop.addApp(app("com.example.loop", "Loop"));
    const AXElement menu = desktop.makeElement(pid, {{ax::kTitle, AXValue(std::string("Loop"))}});
    // The menu becomes its own child, so a walk without a bound would never return.
    desktop.setElementAttribute(menu, ax::kChildren, AXValue(std::vector<AXElement>{menu}));
    EXPECT_EQ(findNewWindowMenuItem(desktop.accessibility(), {menu}), std::nullopt);

    // A chain deeper than the bound hides its item.
    AXElement deepest = desktop.makeElement(pid, {{ax::kTitle, AXValue(std::string("New Window"))}});
    AXElement top = deepest;
    // Each round wraps the chain in one more parent, which puts the item `kMaxMenuDepth` levels
    // below `top`, just out of reach.
    for (int i = 0; i < kMaxMenuDepth; ++i)
        top = desktop.makeElement(
            pid, {{ax::kTitle, AXValue(std::string("Level"))}, {ax::kChildren, AXValue(std::vector<AXElement>{top})}});
    EXPECT_EQ(findNewWindowMenuItem(desktop.accessibility(), {top}), std::nullopt);
    // The same item under a single parent is found, which proves that depth alone hid it before.
    // This parent has no title, and the walk must go on to its children regardless.
    const AXElement shallower = desktop.makeElement(pid, {{ax::kChildren, AXValue(std::vector<AXElement>{deepest})}});
    EXPECT_EQ(findNewWindowMenuItem(desktop.accessibility(), {shallower}), std::optional<AXElement>(deepest));
}

}  // namespace
}  // namespace qv::workspaces
