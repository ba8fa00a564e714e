#pragma once
// The one schedule both run loops keep: delayed work, repeating timers and display links in a single
// ordered queue, so that work due at the same moment runs in the order it was scheduled. The loops differ
// only in their clock and in how they wake up to run what is due: the simulated desktop's loop when a test
// advances its virtual clock, the Qt host's loop on a precise timer.
//
// Timers: the first tick is one interval after creation; a late tick does not try to catch up (the next one
// is a whole interval away); a default-mode timer does not tick while tracking, and one missed tick is made
// up as soon as tracking ends. Display links tick at their display's refresh, or slower when their preferred
// rate asks for it, and never start again once their loop is gone.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/lifetime.h"
#include "platform/run_loop.h"
#include "platform/shared/worker_thread.h"

namespace qv {

class ScheduledRunLoop : public RunLoop {
public:
    ~ScheduledRunLoop() override;
    ScheduledRunLoop(const ScheduledRunLoop&) = delete;
    ScheduledRunLoop& operator=(const ScheduledRunLoop&) = delete;

    void runOffMain(std::function<std::function<void()>()> work) override;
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

protected:
    struct Entry {
        double due = 0;
        std::function<void()> work;
        WorkItemHandle item;
    };

    // Repeating timers tick no faster than `minimumTimerInterval`.
    explicit ScheduledRunLoop(double minimumTimerInterval);

    void schedule(double due, std::function<void()> work, WorkItemHandle item = nullptr);
    // The earliest entry due at or before `limit` among those scheduled before `sequenceLimit`, taken off
    // the schedule; nothing when there is none.
    std::optional<Entry> takeNextDue(double limit, uint64_t sequenceLimit = std::numeric_limits<uint64_t>::max());
    std::optional<double> nextDue() const;
    // The sequence number the next scheduled entry gets.
    uint64_t nextSequence() const { return seq_; }
    size_t scheduledCount() const { return queue_.size(); }
    // Called whenever an entry joins the schedule.
    virtual void scheduleChanged() {}
    // Returns once the work off the main thread is done (and what it handed back is posted).
    void waitForWorkOffMain() { worker_.waitUntilIdle(); }
    // Ends the work off the main thread. A loop calls it first as it is destroyed: that work posts to the
    // loop, which must still be whole.
    void endWorkOffMain() { worker_.end(); }

private:
    struct TimerState;
    struct LinkState;
    class TimerImpl;
    class LinkImpl;

    void armTimer(const std::shared_ptr<TimerState>& state, double due);
    void armLink(const std::shared_ptr<LinkState>& state, double due, uint64_t generation);

    double minimumTimerInterval_;
    uint64_t seq_ = 0;
    std::multimap<std::pair<double, uint64_t>, Entry> queue_;
    bool tracking_ = false;
    bool displayLinksAvailable_ = true;
    std::map<uint32_t, double> refresh_;
    std::vector<std::weak_ptr<TimerState>> defaultModeTimers_;
    LifetimeScope lifetime_;  // display links that outlive the loop see it gone
    WorkerThread worker_;
};

}  // namespace qv
