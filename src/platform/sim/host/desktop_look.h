#pragma once
// What the desktop window shows, reduced to what decides its pixels. Two of these, before and after a
// change of the simulated desktop, tell which part of the window the change touched: a window dragged
// across the desktop repaints where it was and where it is, not the whole desktop.

#include <QRect>
#include <QRegion>

#include <cstdint>
#include <string>
#include <vector>

namespace qv::qt {

struct WindowLook {
    uint32_t number = 0;
    bool drawn = false;  // on screen, neither minimized nor hidden
    QRect painted;       // widget pixels the window and its shadow may touch (empty when not drawn)
    uint32_t body = 0;   // the body's colour
    bool focused = false;
    std::string title;
    std::string appName;
    // The program's panels ordered just below this window: they are drawn in its place in the order.
    std::vector<QRect> panelsBelow;

    bool operator==(const WindowLook&) const = default;
};

struct DesktopLook {
    std::vector<WindowLook> windows;  // back to front
    // The front application's name the menu bars show, and the widget pixels they cover: an application
    // brought to the front repaints the menu bars (and the windows whose focus changed), not the desktop.
    std::string menuBarTitle;
    std::vector<QRect> menuBars;
    // Everything else the paint reads from the desktop (the window's size and scale, the screens, their
    // menu bars and Docks), written out as one text: any change to it repaints the whole window.
    std::string rest;
};

// The part of the window (`whole`) that differs between two looks: the old and new place of every window
// that changed, appeared, went away or moved in the order, the menu bars when their title changed, or
// everything when anything else changed.
QRegion damagedArea(const DesktopLook& before, const DesktopLook& after, const QRect& whole);

}  // namespace qv::qt
