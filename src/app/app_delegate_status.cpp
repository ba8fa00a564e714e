// The window the status menu and the settings panel act on, and the settings panel's toggle.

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

void AppDelegate::hidePopoverForMenu() { popoverPanel().hidePanel(false); }

void AppDelegate::togglePopover() {
    StatusItem* statusItem = statusMenu_->statusItem();
    if (!statusItem) return;
    if (isPopoverVisible()) {
        panelPresenter_->closeFromToggle();
        return;
    }
    lastFocusedContext_ = captureTargetContext();
    if (env_.platform.application) env_.platform.application->activate(true);
    applyAppearance();
    if (env_.managers.gestureConflicts) env_.managers.gestureConflicts->refresh();
    panelPresenter_->show(*statusItem, appearanceForMode());
}

}  // namespace qv::app
