/*
 * Runs queued callbacks on a clock that moves only as they are stepped through. Posted work waits
 * in a locked list until runNextDue moves it into the base class's schedule and takes one due
 * entry; runUntilIdle and advance are loops over that step. Watched descriptors stand apart:
 * dispatchReadable polls them in real time and leaves the clock alone.
 */
#include "platform/sim/virtual_run_loop.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::sim {

VirtualRunLoop::VirtualRunLoop() : ScheduledRunLoop(1e-6) {}
VirtualRunLoop::~VirtualRunLoop() { endWorkOffMain(); }

void VirtualRunLoop::async(std::function<void()> work) {
    std::lock_guard lock(incomingMutex_);
    incoming_.push_back(std::move(work));
}

bool VirtualRunLoop::runNextDue(double limit) {
    // Work off the main thread takes no virtual time: what it posts is due when it was asked for.
    waitForWorkOffMain();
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
    // The clock never steps back for an overdue entry: at 10005, one due at 10003 runs at 10005,
    // while one due at 10007 moves the clock there first.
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
    // The last entry may fall short of the target: from 10000, advance(2) runs a timer due at
    // 10000.5 at that time, then ends at 10002.
    now_ = target;
}

class VirtualRunLoop::FileWatch final : public ReadableWatch {
public:
    FileWatch(std::weak_ptr<std::map<uint64_t, Watched>> watched, uint64_t id)
        : watched_(std::move(watched)), id_(id) {}
    ~FileWatch() override {
        // The weak pointer lets a watch outlive the loop: with the map gone, there is nothing to
        // erase.
        if (const auto watched = watched_.lock()) watched->erase(id_);
    }

private:
    std::weak_ptr<std::map<uint64_t, Watched>> watched_;
    uint64_t id_;
};

std::unique_ptr<ReadableWatch> VirtualRunLoop::watchReadable(int fd, std::function<void()> readable) {
    const uint64_t id = ++nextWatch_;
    (*watched_)[id] = Watched{fd, std::move(readable)};
    return std::make_unique<FileWatch>(watched_, id);
}

bool VirtualRunLoop::dispatchReadable(double seconds) {
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    for (const auto& [id, w] : *watched_) {
        fds.push_back(pollfd{w.fd, POLLIN, 0});
        ids.push_back(id);
    }
    if (fds.empty()) return false;
    // Rounded up so that a short wait stays a wait: 0.0004 s becomes 1 ms, not 0.
    const int ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000.0));
    if (::poll(fds.data(), fds.size(), ms) <= 0) return false;
    bool ran = false;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        // A callback may end another watch.
        const auto it = watched_->find(ids[i]);
        if (it == watched_->end()) continue;
        // Copied because the callback may end its own watch, which would destroy the stored
        // function while it runs.
        const std::function<void()> readable = it->second.readable;
        readable();
        ran = true;
    }
    return ran;
}

size_t VirtualRunLoop::pendingCount() const {
    std::lock_guard lock(incomingMutex_);
    return scheduledCount() + incoming_.size();
}

}  // namespace qv::sim
