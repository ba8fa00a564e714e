#pragma once
// The application shell: what makes Quorvane a running program. The delegate starts the program once
// launching has finished, owns the status item with its context menu (`StatusMenu`), the settings-panel toggle, the
// onboarding window, the global input monitor and the window service, watches the accessibility
// permission, applies settings changes, and turns hot keys, menu items and the program's own
// notifications into window actions through one dispatcher.
//
// Main thread only. Closures the delegate installs on other components hold it weakly.

#include "settings/settings_enums.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/onboarding_window.h"
#include "app/program_managers.h"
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

// The program's own notifications in the default centre, and their user-information keys.
namespace program_notifications {
inline constexpr const char* kExecuteQuickAction = "com.quorvane.executeQuickAction";
inline constexpr const char* kExecuteCustomLayout = "com.quorvane.executeCustomLayout";
inline constexpr const char* kExecuteWorkspace = "com.quorvane.executeWorkspace";
inline constexpr const char* kShowOnboardingTour = "com.quorvane.showOnboardingTour";
inline constexpr const char* kShowPopoverSettings = "com.quorvane.showPopoverSettings";
inline constexpr const char* kClosePopoverPanel = "com.quorvane.closePopoverPanel";
inline constexpr const char* kOpenCustomLayoutEditor = "com.quorvane.openCustomLayoutEditor";
inline constexpr const char* kEditCustomLayout = "com.quorvane.editCustomLayout";
inline constexpr const char* kActionKey = "action";
inline constexpr const char* kLayoutIDKey = "layoutID";
inline constexpr const char* kWorkspaceIDKey = "workspaceID";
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

    // The window that the next quick action, menu or panel treats as the user's window.
    struct StickyWindowTarget {
        AXElement element;
        int32_t pid = 0;
        std::optional<std::string> bundleID;
    };

    // An arrow tile waiting for a second arrow.
    struct PendingDirectionalAction {
        ShortcutAction action;
        WindowManager::WindowContext context;
        double timestamp = 0;  // media clock
    };

    // Everything the delegate works with. Of the platform's services, the run loop, the defaults, the default
    // centre, accessibility, the window server, the screens and the workspace are always there; the others
    // may be absent.
    struct Environment {
        PlatformServices platform;
        ProgramManagers managers;

        LayoutManager* layoutManager = nullptr;
        LayoutPickerManager* layoutPicker = nullptr;
        CustomLayoutEditorWindow* customLayoutEditor = nullptr;
        WorkspaceStore* workspaceStore = nullptr;
        WorkspaceManager* workspaceManager = nullptr;
        WorkspacePreviewManager* workspacePreview = nullptr;
        WorkspaceRestoreToastManager* toasts = nullptr;
        TabGroupManager* tabGroups = nullptr;
        std::function<TabBarOverlayManager&()> tabBarOverlay;
        WindowTabOperations* windowTabs = nullptr;
        WindowDragOperations* windowDrag = nullptr;
        NativeResizeCouplingMonitor* nativeResizeCoupling = nullptr;
        ThrowToZoneManager* throwToZone = nullptr;
        std::function<std::unique_ptr<PopoverPanelController>()> makePopoverPanel;
        // The tour of a new tour window; `closeWindow` closes that window.
        std::function<std::unique_ptr<OnboardingTour>(OnboardingMode, std::function<void()> closeWindow)>
            makeOnboardingView;
        // The views that show a tour in its window; none: the window shows the tour's display list.
        OnboardingSurfaceMaker makeOnboardingSurface;
    };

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
    void refreshHotkeyRegistrations();
    // Records the launched version; whether the long post-launch delay applies.
    bool recordLaunchVersion();
    std::optional<std::string> appShortVersion() const;
    // The delay before the permission check chosen at the last launch.
    std::optional<double> postLaunchDelay() const { return postLaunchDelay_; }

    // ---- Accessibility permission
    void checkAccessibilityAfterLaunch();
    void startPermissionPolling();
    void permissionPollTick();
    void handlePermissionLoss();
    void reportPermissionLoss(const std::string& category, const std::string& message);

    // ---- Status item, its icon and context menu
    StatusMenu& statusMenu() { return *statusMenu_; }
    const StatusMenu& statusMenu() const { return *statusMenu_; }

    // ---- The window the status menu and the settings panel act on
    std::optional<WindowManager::WindowContext> captureTargetContext() override;
    std::optional<WindowManager::WindowContext> contextFromStickyWindowTarget();
    void rememberStickyWindowTarget(const WindowManager::WindowContext& context);

    // ---- Settings panel
    PopoverPanelController& popoverPanel();
    void togglePopover() override;
    void panelDidClose();
    void installPanelMonitors();
    void removePanelMonitors();
    void handleClickOutsidePanel(const Event& event);
    // Whether the window under `point` is one that never takes the keyboard (an on-screen keyboard's).
    bool isWindowWithoutKeyboardAt(Point point) const;
    // The event to pass on, or nothing when it is consumed.
    std::optional<Event> handlePanelLocalEvent(const Event& event);
    void handleAppResignActive();
    bool isEventOnStatusButton(const Event& event) const;

    // ---- Settings, appearance, crash reporting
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
    void configureCrashReporter(CrashReporterOptions& options);
    static bool crashReportConsentGate(const AppSettings& settings, CrashEvent& event);
    AppearanceName appearanceForMode() const;

    // ---- Event monitor wiring and the drag hand-off
    void wireEventMonitor();
    std::optional<WindowManager::WindowContext> gestureTargetWindow(Point point);
    ScreenRef screenContainingPoint(Point point) const;
    ScreenRef screenForGesture(Point point) const;
    void beginWindowGesture(Point point, bool resize);
    void updateWindowGesture(Point point, bool resize);
    void endWindowGesture(bool resize);
    // A gesture the monitor dropped without its end.
    void handleGestureAborted(InterruptedGesture gesture);
    // Stops the monitor and ends whatever the shell had started from its input.
    void stopEventMonitor();
    // Starts the monitor and shows the icon of the state it ends in.
    void startEventMonitor();

    // ---- Layout picker from the pointer and the trackpad
    void toggleLayoutPickerAtPoint(Point point);
    void handleTrackpadLayoutPicker(Point point);
    void applyPickedLayout(const LayoutReference& reference);
    bool isDockOverlayBlocking(const std::string& label);

    // ---- Throw to zone
    void beginThrow(Point point);
    void updateThrow(Point point);
    void endThrow(Point point);
    void cancelThrow();
    void handleTrackpadThrowToZone(Point point);
    void confirmStickyThrow(Point point);
    void cancelStickyThrow();
    void commitThrowToZone(ShortcutAction action, const WindowManager::WindowContext& context, const ScreenRef& screen);
    void commitThrowToDisplay(const WindowManager::WindowContext& context, const ScreenRef& screen, const Rect& frame);
    void commitThrowFrame(const WindowManager::WindowContext& context, const ScreenRef& screen, const Rect& frame);
    // The gap rule on a frame that lands on `screen` (its visible frame), with the gap settings.
    Rect applyThrowGaps(const Rect& frame, const ScreenRef& screen);
    // Gives the window (or its whole tab group) the frame, then checks it for auto-tab.
    void commitThrownFrame(const WindowManager::WindowContext& context, const Rect& frame);
    // The frames of the other visible standard windows on the screen.
    std::vector<Rect> throwNeighborFrames(const WindowManager::WindowContext& target, const ScreenRef& screen);

    // ---- Trackpad swipes and mouse gestures
    void handleTrackpadSwipe(Point point, int fingers);
    void handleMouseGesture(MouseGesture gesture, Point point);

    // ---- Dispatcher
    void performAction(ShortcutAction action, const WindowManager::WindowContext& context, const ScreenRef& screen);
    void scheduleAutoTabFollowUp(AXElement element);
    void autoTabFollowUp(AXElement element);
    void showTabGroupOutcomeToast(TabGroupOutcome outcome);
    ScreenRef screenOfWindow(const std::optional<WindowManager::WindowContext>& context) const;
    ScreenRef screenUnderPointer() const;
    // The pointer in accessibility coordinates.
    Point pointerLocation() const;

    // ---- Hot keys
    void handleHotkeyAction(ShortcutAction action);
    void handleDirectionalAction(ShortcutAction action, const WindowManager::WindowContext& context);
    void flushPendingDirectionalAction();
    void showLayoutPicker();
    void applyCustomLayout(const Uuid& identifier);
    void restoreWorkspaceFromHotkey(const Uuid& identifier);
    std::optional<WindowManager::WindowContext> focusedWindowOfFrontmostApplication();

    // ---- Quick actions
    std::optional<WindowManager::WindowContext> resolveQuickActionTarget();
    void runQuickAction(const Notification& notification);
    void quickActionFollowUp(ShortcutAction action, const WindowManager::WindowContext& context,
                             const std::optional<Uuid>& group);
    void scheduleMinimizeHideCheck(ShortcutAction action, const WindowManager::WindowContext& context);
    void refocusAfterMinimizeOrHide(ShortcutAction action, const WindowManager::WindowContext& context);
    void focusWindow(const WindowManager::WindowContext& context);

    // ---- Program notifications
    void applyCustomLayoutFromNotification(const Notification& notification);
    void restoreWorkspaceFromNotification(const Notification& notification);
    void closePopoverPanelFromNotification();
    void openCustomLayoutEditor();
    void editCustomLayout(const Notification& notification);
    void showOnboardingTour();
    void invalidateFrameDependentState();

    // ---- Onboarding window
    void showOnboardingWindow(OnboardingMode mode);
    void positionOnboardingWindow(OnboardingWindow& window);

    // ---- State
    // The panel's own word, the one the screen follows: no second record of it to fall out of step.
    bool isPopoverVisible() const override { return popoverPanel_ && popoverPanel_->isVisible(); }
    OnboardingWindow* onboardingWindow() const { return onboardingWindow_.get(); }
    // The last menu the program showed: the status item's, or one drawn in a program window.
    void noteMenuShown(const Menu& menu) { lastMenu_ = menu; }
    const std::optional<Menu>& lastMenuShown() const { return lastMenu_; }
    bool hasDeactivationObserver() const { return static_cast<bool>(deactivationObserver_); }
    bool hasSystemAppearanceObserver() const { return static_cast<bool>(systemAppearanceObserver_); }
    EventMonitor& eventMonitor() { return *eventMonitor_; }
    const EventMonitor& eventMonitor() const { return *eventMonitor_; }
    WindowManager& windowManager() { return *windowManager_; }
    bool isWaitingForPermission() const { return permissionPollTimer_ != nullptr; }
    const std::optional<WindowManager::WindowContext>& lastFocusedContext() const override {
        return lastFocusedContext_;
    }
    const std::optional<StickyWindowTarget>& stickyWindowTarget() const { return stickyWindowTarget_; }
    bool crashReporterStarted() const { return crashReporterStarted_; }
    const std::optional<PendingDirectionalAction>& pendingDirectionalAction() const {
        return pendingDirectionalAction_;
    }
    const Environment& environment() const { return env_; }

private:
    explicit AppDelegate(Environment environment);
    std::string localized(std::string_view key, std::string_view englishDefault) const;
    bool isExcluded(const std::optional<std::string>& bundleID) const override;
    void clearStickyWindowTarget() override { stickyWindowTarget_.reset(); }
    void hidePopoverForMenu() override;
    void setLastFocusedContext(std::optional<WindowManager::WindowContext> context) override {
        lastFocusedContext_ = std::move(context);
    }
    // Clears the monitor's record of a throw (or a sticky throw) the shell does not run.
    void refuseThrow(bool sticky);
    // Observes one of the program's notifications with a handler that holds the delegate weakly.
    void observe(const char* name, void (AppDelegate::*handler)(const Notification&));
    void observe(const char* name, void (AppDelegate::*handler)());
    std::weak_ptr<AppDelegate> weak() { return weak_from_this(); }

    Environment env_;

    std::unique_ptr<PopoverPanelController> popoverPanel_;
    std::optional<Menu> lastMenu_;
    std::unique_ptr<OnboardingWindow> onboardingWindow_;
    std::optional<uint64_t> clickOutsideMonitor_;
    std::optional<uint64_t> localEventMonitor_;
    ObserverToken deactivationObserver_;
    ObserverToken systemAppearanceObserver_;
    ObserverToken keyboardLayoutObserver_;
    std::shared_ptr<EventMonitor> eventMonitor_;
    std::shared_ptr<WindowManager> windowManager_;
    std::unique_ptr<Timer> permissionPollTimer_;
    std::optional<WindowManager::WindowContext> lastFocusedContext_;
    std::optional<StickyWindowTarget> stickyWindowTarget_;
    bool crashReporterStarted_ = false;
    std::optional<PendingDirectionalAction> pendingDirectionalAction_;
    WorkItemHandle directionalTimer_;
    double arrowComboWindow_ = 0.1;

    std::optional<double> postLaunchDelay_;
    std::vector<ObserverToken> programObservers_;
    std::unique_ptr<StatusMenu> statusMenu_;
    std::weak_ptr<std::shared_ptr<AppDelegate>> launchCheckHolder_;
};

}  // namespace qv::app
