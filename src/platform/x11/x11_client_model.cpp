// The model of the managed windows: what each client is, where its frame is, its states and hints, kept
// current from the notices the server sends the program anyway, so that reading a window costs nothing. The
// server is asked only when a client appears, when a property changed (the changed ones, for every client
// at once, when they are next needed). Here too: the client list, the giving back of the frames the windows
// held while a window manager let them go (which windows those are, and when, is the hand-over's:
// x11_hand_over.cpp), and what each event tells the model's listener of a client, in X's words (the
// accessibility edge, x11_accessibility.cpp, says it in its own). What a read of a client asks the server is
// the table of client facts' (x11_client_facts.cpp); the frame writes are in x11_client_writes.cpp.

#include "platform/x11/x11_client_model.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/x11/x11_client_facts.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_text_decode.h"

namespace qv::x11 {

namespace {

// A nested parent's inside, from the frame around it.
void placeNested(ClientGeometry& k, xcb_window_t root) {
    k.parentOrigin = Point{k.nestFrameOrigin.x + k.nestFrameBorder + k.nestInside.x,
                           k.nestFrameOrigin.y + k.nestFrameBorder + k.nestInside.y};
    computeFrame(k, root);
}

// Whether a notice was sent before the server answered a read (the sequence numbers wrap). Every event
// xcb hands over is a generic event, whose full sequence number follows the 32 bytes of the wire event.
template <class Event>
bool olderThanRead(const Event* e, uint32_t readSequence) {
    const auto* event = reinterpret_cast<const xcb_generic_event_t*>(e);
    return static_cast<int32_t>(event->full_sequence - readSequence) < 0;
}

// A window's geometry and its parent, and the sequence number of the geometry's request.
struct GeometryRead {
    uint32_t sequence = 0;
    Reply<xcb_get_geometry_reply_t> geometry;
    Reply<xcb_query_tree_reply_t> tree;
};

// Reads the geometry and the parent of each window, every request first.
std::vector<GeometryRead> readGeometries(xcb_connection_t* c, const std::vector<xcb_window_t>& windows) {
    std::vector<std::pair<xcb_get_geometry_cookie_t, xcb_query_tree_cookie_t>> cookies;
    for (xcb_window_t w : windows) cookies.emplace_back(xcb_get_geometry(c, w), xcb_query_tree(c, w));
    std::vector<GeometryRead> out(cookies.size());
    for (size_t i = 0; i < cookies.size(); ++i) {
        out[i].sequence = cookies[i].first.sequence;
        out[i].geometry.reset(xcb_get_geometry_reply(c, cookies[i].first, nullptr));
        out[i].tree.reset(xcb_query_tree_reply(c, cookies[i].second, nullptr));
    }
    return out;
}

}  // namespace

void X11ClientModel::readInto(const std::vector<xcb_window_t>& windows, unsigned which) {
    if (windows.empty()) return;
    ClientFactReader reader{c_, conn_, display_};
    std::vector<ClientInfo> read = readClientFacts(reader, windows, which);
    if (which & fields::kFrame) {
        readParents(read);
        readNestFrames(read);
    }
    for (const ClientInfo& r : read) {
        auto it = known_.find(r.window);
        if (it == known_.end()) continue;
        ClientInfo& k = it->second;
        const bool frame = which & fields::kFrame;
        const ClientGeometry& g = k.geometry;  // the model's, which `apply` brings up to the read
        const ClientGeometry& now = r.geometry;
        if (frame && g.parent != now.parent) clientOfParent_.erase(g.parent);
        if (frame && g.nestFrame && g.nestFrame != now.nestFrame) unfollowNestFrame(k);
        // A read made while a manager lets the window go may see the border back, or the window out of its
        // frame, before the notices that tell it, which the read then makes look old: it is taken as they
        // would have been, or the border and the move out of the frame would read as the window's own.
        if (frame && now.frame) noteHandOver(k, now.parent, now.border);
        applyClientFacts(k, r, which, display_.root);
        if (frame && g.frame && g.parent != display_.root && !g.unfollowed()) clientOfParent_[g.parent] = k.window;
        if (frame && g.frame && g.nestFrame) followNestFrame(k);
    }
    conn_.postDrain();
}

void X11ClientModel::readParents(std::vector<ClientInfo>& read) {
    std::vector<size_t> readers;
    std::vector<xcb_window_t> parents;
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (size_t i = 0; i < read.size(); ++i) {
        const ClientInfo& r = read[i];
        if (!r.geometry.frame || !r.geometry.parent || r.geometry.parent == display_.root) continue;
        // Its notices first, so that no change after the read goes unseen.
        if (!clientOfParent_.count(r.geometry.parent))
            xcb_change_window_attributes(c_, r.geometry.parent, XCB_CW_EVENT_MASK, &mask);
        readers.push_back(i);
        parents.push_back(r.geometry.parent);
    }
    const std::vector<GeometryRead> places = readGeometries(c_, parents);
    for (size_t j = 0; j < places.size(); ++j) {
        ClientInfo& r = read[readers[j]];
        const auto& g = places[j].geometry;
        const auto& t = places[j].tree;
        if (g && t && t->parent == display_.root) {
            r.geometry.parentSequence = places[j].sequence;
            r.geometry.parentOrigin = Point{double(g->x), double(g->y)};
            r.geometry.parentBorder = g->border_width;
            r.geometry.parentSize = Size{double(g->width), double(g->height)};
            r.geometry.nested = false;
        } else {
            // Kept where the translation put it until the frame around the parent is read.
            r.geometry.nested = true;
            if (t) r.geometry.stackedWindow = t->parent;
            if (g && t && t->parent && t->parent != display_.root) {
                r.geometry.parentSequence = places[j].sequence;
                r.geometry.nestFrame = t->parent;
                r.geometry.nestInside = Point{double(g->x + g->border_width), double(g->y + g->border_width)};
            }
        }
    }
}

void X11ClientModel::readNestFrames(std::vector<ClientInfo>& read) {
    // One that is a child of the root is followed, and the parent's place with it; a deeper one is not, and
    // the parent's place is read when needed.
    std::vector<size_t> readers;
    std::vector<xcb_window_t> frames;
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (size_t i = 0; i < read.size(); ++i) {
        if (!read[i].geometry.nestFrame) continue;
        if (!clientsOfNestFrame_.count(read[i].geometry.nestFrame))
            xcb_change_window_attributes(c_, read[i].geometry.nestFrame, XCB_CW_EVENT_MASK, &mask);
        readers.push_back(i);
        frames.push_back(read[i].geometry.nestFrame);
    }
    const std::vector<GeometryRead> places = readGeometries(c_, frames);
    for (size_t j = 0; j < places.size(); ++j) {
        ClientInfo& r = read[readers[j]];
        const auto& g = places[j].geometry;
        if (g && places[j].tree && places[j].tree->parent == display_.root) {
            r.geometry.nestSequence = places[j].sequence;
            r.geometry.nestFrameOrigin = Point{double(g->x), double(g->y)};
            r.geometry.nestFrameBorder = g->border_width;
            placeNested(r.geometry, display_.root);
        } else {
            r.geometry.nestFrame = 0;
        }
    }
}

void X11ClientModel::followClients(const std::vector<xcb_window_t>& fresh) {
    if (fresh.empty()) return;
    const uint32_t mask = kClientEvents;
    for (xcb_window_t w : fresh) {
        xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
        known_[w].window = w;
    }
    readInto(fresh, everyClientFact());
    bool asked = false;
    for (xcb_window_t w : fresh) {
        ClientInfo& k = known_[w];
        k.hiddenNotified = k.properties.hidden;
        if (k.geometry.frame) frames_[w] = *k.geometry.frame;
        // A manager that has not said what its decorations take may say it when asked; until it does,
        // its frame window is the frame.
        if (!k.geometry.extentsSet) {
            xcb_ewmh_request_frame_extents(&display_.ewmh, display_.screenNumber, w);
            asked = true;
        }
    }
    if (asked) conn_.flush();
}

void X11ClientModel::followNestFrame(const ClientInfo& k) {
    const auto [first, last] = clientsOfNestFrame_.equal_range(k.geometry.nestFrame);
    if (std::none_of(first, last, [&](const auto& f) { return f.second == k.window; }))
        clientsOfNestFrame_.emplace(k.geometry.nestFrame, k.window);
}

void X11ClientModel::unfollowNestFrame(const ClientInfo& k) {
    const auto [first, last] = clientsOfNestFrame_.equal_range(k.geometry.nestFrame);
    for (auto f = first; f != last; ++f)
        if (f->second == k.window) {
            clientsOfNestFrame_.erase(f);
            return;
        }
}

void X11ClientModel::forgetClient(xcb_window_t w) {
    ledger_.forget(w);
    handOver_.forget(w);
    auto it = known_.find(w);
    if (it == known_.end()) return;
    if (clientOfParent_.count(it->second.geometry.parent) && clientOfParent_[it->second.geometry.parent] == w)
        clientOfParent_.erase(it->second.geometry.parent);
    unfollowNestFrame(it->second);
    stackedOver_.erase(it->second.geometry.stackedWindow);
    known_.erase(it);
    frames_.erase(w);
    placedFromDisplayGone_.erase(w);
}

void X11ClientModel::fetchStale(const std::vector<xcb_window_t>& windows, unsigned which) {
    // A frame written and not yet answered is not known: the answer is awaited first.
    if ((which & fields::kFrame) && !ledger_.empty()) ledger_.await(windows);
    std::vector<xcb_window_t> todo;
    unsigned wanted = 0;
    for (xcb_window_t w : windows.empty() ? clients_ : windows) {
        auto it = known_.find(w);
        if (it == known_.end()) continue;
        const unsigned need = (it->second.stale | (it->second.geometry.unfollowed() ? fields::kFrame : 0u)) & which;
        if (!need) continue;
        todo.push_back(w);
        wanted |= need;
    }
    readInto(todo, wanted);
}

void X11ClientModel::track(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
        case XCB_CONFIGURE_NOTIFY:
            trackConfigureNotify(reinterpret_cast<const xcb_configure_notify_event_t*>(event));
            return;
        case XCB_GRAVITY_NOTIFY: trackGravityNotify(reinterpret_cast<const xcb_gravity_notify_event_t*>(event)); return;
        case XCB_REPARENT_NOTIFY:
            trackReparentNotify(reinterpret_cast<const xcb_reparent_notify_event_t*>(event));
            return;
        case XCB_MAP_NOTIFY: trackMapNotify(reinterpret_cast<const xcb_map_notify_event_t*>(event)); return;
        case XCB_UNMAP_NOTIFY: trackUnmapNotify(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)); return;
        case XCB_DESTROY_NOTIFY: trackDestroyNotify(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)); return;
        case XCB_PROPERTY_NOTIFY:
            trackPropertyNotify(reinterpret_cast<const xcb_property_notify_event_t*>(event));
            return;
        default: return;
    }
}

void X11ClientModel::trackConfigureNotify(const xcb_configure_notify_event_t* e) {
    if (e->event != e->window) return;
    const bool synthetic = e->response_type & 0x80;
    if (auto it = known_.find(e->window); it != known_.end()) {
        trackClientConfigure(it->second, e);
        return;
    }
    if (const auto [first, last] = clientsOfNestFrame_.equal_range(e->window); first != last) {
        if (synthetic) return;
        for (auto p = first; p != last; ++p) {
            auto it = known_.find(p->second);
            if (it == known_.end() || it->second.geometry.nestFrame != e->window ||
                olderThanRead(e, it->second.geometry.nestSequence))
                continue;
            it->second.geometry.nestFrameOrigin = Point{double(e->x), double(e->y)};
            it->second.geometry.nestFrameBorder = e->border_width;
            placeNested(it->second.geometry, display_.root);
        }
        return;
    }
    if (auto p = clientOfParent_.find(e->window); p != clientOfParent_.end() && !synthetic) {
        auto it = known_.find(p->second);
        if (it == known_.end() || olderThanRead(e, it->second.geometry.parentSequence)) return;
        if (it->second.geometry.nested) {
            // The parent moved in the frame around it: its place there.
            it->second.geometry.nestInside = Point{double(e->x + e->border_width), double(e->y + e->border_width)};
            placeNested(it->second.geometry, display_.root);
            return;
        }
        it->second.geometry.parentOrigin = Point{double(e->x), double(e->y)};
        it->second.geometry.parentBorder = e->border_width;
        it->second.geometry.parentSize = Size{double(e->width), double(e->height)};
        computeFrame(it->second.geometry, display_.root);
    }
}

void X11ClientModel::trackClientConfigure(ClientInfo& k, const xcb_configure_notify_event_t* e) {
    // The manager's synthetic notice gives root coordinates: only a real one is the client's place
    // in its parent.
    const bool synthetic = e->response_type & 0x80;
    const bool unfollowed = k.geometry.unfollowed();
    if (synthetic || unfollowed) {
        if (unfollowed) k.stale |= fields::kFrame;
        return;
    }
    if (olderThanRead(e, k.geometry.geometrySequence)) return;
    // A manager that lets a window go gives back the border it took off as it framed the window,
    // before it takes the window out of its frame: that border is no part of the frame the
    // window had, so the hold begins here (the new manager frames the bordered window).
    noteHandOver(k, k.geometry.parent, e->border_width);
    k.geometry.offset = Point{double(e->x), double(e->y)};
    k.geometry.clientSize = Size{double(e->width), double(e->height)};
    k.geometry.border = e->border_width;
    computeFrame(k.geometry, display_.root);
}

void X11ClientModel::trackGravityNotify(const xcb_gravity_notify_event_t* e) {
    // The client moved inside its frame because the frame changed size.
    auto it = known_.find(e->window);
    if (e->event != e->window || it == known_.end() || it->second.geometry.unfollowed()) return;
    if (olderThanRead(e, it->second.geometry.geometrySequence)) return;
    it->second.geometry.offset = Point{double(e->x), double(e->y)};
    computeFrame(it->second.geometry, display_.root);
}

void X11ClientModel::trackReparentNotify(const xcb_reparent_notify_event_t* e) {
    // A window manager starting or ending takes its clients into new frames or gives them back.
    auto it = known_.find(e->window);
    if (e->event != e->window || it == known_.end() || olderThanRead(e, it->second.geometry.geometrySequence)) return;
    ClientInfo& k = it->second;
    if (clientOfParent_.count(k.geometry.parent) && clientOfParent_[k.geometry.parent] == k.window)
        clientOfParent_.erase(k.geometry.parent);
    noteHandOver(k, e->parent, k.geometry.border);
    unfollowNestFrame(k);
    k.geometry.nestFrame = 0;  // read again with the new parent
    k.geometry.parent = e->parent;
    k.geometry.offset = Point{double(e->x), double(e->y)};
    if (e->parent == display_.root) {
        k.geometry.parentOrigin = Point{};
        k.geometry.parentBorder = 0;
        k.geometry.parentSize = Size{};
        k.geometry.nested = false;
        k.geometry.stackedWindow = k.window;
        computeFrame(k.geometry, display_.root);
    } else {
        k.geometry.stackedWindow = e->parent;  // until the frame is read again
        k.stale |= fields::kFrame;
    }
}

void X11ClientModel::trackMapNotify(const xcb_map_notify_event_t* e) {
    auto it = known_.find(e->window);
    // The window's own notices; the root's (of a window at the root) come as well.
    if (it == known_.end() || (e->response_type & 0x80) || e->event != e->window) return;
    it->second.unmapped = false;
    handOver_.trackMapNotify(e->window);
}

void X11ClientModel::trackUnmapNotify(const xcb_unmap_notify_event_t* e) {
    auto it = known_.find(e->window);
    if (it == known_.end()) return;
    // The root's too: a client withdrawing a window sends it a synthetic one.
    const bool synthetic = e->response_type & 0x80;
    if (!synthetic && e->event != e->window) return;
    if (!synthetic) it->second.unmapped = true;
    handOver_.trackUnmapNotify(e->window, synthetic);
}

void X11ClientModel::trackDestroyNotify(const xcb_destroy_notify_event_t* e) {
    const auto [first, last] = clientsOfNestFrame_.equal_range(e->window);
    for (auto f = first; f != last; ++f) {
        if (auto it = known_.find(f->second); it != known_.end() && it->second.geometry.nestFrame == e->window) {
            it->second.geometry.nestFrame = 0;
            it->second.stale |= fields::kFrame;
        }
    }
    clientsOfNestFrame_.erase(first, last);
    auto p = clientOfParent_.find(e->window);
    if (p == clientOfParent_.end()) return;
    if (auto it = known_.find(p->second); it != known_.end()) it->second.stale |= fields::kFrame;
    clientOfParent_.erase(p);
}

void X11ClientModel::trackPropertyNotify(const xcb_property_notify_event_t* e) {
    auto it = known_.find(e->window);
    if (it == known_.end()) return;
    ClientInfo& k = it->second;
    k.stale |= staleFactsOf(display_, e->atom);
    // A manager that takes the extents away is letting the window go (KWin takes them first): the
    // frame is read with them, and may find the window out of its frame already, the notices of
    // that still to come, rather than the client alone taken for the frame it had.
    if (e->atom == display_.ewmh._NET_FRAME_EXTENTS && e->state == XCB_PROPERTY_DELETE) k.stale |= fields::kFrame;
    handOver_.trackPropertyNotify(k, e);
}

// ------------------------------------------------------------------------------------------- the list

void X11ClientModel::handle(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
        case XCB_PROPERTY_NOTIFY:
            handlePropertyNotify(reinterpret_cast<const xcb_property_notify_event_t*>(event));
            return;
        case XCB_MAP_NOTIFY: handleMapNotify(reinterpret_cast<const xcb_map_notify_event_t*>(event)); return;
        case XCB_DESTROY_NOTIFY:
            placedByProgram_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            forgetReleased(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            return;
        case XCB_CONFIGURE_NOTIFY:
            handleConfigureNotify(reinterpret_cast<const xcb_configure_notify_event_t*>(event));
            return;
        case XCB_REPARENT_NOTIFY:
            handleReparentNotify(reinterpret_cast<const xcb_reparent_notify_event_t*>(event));
            return;
        default: return;
    }
}

void X11ClientModel::handlePropertyNotify(const xcb_property_notify_event_t* e) {
    if (e->atom == display_.wmState && handOver_.isReleased(e->window)) {
        if (handOver_.withdrawnAfterRelease(e->window)) forgetReleased(e->window);
        return;
    }
    if (e->atom == display_.ewmh._NET_WM_NAME || e->atom == XCB_ATOM_WM_NAME) {
        tell(e->window, ClientNotice::kNameChanged);
    } else if (e->atom == display_.ewmh._NET_WM_STATE) {
        auto it = known_.find(e->window);
        if (it == known_.end()) return;
        fetchStale(e->window, fields::kState);
        ClientInfo& k = it->second;
        if (k.properties.hidden != k.hiddenNotified) {
            k.hiddenNotified = k.properties.hidden;
            const bool shown = !k.properties.hidden;
            tell(e->window, shown ? ClientNotice::kDeiconified : ClientNotice::kIconified);
            if (shown) notifyFrameChange(e->window);
        }
    } else if (e->atom == display_.ewmh._NET_FRAME_EXTENTS || e->atom == display_.gtkFrameExtents) {
        notifyFrameChange(e->window);
    }
}

void X11ClientModel::handleMapNotify(const xcb_map_notify_event_t* e) {
    // A client mapped again: what its frame did while it was unmapped is told now.
    if (e->event == e->window && known_.count(e->window)) notifyFrameChange(e->window);
}

void X11ClientModel::handleConfigureNotify(const xcb_configure_notify_event_t* e) {
    // The root's children (the manager's frames, pop-ups) report to the root too.
    if (e->event != e->window) {
        if (e->event == display_.root) followRestack(*e);
        return;
    }
    if (known_.count(e->window)) {
        notifyFrameChange(e->window);
    } else if (auto p = clientOfParent_.find(e->window); p != clientOfParent_.end()) {
        notifyFrameChange(p->second);
    } else if (const auto [first, last] = clientsOfNestFrame_.equal_range(e->window); first != last) {
        // Copied: a notification may make the program read, and change, the followed frames.
        std::vector<xcb_window_t> clients;
        for (auto f = first; f != last; ++f) clients.push_back(f->second);
        for (xcb_window_t w : clients) notifyFrameChange(w);
    }
}

void X11ClientModel::handleReparentNotify(const xcb_reparent_notify_event_t* e) {
    if (known_.count(e->window)) notifyFrameChange(e->window);
}

X11ClientModel::X11ClientModel(X11Connection& conn, X11Display& display, ClientNoticeListener& listener)
    : conn_(conn), c_(conn.xcb()), display_(display), listener_(listener), handOver_(conn, display), ledger_(conn) {}

std::optional<ClientView> X11ClientModel::client(xcb_window_t w) const {
    const auto it = known_.find(w);
    return it == known_.end() ? std::nullopt : std::optional<ClientView>(ClientView(it->second));
}

int32_t X11ClientModel::pidOf(xcb_window_t w) const {
    auto it = known_.find(w);
    return it == known_.end() ? 0 : it->second.properties.pid;
}

std::vector<xcb_window_t> X11ClientModel::windowsOf(int32_t pid) const {
    std::vector<xcb_window_t> out;
    for (xcb_window_t w : clients_)
        if (auto it = known_.find(w); it != known_.end() && it->second.properties.pid == pid) out.push_back(w);
    return out;
}

std::set<xcb_window_t> X11ClientModel::parentsOfClients() const {
    std::set<xcb_window_t> out;
    for (const auto& [w, info] : known_)
        if (info.geometry.parent && info.geometry.parent != display_.root) out.insert(info.geometry.parent);
    return out;
}

void X11ClientModel::tell(xcb_window_t w, ClientNotice notice) { listener_.clientNotice(w, pidOf(w), notice); }

void X11ClientModel::tell(int32_t pid, ProcessNotice notice) { listener_.processNotice(pid, notice); }

void X11ClientModel::notifyFrameChange(xcb_window_t w) {
    if (auto it = known_.find(w); it != known_.end()) {
        if (handOver_.holdsFrame(w)) {
            restoreHeldFrame(w);
            return;
        }
        // Unmapped: hidden, or being let go; it is caught up with as it is mapped again. Minimized: what its
        // frame does while the manager hides it (openbox shrinks it toward the task bar, step by step,
        // before it unmaps it) is no place of the window's; it is caught up with as it is shown again.
        if (it->second.unmapped || it->second.properties.hidden) return;
    }
    fetchStale(w, fields::kFrame | fields::kExtents);
    auto it = known_.find(w);
    // The read may have found it let go: it keeps the frame it held.
    if (it == known_.end() || !it->second.geometry.frame || handOver_.holdsFrame(w)) return;
    const Rect now = *it->second.geometry.frame;
    auto told = frames_.find(w);
    const bool moved = told == frames_.end() || told->second.origin != now.origin;
    const bool resized = told == frames_.end() || told->second.size != now.size;
    frames_[w] = now;
    if (moved) tell(w, ClientNotice::kFrameMoved);
    if (resized) tell(w, ClientNotice::kFrameResized);
}

void X11ClientModel::noteHandOver(const ClientInfo& k, xcb_window_t parent, uint16_t border) {
    // The frame held is the one the window was last reported at: for a window that sizes in steps, the
    // frame it was asked to take rather than the whole cells it came to, which the next manager's
    // decorations would round again, and a tab group would take that for a resize. A window of the
    // program's own holds none: its host places it.
    const auto told = placedByProgram_.count(k.window) ? frames_.end() : frames_.find(k.window);
    const std::optional<Rect> reported =
        told == frames_.end() ? std::nullopt : std::optional(rankedFrame(k.window, told->second));
    handOver_.noteHandOver(k, parent, border, reported, reported && *reported == told->second);
}

void X11ClientModel::restoreHeldFrame(xcb_window_t w) {
    auto it = known_.find(w);
    if (it == known_.end() || !handOver_.takenBack(it->second)) return;
    fetchStale(w, fields::kFrame | fields::kExtents | fields::kState);
    it = known_.find(w);
    if (it == known_.end() || !it->second.geometry.frame) return;
    ClientInfo& k = it->second;
    const bool toThePixel = handOver_.heldToThePixel(w);
    const std::optional<Rect> held = handOver_.releaseHeldFrame(k);
    if (!held) return;  // the next manager has yet to say what its decorations take
    // Measured to the pixel against the frame it has, not within its resize increments of the one asked:
    // a write made while the window was still being taken in (listed again but still at the root, with the
    // border its last manager gave back, which the next one takes off as it frames it) counted that border
    // as decorations and left the window that much smaller, which its increments would then have hidden.
    k.requestedFrame.reset();
    // Nor against an earlier write of the held frame: a manager still taking the window in (taking off the
    // border the last one gave back) answers it with a frame of its own, and the write that mends that
    // would otherwise seem made already.
    ledger_.forget(w);
    if (*k.geometry.frame != *held && handOver_.mayRestoreAgain(w)) {
        // A frame the last manager gave the window to the pixel is asked for even where the window's
        // increments would round it to the frame it has: the next manager rounded it as it framed it.
        if (writeFrame(w, held->origin, held->size, toThePixel) == FrameWrite::kSent) {
            if (isClient(w)) handOver_.hold(w, *held);
            return;
        }
    }
    // It has the frame back, as close as its increments let it come, or the manager keeps it elsewhere:
    // the listener hears only of the latter.
    if (auto again = known_.find(w); again != known_.end()) again->second.requestedFrame = *held;
    frames_[w] = *held;
    notifyFrameChange(w);
    if (const auto told = frames_.find(w); told != frames_.end() && told->second != *held)
        handOver_.notePlaced(w, told->second);
}

bool X11ClientModel::placedOnHandOver(xcb_window_t w) const {
    const auto told = frames_.find(w);
    return told != frames_.end() && handOver_.placedFrame(w) == told->second;
}

void X11ClientModel::notePlacedFromDisplayGone(xcb_window_t w) {
    // The frame the write is on its way to, or the one the window has where none was needed.
    if (const std::optional<Rect> placed = programFrame(w)) placedFromDisplayGone_[w] = *placed;
}

bool X11ClientModel::placedFromDisplayGone(xcb_window_t w) const {
    const auto placed = placedFromDisplayGone_.find(w);
    const auto told = frames_.find(w);
    return placed != placedFromDisplayGone_.end() && told != frames_.end() && placed->second == told->second;
}

void X11ClientModel::orderAsStacked(std::vector<xcb_window_t>& frontToBack, const xcb_query_tree_reply_t* tree) const {
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    std::map<xcb_window_t, int> level;  // of each child of the root, from the bottom
    for (int i = 0; i < count; ++i) level[children[i]] = i;
    std::vector<size_t> places;
    std::vector<std::pair<int, xcb_window_t>> placed;
    for (size_t i = 0; i < frontToBack.size(); ++i) {
        const auto k = known_.find(frontToBack[i]);
        if (k == known_.end() || !k->second.geometry.stackedWindow) continue;
        const auto at = level.find(k->second.geometry.stackedWindow);
        if (at == level.end()) continue;
        places.push_back(i);
        placed.emplace_back(at->second, frontToBack[i]);
    }
    // Clients in one frame (a manager's own tabs) keep the list's order among themselves.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t j = 0; j < places.size(); ++j) frontToBack[places[j]] = placed[j].second;
}

void X11ClientModel::followRestack(const xcb_configure_notify_event_t& e) {
    // Every step of a drag moves the frame: a move that leaves the frame where it lay costs no search.
    if (const auto known = stackedOver_.find(e.window); known != stackedOver_.end() && known->second == e.above_sibling)
        return;
    const bool client = std::any_of(known_.begin(), known_.end(),
                                    [&](const auto& k) { return k.second.geometry.stackedWindow == e.window; });
    if (!client) return;
    // Raised or lowered. A manager need not say so in its stacking list (fluxbox raises a window it
    // activates and leaves its list as it was), and the active window may be named before the raise or
    // after it: a hit test would find the window that was in front. The server's order, read again, says.
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, display_.root), nullptr));
    orderAsStacked(clients_, tree.get());
    noteStacking(tree.get());
}

void X11ClientModel::noteStacking(const xcb_query_tree_reply_t* tree) {
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    std::map<xcb_window_t, xcb_window_t> below;
    for (int i = 0; i < count; ++i) below[children[i]] = i > 0 ? children[i - 1] : xcb_window_t(XCB_WINDOW_NONE);
    stackedOver_.clear();
    for (const auto& [w, info] : known_)
        if (const auto at = below.find(info.geometry.stackedWindow); info.geometry.stackedWindow && at != below.end())
            stackedOver_[at->first] = at->second;
}

namespace {

// What the window manager lists on the root, and how the server stacks the root's children.
struct ClientListRead {
    std::vector<xcb_window_t> stacking;  // _NET_CLIENT_LIST_STACKING, bottom to top
    xcb_window_t active = 0;
    Reply<xcb_query_tree_reply_t> tree;
};

// The stacking, the active window and the server's own stacking, asked together.
ClientListRead readClientList(xcb_connection_t* c, const X11Display& display) {
    const xcb_get_property_cookie_t stackingCookie =
        xcb_get_property(c, 0, display.root, display.ewmh._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 0, 4096);
    const xcb_get_property_cookie_t activeCookie =
        xcb_get_property(c, 0, display.root, display.ewmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1);
    const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(c, display.root);
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, stackingCookie, nullptr));
    Reply<xcb_get_property_reply_t> activeReply(xcb_get_property_reply(c, activeCookie, nullptr));
    ClientListRead read;
    read.tree = Reply<xcb_query_tree_reply_t>(xcb_query_tree_reply(c, treeCookie, nullptr));
    read.stacking = propertyList<xcb_window_t>(r.get());
    const auto activeList = propertyList<xcb_window_t>(activeReply.get());
    read.active = activeList.empty() ? 0 : activeList.front();
    return read;
}

}  // namespace

bool X11ClientModel::refreshClients(bool notify) {
    ClientListRead read = readClientList(c_, display_);
    std::vector<xcb_window_t>& list = read.stacking;
    const xcb_window_t active = read.active;

    std::vector<xcb_window_t> fresh;
    for (xcb_window_t w : list)
        if (!known_.count(w)) fresh.push_back(w);
    followClients(fresh);
    // Bottom to top, as EWMH has it, turned front to back. Not every manager keeps to it (in jwm's list a
    // window raised over another comes first, and so it can in icewm's): the server's own stacking of the
    // windows the clients are framed in decides.
    std::reverse(list.begin(), list.end());
    orderAsStacked(list, read.tree.get());
    noteStacking(read.tree.get());
    std::vector<xcb_window_t> missing;
    for (const auto& [w, info] : known_)
        if (std::find(list.begin(), list.end(), w) == list.end()) missing.push_back(w);
    handOver_.noteListed(list);
    const std::vector<xcb_window_t> gone = handOver_.releasedOrGone(missing);

    const std::vector<xcb_window_t> before = clients_;
    clients_ = list;
    handOver_.keepReleasedPlaces(before, clients_);
    std::set<int32_t> pids;
    for (xcb_window_t w : clients_)
        if (int32_t pid = known_[w].properties.pid) pids.insert(pid);
    const std::optional<int32_t> previousActivePid = activePid_;
    const xcb_window_t previousActive = activeWindow_;
    activeWindow_ = active;
    const int32_t activePid = active && known_.count(active) ? known_[active].properties.pid : 0;
    activePid_ = activePid ? std::optional<int32_t>(activePid) : std::nullopt;

    if (notify) notifyListChange(gone, fresh, pids, previousActivePid, previousActive);
    // A dock that comes or goes changes the room on its monitor, whichever notice the manager sends first.
    const auto isDock = [&](xcb_window_t w) {
        const auto it = known_.find(w);
        return it != known_.end() && ClientView(it->second).isDock();
    };
    const bool docksChanged =
        std::any_of(fresh.begin(), fresh.end(), isDock) || std::any_of(gone.begin(), gone.end(), isDock);
    for (xcb_window_t w : gone) forgetClient(w);
    runningPids_ = std::move(pids);
    return docksChanged;
}

void X11ClientModel::notifyListChange(const std::vector<xcb_window_t>& gone, const std::vector<xcb_window_t>& fresh,
                                      const std::set<int32_t>& pids, std::optional<int32_t> previousActivePid,
                                      xcb_window_t previousActive) {
    for (xcb_window_t w : gone) tell(w, ClientNotice::kGone);
    for (xcb_window_t w : fresh) tell(w, ClientNotice::kListed);
    for (int32_t pid : pids)
        if (!runningPids_.count(pid)) tell(pid, ProcessNotice::kFirstListed);
    for (int32_t pid : runningPids_)
        if (!pids.count(pid)) tell(pid, ProcessNotice::kLastGone);
    if (activePid_ && activePid_ != previousActivePid) tell(*activePid_, ProcessNotice::kActivated);
    const xcb_window_t active = activeWindow_;
    if (active && active != previousActive && known_.count(active)) tell(active, ClientNotice::kActivated);
}

void X11ClientModel::restoreHeldFrames() {
    for (xcb_window_t w : clients_)
        if (isClient(w) && handOver_.holdsFrame(w)) restoreHeldFrame(w);
}

void X11ClientModel::forgetReleased(xcb_window_t w) {
    if (!handOver_.forgetReleased(w)) return;
    std::erase(clients_, w);
    const int32_t pid = pidOf(w);
    tell(w, ClientNotice::kGone);
    forgetClient(w);
    std::set<int32_t> pids;
    for (xcb_window_t x : clients_)
        if (int32_t p = known_[x].properties.pid) pids.insert(p);
    if (pid && !pids.count(pid)) tell(pid, ProcessNotice::kLastGone);
    runningPids_ = std::move(pids);
}

}  // namespace qv::x11
