#pragma once
// The tab groups section: the tabbing switch, automatic grouping with the actions that do not trigger it,
// tiling on grouping, the yellow button, placement after a disband, the bar's position and thickness
// (carried into every live group at once), and the tab actions with their shortcuts.

#include <memory>
#include <string>
#include <vector>

#include "foundation/tab_bar_types.h"
#include "panel/panel_view.h"
#include "sections/section_services.h"

namespace qv::sections {

// The tiling actions and the three window actions that may skip the auto-tab pass.
bool isTabExcludable(ShortcutAction action);
std::string tabBarPositionName(const SectionServices& services, TabBarPosition position);
std::string yellowButtonName(const SectionServices& services, TabYellowButtonBehavior behavior);
std::string disbandPlacementName(const SectionServices& services, TabDisbandPlacement placement);

// Stores the bar's position or thickness and lays every live group out again for it.
void setTabBarPosition(const SectionServices& services, TabBarPosition position);
void setTabBarThickness(const SectionServices& services, double thickness);

std::unique_ptr<panel::SectionBody> makeTabGroupsSection(const SectionServices& services);

}  // namespace qv::sections
