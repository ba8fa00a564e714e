// Throw-to-zone between the input monitor and the window service: whether a throw may start and on which
// window, the screen and the neighbouring windows it is handed, the pointer forwarded, and each commit
// carried out as planned (planThrowCommit): a tab group moves as a whole, and every committed frame is checked
// for auto-tab a moment later.

#include "app/action_dispatcher.h"

#include "app/accessibility_manager.h"
#include "settings/app_settings.h"
#include "windows/throw_commit.h"

namespace qv::app {

// Carries a throw from the first pointer position to the placed window. A drag runs through
// beginThrow, updateThrow and endThrow, while a trackpad throw starts in sticky mode and ends by
// being confirmed or cancelled. Both kinds pick the target through throwTarget and hand the throw
// service the screen and the neighbouring frames. Commits of a zone, a display or a direct frame
// then meet in commitThrow, which turns them into a window action or a frame to write.
std::vector<Rect> ActionDispatcher::throwNeighborFrames(const WindowManager::WindowContext& target,
                                                        const ScreenRef& screen) {
    std::vector<Rect> frames;
    const std::optional<Rect> visible = visibleFrameOf(screen);
    // Without a screen there is no visible area to search, so the throw starts with an empty list
    // of neighbours rather than being refused.
    if (!visible) return frames;
    for (const StandardWindow& w : windowManager_.standardWindows(target.element, *visible)) frames.push_back(w.frame);
    return frames;
}

// Tells the input monitor that its throw is over; the flag says whether that was the sticky kind.
// Besides refusals, confirmStickyThrow and cancelStickyThrow use it to end the monitor's side.
void ActionDispatcher::refuseThrow(bool sticky) { eventMonitor_.throwEnded(sticky); }

// A member of a tab group is thrown as its whole group, so the frame the throw carries to another display is the
// group's: the member's own frame lacks the bar's band, and the group would lose that band on every throw.
std::optional<WindowManager::WindowContext> ActionDispatcher::throwTarget(Point point) {
    std::optional<WindowManager::WindowContext> target = gestureTargetWindow(point);
    if (!target || !env_.windowTabs) return target;
    const auto identifier = windowManager_.windowIdentifier(target->element);
    // A window without an identifier cannot be looked up among the tab groups, so it is thrown
    // with its own frame.
    if (!identifier) return target;
    if (const auto group = env_.windowTabs->tabGroupOfWindow(*identifier)) {
        // Only the geometry becomes the group's. The element stays the member's, and
        // commitThrownFrame later finds the group again from it.
        target->origin = group->frame.origin;
        target->size = group->frame.size;
    }
    return target;
}

void ActionDispatcher::beginThrow(Point point) {
    const AppSettings& s = *env_.managers.settings;
    std::optional<WindowManager::WindowContext> target;
    // The switches, the permission and the Dock overlay are checked before the window lookup. If
    // one of them fails, the target stays empty and takes the same refusal path as a point with no
    // window under it.
    if (s.isEnabled() && s.throwToZoneEnabled() && env_.managers.accessibilityManager->isAccessibilityGranted() &&
        !isDockOverlayBlocking("Throw to zone"))
        target = throwTarget(point);
    if (!target) {
        refuseThrow(false);
        return;
    }
    const ScreenRef screen = screenForGesture(point);
    env_.throwToZone->beginThrow(point, *target, screen, throwNeighborFrames(*target, screen));
}

void ActionDispatcher::updateThrow(Point point) { env_.throwToZone->updateThrow(point); }

void ActionDispatcher::endThrow(Point point) {
    // The release point goes in first, so the commit uses the final position and not that of the
    // last move. Whether the throw is active is asked only after that update.
    env_.throwToZone->updateThrow(point);
    if (env_.throwToZone->isActive()) env_.throwToZone->commitThrow();
}

void ActionDispatcher::cancelThrow() { env_.throwToZone->cancelThrow(); }

void ActionDispatcher::handleTrackpadThrowToZone(Point point) {
    const AppSettings& s = *env_.managers.settings;
    std::optional<WindowManager::WindowContext> target;
    if (s.isEnabled() && s.throwToZoneEnabled() && s.trackpadThrowToZoneEnabled() &&
        env_.managers.accessibilityManager->isAccessibilityGranted() &&
        !isDockOverlayBlocking("Trackpad throw to zone"))
        target = throwTarget(point);
    if (!target) {
        refuseThrow(true);
        return;
    }
    const ScreenRef screen = screenForGesture(point);
    // The list is built before sticky mode starts and then moved into the call, so it must not be
    // read afterwards.
    std::vector<Rect> neighbors = throwNeighborFrames(*target, screen);
    // The monitor is told of the sticky throw before the service starts it; the refusal above
    // reports an end without this call ever having been made.
    eventMonitor_.stickyThrowBegan();
    env_.throwToZone->startStickyMode(point, *target, screen, std::move(neighbors));
}

void ActionDispatcher::confirmStickyThrow(Point point) {
    // The monitor's sticky state ends before the throw is confirmed, so it is already over while
    // the commit's window changes run.
    refuseThrow(true);
    env_.throwToZone->confirmStickyThrow(point);
}

void ActionDispatcher::cancelStickyThrow() {
    refuseThrow(true);
    env_.throwToZone->cancelStickyMode();
}

// ---- Commits ---------------------------------------------------------------------------------------

void ActionDispatcher::commitThrowToZone(ShortcutAction action, const WindowManager::WindowContext& context,
                                         const ScreenRef& screen) {
    // The window's own screen is looked up only when the context has a frame; otherwise the plan
    // receives a null screen for it.
    const ScreenRef windowScreen = context.frame() ? screenOfWindow(context) : nullptr;
    commitThrow(ZoneThrow{action, screen, windowScreen}, context, screen);
}

void ActionDispatcher::commitThrowToDisplay(const WindowManager::WindowContext& context, const ScreenRef& screen,
                                            const Rect& frame) {
    commitThrow(DisplayThrow{frame}, context, screen);
}

void ActionDispatcher::commitThrowFrame(const WindowManager::WindowContext& context, const ScreenRef& screen,
                                        const Rect& frame) {
    commitThrow(DirectFrameThrow{frame}, context, screen);
}

void ActionDispatcher::commitThrow(const ThrowResult& result, const WindowManager::WindowContext& context,
                                   const ScreenRef& landing) {
    const AppSettings& settings = *env_.managers.settings;
    const ThrowCommitPlan plan = planThrowCommit(
        {result, visibleFrameOf(landing), WindowGaps::from(settings), AlmostMaximizeFractions::from(settings)});
    // An action takes precedence over a frame. A plan with neither leaves the window where it is.
    if (plan.action) performAction(*plan.action, context, landing);
    else if (plan.frame) commitThrownFrame(context, *plan.frame);
}

std::optional<Rect> ActionDispatcher::visibleFrameOf(const ScreenRef& screen) const {
    if (!screen) return std::nullopt;
    return ScreenSpace::of(*env_.platform.screens).visibleFrame(*screen).rect;
}

void ActionDispatcher::commitThrownFrame(const WindowManager::WindowContext& context, const Rect& frame) {
    const auto identifier = windowManager_.windowIdentifier(context.element);
    // The group is tried first. Without an identifier, without the tab service, or when
    // placeGroupOfWindow returns false, the window is written on its own.
    const bool groupMoved = identifier && env_.windowTabs && env_.windowTabs->placeGroupOfWindow(*identifier, frame);
    if (!groupMoved) {
        windowManager_.writeFrame(context.element, frame);
        // The single window's frame is recorded right after it is written, with the same value;
        // neither call is made here when the group has moved.
        windowManager_.recordFrame(context.element, frame);
    }
    scheduleAutoTabFollowUp(context.element);
}

}  // namespace qv::app
