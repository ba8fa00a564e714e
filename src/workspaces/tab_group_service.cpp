/*
 * Translates between the workspaces' plain tab-group structs and the tab-group manager's shared
 * objects. Reading copies the manager's groups into snapshots, and creating builds new member
 * objects from the structs. The adapter keeps no state but its reference to the manager, which
 * must outlive it.
 */
#include "workspaces/tab_group_service.h"

#include <algorithm>
#include <limits>

namespace qv::workspaces {

std::vector<LiveTabGroup> TabGroupManagerService::groups() const {
    std::vector<LiveTabGroup> out;
    for (const TabGroupRef& g : manager_.groups()) {
        LiveTabGroup live;
        live.id = g->id();
        // Members keep the manager's order, which gives activeIndex its meaning.
        for (const TabMemberRef& m : g->members())
            live.members.push_back({m->id(), m->element(), m->bundleID(), m->title()});
        live.activeIndex = g->activeIndex();
        live.frame = g->frame();
        live.displayID = g->displayID();
        live.barPosition = g->barPosition();
        live.barThickness = g->barThickness();
        live.barScale = g->barScale();
        out.push_back(std::move(live));
    }
    return out;
}

std::optional<Uuid> TabGroupManagerService::groupForWindow(const WindowManager::WindowIdentifier& window) const {
    if (const TabGroupRef g = manager_.groupForWindow(window)) return g->id();
    return std::nullopt;
}

void TabGroupManagerService::disbandAllGroups() { manager_.disbandAllGroups(TabDetachReason::userAction); }

void TabGroupManagerService::createTabGroup(const std::vector<TabGroupMemberInfo>& members, int64_t activeIndex,
                                            const Rect& frame, uint32_t displayID, TabBarPosition barPosition,
                                            double barThickness) {
    std::vector<TabMemberRef> refs;
    for (const auto& m : members) refs.push_back(std::make_shared<TabMember>(m.id, m.element, m.bundleID, m.title));
    // The index is clamped before narrowing to int, which could otherwise change its value: -1
    // becomes 0, and 3000000000 becomes 2147483647. The number of members plays no part here.
    const int active = static_cast<int>(std::clamp<int64_t>(activeIndex, 0, std::numeric_limits<int>::max()));
    // The manager takes the display and bar position before the frame, unlike this method's own
    // parameters.
    manager_.createTabGroup(std::move(refs), active, displayID, barPosition, frame, barThickness);
}

}  // namespace qv::workspaces
