// The model of the managed windows: what each client is, where its frame is, its states and hints, kept
// current from the notices the server sends the program anyway, so that reading a window costs nothing. The
// server is asked only when a client appears, when a property changed (the changed ones, for every client
// at once, when they are next needed). Here too: the client list, the windows a stopping window manager lets
// go and the frames they hold meanwhile, and the ledger of frame writes not yet answered.

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/run_loop.h"
#include "platform/x11/x11_state.h"
#include "platform/x11/x11_text_decode.h"

namespace qv::x11 {

namespace {

// The outer frame from the client's geometry, its parent's and the frame extents.
void computeFrame(ClientInfo& k, xcb_window_t root) {
    if (!k.frame) return;  // the geometry was never read, or the window is gone
    if (!k.extentsSet && k.parent && k.parent != root && !k.nested && k.parentSize.width > 0) {
        // No extents from the manager: its frame window is the frame.
        k.frame = Rect(k.parentOrigin, Size{k.parentSize.width + 2 * k.parentBorder, k.parentSize.height + 2 * k.parentBorder});
        return;
    }
    const Point inside{k.parentOrigin.x + k.parentBorder, k.parentOrigin.y + k.parentBorder};
    const double left = k.extents[0], right = k.extents[1], top = k.extents[2], bottom = k.extents[3];
    k.frame = Rect(inside.x + k.offset.x - left, inside.y + k.offset.y - top,
                   k.clientSize.width + 2 * k.border + left + right, k.clientSize.height + 2 * k.border + top + bottom);
}

// Whether a notice was sent before the server answered a read (the sequence numbers wrap).
bool olderThanRead(const xcb_generic_event_t* event, uint32_t readSequence) {
    return static_cast<int32_t>(event->full_sequence - readSequence) < 0;
}

// ------------------------------------------------------------------------------------- the client facts

// The requests a batch sent for one fact of one window, by their sequence numbers (every xcb cookie is one).
using FactRequests = std::array<unsigned, 3>;

xcb_get_property_cookie_t propertyCookie(unsigned sequence) { return xcb_get_property_cookie_t{sequence}; }

Reply<xcb_get_property_reply_t> propertyReply(const X11State& s, unsigned sequence) {
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(s.c, propertyCookie(sequence), nullptr));
}

// One fact about a client: its bit, the properties whose change makes it stale (none where the model follows
// it from events), the requests that read it, the decoding of their replies, and its copy into the model.
// Every request of a batch goes out before any reply is collected, and each reply is collected.
struct ClientFact {
    unsigned bit;
    std::array<xcb_atom_t, 2> (*staleAtoms)(const X11State& s);
    void (*request)(X11State& s, xcb_window_t w, FactRequests& sent);
    void (*decode)(X11State& s, const FactRequests& sent, ClientInfo& read);
    void (*copy)(ClientInfo& into, const ClientInfo& read);
};

constexpr std::array<xcb_atom_t, 2> kFollowedFromEvents{};

// In the order the requests go out.
const ClientFact kClientFacts[] = {
    {fields::kPid, [](const X11State&) { return kFollowedFromEvents; },
     [](X11State& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1).sequence;
     },
     [](X11State& s, const FactRequests& sent, ClientInfo& read) {
         const auto v = propertyList<uint32_t>(propertyReply(s, sent[0]).get());
         read.pid = v.empty() ? s.connectionPid(read.window) : static_cast<int32_t>(v.front());
     },
     [](ClientInfo& into, const ClientInfo& read) { into.pid = read.pid; }},
    {fields::kTitle,
     [](const X11State& s) { return std::array<xcb_atom_t, 2>{s.ewmh._NET_WM_NAME, XCB_ATOM_WM_NAME}; },
     [](X11State& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.ewmh._NET_WM_NAME, s.ewmh.UTF8_STRING, 0, 1024).sequence;
         sent[1] = xcb_get_property(s.c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024).sequence;
     },
     [](X11State& s, const FactRequests& sent, ClientInfo& read) {
         read.title = propertyText(s.c, propertyReply(s, sent[0]).get(), s.ewmh.UTF8_STRING);
         // The reply is collected either way; only a title that is needed is decoded (a compound-text one
         // names its type with a request of its own).
         const auto legacy = propertyReply(s, sent[1]);
         if (read.title.empty()) read.title = propertyText(s.c, legacy.get(), s.ewmh.UTF8_STRING);
     },
     [](ClientInfo& into, const ClientInfo& read) { into.title = read.title; }},
    {fields::kClass, [](const X11State&) { return kFollowedFromEvents; },
     [](X11State& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256).sequence;
     },
     [](X11State& s, const FactRequests& sent, ClientInfo& read) {
         const std::string both = propertyText(s.c, propertyReply(s, sent[0]).get(), s.ewmh.UTF8_STRING);
         const size_t nul = both.find('\0');
         read.instanceName = both.substr(0, nul);
         read.className = nul == std::string::npos ? both : both.substr(nul + 1);
     },
     [](ClientInfo& into, const ClientInfo& read) {
         into.instanceName = read.instanceName;
         into.className = read.className;
     }},
    // The client's geometry here; its parent's in a second batch (readInto).
    {fields::kFrame, [](const X11State&) { return kFollowedFromEvents; },
     [](X11State& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_query_tree(s.c, w).sequence;
         sent[1] = xcb_get_geometry(s.c, w).sequence;
         sent[2] = xcb_translate_coordinates(s.c, w, s.root, 0, 0).sequence;
     },
     [](X11State& s, const FactRequests& sent, ClientInfo& read) {
         Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(s.c, xcb_query_tree_cookie_t{sent[0]}, nullptr));
         Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(s.c, xcb_get_geometry_cookie_t{sent[1]}, nullptr));
         Reply<xcb_translate_coordinates_reply_t> o(
             xcb_translate_coordinates_reply(s.c, xcb_translate_coordinates_cookie_t{sent[2]}, nullptr));
         if (!t || !g || !o) return;
         read.geometrySequence = sent[1];
         read.parent = t->parent;
         read.offset = Point{double(g->x), double(g->y)};
         read.clientSize = Size{double(g->width), double(g->height)};
         read.border = g->border_width;
         // Where the parent's inside lies, until the parent's own geometry is read.
         read.parentOrigin = Point{o->dst_x - g->x - read.border, o->dst_y - g->y - read.border};
         read.parentBorder = 0;
         read.frame = Rect();  // computed by the model once the parent is known
     },
     [](ClientInfo& into, const ClientInfo& read) {
         into.frame = read.frame;
         into.parent = read.parent;
         into.parentOrigin = read.parentOrigin;
         into.parentBorder = read.parentBorder;
         into.parentSize = read.parentSize;
         into.offset = read.offset;
         into.clientSize = read.clientSize;
         into.border = read.border;
         into.nested = read.nested;
         into.geometrySequence = read.geometrySequence;
         into.parentSequence = read.parentSequence;
     }},
    {fields::kExtents,
     [](const X11State& s) { return std::array<xcb_atom_t, 2>{s.ewmh._NET_FRAME_EXTENTS, XCB_ATOM_NONE}; },
     [](X11State& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.ewmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 0, 4).sequence;
     },
     [](X11State& s, const FactRequests& sent, ClientInfo& read) {
         const auto ext = propertyList<uint32_t>(propertyReply(s, sent[0]).get());
         if (ext.size() == 4) read.extents = {ext[0], ext[1], ext[2], ext[3]};
         read.extentsSet = ext.size() == 4;
     },
     [](ClientInfo& into, const ClientInfo& read) {
         into.extents = read.extents;
         into.extentsSet = read.extentsSet;
     }},
    {fields::kHints, [](const X11State&) { return std::array<xcb_atom_t, 2>{XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_NONE}; },
     [](X11State& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_icccm_get_wm_normal_hints(s.c, w).sequence;
         s.conn.countSizeHintRead();
     },
     [](X11State& s, const FactRequests& sent, ClientInfo& read) {
         xcb_size_hints_t hints{};
         if (xcb_icccm_get_wm_normal_hints_reply(s.c, propertyCookie(sent[0]), &hints, nullptr)) read.normalHints = hints;
     },
     [](ClientInfo& into, const ClientInfo& read) { into.normalHints = read.normalHints; }},
    {fields::kState, [](const X11State& s) { return std::array<xcb_atom_t, 2>{s.ewmh._NET_WM_STATE, XCB_ATOM_NONE}; },
     [](X11State& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 0, 64).sequence;
     },
     [](X11State& s, const FactRequests& sent, ClientInfo& read) {
         read.states = propertyList<xcb_atom_t>(propertyReply(s, sent[0]).get());
         for (xcb_atom_t a : read.states) {
             if (a == s.ewmh._NET_WM_STATE_HIDDEN) read.hidden = true;
             if (a == s.ewmh._NET_WM_STATE_FULLSCREEN) read.fullScreen = true;
             if (a == s.ewmh._NET_WM_STATE_MAXIMIZED_VERT) read.maximizedVertically = true;
             if (a == s.ewmh._NET_WM_STATE_MAXIMIZED_HORZ) read.maximizedHorizontally = true;
             if (a == s.ewmh._NET_WM_STATE_SKIP_TASKBAR) read.skipTaskbar = true;
         }
     },
     [](ClientInfo& into, const ClientInfo& read) {
         into.states = read.states;
         into.hidden = read.hidden;
         into.fullScreen = read.fullScreen;
         into.maximizedVertically = read.maximizedVertically;
         into.maximizedHorizontally = read.maximizedHorizontally;
         into.skipTaskbar = read.skipTaskbar;
     }},
    {fields::kType,
     [](const X11State& s) { return std::array<xcb_atom_t, 2>{s.ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_NONE}; },
     [](X11State& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 0, 32).sequence;
     },
     [](X11State& s, const FactRequests& sent, ClientInfo& read) {
         read.types = propertyList<xcb_atom_t>(propertyReply(s, sent[0]).get());
     },
     [](ClientInfo& into, const ClientInfo& read) { into.types = read.types; }},
    {fields::kDesktop,
     [](const X11State& s) { return std::array<xcb_atom_t, 2>{s.ewmh._NET_WM_DESKTOP, XCB_ATOM_NONE}; },
     [](X11State& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.ewmh._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 0, 1).sequence;
     },
     [](X11State& s, const FactRequests& sent, ClientInfo& read) {
         const auto v = propertyList<uint32_t>(propertyReply(s, sent[0]).get());
         if (!v.empty()) read.desktop = v.front();
     },
     [](ClientInfo& into, const ClientInfo& read) { into.desktop = read.desktop; }},
    {fields::kTransient,
     [](const X11State&) { return std::array<xcb_atom_t, 2>{XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_NONE}; },
     [](X11State& s, xcb_window_t w, FactRequests& sent) { sent[0] = xcb_icccm_get_wm_transient_for(s.c, w).sequence; },
     [](X11State& s, const FactRequests& sent, ClientInfo& read) {
         xcb_window_t owner = 0;
         if (xcb_icccm_get_wm_transient_for_reply(s.c, propertyCookie(sent[0]), &owner, nullptr)) read.transientFor = owner;
     },
     [](ClientInfo& into, const ClientInfo& read) { into.transientFor = read.transientFor; }},
    // WM_HINTS and WM_PROTOCOLS: whether the window takes the keyboard focus.
    {fields::kFocusHints,
     [](const X11State& s) { return std::array<xcb_atom_t, 2>{XCB_ATOM_WM_HINTS, s.ewmh.WM_PROTOCOLS}; },
     [](X11State& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_icccm_get_wm_hints(s.c, w).sequence;
         sent[1] = xcb_get_property(s.c, 0, w, s.ewmh.WM_PROTOCOLS, XCB_ATOM_ATOM, 0, 32).sequence;
     },
     [](X11State& s, const FactRequests& sent, ClientInfo& read) {
         // A window that declines input in its hints may still ask to be given the focus.
         xcb_icccm_wm_hints_t hints{};
         const bool declines = xcb_icccm_get_wm_hints_reply(s.c, propertyCookie(sent[0]), &hints, nullptr) &&
                               (hints.flags & XCB_ICCCM_WM_HINT_INPUT) && !hints.input;
         const auto protocols = propertyList<xcb_atom_t>(propertyReply(s, sent[1]).get());
         const bool asks = std::find(protocols.begin(), protocols.end(), s.wmTakeFocus) != protocols.end();
         read.takesFocus = !declines || asks;
     },
     [](ClientInfo& into, const ClientInfo& read) { into.takesFocus = read.takesFocus; }},
};

constexpr unsigned everyFact() {
    unsigned all = 0;
    for (const ClientFact& f : kClientFacts) all |= f.bit;
    return all;
}

// Copies the facts `which` of a fresh read into the model.
void apply(ClientInfo& into, const ClientInfo& read, unsigned which, xcb_window_t root) {
    for (const ClientFact& f : kClientFacts)
        if (which & f.bit) f.copy(into, read);
    into.stale &= ~which;
    computeFrame(into, root);
}

// The facts a change of this property makes stale.
unsigned staleFactsOf(const X11State& s, xcb_atom_t atom) {
    unsigned bits = 0;
    for (const ClientFact& f : kClientFacts)
        for (xcb_atom_t a : f.staleAtoms(s))
            if (a != XCB_ATOM_NONE && a == atom) bits |= f.bit;
    return bits;
}

// Reads `which` of each window, every request first: one round trip for the whole batch. The caller takes in
// the events that came with the replies only after it has stored them, as they may be newer than what the
// replies answered.
std::vector<ClientInfo> readClients(X11State& s, const std::vector<xcb_window_t>& windows, unsigned which) {
    constexpr size_t kFacts = std::size(kClientFacts);
    std::vector<std::array<FactRequests, kFacts>> sent(windows.size());
    for (size_t i = 0; i < windows.size(); ++i)
        for (size_t f = 0; f < kFacts; ++f)
            if (which & kClientFacts[f].bit) kClientFacts[f].request(s, windows[i], sent[i][f]);
    std::vector<ClientInfo> out(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        out[i].window = windows[i];
        for (size_t f = 0; f < kFacts; ++f)
            if (which & kClientFacts[f].bit) kClientFacts[f].decode(s, sent[i][f], out[i]);
    }
    return out;
}

// Reads `which` of each window in one batch, then the parents found in a second, and takes both into the
// model (creating the record of a window it does not know yet).
void readInto(X11State& s, const std::vector<xcb_window_t>& windows, unsigned which) {
    if (windows.empty()) return;
    std::vector<ClientInfo> read = readClients(s, windows, which);
    if (which & fields::kFrame) {
        struct ParentCookies {
            size_t index;
            xcb_get_geometry_cookie_t geometry;
            xcb_query_tree_cookie_t tree;
        };
        std::vector<ParentCookies> cookies;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        for (size_t i = 0; i < read.size(); ++i) {
            const ClientInfo& r = read[i];
            if (!r.frame || !r.parent || r.parent == s.root) continue;
            // Its notices first, so that no change after the read goes unseen.
            if (!s.clientOfParent.count(r.parent))
                xcb_change_window_attributes(s.c, r.parent, XCB_CW_EVENT_MASK, &mask);
            cookies.push_back({i, xcb_get_geometry(s.c, r.parent), xcb_query_tree(s.c, r.parent)});
        }
        for (const ParentCookies& k : cookies) {
            ClientInfo& r = read[k.index];
            Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(s.c, k.geometry, nullptr));
            Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(s.c, k.tree, nullptr));
            if (g && t && t->parent == s.root) {
                r.parentSequence = k.geometry.sequence;
                r.parentOrigin = Point{double(g->x), double(g->y)};
                r.parentBorder = g->border_width;
                r.parentSize = Size{double(g->width), double(g->height)};
                r.nested = false;
            } else {
                // Kept where the translation put it; read again whenever it is needed.
                r.nested = true;
            }
        }
    }
    for (const ClientInfo& r : read) {
        auto it = s.known.find(r.window);
        if (it == s.known.end()) continue;
        ClientInfo& k = it->second;
        if ((which & fields::kFrame) && k.parent != r.parent) s.clientOfParent.erase(k.parent);
        apply(k, r, which, s.root);
        if ((which & fields::kFrame) && k.frame && k.parent != s.root && !k.nested) s.clientOfParent[k.parent] = k.window;
    }
    s.postDrain();
}

}  // namespace

void X11State::trackClients(const std::vector<xcb_window_t>& fresh) {
    if (fresh.empty()) return;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (xcb_window_t w : fresh) {
        xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
        known[w].window = w;
    }
    readInto(*this, fresh, everyFact());
    bool asked = false;
    for (xcb_window_t w : fresh) {
        ClientInfo& k = known[w];
        k.hiddenNotified = k.hidden;
        if (k.frame) frames[w] = *k.frame;
        // A manager that has not said what its decorations take may say it when asked; until it does,
        // its frame window is the frame.
        if (!k.extentsSet) {
            xcb_ewmh_request_frame_extents(&ewmh, screenNumber, w);
            asked = true;
        }
    }
    if (asked) flush();
}

void X11State::forgetClient(xcb_window_t w) {
    unansweredWrites.erase(w);
    auto it = known.find(w);
    if (it == known.end()) return;
    if (clientOfParent.count(it->second.parent) && clientOfParent[it->second.parent] == w)
        clientOfParent.erase(it->second.parent);
    known.erase(it);
    frames.erase(w);
}

void X11State::freshen(const std::vector<xcb_window_t>& windows, unsigned which) {
    // A frame written and not yet answered is not known: the answer is awaited first.
    if ((which & fields::kFrame) && !unansweredWrites.empty()) awaitWrites(windows);
    std::vector<xcb_window_t> todo;
    unsigned wanted = 0;
    for (xcb_window_t w : windows.empty() ? clients : windows) {
        auto it = known.find(w);
        if (it == known.end()) continue;
        const unsigned need = (it->second.stale | (it->second.nested ? fields::kFrame : 0u)) & which;
        if (!need) continue;
        todo.push_back(w);
        wanted |= need;
    }
    readInto(*this, todo, wanted);
}

void X11State::absorb(const xcb_generic_event_t* event) {
    input.take(event);
    const uint8_t type = event->response_type & 0x7F;
    const bool synthetic = event->response_type & 0x80;
    switch (type) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (e->event != e->window) return;
            if (auto it = known.find(e->window); it != known.end()) {
                ClientInfo& k = it->second;
                // The manager's synthetic notice gives root coordinates: only a real one is the client's place
                // in its parent.
                if (synthetic || k.nested) {
                    if (k.nested) k.stale |= fields::kFrame;
                    return;
                }
                if (olderThanRead(event, k.geometrySequence)) return;
                // A manager that lets a window go gives back the border it took off as it framed the window,
                // before it takes the window out of its frame: that border is no part of the frame the
                // window had, so the hold begins here (the new manager frames the bordered window).
                if (k.border == 0 && e->border_width > 0 && k.parent && k.parent != root && !k.heldFrame)
                    if (const auto told = frames.find(k.window); told != frames.end()) k.heldFrame = told->second;
                k.offset = Point{double(e->x), double(e->y)};
                k.clientSize = Size{double(e->width), double(e->height)};
                k.border = e->border_width;
                computeFrame(k, root);
                return;
            }
            if (auto p = clientOfParent.find(e->window); p != clientOfParent.end() && !synthetic) {
                auto it = known.find(p->second);
                if (it == known.end() || olderThanRead(event, it->second.parentSequence)) return;
                it->second.parentOrigin = Point{double(e->x), double(e->y)};
                it->second.parentBorder = e->border_width;
                it->second.parentSize = Size{double(e->width), double(e->height)};
                computeFrame(it->second, root);
            }
            return;
        }
        case XCB_GRAVITY_NOTIFY: {
            // The client moved inside its frame because the frame changed size.
            const auto* e = reinterpret_cast<const xcb_gravity_notify_event_t*>(event);
            auto it = known.find(e->window);
            if (e->event != e->window || it == known.end() || it->second.nested) return;
            if (olderThanRead(event, it->second.geometrySequence)) return;
            it->second.offset = Point{double(e->x), double(e->y)};
            computeFrame(it->second, root);
            return;
        }
        case XCB_REPARENT_NOTIFY: {
            // A window manager starting or ending takes its clients into new frames or gives them back.
            const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            auto it = known.find(e->window);
            if (e->event != e->window || it == known.end() || olderThanRead(event, it->second.geometrySequence)) return;
            ClientInfo& k = it->second;
            if (clientOfParent.count(k.parent) && clientOfParent[k.parent] == k.window) clientOfParent.erase(k.parent);
            k.parent = e->parent;
            k.offset = Point{double(e->x), double(e->y)};
            if (e->parent == root) {
                // Out of its frame: the manager lets it go.
                if (!k.heldFrame)
                    if (const auto told = frames.find(k.window); told != frames.end()) k.heldFrame = told->second;
                k.reframed = false;
                k.relisted = false;
                k.restoringWrites = 0;
                k.parentOrigin = Point{};
                k.parentBorder = 0;
                k.parentSize = Size{};
                k.nested = false;
                computeFrame(k, root);
            } else {
                k.reframed = k.heldFrame.has_value();
                k.stale |= fields::kFrame;
            }
            return;
        }
        case XCB_UNMAP_NOTIFY:
        case XCB_MAP_NOTIFY: {
            // The window's own notices (a withdrawal's synthetic one goes to the root).
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (e->event != e->window || synthetic) return;
            if (auto it = known.find(e->window); it != known.end()) it->second.unmapped = type == XCB_UNMAP_NOTIFY;
            return;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            auto p = clientOfParent.find(e->window);
            if (p == clientOfParent.end()) return;
            if (auto it = known.find(p->second); it != known.end()) it->second.stale |= fields::kFrame;
            clientOfParent.erase(p);
            return;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (auto it = known.find(e->window); it != known.end()) it->second.stale |= staleFactsOf(*this, e->atom);
            return;
        }
        default: return;
    }
}

// ------------------------------------------------------------------------------------------- the list

int32_t X11State::connectionPid(xcb_window_t w) const {
    // Every window of one connection shares the bits above the resource mask.
    const uint32_t mask = xcb_get_setup(c)->resource_id_mask;
    uint32_t base = w & ~mask;
    for (uint32_t m = mask; m & 1; m >>= 1) base >>= 1;
    return static_cast<int32_t>(kConnectionPidBase | base);
}

bool X11State::isClient(xcb_window_t w) const { return known.count(w) > 0; }

int32_t X11State::pidOf(xcb_window_t w) {
    auto it = known.find(w);
    return it == known.end() ? 0 : it->second.pid;
}

std::vector<xcb_window_t> X11State::windowsOf(int32_t pid) const {
    std::vector<xcb_window_t> out;
    for (xcb_window_t w : clients)
        if (auto it = known.find(w); it != known.end() && it->second.pid == pid) out.push_back(w);
    return out;
}

xcb_window_t X11State::activeClient() { return activeWindow; }

void X11State::notifyFrameChange(xcb_window_t w) {
    if (auto it = known.find(w); it != known.end()) {
        if (it->second.heldFrame) {
            restoreHeldFrame(w);
            return;
        }
        // Unmapped: hidden, or being let go; it is caught up with as it is mapped again.
        if (it->second.unmapped) return;
    }
    freshen(w, fields::kFrame | fields::kExtents);
    auto it = known.find(w);
    if (it == known.end() || !it->second.frame) return;
    const Rect now = *it->second.frame;
    auto told = frames.find(w);
    const bool moved = told == frames.end() || told->second.origin != now.origin;
    const bool resized = told == frames.end() || told->second.size != now.size;
    frames[w] = now;
    if (moved) notifyObservers(w, ax::kWindowMoved);
    if (resized) notifyObservers(w, ax::kWindowResized);
}

void X11State::restoreHeldFrame(xcb_window_t w) {
    // How often the held frame is written to a manager that gives the window another: it may still be
    // setting the window's decorations up as the first write arrives.
    constexpr int kRestoringWrites = 4;
    auto it = known.find(w);
    if (it == known.end() || !it->second.heldFrame) return;
    // Until the next manager has framed and mapped it, and listed it again if it had been dropped from
    // the list, the window is still being let go or taken in.
    const bool taken = !it->second.unmapped && !released.count(w) && (it->second.reframed || it->second.relisted);
    if (!taken) return;
    freshen(w, fields::kFrame | fields::kExtents | fields::kState);
    it = known.find(w);
    if (it == known.end() || !it->second.frame) return;
    ClientInfo& k = it->second;
    const Rect held = *k.heldFrame;
    k.heldFrame.reset();  // what follows reads and writes the frame the window has now
    // Within its resize increments of the held frame: the one asked for is still what it has.
    k.requestedFrame = held;
    if (reportedFrame(w, *k.frame) != held && k.restoringWrites < kRestoringWrites) {
        ++k.restoringWrites;
        ax.setFrame(element::window(w), held);
        if (auto again = known.find(w); again != known.end()) again->second.heldFrame = held;
        return;
    }
    // It has the frame back, or the manager keeps it elsewhere: the observers hear only of the latter.
    frames[w] = held;
    notifyFrameChange(w);
}

void X11State::refreshClients(bool notify) {
    // The stacking and the active window, asked together.
    const xcb_get_property_cookie_t stackingCookie =
        xcb_get_property(c, 0, root, ewmh._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 0, 4096);
    const xcb_get_property_cookie_t activeCookie =
        xcb_get_property(c, 0, root, ewmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1);
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, stackingCookie, nullptr));
    Reply<xcb_get_property_reply_t> activeReply(xcb_get_property_reply(c, activeCookie, nullptr));
    std::vector<xcb_window_t> list = propertyList<xcb_window_t>(r.get());
    std::reverse(list.begin(), list.end());  // bottom to top → front to back
    const auto activeList = propertyList<xcb_window_t>(activeReply.get());
    const xcb_window_t active = activeList.empty() ? 0 : activeList.front();

    std::vector<xcb_window_t> fresh;
    for (xcb_window_t w : list)
        if (!known.count(w)) fresh.push_back(w);
    trackClients(fresh);
    std::vector<xcb_window_t> missing;
    for (const auto& [w, info] : known)
        if (std::find(list.begin(), list.end(), w) == list.end()) missing.push_back(w);
    for (xcb_window_t w : list)
        if (released.erase(w))
            if (auto it = known.find(w); it != known.end()) it->second.relisted = true;
    // A window that leaves the list is closed when it no longer exists or its client withdrew it (the
    // manager then clears its WM_STATE); one that still stands in a normal or iconic state was let go by
    // a manager that is stopping, and the next one takes it back.
    std::vector<xcb_window_t> gone;
    {
        std::vector<xcb_get_property_cookie_t> cookies;
        for (xcb_window_t w : missing) cookies.push_back(xcb_get_property(c, 0, w, wmState, wmState, 0, 2));
        for (size_t i = 0; i < missing.size(); ++i) {
            Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookies[i], nullptr));
            const auto v = propertyList<uint32_t>(r.get());
            if (!v.empty() && v.front() != XCB_ICCCM_WM_STATE_WITHDRAWN)
                released.insert(missing[i]);
            else
                gone.push_back(missing[i]);
        }
        for (xcb_window_t w : gone) released.erase(w);
    }

    const std::vector<xcb_window_t> before = clients;
    clients = list;
    // Released windows keep their places in the order until the manager lists them again.
    for (xcb_window_t w : before)
        if (released.count(w) && std::find(clients.begin(), clients.end(), w) == clients.end()) {
            const auto next = std::find(before.begin(), before.end(), w) + 1;
            auto at = clients.end();
            for (auto b = next; b != before.end() && at == clients.end(); ++b) at = std::find(clients.begin(), clients.end(), *b);
            clients.insert(at, w);
        }
    std::set<int32_t> pids;
    for (xcb_window_t w : clients)
        if (int32_t pid = known[w].pid) pids.insert(pid);
    const std::optional<int32_t> previousActivePid = activePid;
    const xcb_window_t previousActive = activeWindow;
    activeWindow = active;
    activePid = active && known.count(active) && known[active].pid ? std::optional<int32_t>(known[active].pid)
                                                                   : std::nullopt;

    if (notify) {
        for (xcb_window_t w : gone) {
            const int32_t pid = known[w].pid;
            notifyApp(pid, element::window(w).id, ax::kUIElementDestroyed);
        }
        for (xcb_window_t w : fresh) notifyApp(pidOf(w), element::window(w).id, ax::kWindowCreated);
        for (int32_t pid : pids)
            if (!runningPids.count(pid)) {
                nlohmann::json info = nlohmann::json::object();
                info[notifications::kWorkspaceApplicationKey] = pid;
                lifetime.post(loop, [this, pid, info] {
                    workspaceCenter.post(Notification{notifications::kWorkspaceDidLaunchApplication, pid, info});
                });
            }
        for (int32_t pid : runningPids)
            if (!pids.count(pid)) {
                nlohmann::json info = nlohmann::json::object();
                info[notifications::kWorkspaceApplicationKey] = pid;
                lifetime.post(loop, [this, pid, info] {
                    workspaceCenter.post(Notification{notifications::kWorkspaceDidTerminateApplication, pid, info});
                });
            }
        if (activePid && activePid != previousActivePid) {
            const int32_t pid = *activePid;
            nlohmann::json info = nlohmann::json::object();
            info[notifications::kWorkspaceApplicationKey] = pid;
            lifetime.post(loop, [this, pid, info] {
                workspaceCenter.post(Notification{notifications::kWorkspaceDidActivateApplication, pid, info});
            });
        }
        if (active && active != previousActive && known.count(active)) {
            notifyApp(known[active].pid, element::window(active).id, ax::kFocusedWindowChanged);
            notifyApp(known[active].pid, element::window(active).id, ax::kMainWindowChanged);
        }
    }
    // A dock that comes or goes changes the room on its monitor, whichever notice the manager sends first.
    const auto isDock = [&](xcb_window_t w) {
        const auto it = known.find(w);
        return it != known.end() && std::find(it->second.types.begin(), it->second.types.end(),
                                              ewmh._NET_WM_WINDOW_TYPE_DOCK) != it->second.types.end();
    };
    const bool docksChanged = std::any_of(fresh.begin(), fresh.end(), isDock) || std::any_of(gone.begin(), gone.end(), isDock);
    for (xcb_window_t w : gone) forgetClient(w);
    runningPids = std::move(pids);
    completeLaunches();
    if (docksChanged && screenList.size() > 1) refreshScreens(notify);
    for (xcb_window_t w : clients)
        if (auto it = known.find(w); it != known.end() && it->second.heldFrame) restoreHeldFrame(w);
}

void X11State::forgetReleased(xcb_window_t w) {
    if (!released.erase(w)) return;
    std::erase(clients, w);
    const int32_t pid = pidOf(w);
    notifyApp(pid, element::window(w).id, ax::kUIElementDestroyed);
    forgetClient(w);
    std::set<int32_t> pids;
    for (xcb_window_t x : clients)
        if (int32_t p = known[x].pid) pids.insert(p);
    if (pid && !pids.count(pid)) {
        nlohmann::json info = nlohmann::json::object();
        info[notifications::kWorkspaceApplicationKey] = pid;
        lifetime.post(loop, [this, pid, info] {
            workspaceCenter.post(Notification{notifications::kWorkspaceDidTerminateApplication, pid, info});
        });
    }
    runningPids = std::move(pids);
}

// ------------------------------------------------------------------------------------- the write ledger

void X11State::confirmWrites(const xcb_generic_event_t* e) {
    if (unansweredWrites.empty() || (e->response_type & 0x7F) != XCB_CONFIGURE_NOTIFY) return;
    const auto* notice = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
    const bool synthetic = e->response_type & 0x80;
    const auto sentAfter = [&](const UnansweredWrite& write) {
        return static_cast<int32_t>(e->full_sequence - write.sequence) >= 0;
    };
    // A write the model now shows is confirmed, whichever notice showed it: the frame and the client's
    // size, since a frame taken from the manager's frame window may show the new size before the client
    // has heard of it, and the next write names the client's size.
    for (auto& [window, writes] : unansweredWrites) {
        const auto it = known.find(window);
        for (UnansweredWrite& write : writes)
            if (it == known.end() ||
                (it->second.frame == write.expected && it->second.clientSize == write.expectedClient.size))
                write.confirmed = true;
    }
    const auto mine = unansweredWrites.find(notice->window);
    if (mine == unansweredWrites.end() || notice->event != notice->window) return;
    std::deque<UnansweredWrite>& writes = mine->second;
    if (synthetic) {
        // The manager answers each write with a notice of the client's place, in order; one may hold the
        // window elsewhere than asked, so its answer confirms too. The notice that shows a write's frame
        // answers it and every earlier one; else it answers the oldest (a manager need not answer a write
        // that resized the window, which the client's own notice does).
        const Rect told(notice->x, notice->y, notice->width, notice->height);
        auto answered = std::find_if(writes.begin(), writes.end(),
                                     [&](const UnansweredWrite& w) { return sentAfter(w) && w.expectedClient == told; });
        if (answered == writes.end() && !writes.empty() && sentAfter(writes.front())) answered = writes.begin();
        if (answered != writes.end()) writes.erase(writes.begin(), answered + 1);
    } else {
        // A window that refuses answers nothing and keeps its frame, which the next read reports.
        for (UnansweredWrite& write : writes)
            if (write.resizing && sentAfter(write)) write.confirmed = true;
    }
    if (writes.empty()) unansweredWrites.erase(mine);
}

void X11State::awaitWrites(const std::vector<xcb_window_t>& windows) {
    const auto awaited = [&](xcb_window_t window) {
        return windows.empty() || std::find(windows.begin(), windows.end(), window) != windows.end();
    };
    // The latest deadline of the writes awaited, none when every one is confirmed.
    const auto latestDeadline = [&] {
        double deadline = -1;
        for (const auto& [window, writes] : unansweredWrites)
            if (awaited(window))
                for (const UnansweredWrite& write : writes)
                    if (!write.confirmed) deadline = std::max(deadline, write.deadline);
        return deadline;
    };
    for (;;) {
        // One wait takes in every answer that comes meanwhile.
        const double deadline = latestDeadline();
        if (deadline < 0) return;
        const double left = deadline - X11Connection::now();
        if (left > 0 && waitForEvent(left, [&](const xcb_generic_event_t*) { return latestDeadline() < 0; })) return;
        if (xcb_connection_has_error(c)) {
            unansweredWrites.clear();
            return;
        }
        dropUnansweredWrites(windows);
    }
}

void X11State::dropUnansweredWrites(const std::vector<xcb_window_t>& windows) {
    // Unanswered in time: the window keeps what it has, and later notices answer nothing of this.
    const double now = X11Connection::now();
    for (auto it = unansweredWrites.begin(); it != unansweredWrites.end();) {
        if (windows.empty() || std::find(windows.begin(), windows.end(), it->first) != windows.end())
            std::erase_if(it->second, [&](const UnansweredWrite& write) { return write.deadline <= now; });
        it = it->second.empty() ? unansweredWrites.erase(it) : std::next(it);
    }
}

}  // namespace qv::x11

