#pragma once
// The run loop on a virtual clock: nothing fires until a test (or the script runner) advances time.
// The clock starts far from zero because the program uses 0 to mean "never".

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/run_loop.h"

namespace qv::sim {

class VirtualRunLoop final : public RunLoop {
public:
    static constexpr double kStartTime = 10000.0;
    // 2026-01-01 00:00:00 UTC in seconds since 2001-01-01.
    static constexpr double kStartAbsoluteTime = 788918400.0;

    VirtualRunLoop();
    ~VirtualRunLoop() override;

    double mediaTime() const override { return now_; }
    double absoluteTime() const override { return now_ - kStartTime + absoluteOffset_; }

    void async(std::function<void()> work) override;
    WorkItemHandle asyncAfter(double delay, std::function<void()> work) override;
    std::unique_ptr<Timer> scheduleRepeating(double interval, RunLoopMode mode, std::function<void()> tick) override;
    std::unique_ptr<DisplayLink> makeDisplayLink(uint32_t displayNumber,
                                                 std::function<void(double)> tick) override;
    void setTracking(bool tracking) override { tracking_ = tracking; }
    bool isTracking() const override { return tracking_; }

    // Runs everything due now (posted work, due timers), repeatedly, until nothing is due. Returns the
    // number of callbacks run.
    int runUntilIdle();
    // Moves the clock forward by `seconds`, firing everything that falls due in time order.
    void advance(double seconds);
    // Shifts the wall clock alone (the media clock is monotonic).
    void shiftWallClock(double seconds) { absoluteOffset_ += seconds; }
    // Display numbers whose refresh interval the display links use (default 1/60 s).
    void setRefreshInterval(uint32_t displayNumber, double interval) { refresh_[displayNumber] = interval; }
    // Makes display-link creation fail.
    void setDisplayLinksAvailable(bool available) { displayLinksAvailable_ = available; }
    size_t pendingCount() const;

private:
    struct Entry {
        double due;
        uint64_t seq;
        std::function<void()> work;
        WorkItemHandle item;
    };
    struct TimerState;
    struct LinkState;
    class TimerImpl;
    class LinkImpl;

    void schedule(double due, std::function<void()> work, WorkItemHandle item);
    bool runNextDue(double limit);
    double refreshFor(uint32_t display) const;

    // The clock is read from other threads too (the multitouch callback asks for the time of a frame),
    // while only the main thread moves it.
    std::atomic<double> now_{kStartTime};
    std::atomic<double> absoluteOffset_{kStartAbsoluteTime};
    bool tracking_ = false;
    bool displayLinksAvailable_ = true;
    uint64_t seq_ = 0;
    std::multimap<std::pair<double, uint64_t>, Entry> queue_;
    mutable std::mutex incomingMutex_;
    std::vector<std::function<void()>> incoming_;  // posted from other threads
    std::map<uint32_t, double> refresh_;
    std::shared_ptr<bool> alive_;
};

}  // namespace qv::sim
