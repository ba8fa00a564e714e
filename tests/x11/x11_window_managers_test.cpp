// The window managers the suite runs under: each comes up, frames a real client, leaves the keys and
// modified presses the program grabs to it, restarts and hands the display over to another, keeping the
// client managed throughout.

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "x11/x11_world.h"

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
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_grab_button_checked(c, 0, w, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                       XCB_NONE, XCB_NONE, button, modifiers));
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
    ASSERT_TRUE(waitForServer([&] { return (w = probe.clientWithClass("smoke")) && framed(probe, *w); }, kLastGuardSeconds))
        << "the xterm was never framed";

    ASSERT_TRUE(server.restartWindowManager());
    EXPECT_TRUE(waitForServer([&] { return framed(probe, *w); }, kLastGuardSeconds)) << "the restart lost the xterm";

    // Each hands over to the next of the list, and the last to the first.
    const auto* it = std::find(std::begin(kWindowManagers), std::end(kWindowManagers), manager);
    const WindowManager next = it + 1 == std::end(kWindowManagers) ? kWindowManagers[0] : *(it + 1);
    ASSERT_TRUE(server.replaceWindowManager(next)) << windowManagerName(next) << " did not take over";
    EXPECT_EQ(server.windowManager(), next);
    EXPECT_TRUE(waitForServer([&] { return framed(probe, *w); }, kLastGuardSeconds)) << "the replacement lost the xterm";
}

INSTANTIATE_TEST_SUITE_P(EachManager, X11WindowManagersTest, ::testing::ValuesIn(kWindowManagers),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

}  // namespace
}  // namespace qv::x11test
