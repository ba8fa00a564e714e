// The status item and its icon, the context menu with the window it acts on, and the settings panel's
// toggle with the monitors that dismiss it.

#include "app/app_delegate.h"

#include <filesystem>

#include "app/accessibility_manager.h"
#include "foundation/app_log.h"
#include "app/updater_manager.h"
#include "input/gesture_conflict_monitor.h"
#include "input/hotkey_manager.h"
#include "layouts/custom_layout_store.h"
#include "layouts/layout_reference.h"
#include "platform/bundle.h"
#include "settings/app_settings.h"

namespace qv::app {

namespace {

constexpr uint16_t kEscapeKeyCode = 53;
const char* const kEllipsis = "\u2026";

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

// ---- Status item ----------------------------------------------------------------------------------

void AppDelegate::setupStatusItem() {
    if (!env_.statusBar) return;
    statusItem_ = &env_.statusBar->makeStatusItem();
    std::weak_ptr<AppDelegate> weakSelf = weak();
    statusItem_->onClick = [weakSelf](MouseButton button, uint64_t flags) {
        if (auto self = weakSelf.lock()) self->handleStatusItemClick(button, flags);
    };
    updateMenuBarIcon(env_.settings->isEnabled() ? MenuBarIconState::enabled : MenuBarIconState::disabled);
}

void AppDelegate::handleStatusItemClick(MouseButton button, uint64_t flags) {
    if (button == MouseButton::right || (flags & eventflags::kControl) != 0) {
        showStatusContextMenu();
        return;
    }
    togglePopover();
}

AppDelegate::MenuBarImage AppDelegate::menuBarImage(MenuBarIconState state, bool bundleImage) {
    MenuBarImage image;
    switch (state) {
        case MenuBarIconState::enabled:
        case MenuBarIconState::disabled:
            if (bundleImage) {
                image.name = kMenuBarIconImageName;
            } else {
                image.name = "rectangle.2.swap";
                image.isSymbol = true;
                image.accessibilityDescription = "Quorvane";
            }
            image.alpha = state == MenuBarIconState::disabled ? 0.7 : 1.0;
            break;
        case MenuBarIconState::moving:
            image.name = "arrow.up.and.down.and.arrow.left.and.right";
            image.isSymbol = true;
            image.accessibilityDescription = "Moving Window";
            image.pointSize = 14;
            image.mediumWeight = true;
            break;
        case MenuBarIconState::resizing:
            image.name = "arrow.up.left.and.arrow.down.right";
            image.isSymbol = true;
            image.accessibilityDescription = "Resizing Window";
            image.pointSize = 14;
            image.mediumWeight = true;
            break;
    }
    return image;
}

void AppDelegate::updateMenuBarIcon(MenuBarIconState state) {
    if (!statusItem_) return;
    currentMenuBarIconState_ = state;
    menuBarBaseImage_ = menuBarImage(state, bundleImageAvailable(env_.bundle));
    renderMenuBarIcon();
    statusItem_->setIcon(statusIcon(state));
    statusItem_->setHighlighted(isPopoverVisible_);
}

void AppDelegate::renderMenuBarIcon() {
    if (!menuBarBaseImage_) return;
    // The icon follows the menu bar, which follows the system and not the program's own appearance.
    const bool darkMenuBar = env_.appearance && env_.appearance->systemIsDark();
    const int os = env_.appearance ? env_.appearance->osMajorVersion() : 15;
    menuBarRendering_ = (os >= 27 || !darkMenuBar) ? MenuBarRendering::templateImage : MenuBarRendering::tinted;
}

// ---- Context menu ---------------------------------------------------------------------------------

void AppDelegate::showStatusContextMenu() {
    if (!statusItem_ || statusItemContextMenu_) return;
    std::optional<WindowManager::WindowContext> target =
        isPopoverVisible_ ? lastFocusedContext_ : captureTargetContext();
    if (isPopoverVisible_) popoverPanel().hidePanel(false);
    lastFocusedContext_ = std::move(target);

    auto menu = std::make_shared<const Menu>(buildStatusMenu());
    statusItemContextMenu_ = menu;
    statusItem_->setHighlighted(true);
    statusItem_->popUpMenu(*menu);
    if (statusItemContextMenu_ == menu) finishContextMenu(menu.get());
}

void AppDelegate::finishContextMenu(const Menu* menu) {
    if (!menu || menu != statusItemContextMenu_.get()) return;
    statusItemContextMenu_.reset();
    if (statusItem_) statusItem_->setHighlighted(false);
    // One turn later, so that the chosen item's action still finds the captured window.
    std::weak_ptr<AppDelegate> weakSelf = weak();
    env_.runLoop->async([weakSelf] {
        auto self = weakSelf.lock();
        if (self && !self->statusItemContextMenu_ && !self->isPopoverVisible_) self->lastFocusedContext_.reset();
    });
}

Menu AppDelegate::buildStatusMenu() {
    const bool granted = env_.accessibilityManager->isAccessibilityGranted();
    const bool targetAllowed = lastFocusedContext_.has_value() && !isExcluded(lastFocusedContext_->bundleID);
    const bool on = env_.settings->isEnabled() && granted;
    std::weak_ptr<AppDelegate> weakSelf = weak();
    auto call = [weakSelf](void (AppDelegate::*method)()) {
        return [weakSelf, method] {
            if (auto self = weakSelf.lock()) ((*self).*method)();
        };
    };

    Menu menu;
    menu.autoenablesItems = false;

    MenuItem toggle;
    toggle.title = localized("statusMenu.enableQuorvane", "Enable Quorvane");
    toggle.checked = env_.settings->isEnabled();
    toggle.action = call(&AppDelegate::toggleQuorvaneFromStatusMenu);
    menu.items.push_back(std::move(toggle));
    menu.items.push_back(MenuItem::separatorItem());

    MenuItem actions;
    actions.title = localized("Window Actions", "Window Actions");
    actions.enabled = on && targetAllowed;
    actions.submenu = buildQuickActionsMenu(on && targetAllowed);
    menu.items.push_back(std::move(actions));

    MenuItem favorites;
    favorites.title = localized("Favorites", "Favorites");
    favorites.enabled = on;
    favorites.submenu = buildFavoritesMenu();
    menu.items.push_back(std::move(favorites));

    MenuItem workspaces;
    workspaces.title = localized("Workspaces", "Workspaces");
    workspaces.enabled = on;
    workspaces.submenu = buildWorkspacesMenu();
    menu.items.push_back(std::move(workspaces));
    menu.items.push_back(MenuItem::separatorItem());

    MenuItem settings;
    settings.title = localized("Settings", "Settings") + kEllipsis;
    settings.action = call(&AppDelegate::openSettingsFromStatusMenu);
    menu.items.push_back(std::move(settings));

    MenuItem updates;
    updates.title = localized("Check for Updates", "Check for Updates") + kEllipsis;
    updates.action = call(&AppDelegate::checkForUpdatesFromStatusMenu);
    menu.items.push_back(std::move(updates));
    menu.items.push_back(MenuItem::separatorItem());

    MenuItem quit;
    quit.title = localized("Quit Quorvane", "Quit Quorvane");
    quit.action = call(&AppDelegate::quitFromStatusMenu);
    menu.items.push_back(std::move(quit));
    return menu;
}

std::vector<MenuItem> AppDelegate::buildQuickActionsMenu(bool enabled) {
    std::weak_ptr<AppDelegate> weakSelf = weak();
    const auto item = [&](ShortcutAction action, bool itemEnabled) {
        MenuItem m;
        m.title = localized(localizationKey(action), displayName(action));
        m.representedObject = rawValue(action);
        m.enabled = itemEnabled;
        const std::string represented = m.representedObject;
        m.action = [weakSelf, represented] {
            if (auto self = weakSelf.lock()) self->runQuickActionFromStatusMenu(represented);
        };
        return m;
    };
    std::vector<MenuItem> items;
    for (ShortcutAction a : {ShortcutAction::centerWindow, ShortcutAction::maximizeRestore,
                             ShortcutAction::almostMaximize, ShortcutAction::restorePosition})
        items.push_back(item(a, enabled));
    items.push_back(MenuItem::separatorItem());
    items.push_back(item(ShortcutAction::moveToNextDisplay, enabled && env_.screens->screens().size() > 1));
    return items;
}

std::vector<MenuItem> AppDelegate::buildFavoritesMenu() {
    std::weak_ptr<AppDelegate> weakSelf = weak();
    std::vector<MenuItem> items;
    for (const FavoriteLayoutRef& favorite : env_.settings->unifiedFavorites()) {
        std::string represented;
        switch (favorite.kind) {
            case FavoriteLayoutRef::Kind::builtin:
                represented = std::string("action:") + rawValue(layoutAction(favorite.layout));
                break;
            case FavoriteLayoutRef::Kind::automatic: represented = "action:layoutAuto"; break;
            case FavoriteLayoutRef::Kind::custom:
                if (!env_.customLayouts->layout(favorite.id)) continue;
                represented = "custom:" + favorite.id.uuidString();
                break;
        }
        MenuItem m;
        m.title = toLayoutReference(favorite).shortDisplayName(*env_.customLayouts);
        m.representedObject = represented;
        m.action = [weakSelf, represented] {
            if (auto self = weakSelf.lock()) self->runFavoriteFromStatusMenu(represented);
        };
        items.push_back(std::move(m));
    }
    if (items.empty()) {
        MenuItem placeholder;
        placeholder.title = localized("Favorites", "Favorites");
        placeholder.enabled = false;
        items.push_back(std::move(placeholder));
    }
    return items;
}

std::vector<MenuItem> AppDelegate::buildWorkspacesMenu() {
    std::weak_ptr<AppDelegate> weakSelf = weak();
    std::vector<MenuItem> items;
    for (const WorkspaceSummary& workspace : env_.workspaceStore->all()) {
        MenuItem m;
        m.title = workspace.name;
        m.representedObject = workspace.id.uuidString();
        const std::string represented = m.representedObject;
        m.action = [weakSelf, represented] {
            if (auto self = weakSelf.lock()) self->restoreWorkspaceFromStatusMenu(represented);
        };
        items.push_back(std::move(m));
    }
    if (items.empty()) {
        MenuItem placeholder;
        placeholder.title = localized("No workspaces yet", "No workspaces yet");
        placeholder.enabled = false;
        items.push_back(std::move(placeholder));
    }
    return items;
}

void AppDelegate::toggleQuorvaneFromStatusMenu() {
    env_.settings->setIsEnabled(!env_.settings->isEnabled());
    if (!env_.settings->isEnabled()) clearStickyWindowTarget();
}

void AppDelegate::runQuickActionFromStatusMenu(const std::optional<std::string>& represented) {
    if (!represented) return;
    env_.notifications->post(program_notifications::kExecuteQuickAction,
                             {{program_notifications::kActionKey, *represented}});
}

void AppDelegate::runFavoriteFromStatusMenu(const std::optional<std::string>& represented) {
    if (!represented) return;
    const std::string& text = *represented;
    if (text.rfind("action:", 0) == 0) {
        env_.notifications->post(program_notifications::kExecuteQuickAction,
                                 {{program_notifications::kActionKey, text.substr(7)}});
    } else if (text.rfind("custom:", 0) == 0) {
        env_.notifications->post(program_notifications::kExecuteCustomLayout,
                                 {{program_notifications::kLayoutIDKey, text.substr(7)}});
    }
}

void AppDelegate::restoreWorkspaceFromStatusMenu(const std::optional<std::string>& represented) {
    if (!represented) return;
    env_.notifications->post(program_notifications::kExecuteWorkspace,
                             {{program_notifications::kWorkspaceIDKey, *represented}});
}

void AppDelegate::openSettingsFromStatusMenu() {
    std::weak_ptr<AppDelegate> weakSelf = weak();
    env_.runLoop->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (!self->isPopoverVisible_) self->togglePopover();
        NotificationCenter* center = self->env_.notifications;
        self->env_.runLoop->async([center] { center->post(program_notifications::kShowPopoverSettings); });
    });
}

void AppDelegate::checkForUpdatesFromStatusMenu() {
    if (env_.updaterManager) env_.updaterManager().controller().checkForUpdates();
}

void AppDelegate::quitFromStatusMenu() {
    if (env_.application) env_.application->terminate();
}

// ---- The window menu and panel actions act on -----------------------------------------------------

std::optional<WindowManager::WindowContext> AppDelegate::captureTargetContext() {
    const auto front = env_.workspace->frontmostApplication();
    if (!front) {
        clearStickyWindowTarget();
        return std::nullopt;
    }
    if (front->pid == env_.workspace->ownPid()) return contextFromStickyWindowTarget();
    const auto focused = windowManager_->focusedWindowContext(front->pid);
    if (!focused) {
        clearStickyWindowTarget();
        return std::nullopt;
    }
    auto validated = windowManager_->validatedWindowContext(focused->element, focused->pid, focused->bundleID);
    if (!validated) {
        clearStickyWindowTarget();
        return std::nullopt;
    }
    rememberStickyWindowTarget(*validated);
    return validated;
}

void AppDelegate::rememberStickyWindowTarget(const WindowManager::WindowContext& context) {
    const auto app = env_.workspace->application(context.pid);
    if (context.pid == 0 || context.pid == env_.workspace->ownPid() ||
        windowManager_->isMinimized(context.element).value_or(false) || (app && app->isHidden) ||
        isExcluded(context.bundleID)) {
        clearStickyWindowTarget();
        return;
    }
    stickyWindowTarget_ = StickyWindowTarget{context.element, context.pid, context.bundleID};
}

std::optional<WindowManager::WindowContext> AppDelegate::contextFromStickyWindowTarget() {
    if (!stickyWindowTarget_) return std::nullopt;
    const StickyWindowTarget target = *stickyWindowTarget_;
    auto validated = windowManager_->validatedWindowContext(target.element, target.pid, target.bundleID);
    const auto app = env_.workspace->application(target.pid);
    if (!validated || windowManager_->isMinimized(validated->element).value_or(false) || (app && app->isHidden)) {
        clearStickyWindowTarget();
        return std::nullopt;
    }
    if (!validated->bundleID) return validated;
    if (isExcluded(validated->bundleID)) {
        clearStickyWindowTarget();
        return std::nullopt;
    }
    return validated;
}

// ---- Settings panel -------------------------------------------------------------------------------

PopoverPanelController& AppDelegate::popoverPanel() {
    if (!popoverPanel_) {
        popoverPanel_ = env_.makePopoverPanel();
        std::weak_ptr<AppDelegate> weakSelf = weak();
        popoverPanel_->onClose = [weakSelf] {
            if (auto self = weakSelf.lock()) self->panelDidClose();
        };
    }
    return *popoverPanel_;
}

void AppDelegate::togglePopover() {
    if (!statusItem_) return;
    if (isPopoverVisible_) {
        popoverPanel().hidePanel(true);
        return;
    }
    lastFocusedContext_ = captureTargetContext();
    if (env_.application) env_.application->activate(true);
    applyAppearance();
    if (env_.gestureConflicts) env_.gestureConflicts->refresh();
    popoverPanel().showPanel(*statusItem_, appearanceForMode());
    isPopoverVisible_ = true;
    installPanelMonitors();
    std::weak_ptr<AppDelegate> weakSelf = weak();
    env_.runLoop->async([weakSelf] {
        auto self = weakSelf.lock();
        if (self && self->isPopoverVisible_ && self->statusItem_) self->statusItem_->setHighlighted(true);
    });
}

void AppDelegate::installPanelMonitors() {
    removePanelMonitors();
    std::weak_ptr<AppDelegate> weakSelf = weak();
    if (env_.appEventMonitors) {
        const uint64_t mouseDowns = eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::rightMouseDown);
        clickOutsideMonitor_ = env_.appEventMonitors->addGlobalMonitor(mouseDowns, [weakSelf](const Event& event) {
            if (auto self = weakSelf.lock()) self->handleClickOutsidePanel(event);
        });
        localEventMonitor_ = env_.appEventMonitors->addLocalMonitor(
            mouseDowns | eventMaskBit(EventType::keyDown), [weakSelf](const Event& event) {
                auto self = weakSelf.lock();
                if (!self) return false;
                return !self->handlePanelLocalEvent(event).has_value();
            });
    }
    deactivationObserver_ = env_.notifications->addObserver(notifications::kApplicationDidResignActive,
                                                            [weakSelf](const Notification&) {
                                                                if (auto self = weakSelf.lock()) self->handleAppResignActive();
                                                            });
}

void AppDelegate::removePanelMonitors() {
    if (clickOutsideMonitor_) {
        if (env_.appEventMonitors) env_.appEventMonitors->removeMonitor(*clickOutsideMonitor_);
        clickOutsideMonitor_.reset();
    }
    if (localEventMonitor_) {
        if (env_.appEventMonitors) env_.appEventMonitors->removeMonitor(*localEventMonitor_);
        localEventMonitor_.reset();
    }
    if (deactivationObserver_) deactivationObserver_.reset();
}

void AppDelegate::handleClickOutsidePanel(const Event& event) {
    if (isPopoverVisible_ && !isEventOnStatusButton(event)) popoverPanel().hidePanel(true);
}

std::optional<Event> AppDelegate::handlePanelLocalEvent(const Event& event) {
    if (!isPopoverVisible_ || isEventOnStatusButton(event)) return event;
    if (event.type == EventType::keyDown && event.keyCode == kEscapeKeyCode) {
        if (env_.hotkeys->recordingSessionCount() > 0) return event;
        popoverPanel().hidePanel(true);
        return std::nullopt;
    }
    if (const Panel* panel = popoverPanel().panel(); panel && event.windowNumber == panel->windowNumber()) return event;
    popoverPanel().hidePanel(true);
    return event;
}

void AppDelegate::handleAppResignActive() {
    if (isPopoverVisible_) popoverPanel().hidePanel(true);
}

bool AppDelegate::isEventOnStatusButton(const Event& event) const {
    if (event.type != EventType::leftMouseDown && event.type != EventType::rightMouseDown) return false;
    if (!statusItem_) return false;
    return statusItem_->buttonScreenFrame().contains(env_.screens->mouseLocation());
}

void AppDelegate::panelDidClose() {
    isPopoverVisible_ = false;
    if (statusItem_) statusItem_->setHighlighted(false);
    lastFocusedContext_.reset();
    env_.workspacePreview->hide();
    removePanelMonitors();
}

}  // namespace qv::app
