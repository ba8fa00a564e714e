// The model of the managed windows: what each client is, where its frame is, its states and hints, kept
// current from the notices the server sends the program anyway, so that reading a window costs nothing. The
// server is asked only when a client appears, when a property changed (the changed ones, for every client
// at once, when they are next needed). Here too: the client list, the windows a stopping window manager lets
// go and the frames they hold meanwhile, and what each event tells the observers of a client. The frame
// writes and their ledger are in x11_client_writes.cpp.

#include "platform/x11/x11_client_model.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/notification_center.h"
#include "platform/run_loop.h"
#include "platform/workspace.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_observers.h"
#include "platform/x11/x11_text_decode.h"

namespace qv::x11 {

namespace {

// The frame from the client's geometry, its parent's, the frame extents and the client's own margins.
void computeFrame(ClientInfo& k, xcb_window_t root) {
    if (!k.frame) return;  // the geometry was never read, or the window is gone
    Rect outer;
    if (!k.extentsSet && k.parent && k.parent != root && !k.nested && k.parentSize.width > 0) {
        // No extents from the manager: its frame window is the frame.
        outer = Rect(k.parentOrigin, Size{k.parentSize.width + 2 * k.parentBorder, k.parentSize.height + 2 * k.parentBorder});
    } else {
        const Point inside{k.parentOrigin.x + k.parentBorder, k.parentOrigin.y + k.parentBorder};
        const double left = k.extents[0], right = k.extents[1], top = k.extents[2], bottom = k.extents[3];
        outer = Rect(inside.x + k.offset.x - left, inside.y + k.offset.y - top,
                     k.clientSize.width + 2 * k.border + left + right, k.clientSize.height + 2 * k.border + top + bottom);
    }
    const double left = k.margins[0], right = k.margins[1], top = k.margins[2], bottom = k.margins[3];
    k.frame = Rect(outer.minX() + left, outer.minY() + top, std::max(0.0, outer.width() - left - right),
                   std::max(0.0, outer.height() - top - bottom));
}

// A nested parent's inside, from the frame around it.
void placeNested(ClientInfo& k, xcb_window_t root) {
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

// ------------------------------------------------------------------------------------- the client facts

// The requests a batch sent for one fact of one window, by their sequence numbers (every xcb cookie is one).
using FactRequests = std::array<unsigned, 3>;

// What a read of the facts needs: the connection, and the atoms.
struct FactReader {
    xcb_connection_t* c;
    X11Connection& conn;
    const X11Display& display;
};

// Every window of one connection shares the bits above the resource mask: a client that names no process
// is the application of its connection.
int32_t connectionPidOf(xcb_connection_t* c, xcb_window_t w) {
    const uint32_t mask = xcb_get_setup(c)->resource_id_mask;
    uint32_t base = w & ~mask;
    for (uint32_t m = mask; m & 1; m >>= 1) base >>= 1;
    return static_cast<int32_t>(X11ClientModel::kConnectionPidBase | base);
}

xcb_get_property_cookie_t propertyCookie(unsigned sequence) { return xcb_get_property_cookie_t{sequence}; }

Reply<xcb_get_property_reply_t> propertyReply(const FactReader& s, unsigned sequence) {
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(s.c, propertyCookie(sequence), nullptr));
}

// One fact about a client: its bit, the properties whose change makes it stale (none where the model follows
// it from events), the requests that read it, the decoding of their replies, and its copy into the model.
// Every request of a batch goes out before any reply is collected, and each reply is collected.
struct ClientFact {
    unsigned bit;
    std::array<xcb_atom_t, 2> (*staleAtoms)(const X11Display& s);
    void (*request)(FactReader& s, xcb_window_t w, FactRequests& sent);
    void (*decode)(FactReader& s, const FactRequests& sent, ClientInfo& read);
    void (*copy)(ClientInfo& into, const ClientInfo& read);
};

constexpr std::array<xcb_atom_t, 2> kFollowedFromEvents{};

// In the order the requests go out.
const ClientFact kClientFacts[] = {
    {fields::kPid, [](const X11Display&) { return kFollowedFromEvents; },
     [](FactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.display.ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1).sequence;
     },
     [](FactReader& s, const FactRequests& sent, ClientInfo& read) {
         const auto v = propertyList<uint32_t>(propertyReply(s, sent[0]).get());
         read.pid = v.empty() ? connectionPidOf(s.c, read.window) : static_cast<int32_t>(v.front());
     },
     [](ClientInfo& into, const ClientInfo& read) { into.pid = read.pid; }},
    {fields::kTitle,
     [](const X11Display& s) { return std::array<xcb_atom_t, 2>{s.ewmh._NET_WM_NAME, XCB_ATOM_WM_NAME}; },
     [](FactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.display.ewmh._NET_WM_NAME, s.display.ewmh.UTF8_STRING, 0, 1024).sequence;
         sent[1] = xcb_get_property(s.c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024).sequence;
     },
     [](FactReader& s, const FactRequests& sent, ClientInfo& read) {
         read.title = propertyText(s.c, propertyReply(s, sent[0]).get(), s.display.ewmh.UTF8_STRING);
         // The reply is collected either way; only a title that is needed is decoded (a compound-text one
         // names its type with a request of its own).
         const auto legacy = propertyReply(s, sent[1]);
         if (read.title.empty()) read.title = propertyText(s.c, legacy.get(), s.display.ewmh.UTF8_STRING);
     },
     [](ClientInfo& into, const ClientInfo& read) { into.title = read.title; }},
    // WM_CLASS is set before a window maps; the names of its entry may come later.
    {fields::kClass,
     [](const X11Display& s) { return std::array<xcb_atom_t, 2>{s.gtkApplicationId, s.kdeNetWmDesktopFile}; },
     [](FactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256).sequence;
         sent[1] = xcb_get_property(s.c, 0, w, s.display.gtkApplicationId, s.display.ewmh.UTF8_STRING, 0, 256).sequence;
         sent[2] = xcb_get_property(s.c, 0, w, s.display.kdeNetWmDesktopFile, s.display.ewmh.UTF8_STRING, 0, 256).sequence;
     },
     [](FactReader& s, const FactRequests& sent, ClientInfo& read) {
         const std::string both = propertyText(s.c, propertyReply(s, sent[0]).get(), s.display.ewmh.UTF8_STRING);
         const size_t nul = both.find('\0');
         read.instanceName = both.substr(0, nul);
         read.className = nul == std::string::npos ? both : both.substr(nul + 1);
         read.applicationId = propertyText(s.c, propertyReply(s, sent[1]).get(), s.display.ewmh.UTF8_STRING);
         read.desktopFile = propertyText(s.c, propertyReply(s, sent[2]).get(), s.display.ewmh.UTF8_STRING);
     },
     [](ClientInfo& into, const ClientInfo& read) {
         into.instanceName = read.instanceName;
         into.className = read.className;
         into.applicationId = read.applicationId;
         into.desktopFile = read.desktopFile;
     }},
    // The client's geometry here; its parent's in a second batch (readInto).
    {fields::kFrame, [](const X11Display&) { return kFollowedFromEvents; },
     [](FactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_query_tree(s.c, w).sequence;
         sent[1] = xcb_get_geometry(s.c, w).sequence;
         sent[2] = xcb_translate_coordinates(s.c, w, s.display.root, 0, 0).sequence;
     },
     [](FactReader& s, const FactRequests& sent, ClientInfo& read) {
         Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(s.c, xcb_query_tree_cookie_t{sent[0]}, nullptr));
         Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(s.c, xcb_get_geometry_cookie_t{sent[1]}, nullptr));
         Reply<xcb_translate_coordinates_reply_t> o(
             xcb_translate_coordinates_reply(s.c, xcb_translate_coordinates_cookie_t{sent[2]}, nullptr));
         if (!t || !g || !o) return;
         read.geometrySequence = sent[1];
         read.parent = t->parent;
         read.stackedWindow = t->parent == s.display.root ? read.window : t->parent;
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
         into.nestFrame = read.nestFrame;
         into.nestFrameOrigin = read.nestFrameOrigin;
         into.nestFrameBorder = read.nestFrameBorder;
         into.nestInside = read.nestInside;
         into.nestSequence = read.nestSequence;
         into.stackedWindow = read.stackedWindow;
         into.geometrySequence = read.geometrySequence;
         into.parentSequence = read.parentSequence;
     }},
    {fields::kFrameExtents,
     [](const X11Display& s) { return std::array<xcb_atom_t, 2>{s.ewmh._NET_FRAME_EXTENTS, XCB_ATOM_NONE}; },
     [](FactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.display.ewmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 0, 4).sequence;
     },
     [](FactReader& s, const FactRequests& sent, ClientInfo& read) {
         const auto ext = propertyList<uint32_t>(propertyReply(s, sent[0]).get());
         if (ext.size() == 4) read.extents = {ext[0], ext[1], ext[2], ext[3]};
         read.extentsSet = ext.size() == 4;
     },
     [](ClientInfo& into, const ClientInfo& read) {
         into.extents = read.extents;
         into.extentsSet = read.extentsSet;
     }},
    {fields::kMargins, [](const X11Display& s) { return std::array<xcb_atom_t, 2>{s.gtkFrameExtents, XCB_ATOM_NONE}; },
     [](FactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.display.gtkFrameExtents, XCB_ATOM_CARDINAL, 0, 4).sequence;
     },
     [](FactReader& s, const FactRequests& sent, ClientInfo& read) {
         const auto m = propertyList<uint32_t>(propertyReply(s, sent[0]).get());
         if (m.size() == 4) read.margins = {m[0], m[1], m[2], m[3]};
     },
     [](ClientInfo& into, const ClientInfo& read) { into.margins = read.margins; }},
    {fields::kHints, [](const X11Display&) { return std::array<xcb_atom_t, 2>{XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_NONE}; },
     [](FactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_icccm_get_wm_normal_hints(s.c, w).sequence;
         s.conn.countSizeHintRead();
     },
     [](FactReader& s, const FactRequests& sent, ClientInfo& read) {
         xcb_size_hints_t hints{};
         if (xcb_icccm_get_wm_normal_hints_reply(s.c, propertyCookie(sent[0]), &hints, nullptr)) read.normalHints = hints;
     },
     [](ClientInfo& into, const ClientInfo& read) { into.normalHints = read.normalHints; }},
    {fields::kState, [](const X11Display& s) { return std::array<xcb_atom_t, 2>{s.ewmh._NET_WM_STATE, XCB_ATOM_NONE}; },
     [](FactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.display.ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 0, 64).sequence;
     },
     [](FactReader& s, const FactRequests& sent, ClientInfo& read) {
         read.states = propertyList<xcb_atom_t>(propertyReply(s, sent[0]).get());
         for (xcb_atom_t a : read.states) {
             if (a == s.display.ewmh._NET_WM_STATE_HIDDEN) read.hidden = true;
             if (a == s.display.ewmh._NET_WM_STATE_FULLSCREEN) read.fullScreen = true;
             if (a == s.display.ewmh._NET_WM_STATE_MAXIMIZED_VERT) read.maximizedVertically = true;
             if (a == s.display.ewmh._NET_WM_STATE_MAXIMIZED_HORZ) read.maximizedHorizontally = true;
             if (a == s.display.ewmh._NET_WM_STATE_SKIP_TASKBAR) read.skipTaskbar = true;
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
     [](const X11Display& s) { return std::array<xcb_atom_t, 2>{s.ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_NONE}; },
     [](FactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.display.ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 0, 32).sequence;
     },
     [](FactReader& s, const FactRequests& sent, ClientInfo& read) {
         read.types = propertyList<xcb_atom_t>(propertyReply(s, sent[0]).get());
     },
     [](ClientInfo& into, const ClientInfo& read) { into.types = read.types; }},
    {fields::kDesktop,
     [](const X11Display& s) { return std::array<xcb_atom_t, 2>{s.ewmh._NET_WM_DESKTOP, XCB_ATOM_NONE}; },
     [](FactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.display.ewmh._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 0, 1).sequence;
     },
     [](FactReader& s, const FactRequests& sent, ClientInfo& read) {
         const auto v = propertyList<uint32_t>(propertyReply(s, sent[0]).get());
         if (!v.empty()) read.desktop = v.front();
     },
     [](ClientInfo& into, const ClientInfo& read) { into.desktop = read.desktop; }},
    {fields::kTransient,
     [](const X11Display&) { return std::array<xcb_atom_t, 2>{XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_NONE}; },
     [](FactReader& s, xcb_window_t w, FactRequests& sent) { sent[0] = xcb_icccm_get_wm_transient_for(s.c, w).sequence; },
     [](FactReader& s, const FactRequests& sent, ClientInfo& read) {
         xcb_window_t owner = 0;
         if (xcb_icccm_get_wm_transient_for_reply(s.c, propertyCookie(sent[0]), &owner, nullptr)) read.transientFor = owner;
     },
     [](ClientInfo& into, const ClientInfo& read) { into.transientFor = read.transientFor; }},
    // WM_HINTS and WM_PROTOCOLS: whether the window takes the keyboard focus.
    {fields::kFocusHints,
     [](const X11Display& s) { return std::array<xcb_atom_t, 2>{XCB_ATOM_WM_HINTS, s.ewmh.WM_PROTOCOLS}; },
     [](FactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_icccm_get_wm_hints(s.c, w).sequence;
         sent[1] = xcb_get_property(s.c, 0, w, s.display.ewmh.WM_PROTOCOLS, XCB_ATOM_ATOM, 0, 32).sequence;
     },
     [](FactReader& s, const FactRequests& sent, ClientInfo& read) {
         // A window that declines input in its hints may still ask to be given the focus.
         xcb_icccm_wm_hints_t hints{};
         const bool declines = xcb_icccm_get_wm_hints_reply(s.c, propertyCookie(sent[0]), &hints, nullptr) &&
                               (hints.flags & XCB_ICCCM_WM_HINT_INPUT) && !hints.input;
         const auto protocols = propertyList<xcb_atom_t>(propertyReply(s, sent[1]).get());
         const bool asks = std::find(protocols.begin(), protocols.end(), s.display.wmTakeFocus) != protocols.end();
         read.takesFocus = !declines || asks;
     },
     [](ClientInfo& into, const ClientInfo& read) { into.takesFocus = read.takesFocus; }},
    // Read with the rest as a client is first followed, then kept from its Map/Unmap notices: a window
    // minimized before the program saw it is unmapped from the start.
    {fields::kMapState, [](const X11Display&) { return kFollowedFromEvents; },
     [](FactReader& s, xcb_window_t w, FactRequests& sent) { sent[0] = xcb_get_window_attributes(s.c, w).sequence; },
     [](FactReader& s, const FactRequests& sent, ClientInfo& read) {
         Reply<xcb_get_window_attributes_reply_t> a(
             xcb_get_window_attributes_reply(s.c, xcb_get_window_attributes_cookie_t{sent[0]}, nullptr));
         read.unmapped = a && a->map_state == XCB_MAP_STATE_UNMAPPED;
     },
     [](ClientInfo& into, const ClientInfo& read) { into.unmapped = read.unmapped; }},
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
    const bool held = into.maximizedVertically || into.maximizedHorizontally || into.fullScreen;
    if ((which & (fields::kFrameExtents | fields::kState)) && into.extentsSet && !held &&
        !(into.stale & (fields::kFrameExtents | fields::kState)))
        into.extentsUnheld = into.extents;
    computeFrame(into, root);
}

// The facts a change of this property makes stale.
unsigned staleFactsOf(const X11Display& s, xcb_atom_t atom) {
    unsigned bits = 0;
    for (const ClientFact& f : kClientFacts)
        for (xcb_atom_t a : f.staleAtoms(s))
            if (a != XCB_ATOM_NONE && a == atom) bits |= f.bit;
    return bits;
}

// Reads `which` of each window, every request first: one round trip for the whole batch. The caller takes in
// the events that came with the replies only after it has stored them, as they may be newer than what the
// replies answered.
std::vector<ClientInfo> readClients(FactReader& s, const std::vector<xcb_window_t>& windows, unsigned which) {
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
    FactReader reader{c_, conn_, display_};
    std::vector<ClientInfo> read = readClients(reader, windows, which);
    if (which & fields::kFrame) {
        readParents(read);
        readNestFrames(read);
    }
    for (const ClientInfo& r : read) {
        auto it = known_.find(r.window);
        if (it == known_.end()) continue;
        ClientInfo& k = it->second;
        if ((which & fields::kFrame) && k.parent != r.parent) clientOfParent_.erase(k.parent);
        if ((which & fields::kFrame) && k.nestFrame && k.nestFrame != r.nestFrame) unfollowNestFrame(k);
        // A read made while a manager lets the window go may see the border back, or the window out of its
        // frame, before the notices that tell it, which the read then makes look old: it is taken as they
        // would have been, or the border and the move out of the frame would read as the window's own.
        if ((which & fields::kFrame) && r.frame) noteHandOver(k, r.parent, r.border);
        apply(k, r, which, display_.root);
        if ((which & fields::kFrame) && k.frame && k.parent != display_.root && (!k.nested || k.nestFrame))
            clientOfParent_[k.parent] = k.window;
        if ((which & fields::kFrame) && k.frame && k.nestFrame) followNestFrame(k);
    }
    conn_.postDrain();
}

void X11ClientModel::readParents(std::vector<ClientInfo>& read) {
    std::vector<size_t> readers;
    std::vector<xcb_window_t> parents;
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (size_t i = 0; i < read.size(); ++i) {
        const ClientInfo& r = read[i];
        if (!r.frame || !r.parent || r.parent == display_.root) continue;
        // Its notices first, so that no change after the read goes unseen.
        if (!clientOfParent_.count(r.parent))
            xcb_change_window_attributes(c_, r.parent, XCB_CW_EVENT_MASK, &mask);
        readers.push_back(i);
        parents.push_back(r.parent);
    }
    const std::vector<GeometryRead> places = readGeometries(c_, parents);
    for (size_t j = 0; j < places.size(); ++j) {
        ClientInfo& r = read[readers[j]];
        const auto& g = places[j].geometry;
        const auto& t = places[j].tree;
        if (g && t && t->parent == display_.root) {
            r.parentSequence = places[j].sequence;
            r.parentOrigin = Point{double(g->x), double(g->y)};
            r.parentBorder = g->border_width;
            r.parentSize = Size{double(g->width), double(g->height)};
            r.nested = false;
        } else {
            // Kept where the translation put it until the frame around the parent is read.
            r.nested = true;
            if (t) r.stackedWindow = t->parent;
            if (g && t && t->parent && t->parent != display_.root) {
                r.parentSequence = places[j].sequence;
                r.nestFrame = t->parent;
                r.nestInside = Point{double(g->x + g->border_width), double(g->y + g->border_width)};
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
        if (!read[i].nestFrame) continue;
        if (!clientsOfNestFrame_.count(read[i].nestFrame))
            xcb_change_window_attributes(c_, read[i].nestFrame, XCB_CW_EVENT_MASK, &mask);
        readers.push_back(i);
        frames.push_back(read[i].nestFrame);
    }
    const std::vector<GeometryRead> places = readGeometries(c_, frames);
    for (size_t j = 0; j < places.size(); ++j) {
        ClientInfo& r = read[readers[j]];
        const auto& g = places[j].geometry;
        if (g && places[j].tree && places[j].tree->parent == display_.root) {
            r.nestSequence = places[j].sequence;
            r.nestFrameOrigin = Point{double(g->x), double(g->y)};
            r.nestFrameBorder = g->border_width;
            placeNested(r, display_.root);
        } else {
            r.nestFrame = 0;
        }
    }
}

void X11ClientModel::followClients(const std::vector<xcb_window_t>& fresh) {
    if (fresh.empty()) return;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (xcb_window_t w : fresh) {
        xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
        known_[w].window = w;
    }
    readInto(fresh, everyFact());
    bool asked = false;
    for (xcb_window_t w : fresh) {
        ClientInfo& k = known_[w];
        k.hiddenNotified = k.hidden;
        if (k.frame) frames_[w] = *k.frame;
        // A manager that has not said what its decorations take may say it when asked; until it does,
        // its frame window is the frame.
        if (!k.extentsSet) {
            xcb_ewmh_request_frame_extents(&display_.ewmh, display_.screenNumber, w);
            asked = true;
        }
    }
    if (asked) conn_.flush();
}

void X11ClientModel::followNestFrame(const ClientInfo& k) {
    const auto [first, last] = clientsOfNestFrame_.equal_range(k.nestFrame);
    if (std::none_of(first, last, [&](const auto& f) { return f.second == k.window; }))
        clientsOfNestFrame_.emplace(k.nestFrame, k.window);
}

void X11ClientModel::unfollowNestFrame(const ClientInfo& k) {
    const auto [first, last] = clientsOfNestFrame_.equal_range(k.nestFrame);
    for (auto f = first; f != last; ++f)
        if (f->second == k.window) {
            clientsOfNestFrame_.erase(f);
            return;
        }
}

void X11ClientModel::forgetClient(xcb_window_t w) {
    ledger_.forget(w);
    auto it = known_.find(w);
    if (it == known_.end()) return;
    if (clientOfParent_.count(it->second.parent) && clientOfParent_[it->second.parent] == w)
        clientOfParent_.erase(it->second.parent);
    unfollowNestFrame(it->second);
    stackedOver_.erase(it->second.stackedWindow);
    known_.erase(it);
    frames_.erase(w);
}

void X11ClientModel::fetchStale(const std::vector<xcb_window_t>& windows, unsigned which) {
    // A frame written and not yet answered is not known: the answer is awaited first.
    if ((which & fields::kFrame) && !ledger_.empty()) ledger_.await(windows);
    std::vector<xcb_window_t> todo;
    unsigned wanted = 0;
    for (xcb_window_t w : windows.empty() ? clients_ : windows) {
        auto it = known_.find(w);
        if (it == known_.end()) continue;
        const bool unfollowed = it->second.nested && !it->second.nestFrame;
        const unsigned need = (it->second.stale | (unfollowed ? fields::kFrame : 0u)) & which;
        if (!need) continue;
        todo.push_back(w);
        wanted |= need;
    }
    readInto(todo, wanted);
}

void X11ClientModel::track(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
        case XCB_CONFIGURE_NOTIFY: trackConfigureNotify(reinterpret_cast<const xcb_configure_notify_event_t*>(event)); return;
        case XCB_GRAVITY_NOTIFY: trackGravityNotify(reinterpret_cast<const xcb_gravity_notify_event_t*>(event)); return;
        case XCB_REPARENT_NOTIFY: trackReparentNotify(reinterpret_cast<const xcb_reparent_notify_event_t*>(event)); return;
        case XCB_MAP_NOTIFY: trackMapNotify(reinterpret_cast<const xcb_map_notify_event_t*>(event)); return;
        case XCB_UNMAP_NOTIFY: trackUnmapNotify(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)); return;
        case XCB_DESTROY_NOTIFY: trackDestroyNotify(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)); return;
        case XCB_PROPERTY_NOTIFY: trackPropertyNotify(reinterpret_cast<const xcb_property_notify_event_t*>(event)); return;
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
            if (it == known_.end() || it->second.nestFrame != e->window ||
                olderThanRead(e, it->second.nestSequence))
                continue;
            it->second.nestFrameOrigin = Point{double(e->x), double(e->y)};
            it->second.nestFrameBorder = e->border_width;
            placeNested(it->second, display_.root);
        }
        return;
    }
    if (auto p = clientOfParent_.find(e->window); p != clientOfParent_.end() && !synthetic) {
        auto it = known_.find(p->second);
        if (it == known_.end() || olderThanRead(e, it->second.parentSequence)) return;
        if (it->second.nested) {
            // The parent moved in the frame around it: its place there.
            it->second.nestInside = Point{double(e->x + e->border_width), double(e->y + e->border_width)};
            placeNested(it->second, display_.root);
            return;
        }
        it->second.parentOrigin = Point{double(e->x), double(e->y)};
        it->second.parentBorder = e->border_width;
        it->second.parentSize = Size{double(e->width), double(e->height)};
        computeFrame(it->second, display_.root);
    }
}

void X11ClientModel::trackClientConfigure(ClientInfo& k, const xcb_configure_notify_event_t* e) {
    // The manager's synthetic notice gives root coordinates: only a real one is the client's place
    // in its parent.
    const bool synthetic = e->response_type & 0x80;
    const bool unfollowed = k.nested && !k.nestFrame;
    if (synthetic || unfollowed) {
        if (unfollowed) k.stale |= fields::kFrame;
        return;
    }
    if (olderThanRead(e, k.geometrySequence)) return;
    // A manager that lets a window go gives back the border it took off as it framed the window,
    // before it takes the window out of its frame: that border is no part of the frame the
    // window had, so the hold begins here (the new manager frames the bordered window).
    noteHandOver(k, k.parent, e->border_width);
    k.offset = Point{double(e->x), double(e->y)};
    k.clientSize = Size{double(e->width), double(e->height)};
    k.border = e->border_width;
    computeFrame(k, display_.root);
}

void X11ClientModel::trackGravityNotify(const xcb_gravity_notify_event_t* e) {
    // The client moved inside its frame because the frame changed size.
    auto it = known_.find(e->window);
    if (e->event != e->window || it == known_.end() || (it->second.nested && !it->second.nestFrame)) return;
    if (olderThanRead(e, it->second.geometrySequence)) return;
    it->second.offset = Point{double(e->x), double(e->y)};
    computeFrame(it->second, display_.root);
}

void X11ClientModel::trackReparentNotify(const xcb_reparent_notify_event_t* e) {
    // A window manager starting or ending takes its clients into new frames or gives them back.
    auto it = known_.find(e->window);
    if (e->event != e->window || it == known_.end() || olderThanRead(e, it->second.geometrySequence)) return;
    ClientInfo& k = it->second;
    if (clientOfParent_.count(k.parent) && clientOfParent_[k.parent] == k.window) clientOfParent_.erase(k.parent);
    noteHandOver(k, e->parent, k.border);
    unfollowNestFrame(k);
    k.nestFrame = 0;  // read again with the new parent
    k.parent = e->parent;
    k.offset = Point{double(e->x), double(e->y)};
    if (e->parent == display_.root) {
        k.parentOrigin = Point{};
        k.parentBorder = 0;
        k.parentSize = Size{};
        k.nested = false;
        k.stackedWindow = k.window;
        computeFrame(k, display_.root);
    } else {
        k.stackedWindow = e->parent;  // until the frame is read again
        k.stale |= fields::kFrame;
    }
}

void X11ClientModel::trackMapNotify(const xcb_map_notify_event_t* e) {
    auto it = known_.find(e->window);
    // The window's own notices; the root's (of a window at the root) come as well.
    if (it == known_.end() || (e->response_type & 0x80) || e->event != e->window) return;
    it->second.unmapped = it->second.unmapSeen = false;
    it->second.withdrawalSent = false;
}

void X11ClientModel::trackUnmapNotify(const xcb_unmap_notify_event_t* e) {
    auto it = known_.find(e->window);
    if (it == known_.end()) return;
    // A client withdrawing a window that is unmapped already sends the root a synthetic UnmapNotify,
    // the only sign of it before the manager takes the window's state away.
    if (e->response_type & 0x80) {
        it->second.withdrawalSent = true;
        return;
    }
    if (e->event != e->window) return;
    it->second.unmapped = it->second.unmapSeen = true;
}

void X11ClientModel::trackDestroyNotify(const xcb_destroy_notify_event_t* e) {
    const auto [first, last] = clientsOfNestFrame_.equal_range(e->window);
    for (auto f = first; f != last; ++f) {
        if (auto it = known_.find(f->second); it != known_.end() && it->second.nestFrame == e->window) {
            it->second.nestFrame = 0;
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
    if (e->atom == display_.ewmh._NET_FRAME_EXTENTS && e->state == XCB_PROPERTY_DELETE)
        k.stale |= fields::kFrame;
    if (e->atom == display_.ewmh._NET_FRAME_EXTENTS && k.heldFrame)
        k.extentsRenewed = e->state == XCB_PROPERTY_NEW_VALUE;
    // Taken in the notices' order, which the decision on a window that leaves the list (made
    // later, from a read of the state as it is by then) cannot see.
    // A window the manager hid (minimized; or unmapped before the program saw it, which it cannot
    // tell) is withdrawn only with the notice its client sends the root: managers unmap such a window
    // before or after they write its state, as a client unmaps its own.
    if (e->atom == display_.wmState) {
        const bool hiddenByManager = k.hidden || !k.unmapSeen;
        k.stateTakenByManager = e->state == XCB_PROPERTY_DELETE &&
                                (k.stateTakenByManager || !k.unmapped || (hiddenByManager && !k.withdrawalSent));
        if (e->state == XCB_PROPERTY_NEW_VALUE) k.withdrawalSent = false;
    }
}

// ------------------------------------------------------------------------------------------- the list

void X11ClientModel::handle(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
        case XCB_PROPERTY_NOTIFY: handlePropertyNotify(reinterpret_cast<const xcb_property_notify_event_t*>(event)); return;
        case XCB_MAP_NOTIFY: handleMapNotify(reinterpret_cast<const xcb_map_notify_event_t*>(event)); return;
        case XCB_DESTROY_NOTIFY: forgetReleased(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window); return;
        case XCB_CONFIGURE_NOTIFY: handleConfigureNotify(reinterpret_cast<const xcb_configure_notify_event_t*>(event)); return;
        case XCB_REPARENT_NOTIFY: handleReparentNotify(reinterpret_cast<const xcb_reparent_notify_event_t*>(event)); return;
        default: return;
    }
}

void X11ClientModel::handlePropertyNotify(const xcb_property_notify_event_t* e) {
    if (e->atom == display_.wmState && released_.count(e->window)) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, e->window, display_.wmState, display_.wmState, 0, 2), nullptr));
        conn_.postDrain();
        const auto v = propertyList<uint32_t>(r.get());
        const auto k = known_.find(e->window);
        if ((v.empty() || v.front() == XCB_ICCCM_WM_STATE_WITHDRAWN) &&
            !(k != known_.end() && k->second.stateTakenByManager))
            forgetReleased(e->window);
        return;
    }
    if (e->atom == display_.ewmh._NET_WM_NAME || e->atom == XCB_ATOM_WM_NAME) {
        notifyObservers(e->window, ax::kTitleChanged);
    } else if (e->atom == display_.ewmh._NET_WM_STATE) {
        auto it = known_.find(e->window);
        if (it == known_.end()) return;
        fetchStale(e->window, fields::kState);
        ClientInfo& k = it->second;
        if (k.hidden != k.hiddenNotified) {
            k.hiddenNotified = k.hidden;
            const bool shown = !k.hidden;
            notifyObservers(e->window, shown ? ax::kWindowDeminiaturized : ax::kWindowMiniaturized);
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

X11ClientModel::X11ClientModel(RunLoop& loop, X11Connection& conn, X11Display& display, X11Observers& observers,
                               NotificationCenter& workspaceCenter)
    : loop_(loop),
      conn_(conn),
      c_(conn.xcb()),
      display_(display),
      observers_(observers),
      workspaceCenter_(workspaceCenter),
      ledger_(conn) {}

const ClientInfo* X11ClientModel::info(xcb_window_t w) const {
    const auto it = known_.find(w);
    return it == known_.end() ? nullptr : &it->second;
}

int32_t X11ClientModel::pidOf(xcb_window_t w) const {
    auto it = known_.find(w);
    return it == known_.end() ? 0 : it->second.pid;
}

std::vector<xcb_window_t> X11ClientModel::windowsOf(int32_t pid) const {
    std::vector<xcb_window_t> out;
    for (xcb_window_t w : clients_)
        if (auto it = known_.find(w); it != known_.end() && it->second.pid == pid) out.push_back(w);
    return out;
}

std::optional<Rect> X11ClientModel::toldFrame(xcb_window_t w) const {
    const auto it = frames_.find(w);
    return it == frames_.end() ? std::nullopt : std::optional<Rect>(it->second);
}

std::set<xcb_window_t> X11ClientModel::parentsOfClients() const {
    std::set<xcb_window_t> out;
    for (const auto& [w, info] : known_)
        if (info.parent && info.parent != display_.root) out.insert(info.parent);
    return out;
}

void X11ClientModel::notifyApp(int32_t pid, uint64_t elementId, const char* notification) {
    observers_.notify(pid, elementId, notification);
}

void X11ClientModel::notifyObservers(xcb_window_t w, const char* notification) {
    notifyApp(pidOf(w), element::window(w).id, notification);
}

void X11ClientModel::postWorkspaceNotification(const char* name, int32_t pid) {
    nlohmann::json info = nlohmann::json::object();
    info[notifications::kWorkspaceApplicationKey] = pid;
    lifetime_.post(loop_, [this, name, pid, info] { workspaceCenter_.post(Notification{name, pid, info}); });
}

void X11ClientModel::notifyFrameChange(xcb_window_t w) {
    if (auto it = known_.find(w); it != known_.end()) {
        if (it->second.heldFrame) {
            restoreHeldFrame(w);
            return;
        }
        // Unmapped: hidden, or being let go; it is caught up with as it is mapped again. Minimized: what its
        // frame does while the manager hides it (openbox shrinks it toward the task bar, step by step,
        // before it unmaps it) is no place of the window's; it is caught up with as it is shown again.
        if (it->second.unmapped || it->second.hidden) return;
    }
    fetchStale(w, fields::kFrame | fields::kExtents);
    auto it = known_.find(w);
    // The read may have found it let go: it keeps the frame it held.
    if (it == known_.end() || !it->second.frame || it->second.heldFrame) return;
    const Rect now = *it->second.frame;
    auto told = frames_.find(w);
    const bool moved = told == frames_.end() || told->second.origin != now.origin;
    const bool resized = told == frames_.end() || told->second.size != now.size;
    frames_[w] = now;
    if (moved) notifyObservers(w, ax::kWindowMoved);
    if (resized) notifyObservers(w, ax::kWindowResized);
}

void X11ClientModel::noteHandOver(ClientInfo& k, xcb_window_t parent, uint16_t border) {
    const xcb_window_t root = display_.root;
    const bool framed = k.parent && k.parent != root;
    // A manager that lets a window go gives back the border it took off as it framed the window, before it
    // takes the window out of its frame: that border is no part of the frame the window had, so the hold
    // begins there (the new manager frames the bordered window).
    const bool borderBack = framed && parent == k.parent && k.border == 0 && border > 0;
    const bool outOfFrame = parent == root && k.parent != root;
    // The frame held is the one the window was last reported at: for a window that sizes in steps, the
    // frame it was asked to take rather than the whole cells it came to, which the next manager's
    // decorations would round again, and a tab group would take that for a resize.
    if ((borderBack || outOfFrame) && !k.heldFrame)
        if (const auto told = frames_.find(k.window); told != frames_.end())
            k.heldFrame = reportedFrame(k.window, told->second);
    // Let go again: the frame and the listing an earlier manager gave it say nothing of the next one's
    // having it. Left standing, the border given back would read as that manager's answer, and the held
    // frame would be written, with that border counted as decorations, to a manager that is ending or not
    // yet there: the next one would take it up late and leave the window that much smaller.
    if (borderBack || outOfFrame) {
        k.reframed = false;
        k.relisted = false;
        k.extentsRenewed = k.extentsAsked = false;
        k.restoringWrites = 0;
    } else if (parent && parent != root && parent != k.parent) {
        k.reframed = k.heldFrame.has_value();  // in the next manager's frame
        k.extentsRenewed = k.extentsAsked = false;
    }
}

void X11ClientModel::restoreHeldFrame(xcb_window_t w) {
    // How often the held frame is written to a manager that gives the window another: it may still be
    // setting the window's decorations up as the first write arrives.
    constexpr int kRestoringWrites = 4;
    auto it = known_.find(w);
    if (it == known_.end() || !it->second.heldFrame) return;
    // Until the next manager has framed and mapped it, and listed it again if it had been dropped from
    // the list, the window is still being let go or taken in.
    const bool taken = !it->second.unmapped && !released_.count(w) && (it->second.reframed || it->second.relisted);
    if (!taken) return;
    fetchStale(w, fields::kFrame | fields::kExtents | fields::kState);
    it = known_.find(w);
    if (it == known_.end() || !it->second.frame) return;
    ClientInfo& k = it->second;
    // Written for the next manager's decorations, once it has said what they take: the held frame is the
    // window's outer frame, and extents written before the next manager framed the window are the last
    // one's (a crashed one leaves them). Where the window has none, a manager that frames the client in a
    // window of its own has that window for the frame; one that nests the client deeper has yet to say.
    if (k.extentsSet ? !k.extentsRenewed : k.nested) {
        // Every manager here writes them as it frames a window; one that wrote them just before it reparented
        // the window is asked to say them again, once.
        if (!k.extentsAsked) {
            k.extentsAsked = true;
            xcb_ewmh_request_frame_extents(&display_.ewmh, display_.screenNumber, w);
            conn_.flush();
        }
        return;
    }
    const Rect held = *k.heldFrame;
    k.heldFrame.reset();  // what follows reads and writes the frame the window has now
    // Measured to the pixel against the frame it has, not within its resize increments of the one asked:
    // a write made while the window was still being taken in (listed again but still at the root, with the
    // border its last manager gave back, which the next one takes off as it frames it) counted that border
    // as decorations and left the window that much smaller, which its increments would then have hidden.
    k.requestedFrame.reset();
    // Nor against an earlier write of the held frame: a manager still taking the window in (taking off the
    // border the last one gave back) answers it with a frame of its own, and the write that mends that
    // would otherwise seem made already.
    ledger_.forget(w);
    if (*k.frame != held && k.restoringWrites < kRestoringWrites) {
        ++k.restoringWrites;
        const uint64_t writes = conn_.frameWrites();
        writeFrame(w, held.origin, held.size);
        if (conn_.frameWrites() != writes) {
            if (auto again = known_.find(w); again != known_.end()) again->second.heldFrame = held;
            return;
        }
    }
    // It has the frame back, as close as its increments let it come, or the manager keeps it elsewhere:
    // the observers hear only of the latter.
    if (auto again = known_.find(w); again != known_.end()) again->second.requestedFrame = held;
    frames_[w] = held;
    notifyFrameChange(w);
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
        if (k == known_.end() || !k->second.stackedWindow) continue;
        const auto at = level.find(k->second.stackedWindow);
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
                                    [&](const auto& k) { return k.second.stackedWindow == e.window; });
    if (!client) return;
    const auto [over, first] = stackedOver_.try_emplace(e.window, e.above_sibling);
    if (!first && over->second == e.above_sibling) return;
    over->second = e.above_sibling;
    // Raised or lowered. A manager need not say so in its stacking list (fluxbox raises a window it
    // activates and leaves its list as it was), and the active window may be named before the raise or
    // after it: a hit test would find the window that was in front. The server's order, read again, says.
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, display_.root), nullptr));
    orderAsStacked(clients_, tree.get());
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
    std::vector<xcb_window_t> missing;
    for (const auto& [w, info] : known_)
        if (std::find(list.begin(), list.end(), w) == list.end()) missing.push_back(w);
    for (xcb_window_t w : list)
        if (released_.erase(w))
            if (auto it = known_.find(w); it != known_.end()) it->second.relisted = true;
    const std::vector<xcb_window_t> gone = releasedOrGone(missing);

    const std::vector<xcb_window_t> before = clients_;
    clients_ = list;
    keepReleasedPlaces(before);
    std::set<int32_t> pids;
    for (xcb_window_t w : clients_)
        if (int32_t pid = known_[w].pid) pids.insert(pid);
    const std::optional<int32_t> previousActivePid = activePid_;
    const xcb_window_t previousActive = activeWindow_;
    activeWindow_ = active;
    activePid_ = active && known_.count(active) && known_[active].pid ? std::optional<int32_t>(known_[active].pid)
                                                                   : std::nullopt;

    if (notify) notifyListChange(gone, fresh, pids, previousActivePid, previousActive);
    // A dock that comes or goes changes the room on its monitor, whichever notice the manager sends first.
    const auto isDock = [&](xcb_window_t w) {
        const auto it = known_.find(w);
        return it != known_.end() && std::find(it->second.types.begin(), it->second.types.end(),
                                              display_.ewmh._NET_WM_WINDOW_TYPE_DOCK) != it->second.types.end();
    };
    const bool docksChanged = std::any_of(fresh.begin(), fresh.end(), isDock) || std::any_of(gone.begin(), gone.end(), isDock);
    for (xcb_window_t w : gone) forgetClient(w);
    runningPids_ = std::move(pids);
    return docksChanged;
}

std::vector<xcb_window_t> X11ClientModel::releasedOrGone(const std::vector<xcb_window_t>& missing) {
    // A window that leaves the list is closed when it no longer exists or its client withdrew it (the
    // manager then clears its WM_STATE, or, for a window its client told it of, may leave it as it was);
    // one that still stands in a normal or iconic state was let go by a manager that is stopping, and the
    // next one takes it back. So was one whose state the manager cleared while it was still mapped, or
    // while it was unmapped and its client had not withdrawn it.
    std::vector<xcb_window_t> gone;
    std::vector<xcb_get_property_cookie_t> cookies;
    for (xcb_window_t w : missing) cookies.push_back(xcb_get_property(c_, 0, w, display_.wmState, display_.wmState, 0, 2));
    std::vector<Reply<xcb_get_property_reply_t>> states;
    for (const xcb_get_property_cookie_t& cookie : cookies) states.emplace_back(xcb_get_property_reply(c_, cookie, nullptr));
    // The notices that came before these answers are taken in first: a state the replies find gone may
    // have been taken by a manager letting the window go, which only its notice tells (seen: a manager
    // clearing the states and the list just before the program read them, the notices still queued
    // behind the replies, and every window taken for closed).
    if (!missing.empty()) conn_.trackQueued();
    for (size_t i = 0; i < missing.size(); ++i) {
        const auto v = propertyList<uint32_t>(states[i].get());
        const ClientInfo& k = known_[missing[i]];
        if (!k.withdrawalSent && ((!v.empty() && v.front() != XCB_ICCCM_WM_STATE_WITHDRAWN) || k.stateTakenByManager))
            released_.insert(missing[i]);
        else
            gone.push_back(missing[i]);
    }
    for (xcb_window_t w : gone) released_.erase(w);
    return gone;
}

void X11ClientModel::keepReleasedPlaces(const std::vector<xcb_window_t>& before) {
    // Released windows keep their places in the order until the manager lists them again.
    for (xcb_window_t w : before)
        if (released_.count(w) && std::find(clients_.begin(), clients_.end(), w) == clients_.end()) {
            const auto next = std::find(before.begin(), before.end(), w) + 1;
            auto at = clients_.end();
            for (auto b = next; b != before.end() && at == clients_.end(); ++b)
                at = std::find(clients_.begin(), clients_.end(), *b);
            clients_.insert(at, w);
        }
}

void X11ClientModel::notifyListChange(const std::vector<xcb_window_t>& gone, const std::vector<xcb_window_t>& fresh,
                                      const std::set<int32_t>& pids, std::optional<int32_t> previousActivePid,
                                      xcb_window_t previousActive) {
    for (xcb_window_t w : gone) {
        const int32_t pid = known_[w].pid;
        notifyApp(pid, element::window(w).id, ax::kUIElementDestroyed);
    }
    for (xcb_window_t w : fresh) notifyApp(pidOf(w), element::window(w).id, ax::kWindowCreated);
    for (int32_t pid : pids)
        if (!runningPids_.count(pid)) postWorkspaceNotification(notifications::kWorkspaceDidLaunchApplication, pid);
    for (int32_t pid : runningPids_)
        if (!pids.count(pid)) postWorkspaceNotification(notifications::kWorkspaceDidTerminateApplication, pid);
    if (activePid_ && activePid_ != previousActivePid)
        postWorkspaceNotification(notifications::kWorkspaceDidActivateApplication, *activePid_);
    const xcb_window_t active = activeWindow_;
    if (active && active != previousActive && known_.count(active)) {
        notifyApp(known_[active].pid, element::window(active).id, ax::kFocusedWindowChanged);
        notifyApp(known_[active].pid, element::window(active).id, ax::kMainWindowChanged);
    }
}

void X11ClientModel::restoreHeldFrames() {
    for (xcb_window_t w : clients_)
        if (auto it = known_.find(w); it != known_.end() && it->second.heldFrame) restoreHeldFrame(w);
}

void X11ClientModel::forgetReleased(xcb_window_t w) {
    if (!released_.erase(w)) return;
    std::erase(clients_, w);
    const int32_t pid = pidOf(w);
    notifyApp(pid, element::window(w).id, ax::kUIElementDestroyed);
    forgetClient(w);
    std::set<int32_t> pids;
    for (xcb_window_t x : clients_)
        if (int32_t p = known_[x].pid) pids.insert(p);
    if (pid && !pids.count(pid)) postWorkspaceNotification(notifications::kWorkspaceDidTerminateApplication, pid);
    runningPids_ = std::move(pids);
}

}  // namespace qv::x11
