#pragma once
// The shell's view of the tab groups: the program's one tab-group manager behind the shell's interfaces
// (the group of a window and its shown member, the window service's tab operations and the drags'
// group hooks). Main thread only.

#include <memory>
#include <optional>

#include "app/shell_services.h"
#include "settings/app_settings.h"
#include "tabgroups/tab_bar_overlay_manager.h"
#include "tabgroups/tab_group_manager.h"
#include "tabgroups/tab_window_actions.h"

namespace qv::app {

class TabGroupShell final : public TabGroupPort {
public:
    explicit TabGroupShell(TabGroupManager& manager) : manager_(manager) {}
    void start() override { manager_.start(); }
    std::optional<Uuid> groupForWindow(const WindowManager::WindowIdentifier& window) const override;
    std::optional<TabMemberInfo> activeMember(const Uuid& group) const override;

private:
    TabGroupManager& manager_;
};

// The program's tab bars: creating them sets the group callbacks, so the shell creates them before the
// tab-group manager starts. Without panels there are no bars to show.
class TabBarOverlayShell final {
public:
    explicit TabBarOverlayShell(std::optional<TabBarOverlayManager::Services> services) {
        if (services) bars_ = std::make_unique<TabBarOverlayManager>(std::move(*services));
    }
    // Nothing without panels.
    TabBarOverlayManager* bars() { return bars_.get(); }
    void redrawBars() {
        if (bars_) bars_->redrawBars();
    }

private:
    std::unique_ptr<TabBarOverlayManager> bars_;
};

class TabWindowOperations final : public WindowTabOperations {
public:
    TabWindowOperations(TabGroupManager& manager, const AppSettings& settings)
        : manager_(manager), settings_(settings) {}

    bool applyActionToTabGroup(WindowManager& windowManager, ShortcutAction action,
                               const WindowManager::WindowContext& context, const ScreenRef& screen) override;
    TabGroupOutcome performTabAction(WindowManager& windowManager,
                                     const WindowManager::WindowContext& context) override;
    void runTabAction(WindowManager& windowManager, ShortcutAction action,
                      const WindowManager::WindowContext& context) override;
    void autoTabIfOverlapping(WindowManager& windowManager, AXElement element, const Rect& frame) override;
    std::optional<WindowManager::TabGroupGeometry> tabGroupOfWindow(
        const WindowManager::WindowIdentifier& window) override;
    void followUpAfterMove(WindowManager& windowManager, AXElement element, const Rect& frame) override;
    void followUpAfterResize(WindowManager& windowManager, AXElement element, const Rect& frame) override;
    void displaysChanged() override { manager_.displaysChanged(); }
    bool placeGroupOfWindow(const WindowManager::WindowIdentifier& window, const Rect& frame) override;

    // The actions over the window manager they last ran with.
    TabWindowActions& actions(WindowManager& windowManager);

private:
    TabGroupManager& manager_;
    const AppSettings& settings_;
    std::unique_ptr<TabWindowActions> actions_;
    WindowManager* windowManager_ = nullptr;
    std::optional<LifetimeScope::Watch> windowManagerLifetime_;
};

}  // namespace qv::app
