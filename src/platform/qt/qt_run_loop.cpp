#include "platform/qt/qt_run_loop.h"

#include <algorithm>
#include <cmath>

namespace qv::qt {

struct QtRunLoop::TimerState {
    bool valid = true;
    bool missedWhileTracking = false;
    double interval = 0;
    RunLoopMode mode = RunLoopMode::Default;
    std::shared_ptr<std::function<void()>> tick;
};

class QtRunLoop::TimerImpl final : public Timer {
public:
    explicit TimerImpl(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
    ~TimerImpl() override { invalidate(); }
    void invalidate() override { state_->valid = false; }
    bool isValid() const override { return state_->valid; }
    double interval() const override { return state_->interval; }

private:
    std::shared_ptr<TimerState> state_;
};

struct QtRunLoop::LinkState {
    bool running = false;
    bool valid = true;
    uint64_t generation = 0;
    uint32_t display = 0;
    double preferredRate = 0;
    std::shared_ptr<std::function<void(double)>> tick;
};

class QtRunLoop::LinkImpl final : public DisplayLink {
public:
    LinkImpl(QtRunLoop& loop, std::shared_ptr<LinkState> state)
        : loop_(&loop), alive_(loop.alive_), state_(std::move(state)) {}
    ~LinkImpl() override { invalidate(); }

    void start() override {
        if (!state_->valid || state_->running || alive_.expired()) return;
        state_->running = true;
        ++state_->generation;
        loop_->armLink(state_, loop_->mediaTime() + frameInterval(), state_->generation);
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
    double frameInterval() const { return loop_->refreshInterval(state_->display); }

    QtRunLoop* loop_;
    std::weak_ptr<bool> alive_;
    std::shared_ptr<LinkState> state_;
};

QtRunLoop::QtRunLoop() : start_(std::chrono::steady_clock::now()), alive_(std::make_shared<bool>(true)) {
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake_, &QTimer::timeout, &context_, [this] { fireDue(); });
}

QtRunLoop::~QtRunLoop() {
    *alive_ = false;
    wake_.stop();
}

double QtRunLoop::mediaTime() const {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    return kMediaTimeOrigin + std::chrono::duration<double>(elapsed).count();
}

double QtRunLoop::absoluteTime() const {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count() - kSecondsFrom1970To2001;
}

void QtRunLoop::async(std::function<void()> work) {
    bool queueDrain = false;
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(work));
        if (!drainQueued_) {
            drainQueued_ = true;
            queueDrain = true;
        }
    }
    // Queued invocations are thread-safe and run on the thread that owns the context: the main thread.
    if (queueDrain) QMetaObject::invokeMethod(&context_, [this] { drainPosted(); }, Qt::QueuedConnection);
}

void QtRunLoop::drainPosted() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(postedMutex_);
        batch.swap(posted_);
        drainQueued_ = false;
    }
    // Work posted while this batch runs waits for the next turn.
    for (auto& work : batch) work();
}

WorkItemHandle QtRunLoop::asyncAfter(double delay, std::function<void()> work) {
    auto item = std::make_shared<WorkItem>();
    schedule(mediaTime() + std::max(0.0, delay), std::move(work), item);
    return item;
}

std::unique_ptr<Timer> QtRunLoop::scheduleRepeating(double interval, RunLoopMode mode, std::function<void()> tick) {
    auto state = std::make_shared<TimerState>();
    state->interval = std::max(interval, 1e-4);
    state->mode = mode;
    state->tick = std::make_shared<std::function<void()>>(std::move(tick));
    if (mode == RunLoopMode::Default) {
        std::erase_if(defaultModeTimers_, [](const auto& w) { return w.expired(); });
        defaultModeTimers_.push_back(state);
    }
    armTimer(state, mediaTime() + state->interval);
    return std::make_unique<TimerImpl>(state);
}

void QtRunLoop::armTimer(const std::shared_ptr<TimerState>& state, double due) {
    std::weak_ptr<TimerState> weak = state;
    schedule(due, [this, weak, due] {
        auto s = weak.lock();
        if (!s || !s->valid) return;
        // A late tick does not try to catch up: the next one is a whole interval away, as on the platform.
        const double now = mediaTime();
        double next = due + s->interval;
        if (next <= now) next = now + s->interval;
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

std::unique_ptr<DisplayLink> QtRunLoop::makeDisplayLink(uint32_t displayNumber, std::function<void(double)> tick) {
    if (!displayLinksAvailable_) return nullptr;
    auto state = std::make_shared<LinkState>();
    state->display = displayNumber;
    state->tick = std::make_shared<std::function<void(double)>>(std::move(tick));
    return std::make_unique<LinkImpl>(*this, std::move(state));
}

double QtRunLoop::refreshInterval(uint32_t displayNumber) const {
    auto it = refresh_.find(displayNumber);
    return it != refresh_.end() && it->second > 0 ? it->second : 1.0 / 60.0;
}

void QtRunLoop::armLink(const std::shared_ptr<LinkState>& state, double due, uint64_t generation) {
    std::weak_ptr<LinkState> weak = state;
    schedule(due, [this, weak, due, generation] {
        auto s = weak.lock();
        if (!s || !s->running || s->generation != generation) return;
        // Frames are paced by the display; a slower preferred rate spaces them out, a faster one cannot
        // beat the display.
        double interval = refreshInterval(s->display);
        if (s->preferredRate > 0) interval = std::max(interval, 1.0 / s->preferredRate);
        const double now = mediaTime();
        double next = due + interval;
        if (next <= now) next = now + interval;
        armLink(s, next, generation);
        auto tick = s->tick;
        (*tick)(now);
    });
}

void QtRunLoop::setTracking(bool tracking) {
    if (tracking_ == tracking) return;
    tracking_ = tracking;
    if (tracking) return;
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

void QtRunLoop::schedule(double due, std::function<void()> work, WorkItemHandle item) {
    queue_.emplace(std::make_pair(due, seq_++), Entry{std::move(work), std::move(item)});
    rearm();
}

void QtRunLoop::rearm() {
    if (queue_.empty()) {
        wake_.stop();
        return;
    }
    const double wait = queue_.begin()->first.first - mediaTime();
    const int ms = wait <= 0 ? 0 : static_cast<int>(std::min(std::ceil(wait * 1000.0), 2.0e9));
    if (!wake_.isActive() || wake_.remainingTime() > ms) wake_.start(ms);
}

void QtRunLoop::fireDue() {
    // Entries scheduled while this pass runs (a repeating timer's next tick, work posted with no delay)
    // wait for the next pass, so that a burst of zero-delay work cannot starve the event loop.
    const uint64_t passLimit = seq_;
    while (!queue_.empty()) {
        auto it = queue_.begin();
        if (it->first.first > mediaTime() || it->first.second >= passLimit) break;
        Entry entry = std::move(it->second);
        queue_.erase(it);
        // Armed before running, so that a nested event loop inside the work (a menu) keeps the schedule going.
        wake_.stop();
        rearm();
        if (entry.item && entry.item->isCancelled()) continue;
        entry.work();
    }
    wake_.stop();
    rearm();
}

size_t QtRunLoop::pendingCount() const {
    std::lock_guard lock(postedMutex_);
    return queue_.size() + posted_.size();
}

}  // namespace qv::qt
