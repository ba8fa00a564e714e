#pragma once
// The window service's operations on tab groups: grouping the windows that lie over the focused one, the
// tab actions (next, previous, close, detach, disband, go to), window actions that act on a whole group
// (frame actions, tiling, maximize, display moves), auto-tab when a window comes to rest on another one,
// and the follow-ups after a drag move or resize of a grouped window. Main thread only.

#include <optional>
#include <set>
#include <unordered_map>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "settings/app_settings.h"
#include "settings/shortcut_action.h"
#include "tabgroups/tab_group_manager.h"
#include "tabgroups/tab_group_slot_resolver.h"
#include "windows/window_manager.h"

namespace qv {

enum class TabGroupActionOutcome { done, nothingToGroup, disabled, excluded };

class TabWindowActions {
public:
    static constexpr double kOverlapShare = 0.6;
    static constexpr double kAutoTabOverlap = 0.92;
    static constexpr double kDetachAfterMove = 24;
    static constexpr double kGroupStep = 20;
    static constexpr double kSmallestGroupSide = 200;

    TabWindowActions(WindowManager& windows, TabGroupManager& groups, const AppSettings& settings)
        : wm_(windows), groups_(groups), settings_(settings) {}

    bool isTabEligible(const std::optional<std::string>& bundleID) const;
    TabGroupActionOutcome performTabAction(const WindowManager::WindowContext& context);
    void runTabAction(ShortcutAction action, const WindowManager::WindowContext& context);
    void detachTab(const TabGroupRef& group, const WindowManager::WindowContext& context);
    std::optional<TabGroupSlotResolver::Placement> manualGroupPlacement(
        const std::set<std::pair<int32_t, uint32_t>>& identifiers, const TabGroupRef& focusedGroup,
        const std::vector<WindowManager::StandardWindow>& windows, const Rect& anchor);

    // Whether the window's group took the action (the single-window action then does not run).
    bool applyActionToTabGroup(ShortcutAction action, const WindowManager::WindowContext& context,
                               const ScreenRef& screen);
    std::optional<Rect> groupActionFrame(ShortcutAction action, const TabGroup& group, const ScreenRef& screen);
    void tileTabGroup(ShortcutAction action, const TabGroupRef& group, const WindowManager::WindowContext& context,
                      const ScreenRef& screen);

    void autoTabIfOverlapping(AXElement element, const Rect& frame);
    void tabGroupFollowUpAfterMove(AXElement element, const Rect& frame);
    void tabGroupFollowUpAfterResize(AXElement element, const Rect& frame);

    // The last tiling of each group.
    const std::unordered_map<Uuid, WindowManager::TileState>& groupTileStates() const { return groupTileStates_; }

private:
    // The working screen's visible frame (accessibility coordinates) for a group's frame actions.
    std::optional<Rect> workingVisibleFrame(const TabGroup& group, const ScreenRef& screen);
    std::optional<std::string> bundleIDOf(int32_t pid) const;
    std::string titleOf(AXElement element);

    WindowManager& wm_;
    TabGroupManager& groups_;
    const AppSettings& settings_;
    std::unordered_map<Uuid, WindowManager::TileState> groupTileStates_;
};

}  // namespace qv
