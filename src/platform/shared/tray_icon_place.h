#pragma once
// Where the icon lies in a tray whose host keeps the icon's place to itself (a StatusNotifierItem host draws
// the icon in its own panel): the host tells a place with a click on the icon, the pointer is on the icon when
// a click opens its menu, and the panel that holds the tray is a dock whose reserved band says which edge of
// the screen it runs along. A menu the host opens by a key (or one driven from elsewhere) tells no place, and
// the pointer may be anywhere by then.
//
// Rectangles and points are device pixels of the whole screen, y down.

#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace qv {

struct TrayIconPlace {
    Point at;    // where on the icon, to remember for a later opening that tells none
    Rect frame;  // across the dock's band at `at`, from its outer edge to its inner one; else `at` alone
};

// `docks`: the bands the desktop's docks reserve. `told`: the place the host gave with this click, if any.
// `pointer`: where the pointer is. `before`: the place last found. A place told is the icon's unless the
// pointer that just clicked says otherwise: with the pointer on a dock, a told place counts only on that
// dock's band within an icon or two of the pointer; with the pointer off every dock, one on a dock or beside
// the pointer counts. Without a place that counts, the pointer is on the icon where it lies on a dock's band,
// or where there are no docks to tell otherwise; else the icon is where it was last found, else where the
// host said, else at the far end of the first dock (where trays sit: the right end of a panel along the top
// or bottom, the bottom end of one along a side).
TrayIconPlace trayIconPlace(const std::vector<Rect>& docks, std::optional<Point> told, Point pointer,
                            std::optional<Point> before);

}  // namespace qv
