// Creating, joining, leaving, disbanding and closing groups.

#include <set>

#include "tabgroups/tab_group_record.h"
#include "tabgroups/tab_group_test_support.h"

namespace qv::testing {
namespace {

using Lifecycle = TabGroupTest;

// Frames, call order, logs and events are checked on one creation, after two rejected ones that
// must leave no trace. The events list isn't cleared in between, so the single "created" entry
// also proves that the rejected calls reported nothing.
TEST_F(Lifecycle, CreateLaysOutRaisesAndReports) {
    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B");
    EXPECT_EQ(manager().createTabGroup({member(a)}, 0, 1, TabBarPosition::top, Rect(100, 100, 800, 628), 28), nullptr);
    EXPECT_EQ(manager().createTabGroup({member(a), member(a)}, 0, 1, TabBarPosition::top, Rect(100, 100, 800, 628), 28),
              nullptr)
        << "a window named twice is one window";
    EXPECT_EQ(manager().groupCount(), 0u);
    EXPECT_TRUE(events.empty());

    // Drops the accessibility calls logged so far, since the log is compared whole further down
    // and an earlier call would break the match.
    desktop.resetAXRecords();
    // Index 5 is past the end of two members and is clamped to the last, 1; the final call of this
    // test passes -1 and gets 0.
    TabGroupRef g =
        manager().createTabGroup({member(a), member(b)}, 5, 1, TabBarPosition::top, Rect(100, 100, 800, 628), 28);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->activeIndex(), 1);
    // The 28-point bar lies on top, inside the group's frame: y is 100 + 28 = 128 and the height
    // 628 - 28 = 600. Both members get this frame, the hidden one too.
    for (uint32_t w : {a, b}) EXPECT_EQ(frameOf(w), Rect(100, 128, 800, 600));
    // Size, position, size on each member, then the shown one raised.
    std::vector<std::string> calls;
    for (const auto& e : desktop.axLog()) calls.push_back(e.name + ":" + std::to_string(e.windowNumber));
    const std::string A = std::to_string(a), B = std::to_string(b);
    EXPECT_EQ(calls, (std::vector<std::string>{"AXSize:" + A, "AXPosition:" + A, "AXSize:" + A, "AXSize:" + B,
                                               "AXPosition:" + B, "AXSize:" + B, "AXMain:" + B, "AXRaise:" + B}));
    // The frame from before the layout must be captured before the first write, as the window
    // itself now reports the group's content frame.
    EXPECT_EQ(g->members()[0]->preGroupFrame(), Rect(10, 40, 500, 400));
    EXPECT_EQ(desktop.describeWindows().front().number, b);
    EXPECT_EQ(overlay.restacked(), std::vector<Uuid>{g->id()});
    EXPECT_TRUE(logs->contains(
        "window", "TabGroup created id=" + g->id().uuidString() + " members=2 frame={{100, 100}, {800, 628}}"));
    EXPECT_EQ(events, std::vector<std::string>{"created " + g->id().uuidString()});

    const uint32_t c = addWindow(Rect(0, 0, 300, 300), "C"), d = addWindow(Rect(0, 0, 300, 300), "D");
    EXPECT_EQ(manager()
                  .createTabGroup({member(c), member(d)}, -1, 1, TabBarPosition::top, Rect(0, 25, 600, 500), 28)
                  ->activeIndex(),
              0);
}

TEST_F(Lifecycle, RegroupingDisbandsTheOldGroupFirstAndKeepsFramesFromBeforeGrouping) {
    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B"),
                   c = addWindow(Rect(50, 500, 300, 300), "C");
    TabGroupRef old = group({a, c});
    // Clears the first group's "created" entry, so the exact comparison below sees just what the
    // regrouping reports.
    events.clear();
    // Window a is still in the old group here. Taking it out leaves c alone, so the old group must
    // disband, and report it, before the new one is announced.
    TabGroupRef fresh = group({a, b}, Rect(200, 100, 900, 700));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(events,
              (std::vector<std::string>{"disbanded " + old->id().uuidString(), "created " + fresh->id().uuidString()}));
    // The old reference keeps the group object readable after the disband. Its frame includes the
    // strip of the tab bar, so c grows from the content frame to the full one.
    EXPECT_EQ(frameOf(c), old->frame()) << "the window left behind takes the whole former frame";
    EXPECT_FALSE(manager().isGrouped(id(c)));
    // Just before the regrouping a sat in the old group's content frame; the remembered frame has
    // to be the one from before the first group, not that one.
    EXPECT_EQ(fresh->members()[0]->preGroupFrame(), Rect(10, 40, 500, 400));
}

TEST_F(Lifecycle, RegroupingBothMembersWithNewObjectsKeepsEachFrameFromBeforeGrouping) {
    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B");
    group({a, b});
    // The order is swapped on purpose: b is now at index 0 and must bring its own (600, 40) frame.
    // Frames carried over by position instead of by window would come out exchanged.
    TabGroupRef again = group({b, a}, Rect(0, 25, 700, 700));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->members()[0]->preGroupFrame(), Rect(600, 40, 500, 400));
    EXPECT_EQ(again->members()[1]->preGroupFrame(), Rect(10, 40, 500, 400));
}

TEST_F(Lifecycle, AddingInsertsAtTheClampedIndexAndShowsTheNewcomer) {
    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B"),
                   c = addWindow(Rect(50, 500, 300, 300), "C"), d = addWindow(Rect(50, 500, 300, 300), "D");
    TabGroupRef g = group({a, b, c});
    events.clear();
    // Window b is at index 1 and 0 is requested, so this also shows that joining again doesn't act
    // as a move.
    manager().addWindowToGroup(member(b), g, 0, false);
    EXPECT_TRUE(events.empty()) << "joining the group it is in changes nothing";
    // With three members, 10 is clamped to 3, the place after the last. The newcomer becomes the
    // shown tab, so the active index has to follow the clamped value and not the requested one.
    manager().addWindowToGroup(member(d), g, 10, false);
    EXPECT_EQ(g->indexOf(id(d)), 3);
    EXPECT_EQ(g->activeIndex(), 3);
    EXPECT_EQ(frameOf(d), g->contentFrame());
    // Takes d out so that the other end of the range can be tried: -2 is clamped to 0. Three
    // members remain, so the group survives the removal.
    manager().removeWindowFromGroup(id(d), TabDetachReason::userAction, true);
    manager().addWindowToGroup(member(d), g, -2, false);
    EXPECT_EQ(g->indexOf(id(d)), 0);
    EXPECT_EQ(g->activeIndex(), 0);
}

// The members already in the group sit in its content frame: a newcomer's frame is the only one written, so
// that building a group window by window stays linear in its size.
TEST_F(Lifecycle, AddingWritesOnlyTheNewcomersFrame) {
    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B"),
                   c = addWindow(Rect(50, 500, 300, 300), "C"), d = addWindow(Rect(70, 520, 300, 300), "D");
    TabGroupRef g = group({a, b, c});
    // Forming the group wrote the frames of a, b and c; without this reset those writes would be
    // counted below.
    desktop.resetAXRecords();
    // Inserting at 0 shifts the index of the three existing members, which must not lead to their
    // frames being written again.
    manager().addWindowToGroup(member(d), g, 0, true);
    // A set, because one layout may write a window's size more than once. Other calls, such as
    // raising a window, are filtered out and may concern other members.
    std::set<uint32_t> framed;
    for (const sim::AXLogEntry& e : desktop.axLog())
        if (e.kind == sim::AXLogEntry::Kind::write && (e.name == ax::kPosition || e.name == ax::kSize))
            framed.insert(e.windowNumber);
    EXPECT_EQ(framed, std::set<uint32_t>{d});
    EXPECT_EQ(frameOf(d), g->contentFrame());
}

TEST_F(Lifecycle, RemovalKeepsShowingTheSameWindowOrItsNeighbour) {
    struct Case {
        int active, removed;
        int shownAfter;  // the window (by its place among the four) shown afterwards
        int indexAfter;
    };
    // Rows read active, removed, shownAfter, indexAfter. In {2, 0, 2, 1} W2 is shown and W0
    // leaves, so W2 stays shown but drops from index 2 to 1. In {3, 3, 2, 2} the shown W3 leaves
    // and W2, now last, takes over.
    const Case cases[] = {
        {2, 0, 2, 1},                // a member before the shown one: the same window stays shown, one place lower
        {3, 1, 3, 2}, {1, 3, 1, 1},  // a member after it: nothing moves
        {1, 1, 2, 1},                // the shown one from the middle: the one that moved into its place
        {3, 3, 2, 2},                // the shown one at the end: the new last one
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> w;
        for (int i = 0; i < 4; ++i) w.push_back(addWindow(Rect(10.0 * i, 40, 500, 400), "W" + std::to_string(i)));
        TabGroupRef g = group(w, Rect(100, 100, 800, 628), c.active);
        manager().removeWindowFromGroup(id(w[static_cast<size_t>(c.removed)]), TabDetachReason::userAction, true);
        EXPECT_EQ(g->activeIndex(), c.indexAfter) << "shown " << c.active << ", removed " << c.removed;
        // Stops here if nothing is shown, as the next check dereferences the active member.
        ASSERT_TRUE(g->activeMember());
        EXPECT_EQ(g->activeMember()->id(), id(w[static_cast<size_t>(c.shownAfter)]))
            << "shown " << c.active << ", removed " << c.removed;
        manager().disbandGroup(g, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
    }

    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B");
    TabGroupRef g = group({a, b}, Rect(100, 100, 800, 628), 1);
    manager().removeWindowFromGroup(id(a), TabDetachReason::userAction, true);
    EXPECT_EQ(manager().groupCount(), 0u) << "one member left disbands";
    // The survivor gets the full 800 by 628 frame, not the 800 by 600 content area it had as a
    // tab.
    EXPECT_EQ(frameOf(b), g->frame());
    EXPECT_TRUE(logs->contains("window", "TabGroup disbanded id=" + g->id().uuidString() + " reason=userAction"));
}

TEST_F(Lifecycle, ADraggedOutWindowKeepsTheFocusAndFullScreenLeavesACandidate) {
    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B"),
                   c = addWindow(Rect(50, 500, 300, 300), "C");
    TabGroupRef g = group({a, b, c}, Rect(100, 100, 800, 628), 2);
    overlay.clear();
    manager().removeWindowFromGroup(id(c), TabDetachReason::manualMove, true);
    // The dragged window was the shown one, so another tab takes its place, yet the group isn't
    // brought forward over the window the user is holding.
    EXPECT_TRUE(overlay.restacked().empty());
    // Joining makes c the shown tab again, so the fullscreen removal starts from the same
    // situation as the drag and differs in its reason.
    manager().addWindowToGroup(member(c), g, 0, true);
    overlay.clear();
    manager().removeWindowFromGroup(id(c), TabDetachReason::fullscreen, true);
    EXPECT_EQ(overlay.restacked(), std::vector<Uuid>{g->id()});
    ASSERT_EQ(manager().rejoinCandidates().size(), 1u);
    EXPECT_EQ(manager().rejoinCandidates().front().originGroupID, g->id());
    // Only a and b are left, so this removal disbands the group. Neither c's earlier candidate nor
    // one for b may outlive it, since the group they would rejoin is gone.
    manager().removeWindowFromGroup(id(b), TabDetachReason::fullscreen, true);
    EXPECT_EQ(manager().rejoinCandidates().size(), 0u) << "the disband takes the group's candidates along";
}

TEST_F(Lifecycle, DisbandOnceAndCloseAll) {
    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B");
    TabGroupRef g = group({a, b});
    manager().disbandGroup(g, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
    // The caller's reference outlives the group, so a repeated disband has to be harmless and
    // report nothing more.
    manager().disbandGroup(g, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
    EXPECT_EQ(count("disbanded"), 1);
    manager().disbandAllGroups(TabDetachReason::settingsChanged);

    const uint32_t c = addWindow(Rect(0, 25, 300, 300), "C");
    desktop.windowFaults(b).refusesClose = true;
    TabGroupRef h = group({a, b, c});
    events.clear();
    manager().closeAllInGroup(h);
    // The comparison is exact: closing three members gives one "disbanded" and no "changed" for
    // the members that go one by one.
    EXPECT_EQ(events, std::vector<std::string>{"disbanded " + h->id().uuidString()});
    EXPECT_TRUE(h->members().empty());
    EXPECT_FALSE(desktop.window(a));
    EXPECT_TRUE(desktop.window(b)) << "kept open by its application";
    EXPECT_FALSE(manager().isGrouped(id(b)));
}

TEST_F(Lifecycle, ClosingATabTakesItsWindowOutAtOnceEvenWhenTheWindowStays) {
    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B"),
                   c = addWindow(Rect(50, 500, 300, 300), "C");
    // The manager is running, so the advance further down gives it the chance to react to b, which
    // is still open, and wrongly take it back.
    manager().start();
    TabGroupRef g = group({a, b, c}, Rect(100, 100, 800, 628), 2);
    desktop.windowFaults(b).refusesClose = true;
    events.clear();
    overlay.clear();
    manager().closeTab(g, 1);
    // No time passes: the tab goes with the press, not with the window.
    EXPECT_FALSE(manager().isGrouped(id(b)));
    EXPECT_EQ(g->memberCount(), 2);
    EXPECT_EQ(g->activeIndex(), 1) << "the shown member C moved down one place";
    EXPECT_EQ(g->activeMember()->id(), id(c));
    EXPECT_EQ(events, std::vector<std::string>{"changed " + g->id().uuidString()});
    EXPECT_EQ(overlay.restacked(), std::vector<Uuid>{g->id()}) << "the shown window is brought forward";
    EXPECT_TRUE(logs->contains("window", "TabGroup remove window pid=" + std::to_string(id(b).pid) + " reason=closed"));
    ASSERT_TRUE(desktop.window(b)) << "kept open by its application";
    // The group lives on, so b keeps the content frame; the full frame goes to a last member when
    // its group disbands.
    EXPECT_EQ(frameOf(b), Rect(100, 128, 800, 600)) << "left where the group had it";
    loop.advance(2);
    EXPECT_FALSE(manager().isGrouped(id(b))) << "a window kept open does not come back";
    EXPECT_EQ(g->memberCount(), 2);

    // A window that does close leaves the same way; the last pair disbands.
    manager().closeTab(g, 0);
    EXPECT_FALSE(desktop.window(a));
    EXPECT_EQ(manager().groupCount(), 0u);
    EXPECT_FALSE(manager().isGrouped(id(c)));
    EXPECT_EQ(count("disbanded"), 1);
    // Lets work still pending from the closed window run while its group no longer exists.
    loop.advance(1);
}

TEST_F(Lifecycle, ARecordCapturesTheMembersInTabOrder) {
    sim::AppSpec app;
    app.bundleIdentifier = "com.example.notes";
    sim::WindowSpec one, two;
    one.title = "One";
    one.identifier = "doc-1";
    two.title = "Two";  // no identifier
    app.windows = {one, two};
    const int32_t pid = desktop.addApp(app);
    // Lets the work queued by adding the application finish before its windows are looked up.
    loop.runUntilIdle();
    const auto windows = desktop.windowsOf(pid);
    TabGroupRef g = group({windows[0], windows[1]}, Rect(100, 100, 800, 628), 1);
    const TabGroupRecord r = TabGroupRecord::capture(*g, desktop.accessibility());
    EXPECT_EQ(r.id, g->id());
    EXPECT_EQ(r.memberBundleIDs, (std::vector<std::string>{"com.example.notes", "com.example.notes"}));
    EXPECT_EQ(r.memberTitles, (std::vector<std::string>{"One", "Two"}));
    // A member without an identifier still takes a slot, as nullopt, so one index means the same
    // tab in the bundle, title and identifier lists.
    EXPECT_EQ(r.memberAXIdentifiers, (std::vector<std::optional<std::string>>{"doc-1", std::nullopt}));
    EXPECT_EQ(r.activeIndex, 1);
    EXPECT_EQ(r.frame, Rect(100, 100, 800, 628));
}

}  // namespace
}  // namespace qv::testing
