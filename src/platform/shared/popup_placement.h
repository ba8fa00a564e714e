#pragma once
// Where a pop-up opened from a button goes (the status item's panel and menu): from the button's edge that
// faces the inside of its screen (under a button in a menu bar or a top tray, above one in a bottom tray,
// beside one in a side tray), wholly inside the screen's visible frame. On a real desktop the tray may sit
// on any edge, and a window manager moves a window that leaves the work area where it pleases.
//
// All rectangles are screen rectangles (bottom-left origin: maxY is the top edge).

#include "platform/geometry.h"

namespace qv {

enum class PopupEdge { below, above, right, left };

// The side of the button a pop-up opens on. A button outside the visible frame (in the band a menu bar,
// panel or dock keeps) opens toward it; a button inside it toward the inside from the screen edge it lies
// nearest (top and bottom before the sides when they tie).
PopupEdge popupEdge(const Rect& button, const Rect& screenFrame, const Rect& visibleFrame);

// The pop-up's frame for `size`: `gap` away from the button's edge, across the opening direction centred on
// the button (`centred`) or lined up with its leading edge (left, or top for a side), pushed inside
// `visible`, and no taller than the room the visible frame leaves on that side of the button.
Rect popupFrame(const Rect& button, Size size, PopupEdge edge, const Rect& visible, double gap, bool centred);

}  // namespace qv
