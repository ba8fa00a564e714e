#pragma once
// What the settings sections reach of the program: the settings, the stores and the live tab groups, the
// platform's dialogs and workspace, the shared hot-key recorder context, and a few operations of the
// shell handed in as callbacks (the shell sits above the sections).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "layouts/custom_layout.h"
#include "platform/notification_center.h"
#include "platform/run_loop.h"
#include "platform/services.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "settings/shortcut_recorder.h"
#include "workspaces/workspace_manager.h"

namespace qv {
class AppSettings;
class Clipboard;
class Bundle;
class CustomLayoutStore;
class LocalizationManager;
class TabGroupManager;
class UserDefaults;
namespace workspaces {
class WorkspaceStore;
}
}  // namespace qv

namespace qv::sections {

inline constexpr const char* kExecuteQuickActionNotification = "com.quorvane.executeQuickAction";
inline constexpr const char* kExecuteCustomLayoutNotification = "com.quorvane.executeCustomLayout";
inline constexpr const char* kExecuteWorkspaceNotification = "com.quorvane.executeWorkspace";
inline constexpr const char* kShowOnboardingTourNotification = "com.quorvane.showOnboardingTour";
inline constexpr const char* kTrackpadSettingsURL = "x-apple.systempreferences:com.apple.Trackpad-Settings.extension";

struct SectionServices {
    RunLoop* runLoop = nullptr;
    NotificationCenter* notifications = nullptr;
    AppSettings* settings = nullptr;
    LocalizationManager* localization = nullptr;
    CustomLayoutStore* customLayouts = nullptr;
    workspaces::WorkspaceStore* workspaces = nullptr;
    TabGroupManager* tabGroups = nullptr;
    UserDefaults* defaults = nullptr;
    Dialogs* dialogs = nullptr;
    Workspace* workspace = nullptr;
    const Bundle* bundle = nullptr;
    UrlOpener* urlOpener = nullptr;
    Clipboard* clipboard = nullptr;
    ShortcutRecorderContext recorder;

    // Whether a trackpad is there (read when a section is built, not observed).
    std::function<bool()> trackpadAvailable;
    // Whether the platform takes trackpad gestures at all; unset: it does. Where it does not, no row offers
    // them.
    std::function<bool()> trackpadGesturesOffered;
    // What the button that minimizes a window is called here.
    WindowServer::MinimizeButtonName minimizeButtonName = WindowServer::MinimizeButtonName::yellowButton;
    // The system's App Exposé swipe takes the three- (four-) finger swipe down.
    std::function<bool(int fingers)> appExposeConflict;
    // Opens the custom-layout editor for a record, or for a new layout.
    std::function<void(const std::optional<CustomLayout>&)> presentLayoutEditor;
    // Pauses the program's own input handling while a modal file panel is up (and stops a coupled resize).
    std::function<void(bool paused)> pauseInput;
    // The update framework's four operations.
    std::function<bool()> automaticUpdateChecks;
    std::function<void(bool)> setAutomaticUpdateChecks;
    std::function<void()> checkForUpdates;
    std::function<std::optional<double>()> lastUpdateCheckDate;  // seconds since 2001
    std::function<void()> quit;
    // The workspaces' capture of the current arrangement, and whether the program may control windows.
    std::function<workspaces::CaptureResult()> captureWorkspace;
    std::function<bool()> accessibilityGranted;
    std::function<double()> now;  // seconds since 2001
    // The hover preview of a workspace on the screens, and taking it down.
    std::function<void(const workspaces::Workspace&)> showWorkspacePreview;
    std::function<void()> hideWorkspacePreview;

    // Text lookup in the interface language (key, English default).
    std::string text(std::string_view key, std::string_view english) const;
    // A text showing a count, in the form the language takes for it, its "%lld" filled.
    std::string countedText(std::string_view key, long long count, std::string_view englishSingular,
                            std::string_view englishPlural) const;
};

}  // namespace qv::sections
