/*
 * Recognizes multi-finger taps and downward swipes in raw trackpad frames, and keeps the frame
 * callbacks registered across sleep and session changes. A frame is reduced to a finger count and
 * a centroid, run through the tap and swipe state under the lock, and any gesture found is posted
 * to the run loop, where the public callbacks are called. For the lifecycle, wantsRunning_ records
 * the intent and activeDevices_ what is registered: suspending drops the devices but keeps the
 * intent, which lets a wake bring them back.
 */
#include "input/trackpad_monitor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/app_log.h"
#include "foundation/program_wide.h"
#include "platform/lifetime.h"
#include "platform/services.h"

namespace qv {

namespace {
// Touch states in which a finger rests on the surface.
constexpr int32_t kFirstTouchingState = 1;
constexpr int32_t kLastTouchingState = 6;
}  // namespace

TrackpadMonitor& TrackpadMonitor::shared() { return ProgramWide<TrackpadMonitor>::get("TrackpadMonitor"); }

std::shared_ptr<TrackpadMonitor> TrackpadMonitor::create(RunLoop& runLoop, Multitouch* multitouch,
                                                         NotificationCenter* workspaceNotifications) {
    // The monitor comes back idle; start has to be called separately, once the shared_ptr exists,
    // because the callbacks it registers are bound through weak_from_this.
    return std::shared_ptr<TrackpadMonitor>(new TrackpadMonitor(runLoop, multitouch, workspaceNotifications));
}

TrackpadMonitor::TrackpadMonitor(RunLoop& runLoop, Multitouch* multitouch, NotificationCenter* workspaceNotifications)
    : runLoop_(runLoop), multitouch_(multitouch), workspaceNotifications_(workspaceNotifications) {}

TrackpadMonitor::~TrackpadMonitor() {
    removePowerObservers();
    stop();
    frameworkLoaded_ = false;
}

// ---- Lifecycle --------------------------------------------------------------------------------------

void TrackpadMonitor::start() {
    if (wantsRunning_) return;
    // A platform without trackpads has nothing that failed: one line for whoever reads the debug log.
    if (multitouch_)
        if (const auto why = multitouch_->unavailable()) {
            AppLog::input().debug("%s", *why);
            return;
        }
    if (!loadFramework()) {
        AppLog::input().error("MultitouchSupport framework not available — trackpad gestures disabled.");
        return;
    }
    // Set after the framework has loaded, so a failed start can simply be tried again. Finding no
    // devices is no failure: the intent stands and a later wake looks for them again.
    wantsRunning_ = true;
    registerDevices();
    observePowerEvents();
    AppLog::input().debug("TrackpadMonitor started.");
}

void TrackpadMonitor::stop() {
    if (!wantsRunning_) return;
    wantsRunning_ = false;
    // A restart still waiting from a wake is cancelled, as it belongs to the run that ends here.
    // The power observers stay in place and check wantsRunning_ themselves.
    if (pendingRestart_) pendingRestart_->cancel();
    pendingRestart_.reset();
    unregisterDevices();
    AppLog::input().debug("TrackpadMonitor stopped.");
}

bool TrackpadMonitor::loadFramework() {
    if (frameworkLoaded_) return true;
    std::string error;
    if (!multitouch_) {
        AppLog::input().error("dlopen failed for MultitouchSupport: %s",
                              std::string(multitouch::kFrameworkPath) + ": no such file");
        return false;
    }
    if (!multitouch_->load(error)) {
        // The loader reports a missing file and a missing function alike; the text tells them apart.
        if (error.find("symbol") != std::string::npos)
            AppLog::input().error("Failed to resolve required MultitouchSupport symbols.");
        else AppLog::input().error("dlopen failed for MultitouchSupport: %s", error);
        return false;
    }
    // From here on a true frameworkLoaded_ also means that multitouch_ is not null;
    // registerDevices and unregisterDevices rely on this and do not test the pointer.
    frameworkLoaded_ = true;
    return true;
}

void TrackpadMonitor::registerDevices() {
    if (!frameworkLoaded_) return;
    // The list can still hold entries when unregisterDevices returned early. Clearing it avoids
    // duplicates and keeps old entries from passing for a successful restart in restartAfterWake.
    activeDevices_.clear();
    const std::vector<MTDeviceRef> devices = multitouch_->createDeviceList();
    if (devices.empty()) {
        isTrackpadAvailable = false;
        return;
    }
    isTrackpadAvailable = true;
    for (MTDeviceRef device : devices) {
        if (device == 0) continue;
        // The callback goes in before the device is started, so the first frame already has a
        // receiver. The weak binding drops frames that arrive after the monitor is gone.
        multitouch_->registerContactFrameCallback(
            device,
            weakBind(weak_from_this(), [](TrackpadMonitor& self, MTDeviceRef, const void* touches, int32_t count,
                                          double, int32_t) { self.contactFrame(touches, count); }));
        multitouch_->start(device, 0);
        activeDevices_.push_back(device);
    }
    AppLog::input().debug("TrackpadMonitor: %ld device(s) registered.", static_cast<long>(devices.size()));
}

void TrackpadMonitor::unregisterDevices() {
    // Where the framework cannot unregister, nothing is stopped and the list stays as it was.
    if (!frameworkLoaded_ || !multitouch_->canUnregister()) return;
    for (MTDeviceRef device : activeDevices_) {
        multitouch_->unregisterContactFrameCallback(device);
        multitouch_->stop(device);
    }
    activeDevices_.clear();
}

// ---- Power and session events -------------------------------------------------------------------

void TrackpadMonitor::observePowerEvents() {
    // A start after a stop finds the observers of the first run still there and must not add a
    // second set, or each event would be handled twice.
    if (!workspaceNotifications_ || !powerObservers_.empty()) return;
    auto add = [&](const char* name, void (*action)(TrackpadMonitor&)) {
        powerObservers_.push_back(workspaceNotifications_->addObserver(
            name, weakBind(weak_from_this(), [action](TrackpadMonitor& self, const Notification&) { action(self); })));
    };
    add(notifications::kWorkspaceWillSleep, [](TrackpadMonitor& m) { m.suspendDevices("system sleep"); });
    // Waking restarts through a delayed attempt rather than at once, and attempt 0 begins the
    // series of delays anew.
    add(notifications::kWorkspaceDidWake, [](TrackpadMonitor& m) {
        if (m.wantsRunning_) m.scheduleWakeRestart(0);
    });
    add(notifications::kWorkspaceSessionDidResignActive,
        [](TrackpadMonitor& m) { m.suspendDevices("session resigned"); });
    add(notifications::kWorkspaceSessionDidBecomeActive, [](TrackpadMonitor& m) {
        if (m.wantsRunning_) m.scheduleWakeRestart(0);
    });
}

void TrackpadMonitor::removePowerObservers() { powerObservers_.clear(); }

void TrackpadMonitor::suspendDevices(const char* reason) {
    // Cancelled before the intent is tested, so a wake quickly followed by another sleep leaves no
    // restart behind to bring the devices up again.
    if (pendingRestart_) pendingRestart_->cancel();
    pendingRestart_.reset();
    if (!wantsRunning_) return;
    unregisterDevices();
    AppLog::input().debug("TrackpadMonitor: devices suspended (%s).", reason);
}

void TrackpadMonitor::scheduleWakeRestart(int attempt) {
    if (pendingRestart_) pendingRestart_->cancel();
    pendingRestart_.reset();
    // The attempt counts from 0 and indexes the delays, so with three delays attempts 0, 1 and 2
    // run and attempt 3 ends the series.
    if (attempt >= static_cast<int>(wakeRestartDelays.size())) {
        AppLog::input().error(
            "TrackpadMonitor: no multitouch devices found after wake retries — will rely on click watchdog.");
        return;
    }
    pendingRestart_ = runLoop_.asyncAfter(
        wakeRestartDelays[static_cast<size_t>(attempt)],
        weakBind(weak_from_this(), [attempt](TrackpadMonitor& self) { self.restartAfterWake(attempt); }));
}

void TrackpadMonitor::restartAfterWake(int attempt) {
    if (!wantsRunning_) return;
    // The task behind this handle is the one now running, so the handle is spent;
    // scheduleWakeRestart stores a new one if another try is needed.
    pendingRestart_.reset();
    // Old registrations go first; registering on top of them could leave a device with two
    // callbacks.
    unregisterDevices();
    registerDevices();
    // An empty list means the devices are not back yet, and the next delay is tried. The log
    // counts attempts from 1.
    if (!activeDevices_.empty())
        AppLog::input().debug("TrackpadMonitor: devices restarted after wake (attempt %ld).",
                              static_cast<long>(attempt + 1));
    else scheduleWakeRestart(attempt + 1);
}

void TrackpadMonitor::noteTouchSourcedClick() {
    const double now = runLoop_.mediaTime();
    // Limits recovery to one attempt per interval, however many clicks come in. Whether the
    // devices really are silent is not tested here; that is the caller's decision.
    if (now - lastRecoveryAttemptAt_ <= recoveryInterval) return;
    lastRecoveryAttemptAt_ = now;
    runLoop_.async(weakBind(weak_from_this(), &TrackpadMonitor::recoverSilentDevices));
}

void TrackpadMonitor::recoverSilentDevices() {
    // The monitor may have been stopped between the click and this turn of the run loop.
    if (!wantsRunning_) return;
    AppLog::input().error("TrackpadMonitor: touch-sourced click with silent multitouch devices — re-registering.");
    unregisterDevices();
    registerDevices();
}

// ---- Frames (the framework's thread) -----------------------------------------------------------

TrackpadMonitor::FrameReading TrackpadMonitor::readLastFrame() const {
    // One lock covers both values, so the time and the finger count belong to the same frame.
    std::lock_guard<std::mutex> guard(lock_);
    return {lastPeakTimestamp_, recentPeakFingerCount_};
}

TrackpadMonitor::FrameSummary TrackpadMonitor::summarizeContactFrame(const void* touches, int32_t count) {
    FrameSummary summary;
    if (touches == nullptr || count <= 0) return summary;
    // The reported count is capped, which bounds the work and the bytes read for each frame.
    const int32_t records = std::min(count, maxTouchesPerFrame);
    const auto* bytes = static_cast<const unsigned char*>(touches);
    double sumX = 0, sumY = 0;
    for (int32_t i = 0; i < records; ++i) {
        const unsigned char* record = bytes + static_cast<size_t>(i) * multitouch::kTouchRecordSize;
        int32_t state;
        // The fields are copied out byte by byte because a record is raw memory with no promise of
        // alignment for a direct int32_t or float read.
        std::memcpy(&state, record + multitouch::kStateOffset, sizeof state);
        // Contacts outside the touching states neither count as fingers nor pull on the centroid.
        if (state < kFirstTouchingState || state > kLastTouchingState) continue;
        float x, y;
        std::memcpy(&x, record + multitouch::kXOffset, sizeof x);
        std::memcpy(&y, record + multitouch::kYOffset, sizeof y);
        sumX += x;
        sumY += y;
        ++summary.fingers;
    }
    // Guards the division: a frame in which no finger rests keeps the default centroid and a count
    // of 0. Three fingers at x 0.2, 0.4 and 0.6 give a centroid x of 0.4.
    if (summary.fingers > 0) {
        summary.centroid = {sumX / static_cast<double>(summary.fingers), sumY / static_cast<double>(summary.fingers)};
    }
    return summary;
}

void TrackpadMonitor::contactFrame(const void* touches, int32_t count) {
    const FrameSummary summary = summarizeContactFrame(touches, count);
    handleContactFrame(summary.fingers, summary.centroid);
}

void TrackpadMonitor::handleContactFrame(int64_t n, Point c) {
    const double now = runLoop_.mediaTime();
    std::unique_lock<std::mutex> guard(lock_);

    // Samples of the last jitter window; when the ring is full the oldest gives way.
    if (sampleCount_ == kSampleCapacity) {
        sampleStart_ = (sampleStart_ + 1) % kSampleCapacity;
        --sampleCount_;
    }
    // The next free slot lies sampleCount_ places after the start, wrapped at the capacity; the
    // step above makes sure that one is free.
    touchSamples_[(sampleStart_ + sampleCount_) % kSampleCapacity] = {now, n};
    ++sampleCount_;
    // Samples are in time order, so trimming from the start is enough. The sample just added
    // carries the current time and survives.
    while (sampleCount_ > 0 && touchSamples_[sampleStart_].timestamp < now - jitterWindow) {
        sampleStart_ = (sampleStart_ + 1) % kSampleCapacity;
        --sampleCount_;
    }
    int64_t peak = 0;
    for (size_t i = 0; i < sampleCount_; ++i)
        peak = std::max(peak, touchSamples_[(sampleStart_ + i) % kSampleCapacity].count);
    // The peak bridges a finger that flickers out for a frame: counts of 3, 2, 3 within the window
    // still read as 3.
    recentPeakFingerCount_ = peak;
    lastPeakTimestamp_ = now;

    // All fingers have lifted, which ends both sessions. The tap is judged here, since its length
    // and its highest finger count are not known earlier.
    if (n == 0) {
        int64_t tapFingers = 0;
        if (tapSessionStartTime_) {
            const double started = *tapSessionStartTime_;
            tapSessionStartTime_.reset();
            // Duration and travel limits are inclusive. The swipe flag has to be read before it is
            // cleared below, or a quick swipe could be reported as a tap as well. Counts of 2, 3,
            // 1, 0 are judged by the peak of 3, as fingers seldom land or lift together.
            if (tapSessionPeakCount_ >= tapMinFingers && now - started <= tapMaxDuration &&
                tapSessionMaxTravel_ <= tapMaxTravel && !swipeFired_)
                tapFingers = tapSessionPeakCount_;
            tapSessionPeakCount_ = 0;
        }
        // Apart from a baseline that is renewed, swipe state is cleared nowhere else: after a
        // swipe, or after too many fingers, all of them must lift before another swipe can fire.
        swipeBaseline_.reset();
        swipeFired_ = false;
        swipeBlocked_ = false;
        swipeSessionFingerCount_ = 0;
        // Released before posting, so that the run loop is not called with the lock held.
        guard.unlock();
        if (tapFingers > 0) post(&TrackpadMonitor::deliverFingerTap, tapFingers);
        return;
    }

    // The tap part.
    if (!tapSessionStartTime_) {
        tapSessionStartTime_ = now;
        tapSessionMaxTravel_ = 0;
        tapSessionPeakCount_ = std::max(tapSessionPeakCount_, n);
        tapSessionAnchor_ = c;
        tapSessionAnchorCount_ = n;
    } else {
        tapSessionPeakCount_ = std::max(tapSessionPeakCount_, n);
        // A finger that joins or leaves shifts the centroid without any movement: fingers at x 0.2
        // and 0.4 centre on 0.3, and a third at 0.9 makes it 0.5. The anchor therefore moves to
        // the new centroid, while the travel measured before is kept.
        if (n != tapSessionAnchorCount_) {
            tapSessionAnchor_ = c;
            tapSessionAnchorCount_ = n;
        } else if (tapSessionAnchor_) {
            // This is the distance from the anchor, not the length of the path, and the largest
            // value counts: moving away and back again does not undo it.
            const double travel = std::hypot(c.x - tapSessionAnchor_->x, c.y - tapSessionAnchor_->y);
            tapSessionMaxTravel_ = std::max(tapSessionMaxTravel_, travel);
        }
    }

    // The swipe part.
    if (n >= swipeBlockingFingers) {
        // Stays set until every finger has lifted, so a hand being raised cannot pass through
        // three or four fingers and fire a swipe. The tap session is not affected.
        swipeBlocked_ = true;
        swipeBaseline_.reset();
        swipeSessionFingerCount_ = n;
        return;
    }
    if (n < 3 || swipeBlocked_ || swipeFired_) return;
    // Another finger restarts the measurement from the present centroid, because the old baseline
    // belonged to a different set of fingers.
    if (n > swipeSessionFingerCount_) {
        swipeSessionFingerCount_ = n;
        swipeBaseline_ = c;
        swipeBaselineTime_ = now;
    } else if (n < swipeSessionFingerCount_) {
        // Fewer fingers than the session's highest are ignored, so a four-finger swipe whose last
        // frames show three is not taken for a three-finger one.
        return;
    } else if (!swipeBaseline_) {
        swipeBaseline_ = c;
        swipeBaselineTime_ = now;
        return;
    }
    // The travel must be covered within the baseline's lifetime. A slow drift keeps getting a new
    // starting point and does not add up to a swipe.
    if (now - swipeBaselineTime_ > swipeBaselineLifetime) {
        swipeBaseline_ = c;
        swipeBaselineTime_ = now;
        return;
    }
    // Positive when the centroid's y has fallen, which is the downward direction here: from 0.70
    // to 0.55 gives 0.15. An upward movement is negative and fails the travel test.
    const double dy = swipeBaseline_->y - c.y;
    const double dx = c.x - swipeBaseline_->x;
    // The movement must be long enough and clearly vertical. Were the ratio 2, a dy of 0.10 would
    // pass beside a dx of 0.04, which asks for more than 0.08, and fail beside 0.06, which asks
    // for more than 0.12.
    if (dy >= swipeMinTravel && dy > swipeDirectionRatio * std::fabs(dx)) {
        // Set while the lock is still held, so the following frames of the same movement stop at
        // the test above and the swipe is posted once.
        swipeFired_ = true;
        guard.unlock();
        post(&TrackpadMonitor::deliverSwipe, n);
    }
}

void TrackpadMonitor::post(void (TrackpadMonitor::*deliver)(int64_t), int64_t fingers) {
    // Frames arrive on the framework's thread; the hop to the run loop lets the public callbacks
    // run there. The count travels by value, so later frames cannot alter it, and a monitor
    // destroyed meanwhile is skipped.
    runLoop_.async(weakBind(weak_from_this(), [deliver, fingers](TrackpadMonitor& self) { (self.*deliver)(fingers); }));
}

void TrackpadMonitor::deliverFingerTap(int64_t fingers) {
    if (onFingerTap) onFingerTap(fingers);
}

void TrackpadMonitor::deliverSwipe(int64_t fingers) {
    // Three and four fingers each have their own callback; any other count is dropped, as is a
    // swipe whose callback is not set.
    if (fingers == 3) {
        if (onThreeFingerSwipeDown) onThreeFingerSwipeDown();
    } else if (fingers == 4) {
        if (onFourFingerSwipeDown) onFourFingerSwipeDown();
    }
}

}  // namespace qv
