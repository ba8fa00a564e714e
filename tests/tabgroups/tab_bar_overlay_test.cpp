// The floating tab bars on the simulated desktop: a bar per group over its bar strip and below its shown
// window, the bar following its group, the bar's buttons, pills and background acting through the
// tab-group manager, and pill drags that reorder, move a window to another bar, take it out at the drop
// point or are cancelled with Escape.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "platform/kit/palette.h"
#include "platform/sim/sim_services.h"
#include "tab_group_test_support.h"
#include "tabgroups/tab_bar_overlay_manager.h"

namespace qv::testing {
namespace {

// The process id handed to the panel factory, which stands for the program that owns the bars.
constexpr int32_t kOwnPid = 999;

// Key-down monitors as the platform keeps them, so a test can type a key to each kind.
class KeyMonitors final : public AppEventMonitors {
public:
    uint64_t addLocalMonitor(uint64_t mask, LocalHandler handler) override {
        // Tokens start at 1 and come from one counter for both kinds, so a token occurs in only
        // one of the two maps.
        locals[++next] = {mask, std::move(handler)};
        return next;
    }
    uint64_t addGlobalMonitor(uint64_t mask, GlobalHandler handler) override {
        globals[++next] = {mask, std::move(handler)};
        return next;
    }
    void removeMonitor(uint64_t token) override {
        // The caller gives no kind, so both maps are tried. Erasing a token that is not there does
        // nothing, and the shared counter rules out removing a monitor of the other kind.
        locals.erase(token);
        globals.erase(token);
    }
    uint64_t currentModifierFlags() const override { return 0; }

    static Event key(uint16_t code) {
        Event e;
        e.type = EventType::keyDown;
        e.keyCode = code;
        return e;
    }
    // What the local monitors answer (consumed or not) for one key.
    bool typeLocally(uint16_t code) {
        // The loop runs over a copy because a handler may add or remove monitors while it is
        // called, and erasing the current entry from the map itself would invalidate the iterator.
        auto copy = locals;
        for (auto& [token, m] : copy)
            if (m.first & eventMaskBit(EventType::keyDown))
                if (m.second(key(code))) return true;
        return false;
    }
    // Global monitors only observe: their handlers have no answer that could hold the key back,
    // hence no result here.
    void typeElsewhere(uint16_t code) {
        auto copy = globals;
        for (auto& [token, m] : copy)
            if (m.first & eventMaskBit(EventType::keyDown)) m.second(key(code));
    }

    // Both maps go from the token to the event mask and the handler. Tests also check that they
    // are empty, which shows whether a drag has cleaned up after itself.
    std::map<uint64_t, std::pair<uint64_t, LocalHandler>> locals;
    std::map<uint64_t, std::pair<uint64_t, GlobalHandler>> globals;
    uint64_t next = 0;
};

class TabBarOverlayTest : public TabGroupTest {
protected:
    void SetUp() override {
        TabGroupTest::SetUp();
        // This puts the bars' panels into the simulated window list next to the application
        // windows. Without it the checks on what lies right behind a window would not find a bar.
        desktop.registerOwnWindowSource(panels.ownWindowEntrySource());
        // This frame is exactly the content of the default group frame below: 28 points under y
        // 100 and 600 high. The other two windows start elsewhere, with other sizes, and have to
        // be moved into the group.
        a = addWindow(Rect(100, 128, 800, 600), "Draft", "com.example.notes");
        b = addWindow(Rect(150, 150, 700, 500), "Inbox", "com.example.mail");
        c = addWindow(Rect(200, 200, 600, 400), "Notes", "com.example.books");
    }
    void TearDown() override {
        // The overlay works on the group manager and the desktop's services, so it has to go
        // before the base fixture takes those down.
        bars_.reset();
        TabGroupTest::TearDown();
    }

    TabBarOverlayManager& bars() {
        // Built on first use, so that a test can prepare windows and settings beforehand. The
        // settings and the appearance are handed over as functions, not values, which is why tests
        // can change them while the bars are up.
        if (!bars_) {
            TabGroupManager& groups = manager();
            bars_ = std::make_unique<TabBarOverlayManager>(TabBarOverlayManager::Services{
                groups, panels, desktop.windowServer(), desktop.screens(), desktop.workspace(),
                desktop.workspaceNotifications(), loop, &monitors, &dialogs, &application,
                [this] { return barSettings; }, [this] { return barsDark; }});
        }
        return *bars_;
    }
    // A group made once the bars are up.
    TabGroupRef barGroup(const std::vector<uint32_t>& windows, const Rect& outer = Rect(100, 100, 800, 628),
                         TabBarPosition position = TabBarPosition::top) {
        bars();
        std::vector<TabMemberRef> members;
        for (uint32_t w : windows) members.push_back(member(w));
        TabGroupRef g = manager().createTabGroup(members, 0, 1, position, outer, 28);
        settle();
        return g;
    }
    // Watches the members' windows (a closed window leaves its group); after the bars, which the start wraps.
    void startGroups() {
        bars();
        manager().start();
    }
    // Null when the group has no bar. The panel belongs to the overlay, so a pointer kept by a
    // test is good only until the bar is released.
    sim::SimPanel* panel(const TabGroupRef& g) { return dynamic_cast<sim::SimPanel*>(bars().barPanel(g->id())); }
    // Dereferences without a test, so the group must have a bar. Rebuilding the bars replaces the
    // view, and a reference taken earlier must not be used after that.
    TabBarView& view(const TabGroupRef& g) { return *bars().barView(g->id()); }
    // A point of the bar (its own coordinates) on the desktop (accessibility coordinates).
    Point onDesktop(const TabGroupRef& g, Point local) {
        // No scale is applied. On a screen of scale 2 the caller has to double the bar's own
        // points before passing them in.
        const Rect strip = g->barFrame();
        return {strip.minX() + local.x, strip.minY() + local.y};
    }
    Point centre(const Rect& r) { return {r.midX(), r.midY()}; }
    void click(Point ax, EventType down = EventType::leftMouseDown, EventType up = EventType::leftMouseUp) {
        desktop.mouse(down, ax);
        desktop.mouse(up, ax);
        // Running the loop lets work that the click put off to the end of the turn happen before
        // the test looks at the result.
        loop.runUntilIdle();
    }
    // Press, move in steps, release: accessibility coordinates.
    void drag(Point from, Point to, bool release = true) {
        desktop.mouse(EventType::leftMouseDown, from);
        // The sixth step has t = 1 and lands exactly on the end point, so the last position
        // reported before a release is the drop point itself. With release off the button stays
        // down, for a look at the state in mid-drag, and the test has to send the release on its
        // own.
        for (int i = 1; i <= 6; ++i) {
            const double t = i / 6.0;
            desktop.mouse(EventType::leftMouseDragged, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
        if (release) desktop.mouse(EventType::leftMouseUp, to);
        loop.runUntilIdle();
    }
    // The window-list entry right behind a window.
    std::optional<uint32_t> listedBehind(uint32_t window) {
        // The list runs from front to back, so the next entry is the window directly behind. A
        // missing list, an unlisted window and the last one in the list all give no answer.
        const auto list = desktop.windowServer().copyWindowList(
            windowlist::kOptionOnScreenOnly | windowlist::kOptionExcludeDesktopElements, 0);
        for (size_t i = 0; list && i + 1 < list->size(); ++i)
            if ((*list)[i].number == window) return (*list)[i + 1].number;
        return std::nullopt;
    }
    bool logged(const std::string& text) {
        // The whole message has to match, so changing the wording of a log line breaks the tests
        // that look for it.
        for (const auto& r : logs->records())
            if (r.message == text) return true;
        return false;
    }

    sim::SimPanelFactory panels{kOwnPid, &desktop.screens()};
    KeyMonitors monitors;
    sim::SimDialogs dialogs;
    sim::SimApplication application;
    TabBarOverlayManager::Settings barSettings;
    bool barsDark = false;
    uint32_t a = 0, b = 0, c = 0;

private:
    std::unique_ptr<TabBarOverlayManager> bars_;
};

// ------------------------------------------------------------------------------------------ life cycle

TEST_F(TabBarOverlayTest, AGroupShowsItsBarOverTheStripDirectlyBelowItsShownWindow) {
    const TabGroupRef g = barGroup({a, b, c});
    sim::SimPanel* p = panel(g);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isVisible());
    // Accessibility coordinates count down from the top and screen space counts up from the
    // bottom. On this screen, 900 high, a strip at y 100 with a height of 28 gets y 900 - 100 - 28
    // = 772.
    EXPECT_EQ(p->frame(), Rect(100, 772, 800, 28)) << "the strip (100, 100, 800, 28) in screen space";
    EXPECT_EQ(p->level(), 0);
    EXPECT_FALSE(p->ignoresMouseEvents());
    EXPECT_EQ(listedBehind(a), p->windowNumber()) << "the window server lists the bar right behind the shown window";
    EXPECT_TRUE(logged("TabBarOverlay show id=" + g->id().uuidString()));

    manager().activateTab(g, 1);
    EXPECT_EQ(listedBehind(b), p->windowNumber()) << "the bar follows the newly shown window";
    EXPECT_EQ(view(g).content().activeIndex, 1);

    manager().disbandGroup(g, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
    EXPECT_FALSE(bars().hasBar(g->id()));
    // The bar is out of the overlay's books at once, but the panel object lives until the loop has
    // run, so it may still be asked here. After the next loop run the pointer must not be used.
    EXPECT_FALSE(p->isVisible());
    EXPECT_TRUE(logged("TabBarOverlay hide id=" + g->id().uuidString()));
    loop.runUntilIdle();
    EXPECT_TRUE(panels.panelsWithIdentifier(TabBarOverlayManager::kBarIdentifier).empty()) << "released afterwards";
}

// A group built window by window in one turn would otherwise lay its whole bar out again for each window.
TEST_F(TabBarOverlayTest, TheFirstChangeOfATurnShowsAtOnceAndTheRestOnceAtItsEnd) {
    const uint32_t d = addWindow(Rect(250, 250, 600, 400), "Later", "com.example.books");
    const TabGroupRef g = barGroup({a, b});
    sim::SimPanel* p = panel(g);
    ASSERT_NE(p, nullptr);
    // Building the group has already placed the panel, so only the difference from this count
    // tells what the changes below cost.
    const int placed = p->setFrameCount();
    manager().addWindowToGroup(member(c), g, 0, true);
    EXPECT_EQ(view(g).content().items.size(), 3u) << "the first change shows at once";
    // The loop does not run between these calls, so they belong to one turn. The fourth window and
    // the activation are both still pending when the count is checked; without the batching the
    // view would already hold four items.
    manager().addWindowToGroup(member(d), g, 0, true);
    manager().activateTab(g, 0);
    EXPECT_EQ(view(g).content().items.size(), 3u) << "the later ones wait for the end of the turn";
    loop.runUntilIdle();
    EXPECT_EQ(view(g).content().items.size(), 4u);
    EXPECT_EQ(view(g).content().activeIndex, 0);
    EXPECT_EQ(listedBehind(a), p->windowNumber()) << "restacked behind the window shown last";
    EXPECT_EQ(p->setFrameCount() - placed, 2) << "placed once for the first change and once at the end";

    // The loop run above ended the turn, and with it the waiting: this activation is again a first
    // change.
    manager().activateTab(g, 1);
    EXPECT_EQ(view(g).content().activeIndex, 1) << "a change of the next turn shows at once again";
}

// The whole bar, rounded at its corners, is its material: where the desktop blurs behind a window, there.
TEST_F(TabBarOverlayTest, TheBarsBackdropIsTheWholeBar) {
    const TabGroupRef g = barGroup({a, b, c});
    ASSERT_TRUE(panel(g)->backdrop());
    // The backdrop is given in the panel's own coordinates, hence the origin at 0, 0. It is
    // described whether or not the desktop blurs; the factory's setting decides that and takes
    // effect on a panel that already exists.
    EXPECT_EQ(*panel(g)->backdrop(), (PanelBackdrop{Rect(0, 0, 800, 28), TabBarView::kCornerRadius}));
    EXPECT_FALSE(panel(g)->backdropBlurred()) << "the simulated desktop blurs nothing unless told";
    panels.setBlursBehindPanels(true);
    EXPECT_TRUE(panel(g)->backdropBlurred());
}

TEST_F(TabBarOverlayTest, TheBarLiesOnTheGroupsEdge) {
    // The group covers y 100 to 728 from the top, so its lower edge is at 900 - 728 = 172 in
    // screen space. The bottom and side bars therefore start at y 172, and the right one at x 900
    // - 28 = 872.
    const struct {
        TabBarPosition position;
        Rect screenFrame;
    } cases[] = {
        {TabBarPosition::top, Rect(100, 772, 800, 28)},
        {TabBarPosition::bottom, Rect(100, 172, 800, 28)},
        {TabBarPosition::left, Rect(100, 172, 28, 628)},
        {TabBarPosition::right, Rect(872, 172, 28, 628)},
    };
    for (const auto& k : cases) {
        const TabGroupRef g = barGroup({a, b}, Rect(100, 100, 800, 628), k.position);
        EXPECT_EQ(panel(g)->frame(), k.screenFrame) << rawValue(k.position);
        EXPECT_EQ(view(g).horizontal(), isHorizontal(k.position));
        // Each round uses the same two windows, so the group has to go before the next side is
        // tried.
        manager().disbandGroup(g, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
    }
}

// Where screen coordinates count the device pixels of a screen at twice the scale, the bar is twice as thick
// in them and its windows lie below it; it lays its pills out in its own points, and a press lands on the
// pill drawn there. A group placed on a screen of another scale takes that one's.
TEST_F(TabBarOverlayTest, OnAScaledScreenTheBarIsAsManyTimesThickerAndItsWindowsLieBelowIt) {
    double scale = 2;
    // The function holds a reference to the local variable, so assigning to it later moves the
    // group to a screen of another scale without installing a new function.
    manager().barScaleAt = [&scale](const Rect&) { return scale; };
    // The height is 600 for the windows plus 2 × 28 for the bar, which leaves window a exactly
    // where it was put in size, with its top at 156.
    const TabGroupRef g = barGroup({a, b}, Rect(100, 100, 800, 656));
    EXPECT_EQ(g->barThickness(), 28) << "the user's points";
    EXPECT_EQ(g->barFrame(), Rect(100, 100, 800, 56));
    EXPECT_EQ(frameOf(a), Rect(100, 156, 800, 600));
    EXPECT_EQ(panel(g)->contentScale(), 2);
    EXPECT_EQ(panel(g)->frame(), Rect(100, 900 - 156, 800, 56));
    // The layout stays in points: 800 × 56 on the screen is 400 × 28 here. The thickness stored in
    // the group is the unscaled 28 as well, so the scale must be applied just once, when the bar's
    // frame is worked out.
    EXPECT_EQ(view(g).layout().size, (Size{400, 28}));
    const Rect pill = view(g).layout().pills[1];
    // The pill's middle is in the bar's points and the click in desktop coordinates, hence the
    // doubling.
    click(onDesktop(g, {2 * pill.midX(), 2 * pill.midY()}));
    EXPECT_EQ(g->activeIndex(), 1) << "the press did not land on the second pill";

    scale = 1;
    // Taking on a frame makes the group ask for the scale again. At 1 the bar is 28 thick, so a
    // height of 628 still leaves 600 for the windows.
    manager().adoptGroupFrame(g, Rect(100, 100, 800, 628));
    settle();
    EXPECT_EQ(frameOf(b), Rect(100, 128, 800, 600));
    EXPECT_EQ(panel(g)->frame(), Rect(100, 772, 800, 28));
    EXPECT_EQ(view(g).layout().size, (Size{800, 28}));
    manager().barScaleAt = nullptr;  // `scale` goes with this body, the manager after it
}

TEST_F(TabBarOverlayTest, AMinimizedGroupHidesItsBarAndShowsItAgainWhenRestored) {
    const TabGroupRef g = barGroup({a, b});
    manager().minimizeGroup(g, TabYellowButtonBehavior::keepGroupRestoreTogether);
    // Minimizing keeps the entry and only orders the panel out. The same bar can then come back
    // with the group, and the checks below can still ask for its panel.
    EXPECT_TRUE(bars().hasBar(g->id())) << "the entry stays";
    EXPECT_FALSE(panel(g)->isVisible());
    // Both ways of restacking are tried, the activation of a member's application and the direct
    // call. Ordering a panel below another window would also bring it onto the screen, so each has
    // to leave a minimized group alone.
    desktop.workspaceNotifications().post(notifications::kWorkspaceDidActivateApplication,
                                          notice::Application{desktop.window(b)->pid});
    bars().restackTabBar(g->id());
    EXPECT_FALSE(panel(g)->isVisible()) << "no lone bar for a minimized group";
    manager().restoreMinimizedGroup(g, 0);
    settle();
    EXPECT_TRUE(panel(g)->isVisible());
    EXPECT_EQ(listedBehind(a), panel(g)->windowNumber());
}

TEST_F(TabBarOverlayTest, OnlyTheActivationOfAMembersApplicationRestacksTheBar) {
    const TabGroupRef g = barGroup({a, b});
    const uint32_t other = addWindow(Rect(500, 500, 300, 200), "Other", "com.example.other");
    // Ordering the panel to the front clears the window it was placed below. An empty value
    // afterwards thus means that no restack has happened since.
    panel(g)->orderFront();  // as if something had moved it
    desktop.workspaceNotifications().post(notifications::kWorkspaceDidActivateApplication,
                                          notice::Application{desktop.window(other)->pid});
    EXPECT_EQ(panel(g)->orderedBelow(), std::nullopt);
    // Window b is a hidden member whose application now becomes active. The bar must still go
    // below window a, the one the group shows.
    desktop.workspaceNotifications().post(notifications::kWorkspaceDidActivateApplication,
                                          notice::Application{desktop.window(b)->pid});
    EXPECT_EQ(panel(g)->orderedBelow(), std::optional<uint32_t>(a)) << "below the shown window, whichever member's app";
}

// On a crowded desktop an activation restacks the bars of its application's groups, each asking the
// window server for its shown window alone: what it reads grows with those bars, not with the windows.
TEST_F(TabBarOverlayTest, AnActivationReadsOnlyTheShownWindowsOfTheBarsItRestacks) {
    for (int i = 0; i < 40; ++i) addWindow(Rect(300 + i, 300 + i, 200, 150), "Crowd", "com.example.crowd");
    // Siblings belong to the same application as window a, so one activation concerns three
    // groups: in the first its window is a hidden member, in the other two it is the shown one.
    const uint32_t a2 = addSiblingWindow(a, Rect(100, 128, 800, 600), "Draft 2");
    const uint32_t a3 = addSiblingWindow(a, Rect(100, 128, 800, 600), "Draft 3");
    const TabGroupRef g1 = barGroup({b, a});
    const TabGroupRef g2 = barGroup({a2, c}, Rect(200, 100, 800, 628));
    const TabGroupRef g3 =
        barGroup({a3, addWindow(Rect(0, 0, 300, 300), "Other", "com.example.other")}, Rect(300, 100, 800, 628));
    const TabGroupRef elsewhere = barGroup(
        {addWindow(Rect(0, 0, 300, 300), "X", "com.example.x"), addWindow(Rect(0, 0, 300, 300), "Y", "com.example.y")});
    for (const TabGroupRef& g : {g1, g2, g3, elsewhere}) panel(g)->orderFront();  // as if something had moved them
    size_t reads = 0, entries = 0;
    // The filter serves as a probe: it sees each list the window server hands out and counts lists
    // and entries without changing them. Reading the full list would add the 40 crowd windows to
    // the second count.
    desktop.setWindowListFilter([&](std::vector<WindowInfo>& list) {
        ++reads;
        entries += list.size();
    });
    desktop.workspaceNotifications().post(notifications::kWorkspaceDidActivateApplication,
                                          notice::Application{desktop.window(a)->pid});
    EXPECT_EQ(reads, 3u);
    EXPECT_EQ(entries, 3u) << "one entry per bar restacked";
    EXPECT_EQ(panel(g1)->orderedBelow(), std::optional<uint32_t>(b))
        << "below its shown window, whichever member's app";
    EXPECT_EQ(panel(g2)->orderedBelow(), std::optional<uint32_t>(a2));
    EXPECT_EQ(panel(g3)->orderedBelow(), std::optional<uint32_t>(a3));
    EXPECT_EQ(panel(elsewhere)->orderedBelow(), std::nullopt) << "a group without the application";
    // The filter refers to the two local counters, so it has to be removed before they go out of
    // scope.
    desktop.setWindowListFilter(nullptr);
}

TEST_F(TabBarOverlayTest, AShownWindowOffTheScreenLeavesAVisibleBarWhereItIs) {
    const TabGroupRef g = barGroup({a, b});
    panel(g)->orderFront();
    // The window is minimized on the desktop itself and not through the group manager, so the
    // group does not count as minimized and its bar remains shown.
    desktop.setMinimized(a, true);
    loop.runUntilIdle();
    bars().restackTabBar(g->id());
    EXPECT_TRUE(panel(g)->isVisible());
    EXPECT_EQ(panel(g)->orderedBelow(), std::nullopt) << "nothing to anchor it: left in front";
}

// --------------------------------------------------------------------------------------- the buttons

TEST_F(TabBarOverlayTest, TheBarButtonsActOnTheWholeGroupWithTheCurrentSettings) {
    // Minimize with the disbanding behaviour: the group goes and so does its bar.
    {
        // Set before the click because the button reads the behaviour when it is pressed. The
        // second of the three lights minimizes, the first closes and the third maximizes.
        barSettings.yellowButtonBehavior = TabYellowButtonBehavior::minimizeAndDisband;
        const TabGroupRef g = barGroup({a, b});
        click(onDesktop(g, centre(view(g).layout().lights[1])));
        EXPECT_EQ(manager().groupWithID(g->id()), nullptr);
        EXPECT_FALSE(bars().hasBar(g->id()));
        EXPECT_TRUE(desktop.window(a)->minimized);
        EXPECT_TRUE(desktop.window(b)->minimized);
        // Both windows were left minimized by the disbanded group and have to be back on the
        // desktop before the next block can group them.
        desktop.setMinimized(a, false);
        desktop.setMinimized(b, false);
        loop.runUntilIdle();
    }
    // Maximize: the group fills the visible frame, its bar follows.
    {
        const TabGroupRef g = barGroup({a, b});
        click(onDesktop(g, centre(view(g).layout().lights[2])));
        // The group takes the whole visible frame, bar included. The bar covers y 25 to 53 from
        // the top, which is 900 - 53 = 847 in screen space.
        EXPECT_EQ(g->frame(), Rect(0, 25, 1440, 875));
        EXPECT_EQ(panel(g)->frame(), Rect(0, 847, 1440, 28));
        settle();
        // Disband where the windows stand, as the setting says now.
        barSettings.disbandPlacement = TabDisbandPlacement::stayInPlace;
        click(onDesktop(g, centre(view(g).layout().disband)));
        EXPECT_EQ(manager().groupWithID(g->id()), nullptr);
        // In the group the windows began 28 lower, at y 53. Disbanding in place lets each take the
        // bar's strip as well, so they end with the full height of 875.
        EXPECT_EQ(frameOf(a), Rect(0, 25, 1440, 875));
        EXPECT_EQ(frameOf(b), Rect(0, 25, 1440, 875));
    }
}

TEST_F(TabBarOverlayTest, CloseAllAsksFirstAndCancelLeavesEveryWindowOpen) {
    const TabGroupRef g = barGroup({a, b, c});
    const Point red = onDesktop(g, centre(view(g).layout().lights[0]));
    // The answer must be queued before the click, since the question is asked and answered while
    // the click is handled. It is an index into the buttons: 0 is Cancel and 1 is Close All.
    dialogs.queueAlertAnswer(0);
    click(red);
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    const AlertSpec& alert = dialogs.alerts()[0];
    EXPECT_EQ(alert.messageText, "Close all windows in this group?");
    EXPECT_EQ(alert.informativeText, "3 windows will be closed.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Cancel", "Close All"}));
    EXPECT_EQ(alert.cancelButton, 0u) << "Escape closes nothing";
    EXPECT_EQ(alert.style, AlertStyle::warning);
    EXPECT_TRUE(application.isActive()) << "the program comes forward for its question";
    EXPECT_NE(manager().groupWithID(g->id()), nullptr);
    EXPECT_TRUE(desktop.window(a) && desktop.window(b) && desktop.window(c));

    dialogs.queueAlertAnswer(1);
    click(red);
    EXPECT_EQ(manager().groupWithID(g->id()), nullptr);
    EXPECT_FALSE(bars().hasBar(g->id()));
    // The simulated desktop returns null for a window that is gone.
    EXPECT_FALSE(desktop.window(a) || desktop.window(b) || desktop.window(c)) << "every member was closed";
}

TEST_F(TabBarOverlayTest, ReleasingAButtonAwayFromItDoesNothing) {
    const TabGroupRef g = barGroup({a, b});
    const Rect disband = view(g).layout().disband;
    desktop.mouse(EventType::leftMouseDown, onDesktop(g, centre(disband)));
    // The release is 30 points left of the button's edge. A button acts on the release and only if
    // the pointer is still over it, which leaves the user a way out after a mistaken press.
    desktop.mouse(EventType::leftMouseUp, onDesktop(g, {disband.minX() - 30, disband.midY()}));
    loop.runUntilIdle();
    EXPECT_NE(manager().groupWithID(g->id()), nullptr);
}

// ------------------------------------------------------------------------- pills and the background

TEST_F(TabBarOverlayTest, PressingAPillShowsItsWindow) {
    const TabGroupRef g = barGroup({a, b, c});
    click(onDesktop(g, centre(view(g).layout().pills[2])));
    EXPECT_EQ(g->activeIndex(), 2);
    // The bar has to follow at once to its place behind the new window, or it would stay behind
    // the one shown before.
    EXPECT_EQ(listedBehind(c), panel(g)->windowNumber());
    EXPECT_EQ(desktop.windowServer().copyWindowList(windowlist::kOptionOnScreenOnly, 0)->front().number, c);
}

TEST_F(TabBarOverlayTest, ABackgroundClickRaisesTheShownWindowAndABackgroundDragChangesNothing) {
    const TabGroupRef g = barGroup({a, b});
    const Rect before = g->frame();
    const Rect& last = view(g).layout().pills.back();
    const Point free = onDesktop(g, {last.maxX() + 60, 14});  // between the pills and the disband button
    // A window outside the group is brought to the front first. Without it window a might already
    // be frontmost, and the click would prove nothing.
    desktop.focusWindow(desktop.window(c)->pid, c);
    loop.runUntilIdle();
    click(free);
    EXPECT_EQ(desktop.windowServer().copyWindowList(windowlist::kOptionOnScreenOnly, 0)->front().number, a);
    EXPECT_EQ(listedBehind(a), panel(g)->windowNumber());
    EXPECT_EQ(g->activeIndex(), 0);

    // The bar's background is no handle: dragging it by 200 and 150 points must move neither the
    // group nor the panel.
    drag(free, {free.x + 200, free.y + 150});
    EXPECT_EQ(g->frame(), before);
    EXPECT_EQ(panel(g)->frame(), Rect(100, 772, 800, 28));
}

TEST_F(TabBarOverlayTest, AMiddleClickOnAPillClosesItsTabAndElsewhereOnlyRestacks) {
    // The manager has to be watching the windows here; otherwise the closed one would stay listed
    // as a member.
    startGroups();
    const TabGroupRef g = barGroup({a, b, c});
    const Point onPill = onDesktop(g, centre(view(g).layout().pills[1]));
    // Window b is not the shown one, so this also proves that the middle button closes the pill
    // under the pointer and not the active tab.
    click(onPill, EventType::otherMouseDown, EventType::otherMouseUp);
    EXPECT_FALSE(desktop.window(b)) << "the inactive pill's window was closed";
    EXPECT_EQ(g->memberCount(), 2);
    EXPECT_EQ(view(g).content().items.size(), 2u);

    // On a traffic light the middle button presses nothing.
    panel(g)->orderFront();
    // This light would ask before closing all windows if the left button pressed it. The empty
    // alert list shows the middle button does not, while the earlier orderFront makes the restack
    // visible.
    click(onDesktop(g, centre(view(g).layout().lights[0])), EventType::otherMouseDown, EventType::otherMouseUp);
    EXPECT_TRUE(dialogs.alerts().empty());
    EXPECT_EQ(panel(g)->orderedBelow(), std::optional<uint32_t>(a)) << "restacked after the press";
}

TEST_F(TabBarOverlayTest, ClosingATabOfTwoDisbandsTheGroupAndTakesTheBarAway) {
    startGroups();
    const TabGroupRef g = barGroup({a, b});
    // The rectangle is optional and the pill shown at index 0 has one without the pointer being
    // over it. Closing that window leaves a single member, which is too few for a group.
    click(onDesktop(g, centre(*view(g).pillCloseButtonRect(0))));
    EXPECT_FALSE(desktop.window(a));
    EXPECT_EQ(manager().groupWithID(g->id()), nullptr);
    EXPECT_FALSE(bars().hasBar(g->id()));
}

// ---------------------------------------------------------------------------------------- pill drags

TEST_F(TabBarOverlayTest, DraggingAPillAlongItsBarReordersTheTabs) {
    const TabGroupRef g = barGroup({a, b, c});
    // A copy and not a reference, because the reorder lays the pills out again.
    const Rect first = view(g).layout().pills[0];
    // The pointer travels half a pill plus 6 points. With a gap of 4 the change of place comes at
    // half a pill plus 2, so this is just far enough for one place and too short for two.
    drag(onDesktop(g, centre(first)), onDesktop(g, {first.midX() + first.width() / 2 + 6, first.midY()}));
    ASSERT_EQ(g->memberCount(), 3);
    EXPECT_EQ(g->members()[0]->id().windowID, b);
    EXPECT_EQ(g->members()[1]->id().windowID, a);
    // The shown window moved from index 0 to 1, and the active index has to move with it. Left at
    // 0 it would point to window b.
    EXPECT_EQ(g->activeIndex(), 1) << "the same window stays shown";
    EXPECT_EQ(bars().pillDrag(), std::nullopt);
    EXPECT_EQ(panels.panelsWithIdentifier(TabBarOverlayManager::kGhostIdentifier).size(), 0u)
        << "no ghost near the bar";
}

TEST_F(TabBarOverlayTest, APillDraggedOntoAnotherBarLightsItAndJoinsThatGroupUnderThePointer) {
    const TabGroupRef source = barGroup({a, b, c});
    const uint32_t d = addWindow(Rect(300, 450, 600, 300), "Reader", "com.example.reader");
    const uint32_t e = addWindow(Rect(300, 450, 600, 300), "Music", "com.example.music");
    // The bar lies at the bottom here, so the drag also covers a target whose strip is under its
    // windows: the 328 of height are 300 of content and 28 of bar.
    const TabGroupRef target = barGroup({d, e}, Rect(300, 450, 600, 328), TabBarPosition::bottom);
    const Rect& targetPills0 = view(target).layout().pills[0];
    const Point from = onDesktop(source, centre(view(source).layout().pills[2]));
    // Ten points past the middle of the first pill is enough to insert after it, so the expected
    // index is 1 and not 0 or the end.
    const Point over = onDesktop(target, {targetPills0.midX() + 10, targetPills0.midY()});

    drag(from, over, false);
    // The button is still down, so what follows is the state in mid-drag: the target is lit, the
    // ghost floats above the bars and the pill at home is faded, but no member has moved yet.
    EXPECT_EQ(bars().dropTargetGroupID(), std::optional<Uuid>(target->id()));
    EXPECT_TRUE(view(target).content().isDropTarget);
    EXPECT_FALSE(view(source).content().isDropTarget);
    Panel* ghost = bars().ghostPanel();
    ASSERT_NE(ghost, nullptr);
    EXPECT_TRUE(ghost->isVisible());
    const Point screenPointer = ScreenSpace::of(desktop.screens()).screenPoint(over);
    EXPECT_EQ(ghost->frame(), Rect(screenPointer.x - 100, screenPointer.y - 16, 200, 32)) << "centred on the pointer";
    EXPECT_EQ(ghost->level(), 3);
    // The ghost lies right under the pointer, so it has to let the mouse through to what is
    // beneath it.
    EXPECT_TRUE(ghost->ignoresMouseEvents());
    EXPECT_EQ(bars().ghost()->title, "Notes");
    EXPECT_EQ(view(source).strip().pillOpacity(2), PillStripDrag::kFadedOpacity);

    desktop.mouse(EventType::leftMouseUp, over);
    loop.runUntilIdle();
    EXPECT_EQ(source->memberCount(), 2);
    ASSERT_EQ(target->memberCount(), 3);
    EXPECT_EQ(target->members()[1]->id().windowID, c) << "past the first pill's middle, before the second's";
    // The window that arrives becomes the shown tab of its new group, and it takes that group's
    // content frame.
    EXPECT_EQ(target->activeIndex(), 1);
    EXPECT_EQ(frameOf(c), target->contentFrame());
    EXPECT_EQ(bars().dropTargetGroupID(), std::nullopt);
    EXPECT_FALSE(view(target).content().isDropTarget);
    EXPECT_EQ(bars().ghostPanel(), nullptr);
    EXPECT_TRUE(logged("Tab pill moved pid=" + std::to_string(desktop.window(c)->pid) +
                       " group=" + source->id().uuidString() + " \u2192 " + target->id().uuidString()));
}

TEST_F(TabBarOverlayTest, APillDroppedOutsideEveryBarTakesItsWindowOutAtTheDropPoint) {
    const TabGroupRef g = barGroup({a, b});
    // The pointer at (1000, 700) in screen space: a content frame of 800 × 600 hangs from it, centred.
    drag(onDesktop(g, centre(view(g).layout().pills[1])), {1000, 200});
    EXPECT_EQ(manager().groupWithID(g->id()), nullptr) << "one window left: the group is disbanded";
    EXPECT_FALSE(bars().hasBar(g->id()));
    // x is 1000 - 400, and the top edge is at the pointer's y of 200. The size is the group's
    // content size and not the 700 × 500 the window had before it was grouped.
    EXPECT_EQ(frameOf(b), Rect(600, 200, 800, 600));
    EXPECT_EQ(frameOf(a), Rect(100, 100, 800, 628)) << "the window left behind stays in place, over the former bar";
    EXPECT_EQ(desktop.windowServer().copyWindowList(windowlist::kOptionOnScreenOnly, 0)->front().number, b);
    EXPECT_EQ(desktop.workspace().frontmostApplication()->pid, desktop.window(b)->pid);
    EXPECT_TRUE(logged("Tab pill detached pid=" + std::to_string(desktop.window(b)->pid) +
                       " from group=" + g->id().uuidString()));
}

TEST_F(TabBarOverlayTest, ADetachedWindowIsClampedIntoTheVisibleFrame) {
    const TabGroupRef g = barGroup({a, b, c});
    // Centred on 1400 the window would span x 1000 to 1800. The screen ends at 1440, so x becomes
    // 1440 - 800 = 640. The group keeps two members and therefore goes on.
    drag(onDesktop(g, centre(view(g).layout().pills[2])), {1400, 200});
    EXPECT_EQ(frameOf(c), Rect(640, 200, 800, 600)) << "its right edge on the visible frame's";
    EXPECT_EQ(g->memberCount(), 2);
}

TEST_F(TabBarOverlayTest, EscapeCancelsADragLocallyConsumedAndGloballyObserved) {
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "typed into the program" : "typed into another application");
        const TabGroupRef g = barGroup({a, b});
        const Point from = onDesktop(g, centre(view(g).layout().pills[1]));
        const Point away{1000, 200};
        drag(from, away, false);
        ASSERT_NE(bars().ghostPanel(), nullptr);
        // One monitor for keys typed into the program and one for keys typed elsewhere. Either
        // must be able to cancel, since the program need not be the active application during a
        // drag.
        EXPECT_EQ(bars().escKeyMonitorCount(), 2u);
        EXPECT_FALSE(monitors.typeLocally(0)) << "another key passes";
        EXPECT_FALSE(bars().pillDrag()->cancelled);
        if (local) EXPECT_TRUE(monitors.typeLocally(TabBarOverlayManager::kEscapeKeyCode)) << "consumed";
        else monitors.typeElsewhere(TabBarOverlayManager::kEscapeKeyCode);
        // Escape marks the drag as cancelled but does not end it: the mouse button is still down,
        // and the strip will go on sending moves.
        EXPECT_TRUE(bars().pillDrag()->cancelled);
        EXPECT_FALSE(bars().ghostPanel()->isVisible());
        // The same point would mean taking the window out in a running drag. After Escape the
        // answer stays cancelled wherever the pointer goes, so the ghost cannot come back.
        EXPECT_EQ(bars().updatePillDrag(g->id(), 1, {1000, 700}), PillDragDisposition::cancelled());

        // Only the release ends the cancelled drag and removes its monitors.
        desktop.mouse(EventType::leftMouseUp, away);
        loop.runUntilIdle();
        EXPECT_EQ(g->memberCount(), 2) << "the release changes nothing";
        EXPECT_EQ(frameOf(b), g->contentFrame());
        EXPECT_TRUE(monitors.locals.empty() && monitors.globals.empty()) << "the monitors went with the drag";
        EXPECT_EQ(bars().pillDrag(), std::nullopt);
        // The second round groups the same windows again, so this group must be gone by then.
        manager().disbandGroup(g, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
    }
}

TEST_F(TabBarOverlayTest, AFadeRepaintsTheBarOnEachStepUntilItIsDone) {
    const TabGroupRef g = barGroup({a, b});
    sim::SimPanel* p = panel(g);
    const int before = p->contentChangeCount();
    desktop.mouse(EventType::mouseMoved, onDesktop(g, {25, 14}));  // onto the traffic lights
    loop.runUntilIdle();
    ASSERT_TRUE(view(g).lightsHovered());
    // The two advances stop once inside the fade and once after it: at 0.06 seconds it must still
    // be running, and by 0.16 the progress must be exactly 1.
    loop.advance(0.06);
    const int midway = p->contentChangeCount();
    EXPECT_GT(midway, before) << "painted while fading";
    loop.advance(0.1);
    EXPECT_EQ(view(g).lightsHoverProgress(), 1);
    const int done = p->contentChangeCount();
    // A whole further second without a repaint shows that the stepping has stopped. An idle bar
    // would otherwise go on repainting itself for nothing.
    loop.advance(1);
    EXPECT_EQ(p->contentChangeCount(), done) << "nothing more once the fade is over";
}

// Where screen coordinates count the device pixels of a screen at twice the scale, the preview dragged away
// from its bar is as large as its points there, centred on the pointer.
TEST_F(TabBarOverlayTest, OnAScaledScreenTheDraggedTabsPreviewIsAsManyTimesLarger) {
    const TabGroupRef g = barGroup({a, b});
    // The scale is set before the drag because the ghost's panel is made during it.
    panels.setContentScale(2);
    const Point away{1000, 200};
    drag(onDesktop(g, centre(view(g).layout().pills[1])), away, false);
    Panel* ghost = bars().ghostPanel();
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->contentScale(), 2);
    const Point screenPointer = ScreenSpace::of(desktop.screens()).screenPoint(away);
    // The preview is 200 × 32 points, thus 400 × 64 here. The offsets from the pointer have to be
    // half of the scaled size, 200 and 32, or it would hang off centre.
    EXPECT_EQ(ghost->frame(), Rect(screenPointer.x - 200, screenPointer.y - 32, 400, 64));
    desktop.mouse(EventType::leftMouseUp, away);
    loop.runUntilIdle();
}

TEST_F(TabBarOverlayTest, RebuildingTheBarsEndsADragAndForgetsTheHover) {
    const TabGroupRef g = barGroup({a, b});
    // Kept to compare addresses with the new view. After the rebuild it may no longer be
    // dereferenced.
    TabBarView* old = &view(g);
    old->mouseMoved({25, 14});
    const Point from = onDesktop(g, centre(view(g).layout().pills[1]));
    const Point away{1000, 200};
    drag(from, away, false);
    ASSERT_NE(bars().ghostPanel(), nullptr);

    // Called with a drag running and the lights hovered, so both kinds of state exist when the
    // views are replaced. The new view must start without either, and the ghost and the key
    // monitors must go too, because the strip that would have ended the drag no longer exists.
    bars().rebuildBars();
    EXPECT_NE(&view(g), old);
    EXPECT_FALSE(view(g).lightsHovered());
    EXPECT_EQ(view(g).strip().draggingIndex(), std::nullopt);
    EXPECT_EQ(view(g).layout().size, (Size{800, 28}));
    EXPECT_EQ(bars().pillDrag(), std::nullopt);
    EXPECT_EQ(bars().ghostPanel(), nullptr);
    EXPECT_TRUE(monitors.locals.empty() && monitors.globals.empty());

    // The button is still down from the drag. Its release reaches the new view at a point where
    // the old drag would have taken the window out.
    desktop.mouse(EventType::leftMouseUp, away);
    loop.runUntilIdle();
    EXPECT_EQ(g->memberCount(), 2) << "the release reaches a bar without a press and changes nothing";
    EXPECT_EQ(frameOf(b), g->contentFrame());
}

TEST_F(TabBarOverlayTest, VerdictsFollowTheMarginsOfTheBars) {
    const TabGroupRef source = barGroup({a, b});
    const uint32_t d = addWindow(Rect(300, 600, 600, 200), "Reader", "com.example.reader");
    const uint32_t e = addWindow(Rect(300, 600, 600, 200), "Music", "com.example.music");
    const TabGroupRef target = barGroup({d, e}, Rect(300, 500, 600, 328));
    // The drag is driven directly, without mouse events, so the points below are in screen space
    // and not in the accessibility coordinates that the drag helper uses.
    bars().beginPillDrag(source->id(), 1);
    // The source bar is (100, 772, 800, 28) and the target bar (300, 372, 600, 28) in screen space.
    const struct {
        Point p;
        PillDragDisposition verdict;
    } cases[] = {
        {{500, 790}, PillDragDisposition::reorder()}, {{500, 839.9}, PillDragDisposition::reorder()},
        {{500, 841}, PillDragDisposition::detach()},  {{500, 405}, PillDragDisposition::crossBar(target->id())},
        {{500, 407}, PillDragDisposition::detach()},  {{500, 385}, PillDragDisposition::crossBar(target->id())},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(bars().updatePillDrag(source->id(), 1, k.p), k.verdict) << k.p.x << ", " << k.p.y;
        // The ghost and the highlight are derived from the verdict on each update, so they have to
        // be right in any order of moves, also when the pointer comes back from a detach.
        EXPECT_EQ(bars().ghostPanel() && bars().ghostPanel()->isVisible(), k.verdict.showsGhost());
        EXPECT_EQ(view(target).content().isDropTarget, k.verdict.kind() == PillDragDisposition::Kind::crossBar);
    }
    // The running drag belongs to the source group. A question from another strip gets the
    // harmless default, although the point lies on a bar.
    EXPECT_EQ(bars().updatePillDrag(target->id(), 0, {500, 385}), PillDragDisposition::reorder())
        << "another bar's strip has no drag";
    // A minimized group's bar is ordered out and never a target.
    manager().minimizeGroup(target, TabYellowButtonBehavior::keepGroupRestoreTogether);
    // The point is the one that gave a cross-bar verdict above. With the target's bar ordered out,
    // nothing is left there to drop on.
    EXPECT_EQ(bars().updatePillDrag(source->id(), 1, {500, 385}), PillDragDisposition::detach());
}

TEST_F(TabBarOverlayTest, TheDragEndsWithItsSourceBarAndTheHighlightWithItsTarget) {
    const TabGroupRef source = barGroup({a, b});
    const uint32_t d = addWindow(Rect(300, 600, 600, 200), "Reader", "com.example.reader");
    const uint32_t e = addWindow(Rect(300, 600, 600, 200), "Music", "com.example.music");
    const TabGroupRef target = barGroup({d, e}, Rect(300, 500, 600, 328));
    bars().beginPillDrag(source->id(), 0);
    (void)bars().updatePillDrag(source->id(), 0, {500, 385});
    manager().disbandGroup(target, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
    // The highlighted group is gone, so its id must not be kept: a later drop would refer to a
    // group that no longer exists.
    EXPECT_EQ(bars().dropTargetGroupID(), std::nullopt);
    ASSERT_TRUE(bars().pillDrag().has_value()) << "only the highlight went";

    (void)bars().updatePillDrag(source->id(), 0, {1000, 100});
    ASSERT_NE(bars().ghostPanel(), nullptr);
    // Now the group the pill came from goes. There is no strip left to report the end of the drag,
    // so its state, ghost and monitors have to be cleared here.
    manager().disbandGroup(source, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
    EXPECT_EQ(bars().pillDrag(), std::nullopt);
    EXPECT_EQ(bars().ghostPanel(), nullptr);
    EXPECT_TRUE(monitors.locals.empty() && monitors.globals.empty());
}

TEST_F(TabBarOverlayTest, ASecondDragEndsTheFirstAndAVanishedIndexChangesNoGroup) {
    const TabGroupRef g = barGroup({a, b, c});
    bars().beginPillDrag(g->id(), 0);
    (void)bars().updatePillDrag(g->id(), 0, {1000, 100});
    // The token tells the two drags' monitors apart. The count alone would also be 1 if the first
    // monitor had stayed and the second had not been added.
    const uint64_t firstLocal = monitors.locals.begin()->first;
    bars().beginPillDrag(g->id(), 2);
    EXPECT_EQ(monitors.locals.count(firstLocal), 0u);
    EXPECT_EQ(monitors.locals.size(), 1u);
    EXPECT_EQ(bars().ghostPanel(), nullptr) << "the first drag's ghost went with it";
    EXPECT_EQ(bars().pillDrag()->sourceIndex, 2);

    (void)bars().updatePillDrag(g->id(), 2, {1000, 100});
    // The dragged window leaves its group in mid-drag. Index 2 is then past the end of the two
    // members that remain.
    manager().removeWindowFromGroup(id(c), TabDetachReason::userAction, true);
    // True although nothing was moved: false would make the strip carry out a reorder of its own
    // with an index that has no member.
    EXPECT_TRUE(bars().commitPillDrag(g->id(), 2, {1000, 100})) << "handled: the strip does no reorder";
    EXPECT_EQ(g->memberCount(), 2);
    EXPECT_EQ(bars().pillDrag(), std::nullopt);
    // Without a drag the answer is false, which leaves the strip free to finish a plain local
    // reorder.
    EXPECT_FALSE(bars().commitPillDrag(g->id(), 0, {1000, 100})) << "no drag, nothing to handle";
}

TEST_F(TabBarOverlayTest, TheBarListsItsControlsByName) {
    const TabGroupRef g = barGroup({a, b});
    const std::vector<AccessibleNode> nodes = panel(g)->accessibleElements();
    std::vector<std::string> names;
    for (const AccessibleNode& n : nodes) names.push_back(n.role + " " + n.name);
    // The order is part of the contract: the bar, its three lights, each tab followed by its close
    // button, and the disband button last. The indexes used below, 4 and 6, are the two tabs.
    EXPECT_EQ(names, (std::vector<std::string>{"tabGroup Tab bar of Draft", "button Close all windows in this group",
                                               "button Minimize all windows in this group",
                                               "button Maximize or restore this group", "tab Draft", "button Close tab",
                                               "tab Inbox", "button Close tab", "button Disband tab group"}));
    // A tab's checked state says whether it is the shown one. Pressing the node has to do the same
    // as clicking the pill.
    EXPECT_EQ(nodes[4].checked, std::optional<bool>(true));
    EXPECT_EQ(nodes[6].checked, std::optional<bool>(false));
    nodes[6].press();
    EXPECT_EQ(g->activeIndex(), 1);
}

// ------------------------------------------------------------------------------------------ what a bar draws

// The commands of a list of one kind at one place (and, for texts and symbols, saying one thing).
std::vector<DrawCommand> drawnAt(const DisplayList& list, DrawCommand::Kind kind, const Rect& at,
                                 const std::string& text = {}) {
    // Rectangles are compared exactly, so a command only a fraction of a point off is not found.
    // An empty text means that any text matches, which suits fills and outlines.
    std::vector<DrawCommand> out;
    for (const DrawCommand& c : list)
        if (c.kind == kind && c.rect == at && (text.empty() || c.text == text)) out.push_back(c);
    return out;
}

size_t countDrawn(const DisplayList& list, DrawCommand::Kind kind, const std::string& text) {
    return static_cast<size_t>(std::count_if(list.begin(), list.end(),
                                             [&](const DrawCommand& c) { return c.kind == kind && c.text == text; }));
}

// Each pill is drawn where its nodes lie: its icon, its title as the layout fitted it, the shown one's ground and
// close glyph, and the hovered one's ground and close glyph once the pointer is over it.
TEST_F(TabBarOverlayTest, EveryPillIsDrawnWhereItsControlsLie) {
    const TabGroupRef g = barGroup({a, b, c});
    const TabBarView& v = view(g);
    const DisplayList& list = panel(g)->content();
    using Kind = DrawCommand::Kind;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Taken from the layout and not from the window, since the layout may have shortened the
        // title to fit.
        const std::string title = v.layout().titles[static_cast<size_t>(i)].text;
        EXPECT_EQ(drawnAt(list, Kind::text, *v.pillTitleRect(i), title).size(), 1u) << title;
        // An icon is either a filled rounded rectangle or the fallback symbol. The sum has to be
        // exactly 1, so drawing both fails as well as drawing neither.
        EXPECT_EQ(drawnAt(list, Kind::fillRoundedRect, v.pillIconRect(i)).size() +
                      drawnAt(list, Kind::symbol, v.pillIconRect(i), "macwindow").size(),
                  1u)
            << "its icon";
    }
    EXPECT_EQ(drawnAt(list, Kind::fillRoundedRect, v.layout().pills[0]).size(), 1u) << "the shown pill's ground";
    EXPECT_TRUE(drawnAt(list, Kind::fillRoundedRect, v.layout().pills[1]).empty());
    ASSERT_EQ(countDrawn(list, Kind::symbol, "xmark"), 1u) << "only the shown pill's close glyph";
    EXPECT_EQ(drawnAt(list, Kind::symbol, *v.pillCloseButtonRect(0), "xmark").size(), 1u);
    for (const DrawCommand& command : list) {
        // The drop highlight is the one command that may go without a clip. It is recognised by
        // its line width, so another outline of the same width would escape this check.
        if (command.kind == Kind::strokeRoundedRect && command.lineWidth == TabBarView::kDropHighlightWidth) continue;
        EXPECT_TRUE(command.clip) << "inside the bar's rounded outline";
    }

    desktop.mouse(EventType::mouseMoved, onDesktop(g, centre(v.layout().pills[1])));
    loop.runUntilIdle();
    ASSERT_EQ(v.hoveredPill(), std::optional<int>(1));
    // Fetched again after the hover, because the repaint gives the panel new content.
    const DisplayList& hovered = panel(g)->content();
    EXPECT_EQ(drawnAt(hovered, Kind::fillRoundedRect, v.layout().pills[1]).size(), 1u) << "the hovered pill's ground";
    EXPECT_EQ(drawnAt(hovered, Kind::symbol, *v.pillCloseButtonRect(1), "xmark").size(), 1u);
    // The hovered pill gains a close glyph and the shown one keeps its own, which makes two; the
    // third pill still has none.
    EXPECT_EQ(countDrawn(hovered, Kind::symbol, "xmark"), 2u);
}

// A pill dragged onto another bar lights that bar's edge and hangs its ghost, with the tab's title, under the
// pointer; the drop puts the light out.
TEST_F(TabBarOverlayTest, TheTargetBarIsLitAndTheGhostShowsTheDraggedTab) {
    const TabGroupRef source = barGroup({a, b, c});
    const uint32_t d = addWindow(Rect(300, 450, 600, 300), "Reader", "com.example.reader");
    const uint32_t e = addWindow(Rect(300, 450, 600, 300), "Music", "com.example.music");
    const TabGroupRef target = barGroup({d, e}, Rect(300, 450, 600, 328), TabBarPosition::bottom);
    // An outline as wide as the highlight around the whole bar.
    const auto lit = [&](const TabGroupRef& g) {
        const auto edge = drawnAt(panel(g)->content(), DrawCommand::Kind::strokeRoundedRect,
                                  Rect(Point{0, 0}, view(g).layout().size));
        // The position alone would not do, as an ordinary border could run around the same
        // rectangle. The line width tells the highlight from it.
        return edge.size() == 1 && edge.front().lineWidth == TabBarView::kDropHighlightWidth;
    };
    EXPECT_FALSE(lit(target));
    const Point over = onDesktop(target, centre(view(target).layout().pills[0]));
    drag(onDesktop(source, centre(view(source).layout().pills[2])), over, false);
    EXPECT_TRUE(lit(target));
    EXPECT_FALSE(lit(source));
    ASSERT_NE(bars().ghostPanel(), nullptr);
    // A reference into the overlay's running drag, to be used before the release below ends it.
    const TabDragGhost& ghost = *bars().ghost();
    EXPECT_EQ(drawnAt(bars().ghostPanel()->content(), DrawCommand::Kind::text, ghost.titleBox, "Notes").size(), 1u);

    desktop.mouse(EventType::leftMouseUp, over);
    loop.runUntilIdle();
    EXPECT_FALSE(lit(target));
}

// The bars take the appearance's colours when told it changed, and their material lets what lies behind
// through only where the desktop blurs it.
TEST_F(TabBarOverlayTest, TheBarsMaterialFollowsTheAppearanceAndTheBlurBehindIt) {
    const TabGroupRef g = barGroup({a, b});
    // The material is the first thing a bar draws, so the first command carries its colour. The
    // lambda reads the content anew on each call and so sees the result of a redraw.
    const auto material = [&] { return panel(g)->content().front().color; };
    const Color barMaterial = paletteColor(PaletteRole::barMaterial, ColorScheme{false, false}).toColor();
    // The mask removes the alpha byte and leaves red, green and blue. The hue comes from the
    // palette, while the opacity depends on the blur and is checked on its own.
    EXPECT_EQ(material().argb & 0x00FFFFFF, barMaterial.argb & 0x00FFFFFF);
    EXPECT_EQ(material().alpha(), 1) << "opaque where nothing blurs behind it";

    barsDark = true;
    // Changing the flag alone repaints nothing; the bars ask for the appearance when they are told
    // to redraw.
    bars().redrawBars();
    const Color darkMaterial = paletteColor(PaletteRole::barMaterial, ColorScheme{true, false}).toColor();
    // A guard for the check after it: if both palettes had the same colour, a bar that ignored the
    // appearance would pass too.
    ASSERT_NE(darkMaterial.argb & 0x00FFFFFF, barMaterial.argb & 0x00FFFFFF);
    EXPECT_EQ(material().argb & 0x00FFFFFF, darkMaterial.argb & 0x00FFFFFF);

    panels.setBlursBehindPanels(true);
    bars().redrawBars();
    // This time the whole colour is compared, alpha included: over a blur the palette's own
    // opacity is used and not the forced 1.
    EXPECT_EQ(material(), darkMaterial) << "frosted over a blur";
}

}  // namespace
}  // namespace qv::testing
