#pragma once
// The run loop on a virtual clock: nothing fires until a test (or the script runner) advances time.
// The clock starts far from zero because the program uses 0 to mean "never".

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <vector>

#include "platform/shared/scheduled_run_loop.h"

namespace qv::sim {

class VirtualRunLoop final : public ScheduledRunLoop {
public:
    static constexpr double kStartTime = 10000.0;
    // 2026-01-01 00:00:00 UTC in seconds since 2001-01-01.
    static constexpr double kStartAbsoluteTime = 788918400.0;

    VirtualRunLoop();
    ~VirtualRunLoop() override;

    double mediaTime() const override { return now_; }
    double absoluteTime() const override { return now_ - kStartTime + absoluteOffset_; }

    void async(std::function<void()> work) override;
    std::unique_ptr<ReadableWatch> watchReadable(int fd, std::function<void()> readable) override;

    // Runs everything due now (posted work, due timers), repeatedly, until nothing is due. Returns the
    // number of callbacks run.
    int runUntilIdle();
    // Moves the clock forward by `seconds`, firing everything that falls due in time order.
    void advance(double seconds);
    // Shifts the wall clock alone (the media clock is monotonic).
    void shiftWallClock(double seconds) { absoluteOffset_ += seconds; }
    size_t pendingCount() const;
    // How many scheduled entries have fallen due so far, cancelled ones included: each is a wake-up of the
    // real loop, so a still program should add none.
    uint64_t wakeCount() const { return wakes_; }
    // The real files a test watches through this loop (the virtual clock has no say over them): waits up to
    // `seconds` of real time for one of the watched descriptors to be readable, then runs the callbacks of
    // those that are. Returns whether one ran.
    bool dispatchReadable(double seconds);

private:
    bool runNextDue(double limit);

    // The clock is read from other threads too (the multitouch callback asks for the time of a frame),
    // while only the main thread moves it.
    std::atomic<double> now_{kStartTime};
    std::atomic<double> absoluteOffset_{kStartAbsoluteTime};
    mutable std::mutex incomingMutex_;
    std::vector<std::function<void()>> incoming_;  // posted from other threads
    uint64_t wakes_ = 0;
    class FileWatch;
    struct Watched {
        int fd = -1;
        std::function<void()> readable;
    };
    std::shared_ptr<std::map<uint64_t, Watched>> watched_ = std::make_shared<std::map<uint64_t, Watched>>();
    uint64_t nextWatch_ = 0;
};

}  // namespace qv::sim
