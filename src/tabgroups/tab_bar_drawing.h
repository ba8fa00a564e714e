#pragma once
// A tab bar and a dragged pill's ghost as display lists: what the hosts paint of them, drawn from the frames
// the bar's layout placed (`TabBarView::Layout`), which its nodes list and the pointer hit-tests.
// Coordinates are the panel's own: origin top left, y down, points.

#include <functional>
#include <optional>
#include <string>

#include "platform/panels.h"
#include "platform/workspace.h"
#include "tabgroups/tab_bar_view.h"

namespace qv {

struct TabDragGhost;

// The icon the workspace knows for an application, if it knows the application at all.
using AppIconLookup = std::function<std::optional<AppIcon>(const std::string& bundleID)>;

struct TabBarLook {
    bool dark = false;
    // Whether the desktop blurs what lies behind the bar (Panel::backdropBlurred): where it does not, the
    // title-bar material is drawn opaque, or a busy window behind would show sharp through it.
    bool blurred = false;
};

// The bar's material inside its rounded outline, the traffic lights, the pills (the dragged one last, over its
// neighbours) and the disband button, and the drop highlight around it all.
void drawTabBar(DisplayList& out, const TabBarView& view, const TabBarLook& look, const AppIconLookup& icons);
void drawDragGhost(DisplayList& out, const TabDragGhost& ghost, bool dark, const AppIconLookup& icons);

}  // namespace qv
