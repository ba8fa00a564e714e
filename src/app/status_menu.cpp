/*
 * Ties the menu bar item to the rest of the program: a plain click toggles the settings panel,
 * while a right or control click opens a context menu built from the current settings, favorites
 * and workspaces. Everything here depends on setup having made the status item, since the icon and
 * menu methods return early without it. An open menu is marked by contextMenu_, and the host holds
 * the window that the menu acts on. Window actions, favorites and workspaces leave as
 * notifications carrying a text identifier, so this code never moves a window itself.
 */
#include "app/status_menu.h"

#include <filesystem>

#include "app/accessibility_manager.h"
#include "app/app_delegate.h"
#include "app/updater_manager.h"
#include "layouts/custom_layout_store.h"
#include "layouts/layout_reference.h"
#include "platform/shared/bundle.h"
#include "platform/notification_center.h"
#include "settings/app_settings.h"
#include "settings/localization.h"

namespace qv::app {

namespace {

const char* const kEllipsis = "\u2026";

// Tries .png before .svg in each folder and stops at the first hit. A null bundle or an empty
// directory path gives false, and menuBarImage then falls back to a system symbol. The error code
// overload of exists makes a file system error count as not found instead of throwing.
bool bundleImageAvailable(const Bundle* bundle) {
    if (!bundle) return false;
    const std::filesystem::path dir = bundle->resourcesDirectory();
    if (dir.empty()) return false;
    std::error_code ec;
    for (const char* sub : {"", "images"})
        for (const char* ext : {".png", ".svg"})
            if (std::filesystem::exists(dir / sub / (std::string(kMenuBarIconImageName) + ext), ec)) return true;
    return false;
}

}  // namespace

const char* rawValue(StatusMenu::IconState state) {
    switch (state) {
        case StatusMenu::IconState::enabled: return "enabled";
        case StatusMenu::IconState::disabled: return "disabled";
        case StatusMenu::IconState::moving: return "moving";
        case StatusMenu::IconState::resizing: return "resizing";
    }
    // Reached only by a value outside the enumerators, which is treated as enabled.
    return "enabled";
}

StatusIcon statusIcon(StatusMenu::IconState state) {
    switch (state) {
        case StatusMenu::IconState::enabled: return StatusIcon::enabled;
        case StatusMenu::IconState::disabled: return StatusIcon::disabled;
        case StatusMenu::IconState::moving: return StatusIcon::moving;
        case StatusMenu::IconState::resizing: return StatusIcon::resizing;
    }
    return StatusIcon::enabled;
}

StatusMenu::StatusMenu(Services services, Host& host) : s_(std::move(services)), host_(host) {}

// Without a localization manager the English default is returned as it stands, so menu titles are
// still filled in.
std::string StatusMenu::localized(std::string_view key, std::string_view englishDefault) const {
    if (s_.managers.localization) return s_.managers.localization->localizedString(key, englishDefault);
    return std::string(englishDefault);
}

// ---- Status item ----------------------------------------------------------------------------------

void StatusMenu::setup() {
    // Leaving statusItem_ null here is a supported state, which the icon and menu methods check
    // for.
    if (!s_.platform.statusBar) return;
    statusItem_ = &s_.platform.statusBar->makeStatusItem();
    statusItem_->onClick =
        lifetime_.bind([this](MouseButton button, uint64_t flags) { handleStatusItemClick(button, flags); });
    // Passes whichever menu is current at the time of closing, which may be a rebuilt one. If the
    // menu was already finished this passes null, and finishContextMenu ignores it.
    statusItem_->onMenuClosed = lifetime_.bind([this] { finishContextMenu(contextMenu_.get()); });
    statusItem_->onMenuNeedsUpdate = lifetime_.bind([this] { updateOpenContextMenu(); });
    // Comes after the item is made, because updateMenuBarIcon returns early while statusItem_ is
    // null.
    updateMenuBarIcon(s_.managers.settings->isEnabled() ? IconState::enabled : IconState::disabled);
}

void StatusMenu::handleStatusItemClick(MouseButton button, uint64_t flags) {
    // A control click counts as a right click, whichever button was used.
    if (button == MouseButton::right || (flags & eventflags::kControl) != 0) {
        showStatusContextMenu();
        return;
    }
    host_.togglePopover();
}

// Depends only on its arguments, so a state can be checked without a status item. For example,
// disabled with a bundle image gives kMenuBarIconImageName at alpha 0.7, and moving gives a 14
// point symbol at alpha 1.0 whether or not a bundle image exists.
StatusMenu::MenuBarImage StatusMenu::menuBarImage(IconState state, bool bundleImage) {
    MenuBarImage image;
    switch (state) {
        case IconState::enabled:
        case IconState::disabled:
            if (bundleImage) {
                image.name = kMenuBarIconImageName;
            } else {
                image.name = "rectangle.2.swap";
                image.isSymbol = true;
                image.accessibilityDescription = "Quorvane";
            }
            // Alpha is the only difference between the enabled and disabled images; both share the
            // same picture.
            image.alpha = state == IconState::disabled ? 0.7 : 1.0;
            break;
        // A drag shows its system symbol, a little larger and heavier than the menu bar's default.
        case IconState::moving:
        case IconState::resizing: {
            const bool moving = state == IconState::moving;
            image.name = moving ? "arrow.up.and.down.and.arrow.left.and.right" : "arrow.up.left.and.arrow.down.right";
            image.isSymbol = true;
            image.accessibilityDescription = moving ? "Moving Window" : "Resizing Window";
            image.pointSize = 14;
            image.mediumWeight = true;
            break;
        }
    }
    return image;
}

// The state is kept so that refreshMenuBarIcon can replay it later. baseImage_ has to be filled
// before renderMenuBarIcon, which does nothing without it. The bundle is searched again on each
// call.
void StatusMenu::updateMenuBarIcon(IconState state) {
    if (!statusItem_) return;
    iconState_ = state;
    baseImage_ = menuBarImage(state, bundleImageAvailable(s_.platform.bundle));
    renderMenuBarIcon();
    statusItem_->setIcon(statusIcon(state));
    statusItem_->setHighlighted(host_.isPopoverVisible());
}

void StatusMenu::renderMenuBarIcon() {
    if (!baseImage_) return;
    // The icon follows the menu bar, which follows the system and not the program's own appearance.
    const bool darkMenuBar = s_.platform.appearance && s_.platform.appearance->systemIsDark();
    // Without an appearance service darkMenuBar is false, so the template image is chosen and the
    // 15 has no effect on the result.
    const int os = s_.platform.appearance ? s_.platform.appearance->osMajorVersion() : 15;
    // Tinting is used only for a dark menu bar below major version 27. Version 26 with a dark bar
    // gives tinted, while version 27 with a dark bar, or any version with a light one, gives a
    // template image.
    rendering_ = (os >= 27 || !darkMenuBar) ? MenuBarRendering::templateImage : MenuBarRendering::tinted;
}

// ---- Context menu ---------------------------------------------------------------------------------

void StatusMenu::showStatusContextMenu() {
    // A menu that is still open blocks a second one, so contextMenu_ must be reset by
    // finishContextMenu before another can show.
    if (!statusItem_ || contextMenu_) return;
    const bool panelVisible = host_.isPopoverVisible();
    // The panel's visibility is read once and the target copied before the panel is hidden. While
    // the panel is up, the window it was opened for is used instead of a new capture.
    std::optional<WindowManager::WindowContext> target =
        panelVisible ? host_.lastFocusedContext() : host_.captureTargetContext();
    if (panelVisible) host_.hidePopoverForMenu();
    // Must come before buildStatusMenu, which reads the target back from the host to enable items
    // and to store it in their actions.
    host_.setLastFocusedContext(std::move(target));

    auto menu = std::make_shared<const Menu>(buildStatusMenu());
    // Set before popUpMenu so that a close reported during that call finds the menu it belongs to.
    // The local pointer keeps the menu alive until this method returns, even if contextMenu_ is
    // reset or replaced meanwhile.
    contextMenu_ = menu;
    statusItem_->setHighlighted(true);
    if (onMenuShown) onMenuShown(*menu);
    statusItem_->popUpMenu(*menu);
    // A menu the desktop's tray shows itself is still open: it is finished when the item says it closed.
    if (contextMenu_ == menu && !statusItem_->isMenuOpen()) finishContextMenu(menu.get());
}

void StatusMenu::updateOpenContextMenu() {
    if (!statusItem_ || !contextMenu_ || !statusItem_->isMenuOpen()) return;
    // Built anew for the window captured when the menu opened.
    auto menu = std::make_shared<const Menu>(buildStatusMenu());
    // Replaces the menu made by showStatusContextMenu. If that method is still inside popUpMenu,
    // its comparison with contextMenu_ then fails and it leaves finishing to the close handler.
    contextMenu_ = menu;
    statusItem_->popUpMenu(*menu);
}

void StatusMenu::finishContextMenu(const Menu* menu) {
    // Only the current menu can be finished, so a repeated close, or one for a replaced menu,
    // changes nothing.
    if (!menu || menu != contextMenu_.get()) return;
    contextMenu_.reset();
    if (statusItem_) statusItem_->setHighlighted(false);
    // One turn later, so that the chosen item's action still finds the captured window.
    lifetime_.post(*s_.platform.runLoop, [this] {
        // By this later turn a new menu or the panel may have opened with its own target, which
        // must not be wiped.
        if (!contextMenu_ && !host_.isPopoverVisible()) host_.setLastFocusedContext(std::nullopt);
    });
}

Menu StatusMenu::buildStatusMenu() {
    const bool granted = s_.managers.accessibilityManager->isAccessibilityGranted();
    const auto& target = host_.lastFocusedContext();
    // With no captured window, or one whose application is excluded, the window actions are greyed
    // out.
    const bool targetAllowed = target.has_value() && !host_.isExcluded(target->bundleID);
    // Both the switch and the accessibility permission are needed. With the switch on but
    // permission missing, the toggle is checked while window actions, favorites and workspaces are
    // disabled.
    const bool on = s_.managers.settings->isEnabled() && granted;
    auto call = [this](void (StatusMenu::*method)()) { return lifetime_.bind([this, method] { (this->*method)(); }); };

    Menu menu;
    menu.autoenablesItems = false;

    MenuItem toggle;
    toggle.title = localized("statusMenu.enableQuorvane", "Enable Quorvane");
    // Shows the stored setting and not the combined condition, so the user sees the switch they
    // can change.
    toggle.checked = s_.managers.settings->isEnabled();
    toggle.action = call(&StatusMenu::toggleQuorvaneFromStatusMenu);
    menu.items.push_back(std::move(toggle));
    menu.items.push_back(MenuItem::separatorItem());

    MenuItem actions;
    actions.title = localized("Window Actions", "Window Actions");
    actions.enabled = on && targetAllowed;
    // The same condition goes to the parent item and to its children, as each item carries its own
    // enabled flag.
    actions.submenu = buildQuickActionsMenu(on && targetAllowed, target);
    menu.items.push_back(std::move(actions));

    MenuItem favorites;
    favorites.title = localized("Favorites", "Favorites");
    favorites.enabled = on;
    // Favorites are not disabled for a missing or excluded target; the target is only stored in
    // their actions.
    favorites.submenu = buildFavoritesMenu(target);
    menu.items.push_back(std::move(favorites));

    MenuItem workspaces;
    workspaces.title = localized("Workspaces", "Workspaces");
    workspaces.enabled = on;
    workspaces.submenu = buildWorkspacesMenu();
    menu.items.push_back(std::move(workspaces));
    menu.items.push_back(MenuItem::separatorItem());

    MenuItem settings;
    settings.title = localized("Settings", "Settings") + kEllipsis;
    settings.action = call(&StatusMenu::openSettingsFromStatusMenu);
    menu.items.push_back(std::move(settings));

    MenuItem updates;
    updates.title = localized("Check for Updates", "Check for Updates") + kEllipsis;
    updates.action = call(&StatusMenu::checkForUpdatesFromStatusMenu);
    menu.items.push_back(std::move(updates));
    menu.items.push_back(MenuItem::separatorItem());

    MenuItem quit;
    quit.title = localized("Quit Quorvane", "Quit Quorvane");
    quit.action = call(&StatusMenu::quitFromStatusMenu);
    menu.items.push_back(std::move(quit));
    return menu;
}

namespace {

// A submenu item that hands its represented object to one of the menu's actions.
MenuItem representedItem(std::string title, std::string represented, std::function<void()> action) {
    MenuItem m;
    m.title = std::move(title);
    m.representedObject = std::move(represented);
    m.action = std::move(action);
    return m;
}

// A disabled row without an action, so that an empty list still shows a line in its submenu.
MenuItem placeholderItem(std::string title) {
    MenuItem m;
    m.title = std::move(title);
    m.enabled = false;
    return m;
}

}  // namespace

// The target is the copy held by the clicked item's action, so it does not depend on what the host
// remembers at that moment.
void StatusMenu::actOnMenuTarget(const std::optional<WindowManager::WindowContext>& target,
                                 const std::function<void()>& act) {
    // A desktop's tray may say its menu closed, and the window be forgotten with it, before it says which item
    // was clicked (a turn later, perhaps, with another window in front by then).
    host_.setLastFocusedContext(target);
    act();
    // Forgets the target again once the action has run, unless an open menu or the panel still
    // uses it.
    if (!contextMenu_ && !host_.isPopoverVisible()) host_.setLastFocusedContext(std::nullopt);
}

std::vector<MenuItem> StatusMenu::buildQuickActionsMenu(bool enabled,
                                                        const std::optional<WindowManager::WindowContext>& target) {
    // The outer lambda may capture by reference because it is used only within this call. The
    // stored action copies the identifier and the target, since it runs long after both parameters
    // are gone.
    const auto item = [&](ShortcutAction action, bool itemEnabled) {
        const std::string represented = rawValue(action);
        MenuItem m = representedItem(localized(localizationKey(action), displayName(action)), represented,
                                     lifetime_.bind([this, represented, target] {
                                         actOnMenuTarget(target, [&] { runQuickActionFromStatusMenu(represented); });
                                     }));
        m.enabled = itemEnabled;
        return m;
    };
    std::vector<MenuItem> items;
    for (ShortcutAction a : {ShortcutAction::centerWindow, ShortcutAction::maximizeRestore,
                             ShortcutAction::almostMaximize, ShortcutAction::restorePosition})
        items.push_back(item(a, enabled));
    items.push_back(MenuItem::separatorItem());
    // Moving to the next display needs a second one, so with a single screen this item is disabled
    // even when the others are enabled.
    items.push_back(item(ShortcutAction::moveToNextDisplay, enabled && s_.platform.screens->screens().size() > 1));
    return items;
}

// Each favorite becomes an identifier whose prefix tells runFavoriteFromStatusMenu which
// notification to post: "action:" for built-in and automatic layouts, "custom:" followed by the id
// for custom ones.
std::vector<MenuItem> StatusMenu::buildFavoritesMenu(const std::optional<WindowManager::WindowContext>& target) {
    std::vector<MenuItem> items;
    for (const FavoriteLayoutRef& favorite : s_.managers.settings->unifiedFavorites()) {
        std::string represented;
        switch (favorite.kind) {
            case FavoriteLayoutRef::Kind::builtin:
                represented = std::string("action:") + rawValue(layoutAction(favorite.layout));
                break;
            case FavoriteLayoutRef::Kind::automatic: represented = "action:layoutAuto"; break;
            case FavoriteLayoutRef::Kind::custom:
                // A favorite whose custom layout is no longer in the store is left out; the
                // continue moves on to the next favorite.
                if (!s_.managers.customLayouts->layout(favorite.id)) continue;
                represented = "custom:" + favorite.id.uuidString();
                break;
        }
        items.push_back(representedItem(toLayoutReference(favorite).shortDisplayName(*s_.managers.customLayouts),
                                        represented, lifetime_.bind([this, represented, target] {
                                            actOnMenuTarget(target, [&] { runFavoriteFromStatusMenu(represented); });
                                        })));
    }
    // Also reached when favorites exist but all of them were skipped above.
    if (items.empty()) items.push_back(placeholderItem(localized("Favorites", "Favorites")));
    return items;
}

std::vector<MenuItem> StatusMenu::buildWorkspacesMenu() {
    std::vector<MenuItem> items;
    for (const WorkspaceSummary& workspace : s_.workspaceStore->all()) {
        const std::string represented = workspace.id.uuidString();
        // Unlike the other submenus, no target window is stored, because restoring a workspace
        // goes by its id alone.
        items.push_back(representedItem(workspace.name, represented, lifetime_.bind([this, represented] {
            restoreWorkspaceFromStatusMenu(represented);
        })));
    }
    if (items.empty()) items.push_back(placeholderItem(localized("No workspaces yet", "No workspaces yet")));
    return items;
}

void StatusMenu::toggleQuorvaneFromStatusMenu() {
    s_.managers.settings->setIsEnabled(!s_.managers.settings->isEnabled());
    // Reads the setting back after the write, so the sticky target is cleared only when the
    // program is now off.
    if (!s_.managers.settings->isEnabled()) host_.clearStickyWindowTarget();
}

void StatusMenu::runQuickActionFromStatusMenu(const std::optional<std::string>& represented) {
    if (!represented) return;
    s_.platform.notifications->post(program_notifications::kExecuteQuickAction, notice::Action{*represented});
}

void StatusMenu::runFavoriteFromStatusMenu(const std::optional<std::string>& represented) {
    if (!represented) return;
    const std::string& text = *represented;
    // Both prefixes are seven characters long, hence substr(7): "action:layoutAuto" posts
    // "layoutAuto". Text with neither prefix posts nothing.
    if (text.rfind("action:", 0) == 0) {
        s_.platform.notifications->post(program_notifications::kExecuteQuickAction, notice::Action{text.substr(7)});
    } else if (text.rfind("custom:", 0) == 0) {
        s_.platform.notifications->post(program_notifications::kExecuteCustomLayout, notice::Layout{text.substr(7)});
    }
}

void StatusMenu::restoreWorkspaceFromStatusMenu(const std::optional<std::string>& represented) {
    if (!represented) return;
    s_.platform.notifications->post(program_notifications::kExecuteWorkspace, notice::Workspace{*represented});
}

void StatusMenu::openSettingsFromStatusMenu() {
    lifetime_.post(*s_.platform.runLoop, [this] {
        // The visibility check matters because togglePopover would close a panel that is already
        // showing.
        if (!host_.isPopoverVisible()) host_.togglePopover();
        NotificationCenter* center = s_.platform.notifications;
        // The settings request waits one more turn after the panel is toggled. This inner task is
        // queued on the run loop directly and not through lifetime_, so it captures the
        // notification center and not this, which may be gone when it runs.
        s_.platform.runLoop->async([center] { center->post(program_notifications::kShowPopoverSettings); });
    });
}

void StatusMenu::checkForUpdatesFromStatusMenu() {
    if (s_.managers.updaterManager) s_.managers.updaterManager->controller().checkForUpdates();
}

void StatusMenu::quitFromStatusMenu() {
    if (s_.platform.application) s_.platform.application->terminate();
}

}  // namespace qv::app
