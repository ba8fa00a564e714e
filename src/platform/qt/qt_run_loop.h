#pragma once
// The run loop on Qt's event loop, in real time: the shared schedule, woken by a single precise QTimer, and
// work posted from any thread drained on the main thread.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/shared/scheduled_run_loop.h"

namespace qv::qt {

class QtRunLoop final : public ScheduledRunLoop {
public:
    // The media clock starts here rather than at zero: the program uses 0 to mean "never".
    static constexpr double kMediaTimeOrigin = 10000.0;

    QtRunLoop();
    ~QtRunLoop() override;

    double mediaTime() const override;
    double absoluteTime() const override;

    void async(std::function<void()> work) override;
    std::unique_ptr<ReadableWatch> watchReadable(int fd, std::function<void()> readable) override;

    // Work scheduled and not yet run (posted work included), for tests.
    size_t pendingCount() const;

private:
    void scheduleChanged() override { rearm(); }
    void rearm();
    void fireDue();
    void drainPosted();

    std::chrono::steady_clock::time_point start_;
    QObject context_;  // receives the queued drains of posted work on the main thread
    QTimer wake_;
    mutable std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    bool drainQueued_ = false;  // guarded by postedMutex_
};

}  // namespace qv::qt
