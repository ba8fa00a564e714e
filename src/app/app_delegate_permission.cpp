// The accessibility permission as the delegate follows it: the check after launch, the wait for the
// permission, the reaction to its loss, and starting and stopping the input monitor with the icon of the
// state the program is really in.

#include "app/app_delegate.h"

#include "app/accessibility_manager.h"
#include "foundation/app_log.h"
#include "settings/app_settings.h"

namespace qv::app {

namespace {
constexpr double kPermissionPollInterval = 2.0;
constexpr const char* kPermissionLostMessage = "Accessibility permission dynamically revoked or lost.";
}  // namespace

void AppDelegate::checkAccessibilityAfterLaunch() {
    env_.managers.accessibilityManager->setOnPermissionRevoked(weakBind(weak(), [](AppDelegate& self) {
        self.reportPermissionLoss("app", "Accessibility permission revocation detected via polling.");
    }));

    if (!env_.platform.accessibility->isProcessTrusted(false)) {
        AppLog::app().debug("Accessibility permission missing; presenting onboarding.");
        showOnboardingWindow(env_.managers.settings->hasCompletedOnboarding() ? OnboardingMode::permissionRevoked
                                                                              : OnboardingMode::firstLaunch);
        startPermissionPolling();
        // Nothing captures input until the permission arrives: the icon must not claim otherwise.
        statusMenu_->updateMenuBarIcon(MenuBarIconState::disabled);
        return;
    }

    AppLog::app().debug("Accessibility permission granted.");
    if (env_.managers.settings->isEnabled()) startEventMonitor();
    env_.managers.accessibilityManager->startPolling();
    if (!env_.managers.settings->hasCompletedOnboarding()) {
        AppLog::app().debug("First-launch onboarding tour requested.");
        showOnboardingWindow(OnboardingMode::firstLaunch);
    }
}

void AppDelegate::startPermissionPolling() {
    if (permissionPollTimer_) permissionPollTimer_->invalidate();
    permissionPollTimer_ = env_.platform.runLoop->scheduleRepeating(kPermissionPollInterval, RunLoopMode::Default,
                                                                    weakBind(weak(), &AppDelegate::permissionPollTick));
}

void AppDelegate::permissionPollTick() {
    if (!env_.platform.accessibility->isProcessTrusted(false)) return;
    if (permissionPollTimer_) permissionPollTimer_->invalidate();
    // The timer's own tick is running: release it only after this turn.
    std::shared_ptr<Timer> finished(std::move(permissionPollTimer_));
    env_.platform.runLoop->async([finished] {});
    AppLog::app().debug("Accessibility permission granted during polling; starting event monitor.");
    if (env_.managers.settings->isEnabled()) startEventMonitor();
    env_.managers.accessibilityManager->startPolling();
}

void AppDelegate::reportPermissionLoss(const std::string& category, const std::string& message) {
    (category == AppLog::input().category() ? AppLog::input() : AppLog::app()).error("%s", message);
    handlePermissionLoss();
}

void AppDelegate::handlePermissionLoss() {
    if (env_.platform.crashReporter) env_.platform.crashReporter->captureMessage(kPermissionLostMessage);
    stopEventMonitor();
    env_.managers.settings->setIsEnabled(false);
    // The settings handler found the monitor already stopped and left the icon alone; the program is off.
    statusMenu_->updateMenuBarIcon(MenuBarIconState::disabled);
    clearStickyWindowTarget();
    showOnboardingWindow(OnboardingMode::permissionRevoked);
    startPermissionPolling();
}

void AppDelegate::startEventMonitor() {
    eventMonitor_->start();
    if (eventMonitor_->hasEventTap()) {
        statusMenu_->updateMenuBarIcon(MenuBarIconState::enabled);
        return;
    }
    // No tap without the permission: show that input is not captured, and let the wait for the
    // permission start the monitor once it arrives.
    statusMenu_->updateMenuBarIcon(MenuBarIconState::disabled);
    if (!permissionPollTimer_) startPermissionPolling();
}

void AppDelegate::stopEventMonitor() {
    eventMonitor_->stop();
    // The monitor reports the drags and throws it dropped (handleGestureAborted); what the shell opened
    // outside a drag ends here.
    if (env_.layoutPicker->isVisible()) env_.layoutPicker->dismiss(false);
    if (env_.windowDrag->isCouplingPreviewActive()) env_.windowDrag->stopCouplingPreview(*windowManager_);
    if (env_.nativeResizeCoupling->isArmed()) env_.nativeResizeCoupling->stop();
}

}  // namespace qv::app
