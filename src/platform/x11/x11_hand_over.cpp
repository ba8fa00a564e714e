// The hand-over of the clients between two window managers: which windows a stopping one lets go (and which
// its clients closed meanwhile), the frames they hold, and when the next manager has a window back, with its
// decorations' extents said, so that the model can give it the frame it held.

#include "platform/x11/x11_hand_over.h"

#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"

namespace qv::x11 {

X11HandOver::X11HandOver(X11Connection& conn, X11Display& display) : conn_(conn), c_(conn.xcb()), display_(display) {}

const X11HandOver::HandOverRecord* X11HandOver::record(xcb_window_t w) const {
    const auto it = windows_.find(w);
    return it == windows_.end() ? nullptr : &it->second;
}

std::optional<Rect> X11HandOver::heldFrame(xcb_window_t w) const {
    const HandOverRecord* h = record(w);
    return h ? h->heldFrame : std::nullopt;
}

std::optional<Rect> X11HandOver::placedFrame(xcb_window_t w) const {
    const HandOverRecord* h = record(w);
    return h ? h->placedFrame : std::nullopt;
}

bool X11HandOver::heldToThePixel(xcb_window_t w) const {
    const HandOverRecord* h = record(w);
    return h && h->heldToThePixel;
}

void X11HandOver::forget(xcb_window_t w) { windows_.erase(w); }

// ------------------------------------------------------------------------------------------ the notices

void X11HandOver::trackMapNotify(xcb_window_t w) {
    HandOverRecord& h = windows_[w];
    h.unmapSeen = false;
    h.withdrawalSent = false;
}

void X11HandOver::trackUnmapNotify(xcb_window_t w, bool synthetic) {
    // A client withdrawing a window that is unmapped already sends the root a synthetic UnmapNotify,
    // the only sign of it before the manager takes the window's state away.
    if (synthetic) windows_[w].withdrawalSent = true;
    else windows_[w].unmapSeen = true;
}

void X11HandOver::trackPropertyNotify(const ClientInfo& k, const xcb_property_notify_event_t* e) {
    HandOverRecord& h = windows_[k.window];
    if (e->atom == display_.ewmh._NET_FRAME_EXTENTS && h.heldFrame)
        h.extentsRenewed = e->state == XCB_PROPERTY_NEW_VALUE;
    // Taken in the notices' order, which the decision on a window that leaves the list (made
    // later, from a read of the state as it is by then) cannot see.
    // A window the manager hid (minimized; or unmapped before the program saw it, which it cannot
    // tell) is withdrawn only with the notice its client sends the root: managers unmap such a window
    // before or after they write its state, as a client unmaps its own.
    if (e->atom == display_.wmState) {
        const bool hiddenByManager = k.properties.hidden || !h.unmapSeen;
        h.stateTakenByManager = e->state == XCB_PROPERTY_DELETE &&
                                (h.stateTakenByManager || !k.unmapped || (hiddenByManager && !h.withdrawalSent));
        if (e->state == XCB_PROPERTY_NEW_VALUE) h.withdrawalSent = false;
    }
}

void X11HandOver::noteHandOver(const ClientInfo& k, xcb_window_t parent, uint16_t border, std::optional<Rect> told,
                               bool toldToThePixel) {
    const xcb_window_t root = display_.root;
    const ClientGeometry& g = k.geometry;
    HandOverRecord& h = windows_[k.window];
    const bool framed = g.parent && g.parent != root;
    // A manager that lets a window go gives back the border it took off as it framed the window, before it
    // takes the window out of its frame: that border is no part of the frame the window had, so the hold
    // begins there (the new manager frames the bordered window).
    const bool borderBack = framed && parent == g.parent && g.border == 0 && border > 0;
    const bool outOfFrame = parent == root && g.parent != root;
    if ((borderBack || outOfFrame) && !h.heldFrame && told) {
        h.heldFrame = told;
        h.heldToThePixel = toldToThePixel;
    }
    // Let go again: the frame and the listing an earlier manager gave it say nothing of the next one's
    // having it. Left standing, the border given back would read as that manager's answer, and the held
    // frame would be written, with that border counted as decorations, to a manager that is ending or not
    // yet there: the next one would take it up late and leave the window that much smaller.
    if (borderBack || outOfFrame) {
        h.placedFrame.reset();
        h.reframed = false;
        h.relisted = false;
        h.extentsRenewed = h.extentsAsked = false;
        h.restoringWrites = 0;
    } else if (parent && parent != root && parent != g.parent) {
        h.reframed = h.heldFrame.has_value();  // in the next manager's frame
        h.extentsRenewed = h.extentsAsked = false;
    }
}

// ------------------------------------------------------------------------------------- the client list

std::vector<xcb_window_t> X11HandOver::releasedOrGone(const std::vector<xcb_window_t>& missing) {
    // A window that leaves the list is closed when it no longer exists or its client withdrew it (the
    // manager then clears its WM_STATE, or, for a window its client told it of, may leave it as it was);
    // one that still stands in a normal or iconic state was let go by a manager that is stopping, and the
    // next one takes it back. So was one whose state the manager cleared while it was still mapped, or
    // while it was unmapped and its client had not withdrawn it.
    std::vector<xcb_window_t> gone;
    std::vector<xcb_get_property_cookie_t> cookies;
    for (xcb_window_t w : missing)
        cookies.push_back(xcb_get_property(c_, 0, w, display_.wmState, display_.wmState, 0, 2));
    std::vector<Reply<xcb_get_property_reply_t>> states;
    for (const xcb_get_property_cookie_t& cookie : cookies)
        states.emplace_back(xcb_get_property_reply(c_, cookie, nullptr));
    // The notices that came before these answers are taken in first: a state the replies find gone may
    // have been taken by a manager letting the window go, which only its notice tells (seen: a manager
    // clearing the states and the list just before the program read them, the notices still queued
    // behind the replies, and every window taken for closed).
    if (!missing.empty()) conn_.trackQueued();
    for (size_t i = 0; i < missing.size(); ++i) {
        const auto v = propertyList<uint32_t>(states[i].get());
        const HandOverRecord& h = windows_[missing[i]];
        if (!h.withdrawalSent && ((!v.empty() && v.front() != XCB_ICCCM_WM_STATE_WITHDRAWN) || h.stateTakenByManager))
            released_.insert(missing[i]);
        else gone.push_back(missing[i]);
    }
    for (xcb_window_t w : gone) released_.erase(w);
    return gone;
}

void X11HandOver::noteListed(const std::vector<xcb_window_t>& list) {
    for (xcb_window_t w : list)
        if (released_.erase(w)) windows_[w].relisted = true;
}

void X11HandOver::keepReleasedPlaces(const std::vector<xcb_window_t>& before,
                                     std::vector<xcb_window_t>& clients) const {
    // Released windows keep their places in the order until the manager lists them again.
    for (xcb_window_t w : before)
        if (released_.count(w) && std::find(clients.begin(), clients.end(), w) == clients.end()) {
            const auto next = std::find(before.begin(), before.end(), w) + 1;
            auto at = clients.end();
            for (auto b = next; b != before.end() && at == clients.end(); ++b)
                at = std::find(clients.begin(), clients.end(), *b);
            clients.insert(at, w);
        }
}

bool X11HandOver::withdrawnAfterRelease(xcb_window_t w) {
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, display_.wmState, display_.wmState, 0, 2), nullptr));
    conn_.postDrain();
    const auto v = propertyList<uint32_t>(r.get());
    const HandOverRecord* h = record(w);
    return (v.empty() || v.front() == XCB_ICCCM_WM_STATE_WITHDRAWN) && !(h && h->stateTakenByManager);
}

// --------------------------------------------------------------------------- giving the held frame back

bool X11HandOver::takenBack(const ClientInfo& k) const {
    const HandOverRecord* h = record(k.window);
    return h && h->heldFrame && !k.unmapped && !released_.count(k.window) && (h->reframed || h->relisted);
}

std::optional<Rect> X11HandOver::releaseHeldFrame(const ClientInfo& k) {
    HandOverRecord& h = windows_[k.window];
    if (!h.heldFrame) return std::nullopt;
    // Written for the next manager's decorations, once it has said what they take: the held frame is the
    // window's outer frame, and extents written before the next manager framed the window are the last
    // one's (a crashed one leaves them). Where the window has none, a manager that frames the client in a
    // window of its own has that window for the frame; one that nests the client deeper has yet to say,
    // unless the client draws its own frame: it has no decorations to tell of (KWin writes none for it).
    if (k.geometry.extentsSet ? !h.extentsRenewed : k.geometry.nested && !k.geometry.drawsOwnFrame) {
        // Every manager here writes them as it frames a window; one that wrote them just before it reparented
        // the window is asked to say them again, once.
        if (!h.extentsAsked) {
            h.extentsAsked = true;
            xcb_ewmh_request_frame_extents(&display_.ewmh, display_.screenNumber, k.window);
            conn_.flush();
        }
        return std::nullopt;
    }
    const Rect held = *h.heldFrame;
    h.heldFrame.reset();  // what follows reads and writes the frame the window has now
    return held;
}

bool X11HandOver::mayRestoreAgain(xcb_window_t w) {
    // How often the held frame is written to a manager that gives the window another: it may still be
    // setting the window's decorations up as the first write arrives.
    constexpr int kRestoringWrites = 4;
    HandOverRecord& h = windows_[w];
    if (h.restoringWrites >= kRestoringWrites) return false;
    ++h.restoringWrites;
    return true;
}

void X11HandOver::moveHeldFrame(xcb_window_t w, std::optional<Point> origin, std::optional<Size> size) {
    std::optional<Rect>& held = windows_[w].heldFrame;
    if (held) held = Rect(origin.value_or(held->origin), size.value_or(held->size));
}

}  // namespace qv::x11
