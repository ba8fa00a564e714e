#pragma once
// The main thread's run loop: the clocks, the main queue (now, or after a delay, with cancellable work
// items), repeating timers with run-loop modes, and display links. The simulated desktop runs it on a
// virtual clock that tests advance explicitly; the Qt host runs it in real time.

#include <cstdint>
#include <functional>
#include <memory>

namespace qv {

// A posted piece of work that may be cancelled before it runs; cancelling after it started has no effect.
class WorkItem {
public:
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

private:
    bool cancelled_ = false;
};
using WorkItemHandle = std::shared_ptr<WorkItem>;

enum class RunLoopMode {
    Default,  // paused while a menu or drag is being tracked
    Common,   // keeps firing during tracking
};

class Timer {
public:
    virtual ~Timer() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
    virtual double interval() const = 0;
};

// A file descriptor the loop watches for reading; watching stops when it is destroyed.
class ReadableWatch {
public:
    virtual ~ReadableWatch() = default;
};

// A per-display frame callback, the pacing source of interactive resizes.
class DisplayLink {
public:
    virtual ~DisplayLink() = default;
    virtual void start() = 0;
    virtual void stop() = 0;  // stops ticking; start() may resume
    virtual bool isRunning() const = 0;
    virtual void setPreferredFrameRateRange(double minimum, double maximum, double preferred) = 0;
    virtual void moveToDisplay(uint32_t displayNumber) = 0;
    virtual void invalidate() = 0;  // final: never ticks again
};

class RunLoop {
public:
    virtual ~RunLoop() = default;

    // Monotonic seconds (the media clock): gesture times, pacing, back-off.
    virtual double mediaTime() const = 0;
    // Wall-clock seconds since 2001-01-01 00:00:00 UTC: stored dates, "last checked" stamps.
    virtual double absoluteTime() const = 0;

    // Runs `work` on a later turn of the main queue, in FIFO order. Safe to call from any thread.
    virtual void async(std::function<void()> work) = 0;
    // Runs `work` off the main thread, on the loop's one worker: one piece at a time, in the order given. The
    // work shares nothing with the main thread; what it returns for it (if anything) then runs on the main
    // queue, as `async` would run it. A loop on a virtual clock lets the work finish before its next turn, so
    // that what it returns runs at the moment the work was asked for. Work not begun when the loop ends is
    // dropped.
    virtual void runOffMain(std::function<std::function<void()>()> work) = 0;
    // Runs `work` on the main queue after `delay` seconds unless the returned item is cancelled first.
    virtual WorkItemHandle asyncAfter(double delay, std::function<void()> work) = 0;

    // A repeating timer whose first tick is one interval after now. Default-mode timers pause while
    // tracking.
    virtual std::unique_ptr<Timer> scheduleRepeating(double interval, RunLoopMode mode, std::function<void()> tick) = 0;

    // Nullptr when no display link can be made for that display. The tick receives the frame's
    // media-clock timestamp.
    virtual std::unique_ptr<DisplayLink> makeDisplayLink(uint32_t displayNumber,
                                                         std::function<void(double timestamp)> tick) = 0;

    // Runs `readable` on the main queue whenever `fd` (non-blocking, owned by the caller, open for as long as
    // the watch) has something to read; the callback reads it. Nullptr where the loop watches no files.
    virtual std::unique_ptr<ReadableWatch> watchReadable(int /*fd*/, std::function<void()> /*readable*/) {
        return nullptr;
    }

    // Menu or drag tracking: a nested loop during which only common-mode sources fire.
    virtual void setTracking(bool tracking) = 0;
    virtual bool isTracking() const = 0;
};

// Seconds between 1970-01-01 and 2001-01-01, the reference date of stored dates.
inline constexpr double kSecondsFrom1970To2001 = 978307200.0;

}  // namespace qv
