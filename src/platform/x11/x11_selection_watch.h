#pragma once
// Who owns a selection of the display's first screen (a compositing manager's, a system tray's), as XFixes
// tells a window of the watch's own on the toolkit's connection: the toolkit's own choice of the root's events
// stays as it is, and the toolkit hands over the events it reads.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/own_window_system.h"

namespace qv::x11 {

class X11SelectionWatch {
public:
    explicit X11SelectionWatch(xcb_connection_t* toolkit) : c_(toolkit) {}
    ~X11SelectionWatch();
    X11SelectionWatch(const X11SelectionWatch&) = delete;
    X11SelectionWatch& operator=(const X11SelectionWatch&) = delete;

    // Watches `selection`, and asks for its owner now (one wait). `notifyType`: the event XFixes tells of
    // selections with.
    void start(xcb_atom_t selection, uint8_t notifyType);
    // Whether it was started.
    bool watching() const { return window_ != 0; }
    // The owner's window as last heard; none while no client owns the selection.
    xcb_window_t owner() const { return owner_; }
    bool owned() const { return owner_ != XCB_WINDOW_NONE; }
    // Takes one of the toolkit's events; true when it told that the selection was taken or let go.
    bool heard(std::string_view kind, const void* event);

private:
    xcb_connection_t* const c_;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    uint8_t notifyType_ = 0;
    xcb_window_t window_ = 0;
    xcb_window_t owner_ = XCB_WINDOW_NONE;
};

// Whether a compositing manager owns the screen's compositing selection, and whether it blurs behind the
// windows that ask: it announces that with a property of the root named as the windows' request is
// (`_KDE_NET_WM_BLUR_BEHIND_REGION`), there while it blurs. The toolkit follows the root's properties, and
// hands over their notices with its other events.
class X11CompositorWatch final : public CompositorWatch {
public:
    explicit X11CompositorWatch(xcb_connection_t* toolkit) : c_(toolkit), selection_(toolkit) {}

    // Watches the selection, and the announcement named `blurAnnouncement` (none: blurs are never heard of);
    // both are asked for now, with one wait.
    void start(xcb_atom_t selection, uint8_t notifyType, xcb_atom_t blurAnnouncement);
    // Without XFixes: only the announcement is followed, and nothing is heard to composite.
    void followBlurOnly(xcb_atom_t blurAnnouncement);
    bool composited() const override { return selection_.owned(); }
    bool blursBehind() const override { return composited() && blurAnnounced_; }
    bool heard(std::string_view kind, const void* event) override;

private:
    // Asks whether the root holds the announcement; the reply is read by `announced`.
    std::optional<xcb_list_properties_cookie_t> askAnnouncement(xcb_atom_t blurAnnouncement);
    void announced(std::optional<xcb_list_properties_cookie_t> asked);

    xcb_connection_t* const c_;
    X11SelectionWatch selection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t blurAnnouncement_ = XCB_ATOM_NONE;
    bool blurAnnounced_ = false;
};

}  // namespace qv::x11
