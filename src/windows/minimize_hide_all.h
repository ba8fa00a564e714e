#pragma once
// Minimizing one window and hiding its application, and the Minimize All and Hide All toggles: the first
// press minimizes (hides) what shows on a display or on all of them, the second brings back exactly what
// the first one took, as long as it is still there.
//
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/screens.h"
#include "settings/shortcut_action.h"
#include "windows/window_access.h"
#include "windows/window_settings.h"

namespace qv {

class MinimizeHideAll final {
public:
    // The bundle identifier whose untitled window stands for the desktop.
    static constexpr const char* kDesktopOwnerBundleID = "com.apple.finder";

    struct MinimizeAllSession {
        std::vector<AXElement> windows;                    // in the order they were minimized
        std::optional<AXElement> previouslyFocusedWindow;  // only when it is one of `windows`
    };
    struct HiddenAppIdentity {
        int32_t pid = 0;
        std::optional<std::string> bundleID;
        bool operator==(const HiddenAppIdentity&) const = default;
    };

    MinimizeHideAll(WindowAccess& access, WindowSettingsSource settings)
        : access_(access), settingsSource_(std::move(settings)) {}

    bool minimizeWindow(const WindowContext& context);
    bool hideApp(const WindowContext& context);

    void toggleMinimizeAllOnDisplay(const ScreenRef& screen);
    void toggleHideAllOnDisplay(const ScreenRef& screen);
    void toggleMinimizeAllOnAllDisplays();
    void toggleHideAllOnAllDisplays();
    // The one display with a session of the action (Minimize All or Hide All), or none.
    ScreenRef hasBulkSession(ShortcutAction action);

    // Whether any display keeps a Minimize All or Hide All session.
    bool hasDisplaySessions() const { return !perDisplayMinimize_.empty() || !perDisplayHide_.empty(); }
    // The session kept for a display or for all displays, if any.
    std::optional<MinimizeAllSession> minimizeSession(uint32_t displayID) const;
    std::optional<std::vector<HiddenAppIdentity>> hideSession(uint32_t displayID) const;
    const std::optional<MinimizeAllSession>& allDisplaysMinimizeSession() const { return allDisplaysMinimize_; }
    const std::optional<std::vector<HiddenAppIdentity>>& allDisplaysHideSession() const { return allDisplaysHide_; }

    std::optional<MinimizeAllSession> minimizeAllWindows(const std::optional<Rect>& visibleFrame,
                                                         const std::string& label);
    void restoreMinimizedWindows(const std::vector<AXElement>& windows,
                                 const std::optional<AXElement>& previouslyFocusedWindow, const std::string& label);
    std::optional<std::vector<HiddenAppIdentity>> hideAllApps(const std::optional<Rect>& visibleFrame,
                                                              const std::string& label);
    void unhideHiddenApps(const std::vector<HiddenAppIdentity>& apps, const std::string& label);

private:
    // The minimize after the standard-window test: the desktop guard, "AXMinimized" when the caller does not
    // know the window to be shown, the settable query and the write.
    bool minimizeStandardWindow(const WindowContext& context, bool mayBeMinimized);

    WindowAccess& access_;
    WindowSettingsSource settingsSource_;
    std::unordered_map<uint32_t, MinimizeAllSession> perDisplayMinimize_;
    std::unordered_map<uint32_t, std::vector<HiddenAppIdentity>> perDisplayHide_;
    std::optional<MinimizeAllSession> allDisplaysMinimize_;
    std::optional<std::vector<HiddenAppIdentity>> allDisplaysHide_;
};

}  // namespace qv
