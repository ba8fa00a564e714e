#pragma once
// The application shell: what makes Quorvane a running program. The delegate starts the program once
// launching has finished, owns the status item with its context menu (`StatusMenu`), the settings panel
// (`PanelPresenter`), the onboarding window, the global input monitor and the window service, watches the
// accessibility permission, applies settings changes, and tears it all down. Hot keys, menu items, the
// program's own notifications and gestures become window actions in `ActionDispatcher`.
//
// Main thread only. Closures the delegate installs on other components hold it weakly.

#include "settings/settings_enums.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/action_dispatcher.h"
#include "app/onboarding_window.h"
#include "app/panel_presenter.h"
#include "app/program_managers.h"
#include "app/shell_environment.h"
#include "app/shell_services.h"
#include "app/status_menu.h"
#include "input/event_monitor.h"
#include "platform/environment.h"
#include "platform/input.h"
#include "platform/notification_center.h"
#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/services.h"
#include "settings/shortcut_action.h"
#include "windows/window_manager.h"

namespace qv {
class AppSettings;
}  // namespace qv

namespace qv::app {

// The program's own notifications in the default centre, and what they carry (platform/notification_center.h).
namespace program_notifications {
inline constexpr const char* kExecuteQuickAction = "com.quorvane.executeQuickAction";    // notice::Action
inline constexpr const char* kExecuteCustomLayout = "com.quorvane.executeCustomLayout";  // notice::Layout
inline constexpr const char* kExecuteWorkspace = "com.quorvane.executeWorkspace";        // notice::Workspace
inline constexpr const char* kShowOnboardingTour = "com.quorvane.showOnboardingTour";
inline constexpr const char* kShowPopoverSettings = "com.quorvane.showPopoverSettings";
inline constexpr const char* kClosePopoverPanel = "com.quorvane.closePopoverPanel";
inline constexpr const char* kOpenCustomLayoutEditor = "com.quorvane.openCustomLayoutEditor";
inline constexpr const char* kEditCustomLayout = "com.quorvane.editCustomLayout";  // notice::Layout
}  // namespace program_notifications

inline constexpr const char* kAccessibilityPrivacyURL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
inline constexpr const char* kLastLaunchedAppVersionKey = "lastLaunchedAppVersion";
inline constexpr const char* kInitialToolTipDelayKey = "NSInitialToolTipDelay";
inline constexpr double kInitialToolTipDelay = 0.8;
inline constexpr const char* kMenuBarIconImageName = "MenuBarIconRound30Low";
// Where the crash reports would go; the reporter keeps them on this machine.
inline constexpr const char* kCrashReportingEndpoint = "local://quorvane/crash-reports";

class AppDelegate : public std::enable_shared_from_this<AppDelegate>, private StatusMenu::Host {
public:
    using MenuBarIconState = StatusMenu::IconState;
    // Everything the delegate works with (ShellEnvironment).
    using Environment = ShellEnvironment;

    // The delegate as the platform creates it: its event monitor and window service exist, nothing else
    // happens until launching has finished.
    static std::shared_ptr<AppDelegate> create(Environment environment);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // ---- Application lifecycle
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Releases what ties the delegate to the platform (taps, timers, monitors, observers and the pending
    // launch check), so that the program can be taken down before its platform.
    void tearDown();
    // The delay before the permission check chosen at the last launch.
    std::optional<double> postLaunchDelay() const { return postLaunchDelay_; }

    // ---- Status item, its icon and context menu
    StatusMenu& statusMenu() { return *statusMenu_; }
    const StatusMenu& statusMenu() const { return *statusMenu_; }

    // ---- Settings panel
    SettingsPanelPort& popoverPanel() { return panelPresenter_->panel(); }
    PanelPresenter& panelPresenter() { return *panelPresenter_; }
    void togglePopover() override;
    bool isPopoverVisible() const override { return panelPresenter_->isVisible(); }

    // ---- Actions: hot keys, menus, notifications and gestures
    ActionDispatcher& dispatcher() { return *dispatcher_; }

    // ---- Onboarding window
    void showOnboardingWindow(OnboardingMode mode);
    // The tour in help mode, afresh.
    void showOnboardingTour();
    OnboardingWindow* onboardingWindow() const { return onboardingWindow_.get(); }

    // ---- Crash reporting
    void configureCrashReporter(CrashReporterOptions& options);
    static bool crashReportConsentGate(const AppSettings& settings, CrashEvent& event);
    bool crashReporterStarted() const { return crashReporterStarted_; }

    // ---- State
    // The last menu the program showed: the status item's, or one drawn in a program window.
    void noteMenuShown(const Menu& menu) { lastMenu_ = menu; }
    const std::optional<Menu>& lastMenuShown() const { return lastMenu_; }
    bool hasSystemAppearanceObserver() const { return static_cast<bool>(systemAppearanceObserver_); }
    EventMonitor& eventMonitor() { return *eventMonitor_; }
    const EventMonitor& eventMonitor() const { return *eventMonitor_; }
    WindowManager& windowManager() { return *windowManager_; }
    bool isWaitingForPermission() const { return permissionPollTimer_ != nullptr; }

private:
    explicit AppDelegate(Environment environment);
    std::weak_ptr<AppDelegate> weak() { return weak_from_this(); }

    // ---- Launch
    // Records the launched version; whether the long post-launch delay applies.
    bool recordLaunchVersion();
    std::optional<std::string> appShortVersion() const;

    // ---- Accessibility permission
    void checkAccessibilityAfterLaunch();
    void startPermissionPolling();
    void permissionPollTick();
    void handlePermissionLoss();
    void reportPermissionLoss(const std::string& category, const std::string& message);
    // Stops the monitor and ends whatever the shell had started from its input.
    void stopEventMonitor();
    // Starts the monitor and shows the icon of the state it ends in.
    void startEventMonitor();

    // ---- Settings and appearance
    void handleSettingsChanged();
    void applySettings();
    // The one mapping from the settings to the input monitor's configuration. At launch the picker's mask
    // goes in as stored; from the first settings change on it follows the picker's switch.
    enum class PickerMask { asStored, followsSwitch };
    void configureEventMonitor(PickerMask pickerMask);
    void applyAppearance();
    void redrawTabBars();
    void syncCrashReporting();
    void observeSystemAppearance();
    void handleSystemAppearanceChange();
    // A new keyboard layout names keys anew: whatever shows a combination shows it again.
    void observeKeyboardLayout();
    AppearanceName appearanceForMode() const;
    void positionOnboardingWindow(OnboardingWindow& window);

    // ---- StatusMenu::Host: the window target is the dispatcher's
    std::optional<WindowManager::WindowContext> captureTargetContext() override {
        return dispatcher_->captureTargetContext();
    }
    const std::optional<WindowManager::WindowContext>& lastFocusedContext() const override {
        return dispatcher_->lastFocusedContext();
    }
    void setLastFocusedContext(std::optional<WindowManager::WindowContext> context) override {
        dispatcher_->setLastFocusedContext(std::move(context));
    }
    bool isExcluded(const std::optional<std::string>& bundleID) const override;
    void clearStickyWindowTarget() override { dispatcher_->clearStickyWindowTarget(); }
    void hidePopoverForMenu() override;

    Environment env_;

    std::optional<Menu> lastMenu_;
    std::unique_ptr<OnboardingWindow> onboardingWindow_;
    ObserverToken systemAppearanceObserver_;
    ObserverToken keyboardLayoutObserver_;
    ObserverToken tourObserver_;
    std::shared_ptr<EventMonitor> eventMonitor_;
    std::shared_ptr<WindowManager> windowManager_;
    std::unique_ptr<Timer> permissionPollTimer_;
    bool crashReporterStarted_ = false;

    std::optional<double> postLaunchDelay_;
    std::unique_ptr<StatusMenu> statusMenu_;
    std::unique_ptr<PanelPresenter> panelPresenter_;
    std::shared_ptr<ActionDispatcher> dispatcher_;
    WorkItemHandle launchCheck_;
};

}  // namespace qv::app
