#include "platform/sim/virtual_run_loop.h"

#include <algorithm>

namespace qv::sim {

VirtualRunLoop::VirtualRunLoop() : ScheduledRunLoop(1e-6) {}
VirtualRunLoop::~VirtualRunLoop() = default;

void VirtualRunLoop::async(std::function<void()> work) {
    std::lock_guard lock(incomingMutex_);
    incoming_.push_back(std::move(work));
}

bool VirtualRunLoop::runNextDue(double limit) {
    {
        // Work posted from any thread joins the queue, due now, in posting order.
        std::vector<std::function<void()>> incoming;
        {
            std::lock_guard lock(incomingMutex_);
            incoming.swap(incoming_);
        }
        for (auto& w : incoming) schedule(now_, std::move(w));
    }
    auto entry = takeNextDue(limit);
    if (!entry) return false;
    ++wakes_;
    if (entry->due > now_) now_ = entry->due;
    if (entry->item && entry->item->isCancelled()) return true;
    entry->work();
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
    return scheduledCount() + incoming_.size();
}

}  // namespace qv::sim
