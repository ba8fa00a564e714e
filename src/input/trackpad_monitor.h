#pragma once
// Raw trackpad touches: quick multi-finger taps and three- or four-finger swipes down, recognised on the
// multitouch framework's own thread and handed to the main queue. The recent finger count is kept under
// the monitor's lock so that the mouse tap can tell how many fingers made a click.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/input.h"
#include "platform/notification_center.h"
#include "platform/run_loop.h"

namespace qv {

class TrackpadMonitor : public std::enable_shared_from_this<TrackpadMonitor> {
public:
    // The span of the finger-count samples, in seconds.
    static constexpr double jitterWindow = 0.07;
    // A tap: fingers touch and lift within this time…
    static constexpr double tapMaxDuration = 0.35;
    // …while their centroid moves at most this far (normalised units).
    static constexpr double tapMaxTravel = 0.08;
    static constexpr int tapMinFingers = 3;
    // A swipe down: at least this much downward travel within the baseline's lifetime, steeper than the
    // ratio below.
    static constexpr double swipeMinTravel = 0.15;
    static constexpr double swipeDirectionRatio = 1.5;
    static constexpr double swipeBaselineLifetime = 0.5;
    static constexpr int swipeBlockingFingers = 5;
    // A touch-sourced click re-registers the devices at most this often.
    static constexpr double recoveryInterval = 10.0;
    // Delays of the restart attempts after a wake; the attempt after the last gives up.
    static constexpr std::array<double, 4> wakeRestartDelays = {1.0, 2.5, 5.0, 10.0};
    // Records beyond this in one frame are ignored; no trackpad reports anywhere near as many touches.
    static constexpr int32_t maxTouchesPerFrame = 64;

    // The running program's monitor (see `ProgramWide`).
    static TrackpadMonitor& shared();

    // `multitouch` may be null (no framework at all); `workspaceNotifications` may be null (no power
    // events).
    static std::shared_ptr<TrackpadMonitor> create(RunLoop& runLoop, Multitouch* multitouch,
                                                   NotificationCenter* workspaceNotifications);
    ~TrackpadMonitor();
    TrackpadMonitor(const TrackpadMonitor&) = delete;
    TrackpadMonitor& operator=(const TrackpadMonitor&) = delete;

    // Main-thread state.
    bool isTrackpadAvailable = false;
    std::function<void()> onThreeFingerSwipeDown;
    std::function<void()> onFourFingerSwipeDown;
    std::function<void(int64_t fingers)> onFingerTap;

    // Whether the platform has trackpad touches at all (X11 has none), whether or not a trackpad is there.
    bool platformTakesTrackpadGestures() const { return !multitouch_ || !multitouch_->unavailable(); }
    bool wantsRunning() const { return wantsRunning_; }
    size_t activeDeviceCount() const { return activeDevices_.size(); }
    bool hasPendingRestart() const { return pendingRestart_ != nullptr; }

    void start();
    void stop();
    // The trackpad clicked while no touch frame has arrived lately: re-register the devices, at most
    // once per recovery interval.
    void noteTouchSourcedClick();

    // What the mouse tap reads, under the lock: when the last frame arrived (0 = never) and the largest
    // finger count of the recent samples.
    struct FrameReading {
        double lastPeakTimestamp = 0;
        int64_t recentPeakFingerCount = 0;
    };
    FrameReading readLastFrame() const;

    // One contact frame as the framework hands it over: a finger count and the centroid of the fingers.
    struct FrameSummary {
        int64_t fingers = 0;
        Point centroid;
    };
    // Reads the records (state at offset 20, x and y floats at 32 and 36) without assuming anything of
    // the pointer's alignment; a null pointer or a count of 0 or less is a frame without fingers.
    static FrameSummary summarizeContactFrame(const void* touches, int32_t count);
    // The recogniser; runs on the framework's thread.
    void handleContactFrame(int64_t fingers, Point centroid);
    // The registered callback: summary then recogniser.
    void contactFrame(const void* touches, int32_t count);

private:
    TrackpadMonitor(RunLoop& runLoop, Multitouch* multitouch, NotificationCenter* workspaceNotifications);

    bool loadFramework();
    void registerDevices();
    void unregisterDevices();
    void observePowerEvents();
    void removePowerObservers();
    void suspendDevices(const char* reason);
    void scheduleWakeRestart(int attempt);
    void restartAfterWake(int attempt);
    void recoverSilentDevices();
    void post(void (TrackpadMonitor::*deliver)(int64_t), int64_t fingers);
    void deliverFingerTap(int64_t fingers);
    void deliverSwipe(int64_t fingers);

    RunLoop& runLoop_;
    Multitouch* multitouch_;
    NotificationCenter* workspaceNotifications_;

    bool wantsRunning_ = false;
    bool frameworkLoaded_ = false;
    std::vector<ObserverToken> powerObservers_;
    WorkItemHandle pendingRestart_;
    double lastRecoveryAttemptAt_ = 0;
    std::vector<MTDeviceRef> activeDevices_;

    // Everything below is guarded by lock_ and touched on the framework's thread.
    mutable std::mutex lock_;
    struct Sample {
        double timestamp;
        int64_t count;
    };
    // The samples of the last jitter window, oldest first, in a ring that never allocates.
    static constexpr size_t kSampleCapacity = 128;
    std::array<Sample, kSampleCapacity> touchSamples_{};
    size_t sampleStart_ = 0;
    size_t sampleCount_ = 0;
    int64_t recentPeakFingerCount_ = 0;
    double lastPeakTimestamp_ = 0;
    std::optional<double> tapSessionStartTime_;
    int64_t tapSessionPeakCount_ = 0;
    std::optional<Point> tapSessionAnchor_;
    int64_t tapSessionAnchorCount_ = 0;
    double tapSessionMaxTravel_ = 0;
    std::optional<Point> swipeBaseline_;
    double swipeBaselineTime_ = 0;
    bool swipeFired_ = false;
    int64_t swipeSessionFingerCount_ = 0;
    bool swipeBlocked_ = false;
};

}  // namespace qv
