#pragma once
// What the X11 backend learns of the display as it opens it: the screen and its root, the EWMH atoms and the
// few other atoms the parts name. Filled in once by X11Desktop::open, before any part asks the server
// anything, and read only afterwards. Private to src/platform/x11.

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace qv::x11 {

struct X11Display {
    X11Display() = default;
    ~X11Display() {
        if (ewmhReady) xcb_ewmh_connection_wipe(&ewmh);
    }
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    int screenNumber = 0;
    xcb_screen_t* screen = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t wmChangeState = 0;
    xcb_atom_t wmState = 0;
    xcb_atom_t wmTakeFocus = 0;
    xcb_atom_t gtkFrameExtents = 0;      // _GTK_FRAME_EXTENTS
    xcb_atom_t gtkApplicationId = 0;     // _GTK_APPLICATION_ID
    xcb_atom_t kdeNetWmDesktopFile = 0;  // _KDE_NET_WM_DESKTOP_FILE
    xcb_atom_t manager = 0;              // MANAGER: a selection's new owner tells the root's clients
    xcb_atom_t xsettingsSelection = 0;   // _XSETTINGS_S<screen>
    xcb_atom_t xsettingsSettings = 0;    // _XSETTINGS_SETTINGS
};

}  // namespace qv::x11
