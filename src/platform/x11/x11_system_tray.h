#pragma once
// The system tray of the display's first screen on X (the XEmbed tray the toolkit docks its icons in): the
// owner of the tray selection, the colours it names on its window (_NET_SYSTEM_TRAY_COLORS), and the pixels
// it shows behind an icon.

#include <xcb/xcb.h>

#include <functional>
#include <optional>

#include "platform/system_tray.h"
#include "platform/x11/x11_error_names.h"
#include "platform/x11/x11_selection_watch.h"

namespace qv::x11 {

class X11SystemTrayWatch final : public SystemTrayWatch {
public:
    // `selection`, `colors`: the atoms of the tray selection and of its colours' property. `notifyType`: the
    // event XFixes tells of selections with; none without XFixes, and then no tray is heard of.
    X11SystemTrayWatch(xcb_connection_t* toolkit, xcb_atom_t selection, xcb_atom_t colors,
                       std::optional<uint8_t> notifyType, std::function<void()> changed);
    ~X11SystemTrayWatch() override;
    X11SystemTrayWatch(const X11SystemTrayWatch&) = delete;
    X11SystemTrayWatch& operator=(const X11SystemTrayWatch&) = delete;

    bool watching() const override { return selection_.watching(); }
    bool present() const override { return selection_.owned(); }
    void heard(std::string_view kind, const void* event) override;
    int colorEvents() const override;
    void readColorEvents() override;
    std::optional<TrayColor> foreground() override;
    std::optional<TrayColor> backgroundBehind(uint32_t icon) override;

private:
    void openColorWatch();
    // Asks for the tray window's property changes on the colour watch's connection.
    void followTray();
    // The tray's window: as heard where its colours are followed, else as the server says now.
    xcb_window_t tray();

    xcb_connection_t* const c_;
    const xcb_atom_t selectionAtom_;
    const xcb_atom_t colors_;
    std::function<void()> changed_;
    X11SelectionWatch selection_;
    xcb_window_t tray_ = XCB_WINDOW_NONE;  // as heard
    // The tray's colours are heard of on a connection of the watch's own.
    xcb_connection_t* colorConn_ = nullptr;
    X11ErrorNames colorErrors_;  // what that connection is refused, told by name
};

}  // namespace qv::x11
