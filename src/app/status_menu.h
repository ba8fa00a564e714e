#pragma once
// The status item: its icon for the program's state, drawn for the menu bar's appearance, its clicks, and
// its context menu with the items that act on the window captured when the menu opened. The application
// delegate owns it and answers, as its host, what it needs of the rest of the shell: the settings panel
// the item toggles and the window the menu acts on.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_managers.h"
#include "app/shell_services.h"
#include "platform/environment.h"
#include "platform/lifetime.h"
#include "platform/panels.h"
#include "platform/run_loop.h"
#include "windows/window_manager.h"

namespace qv::app {

class StatusMenu {
public:
    enum class IconState { enabled, disabled, moving, resizing };

    // The image picked for an icon state, before it is drawn for the menu bar's appearance.
    struct MenuBarImage {
        std::string name;  // a bundle image or a system symbol
        bool isSymbol = false;
        std::string accessibilityDescription;
        double pointSize = 0;  // 0: no size configuration
        bool mediumWeight = false;
        double alpha = 1.0;  // the button's alpha
        bool operator==(const MenuBarImage&) const = default;
    };
    enum class MenuBarRendering { templateImage, tinted };

    // What the status item needs of the rest of the shell.
    class Host {
    public:
        virtual ~Host() = default;
        // The settings panel that a plain click toggles.
        virtual void togglePopover() = 0;
        virtual bool isPopoverVisible() const = 0;
        // Hides the panel without forgetting the window it was opened for.
        virtual void hidePopoverForMenu() = 0;
        // The window the menu's actions act on: captured now, or the one the panel was opened for.
        virtual std::optional<WindowManager::WindowContext> captureTargetContext() = 0;
        virtual const std::optional<WindowManager::WindowContext>& lastFocusedContext() const = 0;
        virtual void setLastFocusedContext(std::optional<WindowManager::WindowContext> context) = 0;
        virtual bool isExcluded(const std::optional<std::string>& bundleID) const = 0;
        // The program was switched off from the menu.
        virtual void clearStickyWindowTarget() = 0;
    };

    // What the item reads and posts to: the delegate's own platform services and managers (it lives as long
    // as the item). Of them the status bar, the bundle, the appearance, the application, the localization
    // and the updater may be absent.
    struct Services {
        const PlatformServices& platform;
        const ProgramManagers& managers;
        WorkspaceListPort* workspaceStore = nullptr;
    };

    StatusMenu(Services services, Host& host);
    StatusMenu(const StatusMenu&) = delete;
    StatusMenu& operator=(const StatusMenu&) = delete;

    // Makes the item (when there is a status bar) and shows the icon of the enabled switch.
    void setup();
    // A release of the status button with that mouse button and those modifier flags.
    void handleStatusItemClick(MouseButton button, uint64_t flags);

    // ---- Icon
    void updateMenuBarIcon(IconState state);
    void renderMenuBarIcon();
    // Shows the current state again (the panel's highlight, the appearance).
    void refreshMenuBarIcon() { updateMenuBarIcon(iconState_); }
    static MenuBarImage menuBarImage(IconState state, bool bundleImageAvailable);

    // ---- Context menu
    void showStatusContextMenu();
    // The context menu is about to show.
    std::function<void(const Menu&)> onMenuShown;
    Menu buildStatusMenu();
    std::vector<MenuItem> buildQuickActionsMenu(bool enabled,
                                                const std::optional<WindowManager::WindowContext>& target);
    std::vector<MenuItem> buildFavoritesMenu(const std::optional<WindowManager::WindowContext>& target);
    std::vector<MenuItem> buildWorkspacesMenu();
    void finishContextMenu(const Menu* menu);
    // The open menu as it is now, handed to the item again (a tray that shows the menu itself asks as it
    // opens a submenu).
    void updateOpenContextMenu();
    // The item actions; each receives the item's represented object, nothing when it carries none.
    void toggleQuorvaneFromStatusMenu();
    void runQuickActionFromStatusMenu(const std::optional<std::string>& represented);
    void runFavoriteFromStatusMenu(const std::optional<std::string>& represented);
    void restoreWorkspaceFromStatusMenu(const std::optional<std::string>& represented);
    void openSettingsFromStatusMenu();
    void checkForUpdatesFromStatusMenu();
    void quitFromStatusMenu();

    // ---- State
    StatusItem* statusItem() const { return statusItem_; }
    bool isContextMenuOpen() const { return contextMenu_ != nullptr; }
    IconState currentMenuBarIconState() const { return iconState_; }
    const std::optional<MenuBarImage>& menuBarBaseImage() const { return baseImage_; }
    std::optional<MenuBarRendering> menuBarRendering() const { return rendering_; }

private:
    std::string localized(std::string_view key, std::string_view englishDefault) const;
    // Runs a chosen item's `act` on the window its menu was built for.
    void actOnMenuTarget(const std::optional<WindowManager::WindowContext>& target, const std::function<void()>& act);

    Services s_;
    Host& host_;
    StatusItem* statusItem_ = nullptr;
    std::shared_ptr<const Menu> contextMenu_;
    IconState iconState_ = IconState::enabled;
    std::optional<MenuBarImage> baseImage_;
    std::optional<MenuBarRendering> rendering_;
    LifetimeScope lifetime_;  // the item's handlers, the menu's actions and posted work end with the menu
};

const char* rawValue(StatusMenu::IconState state);
StatusIcon statusIcon(StatusMenu::IconState state);

}  // namespace qv::app
