#include "platform/qt/qt_run_loop.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cmath>

namespace qv::qt {

QtRunLoop::QtRunLoop() : ScheduledRunLoop(1e-4), start_(std::chrono::steady_clock::now()) {
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake_, &QTimer::timeout, &context_, [this] { fireDue(); });
}

QtRunLoop::~QtRunLoop() {
    endWorkOffMain();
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
    if (queueDrain)
        QMetaObject::invokeMethod(
            &context_, [this] { drainPosted(); }, Qt::QueuedConnection);
}

namespace {

class SocketWatch final : public ReadableWatch {
public:
    SocketWatch(int fd, std::function<void()> readable) : notifier_(fd, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [readable = std::move(readable)] { readable(); });
    }

private:
    QSocketNotifier notifier_;
};

}  // namespace

std::unique_ptr<ReadableWatch> QtRunLoop::watchReadable(int fd, std::function<void()> readable) {
    return std::make_unique<SocketWatch>(fd, std::move(readable));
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

void QtRunLoop::rearm() {
    const auto due = nextDue();
    if (!due) {
        wake_.stop();
        return;
    }
    const double wait = *due - mediaTime();
    const int ms = wait <= 0 ? 0 : static_cast<int>(std::min(std::ceil(wait * 1000.0), 2.0e9));
    if (!wake_.isActive() || wake_.remainingTime() > ms) wake_.start(ms);
}

void QtRunLoop::fireDue() {
    // Entries scheduled while this pass runs (a repeating timer's next tick, work posted with no delay)
    // wait for the next pass, so that a burst of zero-delay work cannot starve the event loop.
    const uint64_t passLimit = nextSequence();
    while (auto entry = takeNextDue(mediaTime(), passLimit)) {
        // Armed before running, so that a nested event loop inside the work (a menu) keeps the schedule going.
        wake_.stop();
        rearm();
        if (entry->item && entry->item->isCancelled()) continue;
        entry->work();
    }
    wake_.stop();
    rearm();
}

size_t QtRunLoop::pendingCount() const {
    std::lock_guard lock(postedMutex_);
    return scheduledCount() + posted_.size();
}

}  // namespace qv::qt
