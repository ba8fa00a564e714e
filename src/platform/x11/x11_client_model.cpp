// The model of the managed windows: what each client is, where its frame is, its states and hints, kept
// current from the notices the server sends the program anyway, so that reading a window costs nothing. The
// server is asked only when a client appears, when a property changed (the changed ones, for every client
// at once, when they are next needed) and for the pointer once per action.

#include <xcb/xcb_icccm.h>
#include <xcb/xinput.h>

#include "platform/run_loop.h"
#include "platform/x11/x11_state.h"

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

// Copies the fields `which` of a fresh read into the model.
void apply(ClientInfo& into, const ClientInfo& read, unsigned which, xcb_window_t root) {
    if (which & fields::kPid) into.pid = read.pid;
    if (which & fields::kTitle) into.title = read.title;
    if (which & fields::kClass) {
        into.instanceName = read.instanceName;
        into.className = read.className;
    }
    if (which & fields::kFrame) {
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
    }
    if (which & fields::kState) {
        into.states = read.states;
        into.hidden = read.hidden;
        into.fullScreen = read.fullScreen;
        into.maximizedVertically = read.maximizedVertically;
        into.maximizedHorizontally = read.maximizedHorizontally;
        into.skipTaskbar = read.skipTaskbar;
    }
    if (which & fields::kType) into.types = read.types;
    if (which & fields::kDesktop) into.desktop = read.desktop;
    if (which & fields::kExtents) {
        into.extents = read.extents;
        into.extentsSet = read.extentsSet;
    }
    if (which & fields::kHints) into.normalHints = read.normalHints;
    if (which & fields::kTransient) into.transientFor = read.transientFor;
    if (which & fields::kFocusHints) into.takesFocus = read.takesFocus;
    into.stale &= ~which;
    computeFrame(into, root);
}

// Whether a notice was sent before the server answered a read (the sequence numbers wrap).
bool olderThanRead(const xcb_generic_event_t* event, uint32_t readSequence) {
    return static_cast<int32_t>(event->full_sequence - readSequence) < 0;
}

unsigned staleFieldOf(const X11State& s, xcb_atom_t atom) {
    const xcb_ewmh_connection_t& m = s.ewmh;
    if (atom == m._NET_FRAME_EXTENTS) return fields::kExtents;
    if (atom == m._NET_WM_STATE) return fields::kState;
    if (atom == XCB_ATOM_WM_NORMAL_HINTS) return fields::kHints;
    if (atom == XCB_ATOM_WM_TRANSIENT_FOR) return fields::kTransient;
    if (atom == XCB_ATOM_WM_HINTS || atom == m.WM_PROTOCOLS) return fields::kFocusHints;
    if (atom == m._NET_WM_NAME || atom == XCB_ATOM_WM_NAME) return fields::kTitle;
    if (atom == m._NET_WM_WINDOW_TYPE) return fields::kType;
    if (atom == m._NET_WM_DESKTOP) return fields::kDesktop;
    return 0;
}

// Reads `which` of each window in one batch, then the parents found in a second, and takes both into the
// model (creating the record of a window it does not know yet).
void readInto(X11State& s, const std::vector<xcb_window_t>& windows, unsigned which) {
    if (windows.empty()) return;
    std::vector<ClientInfo> read = s.readClients(windows, which);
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
    readInto(*this, fresh, fields::kAll);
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
            if (auto it = known.find(e->window); it != known.end()) it->second.stale |= staleFieldOf(*this, e->atom);
            return;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            // The state is the one before the event: a modifier key's own bit changes with it.
            const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(event);
            keysDown[e->detail] = type == XCB_KEY_PRESS;
            notePointer(Point{double(e->root_x), double(e->root_y)}, stateAfterKey(e->detail, e->state, type == XCB_KEY_PRESS));
            return;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            // The state is the one before the event; the button's own bit changes with it.
            const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
            const uint16_t bit = e->detail >= 1 && e->detail <= 5 ? uint16_t(XCB_BUTTON_MASK_1 << (e->detail - 1)) : 0;
            const uint16_t mask = type == XCB_BUTTON_PRESS ? uint16_t(e->state | bit) : uint16_t(e->state & ~bit);
            notePointer(Point{double(e->root_x), double(e->root_y)}, mask);
            return;
        }
        case XCB_MOTION_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
            notePointer(Point{double(e->root_x), double(e->root_y)}, e->state);
            return;
        }
        case XCB_GE_GENERIC: {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (!xinputOpcode || ge->extension != xinputOpcode) return;
            // While the program's grab is active its core events report the pointer; otherwise a raw motion
            // says the pointer moved, and the next read asks again. A key or a button changes no more than
            // the modifiers and buttons, which follow from the last answer: a chord of several keys costs
            // one query, not one per key.
            switch (ge->event_type) {
                case XCB_INPUT_RAW_KEY_PRESS:
                case XCB_INPUT_RAW_KEY_RELEASE: {
                    const auto* k = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
                    const bool press = ge->event_type == XCB_INPUT_RAW_KEY_PRESS;
                    const auto keycode = static_cast<xcb_keycode_t>(k->detail);
                    keysDown[keycode] = press;
                    if (pointer) pointer->mask = stateAfterKey(keycode, pointer->mask, press);
                    return;
                }
                case XCB_INPUT_RAW_BUTTON_PRESS:
                case XCB_INPUT_RAW_BUTTON_RELEASE: {
                    const auto* b = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
                    if (!pointer || b->detail < 1 || b->detail > 5) return;
                    const auto bit = static_cast<uint16_t>(XCB_BUTTON_MASK_1 << (b->detail - 1));
                    pointer->mask = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS ? uint16_t(pointer->mask | bit)
                                                                                 : uint16_t(pointer->mask & ~bit);
                    return;
                }
                case XCB_INPUT_RAW_MOTION:
                    if (!grabbedButton) pointer.reset();
                    return;
                default: pointer.reset(); return;
            }
        }
        default: return;
    }
}

X11State::PointerState X11State::pointerNow() {
    if (!pointer) {
        Reply<xcb_query_pointer_reply_t> r(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
        ++pointerQueries;
        postDrain();
        if (!r) return {};
        notePointer(Point{double(r->root_x), double(r->root_y)}, r->mask);
    }
    return *pointer;
}

void X11State::notePointer(Point rootPoint, uint16_t mask) {
    pointer = PointerState{rootPoint, mask};
    if (xiSelected || pointerExpiryPosted) return;
    // Nothing would tell of the next move: the answer holds for this turn only.
    pointerExpiryPosted = true;
    lifetime.post(loop, [this] {
        pointerExpiryPosted = false;
        if (!xiSelected) pointer.reset();
    });
}

Reply<xcb_generic_event_t> X11State::nextEvent() {
    if (!queued.empty()) {
        Reply<xcb_generic_event_t> e = std::move(queued.front());
        queued.pop_front();
        return e;
    }
    Reply<xcb_generic_event_t> e(xcb_poll_for_event(c));
    if (e) {
        absorb(e.get());
        confirmWrites(e.get());
    }
    return e;
}

}  // namespace qv::x11

