#pragma once
// The desktop's settings as its settings daemon publishes them over XSETTINGS (XFCE's, MATE's and Cinnamon's
// do): the owner of the screen's `_XSETTINGS_S<n>` selection keeps them in a property of its window. The
// program reads the theme's name, which says whether the desktop is dark ("Adwaita-dark", "Mint-Y-Dark"). It is
// read as the display opens, and again as the owner changes the property or another daemon takes the selection.
// Private to src/platform/x11.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/desktop_color_scheme.h"

namespace qv::x11 {

class X11Connection;
struct X11Display;

// The text setting `name` of an `_XSETTINGS_SETTINGS` property's bytes; none where it holds no such setting,
// or the bytes break off or contradict themselves.
std::optional<std::string> xsettingsText(std::span<const uint8_t> bytes, std::string_view name);

// Dark where the theme's name says so, in any case: the dark variants are named so by convention.
ColorSchemeWord colorSchemeOfTheme(std::string_view themeName);

class X11XSettings final : public DesktopColorScheme {
public:
    X11XSettings(X11Connection& conn, const X11Display& display) : conn_(conn), display_(display) {}

    // Once the display's atoms are known and the root's structure is followed (a new owner announces itself
    // to the root's clients): asks who owns the selection now and reads its settings.
    void begin();
    // Takes an event of the desktop's connection: a new owner's announcement, a change of the owner's
    // settings, the owner's window gone. Whether it was the settings' alone (none other needs it then).
    bool handle(const xcb_generic_event_t* event);

    const std::optional<std::string>& themeName() const { return themeName_; }
    ColorSchemeWord colorScheme() const override { return colorSchemeOfTheme(themeName_.value_or("")); }
    void onColorSchemeChange(std::function<void()> changed) override { changed_ = std::move(changed); }

private:
    // Follows `owner`'s window (none: no daemon) and reads its settings.
    void follow(xcb_window_t owner);
    void read();

    X11Connection& conn_;
    const X11Display& display_;
    xcb_window_t owner_ = XCB_WINDOW_NONE;
    std::optional<std::string> themeName_;
    std::function<void()> changed_;
};

}  // namespace qv::x11
