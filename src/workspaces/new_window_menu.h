#pragma once
// Asks an application for another window by pressing the "New Window" item of its menu bar through the
// accessibility interface: the first enabled item, depth first, whose title is one of the known New
// Window titles or whose key equivalent is Command-N alone. Reads attributes and sends one press; keeps
// no state. The menu tree belongs to another process, so the walk is bounded in depth and never visits
// an element twice.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"

namespace qv::workspaces {

enum class NewWindowPressResult { pressed = 0, noMenuBar = 1, noMenuItem = 2 };

extern const std::array<const char*, 18> kNewWindowMenuTitles;
// Menus are shallow; deeper trees are not searched.
inline constexpr int kMaxMenuDepth = 16;

NewWindowPressResult pressNewWindowMenuItem(Accessibility& ax, int32_t pid);
std::optional<AXElement> findNewWindowMenuItem(Accessibility& ax, const std::vector<AXElement>& elements);
bool isNewWindowMenuItem(Accessibility& ax, AXElement element);
std::optional<std::vector<AXElement>> copyAXChildren(Accessibility& ax, AXElement element);
std::optional<std::string> copyAXStringAttribute(Accessibility& ax, AXElement element, const std::string& attribute);

}  // namespace qv::workspaces
