// Minimizing one window, hiding its application, and the Minimize All / Hide All toggles per display and
// over every display.

#include "windows/minimize_hide_all.h"

#include <algorithm>
#include <unordered_set>

#include "windows/window_log.h"

namespace qv {

namespace {

// The label only goes into log lines; sessions are keyed by the display ID itself.
std::string displayLabel(uint32_t displayID) { return "display " + std::to_string(displayID); }
const char* const kAllDisplaysLabel = "all displays";

}  // namespace

// ----- one window

bool MinimizeHideAll::minimizeWindow(const WindowContext& context) {
    const AXElement window = context.element;
    // The role is read for the log line alone; the decision rests on the subrole, and an
    // unreadable subrole counts as not standard.
    const std::string role = access_.readString(window, ax::kRole).value_or("<none>");
    const auto subrole = access_.readString(window, ax::kSubrole);
    if (!subrole || *subrole != ax::kSubroleStandardWindow) {
        windowLog().debug("Minimize skipped: role=%s subrole=%s is not a standard window.", role,
                          subrole.value_or("<none>"));
        return false;
    }
    // The window may come from anywhere, so its minimized state still has to be checked.
    return minimizeStandardWindow(context, true);
}

// Shared by the single-window action and Minimize All. It returns true only when the attribute was
// actually set, which Minimize All relies on to record just the windows it minimized itself.
// Passing false for mayBeMinimized saves one accessibility read per window when the caller already
// knows the state.
bool MinimizeHideAll::minimizeStandardWindow(const WindowContext& context, bool mayBeMinimized) {
    const AXElement window = context.element;
    // Both conditions are needed: a titled window of the same application is an ordinary one and
    // goes on, and a window without a known bundle ID is never taken for the desktop.
    if (context.bundleID && *context.bundleID == kDesktopOwnerBundleID && context.title.empty()) {
        windowLog().debug("Minimize skipped: untitled Finder window — treating as the desktop.");
        return false;
    }
    // An unreadable state counts as not minimized and leaves the decision to the checks below.
    if (mayBeMinimized && access_.isMinimized(window).value_or(false)) {
        windowLog().debug("Minimize skipped: window is already minimized.");
        return false;
    }
    bool settable = false;
    // A failed query and a plain "not settable" end the same way, before any write is tried.
    if (access_.accessibility().isAttributeSettable(window, ax::kMinimized, settable) != ax::kSuccess || !settable) {
        windowLog().debug("Minimize skipped: AXMinimized is not settable on this window.");
        return false;
    }
    const AXError error = access_.accessibility().setAttributeValue(window, ax::kMinimized, AXValue(true));
    if (error != ax::kSuccess) {
        windowLog().debug("Minimize failed with AXError %d.", error);
        return false;
    }
    windowLog().debug("Minimized window '%s' (%s).", context.title, bundleText(context.bundleID));
    return true;
}

bool MinimizeHideAll::hideApp(const WindowContext& context) {
    const auto app = access_.workspace().application(context.pid);
    // The process may have quit since the context was taken, so it is looked up again before being
    // asked to hide.
    if (!app || app->isTerminated) {
        windowLog().debug("Hide skipped: no running application for PID %d.", context.pid);
        return false;
    }
    if (access_.workspace().hide(context.pid)) {
        windowLog().debug("Hid app %s.", bundleText(context.bundleID));
        return true;
    }
    windowLog().debug("Hide refused by %s.", bundleText(context.bundleID));
    return false;
}

// ----- toggles

void MinimizeHideAll::toggleMinimizeAllOnDisplay(const ScreenRef& screen) {
    const auto descriptor = access_.screenDescriptor(screen);
    if (!descriptor) return;
    const std::string label = displayLabel(descriptor->id);
    // A stored session means this press restores. It is taken out of the map before the windows
    // are touched, so the next press minimizes again even if some windows could not be brought
    // back.
    if (const auto it = perDisplayMinimize_.find(descriptor->id); it != perDisplayMinimize_.end()) {
        const MinimizeAllSession session = std::move(it->second);
        perDisplayMinimize_.erase(it);
        restoreMinimizedWindows(session.windows, session.previouslyFocusedWindow, label);
        return;
    }
    // A session is stored only when at least one window was minimized. Otherwise the next press
    // tries to minimize again instead of restoring nothing.
    if (auto session = minimizeAllWindows(descriptor->visibleFrame, label))
        perDisplayMinimize_[descriptor->id] = std::move(*session);
    else perDisplayMinimize_.erase(descriptor->id);
}

void MinimizeHideAll::toggleHideAllOnDisplay(const ScreenRef& screen) {
    const auto descriptor = access_.screenDescriptor(screen);
    if (!descriptor) return;
    const std::string label = displayLabel(descriptor->id);
    // Works as the minimize toggle does, with its own map: a display can hold a minimize session
    // and a hide session at once.
    if (const auto it = perDisplayHide_.find(descriptor->id); it != perDisplayHide_.end()) {
        const std::vector<HiddenAppIdentity> apps = std::move(it->second);
        perDisplayHide_.erase(it);
        unhideHiddenApps(apps, label);
        return;
    }
    if (auto apps = hideAllApps(descriptor->visibleFrame, label)) perDisplayHide_[descriptor->id] = std::move(*apps);
    else perDisplayHide_.erase(descriptor->id);
}

void MinimizeHideAll::toggleMinimizeAllOnAllDisplays() {
    // This session is separate from the per-display ones. As the listing leaves out minimized
    // windows, windows already put away by a display's own toggle are not recorded here and stay
    // minimized when this one restores.
    if (allDisplaysMinimize_) {
        const MinimizeAllSession session = std::move(*allDisplaysMinimize_);
        allDisplaysMinimize_.reset();
        restoreMinimizedWindows(session.windows, session.previouslyFocusedWindow, kAllDisplaysLabel);
        return;
    }
    allDisplaysMinimize_ = minimizeAllWindows(std::nullopt, kAllDisplaysLabel);
}

void MinimizeHideAll::toggleHideAllOnAllDisplays() {
    // Likewise apart from the per-display hide sessions; apps that are already hidden are not
    // recorded a second time.
    if (allDisplaysHide_) {
        const std::vector<HiddenAppIdentity> apps = std::move(*allDisplaysHide_);
        allDisplaysHide_.reset();
        unhideHiddenApps(apps, kAllDisplaysLabel);
        return;
    }
    allDisplaysHide_ = hideAllApps(std::nullopt, kAllDisplaysLabel);
}

// Returns the screen whose per-display session the action would undo, not a yes or no. Sessions
// over all displays are not consulted, and actions other than the two bulk ones give null.
ScreenRef MinimizeHideAll::hasBulkSession(ShortcutAction action) {
    std::vector<uint32_t> displays;
    if (action == ShortcutAction::minimizeAllWindows) {
        for (const auto& [id, session] : perDisplayMinimize_) displays.push_back(id);
    } else if (action == ShortcutAction::hideAllApps) {
        for (const auto& [id, apps] : perDisplayHide_) displays.push_back(id);
    } else {
        return nullptr;
    }
    // With no session there is nothing to point at, and with two or more the choice would be
    // ambiguous.
    if (displays.size() != 1) return nullptr;
    for (const auto& screen : access_.screens().screens())
        if (screen->displayNumber && *screen->displayNumber == displays.front()) return screen;
    // The session's display is not among the current screens, for instance because it was
    // unplugged.
    return nullptr;
}

// ----- steps

std::optional<MinimizeHideAll::MinimizeAllSession> MinimizeHideAll::minimizeAllWindows(
    const std::optional<Rect>& visibleFrame, const std::string& label) {
    // Only which windows are there matters here, not where exactly: the window server's frames will do.
    const auto windows = access_.standardWindows(access_.accessibility().systemWide(), visibleFrame,
                                                 WindowAccess::FrameSource::windowList);

    // Read before the loop, since minimizing the focused window moves the focus elsewhere.
    std::optional<AXElement> previouslyFocused;
    if (const auto front = access_.workspace().frontmostApplication())
        if (const auto focused = access_.focusedWindowContext(front->pid)) previouslyFocused = focused->element;

    // Without a settings source the default settings apply. The list is copied once, so the whole
    // run uses the same exclusions.
    const auto excluded = (settingsSource_ ? settingsSource_() : WindowSettings{}).blacklistedBundleIDs;
    const int32_t ownPid = access_.workspace().ownPid();
    MinimizeAllSession session;
    for (const StandardWindow& record : windows) {
        if (record.pid == ownPid) continue;
        // The listing has read the owner and the subrole and found the window not minimized: only the
        // title (for the desktop guard) is read again.
        WindowContext context;
        context.element = record.element;
        context.pid = record.pid;
        if (const auto app = access_.workspace().application(record.pid)) context.bundleID = app->bundleIdentifier;
        // A window whose application has no known bundle ID cannot match an exclusion and is
        // treated like the others.
        if (context.bundleID && excluded.count(*context.bundleID)) continue;
        context.title = access_.readString(record.element, ax::kTitle).value_or(std::string());
        context.origin = record.frame.origin;
        context.size = record.frame.size;
        if (minimizeStandardWindow(context, false)) session.windows.push_back(record.element);
    }
    // An empty result makes the toggles store no session.
    if (session.windows.empty()) {
        windowLog().debug("Minimize All found no eligible windows on %{public}s.", label);
        return std::nullopt;
    }
    // The focused window is remembered only if this run minimized it. An excluded window, for
    // example, stayed on screen and needs no raising on restore.
    if (previouslyFocused &&
        std::find(session.windows.begin(), session.windows.end(), *previouslyFocused) != session.windows.end())
        session.previouslyFocusedWindow = previouslyFocused;
    windowLog().debug("Minimize All minimized %ld windows on %{public}s.", static_cast<long>(session.windows.size()),
                      label);
    return session;
}

void MinimizeHideAll::restoreMinimizedWindows(const std::vector<AXElement>& windows,
                                              const std::optional<AXElement>& previouslyFocusedWindow,
                                              const std::string& label) {
    long restored = 0;
    for (const AXElement window : windows) {
        std::optional<AXValue> value;
        // A window closed in the meantime fails this read and is passed over without stopping the
        // rest.
        if (access_.accessibility().copyAttributeValue(window, ax::kMinimized, value) != ax::kSuccess) continue;
        const bool* minimized = axValueAs<bool>(value);
        // Windows the user has already brought back are left alone and not counted.
        if (!minimized || !*minimized) continue;
        if (access_.accessibility().setAttributeValue(window, ax::kMinimized, AXValue(false)) == ax::kSuccess)
            ++restored;
    }
    // Raised after the loop, so that windows restored later do not end up in front of it. If its
    // state cannot be read or it is still minimized, nothing is raised.
    if (previouslyFocusedWindow) {
        const auto minimized = access_.isMinimized(*previouslyFocusedWindow);
        if (minimized && !*minimized) access_.accessibility().performAction(*previouslyFocusedWindow, ax::kActionRaise);
    }
    windowLog().debug("Minimize All restored %ld windows on %{public}s.", restored, label);
}

// Hiding works on whole applications: one listed window on the display is enough, and the
// application's windows on other displays disappear with it.
std::optional<std::vector<MinimizeHideAll::HiddenAppIdentity>> MinimizeHideAll::hideAllApps(
    const std::optional<Rect>& visibleFrame, const std::string& label) {
    // Only the owners count here: the window server's frames will do.
    const auto windows = access_.standardWindows(access_.accessibility().systemWide(), visibleFrame,
                                                 WindowAccess::FrameSource::windowList);
    const auto excluded = (settingsSource_ ? settingsSource_() : WindowSettings{}).blacklistedBundleIDs;
    const int32_t ownPid = access_.workspace().ownPid();

    std::vector<HiddenAppIdentity> hidden;
    std::unordered_set<int32_t> considered;
    for (const StandardWindow& record : windows) {
        // Each process is handled at its first window only. If PID 500 owns three listed windows,
        // the second and third inserts report false, so a refused hide is not tried again either.
        if (!considered.insert(record.pid).second) continue;
        if (record.pid == ownPid) continue;
        const auto app = access_.workspace().application(record.pid);
        // Apps hidden before this run are not recorded, so the restoring toggle will not reveal
        // them.
        if (!app || app->isTerminated || app->isHidden) continue;
        if (app->bundleIdentifier && excluded.count(*app->bundleIdentifier)) continue;
        if (!access_.workspace().hide(record.pid)) continue;
        // The bundle ID is stored beside the PID because the system can reuse a PID;
        // unhideHiddenApps compares both. It stays unset if the application can no longer be
        // looked up.
        HiddenAppIdentity identity{record.pid, std::nullopt};
        if (const auto after = access_.workspace().application(record.pid)) identity.bundleID = after->bundleIdentifier;
        hidden.push_back(identity);
    }
    if (hidden.empty()) {
        windowLog().debug("Hide All found no eligible apps on %{public}s.", label);
        return std::nullopt;
    }
    windowLog().debug("Hide All hid %ld apps from %{public}s.", static_cast<long>(hidden.size()), label);
    return hidden;
}

void MinimizeHideAll::unhideHiddenApps(const std::vector<HiddenAppIdentity>& apps, const std::string& label) {
    long restored = 0;
    for (const HiddenAppIdentity& identity : apps) {
        const auto app = access_.workspace().application(identity.pid);
        if (!app || app->isTerminated) continue;
        // Catches a PID that now belongs to another application. Two unset IDs compare equal, so
        // an application without a bundle ID can still be unhidden.
        if (app->bundleIdentifier != identity.bundleID) continue;
        // An application the user has already shown again is neither touched nor counted.
        if (!app->isHidden) continue;
        if (access_.workspace().unhide(identity.pid)) ++restored;
    }
    windowLog().debug("Hide All restored %ld apps from %{public}s.", restored, label);
}

// Returns a copy, so the result stays valid after a toggle erases the stored session.
std::optional<MinimizeHideAll::MinimizeAllSession> MinimizeHideAll::minimizeSession(uint32_t displayID) const {
    const auto it = perDisplayMinimize_.find(displayID);
    if (it == perDisplayMinimize_.end()) return std::nullopt;
    return it->second;
}

// Also a copy; none means that the next hide toggle on this display would hide rather than
// restore.
std::optional<std::vector<MinimizeHideAll::HiddenAppIdentity>> MinimizeHideAll::hideSession(uint32_t displayID) const {
    const auto it = perDisplayHide_.find(displayID);
    if (it == perDisplayHide_.end()) return std::nullopt;
    return it->second;
}

}  // namespace qv
