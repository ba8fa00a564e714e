// Minimizing one window, hiding its application, and the Minimize All / Hide All toggles per display and
// over every display.

#include <algorithm>
#include <unordered_set>

#include "windows/window_manager.h"
#include "windows/window_manager_internal.h"

namespace qv {

namespace {

// Labels serve the log messages only; sessions are keyed by the numeric display identifier.
std::string displayLabel(uint32_t displayID) { return "display " + std::to_string(displayID); }
const char* const kAllDisplaysLabel = "all displays";

}  // namespace

// ----- one window

bool WindowManager::minimizeWindow(const WindowContext& context) {
    // The checks run from cheap refusals to the actual write, and true means the write was
    // accepted. minimizeAllWindows relies on that to decide which windows its session may later
    // bring back.
    const AXElement window = context.element;
    const std::string role = readString(window, ax::kRole).value_or("<none>");
    const auto subrole = readString(window, ax::kSubrole);
    if (!subrole || *subrole != ax::kSubroleStandardWindow) {
        windowLog().debug("Minimize skipped: role=%s subrole=%s is not a standard window.", role,
                          subrole.value_or("<none>"));
        return false;
    }
    // The desktop can present itself as a standard window of its owner, and the empty title is
    // what tells it from a real folder window.
    if (context.bundleID && *context.bundleID == kDesktopOwnerBundleID && context.title.empty()) {
        windowLog().debug("Minimize skipped: untitled Finder window — treating as the desktop.");
        return false;
    }
    // Returning false here keeps windows that were minimized beforehand out of a bulk session, so
    // restoring does not open them.
    if (isMinimized(window).value_or(false)) {
        windowLog().debug("Minimize skipped: window is already minimized.");
        return false;
    }
    bool settable = false;
    if (ax_.isAttributeSettable(window, ax::kMinimized, settable) != ax::kSuccess || !settable) {
        windowLog().debug("Minimize skipped: AXMinimized is not settable on this window.");
        return false;
    }
    const AXError error = ax_.setAttributeValue(window, ax::kMinimized, AXValue(true));
    if (error != ax::kSuccess) {
        windowLog().debug("Minimize failed with AXError %d.", error);
        return false;
    }
    windowLog().debug("Minimized window '%s' (%s).", context.title, bundleText(context.bundleID));
    return true;
}

// Hides the whole application behind the window. The process is looked up again by PID, since it
// may have ended after the context was built.
bool WindowManager::hideApp(const WindowContext& context) {
    const auto app = workspace_.application(context.pid);
    if (!app || app->isTerminated) {
        windowLog().debug("Hide skipped: no running application for PID %d.", context.pid);
        return false;
    }
    if (workspace_.hide(context.pid)) {
        windowLog().debug("Hid app %s.", bundleText(context.bundleID));
        return true;
    }
    windowLog().debug("Hide refused by %s.", bundleText(context.bundleID));
    return false;
}

// ----- toggles

void WindowManager::toggleMinimizeAllOnDisplay(const ScreenRef& screen) {
    // The display is needed even for restoring, because its identifier is the session key. The
    // visible frame matters only when minimizing; restoring follows the stored elements wherever
    // they are now.
    const auto descriptor = screenDescriptor(screen);
    if (!descriptor) return;
    const std::string label = displayLabel(descriptor->id);
    if (const auto it = minimizeAllSessions.find(descriptor->id); it != minimizeAllSessions.end()) {
        // The session is moved out before the erase, which destroys the map entry. It is used up
        // by one restore, even a partial one, so the next call minimizes again.
        const MinimizeAllSession session = std::move(it->second);
        minimizeAllSessions.erase(it);
        restoreMinimizedWindows(session.windows, session.previouslyFocusedWindow, label);
        return;
    }
    // Nothing is stored when no window was minimized. The next call then tries again instead of
    // restoring an empty session.
    if (auto session = minimizeAllWindows(descriptor->visibleFrame, label))
        minimizeAllSessions[descriptor->id] = std::move(*session);
    else
        minimizeAllSessions.erase(descriptor->id);
}

// The same toggle for applications, with its own map: a display can hold a minimize session and a
// hide session at once.
void WindowManager::toggleHideAllOnDisplay(const ScreenRef& screen) {
    const auto descriptor = screenDescriptor(screen);
    if (!descriptor) return;
    const std::string label = displayLabel(descriptor->id);
    if (const auto it = hideAllSessions.find(descriptor->id); it != hideAllSessions.end()) {
        const std::vector<HiddenAppIdentity> apps = std::move(it->second);
        hideAllSessions.erase(it);
        unhideHiddenApps(apps, label);
        return;
    }
    if (auto apps = hideAllApps(descriptor->visibleFrame, label))
        hideAllSessions[descriptor->id] = std::move(*apps);
    else
        hideAllSessions.erase(descriptor->id);
}

void WindowManager::toggleMinimizeAllOnAllDisplays() {
    // Independent of the per-display sessions. Windows already minimized through display 1 are
    // skipped by standardWindows, so they stay with that display's session and are not restored
    // from here.
    if (allDisplaysMinimizeSession) {
        const MinimizeAllSession session = std::move(*allDisplaysMinimizeSession);
        allDisplaysMinimizeSession.reset();
        restoreMinimizedWindows(session.windows, session.previouslyFocusedWindow, kAllDisplaysLabel);
        return;
    }
    // An empty result leaves the optional empty, so no separate clearing is needed.
    allDisplaysMinimizeSession = minimizeAllWindows(std::nullopt, kAllDisplaysLabel);
}

void WindowManager::toggleHideAllOnAllDisplays() {
    if (allDisplaysHideSession) {
        const std::vector<HiddenAppIdentity> apps = std::move(*allDisplaysHideSession);
        allDisplaysHideSession.reset();
        unhideHiddenApps(apps, kAllDisplaysLabel);
        return;
    }
    allDisplaysHideSession = hideAllApps(std::nullopt, kAllDisplaysLabel);
}

// Answers with a screen instead of a yes or no, and only when the choice is unambiguous: a session
// on display 2 alone gives that screen, sessions on 1 and 2 give null. A display that is no longer
// connected also gives null. The sessions over all displays are not considered.
ScreenRef WindowManager::hasBulkSession(ShortcutAction action) {
    std::vector<uint32_t> displays;
    if (action == ShortcutAction::minimizeAllWindows) {
        for (const auto& [id, session] : minimizeAllSessions) displays.push_back(id);
    } else if (action == ShortcutAction::hideAllApps) {
        for (const auto& [id, apps] : hideAllSessions) displays.push_back(id);
    } else {
        return nullptr;
    }
    if (displays.size() != 1) return nullptr;
    for (const auto& screen : screens_.screens())
        if (screen->displayNumber && *screen->displayNumber == displays.front()) return screen;
    return nullptr;
}

// ----- steps

std::optional<WindowManager::MinimizeAllSession> WindowManager::minimizeAllWindows(
    const std::optional<Rect>& visibleFrame, const std::string& label) {
    // The system-wide element is no application's window, so passing it as the exclusion leaves
    // all windows in.
    const auto windows = standardWindows(ax_.systemWide(), visibleFrame);

    std::optional<AXElement> previouslyFocused;
    // Focus is read before the loop, because minimizing windows moves it elsewhere.
    if (const auto front = workspace_.frontmostApplication())
        if (const auto focused = focusedWindowContext(front->pid)) previouslyFocused = focused->element;

    const auto excluded = settings().blacklistedBundleIDs;
    const int32_t ownPid = workspace_.ownPid();
    MinimizeAllSession session;
    for (const StandardWindow& record : windows) {
        if (record.pid == ownPid) continue;
        // The list record holds only element, process and frame; the context adds the bundle
        // identifier for the exclusion list and the title that minimizeWindow checks.
        const auto context = makeWindowContext(record.element);
        if (!context) continue;
        if (context->bundleID && excluded.count(*context->bundleID)) continue;
        // Only windows that were really minimized enter the session. A refusal skips that window
        // and the loop goes on.
        if (minimizeWindow(*context)) session.windows.push_back(record.element);
    }
    if (session.windows.empty()) {
        windowLog().debug("Minimize All found no eligible windows on %{public}s.", label);
        return std::nullopt;
    }
    // Remembered only if this run minimized it. If focus was on display 2 while display 1 was
    // cleared, restoring display 1 must not raise that untouched window.
    if (previouslyFocused &&
        std::find(session.windows.begin(), session.windows.end(), *previouslyFocused) != session.windows.end())
        session.previouslyFocusedWindow = previouslyFocused;
    windowLog().debug("Minimize All minimized %ld windows on %{public}s.", static_cast<long>(session.windows.size()),
                      label);
    return session;
}

// Brings back the windows of a session that are still minimized. Those closed since fail the read,
// and those already reopened are skipped, so neither is counted.
void WindowManager::restoreMinimizedWindows(const std::vector<AXElement>& windows,
                                            const std::optional<AXElement>& previouslyFocusedWindow,
                                            const std::string& label) {
    long restored = 0;
    for (const AXElement window : windows) {
        std::optional<AXValue> value;
        if (ax_.copyAttributeValue(window, ax::kMinimized, value) != ax::kSuccess) continue;
        const bool* minimized = axValueAs<bool>(value);
        if (!minimized || !*minimized) continue;
        if (ax_.setAttributeValue(window, ax::kMinimized, AXValue(false)) == ax::kSuccess) ++restored;
    }
    // Raised after the loop, since windows restored later could otherwise cover it. It must be
    // readable and no longer minimized, so a failed restore raises nothing.
    if (previouslyFocusedWindow) {
        const auto minimized = isMinimized(*previouslyFocusedWindow);
        if (minimized && !*minimized) ax_.performAction(*previouslyFocusedWindow, ax::kActionRaise);
    }
    windowLog().debug("Minimize All restored %ld windows on %{public}s.", restored, label);
}

// Windows only serve to find the applications: one window touching the frame is enough, and hiding
// then takes the application's windows on other displays along.
std::optional<std::vector<WindowManager::HiddenAppIdentity>> WindowManager::hideAllApps(
    const std::optional<Rect>& visibleFrame, const std::string& label) {
    const auto windows = standardWindows(ax_.systemWide(), visibleFrame);
    const auto excluded = settings().blacklistedBundleIDs;
    const int32_t ownPid = workspace_.ownPid();

    std::vector<HiddenAppIdentity> hidden;
    std::unordered_set<int32_t> considered;
    for (const StandardWindow& record : windows) {
        // The PID is marked before the other checks, so an application with three windows is tried
        // once, even if it is excluded or refuses.
        if (!considered.insert(record.pid).second) continue;
        if (record.pid == ownPid) continue;
        const auto app = workspace_.application(record.pid);
        // An application that is already hidden must not be recorded, or the toggle would later
        // reveal something it did not hide.
        if (!app || app->isTerminated || app->isHidden) continue;
        if (app->bundleIdentifier && excluded.count(*app->bundleIdentifier)) continue;
        if (!workspace_.hide(record.pid)) continue;
        HiddenAppIdentity identity{record.pid, std::nullopt};
        // The bundle identifier is stored as a second proof of identity for unhideHiddenApps; it
        // stays empty if the process can no longer be found.
        if (const auto after = workspace_.application(record.pid)) identity.bundleID = after->bundleIdentifier;
        hidden.push_back(identity);
    }
    if (hidden.empty()) {
        windowLog().debug("Hide All found no eligible apps on %{public}s.", label);
        return std::nullopt;
    }
    windowLog().debug("Hide All hid %ld apps from %{public}s.", static_cast<long>(hidden.size()), label);
    return hidden;
}

void WindowManager::unhideHiddenApps(const std::vector<HiddenAppIdentity>& apps, const std::string& label) {
    long restored = 0;
    for (const HiddenAppIdentity& identity : apps) {
        const auto app = workspace_.application(identity.pid);
        if (!app || app->isTerminated) continue;
        // The system can reuse a PID. If 500 was hidden as one application and now belongs to
        // another bundle, it is left alone. Two missing identifiers count as equal.
        if (app->bundleIdentifier != identity.bundleID) continue;
        // An application shown again in the meantime needs no call and is not counted as restored.
        if (!app->isHidden) continue;
        if (workspace_.unhide(identity.pid)) ++restored;
    }
    windowLog().debug("Hide All restored %ld apps from %{public}s.", restored, label);
}

}  // namespace qv
