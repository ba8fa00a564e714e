#pragma once
// What the suites put on a private X server to stand for a desktop's panels: a system tray along the bottom
// edge, and a settings card of a fixed height to open from its icon.

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "panel/popover_panel_controller.h"
#include "platform/geometry.h"
#include "x11/x11_world.h"

namespace qv::x11test {

// A system tray (the XEmbed protocol) on a panel of its own along the bottom edge of the screen, as icewm's
// task bar and lxpanel keep one: it owns the tray selection, reserves its band, and takes each icon that
// asks to dock into its window at its right end.
class BottomTray {
public:
    // An odd height, as icewm's task bar has at twice the scale (41 pixels): the work area ends on an odd pixel.
    static constexpr int kHeight = 31;
    static constexpr int kIconSide = 24;

    // `foreground`: the colour the tray asks its icons to draw in (_NET_SYSTEM_TRAY_COLORS, 16 bits a
    // channel), if it asks one. The panel is black, or white when `light`.
    BottomTray(const std::string& display, Size screen,
               std::optional<std::array<uint16_t, 3>> foreground = std::nullopt, bool light = false)
        : screen_(screen) {
        c_ = xcb_connect(display.c_str(), nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const uint32_t right = static_cast<uint32_t>(screen.width) - 1;
        window_ = createDockWindow(c_, Rect(0, screen.height - kHeight, screen.width, kHeight), {0, 0, 0, kHeight},
                                   {0, 0, 0, 0, 0, 0, 0, right},
                                   XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, light);
        const uint32_t horizontal = 0;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_SYSTEM_TRAY_ORIENTATION"), XCB_ATOM_CARDINAL,
                            32, 1, &horizontal);
        if (foreground) nameForeground(*foreground);
        xcb_map_window(c_, window_);
        // The tray selection, announced to the icons' owners.
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(c_, window_, selection, XCB_CURRENT_TIME);
        sendClientMessage(c_, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY, root_, atom("MANAGER"),
                          {XCB_CURRENT_TIME, selection, window_, 0, 0});
        opcode_ = atom("_NET_SYSTEM_TRAY_OPCODE");
        xcb_flush(c_);
    }
    ~BottomTray() {
        xcb_destroy_window(c_, window_);
        xcb_flush(c_);
        xcb_disconnect(c_);
    }
    BottomTray(const BottomTray&) = delete;
    BottomTray& operator=(const BottomTray&) = delete;

    // Docks every icon that asked; whether one is docked.
    bool pump() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                // SYSTEM_TRAY_REQUEST_DOCK: the icon's window, into the tray at its right end.
                if (m->type == opcode_ && m->data.data32[1] == 0) {
                    icon_ = m->data.data32[2];
                    const auto x = static_cast<int16_t>(screen_.width - iconSide_ - 8);
                    xcb_reparent_window(c_, icon_, window_, x, static_cast<int16_t>((kHeight - iconSide_) / 2));
                    const uint32_t size[2] = {static_cast<uint32_t>(iconSide_), static_cast<uint32_t>(iconSide_)};
                    xcb_configure_window(c_, icon_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                    xcb_map_window(c_, icon_);
                    // XEMBED_EMBEDDED_NOTIFY: the icon learns it is embedded, and where its place is.
                    sendClientMessage(c_, icon_, XCB_EVENT_MASK_NO_EVENT, icon_, atom("_XEMBED"),
                                      {XCB_CURRENT_TIME, 0, 0, window_, 0});
                    xcb_flush(c_);
                }
            }
            std::free(e);
        }
        return icon_ != 0;
    }
    // The panel in another colour (a pixel of the screen's 24-bit visual), as a theme paints it.
    void paint(uint32_t pixel) {
        xcb_change_window_attributes(c_, window_, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(c_, 0, window_, 0, 0, 0, 0);
        xcb_flush(c_);
    }
    // The side of the icons it docks from now on, at most the panel's height.
    void setIconSide(int side) { iconSide_ = std::min(side, kHeight); }
    // Asks the icons to draw in `foreground` from now on (16 bits a channel).
    void nameForeground(std::array<uint16_t, 3> foreground) {
        uint32_t colors[12] = {};
        for (int i = 0; i < 3; ++i) colors[i] = foreground[i];
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 32,
                            12, colors);
        xcb_flush(c_);
    }
    // The icon's window, once one is docked.
    xcb_window_t icon() const { return icon_; }
    // The icon's place on the screen (X coordinates), where the tray put it.
    Rect iconFrame() const {
        return Rect(screen_.width - iconSide_ - 8, screen_.height - kHeight + (kHeight - iconSide_) / 2, iconSide_,
                    iconSide_);
    }

private:
    xcb_atom_t atom(const char* name) { return serverAtom(c_, name); }
    Size screen_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    xcb_atom_t opcode_ = 0;
    xcb_window_t icon_ = 0;
    int iconSide_ = kIconSide;
};

// The settings panel's card: a fixed height.
class TallCard final : public panel::PanelCardContent {
public:
    double cardHeight(double) override { return 600; }
    void drawCard(DisplayList&, double, const panel::ThemeEnvironment&) override {}
    bool isAnimating(double) const override { return false; }
};

}  // namespace qv::x11test
