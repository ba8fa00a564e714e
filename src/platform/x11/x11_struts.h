#pragma once
// The room docks keep along the screen's edges: which docks keep it and what their struts say, one rule
// for every reader (the screens' visible frames, the tray icon's search among the docks).

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace qv::x11 {

// A strut in _NET_WM_STRUT_PARTIAL's twelve numbers: the left, right, top and bottom bands' widths, then
// each band's first and last pixel along its edge (left, right, top, bottom), in root coordinates.
using Strut = std::array<double, 12>;

// Whether a window's _NET_WM_WINDOW_TYPE names a dock.
bool namesDock(std::span<const xcb_atom_t> types, xcb_atom_t dockType);

// Whether a dock's struts hold on the current desktop: the work area of a desktop leaves out the struts of
// the windows on it, so a dock shown on it or on every desktop (kEveryDesktop) keeps its room; a hidden one
// (minimized, or on another desktop) keeps none.
bool strutHolds(bool hidden, uint32_t desktop, uint32_t currentDesktop);

// A dock's strut from its properties: _NET_WM_STRUT_PARTIAL when it has all twelve numbers, else the older
// _NET_WM_STRUT's four widths, each band along its whole edge of a `width` × `height` screen; none when
// neither is set.
std::optional<Strut> strutOf(std::span<const uint32_t> partial, std::span<const uint32_t> plain, double width,
                             double height);

}  // namespace qv::x11
