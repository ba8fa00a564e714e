#pragma once
// An application's icon as display-list drawing, the one picture of it that the settings rows, the layout
// preview and the tab bars all show.

#include "platform/panels.h"
#include "platform/workspace.h"

namespace qv {

// The icon in `box` at `opacity`: the application's image scaled into the box, or its tile with the
// initial in white on a dark tile and near-black on a light one. `shadowed` lays a soft shadow under it,
// for an icon that floats over other content.
void drawAppIcon(DisplayList& out, const Rect& box, const AppIcon& icon, double opacity, bool shadowed = false);

}  // namespace qv
