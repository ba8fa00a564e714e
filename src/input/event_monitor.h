#pragma once
// The program's one system-wide capture of mouse input: a session event tap that sees every left and
// right button press, release and drag and every modifier change before any application does, and may
// swallow them; a short-lived second tap for Escape while a throw runs; and the trackpad's taps and
// swipes. Its gesture recogniser turns all of it into the callbacks below.
//
// Callbacks are posted to the main queue and run after the tap callback has returned, in the order
// posted, except the three drag callbacks, which run inside the tap callback. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/input.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "settings/settings_enums.h"

namespace qv {

class TrackpadMonitor;
class AppSettings;

// A gesture that the monitor forgot without its end: the system switched the tap off, or `stop` ran.
enum class InterruptedGesture { move, resize, throwToZone, stickyThrow };
const char* interruptedGestureName(InterruptedGesture gesture);

class EventMonitor : public std::enable_shared_from_this<EventMonitor> {
public:
    using PointCallback = std::function<void(Point)>;
    using Callback = std::function<void()>;

    struct Services {
        RunLoop* runLoop = nullptr;
        EventTaps* eventTaps = nullptr;
        Accessibility* accessibility = nullptr;
        Screens* screens = nullptr;
        std::shared_ptr<TrackpadMonitor> trackpad;
        // Whether the left-and-right combination is bound to an action; read on each modifier press
        // that could complete it.
        std::function<bool()> isLeftRightComboBound;
        // Whether the layout picker shows; none: never.
        std::function<bool()> isPickerOpen;
    };

    // The mouse tap's mask: left and right presses, releases and drags, and modifier changes.
    static constexpr uint64_t kMouseEventMask = 0x10DE;
    // The Escape tap's mask: key downs.
    static constexpr uint64_t kKeyboardEventMask = 0x400;
    static constexpr uint16_t kEscapeKeyCode = 53;

    static constexpr double comboDetectionWindow = 0.35;
    static constexpr double trackpadDoubleClickWindow = 0.5;
    static constexpr int timeoutBurstLimit = 3;
    static constexpr double timeoutBurstWindow = 10.0;
    static constexpr double tapReenableDelay = 5.0;
    // A finger count is trusted while the trackpad's last frame is younger than this.
    static constexpr double fingerCountFreshness = 0.15;
    // A touch-sourced click finds the trackpad silent when its last frame is older than this.
    static constexpr double silentTrackpadAge = 0.5;

    // A new monitor; it becomes `current()` and installs its closures on the trackpad monitor. It does
    // not start a tap.
    static std::shared_ptr<EventMonitor> create(Services services);
    // Whether the settings bind the left-and-right combination to an action (an Off entry or none: no).
    static bool isLeftRightComboBound(const AppSettings& settings);
    // The last monitor created, while it lives.
    static std::shared_ptr<EventMonitor> current();

    ~EventMonitor();
    EventMonitor(const EventMonitor&) = delete;
    EventMonitor& operator=(const EventMonitor&) = delete;

    // ---- Callbacks ----
    PointCallback onMoveStart;
    PointCallback onMoveDrag;
    Callback onMoveEnd;
    PointCallback onResizeStart;
    PointCallback onResizeDrag;
    Callback onResizeEnd;
    PointCallback onPotentialNativeResizeStart;
    Callback onPotentialNativeResizeEnd;
    PointCallback onDoubleLeftClick;
    PointCallback onDoubleRightClick;
    PointCallback onLeftRightCombo;
    Callback onPermissionLost;
    Callback onModifierActivated;
    Callback onModifierDeactivated;
    PointCallback onLayoutPickerToggle;
    PointCallback onThrowStart;
    PointCallback onThrowDrag;
    PointCallback onThrowEnd;
    Callback onThrowCancel;
    PointCallback onTrackpadThrowToZone;
    PointCallback onTrackpadLayoutPicker;
    PointCallback onStickyThrowConfirm;
    Callback onStickyThrowCancel;
    PointCallback onThreeFingerSwipeDown;
    PointCallback onFourFingerSwipeDown;
    // A move, resize, throw or sticky throw was dropped without its end or cancel (tap time-out, `stop`):
    // whoever began it should end what it started. Posted once per gesture that was running.
    std::function<void(InterruptedGesture)> onGestureAborted;

    // ---- Configuration, from the settings ----
    struct Configuration {
        uint64_t modifierFlag = 0x100000;
        uint64_t pickerModifierFlag = 0;
        bool throwToZoneEnabled = false;
        bool trackpadThrowToZoneEnabled = true;
        bool trackpadLayoutPickerEnabled = true;
        bool threeFingerSwipeDownEnabled = false;
        bool fourFingerSwipeDownEnabled = false;
        TrackpadTriggerMode trackpadThrowToZoneTriggerMode = TrackpadTriggerMode::tap;
        TrackpadTriggerMode trackpadLayoutPickerTriggerMode = TrackpadTriggerMode::tap;
    };
    const Configuration& configuration() const { return config_; }
    // Takes effect with the next event; a gesture under way keeps going.
    void configure(const Configuration& configuration) { config_ = configuration; }

    // ---- What it is doing ----
    // While paused (a modal panel runs) every event passes unseen and no gesture begins.
    bool isPaused() const { return isPaused_; }
    void setPaused(bool paused) { isPaused_ = paused; }
    // Whether the layout picker shows, as its owner says (Services::isPickerOpen): a throw waits for it.
    bool isPickerOpen() const { return services_.isPickerOpen && services_.isPickerOpen(); }
    bool isMoving() const { return isMoving_; }
    bool isResizing() const { return isResizing_; }
    bool isThrowing() const { return isThrowing_; }
    bool isStickyThrowing() const { return isStickyThrowing_; }
    // The throw's owner took a sticky throw up (it found a window to throw): Escape now cancels it.
    void stickyThrowBegan();
    // The throw's owner ended a throw the monitor began, or refused it (no window under the pointer): its
    // Escape tap goes when nothing else needs it.
    void throwEnded(bool sticky);
    // The tap time-outs of the last `timeoutBurstWindow` seconds.
    const std::vector<double>& recentTapTimeouts() const { return recentTapTimeouts_; }
    // The fingers of the last multi-finger click; 0 after a gesture used it.
    int64_t lastMultiFingerClickCount() const { return lastMultiFingerClickCount_; }
    // Whether the next release of that button is the end of a press the monitor swallowed.
    bool ignoresNextLeftUp() const { return ignoreNextLeftUp_; }
    bool ignoresNextRightUp() const { return ignoreNextRightUp_; }

    bool hasEventTap() const { return eventTap_ != nullptr; }
    bool hasKeyboardTap() const { return keyboardTap_ != nullptr; }
    bool hasPendingReenable() const { return tapReenableWork_ != nullptr; }
    bool hasPendingStickyConfirm() const { return stickyRetriggerTimer_ != nullptr; }

    // ---- Operations (main thread) ----
    void start();
    void stop();
    // The mouse tap's handler.
    TapDisposition handleTapEvent(EventType type, const Event& event);
    void resetGestureState();
    void handleTapTimeout();
    void reenableTapAfterTimeout();
    void updateKeyboardTap();
    void startKeyboardTap();
    void stopKeyboardTap();
    TapDisposition handleKeyboardTapEvent(EventType type, const Event& event);
    void handleFingerTap(int64_t fingers);
    void deliverSwipeDown(int64_t fingers);

private:
    explicit EventMonitor(Services services);
    void installTrackpadClosures();

    // The recogniser, one handler per event kind.
    TapDisposition handleLeftMouseDown(Point location, uint64_t flags, const Event& event);
    TapDisposition handleLeftMouseUp(Point location);
    TapDisposition handleRightMouseDown(Point location, uint64_t flags, const Event& event);
    TapDisposition handleRightMouseUp();
    TapDisposition handleFlagsChanged(uint64_t flags);
    TapDisposition modifierLeftPress(Point location, const Event& event);
    TapDisposition unclaimedLeftPress(Point location);

    bool moveModifierHeld(uint64_t flags) const { return (flags & config_.modifierFlag) == config_.modifierFlag; }
    bool pickerModifierHeld(uint64_t flags) const {
        return config_.pickerModifierFlag != 0 && (flags & config_.pickerModifierFlag) == config_.pickerModifierFlag;
    }
    // The picker modifier as the press rules see it: when the move modifier is a larger set that holds
    // every picker key, holding all of it means a move or resize, not the picker.
    bool pickerGestureHeld(uint64_t flags) const;
    bool comboBound() const { return services_.isLeftRightComboBound && services_.isLeftRightComboBound(); }
    Point pointerInDisplayCoordinates() const;
    void cancelStickyRetrigger();
    void scheduleStickyRetrigger(Point location);

    void post(PointCallback EventMonitor::*callback, Point point);
    void post(Callback EventMonitor::*callback);
    void postAborted(InterruptedGesture gesture);

    Services services_;
    RunLoop& runLoop_;
    std::unique_ptr<EventTap> eventTap_;
    std::unique_ptr<EventTap> keyboardTap_;
    // The strong references the two taps hold as their context; a running tap keeps its monitor alive.
    std::shared_ptr<EventMonitor> eventTapSelfPtr_;
    std::shared_ptr<EventMonitor> keyboardTapSelfPtr_;
    WorkItemHandle tapReenableWork_;
    WorkItemHandle stickyRetriggerTimer_;

    Configuration config_;
    bool isPaused_ = false;
    // The gesture under way and what the recogniser remembers between events.
    bool isMoving_ = false;
    bool isResizing_ = false;
    bool isThrowing_ = false;
    bool isLeftButtonDown_ = false;
    bool isRightButtonDown_ = false;
    double lastLeftDownTime_ = 0;
    double lastRightDownTime_ = 0;
    bool ignoreNextLeftUp_ = false;
    bool ignoreNextRightUp_ = false;
    std::optional<EventType> lastClickButton_;
    bool isModifierActive_ = false;
    std::vector<double> recentTapTimeouts_;
    double lastMultiFingerClickTime_ = 0;
    int64_t lastMultiFingerClickCount_ = 0;
    double lastFingerTapTime_ = 0;
    int64_t lastFingerTapCount_ = 0;
    bool isStickyThrowing_ = false;
    std::optional<Point> stickyRetriggerLocation_;
};

}  // namespace qv
