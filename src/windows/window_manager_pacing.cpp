// The enhanced interface of the dragged window's application, off for the length of a live drag, and the
// display link that paces the frames of an interactive resize.

#include "windows/window_manager.h"
#include "windows/window_manager_internal.h"

namespace qv {

void WindowManager::disableEnhancedUserInterface(AXElement window) {
    int32_t pid = 0;
    if (ax_.getPid(window, pid) != ax::kSuccess) return;
    // Only one application is remembered: one still waiting for its mode gets it back first, or it would
    // keep the mode off for good.
    if (enhancedUITargetPID != 0) restoreEnhancedUserInterface();

    const AXElement application = ax_.application(pid);
    enhancedUITargetPID = pid;
    ax_.setMessagingTimeout(application, kEnhancedUITimeout);

    std::optional<AXValue> value;
    const AXError error = ax_.copyAttributeValue(application, ax::kEnhancedUserInterface, value);
    if (error != ax::kSuccess || !value) {
        enhancedUIWasActive = false;
        windowLog().debug("AXEnhancedUserInterface is unavailable for PID %d; only messaging timeout was applied.", pid);
        return;
    }
    // A number stands for a Boolean as the platform's Boolean values do; anything else counts as off.
    bool active = false;
    if (const bool* b = std::get_if<bool>(&*value)) active = *b;
    else if (const int64_t* i = std::get_if<int64_t>(&*value)) active = *i != 0;
    enhancedUIWasActive = active;
    if (active) {
        ax_.setAttributeValue(application, ax::kEnhancedUserInterface, AXValue(false));
        windowLog().debug("AXEnhancedUserInterface disabled for PID %d.", pid);
    } else {
        windowLog().debug("AXEnhancedUserInterface was already disabled for PID %d.", pid);
    }
}

void WindowManager::restoreEnhancedUserInterface() {
    if (enhancedUITargetPID == 0) return;
    const int32_t pid = enhancedUITargetPID;
    const AXElement application = ax_.application(pid);
    ax_.setMessagingTimeout(application, 0);
    if (enhancedUIWasActive) {
        ax_.setAttributeValue(application, ax::kEnhancedUserInterface, AXValue(true));
        windowLog().debug("AXEnhancedUserInterface restored for PID %d.", pid);
    }
    enhancedUIWasActive = false;
    enhancedUITargetPID = 0;
}

void WindowManager::startResizeDisplayLink() {
    ScreenRef screen = resizeDisplayScreen.lock();
    if (!screen) screen = screens_.mainScreen();
    if (!screen || !screen->displayNumber) return;
    auto link = runLoop_.makeDisplayLink(*screen->displayNumber, [this](double) { displayLinkFired(); });
    if (!link) return;
    link->setPreferredFrameRateRange(kDisplayLinkMinimumRate, kDisplayLinkMaximumRate, kDisplayLinkMaximumRate);
    link->start();
    if (activeDisplayLink) activeDisplayLink->invalidate();
    activeDisplayLink = std::move(link);
    isDisplayLinkActive = true;
    windowLog().debug("CADisplayLink resize sync started.");
}

void WindowManager::stopResizeDisplayLink() {
    if (!isDisplayLinkActive) return;
    pendingMousePosition.reset();
    isDisplayLinkActive = false;
    if (activeDisplayLink) activeDisplayLink->invalidate();
    activeDisplayLink.reset();
    windowLog().debug("CADisplayLink resize sync stopped.");
}

void WindowManager::displayLinkFired() {
    if (!pendingMousePosition) return;
    const Point point = *pendingMousePosition;
    pendingMousePosition.reset();
    if (resizeSession) applyResize(point);
}

}  // namespace qv
