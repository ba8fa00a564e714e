// What the program asks the window manager of its clients: their frames, each written in one request, the
// states that hold a frame left first, activation, iconifying, raising, closing and full screen. Each frame
// write goes into the ledger of those not yet answered (x11_write_ledger.h), which the next read or write of
// the window awaits.

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/x11/x11_client_model.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"

namespace qv::x11 {

namespace {

// How long a read waits for the window manager's answer to a frame write.
constexpr double kConfirmSeconds = 0.25;
// How long a write unanswered stays the frame a read reports: a busy manager answers late, never this late.
constexpr double kForgetSeconds = 5.0;
// How long leaving a maximized or full-screen state waits for the manager's new state and restored frame.
// Every manager answers both, so the wait ends on them; a frame written before them would be undone by the
// restore, or computed with the decorations the held state had, so a busy manager is given longer than a
// plain write's answer.
constexpr double kLeaveStateSeconds = 2.0;

// The client size a window manager gives for one asked for, under the client's normal hints: within its
// minimum and maximum, in whole resize increments above its base size.
uint32_t constrained(uint32_t asked, const std::optional<xcb_size_hints_t>& hints, bool horizontal) {
    if (!hints) return asked;
    const xcb_size_hints_t& h = *hints;
    int64_t v = asked;
    const int64_t minimum = horizontal ? h.min_width : h.min_height, maximum = horizontal ? h.max_width : h.max_height;
    if ((h.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) && v < minimum) v = minimum;
    if ((h.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE) && maximum > 0 && v > maximum) v = maximum;
    const int64_t inc = horizontal ? h.width_inc : h.height_inc;
    if ((h.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC) && inc > 1) {
        const int64_t base = (h.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE)    ? (horizontal ? h.base_width : h.base_height)
                             : (h.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) ? minimum
                                                                          : 0;
        if (v > base) v = base + (v - base) / inc * inc;
    }
    return static_cast<uint32_t>(std::max<int64_t>(1, v));
}

// A frame within a window's resize increments of the one asked for is at that frame: the window came as
// close as its cells allow. Origins must match, since the increments do not move a window.
bool withinIncrements(const Rect& actual, const Rect& asked, Size increments) {
    auto near = [](double a, double b, double step) { return std::fabs(a - b) < std::max(1.0, step); };
    return near(actual.minX(), asked.minX(), 1) && near(actual.minY(), asked.minY(), 1) &&
           near(actual.width(), asked.width(), increments.width) &&
           near(actual.height(), asked.height(), increments.height);
}

// A client's resize increments from its normal hints; 1 × 1 without.
Size resizeIncrements(const ClientInfo& info) {
    const std::optional<xcb_size_hints_t>& hints = info.properties.normalHints;
    if (!hints || !(hints->flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC)) return Size{1, 1};
    return Size{double(std::max(1, hints->width_inc)), double(std::max(1, hints->height_inc))};
}

}  // namespace

bool withinShadow(const Rect& actual, const Rect& asked, const std::array<uint32_t, 4>& shadow) {
    // Within a pixel of either end: the write rounds each edge to one.
    const auto inside = [](double by, uint32_t most) { return by > -1 && by < double(most) + 1; };
    return inside(actual.minX() - asked.minX(), shadow[0]) && inside(asked.maxX() - actual.maxX(), shadow[1]) &&
           inside(actual.minY() - asked.minY(), shadow[2]) && inside(asked.maxY() - actual.maxY(), shadow[3]);
}

std::optional<Rect> frameOnTheWay(const Rect& from, const Rect& to, const std::vector<Rect>& rooms) {
    double dx = 0, dy = 0;
    for (const Rect& room : rooms) {
        if (!room.intersects(to)) continue;
        if (to.minX() == from.minX() && to.maxX() > from.maxX() && to.maxX() > room.maxX()) dx = -1;
        if (to.maxX() == from.maxX() && to.minX() < from.minX() && to.minX() < room.minX()) dx = 1;
        if (to.minY() == from.minY() && to.maxY() > from.maxY() && to.maxY() > room.maxY()) dy = -1;
        if (to.maxY() == from.maxY() && to.minY() < from.minY() && to.minY() < room.minY()) dy = 1;
    }
    if (dx == 0 && dy == 0) return std::nullopt;
    return to.offsetBy(dx, dy);
}

std::optional<Rect> X11ClientModel::programFrame(xcb_window_t w) const {
    const auto it = known_.find(w);
    if (it == known_.end() || !it->second.geometry.frame) return std::nullopt;
    return rankedFrame(w, *it->second.geometry.frame);
}

Rect X11ClientModel::rankedFrame(xcb_window_t w, const Rect& base) const {
    if (const std::optional<Rect> held = handOver_.heldFrame(w)) return *held;
    if (const std::optional<Rect> inFlight = ledger_.unansweredFrame(w)) return *inFlight;
    const auto it = known_.find(w);
    if (it == known_.end() || !it->second.requestedFrame) return base;
    const ClientInfo& info = it->second;
    const Rect& asked = *info.requestedFrame;
    const bool there =
        withinIncrements(base, asked, resizeIncrements(info)) || withinShadow(base, asked, info.geometry.shadow());
    return there ? asked : base;
}

bool X11ClientModel::leaveHeldStates(xcb_window_t w, const ClientInfo& state) {
    const bool maximized = state.properties.maximizedVertically || state.properties.maximizedHorizontally;
    if (!maximized && !state.properties.fullScreen) return false;
    // Extents other than the window had before it was held: the manager gives the decorations back, and
    // a write computed before their extents come would be off by them (openbox under load sent them well
    // after the restored frame). Where nothing says so, a manager that keeps its extents is not waited for.
    const ClientGeometry& g = state.geometry;
    const bool extentsComeBack = g.extentsUnheld && g.extentsSet && *g.extentsUnheld != g.extents;
    xcb_ewmh_connection_t& ewmh = display_.ewmh;
    if (maximized)
        xcb_ewmh_request_change_wm_state(&ewmh, display_.screenNumber, w, XCB_EWMH_WM_STATE_REMOVE,
                                         ewmh._NET_WM_STATE_MAXIMIZED_VERT, ewmh._NET_WM_STATE_MAXIMIZED_HORZ,
                                         XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    if (state.properties.fullScreen)
        xcb_ewmh_request_change_wm_state(&ewmh, display_.screenNumber, w, XCB_EWMH_WM_STATE_REMOVE,
                                         ewmh._NET_WM_STATE_FULLSCREEN, 0, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    // The manager answers with the new state and the frame it restores, in either order; a frame written
    // before that restore would be undone by it.
    const xcb_atom_t stateAtom = ewmh._NET_WM_STATE;
    const xcb_atom_t extentsAtom = ewmh._NET_FRAME_EXTENTS;
    bool stateSeen = false, frameSeen = false, extentsSeen = false;
    const auto watch = [&](const xcb_generic_event_t* e) {
        const uint8_t type = e->response_type & 0x7F;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            stateSeen = stateSeen || (p->window == w && p->atom == stateAtom);
            extentsSeen = extentsSeen || (p->window == w && p->atom == extentsAtom);
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            frameSeen = frameSeen || reinterpret_cast<const xcb_configure_notify_event_t*>(e)->window == w;
        }
    };
    conn_.waitForEvent(kLeaveStateSeconds, [&](const xcb_generic_event_t* e) {
        watch(e);
        return stateSeen && frameSeen;
    });
    // A manager that draws a held window without its borders gives them back with new extents, which may
    // come after the restored frame: a write computed before them would be off by the borders. One that
    // keeps its extents sends none, so where the extents are not known to come back this wait is short.
    if (stateSeen && frameSeen && !extentsSeen)
        conn_.waitForEvent(extentsComeBack ? kLeaveStateSeconds : kConfirmSeconds, [&](const xcb_generic_event_t* e) {
            watch(e);
            return extentsSeen;
        });
    // Whatever arrived, the states, the frame and its extents are read again before the write: a notice of
    // the restored frame's parent may still be on its way.
    if (auto it = known_.find(w); it != known_.end())
        it->second.stale |= fields::kState | fields::kFrame | fields::kExtents;
    return true;
}

FrameWrite X11ClientModel::writeFrame(xcb_window_t w, std::optional<Point> origin, std::optional<Size> size,
                                      bool anySize) {
    // The model holds the frame, its extents, the border and the states: the write itself is the one
    // request. The size hints are the model's too, even where the client has set them again since: they
    // only say where the manager is expected to put the window, and its answer says where it did.
    if (isClient(w) && handOver_.holdsFrame(w)) {
        // Between two window managers: the frame it is given back once the next one has it.
        handOver_.moveHeldFrame(w, origin, size);
        return FrameWrite::kHeld;
    }
    fetchStale(w, fields::kFrame | fields::kExtents | fields::kState);
    if (!isClient(w) || !known_[w].geometry.frame) return FrameWrite::kNoWindow;
    // A maximized or full-screen window keeps the manager's frame whatever it is asked: it leaves those
    // states first, and its decorations may come back with that.
    if (leaveHeldStates(w, known_[w])) {
        fetchStale(w, fields::kFrame | fields::kExtents | fields::kState);
        if (!isClient(w) || !known_[w].geometry.frame) return FrameWrite::kNoWindow;
    }
    const ClientInfo& info = known_[w];
    const Rect actual = *info.geometry.frame;
    const Rect current = *programFrame(w);
    const Rect target(origin ? *origin : current.origin, size ? *size : current.size);
    if (target == current) return FrameWrite::kAlreadyThere;
    // The request names the client's size, the outer frame less the decorations; with north-west gravity
    // its position is where the frame's top-left corner goes. Position and size go together whatever was
    // asked: a manager that keeps windows on screen clamps a position against the size it has, and one
    // that is asked only a position takes the size it is not given from its frame instead of the client.
    // What is not asked stays as the window really has it, not as it was reported; but where a write of
    // the program's is still on its way, as that write leaves it: the manager takes the requests in order,
    // and one that has not yet answered a size would otherwise be asked next for the old size with a new
    // position (or the old position with a new size), undoing the write before it.
    // A client that draws its own shadow has it inside its window: the client is that much larger than the
    // frame (the decorations less than none), and its corner lies that far out of the frame's.
    const double decorationsWidth = actual.width() - info.geometry.clientSize.width;
    const double decorationsHeight = actual.height() - info.geometry.clientSize.height;
    const double marginLeft = info.geometry.shadow()[0], marginTop = info.geometry.shadow()[2];
    const std::optional<Rect> onItsWay = ledger_.unansweredFrame(w);
    const Rect before = onItsWay ? *onItsWay : actual;
    const Point at = origin ? target.origin : before.origin;
    // Edges round to the nearest pixel, halves upward. A frame on half pixels (a layout's rows in a work
    // area of an odd height) then ends where its far edge rounds to: its size rounded on its own would carry
    // it a pixel past its neighbour, or the screen. A size asked alone keeps to the origin the program has
    // for the window, which may lie on a half pixel too.
    const auto edge = [](double v) { return static_cast<int32_t>(std::floor(v + 0.5)); };
    const int32_t x = edge(at.x - marginLeft);
    const int32_t y = edge(at.y - marginTop);
    const auto clientLength = [&](double start, double frameLength, double decorations) {
        const double length = edge(start + frameLength) - edge(start);
        return static_cast<uint32_t>(std::max(1L, std::lround(length - decorations)));
    };
    const uint32_t width = clientLength(target.minX(), size ? target.width() : before.width(), decorationsWidth);
    const uint32_t height = clientLength(target.minY(), size ? target.height() : before.height(), decorationsHeight);
    // What the window manager would make of it: a request that cannot change the frame is not sent.
    const Size expectedClient = anySize ? Size{double(width), double(height)}
                                        : Size{double(constrained(width, info.properties.normalHints, true)),
                                               double(constrained(height, info.properties.normalHints, false))};
    const Rect expected(Point{x + marginLeft, y + marginTop},
                        Size{expectedClient.width + decorationsWidth, expectedClient.height + decorationsHeight});
    if (expected == before) {
        // As close as the window's resize increments let it come: it is there.
        known_[w].requestedFrame = target;
        return FrameWrite::kAlreadyThere;
    }
    const auto flags = static_cast<xcb_ewmh_moveresize_window_opt_flags_t>(
        XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y | XCB_EWMH_MOVERESIZE_WINDOW_WIDTH |
        XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT);
    ledger_.dropExpired({});
    // The manager's notice names the client's corner outside its border.
    const std::array<uint32_t, 4>& extents = info.geometry.extents;
    const auto send = [&](int32_t toX, int32_t toY) {
        const Rect frame = expected.offsetBy(toX - x, toY - y);
        const xcb_void_cookie_t request = xcb_ewmh_request_moveresize_window(
            &display_.ewmh, display_.screenNumber, w, XCB_GRAVITY_NORTH_WEST, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, flags,
            static_cast<uint32_t>(toX), static_cast<uint32_t>(toY), width, height);
        conn_.countFrameWrite();
        // Confirmed once the model, which takes in each notice as it arrives, shows that frame (confirmWrites);
        // the next read or write of the window waits for that, not this call.
        const Rect client(toX + extents[0], toY + extents[2], expectedClient.width, expectedClient.height);
        const double now = X11Connection::now();
        ledger_.record(w, {request.sequence, frame, client, frame.size != actual.size, now + kConfirmSeconds,
                           now + kForgetSeconds});
    };
    // The outer frames as the manager keeps them inside the work area: what shows, with the shadow around it.
    const auto outer = [&](const Rect& shown) {
        const std::array<uint32_t, 4> s = info.geometry.shadow();
        return Rect(shown.minX() - s[0], shown.minY() - s[2], shown.width() + s[0] + s[1],
                    shown.height() + s[2] + s[3]);
    };
    if (rooms_)
        if (const std::optional<Rect> aside = frameOnTheWay(outer(before), outer(expected), rooms_()))
            send(x + static_cast<int32_t>(aside->minX() - outer(expected).minX()),
                 y + static_cast<int32_t>(aside->minY() - outer(expected).minY()));
    send(x, y);
    known_[w].requestedFrame = target;
    conn_.flush();
    return FrameWrite::kSent;
}

void X11ClientModel::activateWindow(xcb_window_t w) {
    xcb_ewmh_request_change_active_window(&display_.ewmh, display_.screenNumber, w, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                          XCB_CURRENT_TIME, XCB_NONE);
    conn_.flush();
}

void X11ClientModel::iconify(xcb_window_t w) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = display_.wmChangeState;
    m.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
    xcb_send_event(c_, 0, display_.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    conn_.flush();
}

void X11ClientModel::raise(xcb_window_t w) {
    xcb_ewmh_request_restack_window(&display_.ewmh, display_.screenNumber, w, XCB_NONE, XCB_STACK_MODE_ABOVE);
    conn_.flush();
}

void X11ClientModel::closeWindows(const std::vector<xcb_window_t>& windows) {
    for (xcb_window_t w : windows)
        xcb_ewmh_request_close_window(&display_.ewmh, display_.screenNumber, w, XCB_CURRENT_TIME,
                                      XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    conn_.flush();
}

void X11ClientModel::setFullScreen(xcb_window_t w, bool fullScreen) {
    xcb_ewmh_request_change_wm_state(&display_.ewmh, display_.screenNumber, w,
                                     fullScreen ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                     display_.ewmh._NET_WM_STATE_FULLSCREEN, 0, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    conn_.flush();
}

void X11ClientModel::confirmWrites(const xcb_generic_event_t* e) {
    if (ledger_.empty()) return;
    ledger_.confirm(e, [this](xcb_window_t w) -> std::optional<std::pair<Rect, Size>> {
        const auto it = known_.find(w);
        if (it == known_.end() || !it->second.geometry.frame) return std::nullopt;
        return std::pair{*it->second.geometry.frame, it->second.geometry.clientSize};
    });
}

}  // namespace qv::x11
