#include "windows/window_manager.h"

#include <algorithm>
#include <utility>

#include "platform/log.h"
#include "windows/window_manager_internal.h"

namespace qv {

std::string WindowManager::WindowIdentifier::identityText() const {
    return std::to_string(pid) + ":" + std::to_string(windowID);
}

WindowManager::WindowManager(Accessibility& accessibility, WindowServer& windowServer, Screens& screens,
                             Workspace& workspace, RunLoop& runLoop, SettingsSource settings)
    : ax_(accessibility),
      windowServer_(windowServer),
      screens_(screens),
      workspace_(workspace),
      runLoop_(runLoop),
      settingsSource_(std::move(settings)) {}

WindowManager::~WindowManager() {
    if (couplingPreviewTimer) couplingPreviewTimer->invalidate();
    if (activeDisplayLink) activeDisplayLink->invalidate();
}

WindowManager::Settings WindowManager::settings() const {
    return settingsSource_ ? settingsSource_() : Settings{};
}

AXError WindowManager::writePosition(AXElement element, Point origin) {
    const auto value = ax_.createValue(origin);
    if (!value) return ax::kFailure;
    return ax_.setAttributeValue(element, ax::kPosition, *value);
}

AXError WindowManager::writeSize(AXElement element, Size size) {
    const auto value = ax_.createValue(size);
    if (!value) return ax::kFailure;
    return ax_.setAttributeValue(element, ax::kSize, *value);
}

// ----- refresh pacing

double WindowManager::computeMinRefreshInterval() const {
    double interval = kDefaultRefreshInterval;
    for (const auto& screen : screens_.screens()) {
        // A display that reports no interval (0, negative or not a number) says nothing about its pace;
        // taking it would switch pacing off altogether.
        const double own = screen->minimumRefreshInterval;
        if (!(own > 0)) continue;
        interval = std::min(interval, own);
    }
    return interval;
}

double WindowManager::minRefreshInterval() {
    if (!minRefreshInterval_) minRefreshInterval_ = computeMinRefreshInterval();
    return *minRefreshInterval_;
}

double WindowManager::pacingInterval(const ScreenRef& screen) {
    if (screen && screen->minimumRefreshInterval > 0) return screen->minimumRefreshInterval;
    return minRefreshInterval();
}

// ----- display reconfiguration

void WindowManager::handleDisplayReconfiguration() {
    const bool hadState = !positionHistory.empty() || !maximizeSessions.empty() || !tiledWindows.empty();

    positionHistory.clear();
    maximizeSessions.clear();
    tiledWindows.clear();
    savedFrames.clear();

    if (onForgetPreGroupFrames) onForgetPreGroupFrames();

    // A move that is still running keeps snapping to its neighbours: take their frames again as they
    // stand on the new arrangement instead of dropping them mid-drag.
    if (isMoveRunning() && !cachedOtherWindows.empty()) {
        cachedOtherWindows.clear();
        for (const auto& w : standardWindows(*targetWindow)) cachedOtherWindows.push_back(w.frame);
    } else {
        cachedOtherWindows.clear();
    }
    // The running move snaps and tiles against the displays as they are now.
    if (isMoveRunning()) captureDragScreens();
    cachedPreviewWindowFrames.clear();
    cachedPreviewAXWindows.clear();
    lastPreviewMousePosition.reset();

    minRefreshInterval_ = computeMinRefreshInterval();

    windowLog().debug("Display reconfigured — frame-dependent state %s.", hadState ? "cleared" : "was already empty");
}

}  // namespace qv
