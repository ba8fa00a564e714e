// The window managers the suite runs under: each comes up, frames a real client, leaves the keys and
// modified presses the program grabs to it, restarts and hands the display over to another, keeping the
// client managed throughout. And the program's windows through a hand-over to a manager of other
// decorations, or to one started after its predecessor crashed: each keeps its frame; the layout editor,
// a slot drawn in it, stays open through a restart and a replacement.

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "layouts/custom_layout_editor.h"
#include "platform/notification_center.h"
#include "platform/sim/sim_services.h"
#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

class X11WindowManagersTest : public ::testing::TestWithParam<WindowManager> {
protected:
    // The client framed by the manager: reparented out of the root and listed.
    static bool framed(Probe& probe, xcb_window_t w) {
        xcb_connection_t* c = probe.connection();
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        const bool reparented = t && t->parent != probe.root();
        free(t);
        const auto clients = probe.clients();
        return reparented && std::find(clients.begin(), clients.end(), w) != clients.end();
    }
    // Whether this connection may take a passive grab, which fails while another client holds the same.
    static bool mayGrabKey(Probe& probe, uint16_t modifiers, uint8_t keycode) {
        xcb_connection_t* c = probe.connection();
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_grab_key_checked(c, 0, probe.root(), modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        free(error);
        xcb_ungrab_key(c, keycode, probe.root(), modifiers);
        probe.sync();
        return !error;
    }
    static bool mayGrabButton(Probe& probe, xcb_window_t w, uint16_t modifiers, uint8_t button) {
        xcb_connection_t* c = probe.connection();
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_grab_button_checked(c, 0, w, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, button, modifiers));
        free(error);
        xcb_ungrab_button(c, button, w, modifiers);
        probe.sync();
        return !error;
    }
};

TEST_P(X11WindowManagersTest, ComesUpFramesAnXtermAndKeepsItThroughARestartAndAReplacement) {
    const WindowManager manager = GetParam();
    std::string error;
    XServer server(error, true, Size{1280, 800}, manager);
    ASSERT_EQ(error, "");
    Probe probe(server.display());

    // The program's hot keys and modifier drags are the program's to grab on the root, where a grab comes
    // before any a window manager holds on the windows below.
    const uint16_t controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    for (const uint8_t key : {xkey::kLeft, xkey::kRight, xkey::kUp, xkey::kDown})
        EXPECT_TRUE(mayGrabKey(probe, controlAlt, key)) << "the window manager binds Control-Alt and key " << int(key);
    for (const uint8_t button : {uint8_t{1}, uint8_t{3}})
        EXPECT_TRUE(mayGrabButton(probe, probe.root(), XCB_MOD_MASK_1, button))
            << "the window manager binds Alt and button " << int(button);

    Child xterm({"xterm", "-name", "smoke", "-geometry", "40x10+200+150"}, server.display());
    std::optional<xcb_window_t> w;
    ASSERT_TRUE(
        waitForServer([&] { return (w = probe.clientWithClass("smoke")) && framed(probe, *w); }, kLastGuardSeconds))
        << "the xterm was never framed";

    ASSERT_TRUE(server.restartWindowManager());
    EXPECT_TRUE(waitForServer([&] { return framed(probe, *w); }, kLastGuardSeconds)) << "the restart lost the xterm";

    // Each hands over to the next of the list, and the last to the first.
    const auto* it = std::find(std::begin(kWindowManagers), std::end(kWindowManagers), manager);
    const WindowManager next = it + 1 == std::end(kWindowManagers) ? kWindowManagers[0] : *(it + 1);
    ASSERT_TRUE(server.replaceWindowManager(next)) << windowManagerName(next) << " did not take over";
    EXPECT_EQ(server.windowManager(), next);
    EXPECT_TRUE(waitForServer([&] { return framed(probe, *w); }, kLastGuardSeconds))
        << "the replacement lost the xterm";
}

INSTANTIATE_TEST_SUITE_P(EachManager, X11WindowManagersTest, ::testing::ValuesIn(kWindowManagers),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

// One manager gives way to others, each with decorations of its own, or is killed and another started in its
// place, which finds the windows on the root where the server left them (the crashed one's decorations no
// longer around them) and places them as it sees fit. The frame the program had for each window is the
// window's outer frame: given back under the next manager, it is that manager's decorations and a client
// the smaller or larger for them, not the old outer size taken for the client's.
struct HandOverCase {
    const char* name;
    WindowManager first;
    bool crash;  // killed (-9) before the next starts, else replaced
    std::vector<WindowManager> next;
};

void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }

class X11HandOverTest : public X11Test, public ::testing::WithParamInterface<HandOverCase> {
protected:
    X11HandOverTest() { windowManager_ = GetParam().first; }
};

TEST_P(X11HandOverTest, EachWindowKeepsItsFrameAndTheTabGroupHolds) {
    const xcb_window_t a = launch({"xlogo", "-name", "groupA", "-geometry", "300x200+200+200"}, "groupA");
    const xcb_window_t b = launch({"xlogo", "-name", "groupB", "-geometry", "300x200+600+300"}, "groupB");
    const xcb_window_t loose = launch({"xlogo", "-name", "free", "-geometry", "260x180+760+420"}, "free");
    const xcb_window_t cells = launch({"xterm", "-name", "cells", "-geometry", "40x8+60+520"}, "cells");
    ASSERT_TRUE(a && b && loose && cells);
    TabGroupManager& groups = *world_->program().pending().tabGroupManager;
    const auto [group, members] = groupWindows({a, b}, Rect(120, 100, 420, 330));
    ASSERT_NE(group, nullptr);
    const std::vector<xcb_window_t> windows = {a, b, loose, cells};
    std::vector<Rect> before;
    for (xcb_window_t w : windows) before.push_back(*probe_->frame(w));
    before[0] = before[1] = group->contentFrame();
    const auto atRest = [&] {
        for (size_t i = 0; i < windows.size(); ++i)
            if (!frameFits(windows[i], before[i]) || listedFrame(windows[i]) != before[i]) return false;
        return !groups.isSettling();
    };
    const auto unlike = [&] {
        std::string out;
        for (size_t i = 0; i < windows.size(); ++i) {
            if (!frameFits(windows[i], before[i]))
                out += " window " + std::to_string(i) + ": " + frameFits(windows[i], before[i]).message() + ";";
            else if (const auto listed = listedFrame(windows[i]); listed != before[i])
                out += " window " + std::to_string(i) + " is listed " +
                       (listed ? "at (" + std::to_string(int(listed->minX())) + ", " +
                                     std::to_string(int(listed->minY())) + ", " + std::to_string(int(listed->width())) +
                                     " x " + std::to_string(int(listed->height())) + ")"
                               : std::string("nowhere")) +
                       ";";
        }
        return out + (groups.isSettling() ? " the group is settling" : "");
    };
    ASSERT_TRUE(world_->runUntil(atRest, 10)) << "the members did not take the group's frame:" << unlike();
    // The program runs on through each hand-over, as on a desktop: it meets the next manager's steps as
    // they come, not only where they end.
    server_->runMeanwhile([&](double seconds) { world_->runUntil([] { return false; }, seconds); });

    for (const WindowManager next : GetParam().next) {
        SCOPED_TRACE(std::string("to ") + windowManagerName(next));
        ASSERT_TRUE(GetParam().crash ? server_->crashWindowManager(next) : server_->replaceWindowManager(next));
        ASSERT_TRUE(world_->runUntil([&] { return takenBack(windows); }, 15))
            << "the window manager did not take the windows back";
        EXPECT_TRUE(world_->runUntil(atRest, 10)) << "not where they were:" << unlike();
        // Nothing the manager does on its own after it has the windows moves them for good.
        world_->runUntil([] { return false; }, 1.0);
        EXPECT_TRUE(atRest()) << "moved after the hand-over:" << unlike();
        EXPECT_EQ(groups.groupForWindow(members[0]->id()), group) << "the tab group was disbanded";
        EXPECT_EQ(groups.groupForWindow(members[1]->id()), group);
        EXPECT_TRUE(group->contentFrame() == before[0]) << "the group changed its frame";
    }
}

// A manager that takes the extents off the windows it lets go, and whose successor says what its own
// decorations take only a while after it has framed and mapped them (KWin, whose decorations come late): until
// then the window's frame is not known, and a frame given back meanwhile would make the client as large as
// the whole frame was. Here the next manager is stopped as it has framed the windows, the extents it wrote
// taken away again, and written back once it has run on a while.
TEST_F(X11Test, AFrameIsGivenBackForTheNextManagersDecorationsWhenItsExtentsComeLate) {
    const xcb_window_t a = launch({"xlogo", "-name", "groupA", "-geometry", "300x200+200+200"}, "groupA");
    const xcb_window_t b = launch({"xlogo", "-name", "groupB", "-geometry", "300x200+600+300"}, "groupB");
    const xcb_window_t loose = launch({"xlogo", "-name", "free", "-geometry", "260x180+760+420"}, "free");
    ASSERT_TRUE(a && b && loose);
    TabGroupManager& groups = *world_->program().pending().tabGroupManager;
    const auto [group, members] = groupWindows({a, b}, Rect(120, 100, 420, 330));
    ASSERT_NE(group, nullptr);
    const std::vector<xcb_window_t> windows = {a, b, loose};
    std::vector<Rect> before;
    for (xcb_window_t w : windows) before.push_back(*probe_->frame(w));
    before[0] = before[1] = group->contentFrame();
    const auto atRest = [&] {
        for (size_t i = 0; i < windows.size(); ++i)
            if (probe_->frame(windows[i]) != before[i] || listedFrame(windows[i]) != before[i]) return false;
        return !groups.isSettling();
    };
    ASSERT_TRUE(world_->runUntil(atRest, 10)) << "the members did not take the group's frame";

    // The program takes the hand-over in only once the extents are gone.
    ASSERT_TRUE(server_->replaceWindowManager(WindowManager::icewm));
    ASSERT_TRUE(server_->pauseWindowManager());
    xcb_connection_t* c = probe_->connection();
    const xcb_atom_t extentsAtom = serverAtom(c, "_NET_FRAME_EXTENTS");
    std::vector<std::vector<uint32_t>> extents;
    for (xcb_window_t w : windows) {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, extentsAtom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        ASSERT_TRUE(r && xcb_get_property_value_length(r) == 16) << "the next manager wrote no extents";
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        extents.emplace_back(v, v + 4);
        free(r);
        probe_->deleteProperty(w, "_NET_FRAME_EXTENTS");
    }
    world_->settle();
    server_->resumeWindowManager();
    // The manager answers whatever it was asked meanwhile, and then a request of the probe's own, sent after
    // those: the extents of a window of its own that it never maps (_NET_REQUEST_FRAME_EXTENTS).
    const xcb_window_t marker = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, marker, probe_->root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = marker;
    ask.type = serverAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, probe_->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ask));
    probe_->sync();
    const auto answered = [&] {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, marker, extentsAtom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        const bool has = r && xcb_get_property_value_length(r) == 16;
        free(r);
        return has;
    };
    ASSERT_TRUE(world_->runUntil(answered, 10)) << "the manager never answered";
    world_->settle();
    xcb_destroy_window(c, marker);
    for (size_t i = 0; i < windows.size(); ++i)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, windows[i], extentsAtom, XCB_ATOM_CARDINAL, 32, 4,
                            extents[i].data());
    probe_->sync();
    EXPECT_TRUE(world_->runUntil(atRest, 10)) << "not where they were: " << frameFits(a, before[0]).message() << "; "
                                              << frameFits(loose, before[2]).message();
    EXPECT_EQ(groups.groupForWindow(members[0]->id()), group) << "the tab group was disbanded";
    EXPECT_EQ(groups.groupForWindow(members[1]->id()), group);
    EXPECT_TRUE(group->contentFrame() == before[0]) << "the group changed its frame";
}

// A window that draws its own title bar asks for no decorations, and a manager that frames it in windows of
// its own may then never say what its decorations take (KWin writes no extents for it): the window, given
// back its frame, is the program's to move again, not held for extents that never come.
TEST_F(X11Test, AWindowDrawingItsOwnFrameIsMovedAgainThoughTheNextManagerWritesNoExtentsForIt) {
    const xcb_window_t w = createShadowed();
    const auto shown = [&] { return shownInsideShadow(w); };
    ASSERT_TRUE(world_->runUntil([&] { return listed(w) && listedFrame(w) == shown(); }));
    const Rect before = *shown();

    // Icewm frames the window in windows of its own, nested; the extents it writes are taken away as it has
    // framed the window, as a manager that writes none leaves it.
    ASSERT_TRUE(server_->replaceWindowManager(WindowManager::icewm));
    ASSERT_TRUE(server_->pauseWindowManager());
    probe_->deleteProperty(w, "_NET_FRAME_EXTENTS");
    world_->settle();
    server_->resumeWindowManager();
    ASSERT_TRUE(world_->runUntil([&] { return takenBack({w}) && listedFrame(w) == before && shown() == before; }, 15))
        << "not where it was";

    focus(w);
    const Rect area = probe_->workArea();
    const Rect leftHalf(area.minX(), area.minY(), area.width() / 2, area.height());
    press({xkey::kControl, xkey::kAlt}, xkey::kLeft);
    EXPECT_TRUE(world_->runUntil([&] { return shown() == leftHalf && listedFrame(w) == leftHalf; }, 10))
        << "shows at (" << shown().value_or(Rect()).minX() << ", " << shown().value_or(Rect()).minY() << ", "
        << shown().value_or(Rect()).width() << " x " << shown().value_or(Rect()).height() << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Decorations, X11HandOverTest,
    ::testing::Values(
        HandOverCase{
            "openboxToIcewmAndBack", WindowManager::openbox, false, {WindowManager::icewm, WindowManager::openbox}},
        HandOverCase{"metacityToOpenboxAndBack",
                     WindowManager::metacity,
                     false,
                     {WindowManager::openbox, WindowManager::metacity}},
        HandOverCase{"icewmCrashedThenMetacity", WindowManager::icewm, true, {WindowManager::metacity}},
        HandOverCase{"fluxboxCrashedThenMetacity", WindowManager::fluxbox, true, {WindowManager::metacity}}),
    [](const ::testing::TestParamInfo<HandOverCase>& info) { return std::string(info.param.name); });

// A manager that starts, restarting or taking over, reads the docks anew: the work area changes for a moment
// and the program hears of new screen parameters though the monitor stayed as it was. The layout editor, a
// slot drawn in it, stays open through it without asking whether to discard, its drawing kept.
class X11EditorThroughHandOversTest : public X11Test, public ::testing::WithParamInterface<WindowManager> {
protected:
    X11EditorThroughHandOversTest() { windowManager_ = GetParam(); }
};

TEST_P(X11EditorThroughHandOversTest, TheLayoutEditorWithASlotDrawnStaysOpenThroughARestartAndAReplacement) {
    CustomLayoutEditorWindow& editor = world_->program().customLayoutEditor();
    editor.present(std::nullopt, nullptr);
    world_->settle();
    ASSERT_TRUE(editor.isPresenting() && editor.canvas());
    SlotCanvas& canvas = *editor.canvas();
    canvas.mouseDown({100, 100});
    canvas.mouseDragged({300, 250});
    canvas.mouseUp({400, 300});
    ASSERT_EQ(canvas.slots().size(), 1u) << "no slot was drawn";
    ASSERT_TRUE(editor.hasUnsavedChanges());
    const std::vector<Rect> drawn = canvas.slots();
    const auto& dialogs = dynamic_cast<const sim::SimDialogs&>(*world_->services().dialogs);
    const Screens& screens = *world_->services().screens;
    const Rect visible = screens.screens().front()->visibleFrame;
    int notices = 0;
    const ObserverToken heard = world_->services().notifications->addObserver(notifications::kScreenParametersChanged,
                                                                              [&](const Notification&) { ++notices; });
    server_->runMeanwhile([&](double seconds) { world_->runUntil([] { return false; }, seconds); });

    for (const bool restart : {true, false}) {
        SCOPED_TRACE(restart ? "a restart" : "a replacement (--replace)");
        ASSERT_TRUE(restart ? server_->restartWindowManager() : server_->replaceWindowManager(GetParam()));
        // The work area back as it was, and the program has it so (a manager that restarts in place may
        // leave it as it was all along).
        ASSERT_TRUE(world_->runUntil(
            [&] {
                probe_->nudgeWindowManager();
                return probe_->workArea().minY() == kDockHeight && screens.screens().front()->visibleFrame == visible;
            },
            15))
            << "the work area's top is " << probe_->workArea().minY();
        EXPECT_TRUE(editor.isPresenting()) << "the editor left";
        EXPECT_EQ(dialogs.alerts().size(), 0u) << "the editor asked whether to discard its drawing";
        ASSERT_NE(editor.canvas(), nullptr);
        EXPECT_EQ(editor.canvas()->slots(), drawn) << "the drawing was not kept";
    }
    // A new manager reads the docks anew: the program heard of new screen parameters on the way.
    EXPECT_GT(notices, 0) << "no notice of new screen parameters came";
    server_->runMeanwhile(nullptr);
    editor.close();
}

// The suite's icewm (without a task bar of its own) and metacity keep the work area through their hand-over:
// no notice comes, and they would show nothing here.
INSTANTIATE_TEST_SUITE_P(EachManager, X11EditorThroughHandOversTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::fluxbox, WindowManager::jwm),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

// A group tiled down to the screen's bottom, where the next manager finds a panel's band that the last one
// let windows into. One next manager gives the members back their frames over the band; another keeps each
// out of it, pushing each up by what its own placement takes. No push of a hand-over is a user's move: the
// group holds, and follows the frame the manager gives rather than falling apart.
struct BandCase {
    WindowManager next;
    bool keepsOutOfTheBand;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << windowManagerName(c.next); }

class X11HandOverIntoABandTest : public X11Test, public ::testing::WithParamInterface<BandCase> {};

TEST_P(X11HandOverIntoABandTest, TheTabGroupHoldsAndFollowsTheFrameTheNextManagerGives) {
    const xcb_window_t a = launch({"xlogo", "-name", "bandA", "-geometry", "300x200+200+200"}, "bandA");
    const xcb_window_t b = launch({"xlogo", "-name", "bandB", "-geometry", "300x200+600+300"}, "bandB");
    ASSERT_TRUE(a && b);
    TabGroupManager& groups = *world_->program().pending().tabGroupManager;
    const double bottom = screenSize_.height;
    const auto [group, members] = groupWindows({a, b}, Rect(0, kDockHeight, 420, bottom - kDockHeight));
    ASSERT_NE(group, nullptr);
    const auto together = [&] {
        const Rect content = group->contentFrame();
        for (xcb_window_t w : {a, b})
            if (probe_->frame(w) != content || listedFrame(w) != content) return false;
        return !groups.isSettling();
    };
    ASSERT_TRUE(world_->runUntil(together, 10)) << "the members did not take the group's frame";
    ASSERT_EQ(group->contentFrame().maxY(), bottom);
    // The band along the bottom, reserved while the first manager still has the windows over it.
    constexpr uint32_t kBand = 26;
    probe_->createDock(Rect(0, bottom - kBand, screenSize_.width, kBand), {0, 0, 0, kBand});
    ASSERT_TRUE(waitForServer([&] { return probe_->workArea().maxY() == bottom - kBand; }, 10));
    ASSERT_TRUE(world_->runUntil(together, 10)) << "the first manager moved the group out of the band";
    server_->runMeanwhile([&](double seconds) { world_->runUntil([] { return false; }, seconds); });

    ASSERT_TRUE(server_->replaceWindowManager(GetParam().next));
    ASSERT_TRUE(world_->runUntil(
        [&] {
            return takenBack({a, b});
        },
        15))
        << "the window manager did not take the windows back";
    const double end = GetParam().keepsOutOfTheBand ? bottom - kBand : bottom;
    const auto settled = [&] {
        const double maxY = group->contentFrame().maxY();
        return together() && (GetParam().keepsOutOfTheBand ? maxY <= end : maxY == end);
    };
    EXPECT_TRUE(world_->runUntil([&] { return groups.groupForWindow(members[0]->id()) != group || settled(); }, 10));
    EXPECT_EQ(groups.groupForWindow(members[0]->id()), group) << "the tab group was disbanded";
    EXPECT_EQ(groups.groupForWindow(members[1]->id()), group);
    EXPECT_TRUE(settled()) << "the group ends at " << group->contentFrame().maxY() << ", not by " << end;
    EXPECT_EQ(group->contentFrame().height(), bottom - kDockHeight - kTabBarThickness) << "the group changed its size";
}

INSTANTIATE_TEST_SUITE_P(NextManager, X11HandOverIntoABandTest,
                         ::testing::Values(BandCase{WindowManager::icewm, false},
                                           BandCase{WindowManager::metacity, true}),
                         [](const ::testing::TestParamInfo<BandCase>& info) {
                             return std::string(windowManagerName(info.param.next));
                         });

}  // namespace
}  // namespace qv::x11test
