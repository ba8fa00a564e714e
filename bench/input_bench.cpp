// The two input paths that run for every event of the whole system: the mouse tap's callback, per kind of
// event, and the trackpad's contact-frame processing, per number of touches. That neither path allocates
// in its steady state is checked by the input tests (the benchmark program's allocator belongs to another
// benchmark).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "input/event_monitor.h"
#include "input/trackpad_monitor.h"
#include "platform/sim/sim_desktop.h"

namespace {

using namespace qv;

// A main run loop whose clock moves on by one 120 Hz frame each time it is read, and whose queue is only
// collected (the benchmarks drain it outside the timed region).
class BenchRunLoop final : public RunLoop {
public:
    double mediaTime() const override { return now_ += 1.0 / 120.0; }
    double absoluteTime() const override { return now_; }
    void async(std::function<void()> work) override { queue_.push_back(std::move(work)); }
    // Nothing here works off the main thread.
    void runOffMain(std::function<std::function<void()>()> work) override {
        if (auto then = work()) async(std::move(then));
    }
    WorkItemHandle asyncAfter(double, std::function<void()> work) override {
        queue_.push_back(std::move(work));
        return std::make_shared<WorkItem>();
    }
    std::unique_ptr<Timer> scheduleRepeating(double, RunLoopMode, std::function<void()>) override { return nullptr; }
    std::unique_ptr<DisplayLink> makeDisplayLink(uint32_t, std::function<void(double)>) override { return nullptr; }
    void setTracking(bool) override {}
    bool isTracking() const override { return false; }

    void reserve(size_t n) { queue_.reserve(n); }
    size_t pending() const { return queue_.size(); }
    void drain() { queue_.clear(); }

private:
    mutable double now_ = 10000.0;
    std::vector<std::function<void()>> queue_;
};

struct TapFixture {
    BenchRunLoop loop;
    std::shared_ptr<TrackpadMonitor> trackpad = TrackpadMonitor::create(loop, nullptr, nullptr);
    std::shared_ptr<EventMonitor> monitor;

    TapFixture() {
        loop.reserve(1 << 16);
        monitor = EventMonitor::create(
            EventMonitor::Services{&loop, nullptr, nullptr, nullptr, trackpad, [] { return true; }, {}});
        EventMonitor::Configuration configuration;
        configuration.modifierFlag = eventflags::kCommand;
        configuration.pickerModifierFlag = eventflags::kOption;
        configuration.throwToZoneEnabled = true;
        monitor->configure(configuration);
        monitor->onMoveStart = [](Point) {};
        monitor->onMoveDrag = [](Point p) { benchmark::DoNotOptimize(p); };
    }
};

void runTap(benchmark::State& state, EventType type, uint64_t flags, bool moving) {
    TapFixture f;
    if (moving) {
        // A Command press begins the move, past the window in which it would make the left-and-right
        // combination (the loop's clock moves on with each reading).
        while (f.loop.mediaTime() < 1.0) {
        }
        Event press;
        press.type = EventType::leftMouseDown;
        press.location = {400, 300};
        press.flags = eventflags::kCommand;
        press.clickState = 1;
        f.monitor->handleTapEvent(press.type, press);
    }
    Event event;
    event.type = type;
    event.location = {400, 300};
    event.flags = flags;
    event.clickState = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.monitor->handleTapEvent(type, event));
        if (f.loop.pending() >= (1u << 15)) {
            state.PauseTiming();
            f.loop.drain();
            state.ResumeTiming();
        }
    }
}

void BM_TapPassThroughDrag(benchmark::State& state) { runTap(state, EventType::leftMouseDragged, 0, false); }
void BM_TapPassThroughFlags(benchmark::State& state) {
    runTap(state, EventType::flagsChanged, eventflags::kShift, false);
}
void BM_TapPassThroughRightPress(benchmark::State& state) { runTap(state, EventType::rightMouseDown, 0, false); }
void BM_TapModifierPressPosts(benchmark::State& state) {
    runTap(state, EventType::leftMouseDown, eventflags::kCommand, false);
}
void BM_TapDragDuringMove(benchmark::State& state) {
    runTap(state, EventType::leftMouseDragged, eventflags::kCommand, true);
}
BENCHMARK(BM_TapPassThroughDrag);
BENCHMARK(BM_TapPassThroughFlags);
BENCHMARK(BM_TapPassThroughRightPress);
BENCHMARK(BM_TapModifierPressPosts);
BENCHMARK(BM_TapDragDuringMove);

// One contact frame with n fingers resting still: summary, samples, tap and swipe bookkeeping.
void BM_TrackpadContactFrame(benchmark::State& state) {
    BenchRunLoop loop;
    auto monitor = TrackpadMonitor::create(loop, nullptr, nullptr);
    const auto touches = static_cast<size_t>(state.range(0));
    std::vector<sim::Touch> fingers(touches);
    for (size_t i = 0; i < touches; ++i) fingers[i] = {0.1f + 0.07f * static_cast<float>(i), 0.5f, 4};
    const std::vector<uint8_t> frame = sim::SimDesktop::buildContactFrame(fingers);
    const void* data = frame.empty() ? nullptr : frame.data();
    for (int i = 0; i < 200; ++i) monitor->contactFrame(data, static_cast<int32_t>(touches));  // steady state
    for (auto _ : state) monitor->contactFrame(data, static_cast<int32_t>(touches));
    state.counters["posted"] = benchmark::Counter(static_cast<double>(loop.pending()));
}
BENCHMARK(BM_TrackpadContactFrame)->DenseRange(0, 11);

}  // namespace
