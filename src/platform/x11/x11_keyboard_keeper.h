#pragma once
// The keyboard kept for the program's own window through a click on a window that never takes it (an
// on-screen keyboard's), where the window manager moves the focus away on such a click
// (x11_keyboard_keeper.cpp). Private to src/platform/x11.

#include <xcb/xcb.h>

#include <set>

#include "platform/x11/x11_client_model.h"
#include "platform/x11/x11_input.h"

namespace qv::x11 {

class X11KeyboardKeeper {
public:
    X11KeyboardKeeper(X11Connection& conn, const X11ClientModel& model, X11Input& input);
    X11KeyboardKeeper(const X11KeyboardKeeper&) = delete;
    X11KeyboardKeeper& operator=(const X11KeyboardKeeper&) = delete;

    // The manager's list of clients changed (the model has read it): the program's own windows among them
    // are heard losing the focus.
    void clientsChanged();
    // One of the program's windows lost the focus: given back when a press of a button (not a key) came last,
    // the pointer is over a window that never takes the keyboard and no other program's window has it.
    void handleFocusOut(const xcb_focus_out_event_t* e);

private:
    X11Connection& conn_;
    xcb_connection_t* const c_;
    const X11ClientModel& model_;
    X11Input& input_;
    std::set<xcb_window_t> watched_;
};

}  // namespace qv::x11
