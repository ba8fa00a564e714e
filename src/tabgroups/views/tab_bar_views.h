#pragma once
// The Qt drawing of the tab bars and of a dragged pill's ghost. The bars are the overlay manager's panels;
// the desktop window paints each from its view's state (layout, hover, the pill drag, the drop highlight),
// in the panel's coordinates (origin top left, points).

#include <functional>
#include <optional>
#include <string>

#include "platform/workspace.h"
#include "tabgroups/tab_bar_overlay_manager.h"
#include "tabgroups/tab_bar_view.h"

class QPainter;

namespace qv::qt {
class PanelPainters;
}

namespace qv::tabgroups_views {

// The icon the workspace knows for an application, if it knows the application at all.
using IconLookup = std::function<std::optional<AppIcon>(const std::string& bundleID)>;

// `blurred`: whether the desktop blurs what lies behind the bar (Panel::backdropBlurred).
void paintTabBar(QPainter& painter, const TabBarView& view, bool dark, const IconLookup& icons, bool blurred);
void paintDragGhost(QPainter& painter, const TabDragGhost& ghost, bool dark, const IconLookup& icons);

// Has the desktop window paint the bars and the ghost of `bars`. The manager, the workspace and the
// appearance must outlive the window's painting.
void installTabBarViews(qt::PanelPainters& window, TabBarOverlayManager& bars, const Workspace& workspace,
                        std::function<bool()> dark);

}  // namespace qv::tabgroups_views
