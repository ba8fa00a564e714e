// A day's use under each window manager the suite runs: hot-key tiles, maximize and restore, centring, a
// modifier drag on a window opened after the program started and on the front one of two that overlap, and
// a tab group and a minimized window through a restart and a replacement of the window manager, and a minimized
// window its client withdraws. Each result is read back from the X server.

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <set>

#include "tabgroups/tab_group_manager.h"
#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

constexpr uint8_t kA = 38;  // the X key code of A (evdev + 8)

class X11DailyTest : public X11Test, public ::testing::WithParamInterface<WindowManager> {
protected:
    X11DailyTest() { windowManager_ = GetParam(); }

    // Where the window's outermost frame lies among the root's children, from the bottom.
    ptrdiff_t stackedAt(xcb_window_t w) {
        w = outermostOf(w);
        xcb_connection_t* c = probe_->connection();
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, probe_->root()), nullptr);
        if (!t) return -1;
        const xcb_window_t* children = xcb_query_tree_children(t);
        const int count = xcb_query_tree_children_length(t);
        const xcb_window_t* at = std::find(children, children + count, w);
        // Not among the root's children: below everything, so that no order of it passes.
        const ptrdiff_t level = at == children + count ? -1 : at - children;
        free(t);
        return level;
    }
    // The root's child the window lies in.
    xcb_window_t outermostOf(xcb_window_t w) {
        for (xcb_window_t parent = parentOf(w); parent && parent != probe_->root(); parent = parentOf(w)) w = parent;
        return w;
    }
    // The window the program finds at a point, by its accessibility: the one a modifier drag there takes.
    xcb_window_t windowAt(Point p) {
        Accessibility& ax = *world_->services().accessibility;
        AXElement found;
        uint32_t number = 0;
        if (ax.copyElementAtPosition(ax.systemWide(), float(p.x), float(p.y), found) != ax::kSuccess ||
            ax.windowNumber(found, number) != ax::kSuccess)
            return 0;
        return number;
    }
    // The window's WM_STATE as the server has it; withdrawn when it has none.
    uint32_t wmStateOf(xcb_window_t w) {
        xcb_connection_t* c = probe_->connection();
        const xcb_atom_t wmState = serverAtom(c, "WM_STATE");
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, wmState, wmState, 0, 2), nullptr);
        uint32_t state = XCB_ICCCM_WM_STATE_WITHDRAWN;
        if (r && xcb_get_property_value_length(r) >= 4)
            state = *static_cast<const uint32_t*>(xcb_get_property_value(r));
        free(r);
        return state;
    }
    bool mappedOnServer(xcb_window_t w) {
        xcb_connection_t* c = probe_->connection();
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool mapped = a && a->map_state != XCB_MAP_STATE_UNMAPPED;
        free(a);
        return mapped;
    }
    // Minimizes the window and waits until the manager has unmapped it and the program sees it minimized.
    ::testing::AssertionResult minimize(xcb_window_t w, const AXElement& element) {
        probe_->minimize(w);
        Accessibility& ax = *world_->services().accessibility;
        const bool done = world_->runUntil([&] {
            std::optional<AXValue> minimized;
            if (wmStateOf(w) != XCB_ICCCM_WM_STATE_ICONIC || mappedOnServer(w)) return false;
            if (ax.copyAttributeValue(element, ax::kMinimized, minimized) != ax::kSuccess) return false;
            return axValueAs<bool>(minimized) && *axValueAs<bool>(minimized);
        });
        if (done) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window was not minimized: WM_STATE " << wmStateOf(w)
                                             << (mappedOnServer(w) ? ", mapped" : ", unmapped");
    }
};

TEST_P(X11DailyTest, HotKeysTileMaximizeAndRestoreOnExactFrames) {
    const xcb_window_t w = launch({"xlogo", "-name", "daily", "-geometry", "300x220+200+150"}, "daily");
    ASSERT_NE(w, 0u);
    focus(w);
    const Rect area = probe_->workArea();
    struct Step {
        const char* name;
        uint8_t key;
        Rect frame;
    };
    const Rect left(area.minX(), area.minY(), std::floor(area.width() / 2), area.height());
    const Rect right(area.minX() + std::floor(area.width() / 2), area.minY(),
                     area.width() - std::floor(area.width() / 2), area.height());
    // Maximize after a tile, then the second press restores the tile: a window manager that keeps windows
    // on screen never holds a position against the size the window had before.
    for (const Step& step : {Step{"left half", xkey::kLeft, left}, Step{"right half", xkey::kRight, right},
                             Step{"maximize", xkey::kReturn, area}, Step{"restore", xkey::kReturn, right},
                             Step{"left half again", xkey::kLeft, left}}) {
        SCOPED_TRACE(step.name);
        press({xkey::kControl, xkey::kAlt}, step.key);
        EXPECT_TRUE(waitForFrame(w, step.frame, 10)) << frameFits(w, step.frame).message();
    }
}

TEST_P(X11DailyTest, CentringAfterATileMovesTheWindowAndNeverChangesItsSize) {
    const xcb_window_t w = launch({"xlogo", "-name", "centred", "-geometry", "300x220+100+120"}, "centred");
    ASSERT_NE(w, 0u);
    focus(w);
    const Rect area = probe_->workArea();
    const Rect left(area.minX(), area.minY(), std::floor(area.width() / 2), area.height());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        press({xkey::kControl, xkey::kAlt}, xkey::kLeft);
        ASSERT_TRUE(waitForFrame(w, left, 10)) << frameFits(w, left).message();
        press({xkey::kControl, xkey::kAlt}, xkey::kW);
        // Centred at the size the tile gave: a size that grows on the way never gets there.
        EXPECT_TRUE(world_->runUntil(
            [&] {
                const Rect now = *probe_->frame(w);
                return now.size == left.size && std::abs(now.midX() - area.midX()) <= 1.0;
            },
            10))
            << "not centred at the tile's size: " << frameFits(w, left).message();
    }
}

TEST_P(X11DailyTest, AModifierDragMovesAWindowOpenedAfterTheProgramStarted) {
    const xcb_window_t w = launch({"xterm", "-name", "later", "-geometry", "40x10+250+200"}, "later");
    ASSERT_NE(w, 0u);
    const Rect before = dragByItsMiddle(w, Point{160, 100});
    EXPECT_TRUE(waitForFrame(w, before.offsetBy(160, 100), 10)) << frameFits(w, before.offsetBy(160, 100)).message();
}

// With adaptive tiling a half tile meets the neighbours the user sees at the screen's edges (one in the first
// third: the right half takes the rest), and none that the user cannot: a window minimized, shaded (rolled up
// into its title bar) or on another desktop lies where it was, and a tile beside it left a sliver or a gap.
// Metacity and marco call a shaded window hidden; openbox, icewm, fluxbox and jwm say only that it is shaded.
class X11AdaptiveTileTest : public X11DailyTest {};

TEST_P(X11AdaptiveTileTest, AnAdaptiveTileMeetsAVisibleNeighbourAndNoneTheUserCannotSee) {
    world_->program().settings().setAdaptiveTilingEnabled(true);
    // A window tiled where another lies would join it in a tab group.
    world_->program().settings().setAutoTabOnOverlap(false);
    const xcb_window_t w = launch({"xlogo", "-name", "tiled", "-geometry", "300x220+700+150"}, "tiled");
    ASSERT_NE(w, 0u);
    const Rect area = probe_->workArea();
    const double half = std::floor(area.width() / 2);
    const Rect right(area.minX() + half, area.minY(), area.width() - half, area.height());
    const Rect left(area.minX(), area.minY(), half, area.height());
    const auto inState = [&](xcb_window_t n, const char* state) {
        const auto s = probe_->states(n);
        return std::find(s.begin(), s.end(), state) != s.end();
    };
    struct Case {
        const char* name;
        std::function<bool(xcb_window_t)> hide;  // what the manager does to the neighbour, once it has done it
        bool seen;
    };
    const std::vector<Case> cases = {
        {"shown", [](xcb_window_t) { return true; }, true},
        {"minimized",
         [&](xcb_window_t n) {
             probe_->minimize(n);
             return world_->runUntil([&] { return wmStateOf(n) == XCB_ICCCM_WM_STATE_ICONIC; });
         },
         false},
        {"on the other desktop",
         [&](xcb_window_t n) {
             probe_->sendToDesktop(n, 1);
             return world_->runUntil([&] { return probe_->cardinal(n, "_NET_WM_DESKTOP") == 1u; });
         },
         false},
        {"shaded",
         [&](xcb_window_t n) {
             probe_->changeState(n, true, "_NET_WM_STATE_SHADED");
             return world_->runUntil([&] { return inState(n, "_NET_WM_STATE_SHADED"); });
         },
         false},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "neighbour" + std::to_string(made++);
        const xcb_window_t n = launch({"xlogo", "-name", name, "-geometry", "260x200+60+120"}, name);
        ASSERT_NE(n, 0u);
        // The neighbour takes the first third: it lies along the screen's left edge.
        focus(n);
        press({xkey::kControl, xkey::kAlt}, kA);
        const double third = std::floor(area.width() / 3);
        ASSERT_TRUE(world_->runUntil(
            [&] {
                const auto f = probe_->frame(n);
                return f && f->minX() == area.minX() && std::abs(f->width() - third) <= 1;
            },
            10))
            << "the neighbour did not take the first third";
        const Rect neighbour = *probe_->frame(n);
        ASSERT_TRUE(c.hide(n)) << windowManagerName(GetParam()) << " did not do it";
        focus(w);
        press({xkey::kControl, xkey::kAlt}, xkey::kLeft);
        ASSERT_TRUE(waitForFrame(w, left, 10)) << frameFits(w, left).message();
        press({xkey::kControl, xkey::kAlt}, xkey::kRight);
        const Rect met(neighbour.maxX(), area.minY(), area.maxX() - neighbour.maxX(), area.height());
        const Rect expected = c.seen ? met : right;
        EXPECT_TRUE(waitForFrame(w, expected, 10))
            << (c.seen ? "the tile did not meet the neighbour: " : "the tile counted the neighbour: ")
            << frameFits(w, expected).message();
        // Gone before the next case, whatever state it is in.
        clients_.back().stop();
        ASSERT_TRUE(world_->runUntil([&] { return !probe_->clientWithClass(name); }));
    }
}

// Where two windows overlap, a modifier drag takes the one in front, whichever way the manager lists its
// clients' stacking (jwm lists it from the top down).
class X11StackingTest : public X11DailyTest {
protected:
    // An earlier window and a later one that overlap it.
    ::testing::AssertionResult launchOverlapping() {
        back_ = launch({"xlogo", "-name", "under", "-geometry", "320x240+200+150"}, "under");
        front_ = launch({"xlogo", "-name", "over", "-geometry", "320x240+360+270"}, "over");
        if (!back_ || !front_) return ::testing::AssertionFailure() << "a window never came up";
        return ::testing::AssertionSuccess();
    }
    // The later window raised over the earlier one; the middle of where they overlap.
    ::testing::AssertionResult raiseTheLaterOne(Point& middle) {
        focus(front_);
        if (!world_->runUntil([&] { return stackedAt(front_) > stackedAt(back_); }))
            return ::testing::AssertionFailure() << "the window manager did not raise the window";
        world_->settle();
        const Rect overlap = probe_->frame(back_)->intersection(*probe_->frame(front_));
        if (overlap.isEmpty()) return ::testing::AssertionFailure() << "the windows do not overlap";
        middle = Point{overlap.midX(), overlap.midY()};
        return ::testing::AssertionSuccess();
    }
    xcb_window_t back_ = 0, front_ = 0;
};

TEST_P(X11StackingTest, AModifierDragWhereTwoWindowsOverlapMovesTheOneInFront) {
    ASSERT_TRUE(launchOverlapping());
    const xcb_window_t back = back_, front = front_;
    for (const xcb_window_t raised : {back, front}) {
        SCOPED_TRACE(raised == front ? "the later window raised" : "the earlier window raised");
        const xcb_window_t other = raised == front ? back : front;
        focus(raised);
        // In front on the server itself: the frame it sits in lies above the other's among the root's children.
        ASSERT_TRUE(world_->runUntil([&] { return stackedAt(raised) > stackedAt(other); }))
            << "the window manager did not raise the window";
        world_->settle();
        const Rect raisedBefore = *probe_->frame(raised);
        const Rect otherBefore = *probe_->frame(other);
        const Rect overlap = raisedBefore.intersection(otherBefore);
        ASSERT_FALSE(overlap.isEmpty());
        const Point grab{std::round(overlap.midX()), std::round(overlap.midY())};
        modifierDrag(xkey::kAlt, 1, grab, Point{grab.x + 120, grab.y + 90});
        EXPECT_TRUE(waitForFrame(raised, raisedBefore.offsetBy(120, 90), 10))
            << frameFits(raised, raisedBefore.offsetBy(120, 90)).message();
        EXPECT_EQ(probe_->frame(other), otherBefore) << "the window beneath moved";
    }
}

// A window raised with no word of the manager's (a manager may raise the window it activates and leave its
// stacking list as it was, and name the active window only later): the server's order says which is in
// front. Here the window's outermost frame is raised directly; where that frame is the manager's to place,
// the manager is asked, and it raises the frame as it sees fit.
TEST_P(X11StackingTest, AWindowRaisedWithNoChangeOfTheManagersListsIsFoundInFront) {
    if (GetParam() == WindowManager::metacity) GTEST_SKIP() << "metacity keeps its frames where it stacked them";
    ASSERT_TRUE(launchOverlapping());
    const xcb_window_t back = back_, front = front_;
    Point middle;
    ASSERT_TRUE(raiseTheLaterOne(middle));
    ASSERT_EQ(windowAt(middle), front);

    xcb_connection_t* c = probe_->connection();
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, outermostOf(back), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
    ASSERT_TRUE(world_->runUntil([&] { return stackedAt(back) > stackedAt(front); })) << "the window was not raised";
    world_->settle();
    EXPECT_EQ(windowAt(middle), back) << "the window that was in front was found";
}

// A manager may restack by lowering the windows under the one it raises (fluxbox restacks a layer so), and
// only a window restacked hears of it: lowered again where it lay before, with its neighbour put back
// under it unheard, a window is found beneath, time after time.
TEST_P(X11StackingTest, AWindowLoweredUnderAnotherLeavesThatOneInFrontEveryTime) {
    if (GetParam() == WindowManager::metacity) GTEST_SKIP() << "metacity keeps its frames where it stacked them";
    ASSERT_TRUE(launchOverlapping());
    const xcb_window_t back = back_, front = front_;
    Point middle;
    ASSERT_TRUE(raiseTheLaterOne(middle));
    xcb_connection_t* c = probe_->connection();
    for (int round = 0; round < 3; ++round)
        for (const xcb_window_t lowered : {front, back}) {
            const xcb_window_t other = lowered == front ? back : front;
            SCOPED_TRACE("round " + std::to_string(round) +
                         (lowered == front ? ", the later window lowered" : ", the earlier window lowered"));
            const uint32_t under[] = {outermostOf(other), XCB_STACK_MODE_BELOW};
            xcb_configure_window(c, outermostOf(lowered), XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                                 under);
            xcb_flush(c);
            ASSERT_TRUE(world_->runUntil([&] { return stackedAt(other) > stackedAt(lowered); }))
                << "the window was not lowered";
            world_->settle();
            EXPECT_EQ(windowAt(middle), other) << "the window that was in front was found";
        }
}

// The frame writes the program sends a window no manager has: from the moment its manager gives back the
// border it took off, or takes it out of its frame, until the window is mapped in the next manager's frame.
// A write then reaches a manager that is ending, or a new one that is not yet there and takes it up late,
// computed with the given-back border as decorations. The server's own order of the notices and the
// program's requests decides: all are heard on a connection of the watch's own.
class LetGoWrites {
public:
    LetGoWrites(const std::string& display, const std::vector<xcb_window_t>& windows)
        : c_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        moveResize_ = serverAtom(c_, "_NET_MOVERESIZE_WINDOW");
        // The program's writes are client messages to the root, which go to every listener for its children.
        const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &rootMask);
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        for (xcb_window_t w : windows) {
            xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
            xcb_query_tree_reply_t* t = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
            windows_[w] = Window{t ? t->parent : 0, g ? g->border_width : uint16_t(0), false};
            free(t);
            free(g);
        }
    }
    ~LetGoWrites() { xcb_disconnect(c_); }
    LetGoWrites(const LetGoWrites&) = delete;
    LetGoWrites& operator=(const LetGoWrites&) = delete;

    // The windows written to while let go, since the last call.
    std::string written() {
        // Every event the server sent before it answers this is queued by then.
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) {
            take(e);
            free(e);
        }
        std::string out;
        for (const auto& [w, count] : written_) out += " 0x" + hex(w) + " (" + std::to_string(count) + ")";
        written_.clear();
        return out;
    }

private:
    struct Window {
        xcb_window_t parent;
        uint16_t border;
        bool letGo;
    };

    static std::string hex(uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "%x", v);
        return b;
    }

    void take(const xcb_generic_event_t* event) {
        switch (event->response_type & 0x7F) {
            case XCB_CONFIGURE_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                auto it = windows_.find(e->window);
                if (e->event != e->window || it == windows_.end()) return;
                if (it->second.parent != root_ && it->second.border == 0 && e->border_width > 0)
                    it->second.letGo = true;
                it->second.border = e->border_width;
                return;
            }
            case XCB_REPARENT_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
                auto it = windows_.find(e->window);
                if (e->event != e->window || it == windows_.end()) return;
                it->second.parent = e->parent;
                if (e->parent == root_) it->second.letGo = true;
                return;
            }
            case XCB_MAP_NOTIFY: {
                const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                auto it = windows_.find(e->window);
                if (e->event == e->window && it != windows_.end() && it->second.parent != root_)
                    it->second.letGo = false;
                return;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event);
                auto it = windows_.find(e->window);
                if (e->type == moveResize_ && it != windows_.end() && it->second.letGo) ++written_[e->window];
                return;
            }
            default: return;
        }
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t moveResize_ = 0;
    std::map<xcb_window_t, Window> windows_;
    std::map<xcb_window_t, int> written_;
};

// A window manager that restarts, or gives way to another, lets every window go and frames it anew: a burst
// of unmaps, reparentings, decorations taken off and put back. None of it is anyone's move: each window ends
// where it was, a tab group holds, and a modifier drag moves the windows framed anew. Some managers clear
// each window's WM_STATE just before they let it go, while it is still mapped (KWin does as it ends): that
// window is let go too, not withdrawn by its client, and so is a minimized window whose state it clears while
// the window is unmapped. A manager that crashes lets nothing go: the server puts its windows back on the root
// where they stand, with none of the borders it took off them given back.
using X11RestartTest = X11DailyTest;

TEST_P(X11RestartTest, ARestartAndAReplacementKeepTheWindowsWhereTheyWereAndTheirTabGroup) {
    const xcb_window_t a = launch({"xlogo", "-name", "keepA", "-geometry", "300x200+200+200"}, "keepA");
    const xcb_window_t b = launch({"xlogo", "-name", "keepB", "-geometry", "300x200+600+300"}, "keepB");
    const xcb_window_t c = launch({"xlogo", "-name", "keepC", "-geometry", "260x180+700+120"}, "keepC");
    // A window placed by its centre: a manager that lets it go and one that frames it each move it by half
    // its decorations, one way and back.
    Probe::Kind centred;
    centred.gravity = XCB_GRAVITY_CENTER;
    const xcb_window_t d = probe_->createWindow(Rect(420, 520, 280, 160), "keepD", centred);
    // A window sized in character cells, with a border of its own that each manager takes off as it frames
    // it and gives back as it lets it go: it keeps its frame to the pixel, though its cells would hide a few.
    const xcb_window_t e = launch({"xterm", "-name", "keepE", "-bw", "2", "-geometry", "40x6+40+600"}, "keepE");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(c, 0u);
    ASSERT_NE(e, 0u);
    // A minimized window of an application of its own, which the observers follow throughout: it is never
    // closed, nor found anew.
    const xcb_window_t m = launch({"xlogo", "-name", "keepM", "-geometry", "240x150+980+470"}, "keepM");
    ASSERT_NE(m, 0u);
    ASSERT_TRUE(world_->runUntil([&] { return listed(d) && probe_->frame(d) && probe_->frame(d)->height() > 160; }))
        << "the centred window was not framed";
    Accessibility& ax = *world_->services().accessibility;
    AXElement minimized;
    ASSERT_EQ(ax.copyElementAtPosition(ax.systemWide(), float(probe_->frame(m)->midX()),
                                       float(probe_->frame(m)->midY()), minimized),
              ax::kSuccess);
    uint32_t number = 0;
    ASSERT_TRUE(ax.windowNumber(minimized, number) == ax::kSuccess && number == m);
    int32_t minimizedPid = 0;
    ASSERT_EQ(ax.getPid(minimized, minimizedPid), ax::kSuccess);
    std::vector<std::string> heard;  // what the observers were told of the minimized window
    std::unique_ptr<AXObserver> observer;
    ASSERT_EQ(ax.createObserver(
                  minimizedPid,
                  [&](AXElement element, const std::string& notification) {
                      if (element == minimized) heard.push_back(notification);
                  },
                  observer),
              ax::kSuccess);
    ASSERT_EQ(observer->addNotification(minimized, ax::kUIElementDestroyed), ax::kSuccess);
    ASSERT_EQ(observer->addNotification(ax.application(minimizedPid), ax::kWindowCreated), ax::kSuccess);
    ASSERT_TRUE(minimize(m, minimized));
    TabGroupManager& groups = *world_->program().pending().tabGroupManager;
    const auto [group, members] = groupWindows({a, b});
    ASSERT_NE(group, nullptr);
    const std::vector<xcb_window_t> windows = {a, b, c, d, e};
    const auto exactly = [&](size_t i, const Rect& expected) {
        return windows[i] != e || probe_->frame(e) == expected;
    };
    // Where the server and the program both have each window, and nothing of the group's own settling is
    // left to come.
    const auto atRest = [&](const std::vector<Rect>& expected) {
        for (size_t i = 0; i < windows.size(); ++i)
            if (!frameFits(windows[i], expected[i]) || !exactly(i, expected[i]) ||
                listedFrame(windows[i]) != probe_->frame(windows[i]))
                return false;
        return !groups.isSettling();
    };
    // What differs, for a failure's message.
    const auto unlike = [&](const std::vector<Rect>& expected) {
        std::string out;
        for (size_t i = 0; i < windows.size(); ++i) {
            const auto listedNow = listedFrame(windows[i]);
            if (!frameFits(windows[i], expected[i]))
                out += " window " + std::to_string(i) + ": " + frameFits(windows[i], expected[i]).message() + ";";
            else if (!exactly(i, expected[i]))
                out += " window " + std::to_string(i) + " is " +
                       std::to_string(int(probe_->frame(windows[i])->width())) + " x " +
                       std::to_string(int(probe_->frame(windows[i])->height())) + ", not to the pixel;";
            else if (listedNow != probe_->frame(windows[i]))
                out += " window " + std::to_string(i) + " is listed elsewhere than the server has it;";
        }
        return out + (groups.isSettling() ? " the group is settling" : "");
    };
    std::vector<Rect> before;
    for (xcb_window_t w : windows) before.push_back(*probe_->frame(w));
    before[0] = before[1] = group->contentFrame();
    ASSERT_TRUE(world_->runUntil([&] { return atRest(before); }, 10))
        << "the members did not take the group's frame:" << unlike(before);

    LetGoWrites letGoWrites(server_->display(), windows);
    enum class HandOver { restart, replacement, crash, replacementClearingStates };
    for (const HandOver step : {HandOver::restart, HandOver::replacement, HandOver::restart,
                                HandOver::replacementClearingStates, HandOver::crash}) {
        SCOPED_TRACE(step == HandOver::restart       ? "restart"
                     : step == HandOver::replacement ? "replacement"
                     : step == HandOver::crash       ? "a crash, and a new manager"
                                                     : "replacement by a manager that clears WM_STATE");
        if (step == HandOver::replacementClearingStates) {
            // As that manager ends: each window's state cleared while it is mapped, then the client list,
            // all read by the program before any manager frames a window again.
            ASSERT_TRUE(server_->pauseWindowManager());
            for (xcb_window_t w : windows) probe_->deleteProperty(w, "WM_STATE");
            probe_->deleteProperty(m, "WM_STATE");
            probe_->deleteProperty(probe_->root(), "_NET_CLIENT_LIST_STACKING");
            probe_->deleteProperty(probe_->root(), "_NET_CLIENT_LIST");
            world_->settle();
            server_->resumeWindowManager();
        }
        ASSERT_TRUE(step == HandOver::restart ? server_->restartWindowManager()
                    : step == HandOver::crash ? server_->crashWindowManager()
                                              : server_->replaceWindowManager(GetParam()));
        // Back under a manager: each window framed and listed again, and given back its place.
        ASSERT_TRUE(world_->runUntil(
            [&] {
                const auto list = probe_->clients();
                for (xcb_window_t w : windows) {
                    const xcb_window_t parent = parentOf(w);
                    if (parent == probe_->root() || !parent || !std::count(list.begin(), list.end(), w)) return false;
                }
                return std::count(list.begin(), list.end(), m) > 0;
            },
            15))
            << "the window manager did not take the windows back";
        EXPECT_TRUE(world_->runUntil([&] { return atRest(before); }, 10)) << "not where they were:" << unlike(before);
        EXPECT_EQ(letGoWrites.written(), "") << "frames written while no manager had the window";
        EXPECT_EQ(groups.groupForWindow(members[0]->id()), group) << "the tab group was disbanded";
        EXPECT_EQ(groups.groupForWindow(members[1]->id()), group);
        std::optional<AXValue> title;
        EXPECT_EQ(ax.copyAttributeValue(minimized, ax::kTitle, title), ax::kSuccess)
            << "the minimized window is not known";
        std::string told;
        for (const std::string& n : heard) told += " " + n;
        EXPECT_TRUE(heard.empty()) << "the observers were told of the minimized window:" << told;
        heard.clear();
    }

    dragByItsMiddle(c, Point{-150, 120});
    EXPECT_TRUE(waitForFrame(c, before[2].offsetBy(-150, 120), 10))
        << frameFits(c, before[2].offsetBy(-150, 120)).message();
}

// A manager that takes a window's extents off just before it lets the window go has the program read the
// window at once; where the manager holds its clients in a window inside the frame (icewm here, and KWin),
// that read takes in the frame too, and may already find the window at the root, before the notices of its
// leaving the frame are taken in: the read begins the hold as those notices would, and the group does not
// take the window, out of its frame, for one moved and resized by hand. Each window here is let go that
// way, its manager stopped meanwhile, and the manager restarted frames it again.
TEST_P(X11RestartTest, AWindowReadAtTheRootBeforeTheNoticesOfItsLettingGoIsHeldAsOneLetGo) {
    const xcb_window_t a = launch({"xlogo", "-name", "heldA", "-geometry", "300x200+200+200"}, "heldA");
    const xcb_window_t b = launch({"xlogo", "-name", "heldB", "-geometry", "300x200+600+300"}, "heldB");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    TabGroupManager& groups = *world_->program().pending().tabGroupManager;
    const auto grouped = groupWindows({a, b});
    const TabGroupRef group = grouped.group;
    ASSERT_NE(group, nullptr);
    const Rect content = group->contentFrame();
    const auto atRest = [&] {
        for (xcb_window_t w : {a, b})
            if (probe_->frame(w) != content || listedFrame(w) != content) return false;
        return !groups.isSettling();
    };
    ASSERT_TRUE(world_->runUntil(atRest, 10)) << "the members did not take the group's frame";

    ASSERT_TRUE(server_->pauseWindowManager());
    for (xcb_window_t w : {a, b}) {
        probe_->deleteProperty(w, "_NET_FRAME_EXTENTS");
        probe_->reparentToRoot(w, content.origin);
    }
    world_->settle();
    EXPECT_EQ(groups.groupForWindow(grouped.members[0]->id()), group) << "the tab group was disbanded";
    EXPECT_TRUE(group->contentFrame() == content) << "the group took a window out of its frame for a resize";
    server_->resumeWindowManager();

    ASSERT_TRUE(server_->restartWindowManager());
    ASSERT_TRUE(world_->runUntil(
        [&] {
            return takenBack({a, b});
        },
        15))
        << "the window manager did not take the windows back";
    EXPECT_TRUE(world_->runUntil(atRest, 10)) << "not where the group was";
    EXPECT_EQ(groups.groupForWindow(grouped.members[0]->id()), group) << "the tab group was disbanded";
    EXPECT_EQ(groups.groupForWindow(grouped.members[1]->id()), group);
}

// A window that sizes in steps (a terminal in character cells) shows a group's frame in whole cells, a few
// pixels short of it; the program still reports it at the group's frame. Let go and framed anew, it is given
// back that frame, not the cells it had come to: were it given those, it would then be more than the group
// lets a member differ by, and the group would shrink to it, once for each manager it goes through. fluxbox
// and jwm give a terminal any size it is asked, so they have no such window to show it.
using X11CellsRestartTest = X11DailyTest;

TEST_P(X11CellsRestartTest, ATabGroupWithAWindowSizedInCellsKeepsItsFrameThroughARestartAndAReplacement) {
    const xcb_window_t cells = launch({"xterm", "-name", "cells", "-geometry", "40x10+120+120"}, "cells");
    const xcb_window_t logo = launch({"xlogo", "-name", "logo", "-geometry", "300x200+600+200"}, "logo");
    ASSERT_NE(cells, 0u);
    ASSERT_NE(logo, 0u);
    // The group's frame misses a whole number of cells by one pixel less than a cell, each way: the
    // terminal stops a cell's height short of it, more than a member may lie off the group's frame.
    const Size inc = probe_->resizeIncrements(cells);
    ASSERT_GT(inc.height - 1, TabGroupManager::kGeometryTolerance) << "the terminal's cells are too small to show it";
    const Rect f = *probe_->frame(cells);
    const Rect outer(200, 150, f.width() + 4 * inc.width + inc.width - 1,
                     kTabBarThickness + f.height() + 4 * inc.height + inc.height - 1);
    TabGroupManager& groups = *world_->program().pending().tabGroupManager;
    const auto grouped = groupWindows({logo, cells}, outer);
    const TabGroupRef group = grouped.group;
    const std::vector<TabMemberRef> members = grouped.members;
    ASSERT_NE(group, nullptr);
    const Rect content = group->contentFrame();
    const auto atRest = [&] {
        return probe_->frame(logo) == content && frameFits(cells, content) &&
               listedFrame(logo) == probe_->frame(logo) && !groups.isSettling();
    };
    const auto unlike = [&] {
        return "the group at (" + std::to_string(group->contentFrame().minX()) + ", " +
               std::to_string(group->contentFrame().minY()) + ", " + std::to_string(group->contentFrame().width()) +
               " x " + std::to_string(group->contentFrame().height()) +
               "); the terminal: " + std::string(frameFits(cells, content).message());
    };
    ASSERT_TRUE(world_->runUntil(atRest, 10)) << "the members did not take the group's frame: " << unlike();
    ASSERT_FALSE(probe_->frame(cells) == content) << "the terminal's cells fit the group's frame";

    for (const bool restart : {true, false, true}) {
        SCOPED_TRACE(restart ? "restart" : "replacement");
        ASSERT_TRUE(restart ? server_->restartWindowManager() : server_->replaceWindowManager(GetParam()));
        ASSERT_TRUE(world_->runUntil(
            [&] {
                return takenBack({logo, cells});
            },
            15))
            << "the window manager did not take the windows back";
        EXPECT_TRUE(world_->runUntil(atRest, 10)) << "not where the group was: " << unlike();
        EXPECT_TRUE(group->contentFrame() == content) << "the group changed its frame: " << unlike();
        EXPECT_EQ(groups.groupForWindow(members[0]->id()), group) << "the tab group was disbanded";
        EXPECT_EQ(groups.groupForWindow(members[1]->id()), group);
    }
}

// A client that hides its window in a tray withdraws it: a minimized window is unmapped already, so the client
// tells the manager with a synthetic UnmapNotify to the root, and the manager takes the window's WM_STATE away
// (fluxbox leaves it iconic) and drops it from its list.
// The window is closed then, and its application no longer runs, also when the window was minimized before the
// program first saw it.
class X11WithdrawnTest : public X11DailyTest {
protected:
    void beforeProgramStarts() override {
        tray_ = std::make_unique<Probe>(server_->display());  // a connection, and so an application, of its own
        const xcb_window_t w = tray_->createWindow(Rect(300, 200, 260, 180), "toTray", Probe::Kind{});
        ASSERT_TRUE(waitForServer(
            [&] {
                probe_->nudgeWindowManager();
                const auto list = probe_->clients();
                return wmStateOf(w) == XCB_ICCCM_WM_STATE_NORMAL && std::count(list.begin(), list.end(), w);
            },
            10))
            << "the window manager did not manage the window";
        tray_->minimize(w);
        ASSERT_TRUE(waitForServer([&] { return wmStateOf(w) == XCB_ICCCM_WM_STATE_ICONIC && !mappedOnServer(w); }, 10))
            << "the window manager did not minimize the window";
        hidden_ = w;
    }
    void TearDown() override {
        tray_.reset();
        X11DailyTest::TearDown();
    }

    // The application the program names as the window's owner, while it lists the window.
    std::optional<int32_t> ownerOf(xcb_window_t w) {
        const auto list = world_->services().windowServer->copyWindowList(windowlist::kOptionAll, 0);
        if (!list) return std::nullopt;
        const auto it = std::find_if(list->begin(), list->end(), [&](const WindowInfo& i) { return i.number == w; });
        return it == list->end() ? std::nullopt : it->ownerPID;
    }
    // The windows of an application, as the program's accessibility answers.
    std::vector<AXElement> windowsOf(int32_t pid) {
        Accessibility& ax = *world_->services().accessibility;
        std::optional<AXValue> windows;
        if (ax.copyAttributeValue(ax.application(pid), ax::kWindows, windows) != ax::kSuccess) return {};
        const auto* elements = axValueAs<std::vector<AXElement>>(windows);
        return elements ? *elements : std::vector<AXElement>{};
    }

    std::unique_ptr<Probe> tray_;
    xcb_window_t hidden_ = 0;
};

TEST_P(X11WithdrawnTest, AWindowMinimizedBeforeTheProgramStartedAndThenWithdrawnIsClosedWithItsApplication) {
    ASSERT_NE(hidden_, 0u);
    std::optional<int32_t> pid;
    ASSERT_TRUE(world_->runUntil([&] { return (pid = ownerOf(hidden_)).has_value(); }))
        << "the program never listed the window";
    Workspace& workspace = *world_->services().workspace;
    ASSERT_TRUE(workspace.application(*pid).has_value()) << "the window's application is not running";
    ASSERT_EQ(windowsOf(*pid).size(), 1u);

    // As Xlib withdraws a window: unmapped (it is so already) and the root told.
    xcb_connection_t* c = tray_->connection();
    xcb_unmap_window(c, hidden_);
    xcb_unmap_notify_event_t withdrawn{};
    withdrawn.response_type = XCB_UNMAP_NOTIFY;
    withdrawn.event = tray_->root();
    withdrawn.window = hidden_;
    xcb_send_event(c, 0, tray_->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&withdrawn));
    tray_->sync();
    ASSERT_TRUE(world_->runUntil([&] {
        probe_->nudgeWindowManager();
        const auto list = probe_->clients();
        return !std::count(list.begin(), list.end(), hidden_) && wmStateOf(hidden_) != XCB_ICCCM_WM_STATE_NORMAL;
    })) << "the window manager did not let the window go";
    EXPECT_TRUE(world_->runUntil([&] {
        return !ownerOf(hidden_) && windowsOf(*pid).empty() && !workspace.application(*pid);
    })) << "the withdrawn window is "
        << (ownerOf(hidden_) ? "still listed" : "no longer listed") << ", its application has "
        << windowsOf(*pid).size() << " windows and " << (workspace.application(*pid) ? "runs" : "no longer runs");
}

// A client that only unmaps its shown window, telling the root nothing, withdraws it as well: the manager
// hears of the unmap from the frame and takes the window's state away.
TEST_P(X11WithdrawnTest, AShownWindowItsClientOnlyUnmapsIsClosed) {
    // Fluxbox leaves such a window its normal state as it drops it from its list: nothing then tells it from
    // a window a stopping manager let go.
    if (GetParam() == WindowManager::fluxbox) GTEST_SKIP() << "fluxbox leaves the withdrawn window's state normal";
    ASSERT_NE(hidden_, 0u);
    const xcb_window_t shown = tray_->createWindow(Rect(640, 300, 260, 180), "unmapped", Probe::Kind{});
    std::optional<int32_t> pid;
    ASSERT_TRUE(world_->runUntil([&] {
        probe_->nudgeWindowManager();
        return wmStateOf(shown) == XCB_ICCCM_WM_STATE_NORMAL && listed(shown) && (pid = ownerOf(shown)).has_value();
    })) << "the window was never managed and listed";
    ASSERT_EQ(windowsOf(*pid).size(), 2u);
    xcb_unmap_window(tray_->connection(), shown);
    tray_->sync();
    ASSERT_TRUE(world_->runUntil([&] {
        probe_->nudgeWindowManager();
        const auto list = probe_->clients();
        return !std::count(list.begin(), list.end(), shown) && wmStateOf(shown) != XCB_ICCCM_WM_STATE_NORMAL;
    })) << "the window manager did not let the window go";
    EXPECT_TRUE(world_->runUntil([&] { return !ownerOf(shown) && windowsOf(*pid).size() == 1; }))
        << "the unmapped window is " << (ownerOf(shown) ? "still listed" : "no longer listed")
        << ", its application has " << windowsOf(*pid).size() << " windows";
}

INSTANTIATE_TEST_SUITE_P(EachManager, X11WithdrawnTest, ::testing::ValuesIn(kWindowManagers),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

// A manager that frames each client inside a frame of its own (icewm) lets a window go in a burst that the
// program takes in at once: the extents written again, the border it took off given back, the window taken
// out of its parent and the frame around that. What the program sees is the hand-over all the same: the
// window is held, and the returned border and the move out of the frame are not the window's own (read as
// a move, the tab group took it for the user's and disbanded). The manager is stopped and the probe lets
// the window go that way.
class X11NestedHandOverTest : public X11DailyTest {};

TEST_P(X11NestedHandOverTest, AFrameReadInTheMiddleOfAHandOverHoldsTheWindowAndItsTabGroup) {
    const xcb_window_t a = launch({"xlogo", "-name", "heldA", "-geometry", "300x200+200+200"}, "heldA");
    const xcb_window_t b = launch({"xlogo", "-name", "heldB", "-geometry", "300x200+600+300"}, "heldB");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    TabGroupManager& groups = *world_->program().pending().tabGroupManager;
    const auto [group, members] = groupWindows({a, b});
    ASSERT_NE(group, nullptr);
    const Rect content = group->contentFrame();
    ASSERT_TRUE(world_->runUntil(
        [&] { return probe_->frame(a) == content && probe_->frame(b) == content && !groups.isSettling(); }, 10))
        << frameFits(a, content).message() << frameFits(b, content).message();

    xcb_connection_t* c = probe_->connection();
    const xcb_window_t frameOfA = parentOf(a);
    ASSERT_NE(frameOfA, probe_->root());
    ASSERT_TRUE(server_->pauseWindowManager());
    xcb_get_property_reply_t* extents = xcb_get_property_reply(
        c, xcb_get_property(c, 0, a, serverAtom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
    ASSERT_NE(extents, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, a, serverAtom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32,
                        xcb_get_property_value_length(extents) / 4, xcb_get_property_value(extents));
    free(extents);
    const uint32_t border = 1;
    xcb_configure_window(c, a, XCB_CONFIG_WINDOW_BORDER_WIDTH, &border);
    xcb_reparent_window(c, a, probe_->root(), static_cast<int16_t>(content.minX()),
                        static_cast<int16_t>(content.minY()));
    probe_->sync();
    world_->settle();
    server_->resumeWindowManager();
    // The next manager frames it and the program gives it back its place.
    ASSERT_TRUE(server_->replaceWindowManager(GetParam()));
    ASSERT_TRUE(world_->runUntil(
        [&] {
            const xcb_window_t parent = parentOf(a);
            const auto list = probe_->clients();
            return parent && parent != probe_->root() && std::count(list.begin(), list.end(), a);
        },
        15))
        << "the window manager did not take the window back";
    EXPECT_TRUE(world_->runUntil(
        [&] { return probe_->frame(a) == content && probe_->frame(b) == content && !groups.isSettling(); }, 10))
        << frameFits(a, content).message() << frameFits(b, content).message();
    EXPECT_EQ(groups.groupForWindow(members[0]->id()), group) << "the tab group was disbanded";
    EXPECT_EQ(groups.groupForWindow(members[1]->id()), group);
}

INSTANTIATE_TEST_SUITE_P(EachManager, X11DailyTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::icewm, WindowManager::fluxbox,
                                           WindowManager::metacity),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

// Marco too, where the sliver was first met.
INSTANTIATE_TEST_SUITE_P(EachManager, X11AdaptiveTileTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::icewm, WindowManager::fluxbox,
                                           WindowManager::metacity, WindowManager::jwm, WindowManager::marco),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(EachManager, X11StackingTest, ::testing::ValuesIn(kWindowManagers),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Nesting, X11NestedHandOverTest, ::testing::Values(WindowManager::icewm),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(EachManager, X11RestartTest, ::testing::ValuesIn(kWindowManagers),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(EachManager, X11CellsRestartTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::icewm, WindowManager::metacity),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

}  // namespace
}  // namespace qv::x11test
