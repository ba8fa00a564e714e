// Throw-to-zone between the input monitor and the window service: whether a throw may start and on which
// window, the screen and the neighbouring windows it is handed, the pointer forwarded, and each commit
// carried out (a tab group moves as a whole; a frame on another display takes that display's gaps; every
// committed frame is checked for auto-tab a moment later).

#include "app/app_delegate.h"

#include "app/accessibility_manager.h"
#include "app/window_gesture_services.h"
#include "settings/app_settings.h"
#include "windows/throw_to_zone_manager.h"
#include "windows/throw_zone_resolver.h"
#include "windows/window_gaps.h"

namespace qv::app {

namespace {

// Carries a throw from the input monitor to the throw service and writes its result. A start
// handler checks the switches, the permission and the Dock, finds the window, and passes it on
// with its screen and the neighbouring frames; a refused start is reported back to the monitor.
// The service later answers through the commit methods, which perform an action or write a frame.
// Displays are compared by reference first and then by identity, since two references can describe
// one display; an identity of 0 counts as unknown and never matches.
bool sameDisplay(const ScreenRef& a, const ScreenRef& b) {
    if (!a || !b) return false;
    if (a == b) return true;
    return a->identity != 0 && a->identity == b->identity;
}

}  // namespace

std::vector<Rect> AppDelegate::throwNeighborFrames(const WindowManager::WindowContext& target,
                                                   const ScreenRef& screen) {
    std::vector<Rect> frames;
    // Without a screen there is no area to search, so the throw goes on with no neighbours.
    if (!screen) return frames;
    const Rect visible = ScreenSpace::of(*env_.platform.screens).visibleFrame(*screen).rect;
    for (const StandardWindow& w : windowManager_->standardWindows(target.element, visible)) frames.push_back(w.frame);
    return frames;
}

// Tells the monitor that a throw is over. Besides refusals, the confirm and cancel handlers of a
// sticky throw use it; the flag says which kind has ended.
void AppDelegate::refuseThrow(bool sticky) { eventMonitor_->throwEnded(sticky); }

void AppDelegate::beginThrow(Point point) {
    const AppSettings& s = *env_.managers.settings;
    std::optional<WindowManager::WindowContext> target;
    // The window lookup comes last and runs only when every condition before it holds. Each
    // failure leaves the target empty, so they share one refusal.
    if (s.isEnabled() && s.throwToZoneEnabled() && env_.managers.accessibilityManager->isAccessibilityGranted() &&
        !isDockOverlayBlocking("Throw to zone"))
        target = gestureTargetWindow(point);
    if (!target) {
        refuseThrow(false);
        return;
    }
    const ScreenRef screen = screenForGesture(point);
    env_.throwToZone->beginThrow(point, *target, screen, throwNeighborFrames(*target, screen));
}

void AppDelegate::updateThrow(Point point) { env_.throwToZone->updateThrow(point); }

void AppDelegate::endThrow(Point point) {
    // The release point is fed in first, so the commit goes by where the pointer was let go and
    // not by the last drag event. Whether the throw is still active is asked only after that.
    env_.throwToZone->updateThrow(point);
    if (env_.throwToZone->isActive()) env_.throwToZone->commitThrow();
}

void AppDelegate::cancelThrow() { env_.throwToZone->cancelThrow(); }

void AppDelegate::handleTrackpadThrowToZone(Point point) {
    const AppSettings& s = *env_.managers.settings;
    std::optional<WindowManager::WindowContext> target;
    // The trackpad needs its own switch as well as the general throw switch.
    if (s.isEnabled() && s.throwToZoneEnabled() && s.trackpadThrowToZoneEnabled() &&
        env_.managers.accessibilityManager->isAccessibilityGranted() &&
        !isDockOverlayBlocking("Trackpad throw to zone"))
        target = gestureTargetWindow(point);
    if (!target) {
        refuseThrow(true);
        return;
    }
    const ScreenRef screen = screenForGesture(point);
    std::vector<Rect> neighbors = throwNeighborFrames(*target, screen);
    // Announced only when a window was found, so the monitor gets either this or a refusal, and it
    // knows of the sticky throw before the service starts it.
    eventMonitor_->stickyThrowBegan();
    env_.throwToZone->startStickyMode(point, *target, screen, std::move(neighbors));
}

void AppDelegate::confirmStickyThrow(Point point) {
    // The monitor is released before the service confirms, so the commit that follows runs with
    // the sticky throw already ended there.
    refuseThrow(true);
    env_.throwToZone->confirmStickyThrow(point);
}

void AppDelegate::cancelStickyThrow() {
    refuseThrow(true);
    env_.throwToZone->cancelStickyMode();
}

// ---- Commits ---------------------------------------------------------------------------------------

void AppDelegate::commitThrowToZone(ShortcutAction action, const WindowManager::WindowContext& context,
                                    const ScreenRef& screen) {
    // The dispatcher places a zone on the window's own display. A window thrown from a display it mostly
    // lies off would land somewhere other than the preview: give it the previewed frame instead.
    const ScreenRef windowScreen = context.frame() ? screenOfWindow(context) : nullptr;
    // Takes the frame route only when both screens are known and differ. If either is missing, or
    // they are the same display, the action is performed in the usual way below.
    if (screen && windowScreen && !sameDisplay(screen, windowScreen)) {
        const ThrowSettings s = ThrowToZoneService::settingsFrom(*env_.managers.settings);
        const Rect visible = ScreenSpace::of(*env_.platform.screens).visibleFrame(*screen).rect;
        // Follows the preview: the zone is cut from the visible area of the screen thrown to, and
        // the gaps are applied to the result.
        const Rect frame = ThrowZoneResolver::frameForAction(visible, action, s.almostMaximize);
        commitThrownFrame(context, throw_gaps::apply(frame, visible, s.gaps.activeInner(), s.gaps.activeOuter()));
        return;
    }
    performAction(action, context, screen);
}

void AppDelegate::commitThrowToDisplay(const WindowManager::WindowContext& context, const ScreenRef& screen,
                                       const Rect& frame) {
    commitThrownFrame(context, applyThrowGaps(frame, screen));
}

// The frame is written as it comes, with no gaps added, so the screen is not needed.
void AppDelegate::commitThrowFrame(const WindowManager::WindowContext& context, const ScreenRef&, const Rect& frame) {
    commitThrownFrame(context, frame);
}

Rect AppDelegate::applyThrowGaps(const Rect& frame, const ScreenRef& screen) {
    const WindowGaps gaps = WindowGaps::from(*env_.managers.settings);
    const double inner = gaps.activeInner(), outer = gaps.activeOuter();
    // With both gaps at zero or below the frame is returned unchanged. The same happens below when
    // there is no screen or no descriptor for it, so a commit always has a frame to write.
    if (inner <= 0 && outer <= 0) return frame;
    const auto descriptor = screen ? windowManager_->access().screenDescriptor(screen) : std::nullopt;
    if (!descriptor) return frame;
    return throw_gaps::apply(frame, descriptor->visibleFrame, inner, outer);
}

void AppDelegate::commitThrownFrame(const WindowManager::WindowContext& context, const Rect& frame) {
    const auto identifier = windowManager_->windowIdentifier(context.element);
    // A group is moved only if the window has an identifier, the tab service exists and it reports
    // the group as placed. If any of these fails, the window is written and recorded on its own.
    const bool groupMoved = identifier && env_.windowTabs && env_.windowTabs->placeGroupOfWindow(*identifier, frame);
    if (!groupMoved) {
        windowManager_->writeFrame(context.element, frame);
        windowManager_->recordFrame(context.element, frame);
    }
    // Scheduled on both paths, whether a whole group or a single window was moved.
    scheduleAutoTabFollowUp(context.element);
}

}  // namespace qv::app
