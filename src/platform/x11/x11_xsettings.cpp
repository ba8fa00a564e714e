// The desktop's XSETTINGS: the selection's owner, followed, and the theme's name read from its settings.

#include "platform/x11/x11_xsettings.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"

namespace qv::x11 {

namespace {

// The settings' bytes, read in the byte order their first byte names; every read is checked against the end.
class SettingsReader {
public:
    explicit SettingsReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool has(size_t n) const { return at_ <= bytes_.size() && bytes_.size() - at_ >= n; }
    std::optional<uint32_t> card(size_t width) {
        if (!has(width)) return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            const uint32_t byte = bytes_[at_ + (msbFirst_ ? i : width - 1 - i)];
            value = (value << 8) | byte;
        }
        at_ += width;
        return value;
    }
    // `n` bytes, then the padding that brings the place to a multiple of four.
    std::optional<std::string_view> text(size_t n) {
        if (!has(n)) return std::nullopt;
        const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + at_), n);
        at_ += n;
        if (!skip((4 - n % 4) % 4)) return std::nullopt;
        return text;
    }
    bool skip(size_t n) {
        if (!has(n)) return false;
        at_ += n;
        return true;
    }
    void setMsbFirst(bool msbFirst) { msbFirst_ = msbFirst; }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool msbFirst_ = false;
};

enum : uint32_t { kInteger = 0, kText = 1, kColor = 2 };

}  // namespace

std::optional<std::string> xsettingsText(std::span<const uint8_t> bytes, std::string_view name) {
    SettingsReader r(bytes);
    const std::optional<uint32_t> order = r.card(1);
    if (!order || *order > 1) return std::nullopt;
    r.setMsbFirst(*order == 1);
    if (!r.skip(3) || !r.card(4)) return std::nullopt;  // the padding, the serial
    const std::optional<uint32_t> count = r.card(4);
    if (!count) return std::nullopt;
    for (uint32_t i = 0; i < *count; ++i) {
        const std::optional<uint32_t> type = r.card(1);
        if (!type || !r.skip(1)) return std::nullopt;
        const std::optional<uint32_t> nameLength = r.card(2);
        if (!nameLength) return std::nullopt;
        const std::optional<std::string_view> settingName = r.text(*nameLength);
        if (!settingName || !r.card(4)) return std::nullopt;  // the name, the serial of its last change
        switch (*type) {
            case kInteger:
                if (!r.skip(4)) return std::nullopt;
                break;
            case kColor:
                if (!r.skip(8)) return std::nullopt;
                break;
            case kText: {
                const std::optional<uint32_t> length = r.card(4);
                if (!length) return std::nullopt;
                const std::optional<std::string_view> value = r.text(*length);
                if (!value) return std::nullopt;
                if (*settingName == name) return std::string(*value);
                break;
            }
            default: return std::nullopt;  // its length unknown: nothing after it can be read
        }
    }
    return std::nullopt;
}

ColorSchemeWord colorSchemeOfTheme(std::string_view themeName) {
    if (themeName.empty()) return ColorSchemeWord::none;
    std::string lower(themeName);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return lower.find("dark") != std::string::npos ? ColorSchemeWord::dark : ColorSchemeWord::light;
}

void X11XSettings::begin() {
    if (display_.xsettingsSelection == XCB_ATOM_NONE) return;
    xcb_connection_t* c = conn_.xcb();
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, display_.xsettingsSelection), nullptr));
    follow(owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE});
}

bool X11XSettings::handle(const xcb_generic_event_t* event) {
    if (display_.xsettingsSelection == XCB_ATOM_NONE) return false;
    const ColorSchemeWord before = colorScheme();
    bool own = false;
    switch (event->response_type & 0x7F) {
        case XCB_CLIENT_MESSAGE: {
            // A daemon that takes the selection tells the root's clients, naming its window.
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (m->window != display_.root || m->type != display_.manager || m->format != 32 ||
                m->data.data32[1] != display_.xsettingsSelection)
                return false;
            follow(m->data.data32[2]);
            own = true;
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (owner_ == XCB_WINDOW_NONE || p->window != owner_) return false;
            if (p->atom == display_.xsettingsSettings) read();
            own = true;
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            // Heard as the owner's own structure and as the root's child: the latter is the model's too.
            const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            if (owner_ == XCB_WINDOW_NONE || d->window != owner_) return false;
            follow(XCB_WINDOW_NONE);
            break;
        }
        default: return false;
    }
    if (colorScheme() != before && changed_) changed_();
    return own;
}

void X11XSettings::follow(xcb_window_t owner) {
    owner_ = owner;
    themeName_.reset();
    if (owner == XCB_WINDOW_NONE) return;
    // A window gone before the request arrives is told as routine (BadWindow), and its DestroyNotify follows.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_.xcb(), owner, XCB_CW_EVENT_MASK, &mask);
    read();
}

void X11XSettings::read() {
    xcb_connection_t* c = conn_.xcb();
    // The settings of a desktop run to a few kilobytes; a quarter of a megabyte is ample.
    const Reply<xcb_get_property_reply_t> settings(xcb_get_property_reply(
        c, xcb_get_property(c, 0, owner_, display_.xsettingsSettings, XCB_GET_PROPERTY_TYPE_ANY, 0, 65536), nullptr));
    themeName_.reset();
    if (!settings || settings->format != 8) return;
    const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(settings.get()));
    const auto length = static_cast<size_t>(xcb_get_property_value_length(settings.get()));
    themeName_ = xsettingsText({data, length}, "Net/ThemeName");
}

}  // namespace qv::x11
