// The window the status menu and the settings panel act on, and the settings panel's toggle with the
// monitors that dismiss it.

#include "app/app_delegate.h"

#include "app/accessibility_manager.h"
#include "foundation/app_log.h"
#include "app/updater_manager.h"
#include "input/gesture_conflict_monitor.h"
#include "input/hotkey_manager.h"
#include "layouts/custom_layout_store.h"
#include "layouts/layout_reference.h"
#include "platform/shared/bundle.h"
#include "settings/app_settings.h"

namespace qv::app {

namespace {

constexpr uint16_t kEscapeKeyCode = 53;

}  // namespace

// ---- The window menu and panel actions act on -----------------------------------------------------

std::optional<WindowManager::WindowContext> AppDelegate::captureTargetContext() {
    const auto front = env_.platform.workspace->frontmostApplication();
    if (!front) {
        clearStickyWindowTarget();
        return std::nullopt;
    }
    if (front->pid == env_.platform.workspace->ownPid()) return contextFromStickyWindowTarget();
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
    const auto app = env_.platform.workspace->application(context.pid);
    if (context.pid == 0 || context.pid == env_.platform.workspace->ownPid() ||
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
    const auto app = env_.platform.workspace->application(target.pid);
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
        popoverPanel_->onClose = weakBind(weak(), &AppDelegate::panelDidClose);
        popoverPanel_->onMenuShown = weakBind(weak(), &AppDelegate::noteMenuShown);
    }
    return *popoverPanel_;
}

void AppDelegate::hidePopoverForMenu() { popoverPanel().hidePanel(false); }

void AppDelegate::togglePopover() {
    StatusItem* statusItem = statusMenu_->statusItem();
    if (!statusItem) return;
    if (isPopoverVisible()) {
        // A click toggles what the user sees: a panel the window system has not put on the screen yet (a
        // window manager busy elsewhere maps it when it gets to it) stays asked for, and shows then.
        if (const Panel* panel = popoverPanel().panel(); panel && !panel->isOnScreen()) return;
        popoverPanel().hidePanel(true);
        return;
    }
    lastFocusedContext_ = captureTargetContext();
    if (env_.platform.application) env_.platform.application->activate(true);
    applyAppearance();
    if (env_.managers.gestureConflicts) env_.managers.gestureConflicts->refresh();
    popoverPanel().showPanel(*statusItem, appearanceForMode());
    installPanelMonitors();
    env_.platform.runLoop->async(weakBind(weak(), [](AppDelegate& self) {
        if (!self.isPopoverVisible()) return;
        if (StatusItem* item = self.statusMenu_->statusItem()) item->setHighlighted(true);
    }));
}

void AppDelegate::installPanelMonitors() {
    removePanelMonitors();
    if (env_.platform.appEventMonitors) {
        const uint64_t mouseDowns = eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::rightMouseDown);
        clickOutsideMonitor_ = env_.platform.appEventMonitors->addGlobalMonitor(
            mouseDowns, weakBind(weak(), &AppDelegate::handleClickOutsidePanel));
        localEventMonitor_ = env_.platform.appEventMonitors->addLocalMonitor(
            mouseDowns | eventMaskBit(EventType::keyDown),
            weakBind(
                weak(),
                [](AppDelegate& self, const Event& event) { return !self.handlePanelLocalEvent(event).has_value(); },
                false));
    }
    deactivationObserver_ = env_.platform.notifications->addObserver(
        notifications::kApplicationDidResignActive,
        weakBind(weak(), [](AppDelegate& self, const Notification&) { self.handleAppResignActive(); }));
}

void AppDelegate::removePanelMonitors() {
    if (clickOutsideMonitor_) {
        if (env_.platform.appEventMonitors) env_.platform.appEventMonitors->removeMonitor(*clickOutsideMonitor_);
        clickOutsideMonitor_.reset();
    }
    if (localEventMonitor_) {
        if (env_.platform.appEventMonitors) env_.platform.appEventMonitors->removeMonitor(*localEventMonitor_);
        localEventMonitor_.reset();
    }
    if (deactivationObserver_) deactivationObserver_.reset();
}

void AppDelegate::handleClickOutsidePanel(const Event& event) {
    if (!isPopoverVisible() || isEventOnStatusButton(event)) return;
    // An on-screen keyboard's window never takes the keyboard: a click on its keys types into the panel's
    // field, and the panel stays for the next one.
    if (isWindowWithoutKeyboardAt(event.location)) return;
    popoverPanel().hidePanel(true);
}

bool AppDelegate::isWindowWithoutKeyboardAt(Point point) const {
    const auto window = windowManager_->windowAtPoint(point);
    if (!window) return false;
    bool settable = true;
    return windowManager_->accessibility().isAttributeSettable(*window, ax::kFocused, settable) == ax::kSuccess &&
           !settable;
}

std::optional<Event> AppDelegate::handlePanelLocalEvent(const Event& event) {
    if (!isPopoverVisible() || isEventOnStatusButton(event)) return event;
    if (event.type == EventType::keyDown && event.keyCode == kEscapeKeyCode) {
        // Escape closes the panel's open menu first, and only the menu; a name field with the keyboard
        // takes it next (its handler may hear it after this one).
        if (popoverPanel().closeMenu()) return std::nullopt;
        if (popoverPanel().fieldHasKeyboard()) return event;
        if (env_.managers.hotkeys->recordingSessionCount() > 0) return event;
        popoverPanel().hidePanel(true);
        return std::nullopt;
    }
    if (const Panel* panel = popoverPanel().panel(); panel && event.windowNumber == panel->windowNumber()) {
        if (event.type == EventType::keyDown && popoverPanel().keyDown(event)) return std::nullopt;
        return event;
    }
    popoverPanel().hidePanel(true);
    return event;
}

void AppDelegate::handleAppResignActive() {
    if (isPopoverVisible()) popoverPanel().hidePanel(true);
}

bool AppDelegate::isEventOnStatusButton(const Event& event) const {
    if (event.type != EventType::leftMouseDown && event.type != EventType::rightMouseDown) return false;
    const StatusItem* statusItem = statusMenu_->statusItem();
    if (!statusItem) return false;
    return statusItem->buttonScreenFrame().contains(env_.platform.screens->mouseLocation());
}

void AppDelegate::panelDidClose() {
    if (StatusItem* statusItem = statusMenu_->statusItem()) statusItem->setHighlighted(false);
    lastFocusedContext_.reset();
    env_.workspacePreview->hide();
    removePanelMonitors();
}

}  // namespace qv::app
