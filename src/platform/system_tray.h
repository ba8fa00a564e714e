#pragma once
// The desktop's system tray as the window system tells of it: whether one holds the screen's tray (trays come
// and go: a panel restarted, replaced, or started after the program), the foreground it asks its icons to
// draw in, and what it shows behind an icon. The toolkit docks the icon itself; this is what it leaves out.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

// A colour as the window system gives it: 16 bits a channel.
struct TrayColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    bool operator==(const TrayColor&) const = default;
};

// Made with a callback (see `OwnWindowSystem::watchSystemTray`) that it calls, from within `heard` or
// `readColorEvents`, when a tray took the screen's tray or let it go, or the tray there named other colours.
class SystemTrayWatch {
public:
    virtual ~SystemTrayWatch() = default;

    // Whether trays are heard of coming and going at all; where not, the toolkit's word on a tray is all.
    virtual bool watching() const = 0;
    // Whether a tray is there, as last heard.
    virtual bool present() const = 0;
    // Takes one of the toolkit's events as the toolkit names its kind and hands it over natively.
    virtual void heard(std::string_view kind, const void* event) = 0;
    // The tray's colours are heard of apart from the toolkit's events: a file to watch for reading (-1: none,
    // or no longer), and what takes in what arrived there without waiting.
    virtual int colorEvents() const = 0;
    virtual void readColorEvents() = 0;
    // The foreground the tray there asks its icons to draw in, if it names one. Asks the server.
    virtual std::optional<TrayColor> foreground() = 0;
    // The tray's colour behind the icon whose native window is `icon`: the toolkit fills the window with what
    // lies behind it and draws the image over it, so the corners of the whole window (its size as the server
    // has it, whatever the toolkit's scale), which the image leaves alone, are the tray's. Asks the server;
    // none before the tray has taken the window in (it shows the root's pattern then), or where the window's
    // pixels are not plain 32-bit words.
    virtual std::optional<TrayColor> backgroundBehind(uint32_t icon) = 0;
};

}  // namespace qv
