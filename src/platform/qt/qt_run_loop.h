#pragma once
// The run loop on Qt's event loop, in real time. Posted work, delayed work, repeating timers and display
// links share one ordered schedule driven by a single precise QTimer, so that work due at the same moment
// runs in the order it was posted, exactly as on the virtual run loop the tests use.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/run_loop.h"

namespace qv::qt {

class QtRunLoop final : public RunLoop {
public:
    // The media clock starts here rather than at zero: the program uses 0 to mean "never".
    static constexpr double kMediaTimeOrigin = 10000.0;

    QtRunLoop();
    ~QtRunLoop() override;
    QtRunLoop(const QtRunLoop&) = delete;
    QtRunLoop& operator=(const QtRunLoop&) = delete;

    double mediaTime() const override;
    double absoluteTime() const override;

    void async(std::function<void()> work) override;
    WorkItemHandle asyncAfter(double delay, std::function<void()> work) override;
    std::unique_ptr<Timer> scheduleRepeating(double interval, RunLoopMode mode, std::function<void()> tick) override;
    std::unique_ptr<DisplayLink> makeDisplayLink(uint32_t displayNumber,
                                                 std::function<void(double timestamp)> tick) override;
    void setTracking(bool tracking) override;
    bool isTracking() const override { return tracking_; }

    // The refresh interval display links use for a display (default 1/60 s).
    void setRefreshInterval(uint32_t displayNumber, double interval) { refresh_[displayNumber] = interval; }
    double refreshInterval(uint32_t displayNumber) const;
    // Makes display-link creation fail, as on a display without one.
    void setDisplayLinksAvailable(bool available) { displayLinksAvailable_ = available; }

    // Work scheduled and not yet run (posted work included), for tests.
    size_t pendingCount() const;

private:
    struct Entry {
        std::function<void()> work;
        WorkItemHandle item;
    };
    struct TimerState;
    struct LinkState;
    class TimerImpl;
    class LinkImpl;

    void schedule(double due, std::function<void()> work, WorkItemHandle item = nullptr);
    void armTimer(const std::shared_ptr<TimerState>& state, double due);
    void armLink(const std::shared_ptr<LinkState>& state, double due, uint64_t generation);
    void rearm();
    void fireDue();
    void drainPosted();

    std::chrono::steady_clock::time_point start_;
    QObject context_;  // receives the queued drains of posted work on the main thread
    QTimer wake_;
    uint64_t seq_ = 0;
    std::multimap<std::pair<double, uint64_t>, Entry> queue_;
    mutable std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    bool drainQueued_ = false;  // guarded by postedMutex_
    bool tracking_ = false;
    bool displayLinksAvailable_ = true;
    std::map<uint32_t, double> refresh_;
    std::vector<std::weak_ptr<TimerState>> defaultModeTimers_;
    std::shared_ptr<bool> alive_;
};

}  // namespace qv::qt
