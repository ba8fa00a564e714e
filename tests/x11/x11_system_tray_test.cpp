// The system tray's X side on its own, with a client standing for the toolkit that hands the watch its events
// as the Qt host does: trays that come, name their colours and go are heard of each time, a tray in another's
// place included, and the colour a tray shows behind an icon is read from the icon window's corners.

#include <gtest/gtest.h>

#include <poll.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/system_tray.h"
#include "platform/x11/x11_own_window_system.h"
#include "x11/x11_tray.h"
#include "x11/x11_world.h"

namespace qv::x11test {
namespace {

class X11SystemTrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        server_ = std::make_unique<XServer>(error, false);
        ASSERT_TRUE(error.empty()) << error;
        // The watch hears the tray's colours on a connection of its own to the toolkit's server.
        if (const char* display = std::getenv("DISPLAY")) savedDisplay_ = display;
        setenv("DISPLAY", server_->display().c_str(), 1);
        toolkit_ = xcb_connect(server_->display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(toolkit_), 0);
        system_ = std::make_unique<x11::X11OwnWindowSystem>(toolkit_);
        watch_ = system_->watchSystemTray([this] { ++changes_; });
        ASSERT_NE(watch_, nullptr);
    }
    void TearDown() override {
        watch_.reset();
        system_.reset();
        if (toolkit_) xcb_disconnect(toolkit_);
        if (savedDisplay_) setenv("DISPLAY", savedDisplay_->c_str(), 1);
        else unsetenv("DISPLAY");
    }

    // Hands the watch what arrives on the toolkit's connection and on its own until `done` holds.
    bool pumpUntil(const std::function<bool()>& done) {
        const double deadline = steadySeconds() + kLastGuardSeconds;
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(toolkit_)) {
                watch_->heard("xcb_generic_event_t", e);
                std::free(e);
            }
            watch_->readColorEvents();
            if (done()) return true;
            if (steadySeconds() > deadline) return false;
            std::array<pollfd, 2> fds{pollfd{xcb_get_file_descriptor(toolkit_), POLLIN, 0},
                                      pollfd{watch_->colorEvents(), POLLIN, 0}};
            ::poll(fds.data(), fds[1].fd < 0 ? 1 : 2, 100);
        }
    }
    std::unique_ptr<BottomTray> tray(std::optional<std::array<uint16_t, 3>> foreground = std::nullopt) {
        return std::make_unique<BottomTray>(server_->display(), Size{1280, 800}, foreground);
    }

    std::unique_ptr<XServer> server_;
    std::optional<std::string> savedDisplay_;
    xcb_connection_t* toolkit_ = nullptr;
    std::unique_ptr<x11::X11OwnWindowSystem> system_;
    std::unique_ptr<SystemTrayWatch> watch_;
    int changes_ = 0;
};

TEST_F(X11SystemTrayTest, TraysThatComeNameTheirColoursAndGoAreHeardOfATrayInAnothersPlaceToo) {
    ASSERT_TRUE(watch_->watching());
    EXPECT_FALSE(watch_->present());
    EXPECT_EQ(watch_->foreground(), std::nullopt);

    std::unique_ptr<BottomTray> first = tray();
    ASSERT_TRUE(pumpUntil([&] { return watch_->present(); })) << "the tray that came was not heard of";
    EXPECT_GE(changes_, 1);
    EXPECT_EQ(watch_->foreground(), std::nullopt) << "the tray names no colours yet";
    int before = changes_;
    first->nameForeground({0x1111, 0x2222, 0x3333});
    ASSERT_TRUE(pumpUntil([&] { return changes_ > before; })) << "the colours the tray named were not heard of";
    EXPECT_EQ(watch_->foreground(), (TrayColor{0x1111, 0x2222, 0x3333}));

    before = changes_;
    first.reset();
    ASSERT_TRUE(pumpUntil([&] { return !watch_->present(); })) << "the tray that went was not heard of";
    EXPECT_GT(changes_, before);
    EXPECT_EQ(watch_->foreground(), std::nullopt);

    // A new tray in the old one's place, with colours of its own, which it changes later.
    std::unique_ptr<BottomTray> second = tray(std::array<uint16_t, 3>{0xEEEE, 0xEEEE, 0xEEEE});
    ASSERT_TRUE(pumpUntil([&] { return watch_->present(); }));
    EXPECT_EQ(watch_->foreground(), (TrayColor{0xEEEE, 0xEEEE, 0xEEEE}));
    before = changes_;
    second->nameForeground({0x0101, 0x0202, 0x0303});
    ASSERT_TRUE(pumpUntil([&] { return changes_ > before; })) << "the new tray's colours were not heard of";
    EXPECT_EQ(watch_->foreground(), (TrayColor{0x0101, 0x0202, 0x0303}));
}

// The icon's window stands for the toolkit's: filled with the tray's colour, the image drawn over its middle.
TEST_F(X11SystemTrayTest, TheColourBehindAnIconIsItsWindowsCornersOnceATrayHoldsIt) {
    xcb_connection_t* c = toolkit_;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const auto window = [&](xcb_window_t parent, int16_t at, int side, uint32_t pixel) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, parent, at, at, static_cast<uint16_t>(side),
                          static_cast<uint16_t>(side), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, std::array<uint32_t, 2>{pixel, 1}.data());
        xcb_map_window(c, w);
        return w;
    };
    const xcb_window_t panel = window(screen->root, 10, 100, 0x000000);
    const xcb_window_t docked = window(panel, 10, 24, 0x336699);
    const xcb_window_t tiny = window(panel, 50, 3, 0x336699);
    const xcb_window_t alone = window(screen->root, 300, 24, 0x336699);
    // The image, which leaves the corners alone.
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t white = 0xFFFFFF;
    xcb_create_gc(c, gc, docked, XCB_GC_FOREGROUND, &white);
    const xcb_rectangle_t image{5, 5, 14, 14};
    xcb_poly_fill_rectangle(c, docked, gc, 1, &image);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    const struct {
        const char* what;
        xcb_window_t icon;
        std::optional<TrayColor> expected;
    } cases[] = {
        {"in a tray", docked, TrayColor{0x3333, 0x6666, 0x9999}},
        {"too small to tell", tiny, std::nullopt},
        {"not yet taken in: the root's pattern shows", alone, std::nullopt},
        {"gone", docked + 1000, std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(watch_->backgroundBehind(k.icon), k.expected) << k.what;
}

}  // namespace
}  // namespace qv::x11test
