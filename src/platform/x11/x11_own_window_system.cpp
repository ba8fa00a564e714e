/*
 * Tells the window manager about the program's own windows, and asks the X server about docks, the
 * compositing manager and the system tray, over the connection the toolkit opened. Most of it
 * writes window properties whose names atoms() turns into numbers and remembers. selectionEvents()
 * adds the XFixes event number that the two selection watches are started with. A null connection
 * makes the entry points do nothing or answer empty, while atoms() and selectionEvents() rely on
 * their callers to have checked. Property writes mostly stay in xcb's buffer until flush(), or a
 * wait for a reply, sends them.
 */
#include "platform/x11/x11_own_window_system.h"

#include <xcb/xcb_icccm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/shared/text_encoding.h"
#include "platform/x11/x11_client_info.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_key_mapping_history.h"
#include "platform/x11/x11_selection_watch.h"
#include "platform/x11/x11_shared_memory_pane.h"
#include "platform/x11/x11_struts.h"
#include "platform/x11/x11_system_tray.h"

namespace qv::x11 {

// The connection is borrowed: the destructor does not close it. It may be null, which the methods
// take as having no X server to talk to.
X11OwnWindowSystem::X11OwnWindowSystem(xcb_connection_t* toolkit) : c_(toolkit) {}

// Takes itself out only while it is still the installed one, so that another installed since stays
// in place.
X11OwnWindowSystem::~X11OwnWindowSystem() {
    if (&ownWindowSystem() == this) installOwnWindowSystem(nullptr);
}

// Gives the atoms in the order of the names, XCB_ATOM_NONE for one the server did not answer. All
// requests go out before the first reply is awaited, so several new names cost one round trip, and
// known ones none.
std::vector<xcb_atom_t> X11OwnWindowSystem::atoms(std::initializer_list<const char*> names) {
    // One entry for each name, empty where the atom is already known, so that the second pass can
    // match cookies to names by position alone.
    std::vector<std::optional<xcb_intern_atom_cookie_t>> asked;
    for (const char* name : names) {
        if (atoms_.contains(name)) asked.emplace_back();
        else asked.emplace_back(xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name));
    }
    std::vector<xcb_atom_t> out;
    auto cookie = asked.begin();
    for (const char* name : names) {
        const std::optional<xcb_intern_atom_cookie_t> mine = *cookie++;
        if (!mine) {
            out.push_back(atoms_.at(name));
            continue;
        }
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, *mine, nullptr));
        out.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
        // A failed request is not remembered: the name is asked again at the next call.
        if (out.back() != XCB_ATOM_NONE) atoms_.emplace(name, out.back());
    }
    return out;
}

void X11OwnWindowSystem::flush() {
    if (c_) xcb_flush(c_);
}

// Meant for a window not yet mapped: a manager reads the state as it takes the window in, and from
// then on keeps the property itself.
void X11OwnWindowSystem::leaveOutOfTaskBars(uint32_t window) {
    if (!c_) return;
    const std::vector<xcb_atom_t> a =
        atoms({"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    // All three or nothing: a missing atom would otherwise go into the property as a zero.
    if (std::ranges::count(a, xcb_atom_t{XCB_ATOM_NONE}) > 0) return;
    // The toolkit adds its own states to these.
    const xcb_atom_t skip[2] = {a[1], a[2]};
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, a[0], XCB_ATOM_ATOM, 32, 2, skip);
}

// Fixes the window's size by naming the same width and height as least and greatest: a frame of
// 300 by 40 leaves a manager that heeds the hints no other size to offer.
void X11OwnWindowSystem::keepSize(uint32_t window, const PixelRect& frame) {
    if (!c_ || frame.width <= 0 || frame.height <= 0) return;
    // Starts with no flags set; each setter below adds the flag for its own fields, and the
    // manager ignores the rest.
    xcb_size_hints_t hints{};
    // Placed by the program, its outer corner where it says (as the toolkit is told to say as it maps it:
    // nameOuterCornerAtMap): with no frame of the manager's, the window's own corner.
    xcb_icccm_size_hints_set_position(&hints, 1, frame.x, frame.y);
    xcb_icccm_size_hints_set_size(&hints, 1, frame.width, frame.height);
    xcb_icccm_size_hints_set_min_size(&hints, frame.width, frame.height);
    xcb_icccm_size_hints_set_max_size(&hints, frame.width, frame.height);
    xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_NORTH_WEST);
    xcb_icccm_set_wm_normal_hints(c_, window, &hints);
}

// For a window the manager has framed, the server hands this request to the manager, which may
// choose another place. Empty sizes are dropped here because the server refuses a width or height
// of zero.
void X11OwnWindowSystem::askToPlace(uint32_t window, const PixelRect& frame) {
    if (!c_ || !window || frame.width <= 0 || frame.height <= 0) return;
    // A negative place survives the cast: -5 goes as 0xFFFFFFFB, and the server reads the low 16
    // bits as a signed number, -5 again.
    const uint32_t values[] = {static_cast<uint32_t>(frame.x), static_cast<uint32_t>(frame.y),
                               static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height)};
    xcb_configure_window(c_, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c_);
}

void X11OwnWindowSystem::nameWindow(uint32_t window, std::string_view title) {
    if (!c_ || !window) return;
    // STRING is Latin-1 (ICCCM): the characters up to U+00FF are its bytes. Any other character and the
    // UTF-8 type, which the managers and pagers of today read.
    std::string latin1;
    // Text that is not valid UTF-8 skips the loop, which may therefore count on a lead byte being
    // followed by its continuation.
    bool fits = isValidUtf8(title);
    for (size_t i = 0; fits && i < title.size(); ++i) {
        const auto byte = static_cast<unsigned char>(title[i]);
        if (byte < 0x80) {
            latin1.push_back(static_cast<char>(byte));
        } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < title.size()) {
            // The lead byte gives the top two bits and the next one the low six: C3 A9 becomes C0
            // | 29 = E9, é. The index steps over the second byte here.
            latin1.push_back(static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(title[++i]) & 0x3F)));
        } else {
            // A lead byte above C3 means a character past U+00FF, such as C5 82 for ł: the loop
            // ends and the partly filled latin1 is not used.
            fits = false;
        }
    }
    if (fits) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(latin1.size()), latin1.data());
        return;
    }
    const xcb_atom_t utf8 = atoms({"UTF8_STRING"})[0];
    if (utf8 == XCB_ATOM_NONE) return;
    // Invalid text also ends up here, so it passes through validUtf8() before it is sent under the
    // UTF-8 type.
    const std::string text = validUtf8(title);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, utf8, 8,
                        static_cast<uint32_t>(text.size()), text.data());
}

// True says that the dock type was requested, not that a manager honours it; a missing desktop
// atom does not make it false.
bool X11OwnWindowSystem::makeDock(uint32_t window) {
    if (!c_) return false;
    const std::vector<xcb_atom_t> a = atoms({"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_DESKTOP"});
    if (a[0] == XCB_ATOM_NONE || a[1] == XCB_ATOM_NONE) return false;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, a[0], XCB_ATOM_ATOM, 32, 1, &a[1]);
    // On every desktop, as a panel is: openbox, fluxbox and jwm put a dock on the current one only, and its
    // band then holds there alone.
    if (a[2] != XCB_ATOM_NONE)
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, a[2], XCB_ATOM_CARDINAL, 32, 1, &kEveryDesktop);
    return true;
}

// Both the partial band and the plain one: a manager that reads only the plain one still keeps its place.
void X11OwnWindowSystem::reserveTopBand(uint32_t window, uint32_t bottom, uint32_t left, uint32_t right) {
    if (!c_) return;
    const std::vector<xcb_atom_t> a = atoms({"_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"});
    // The sides come as left, right, top, bottom, then a start and an end for each in that order,
    // so the top's span sits at 8 and 9. A bar 30 high across a 1920 wide screen has bottom 30,
    // left 0 and right 1919, the end being inclusive.
    const uint32_t partial[12] = {0, 0, bottom, 0, 0, 0, 0, 0, left, right, 0, 0};
    const uint32_t plain[4] = {0, 0, bottom, 0};
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, a[0], XCB_ATOM_CARDINAL, 32, 12, partial);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, a[1], XCB_ATOM_CARDINAL, 32, 4, plain);
    xcb_flush(c_);
}

// Reads the listed windows, keeps the docks whose bands hold on the current desktop, and turns
// each reserved side into a rectangle in root coordinates.
std::vector<PixelRect> X11OwnWindowSystem::dockBands() {
    if (!c_) return {};
    const std::vector<xcb_atom_t> a =
        atoms({"_NET_CLIENT_LIST", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_STRUT_PARTIAL",
               "_NET_WM_STRUT", "_NET_CURRENT_DESKTOP", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_DESKTOP"});
    // Without the first five atoms neither a dock nor its band can be told; the other four only
    // narrow down which docks count.
    if (std::find(a.begin(), a.begin() + 5, xcb_atom_t{XCB_ATOM_NONE}) != a.begin() + 5) return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const auto listCookie = xcb_get_property(c_, 0, screen->root, a[0], XCB_ATOM_WINDOW, 0, 4096);
    const auto currentCookie = xcb_get_property(c_, 0, screen->root, a[5], XCB_ATOM_CARDINAL, 0, 1);
    const Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(c_, listCookie, nullptr));
    const Reply<xcb_get_property_reply_t> current(xcb_get_property_reply(c_, currentCookie, nullptr));
    const auto currentDesktop = propertyList<uint32_t>(current.get());
    struct Asked {
        xcb_get_property_cookie_t type, state, desktop, partial, plain;
    };
    std::vector<Asked> asked;
    // Everything is asked of all windows before any reply is read, so the wait does not grow by a
    // round trip for each window.
    for (const xcb_window_t w : propertyList<xcb_window_t>(list.get()))
        asked.push_back({xcb_get_property(c_, 0, w, a[1], XCB_ATOM_ATOM, 0, 16),
                         xcb_get_property(c_, 0, w, a[6], XCB_ATOM_ATOM, 0, 64),
                         xcb_get_property(c_, 0, w, a[8], XCB_ATOM_CARDINAL, 0, 1),
                         xcb_get_property(c_, 0, w, a[3], XCB_ATOM_CARDINAL, 0, 12),
                         xcb_get_property(c_, 0, w, a[4], XCB_ATOM_CARDINAL, 0, 4)});
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    std::vector<PixelRect> bands;
    for (const Asked& k : asked) {
        // All five replies are taken before the first test can skip the window: one left unread
        // would stay queued in xcb.
        const Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(c_, k.type, nullptr));
        const Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(c_, k.state, nullptr));
        const Reply<xcb_get_property_reply_t> desktop(xcb_get_property_reply(c_, k.desktop, nullptr));
        const Reply<xcb_get_property_reply_t> partial(xcb_get_property_reply(c_, k.partial, nullptr));
        const Reply<xcb_get_property_reply_t> plain(xcb_get_property_reply(c_, k.plain, nullptr));
        if (!namesDock(propertyList<xcb_atom_t>(type.get()), a[2])) continue;
        const auto states = propertyList<xcb_atom_t>(state.get());
        const auto on = propertyList<uint32_t>(desktop.get());
        const bool hidden = a[7] != XCB_ATOM_NONE && std::ranges::count(states, a[7]) > 0;
        // A dock that names no desktop counts as being on every one, and an untold current desktop
        // as the first, 0.
        if (!strutHolds(hidden, on.empty() ? kEveryDesktop : on.front(),
                        currentDesktop.empty() ? 0 : currentDesktop.front()))
            continue;
        const auto s =
            strutOf(propertyList<uint32_t>(partial.get()), propertyList<uint32_t>(plain.get()), width, height);
        if (!s) continue;
        // Both ends belong to the band, hence the one added: 0 to 1919 is 1920 pixels.
        const auto span = [](double from, double to) { return static_cast<int>(to) - static_cast<int>(from) + 1; };
        const auto side = [](double v) { return static_cast<int>(v); };
        const Strut& b = *s;
        // A dock may reserve several sides and then gives several bands. The right and bottom ones
        // are measured from the far edge: 40 on the right of a 1920 wide screen starts at x 1880.
        if (b[0] > 0) bands.push_back({0, side(b[4]), side(b[0]), span(b[4], b[5])});
        if (b[1] > 0) bands.push_back({width - side(b[1]), side(b[6]), side(b[1]), span(b[6], b[7])});
        if (b[2] > 0) bands.push_back({side(b[8]), 0, span(b[8], b[9]), side(b[2])});
        if (b[3] > 0) bands.push_back({side(b[10]), height - side(b[3]), span(b[10], b[11]), side(b[3])});
    }
    return bands;
}

// Fills `atoms` whether or not XFixes is there, so callers may index it either way; only the event
// number is missing without the extension.
std::optional<uint8_t> X11OwnWindowSystem::selectionEvents(std::initializer_list<const char*> names,
                                                           std::vector<xcb_atom_t>& atoms) {
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) {
        atoms = this->atoms(names);
        return std::nullopt;
    }
    // The extension's version is told once a connection, and asked with the names: one wait for all.
    std::optional<xcb_xfixes_query_version_cookie_t> version;
    // A client must state its XFixes version before it uses other requests of the extension.
    if (!xfixesVersionTold_) version = xcb_xfixes_query_version(c_, 5, 0);
    atoms = this->atoms(names);
    // The answer itself is not used, but it is collected and freed so that it does not stay queued
    // in xcb.
    if (version) std::free(xcb_xfixes_query_version_reply(c_, *version, nullptr));
    xfixesVersionTold_ = true;
    // The server assigns the extension's first event number, so the sum holds for this
    // connection's server only.
    return static_cast<uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
}

std::unique_ptr<CompositorWatch> X11OwnWindowSystem::watchCompositor() {
    if (!c_) return nullptr;
    auto watch = std::make_unique<X11CompositorWatch>(c_);
    // Without XFixes the watch hears of no compositing manager.
    std::vector<xcb_atom_t> a;
    const std::optional<uint8_t> notify = selectionEvents({"_NET_WM_CM_S0", "_KDE_NET_WM_BLUR_BEHIND_REGION"}, a);
    if (notify && a[0] != XCB_ATOM_NONE) watch->start(a[0], *notify, a[1]);
    else watch->followBlurOnly(a[1]);
    return watch;
}

void X11OwnWindowSystem::blurBehind(uint32_t window, const std::vector<PixelRect>& region) {
    if (!c_ || !window) return;
    const xcb_atom_t request = atoms({"_KDE_NET_WM_BLUR_BEHIND_REGION"})[0];
    if (request == XCB_ATOM_NONE) return;
    // An empty region withdraws the request by removing the property.
    if (region.empty()) {
        xcb_delete_property(c_, window, request);
        return;
    }
    // Each rectangle as x, y, width and height.
    std::vector<uint32_t> values;
    values.reserve(region.size() * 4);
    for (const PixelRect& r : region) {
        if (r.width <= 0 || r.height <= 0) continue;
        values.insert(values.end(), {uint32_t(r.x), uint32_t(r.y), uint32_t(r.width), uint32_t(r.height)});
    }
    // The length counts 32-bit values, not rectangles: two rectangles make eight.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, request, XCB_ATOM_CARDINAL, 32,
                        static_cast<uint32_t>(values.size()), values.data());
}

std::unique_ptr<SystemTrayWatch> X11OwnWindowSystem::watchSystemTray(std::function<void()> changed) {
    if (!c_) return nullptr;
    std::vector<xcb_atom_t> a;
    const std::optional<uint8_t> notify = selectionEvents({"_NET_SYSTEM_TRAY_S0", "_NET_SYSTEM_TRAY_COLORS"}, a);
    // The watch is made without XFixes too, and is then given no event number.
    return std::make_unique<X11SystemTrayWatch>(c_, a[0], a[1], notify, std::move(changed));
}

// A pane's parent is one of the toolkit's windows: none where those are not on the server.
std::unique_ptr<SharedMemoryPane> X11OwnWindowSystem::openSharedMemoryPane() {
    // The connection is not passed on: it only shows here that the toolkit's windows are on an X
    // server.
    return c_ ? X11SharedMemoryPane::open() : nullptr;
}

std::unique_ptr<KeyMappingHistory> X11OwnWindowSystem::keyMappingHistory() {
    return c_ ? X11KeyMappingHistory::open(nullptr) : nullptr;
}

}  // namespace qv::x11
