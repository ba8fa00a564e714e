#include "platform/x11/x11_system_tray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/x11/x11_connection.h"

namespace qv::x11 {

namespace {

// Sixteen bits a channel, from the eight of a pixel.
uint16_t deep(long channel) { return static_cast<uint16_t>(channel * 0x101); }

// The mean of the four corners of a window's pixels (32-bit words, in the server's byte order), a fifth of
// its shorter side wide each.
TrayColor cornersOf(const uint8_t* data, int width, int height, bool msbFirst) {
    const int corner = std::max(1, std::min(width, height) / 5);
    long sum[3] = {0, 0, 0};
    long count = 0;
    for (const int x0 : {0, width - corner})
        for (const int y0 : {0, height - corner})
            for (int y = y0; y < y0 + corner; ++y)
                for (int x = x0; x < x0 + corner; ++x) {
                    uint32_t pixel = 0;
                    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                    std::memcpy(&pixel, data + at * 4, 4);
                    if (msbFirst) pixel = __builtin_bswap32(pixel);
                    sum[0] += (pixel >> 16) & 0xFF;
                    sum[1] += (pixel >> 8) & 0xFF;
                    sum[2] += pixel & 0xFF;
                    ++count;
                }
    return TrayColor{deep(sum[0] / count), deep(sum[1] / count), deep(sum[2] / count)};
}

}  // namespace

X11SystemTrayWatch::X11SystemTrayWatch(xcb_connection_t* toolkit, xcb_atom_t selection, xcb_atom_t colors,
                                       std::optional<uint8_t> notifyType, std::function<void()> changed)
    : c_(toolkit), selectionAtom_(selection), colors_(colors), changed_(std::move(changed)), selection_(toolkit) {
    if (!notifyType || selection == XCB_ATOM_NONE) return;
    openColorWatch();
    selection_.start(selection, *notifyType);
    tray_ = selection_.owner();
    followTray();
}

X11SystemTrayWatch::~X11SystemTrayWatch() {
    if (colorConn_) xcb_disconnect(colorConn_);
}

// The tray's own connection: one client has one choice of events per window, and the toolkit, which docks its
// icons in the tray's window, makes its own choice for that window whenever it looks its tray up again (after
// a new tray announces itself, or when the old one's window goes), which would wipe a choice made on its
// connection. The server is the toolkit's ($DISPLAY, as the program's).
void X11SystemTrayWatch::openColorWatch() {
    if (colors_ == XCB_ATOM_NONE) return;
    colorConn_ = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(colorConn_)) return;
    xcb_disconnect(colorConn_);
    colorConn_ = nullptr;
}

// Asked anew for each owner the selection names, even one of the last one's number: a tray restarted may get
// the number of the window its last run had, and that one's going may reach this connection only after the
// toolkit's told of the new owner.
void X11SystemTrayWatch::followTray() {
    if (!colorConn_ || tray_ == XCB_WINDOW_NONE) return;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The window may be gone by the time the request arrives: nothing to follow then, and no error to report.
    xcb_discard_reply(colorConn_,
                      xcb_change_window_attributes_checked(colorConn_, tray_, XCB_CW_EVENT_MASK, &mask).sequence);
    xcb_flush(colorConn_);
}

void X11SystemTrayWatch::heard(std::string_view kind, const void* event) {
    if (!selection_.heard(kind, event)) return;
    tray_ = selection_.owner();
    followTray();
    changed_();
}

int X11SystemTrayWatch::colorEvents() const {
    // A server gone ends the program through the toolkit; until then its socket would wake the host for ever.
    if (!colorConn_ || xcb_connection_has_error(colorConn_)) return -1;
    return xcb_get_file_descriptor(colorConn_);
}

void X11SystemTrayWatch::readColorEvents() {
    if (!colorConn_) return;
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(colorConn_)) {
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            changed |= notify->window == tray_ && notify->atom == colors_;
        } else if (type == 0) {
            // A tray gone before its events were chosen is routine.
            colorErrors_.tell(colorConn_, *reinterpret_cast<const xcb_generic_error_t*>(event),
                              "the tray colours' connection");
        }
        std::free(event);
    }
    if (changed) changed_();
}

xcb_window_t X11SystemTrayWatch::tray() {
    if (selection_.watching() && colorConn_) return tray_;
    if (selectionAtom_ == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selectionAtom_), nullptr));
    return owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE};
}

std::optional<TrayColor> X11SystemTrayWatch::foreground() {
    const xcb_window_t tray = this->tray();
    if (tray == XCB_WINDOW_NONE || colors_ == XCB_ATOM_NONE) return std::nullopt;
    const Reply<xcb_get_property_reply_t> colors(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, tray, colors_, XCB_ATOM_CARDINAL, 0, 12), nullptr));
    if (!colors || colors->format != 32 || xcb_get_property_value_length(colors.get()) < 12) return std::nullopt;
    // Sixteen bits a channel: the foreground, then the error, warning and success colours.
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(colors.get()));
    return TrayColor{static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint16_t>(v[2])};
}

std::optional<TrayColor> X11SystemTrayWatch::backgroundBehind(uint32_t icon) {
    // Where the window is and how large, asked together: one wait for both, and one for its pixels.
    const xcb_query_tree_cookie_t tree = xcb_query_tree(c_, icon);
    const xcb_get_geometry_cookie_t size = xcb_get_geometry(c_, icon);
    const Reply<xcb_query_tree_reply_t> place(xcb_query_tree_reply(c_, tree, nullptr));
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, size, nullptr));
    const bool docked = place && place->parent != place->root;
    if (!docked || !geometry || geometry->width < 4 || geometry->height < 4) return std::nullopt;
    const int width = geometry->width, height = geometry->height;
    const Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, icon, 0, 0, geometry->width, geometry->height, ~0u), nullptr));
    if (!image || (image->depth != 24 && image->depth != 32) ||
        xcb_get_image_data_length(image.get()) < width * height * 4)
        return std::nullopt;
    return cornersOf(xcb_get_image_data(image.get()), width, height,
                     xcb_get_setup(c_)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST);
}

}  // namespace qv::x11
