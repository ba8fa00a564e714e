/*
 * Reads what a window manager and the clients themselves say about client windows, and keeps the
 * model's copy of it current. One table has a row per fact, and the functions after it walk that
 * table, so the row order and the bit masks tie everything together. A property change goes
 * through staleFactsOf to become bits, readClientFacts turns bits into fresh records, and
 * applyClientFacts copies the chosen facts from such a record into the model and recomputes the
 * frame. Decoders write into a newly made record, so a property that has been removed replaces the
 * model's old value with the record's starting value.
 */
#include "platform/x11/x11_client_facts.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_struts.h"
#include "platform/x11/x11_text_decode.h"

namespace qv::x11 {

// The frame from the client's geometry, its parent's, the frame extents and the client's own margins.
void computeFrame(ClientGeometry& k, xcb_window_t root) {
    if (!k.frame) return;  // the geometry was never read, or the window is gone
    Rect outer;
    // X gives a window's origin at the outside of its border but its size without it, hence two
    // borders are added to the parent's size. Until the parent's size is known this case is not
    // taken, and the frame is worked out from the client instead.
    if (!k.extentsSet && k.parent && k.parent != root && !k.nested && k.parentSize.width > 0) {
        // No extents from the manager: its frame window is the frame.
        outer = Rect(k.parentOrigin,
                     Size{k.parentSize.width + 2 * k.parentBorder, k.parentSize.height + 2 * k.parentBorder});
    } else {
        // The client's offset counts from inside the parent's border. With the parent at (100,
        // 50), no borders, offset (4, 24), client 800 x 600 and extents 4, 4, 24, 4 (left, right,
        // top, bottom), the outer frame is at (100, 50) and measures 808 x 628.
        const Point inside{k.parentOrigin.x + k.parentBorder, k.parentOrigin.y + k.parentBorder};
        const double left = k.extents[0], right = k.extents[1], top = k.extents[2], bottom = k.extents[3];
        outer =
            Rect(inside.x + k.offset.x - left, inside.y + k.offset.y - top,
                 k.clientSize.width + 2 * k.border + left + right, k.clientSize.height + 2 * k.border + top + bottom);
    }
    // The shadow is cut from each side after the outer frame is known, whichever case gave it. An
    // outer width of 808 with 10 on both sides leaves 788, starting 10 further right; margins
    // larger than the window leave a size of zero, not a negative one.
    const std::array<uint32_t, 4> shadow = k.shadow();
    const double left = shadow[0], right = shadow[1], top = shadow[2], bottom = shadow[3];
    k.frame = Rect(outer.minX() + left, outer.minY() + top, std::max(0.0, outer.width() - left - right),
                   std::max(0.0, outer.height() - top - bottom));
}

namespace {

// The requests a batch sent for one fact of one window, by their sequence numbers (every xcb cookie is one).
using FactRequests = std::array<unsigned, 3>;

// Every window of one connection shares the bits above the resource mask: a client that names no process
// is the application of its connection.
int32_t connectionPidOf(xcb_connection_t* c, xcb_window_t w) {
    // The mask covers the bits a connection chooses for its own resources, so clearing them leaves
    // the part the server gave it. With mask 0x1fffff, window 0x3a00007 gives 0x3a00000, and 21
    // shifts bring that to 0x1d. Any other window of the same connection ends at the same number.
    const uint32_t mask = xcb_get_setup(c)->resource_id_mask;
    uint32_t base = w & ~mask;
    for (uint32_t m = mask; m & 1; m >>= 1) base >>= 1;
    // The added base bits mark the result as a connection's number in place of a process id
    // reported by the client.
    return static_cast<int32_t>(kConnectionPidBase | base);
}

// The batch stores bare sequence numbers so that requests of different kinds fit one array; the
// typed cookie is rebuilt when its reply is due.
xcb_get_property_cookie_t propertyCookie(unsigned sequence) { return xcb_get_property_cookie_t{sequence}; }

// Blocks until the reply is there. No place is given for an error, so a failed request, such as
// one for a destroyed window, shows only as a null reply.
Reply<xcb_get_property_reply_t> propertyReply(const ClientFactReader& s, unsigned sequence) {
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(s.c, propertyCookie(sequence), nullptr));
}

// One fact about a client: its bit, the properties whose change makes it stale (none where the model follows
// it from events), the requests that read it, the decoding of their replies, and its copy into the model.
// Every request of a batch goes out before any reply is collected, and each reply is collected.
struct ClientFact {
    unsigned bit;
    std::array<xcb_atom_t, 2> (*staleAtoms)(const X11Display& s);
    // Fills only the slots of `sent` that this fact uses; decode must read the same slots with the
    // matching reply type.
    void (*request)(ClientFactReader& s, xcb_window_t w, FactRequests& sent);
    void (*decode)(ClientFactReader& s, const FactRequests& sent, ClientInfo& read);
    // Must carry over every member that decode writes: one left out would be read from the server
    // and then lost with the temporary record.
    void (*copy)(ClientInfo& into, const ClientInfo& read);
};

// Both entries are XCB_ATOM_NONE, which staleFactsOf skips, so no property change ever marks these
// facts stale.
constexpr std::array<xcb_atom_t, 2> kFollowedFromEvents{};

// In the order the requests go out.
const ClientFact kClientFacts[] = {
    {fields::kPid, [](const X11Display&) { return kFollowedFromEvents; },
     [](ClientFactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.display.ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1).sequence;
     },
     [](ClientFactReader& s, const FactRequests& sent, ClientInfo& read) {
         const auto v = propertyList<uint32_t>(propertyReply(s, sent[0]).get());
         // A missing or unreadable property falls back to the connection's number, so windows of
         // one connection still group as one application.
         read.properties.pid = v.empty() ? connectionPidOf(s.c, read.window) : static_cast<int32_t>(v.front());
     },
     [](ClientInfo& into, const ClientInfo& read) { into.properties.pid = read.properties.pid; }},
    {fields::kTitle,
     [](const X11Display& s) {
         return std::array<xcb_atom_t, 2>{s.ewmh._NET_WM_NAME, XCB_ATOM_WM_NAME};
     },
     [](ClientFactReader& s, xcb_window_t w, FactRequests& sent) {
         // The length counts 4-byte units, so up to 4096 bytes of the title are fetched.
         sent[0] =
             xcb_get_property(s.c, 0, w, s.display.ewmh._NET_WM_NAME, s.display.ewmh.UTF8_STRING, 0, 1024).sequence;
         // Any type is accepted because older titles come as plain or as compound text; the type
         // in the reply tells the decoder which.
         sent[1] = xcb_get_property(s.c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024).sequence;
     },
     [](ClientFactReader& s, const FactRequests& sent, ClientInfo& read) {
         read.properties.title = propertyText(s.c, propertyReply(s, sent[0]).get(), s.display.ewmh.UTF8_STRING);
         // The reply is collected either way; only a title that is needed is decoded (a compound-text one
         // names its type with a request of its own).
         const auto legacy = propertyReply(s, sent[1]);
         std::string& title = read.properties.title;
         if (title.empty()) title = propertyText(s.c, legacy.get(), s.display.ewmh.UTF8_STRING);
     },
     [](ClientInfo& into, const ClientInfo& read) { into.properties.title = read.properties.title; }},
    // WM_CLASS is set before a window maps; the names of its entry may come later.
    {fields::kClass,
     [](const X11Display& s) {
         // WM_CLASS itself is not listed, so its change alone does not cause a new read; a change
         // of either name listed here reads all three properties again.
         return std::array<xcb_atom_t, 2>{s.gtkApplicationId, s.kdeNetWmDesktopFile};
     },
     [](ClientFactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256).sequence;
         sent[1] = xcb_get_property(s.c, 0, w, s.display.gtkApplicationId, s.display.ewmh.UTF8_STRING, 0, 256).sequence;
         sent[2] =
             xcb_get_property(s.c, 0, w, s.display.kdeNetWmDesktopFile, s.display.ewmh.UTF8_STRING, 0, 256).sequence;
     },
     [](ClientFactReader& s, const FactRequests& sent, ClientInfo& read) {
         const std::string both = propertyText(s.c, propertyReply(s, sent[0]).get(), s.display.ewmh.UTF8_STRING);
         // WM_CLASS holds the instance and then the class, parted by a NUL: "term", NUL,
         // "Terminal" gives instance "term" and class "Terminal". Without a NUL the whole text
         // serves as both.
         const size_t nul = both.find('\0');
         read.properties.instanceName = both.substr(0, nul);
         read.properties.className = nul == std::string::npos ? both : both.substr(nul + 1);
         read.properties.applicationId = propertyText(s.c, propertyReply(s, sent[1]).get(), s.display.ewmh.UTF8_STRING);
         read.properties.desktopFile = propertyText(s.c, propertyReply(s, sent[2]).get(), s.display.ewmh.UTF8_STRING);
     },
     [](ClientInfo& into, const ClientInfo& read) {
         into.properties.instanceName = read.properties.instanceName;
         into.properties.className = read.properties.className;
         into.properties.applicationId = read.properties.applicationId;
         into.properties.desktopFile = read.properties.desktopFile;
     }},
    // The client's geometry here; its parent's in a second batch (readInto).
    {fields::kFrame, [](const X11Display&) { return kFollowedFromEvents; },
     [](ClientFactReader& s, xcb_window_t w, FactRequests& sent) {
         // The tree names the parent, the geometry gives the place within that parent, and the
         // translation gives the place on the root. All three are needed to find where the parent
         // lies without asking about it yet.
         sent[0] = xcb_query_tree(s.c, w).sequence;
         sent[1] = xcb_get_geometry(s.c, w).sequence;
         sent[2] = xcb_translate_coordinates(s.c, w, s.display.root, 0, 0).sequence;
     },
     [](ClientFactReader& s, const FactRequests& sent, ClientInfo& read) {
         Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(s.c, xcb_query_tree_cookie_t{sent[0]}, nullptr));
         Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(s.c, xcb_get_geometry_cookie_t{sent[1]}, nullptr));
         Reply<xcb_translate_coordinates_reply_t> o(
             xcb_translate_coordinates_reply(s.c, xcb_translate_coordinates_cookie_t{sent[2]}, nullptr));
         // A window destroyed in the meantime fails here and leaves the record without a frame.
         // All three replies have been collected by then, so none is left waiting in the
         // connection.
         if (!t || !g || !o) return;
         ClientGeometry& at = read.geometry;
         at.geometrySequence = sent[1];
         at.parent = t->parent;
         // A client directly under the root stands for itself; a reparented one is represented by
         // its immediate parent. Whether that parent is itself under the root is not checked here.
         at.stackedWindow = t->parent == s.display.root ? read.window : t->parent;
         at.offset = Point{double(g->x), double(g->y)};
         at.clientSize = Size{double(g->width), double(g->height)};
         // The translated point lies inside the client's border, so the border is taken off along
         // with the offset: dst_x 105, x 4 and border 1 put the parent's inside at 100.
         at.border = g->border_width;
         // Where the parent's inside lies, until the parent's own geometry is read.
         at.parentOrigin = Point{o->dst_x - g->x - at.border, o->dst_y - g->y - at.border};
         // computeFrame adds this border to the parent's origin. The origin set above is already
         // the inside, so anything but zero would shift the frame.
         at.parentBorder = 0;
         at.frame = Rect();  // computed by the model once the parent is known
     },
     [](ClientInfo& into, const ClientInfo& read) {
         ClientGeometry& to = into.geometry;  // all but the extents, which are facts of their own
         const ClientGeometry& from = read.geometry;
         // A failed read has no frame, and copying that absence clears the model's frame too.
         to.frame = from.frame;
         to.parent = from.parent;
         to.parentOrigin = from.parentOrigin;
         to.parentBorder = from.parentBorder;
         // This size and the nest values below are not set by the decoder above. Whoever fills
         // them must do so in the record before it is copied, or the copy puts starting values
         // over the model's.
         to.parentSize = from.parentSize;
         to.offset = from.offset;
         to.clientSize = from.clientSize;
         to.border = from.border;
         to.nested = from.nested;
         to.nestFrame = from.nestFrame;
         to.nestFrameOrigin = from.nestFrameOrigin;
         to.nestFrameBorder = from.nestFrameBorder;
         to.nestInside = from.nestInside;
         to.nestSequence = from.nestSequence;
         to.stackedWindow = from.stackedWindow;
         to.geometrySequence = from.geometrySequence;
         to.parentSequence = from.parentSequence;
     }},
    {fields::kFrameExtents,
     [](const X11Display& s) {
         return std::array<xcb_atom_t, 2>{s.ewmh._NET_FRAME_EXTENTS, XCB_ATOM_NONE};
     },
     [](ClientFactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.display.ewmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 0, 4).sequence;
     },
     [](ClientFactReader& s, const FactRequests& sent, ClientInfo& read) {
         const auto ext = propertyList<uint32_t>(propertyReply(s, sent[0]).get());
         // The order is left, right, top, bottom, as computeFrame reads it. Anything but exactly
         // four values counts as no extents, which lets computeFrame use the parent as the frame.
         if (ext.size() == 4) read.geometry.extents = {ext[0], ext[1], ext[2], ext[3]};
         read.geometry.extentsSet = ext.size() == 4;
     },
     [](ClientInfo& into, const ClientInfo& read) {
         into.geometry.extents = read.geometry.extents;
         into.geometry.extentsSet = read.geometry.extentsSet;
     }},
    {fields::kMargins,
     [](const X11Display& s) {
         return std::array<xcb_atom_t, 2>{s.gtkFrameExtents, XCB_ATOM_NONE};
     },
     [](ClientFactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.display.gtkFrameExtents, XCB_ATOM_CARDINAL, 0, 4).sequence;
     },
     [](ClientFactReader& s, const FactRequests& sent, ClientInfo& read) {
         const auto m = propertyList<uint32_t>(propertyReply(s, sent[0]).get());
         if (m.size() == 4) read.geometry.margins = {m[0], m[1], m[2], m[3]};
         // The property's presence decides, not its numbers: four zeros still mean that the client
         // draws its own frame.
         read.geometry.drawsOwnFrame = m.size() == 4;
     },
     [](ClientInfo& into, const ClientInfo& read) {
         into.geometry.margins = read.geometry.margins;
         into.geometry.drawsOwnFrame = read.geometry.drawsOwnFrame;
     }},
    {fields::kHints,
     [](const X11Display&) {
         return std::array<xcb_atom_t, 2>{XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_NONE};
     },
     [](ClientFactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_icccm_get_wm_normal_hints(s.c, w).sequence;
         // Counts requests sent, one per window, whether or not a reply with hints follows.
         s.conn.countSizeHintRead();
     },
     [](ClientFactReader& s, const FactRequests& sent, ClientInfo& read) {
         xcb_size_hints_t hints{};
         if (xcb_icccm_get_wm_normal_hints_reply(s.c, propertyCookie(sent[0]), &hints, nullptr))
             read.properties.normalHints = hints;
     },
     [](ClientInfo& into, const ClientInfo& read) { into.properties.normalHints = read.properties.normalHints; }},
    {fields::kState,
     [](const X11Display& s) {
         return std::array<xcb_atom_t, 2>{s.ewmh._NET_WM_STATE, XCB_ATOM_NONE};
     },
     [](ClientFactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.display.ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 0, 64).sequence;
     },
     [](ClientFactReader& s, const FactRequests& sent, ClientInfo& read) {
         read.properties.states = propertyList<xcb_atom_t>(propertyReply(s, sent[0]).get());
         // The flags are only ever turned on here, so a record used twice would keep a state the
         // window has since left. Atoms without a flag remain available in the list.
         for (xcb_atom_t a : read.properties.states) {
             if (a == s.display.ewmh._NET_WM_STATE_HIDDEN) read.properties.hidden = true;
             if (a == s.display.ewmh._NET_WM_STATE_SHADED) read.properties.shaded = true;
             if (a == s.display.ewmh._NET_WM_STATE_FULLSCREEN) read.properties.fullScreen = true;
             // The two directions are separate states; a window may hold just one, and
             // applyClientFacts counts either as held.
             if (a == s.display.ewmh._NET_WM_STATE_MAXIMIZED_VERT) read.properties.maximizedVertically = true;
             if (a == s.display.ewmh._NET_WM_STATE_MAXIMIZED_HORZ) read.properties.maximizedHorizontally = true;
             if (a == s.display.ewmh._NET_WM_STATE_SKIP_TASKBAR) read.properties.skipTaskbar = true;
         }
     },
     [](ClientInfo& into, const ClientInfo& read) {
         into.properties.states = read.properties.states;
         into.properties.hidden = read.properties.hidden;
         into.properties.shaded = read.properties.shaded;
         into.properties.fullScreen = read.properties.fullScreen;
         into.properties.maximizedVertically = read.properties.maximizedVertically;
         into.properties.maximizedHorizontally = read.properties.maximizedHorizontally;
         into.properties.skipTaskbar = read.properties.skipTaskbar;
     }},
    {fields::kType,
     [](const X11Display& s) {
         return std::array<xcb_atom_t, 2>{s.ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_NONE};
     },
     [](ClientFactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.display.ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 0, 32).sequence;
     },
     [](ClientFactReader& s, const FactRequests& sent, ClientInfo& read) {
         read.properties.types = propertyList<xcb_atom_t>(propertyReply(s, sent[0]).get());
         read.properties.dock = namesDock(read.properties.types, s.display.ewmh._NET_WM_WINDOW_TYPE_DOCK);
         // The whole list is searched, so the desktop type counts even when the client names
         // another type before it.
         read.properties.desktopWindow =
             std::ranges::find(read.properties.types, s.display.ewmh._NET_WM_WINDOW_TYPE_DESKTOP) !=
             read.properties.types.end();
     },
     [](ClientInfo& into, const ClientInfo& read) {
         into.properties.types = read.properties.types;
         into.properties.dock = read.properties.dock;
         into.properties.desktopWindow = read.properties.desktopWindow;
     }},
    {fields::kDesktop,
     [](const X11Display& s) {
         return std::array<xcb_atom_t, 2>{s.ewmh._NET_WM_DESKTOP, XCB_ATOM_NONE};
     },
     [](ClientFactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_property(s.c, 0, w, s.display.ewmh._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 0, 1).sequence;
     },
     [](ClientFactReader& s, const FactRequests& sent, ClientInfo& read) {
         const auto v = propertyList<uint32_t>(propertyReply(s, sent[0]).get());
         // A window without the property keeps the record's starting value, which keeps it
         // distinct from a reported desktop 0 only as far as that value differs.
         if (!v.empty()) read.properties.desktop = v.front();
     },
     [](ClientInfo& into, const ClientInfo& read) { into.properties.desktop = read.properties.desktop; }},
    {fields::kTransient,
     [](const X11Display&) {
         return std::array<xcb_atom_t, 2>{XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_NONE};
     },
     [](ClientFactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_icccm_get_wm_transient_for(s.c, w).sequence;
     },
     [](ClientFactReader& s, const FactRequests& sent, ClientInfo& read) {
         xcb_window_t owner = 0;
         // The owner is stored only when the reply holds one, so a window that stops being
         // transient loses its old owner at the next copy.
         if (xcb_icccm_get_wm_transient_for_reply(s.c, propertyCookie(sent[0]), &owner, nullptr))
             read.properties.transientFor = owner;
     },
     [](ClientInfo& into, const ClientInfo& read) { into.properties.transientFor = read.properties.transientFor; }},
    // WM_HINTS and WM_PROTOCOLS: whether the window declines input, and whether it asks for the focus.
    {fields::kFocusHints,
     [](const X11Display& s) {
         return std::array<xcb_atom_t, 2>{XCB_ATOM_WM_HINTS, s.ewmh.WM_PROTOCOLS};
     },
     [](ClientFactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_icccm_get_wm_hints(s.c, w).sequence;
         sent[1] = xcb_get_property(s.c, 0, w, s.display.ewmh.WM_PROTOCOLS, XCB_ATOM_ATOM, 0, 32).sequence;
     },
     [](ClientFactReader& s, const FactRequests& sent, ClientInfo& read) {
         xcb_icccm_wm_hints_t hints{};
         // Input is declined only when the hints exist, their input flag is set and the value is
         // zero. An input value of 0 without the flag means nothing was said, and gives false.
         read.properties.declinesInput = xcb_icccm_get_wm_hints_reply(s.c, propertyCookie(sent[0]), &hints, nullptr) &&
                                         (hints.flags & XCB_ICCCM_WM_HINT_INPUT) && !hints.input;
         const auto protocols = propertyList<xcb_atom_t>(propertyReply(s, sent[1]).get());
         read.properties.asksForFocus =
             std::find(protocols.begin(), protocols.end(), s.display.wmTakeFocus) != protocols.end();
     },
     [](ClientInfo& into, const ClientInfo& read) {
         into.properties.declinesInput = read.properties.declinesInput;
         into.properties.asksForFocus = read.properties.asksForFocus;
     }},
    // Read with the rest as a client is first followed, then kept from its Map/Unmap notices: a window
    // minimized before the program saw it is unmapped from the start.
    {fields::kMapState, [](const X11Display&) { return kFollowedFromEvents; },
     [](ClientFactReader& s, xcb_window_t w, FactRequests& sent) {
         sent[0] = xcb_get_window_attributes(s.c, w).sequence;
     },
     [](ClientFactReader& s, const FactRequests& sent, ClientInfo& read) {
         Reply<xcb_get_window_attributes_reply_t> a(
             xcb_get_window_attributes_reply(s.c, xcb_get_window_attributes_cookie_t{sent[0]}, nullptr));
         // Only a window that is itself unmapped counts. One that is mapped under an unmapped
         // parent does not, nor does one whose reply failed.
         read.unmapped = a && a->map_state == XCB_MAP_STATE_UNMAPPED;
     },
     [](ClientInfo& into, const ClientInfo& read) { into.unmapped = read.unmapped; }},
};

}  // namespace

// Built from the table, so a new row joins a full read without a change here.
unsigned everyClientFact() {
    unsigned all = 0;
    for (const ClientFact& f : kClientFacts) all |= f.bit;
    return all;
}

// Copies the facts `which` of a fresh read into the model.
void applyClientFacts(ClientInfo& into, const ClientInfo& read, unsigned which, xcb_window_t root) {
    for (const ClientFact& f : kClientFacts)
        if (which & f.bit) f.copy(into, read);
    // Clears the bits even where a reply failed, so such a fact is not asked for again until
    // something marks it stale.
    into.stale &= ~which;
    const ClientProperties& p = into.properties;
    const bool held = p.maximizedVertically || p.maximizedHorizontally || p.fullScreen;
    // Keeps the last extents seen while the window was neither maximized nor full screen: after 4,
    // 4, 24, 4, going full screen with 0, 0, 0, 0 leaves the first set here. Both facts must be
    // current, or new extents could be paired with an old state. The test relies on the stale bits
    // having been cleared above, so that facts just read count as current.
    if ((which & (fields::kFrameExtents | fields::kState)) && into.geometry.extentsSet && !held &&
        !(into.stale & (fields::kFrameExtents | fields::kState)))
        into.geometry.extentsUnheld = into.geometry.extents;
    // Must follow the copies: a newly read frame arrives as an empty rectangle, and changed
    // extents or margins move the frame as well.
    computeFrame(into.geometry, root);
}

// The facts a change of this property makes stale.
unsigned staleFactsOf(const X11Display& s, xcb_atom_t atom) {
    // One atom may belong to several facts, so the bits are gathered rather than returned at the
    // first match; an atom no row lists gives 0. The check for XCB_ATOM_NONE keeps unused slots
    // from matching.
    unsigned bits = 0;
    for (const ClientFact& f : kClientFacts)
        for (xcb_atom_t a : f.staleAtoms(s))
            if (a != XCB_ATOM_NONE && a == atom) bits |= f.bit;
    return bits;
}

// Reads `which` of each window, every request first: one round trip for the whole batch. The caller takes in
// the events that came with the replies only after it has stored them, as they may be newer than what the
// replies answered.
std::vector<ClientInfo> readClientFacts(ClientFactReader& s, const std::vector<xcb_window_t>& windows, unsigned which) {
    constexpr size_t kFacts = std::size(kClientFacts);
    std::vector<std::array<FactRequests, kFacts>> sent(windows.size());
    // Sending does not wait for the server. Ten windows read for title and process id make 30
    // requests but a single wait, where asking one by one would wait 30 times.
    for (size_t i = 0; i < windows.size(); ++i)
        for (size_t f = 0; f < kFacts; ++f)
            if (which & kClientFacts[f].bit) kClientFacts[f].request(s, windows[i], sent[i][f]);
    std::vector<ClientInfo> out(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        // Set before decoding, because the process id's fallback and the frame's stacked window
        // are taken from it. Results keep the order of `windows`, and facts outside `which` keep
        // starting values, so only the bits read here should be applied.
        out[i].window = windows[i];
        for (size_t f = 0; f < kFacts; ++f)
            if (which & kClientFacts[f].bit) kClientFacts[f].decode(s, sent[i][f], out[i]);
    }
    return out;
}

}  // namespace qv::x11
