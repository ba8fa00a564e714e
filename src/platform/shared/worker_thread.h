#pragma once
// One thread that runs the work it is given, one piece at a time, in the order given: what the main thread
// must not wait for. It starts with the first piece and then sleeps on a condition until the next comes, so
// an idle worker wakes nobody. The work shares nothing with the main thread but what it was given; what it
// has for the main thread it posts to a run loop.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qv {

class WorkerThread {
public:
    WorkerThread() = default;
    // Ends the worker (see `end`).
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Queues `work`; nothing once the worker has ended.
    void post(std::function<void()> work);
    // Returns once nothing is queued or under way.
    void waitUntilIdle();
    // Drops the work not begun, lets the piece under way finish and joins the thread; nothing runs after.
    void end();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;  // guarded by mutex_, as are the two flags
    bool busy_ = false;
    bool ended_ = false;
    std::thread thread_;  // started by the first post, on the thread that posts
};

}  // namespace qv
