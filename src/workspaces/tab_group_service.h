#pragma once
// What the workspaces use of the tab groups: the live groups to capture, the group that holds a window,
// dissolving every group and creating one. The tab-group subsystem's manager is adapted to it by the
// application shell; frames are accessibility coordinates.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "foundation/uuid.h"
#include "foundation/tab_bar_types.h"
#include "tabgroups/tab_group_manager.h"
#include "windows/window_manager.h"

namespace qv::workspaces {

struct TabGroupMemberInfo {
    WindowManager::WindowIdentifier id;
    AXElement element;
    std::optional<std::string> bundleID;
    std::string title;
};

// One live group as capture reads it.
struct LiveTabGroup {
    Uuid id;
    std::vector<TabGroupMemberInfo> members;
    int64_t activeIndex = 0;
    Rect frame;  // outer frame, bar included
    uint32_t displayID = 0;
    TabBarPosition barPosition = TabBarPosition::top;
    double barThickness = 0;  // the bar's points
    double barScale = 1;      // screen units to the bar's points (TabGroup::barScale)
};

class TabGroupService {
public:
    virtual ~TabGroupService() = default;
    virtual std::vector<LiveTabGroup> groups() const = 0;
    virtual std::optional<Uuid> groupForWindow(const WindowManager::WindowIdentifier& window) const = 0;
    // Dissolves every group where it stands (reason: a user action).
    virtual void disbandAllGroups() = 0;
    // Fewer than two members make no group. `frame` is the outer frame, bar included.
    virtual void createTabGroup(const std::vector<TabGroupMemberInfo>& members, int64_t activeIndex, const Rect& frame,
                                uint32_t displayID, TabBarPosition barPosition, double barThickness) = 0;
    // The scale a group's bar takes at a frame (accessibility coordinates): screen units to its points.
    virtual double barScaleAt(const Rect& frame) const {
        (void)frame;
        return 1;
    }
};

// The tab-group subsystem's manager as the workspaces use it.
class TabGroupManagerService final : public TabGroupService {
public:
    explicit TabGroupManagerService(TabGroupManager& manager) : manager_(manager) {}
    std::vector<LiveTabGroup> groups() const override;
    std::optional<Uuid> groupForWindow(const WindowManager::WindowIdentifier& window) const override;
    void disbandAllGroups() override;
    void createTabGroup(const std::vector<TabGroupMemberInfo>& members, int64_t activeIndex, const Rect& frame,
                        uint32_t displayID, TabBarPosition barPosition, double barThickness) override;
    double barScaleAt(const Rect& frame) const override { return manager_.barScaleFor(frame); }

private:
    TabGroupManager& manager_;
};

}  // namespace qv::workspaces
