// A click on an on-screen keyboard's window while one of the program's windows has the focus: the keyboard
// declines input, so its keys type into the focused window. Some managers (muffin) still take the focus
// away on such a click, to a window of their own that takes keys for no one, while they offer the clicked
// window the focus (WM_TAKE_FOCUS), which it never takes: the keys then type into nothing. The program's
// window takes the focus back, as the user meant to go on typing into it.

#include "platform/x11/x11_keyboard_keeper.h"

#include "platform/x11/x11_connection.h"

#include <unistd.h>

namespace qv::x11 {

X11KeyboardKeeper::X11KeyboardKeeper(X11Connection& conn, const X11ClientModel& model, X11Input& input)
    : conn_(conn), c_(conn.xcb()), model_(model), input_(input) {}

void X11KeyboardKeeper::clientsChanged() {
    static const int32_t ownPid = static_cast<int32_t>(::getpid());
    std::erase_if(watched_, [&](xcb_window_t w) { return !model_.isClient(w); });
    bool selected = false;
    for (const xcb_window_t w : model_.clients()) {
        if (watched_.count(w) || model_.pidOf(w) != ownPid) continue;
        // The model's notices of the window, and its focus besides.
        const uint32_t mask = X11ClientModel::kClientEvents | XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
        watched_.insert(w);
        selected = true;
    }
    if (selected) conn_.flush();
}

void X11KeyboardKeeper::handleFocusOut(const xcb_focus_out_event_t* e) {
    if (!watched_.count(e->event)) return;
    // A grab's start or end moves no focus; nor does the focus going to a window inside this one.
    if (e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB) return;
    if (e->detail == XCB_NOTIFY_DETAIL_INFERIOR || e->detail == XCB_NOTIFY_DETAIL_POINTER) return;
    // A key moves the focus where the user asked (the desktop's menu on Super), wherever the pointer rests.
    if (!input_.lastPressWasButton()) return;
    // A window going away loses the focus as it goes, and cannot take it back.
    if (const auto own = model_.client(e->event); !own || own->unmapped()) return;
    const Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    conn_.postDrain();
    // A window of the manager's lists as no client; one of a program's, chosen by the user, does.
    if (!focus || model_.isClient(focus->focus)) return;
    const Point at = input_.pointerNow().root;
    for (const xcb_window_t w : model_.clients()) {
        const auto k = model_.client(w);
        if (!k || k->unmapped() || k->properties().hidden || !k->frame() || !k->frame()->contains(at)) continue;
        if (k->takesKeyboard() || w == e->event) return;
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, e->event, XCB_CURRENT_TIME);
        conn_.flush();
        return;
    }
}

}  // namespace qv::x11
