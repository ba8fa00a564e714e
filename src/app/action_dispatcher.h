#pragma once
// Every window action the user asks for ends here. The dispatcher turns hot keys, the status menu's and the
// panel's quick actions, the program's own notifications, the input monitor's drags, throws, swipes and mouse
// gestures into window actions, and runs them through one dispatch (performAction). It keeps the window those
// actions act on when the program itself is in front (the sticky window target).
//
// Main thread only. Closures it installs on other components hold it weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell_environment.h"
#include "input/event_monitor.h"
#include "platform/notification_center.h"
#include "platform/run_loop.h"
#include "settings/shortcut_action.h"
#include "windows/throw_commit.h"
#include "windows/window_manager.h"

namespace qv::app {

class PanelPresenter;
class StatusMenu;

class ActionDispatcher : public std::enable_shared_from_this<ActionDispatcher> {
public:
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

    // The delegate's environment and parts; they outlive the dispatcher.
    struct Services {
        const ShellEnvironment& env;
        WindowManager& windowManager;
        EventMonitor& eventMonitor;
        StatusMenu& statusMenu;  // the icon shows a drag under way
        PanelPresenter& panel;   // closed before an action from it runs
    };

    static std::shared_ptr<ActionDispatcher> create(Services services);
    ~ActionDispatcher();
    ActionDispatcher(const ActionDispatcher&) = delete;
    ActionDispatcher& operator=(const ActionDispatcher&) = delete;

    // ---- Wiring, at launch
    // The input monitor's gestures, the throw's commits and the picker's choice.
    void wireInput();
    // The hot keys' actions, and their registrations renewed whenever a combination changes.
    void wireHotkeys();
    void refreshHotkeyRegistrations();
    // The program's own notifications that run actions, and display changes that invalidate remembered frames.
    void observeProgramNotifications();
    // Drops the pending arrow, its timer and the observers.
    void tearDown();

    // ---- The one dispatch
    void performAction(ShortcutAction action, const WindowManager::WindowContext& context, const ScreenRef& screen);

    // ---- What starts an action
    void showLayoutPicker();
    void restoreWorkspaceFromHotkey(const Uuid& identifier);
    void handleTrackpadSwipe(Point point, int fingers);
    void handleMouseGesture(MouseGesture gesture, Point point);
    void handleTrackpadThrowToZone(Point point);

    // ---- Screens and windows under the pointer
    std::optional<WindowManager::WindowContext> gestureTargetWindow(Point point);
    ScreenRef screenContainingPoint(Point point) const;
    ScreenRef screenForGesture(Point point) const;
    ScreenRef screenOfWindow(const std::optional<WindowManager::WindowContext>& context) const;
    ScreenRef screenUnderPointer() const;

    // ---- The window the status menu and the settings panel act on
    std::optional<WindowManager::WindowContext> captureTargetContext();
    void rememberStickyWindowTarget(const WindowManager::WindowContext& context);
    void clearStickyWindowTarget() { stickyWindowTarget_.reset(); }
    const std::optional<StickyWindowTarget>& stickyWindowTarget() const { return stickyWindowTarget_; }
    // The window the panel was opened for.
    const std::optional<WindowManager::WindowContext>& lastFocusedContext() const { return lastFocusedContext_; }
    void setLastFocusedContext(std::optional<WindowManager::WindowContext> context) {
        lastFocusedContext_ = std::move(context);
    }

    const std::optional<PendingDirectionalAction>& pendingDirectionalAction() const {
        return pendingDirectionalAction_;
    }

private:
    explicit ActionDispatcher(Services services);
    std::weak_ptr<ActionDispatcher> weak() { return weak_from_this(); }
    std::string localized(std::string_view key, std::string_view englishDefault) const;
    bool isExcluded(const std::optional<std::string>& bundleID) const;
    SettingsPanelPort& popoverPanel();
    // The pointer in accessibility coordinates.
    Point pointerLocation() const;
    std::optional<WindowManager::WindowContext> contextFromStickyWindowTarget();
    // Observes one of the program's notifications with a handler that holds the dispatcher weakly.
    void observe(const char* name, void (ActionDispatcher::*handler)(const Notification&));
    void observe(const char* name, void (ActionDispatcher::*handler)());

    // ---- After an action
    void scheduleAutoTabFollowUp(AXElement element);
    void autoTabFollowUp(AXElement element);
    void showTabGroupOutcomeToast(TabGroupOutcome outcome);

    // ---- Hot keys
    void handleHotkeyAction(ShortcutAction action);
    void handleDirectionalAction(ShortcutAction action, const WindowManager::WindowContext& context);
    void flushPendingDirectionalAction();
    void applyCustomLayout(const Uuid& identifier);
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
    void invalidateFrameDependentState();

    // ---- The drag hand-off and the layout picker from the pointer
    void beginWindowGesture(Point point, bool resize);
    void updateWindowGesture(Point point, bool resize);
    void endWindowGesture(bool resize);
    // A gesture the monitor dropped without its end.
    void handleGestureAborted(InterruptedGesture gesture);
    void toggleLayoutPickerAtPoint(Point point);
    void handleTrackpadLayoutPicker(Point point);
    void applyPickedLayout(const LayoutReference& reference);
    bool isDockOverlayBlocking(const std::string& label);

    // ---- Throw to zone
    void beginThrow(Point point);
    void updateThrow(Point point);
    void endThrow(Point point);
    void cancelThrow();
    void confirmStickyThrow(Point point);
    void cancelStickyThrow();
    // Clears the monitor's record of a throw (or a sticky throw) the shell does not run.
    void refuseThrow(bool sticky);
    // The window under the pointer a throw starts on, with its tab group's frame when it is grouped.
    std::optional<WindowManager::WindowContext> throwTarget(Point point);
    void commitThrowToZone(ShortcutAction action, const WindowManager::WindowContext& context, const ScreenRef& screen);
    void commitThrowToDisplay(const WindowManager::WindowContext& context, const ScreenRef& screen, const Rect& frame);
    void commitThrowFrame(const WindowManager::WindowContext& context, const ScreenRef& screen, const Rect& frame);
    // Carries out the commit planned for a throw that lands on `landing`.
    void commitThrow(const ThrowResult& result, const WindowManager::WindowContext& context, const ScreenRef& landing);
    // The visible frame of a screen in accessibility coordinates; none without a screen.
    std::optional<Rect> visibleFrameOf(const ScreenRef& screen) const;
    // Gives the window (or its whole tab group) the frame, then checks it for auto-tab.
    void commitThrownFrame(const WindowManager::WindowContext& context, const Rect& frame);
    // The frames of the other visible standard windows on the screen.
    std::vector<Rect> throwNeighborFrames(const WindowManager::WindowContext& target, const ScreenRef& screen);

    const ShellEnvironment& env_;
    WindowManager& windowManager_;
    EventMonitor& eventMonitor_;
    StatusMenu& statusMenu_;
    PanelPresenter& panel_;

    std::optional<WindowManager::WindowContext> lastFocusedContext_;
    std::optional<StickyWindowTarget> stickyWindowTarget_;
    std::optional<PendingDirectionalAction> pendingDirectionalAction_;
    WorkItemHandle directionalTimer_;
    double arrowComboWindow_ = 0.1;
    std::vector<ObserverToken> programObservers_;
};

}  // namespace qv::app
