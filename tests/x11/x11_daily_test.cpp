// A day's use under each window manager the suite runs: hot-key tiles, maximize and restore, centring, a
// modifier drag on a window opened after the program started and on the front one of two that overlap, and
// a tab group through a restart and a replacement of the window manager. Each result is read back from the X server.

#include <xcb/xcb.h>

#include <cmath>
#include <set>

#include "tabgroups/tab_group_manager.h"
#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

class X11DailyTest : public X11Test, public ::testing::WithParamInterface<WindowManager> {
protected:
    X11DailyTest() { windowManager_ = GetParam(); }

    xcb_window_t parentOf(xcb_window_t child) {
        xcb_connection_t* c = probe_->connection();
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, child), nullptr);
        const xcb_window_t parent = t ? t->parent : 0;
        free(t);
        return parent;
    }
    // Where the window's outermost frame lies among the root's children, from the bottom.
    ptrdiff_t stackedAt(xcb_window_t w) {
        for (xcb_window_t parent = parentOf(w); parent && parent != probe_->root(); parent = parentOf(w)) w = parent;
        xcb_connection_t* c = probe_->connection();
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, probe_->root()), nullptr);
        if (!t) return -1;
        const xcb_window_t* children = xcb_query_tree_children(t);
        const int count = xcb_query_tree_children_length(t);
        const ptrdiff_t at = std::find(children, children + count, w) - children;
        free(t);
        return at;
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
    const Rect right(area.minX() + std::floor(area.width() / 2), area.minY(), area.width() - std::floor(area.width() / 2),
                     area.height());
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

// Where two windows overlap, a modifier drag takes the one in front, whichever way the manager lists its
// clients' stacking (jwm lists it from the top down).
using X11StackingTest = X11DailyTest;

TEST_P(X11StackingTest, AModifierDragWhereTwoWindowsOverlapMovesTheOneInFront) {
    const xcb_window_t back = launch({"xlogo", "-name", "under", "-geometry", "320x240+200+150"}, "under");
    const xcb_window_t front = launch({"xlogo", "-name", "over", "-geometry", "320x240+360+270"}, "over");
    ASSERT_NE(back, 0u);
    ASSERT_NE(front, 0u);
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

// A window manager that restarts, or gives way to another, lets every window go and frames it anew: a burst
// of unmaps, reparentings, decorations taken off and put back. None of it is anyone's move: each window ends
// where it was, a tab group holds, and a modifier drag moves the windows framed anew. Some managers clear
// each window's WM_STATE just before they let it go, while it is still mapped (KWin does as it ends): that
// window is let go too, not withdrawn by its client.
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
    ASSERT_TRUE(world_->runUntil([&] { return listed(d) && probe_->frame(d) && probe_->frame(d)->height() > 160; }))
        << "the centred window was not framed";
    TabGroupManager& groups = *world_->program().pending().tabGroupManager;
    const auto [group, members] = groupWindows({a, b});
    ASSERT_NE(group, nullptr);
    const std::vector<xcb_window_t> windows = {a, b, c, d, e};
    const auto exactly = [&](size_t i, const Rect& expected) { return windows[i] != e || probe_->frame(e) == expected; };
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
                out += " window " + std::to_string(i) + " is " + std::to_string(int(probe_->frame(windows[i])->width())) +
                       " x " + std::to_string(int(probe_->frame(windows[i])->height())) + ", not to the pixel;";
            else if (listedNow != probe_->frame(windows[i]))
                out += " window " + std::to_string(i) + " is listed elsewhere than the server has it;";
        }
        return out + (groups.isSettling() ? " the group is settling" : "");
    };
    std::vector<Rect> before;
    for (xcb_window_t w : windows) before.push_back(*probe_->frame(w));
    before[0] = before[1] = group->contentFrame();
    ASSERT_TRUE(world_->runUntil([&] { return atRest(before); }, 10)) << "the members did not take the group's frame:"
                                                                      << unlike(before);

    enum class HandOver { restart, replacement, replacementClearingStates };
    for (const HandOver step : {HandOver::restart, HandOver::replacement, HandOver::restart,
                                HandOver::replacementClearingStates}) {
        SCOPED_TRACE(step == HandOver::restart       ? "restart"
                     : step == HandOver::replacement ? "replacement"
                                                     : "replacement by a manager that clears WM_STATE");
        if (step == HandOver::replacementClearingStates) {
            // As that manager ends: each window's state cleared while it is mapped, then the client list,
            // all read by the program before any manager frames a window again.
            ASSERT_TRUE(server_->pauseWindowManager());
            for (xcb_window_t w : windows) probe_->deleteProperty(w, "WM_STATE");
            probe_->deleteProperty(probe_->root(), "_NET_CLIENT_LIST_STACKING");
            probe_->deleteProperty(probe_->root(), "_NET_CLIENT_LIST");
            world_->settle();
            server_->resumeWindowManager();
        }
        ASSERT_TRUE(step == HandOver::restart ? server_->restartWindowManager() : server_->replaceWindowManager(GetParam()));
        // Back under a manager: each window framed and listed again, and given back its place.
        ASSERT_TRUE(world_->runUntil(
            [&] {
                const auto list = probe_->clients();
                for (xcb_window_t w : windows) {
                    const xcb_window_t parent = parentOf(w);
                    if (parent == probe_->root() || !parent || !std::count(list.begin(), list.end(), w)) return false;
                }
                return true;
            },
            15))
            << "the window manager did not take the windows back";
        EXPECT_TRUE(world_->runUntil([&] { return atRest(before); }, 10)) << "not where they were:" << unlike(before);
        EXPECT_EQ(groups.groupForWindow(members[0]->id()), group) << "the tab group was disbanded";
        EXPECT_EQ(groups.groupForWindow(members[1]->id()), group);
    }

    dragByItsMiddle(c, Point{-150, 120});
    EXPECT_TRUE(waitForFrame(c, before[2].offsetBy(-150, 120), 10)) << frameFits(c, before[2].offsetBy(-150, 120)).message();
}

// A manager that frames each client inside a frame of its own (icewm) has every frame of it read again as
// it is needed, so a read can land while the manager lets the window go: after the border came back and
// the window left its frame, before the program has taken in those notices, which the read then makes look
// old. What it sees is the hand-over all the same: the window is held, and the returned border and the move
// out of the frame are not the window's own (read as a move, the tab group took it for the user's and
// disbanded). The manager is stopped and the probe lets the window go as icewm does, the extents' notice
// sent first so that the program reads the frame before the rest.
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
    // The extents' notice first: taking it in reads the frame, and by then the server has the rest.
    xcb_get_property_reply_t* extents = xcb_get_property_reply(
        c, xcb_get_property(c, 0, a, serverAtom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
    ASSERT_NE(extents, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, a, serverAtom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32,
                        xcb_get_property_value_length(extents) / 4, xcb_get_property_value(extents));
    free(extents);
    const uint32_t border = 1;
    xcb_configure_window(c, a, XCB_CONFIG_WINDOW_BORDER_WIDTH, &border);
    xcb_reparent_window(c, a, probe_->root(), static_cast<int16_t>(content.minX()), static_cast<int16_t>(content.minY()));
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

}  // namespace
}  // namespace qv::x11test
