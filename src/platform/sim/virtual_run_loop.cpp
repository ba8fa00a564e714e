#include "platform/sim/virtual_run_loop.h"

#include <algorithm>

namespace qv::sim {

struct VirtualRunLoop::TimerState {
    bool valid = true;
};

class VirtualRunLoop::TimerImpl final : public Timer {
public:
    TimerImpl(VirtualRunLoop& loop, double interval, RunLoopMode mode, std::function<void()> tick)
        : loop_(loop), interval_(interval), mode_(mode),
          tick_(std::make_shared<std::function<void()>>(std::move(tick))), state_(std::make_shared<TimerState>()) {
        arm(loop.now_ + interval_);
    }
    ~TimerImpl() override { invalidate(); }
    void invalidate() override { state_->valid = false; }
    bool isValid() const override { return state_->valid; }
    double interval() const override { return interval_; }

private:
    void arm(double due) {
        std::weak_ptr<TimerState> weak = state_;
        auto tick = tick_;
        VirtualRunLoop* loop = &loop_;
        const double interval = interval_;
        const RunLoopMode mode = mode_;
        auto self = this;
        loop_.schedule(due, [weak, tick, loop, interval, mode, self, due]() {
            auto s = weak.lock();
            if (!s || !s->valid) return;
            // Default-mode timers hold their tick while tracking and fire when it ends.
            if (mode == RunLoopMode::Default && loop->tracking_) {
                self->arm(loop->now_ + std::min(interval, 0.001));
                return;
            }
            self->arm(std::max(due + interval, loop->now_.load()));
            (*tick)();
        }, nullptr);
    }

    VirtualRunLoop& loop_;
    double interval_;
    RunLoopMode mode_;
    std::shared_ptr<std::function<void()>> tick_;
    std::shared_ptr<TimerState> state_;
};

struct VirtualRunLoop::LinkState {
    bool running = false;
    bool valid = true;
    uint64_t generation = 0;
    uint32_t display = 0;
};

class VirtualRunLoop::LinkImpl final : public DisplayLink {
public:
    LinkImpl(VirtualRunLoop& loop, uint32_t display, std::function<void(double)> tick)
        : loop_(loop), alive_(loop.alive_), tick_(std::make_shared<std::function<void(double)>>(std::move(tick))),
          state_(std::make_shared<LinkState>()) {
        state_->display = display;
    }
    ~LinkImpl() override { invalidate(); }
    void start() override {
        // A link may outlive its loop (owners torn down in any order); it then never starts again.
        if (!state_->valid || state_->running || alive_.expired()) return;
        state_->running = true;
        ++state_->generation;
        arm(loop_.now_ + loop_.refreshFor(state_->display), state_->generation);
    }
    void stop() override {
        state_->running = false;
        ++state_->generation;
    }
    bool isRunning() const override { return state_->running; }
    void setPreferredFrameRateRange(double, double, double) override {}
    void moveToDisplay(uint32_t displayNumber) override { state_->display = displayNumber; }
    void invalidate() override {
        stop();
        state_->valid = false;
    }

private:
    void arm(double due, uint64_t generation) {
        std::weak_ptr<LinkState> weak = state_;
        auto tick = tick_;
        VirtualRunLoop* loop = &loop_;
        auto self = this;
        loop_.schedule(due, [weak, tick, loop, self, due, generation]() {
            auto s = weak.lock();
            if (!s || !s->running || s->generation != generation) return;
            self->arm(std::max(due + loop->refreshFor(s->display), loop->now_.load()), generation);
            (*tick)(loop->now_);
        }, nullptr);
    }

    VirtualRunLoop& loop_;
    std::weak_ptr<bool> alive_;
    std::shared_ptr<std::function<void(double)>> tick_;
    std::shared_ptr<LinkState> state_;
};

VirtualRunLoop::VirtualRunLoop() : alive_(std::make_shared<bool>(true)) {}
VirtualRunLoop::~VirtualRunLoop() { *alive_ = false; }

void VirtualRunLoop::schedule(double due, std::function<void()> work, WorkItemHandle item) {
    const uint64_t seq = seq_++;
    queue_.emplace(std::make_pair(due, seq), Entry{due, seq, std::move(work), std::move(item)});
}

void VirtualRunLoop::async(std::function<void()> work) {
    std::lock_guard lock(incomingMutex_);
    incoming_.push_back(std::move(work));
}

WorkItemHandle VirtualRunLoop::asyncAfter(double delay, std::function<void()> work) {
    auto item = std::make_shared<WorkItem>();
    schedule(now_ + std::max(0.0, delay), std::move(work), item);
    return item;
}

std::unique_ptr<Timer> VirtualRunLoop::scheduleRepeating(double interval, RunLoopMode mode,
                                                         std::function<void()> tick) {
    return std::make_unique<TimerImpl>(*this, std::max(interval, 1e-6), mode, std::move(tick));
}

std::unique_ptr<DisplayLink> VirtualRunLoop::makeDisplayLink(uint32_t displayNumber,
                                                             std::function<void(double)> tick) {
    if (!displayLinksAvailable_) return nullptr;
    return std::make_unique<LinkImpl>(*this, displayNumber, std::move(tick));
}

double VirtualRunLoop::refreshFor(uint32_t display) const {
    auto it = refresh_.find(display);
    return it != refresh_.end() && it->second > 0 ? it->second : 1.0 / 60.0;
}

bool VirtualRunLoop::runNextDue(double limit) {
    {
        // Work posted from any thread joins the queue, due now, in posting order.
        std::vector<std::function<void()>> incoming;
        {
            std::lock_guard lock(incomingMutex_);
            incoming.swap(incoming_);
        }
        for (auto& w : incoming) schedule(now_, std::move(w), nullptr);
    }
    if (queue_.empty()) return false;
    auto it = queue_.begin();
    if (it->second.due > limit) return false;
    Entry entry = std::move(it->second);
    queue_.erase(it);
    if (entry.due > now_) now_ = entry.due;
    if (entry.item && entry.item->isCancelled()) return true;
    entry.work();
    return true;
}

int VirtualRunLoop::runUntilIdle() {
    int n = 0;
    while (runNextDue(now_)) ++n;
    return n;
}

void VirtualRunLoop::advance(double seconds) {
    const double target = now_ + std::max(0.0, seconds);
    while (runNextDue(target)) {
    }
    now_ = target;
}

size_t VirtualRunLoop::pendingCount() const {
    std::lock_guard lock(incomingMutex_);
    return queue_.size() + incoming_.size();
}

}  // namespace qv::sim
