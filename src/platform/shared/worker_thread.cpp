#include "platform/shared/worker_thread.h"

#include <utility>

namespace qv {

WorkerThread::~WorkerThread() { end(); }

void WorkerThread::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        queue_.push_back(std::move(work));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

void WorkerThread::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void WorkerThread::end() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        dropped.swap(queue_);
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    // What the dropped work holds goes here, on the ending thread, after the worker is gone.
    dropped.clear();
}

void WorkerThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ended_ || !queue_.empty(); });
        if (ended_) return;
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        work();
        // What the work holds is let go before the worker counts as idle: a wait for it then sees it all done.
        work = nullptr;
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace qv
