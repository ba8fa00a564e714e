/*
 * Follows a selection's owner through XFixes events, and a blur announcement through property
 * notices of the root. `start` creates the watch's window, chooses the events and then reads the
 * state as it stands; from there on `heard` is handed the toolkit's events and updates what the
 * getters answer. `X11CompositorWatch` holds an `X11SelectionWatch`, lets it look at an event
 * first, and keeps the announcement's flag itself.
 */
#include "platform/x11/x11_selection_watch.h"

#include <xcb/xfixes.h>

#include <algorithm>

#include "platform/x11/x11_connection.h"

namespace qv::x11 {

// The choice of events belongs to the window, so destroying it ends the notices too. The
// connection is the toolkit's and stays open.
X11SelectionWatch::~X11SelectionWatch() {
    if (!window_) return;
    xcb_destroy_window(c_, window_);
    xcb_flush(c_);
}

void X11SelectionWatch::start(xcb_atom_t selection, uint8_t notifyType) {
    selection_ = selection;
    notifyType_ = notifyType;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    window_ = xcb_generate_id(c_);
    // An input-only window that is never mapped: it serves only as the address XFixes sends its
    // notices to.
    xcb_create_window(c_, 0, window_, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    // Taken, and let go: by its owner, or with the owner's window or connection.
    xcb_xfixes_select_selection_input(c_, window_, selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Asked after the selection's events are: an owner that comes in between is heard of.
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr));
    // A failed reply counts as no owner, so `owned()` is false until an event names one.
    owner_ = owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE};
    xcb_flush(c_);
}

bool X11SelectionWatch::heard(std::string_view kind, const void* event) {
    if (!window_ || kind != "xcb_generic_event_t") return false;
    // The top bit marks an event another client sent, and is masked off: 0xD7 is compared as 0x57.
    if ((static_cast<const xcb_generic_event_t*>(event)->response_type & 0x7F) != notifyType_) return false;
    const auto* notify = static_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->window != window_ || notify->selection != selection_) return false;
    const bool taken = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER;
    // Only the first subtype names a new owner. After the owner's window or client went, none is
    // recorded whatever the event's owner field holds.
    owner_ = taken ? notify->owner : xcb_window_t{XCB_WINDOW_NONE};
    return true;
}

std::optional<xcb_list_properties_cookie_t> X11CompositorWatch::askAnnouncement(xcb_atom_t blurAnnouncement) {
    blurAnnouncement_ = blurAnnouncement;
    // Kept even when there is no announcement to ask for; `heard` compares the notices' window
    // with it.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    if (blurAnnouncement_ == XCB_ATOM_NONE) return std::nullopt;
    return xcb_list_properties(c_, root_);
}

void X11CompositorWatch::announced(std::optional<xcb_list_properties_cookie_t> asked) {
    if (!asked) return;
    const Reply<xcb_list_properties_reply_t> list(xcb_list_properties_reply(c_, *asked, nullptr));
    // Without an answer the flag stays as it was, false at first.
    if (!list) return;
    const xcb_atom_t* atoms = xcb_list_properties_atoms(list.get());
    blurAnnounced_ = std::find(atoms, atoms + xcb_list_properties_atoms_length(list.get()), blurAnnouncement_) !=
                     atoms + xcb_list_properties_atoms_length(list.get());
}

void X11CompositorWatch::start(xcb_atom_t selection, uint8_t notifyType, xcb_atom_t blurAnnouncement) {
    // Sent before the selection's owner is asked, and read after: its answer has come with the owner's.
    const auto asked = askAnnouncement(blurAnnouncement);
    selection_.start(selection, notifyType);
    announced(asked);
}

void X11CompositorWatch::followBlurOnly(xcb_atom_t blurAnnouncement) { announced(askAnnouncement(blurAnnouncement)); }

bool X11CompositorWatch::heard(std::string_view kind, const void* event) {
    if (selection_.heard(kind, event)) return true;
    if (blurAnnouncement_ == XCB_ATOM_NONE || kind != "xcb_generic_event_t") return false;
    if ((static_cast<const xcb_generic_event_t*>(event)->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(event);
    if (notify->window != root_ || notify->atom != blurAnnouncement_) return false;
    const bool announcedNow = notify->state == XCB_PROPERTY_NEW_VALUE;
    // A property written again while it is there gives another notice with the same state. Only a
    // turn of the flag is reported, so the caller does not act on news that changes nothing.
    if (announcedNow == blurAnnounced_) return false;
    blurAnnounced_ = announcedNow;
    return true;
}

}  // namespace qv::x11
