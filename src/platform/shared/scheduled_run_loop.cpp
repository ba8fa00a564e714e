/*
 * Turns delayed work, repeating timers and display links into one-shot entries in a queue sorted
 * by due time, then by sequence number. A timer or link repeats because its entry, when run,
 * schedules the next one before it ticks. The handle given to the caller holds the source's state,
 * while queued entries refer to it weakly and check it first, so a source that has ended leaves
 * its last entry behind to do nothing.
 */
#include "platform/shared/scheduled_run_loop.h"

#include <algorithm>

namespace qv {

struct ScheduledRunLoop::TimerState {
    bool valid = true;
    // A flag, not a count: however many ticks fall inside one tracking spell, setTracking makes up
    // one.
    bool missedWhileTracking = false;
    double interval = 0;
    RunLoopMode mode = RunLoopMode::Default;
    std::shared_ptr<std::function<void()>> tick;
};

class ScheduledRunLoop::TimerImpl final : public Timer {
public:
    explicit TimerImpl(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
    ~TimerImpl() override { invalidate(); }
    void invalidate() override { state_->valid = false; }
    bool isValid() const override { return state_->valid; }
    double interval() const override { return state_->interval; }

private:
    std::shared_ptr<TimerState> state_;
};

struct ScheduledRunLoop::LinkState {
    bool running = false;
    bool valid = true;
    // Raised by each start and stop, so an entry armed for an earlier run no longer matches.
    // Start, stop, start gives 1, 2, 3: the entry left from run 1 does nothing, and one chain of
    // frames remains instead of two.
    uint64_t generation = 0;
    uint32_t display = 0;
    double preferredRate = 0;
    std::shared_ptr<std::function<void(double)>> tick;
};

class ScheduledRunLoop::LinkImpl final : public DisplayLink {
public:
    LinkImpl(ScheduledRunLoop& loop, std::shared_ptr<LinkState> state)
        : loop_(&loop), loopLifetime_(loop.lifetime_.watch()), state_(std::move(state)) {}
    ~LinkImpl() override { invalidate(); }

    void start() override {
        // A link may outlive its loop (owners torn down in any order); it then never starts again.
        if (!state_->valid || state_->running || loopLifetime_.expired()) return;
        state_->running = true;
        ++state_->generation;
        loop_->armLink(state_, loop_->mediaTime() + loop_->refreshInterval(state_->display), state_->generation);
    }
    void stop() override {
        state_->running = false;
        ++state_->generation;
    }
    bool isRunning() const override { return state_->running; }
    void setPreferredFrameRateRange(double, double, double preferred) override { state_->preferredRate = preferred; }
    void moveToDisplay(uint32_t displayNumber) override { state_->display = displayNumber; }
    void invalidate() override {
        stop();
        state_->valid = false;
    }

private:
    ScheduledRunLoop* loop_;
    LifetimeScope::Watch loopLifetime_;
    std::shared_ptr<LinkState> state_;
};

ScheduledRunLoop::ScheduledRunLoop(double minimumTimerInterval) : minimumTimerInterval_(minimumTimerInterval) {}

ScheduledRunLoop::~ScheduledRunLoop() = default;

void ScheduledRunLoop::runOffMain(std::function<std::function<void()>()> work) {
    // The loop outlives its worker (a loop ends it first), so the worker may post to it.
    worker_.post([this, work = std::move(work)] {
        if (std::function<void()> then = work()) async(std::move(then));
    });
}

void ScheduledRunLoop::schedule(double due, std::function<void()> work, WorkItemHandle item) {
    queue_.emplace(std::make_pair(due, seq_++), Entry{due, std::move(work), std::move(item)});
    // Called after the insert, so an override that asks nextDue already sees the new entry.
    scheduleChanged();
}

std::optional<ScheduledRunLoop::Entry> ScheduledRunLoop::takeNextDue(double limit, uint64_t sequenceLimit) {
    if (queue_.empty()) return std::nullopt;
    auto it = queue_.begin();
    if (it->first.first > limit || it->first.second >= sequenceLimit) return std::nullopt;
    Entry entry = std::move(it->second);
    queue_.erase(it);
    return entry;
}

std::optional<double> ScheduledRunLoop::nextDue() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.begin()->first.first;
}

WorkItemHandle ScheduledRunLoop::asyncAfter(double delay, std::function<void()> work) {
    auto item = std::make_shared<WorkItem>();
    // A negative delay counts as zero, and even then the work is queued rather than called here.
    schedule(mediaTime() + std::max(0.0, delay), std::move(work), item);
    return item;
}

std::unique_ptr<Timer> ScheduledRunLoop::scheduleRepeating(double interval, RunLoopMode mode,
                                                           std::function<void()> tick) {
    auto state = std::make_shared<TimerState>();
    state->interval = std::max(interval, minimumTimerInterval_);
    state->mode = mode;
    state->tick = std::make_shared<std::function<void()>>(std::move(tick));
    // setTracking has to find only the default-mode timers. Expired ones are cleared at each
    // addition, so the list does not grow with timers long gone.
    if (mode == RunLoopMode::Default) {
        std::erase_if(defaultModeTimers_, [](const auto& w) { return w.expired(); });
        defaultModeTimers_.push_back(state);
    }
    armTimer(state, mediaTime() + state->interval);
    return std::make_unique<TimerImpl>(state);
}

// A slightly late run keeps the original beat, a very late one starts a new beat from now. With
// due 10 and interval 1, running at 10.3 gives 11 next; running at 12.5 finds 11 already past and
// gives 13.5.
void ScheduledRunLoop::armTimer(const std::shared_ptr<TimerState>& state, double due) {
    std::weak_ptr<TimerState> weak = state;
    schedule(due, [this, weak, due] {
        auto s = weak.lock();
        if (!s || !s->valid) return;
        const double now = mediaTime();
        double next = due + s->interval;
        if (next <= now) next = now + s->interval;
        // Armed before the tracking test and the tick, so the chain goes on through tracking, and
        // a tick that invalidates its timer is caught by the next entry's check.
        armTimer(s, next);
        if (s->mode == RunLoopMode::Default && tracking_) {
            // The tracking loop does not serve default-mode sources; the tick is made up once it ends.
            s->missedWhileTracking = true;
            return;
        }
        auto tick = s->tick;
        (*tick)();
    });
}

void ScheduledRunLoop::setTracking(bool tracking) {
    if (tracking_ == tracking) return;
    tracking_ = tracking;
    if (tracking) return;
    // The make-up tick is extra and leaves the regular beat alone. With interval 1 and the ticks
    // at 3, 4 and 5 missed, tracking that ends at 5.4 queues one tick for then, and the next
    // regular one stays at 6.
    for (auto& weak : defaultModeTimers_) {
        auto s = weak.lock();
        if (!s || !s->valid || !s->missedWhileTracking) continue;
        s->missedWhileTracking = false;
        std::weak_ptr<TimerState> w = s;
        schedule(mediaTime(), [w] {
            auto t = w.lock();
            if (!t || !t->valid) return;
            auto tick = t->tick;
            (*tick)();
        });
    }
    std::erase_if(defaultModeTimers_, [](const auto& w) { return w.expired(); });
}

std::unique_ptr<DisplayLink> ScheduledRunLoop::makeDisplayLink(uint32_t displayNumber,
                                                               std::function<void(double)> tick) {
    if (!displayLinksAvailable_) return nullptr;
    auto state = std::make_shared<LinkState>();
    state->display = displayNumber;
    state->tick = std::make_shared<std::function<void(double)>>(std::move(tick));
    return std::make_unique<LinkImpl>(*this, std::move(state));
}

// A stored interval of zero or less counts as not set, since zero would make each next frame due
// at once.
double ScheduledRunLoop::refreshInterval(uint32_t displayNumber) const {
    auto it = refresh_.find(displayNumber);
    return it != refresh_.end() && it->second > 0 ? it->second : 1.0 / 60.0;
}

void ScheduledRunLoop::armLink(const std::shared_ptr<LinkState>& state, double due, uint64_t generation) {
    std::weak_ptr<LinkState> weak = state;
    schedule(due, [this, weak, due, generation] {
        auto s = weak.lock();
        if (!s || !s->running || s->generation != generation) return;
        // Frames are paced by the display; a slower preferred rate spaces them out, a faster one cannot
        // beat the display.
        double interval = refreshInterval(s->display);
        // At 1/60 s per refresh, a preferred rate of 30 gives 1/30 s and one of 120 stays at 1/60.
        // Display and rate are read again at each frame, so a change spaces the frames armed after
        // it, not the one already queued.
        if (s->preferredRate > 0) interval = std::max(interval, 1.0 / s->preferredRate);
        const double now = mediaTime();
        double next = due + interval;
        if (next <= now) next = now + interval;
        armLink(s, next, generation);
        auto tick = s->tick;
        (*tick)(now);
    });
}

}  // namespace qv
