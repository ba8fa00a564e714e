/*
 * Keeps the last answer of a silent trust check and refreshes it from a repeating timer. A tick
 * compares a fresh answer with the kept one and queues any difference on the run loop. The queued
 * step updates the flag through the observation registrar, then calls the revocation handler if
 * the new answer is not granted.
 */
#include "app/accessibility_manager.h"

#include "foundation/program_wide.h"
#include "platform/lifetime.h"

namespace qv::app {

AccessibilityManager& AccessibilityManager::shared() {
    return ProgramWide<AccessibilityManager>::get("AccessibilityManager");
}

std::shared_ptr<AccessibilityManager> AccessibilityManager::create(Accessibility& accessibility, RunLoop& runLoop) {
    return std::shared_ptr<AccessibilityManager>(new AccessibilityManager(accessibility, runLoop));
}

AccessibilityManager::AccessibilityManager(Accessibility& accessibility, RunLoop& runLoop)
    : accessibility_(accessibility), runLoop_(runLoop) {
    isAccessibilityGranted_ = silentTrustCheck();
}

void AccessibilityManager::setOnPermissionRevoked(std::function<void()> handler) {
    observation_.withMutation("onPermissionRevoked", [&] { onPermissionRevoked_ = std::move(handler); });
}

void AccessibilityManager::startPolling() {
    // The timer itself marks a running poll, so a second call leaves the first one going.
    if (pollTimer_ || !accessibility_.isTrustGrantedByUser()) return;
    pollTimer_ = runLoop_.scheduleRepeating(kPollInterval, RunLoopMode::Default,
                                            weakBind(weak_from_this(), &AccessibilityManager::pollTrust));
}

void AccessibilityManager::pollTrust() {
    const bool granted = silentTrustCheck();
    if (granted == isAccessibilityGranted_) return;
    // The strong reference keeps the manager alive until the queued change has run.
    std::shared_ptr<AccessibilityManager> self = shared_from_this();
    runLoop_.async([self, granted] { self->applyTrustChange(granted); });
}

void AccessibilityManager::applyTrustChange(bool granted) {
    // Compared again because the flag may have changed while this call was queued.
    if (granted != isAccessibilityGranted_)
        observation_.withMutation("isAccessibilityGranted", [&] { isAccessibilityGranted_ = granted; });
    if (!granted && onPermissionRevoked_) {
        // A copy: the handler may replace itself.
        const std::function<void()> handler = onPermissionRevoked_;
        handler();
    }
}

}  // namespace qv::app
