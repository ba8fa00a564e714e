#pragma once
// The gestures section: the gesture trigger (with a warning when it equals the move trigger), throw to
// zone and the layout picker with their trackpad triggers and the picker's shortcut, the trackpad swipe
// actions (with a warning when the system's App Exposé takes the swipe), and the mouse-gesture actions.

#include <memory>
#include <optional>
#include <vector>

#include "panel/panel_view.h"
#include "sections/section_rows.h"
#include "sections/section_services.h"
#include "settings/settings_enums.h"

namespace qv::sections {

// What a mouse gesture does now: its entry (an action or none), else its default.
std::optional<ShortcutAction> mouseGestureAction(const AppSettings& settings, MouseGesture gesture);
std::vector<MenuNode> swipeActionMenu(const SectionServices& services, int fingers);
std::vector<MenuNode> mouseGestureMenu(const SectionServices& services, MouseGesture gesture);

std::unique_ptr<panel::SectionBody> makeGesturesSection(const SectionServices& services);

}  // namespace qv::sections
