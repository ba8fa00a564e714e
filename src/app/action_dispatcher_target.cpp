// The window the status menu, the settings panel and their quick actions act on: the focused window of the
// application in front, or, while the program itself is in front, the one remembered before.

#include "app/action_dispatcher.h"

namespace qv::app {

// Resolves the window that menus and quick actions work on, and keeps the remembered target in
// step with what is in front. With another application in front, its focused window is validated,
// remembered and returned; with the program itself in front, the remembered target is validated
// again and returned instead. A failed lookup on either path also clears the target, so a later
// call from the program's own panel cannot act on a window from an earlier state.
std::optional<WindowManager::WindowContext> ActionDispatcher::captureTargetContext() {
    const auto front = env_.platform.workspace->frontmostApplication();
    if (!front) {
        clearStickyWindowTarget();
        return std::nullopt;
    }
    if (front->pid == env_.platform.workspace->ownPid()) return contextFromStickyWindowTarget();
    const auto focused = windowManager_.focusedWindowContext(front->pid);
    if (!focused) {
        clearStickyWindowTarget();
        return std::nullopt;
    }
    auto validated = windowManager_.validatedWindowContext(focused->element, focused->pid, focused->bundleID);
    if (!validated) {
        clearStickyWindowTarget();
        return std::nullopt;
    }
    // This call may clear the target instead of setting it, for example for a minimized window;
    // the context is returned either way.
    rememberStickyWindowTarget(*validated);
    return validated;
}

void ActionDispatcher::rememberStickyWindowTarget(const WindowManager::WindowContext& context) {
    const auto app = env_.platform.workspace->application(context.pid);
    // An unreadable minimized state counts as not minimized, and an application the workspace
    // cannot find counts as not hidden.
    if (context.pid == 0 || context.pid == env_.platform.workspace->ownPid() ||
        windowManager_.isMinimized(context.element).value_or(false) || (app && app->isHidden) ||
        isExcluded(context.bundleID)) {
        clearStickyWindowTarget();
        return;
    }
    stickyWindowTarget_ = StickyWindowTarget{context.element, context.pid, context.bundleID};
}

std::optional<WindowManager::WindowContext> ActionDispatcher::contextFromStickyWindowTarget() {
    if (!stickyWindowTarget_) return std::nullopt;
    const StickyWindowTarget target = *stickyWindowTarget_;
    auto validated = windowManager_.validatedWindowContext(target.element, target.pid, target.bundleID);
    const auto app = env_.platform.workspace->application(target.pid);
    if (!validated || windowManager_.isMinimized(validated->element).value_or(false) || (app && app->isHidden)) {
        clearStickyWindowTarget();
        return std::nullopt;
    }
    if (!validated->bundleID) return validated;
    // The exclusion list may have changed since the window was remembered, so it is consulted
    // again here.
    if (isExcluded(validated->bundleID)) {
        clearStickyWindowTarget();
        return std::nullopt;
    }
    return validated;
}

}  // namespace qv::app
