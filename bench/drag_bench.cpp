// The live drags' work per event: a drag event of a move (pacing, the size read, snapping against the
// cached neighbours, the tab-bar clamp, the position write and the tile-zone test) and a display-link
// frame of a resize (the geometry engine over the session's candidates and the write pass over the target
// and its coupled neighbours), with 40, 1,000 and 3,000 other windows on the desktop. The accessibility calls themselves
// are answered by a stand-in that does nothing, so the figures are the program's own work.
//
// Targets per event on a developer machine (Release): under 10 µs, and no heap allocation.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "stand_in_accessibility.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/coupling_preview_manager.h"
#include "windows/cursor_manager.h"
#include "windows/tile_overlay_manager.h"
#include "windows/window_manager.h"

namespace {

using namespace qv;

// While standing in: the size of a window for every read, success for every write.
class StandInAccessibility final : public bench::StandInAccessibility {
public:
    using bench::StandInAccessibility::StandInAccessibility;
    int64_t positionWrites = 0;  // while standing in

private:
    std::optional<AXValue> answer(const std::string& attribute) override {
        if (attribute == ax::kSize) return Size{600, 400};
        return std::nullopt;
    }
    void written(const std::string& attribute) override {
        if (attribute == ax::kPosition) ++positionWrites;
    }
};

class NoCursors final : public Cursors {
public:
    void set(CursorKind kind) override { current_ = kind; }
    void push(CursorKind kind) override { current_ = kind; }
    void pop() override {}
    CursorKind current() const override { return current_; }

private:
    CursorKind current_ = CursorKind::arrow;
};

class TickingLink final : public DisplayLink {
public:
    void start() override { running_ = true; }
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }
    void setPreferredFrameRateRange(double, double, double) override {}
    void moveToDisplay(uint32_t) override {}
    void invalidate() override { running_ = false; }

private:
    bool running_ = false;
};

// The window manager's clock. It stands still while an event is handled and moves on by a little more
// than a 60 Hz frame between events (`nextEvent`), so that every drag event of a move is written: a clock
// that moved on with every read would leave the pacing comparing sums of 1/60 s, which round either way,
// and part of the events would return early without a write. Display links are made but tick only when
// the benchmark says so.
class FrameClock final : public RunLoop {
public:
    static constexpr double kStep = 1.0 / 50.0;  // more than any display's frame, exact enough to never tie
    double mediaTime() const override { return now_; }
    double absoluteTime() const override { return now_; }
    void nextEvent() { now_ += kStep; }
    void async(std::function<void()>) override {}
    void runOffMain(std::function<std::function<void()>()>) override {}
    WorkItemHandle asyncAfter(double, std::function<void()>) override { return std::make_shared<WorkItem>(); }
    std::unique_ptr<Timer> scheduleRepeating(double, RunLoopMode, std::function<void()>) override { return nullptr; }
    std::unique_ptr<DisplayLink> makeDisplayLink(uint32_t, std::function<void(double)>) override {
        return std::make_unique<TickingLink>();
    }
    void setTracking(bool) override {}
    bool isTracking() const override { return false; }

private:
    double now_ = 10000.0;
};

// Two displays; the dragged window on the first beside four neighbours that share its right edge, and
// the others (`windows` in all besides the dragged one) half on the second display and half on the first,
// right of the neighbours where the drags below never come near them. With 40 windows all others lie on
// the second display.
struct DragWorld {
    explicit DragWorld(bool previews, int windows = 40) {
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1440, 900), 2)});
        settings.coupledResizePreviewEnabled = previews;
        target = add(Rect(200, 200, 600, 400));
        for (int i = 0; i < 4; ++i) add(Rect(800, 200 + i * 100, 300, 100));
        const int others = windows - 4;
        for (int i = 0; i < others; ++i) {
            if (windows <= 40 || i % 2 == 0) {
                const int k = windows <= 40 ? i : i / 2;
                add(Rect(1500 + (k % 6) * 220, 60 + (k / 6 % 6) * 140, 200, 120));
            } else {
                const int k = i / 2;
                add(Rect(1150 + (k % 40) * 5, 40 + (k / 40 % 80) * 10, 40, 40));
            }
        }
        runLoop.runUntilIdle();
        wm = std::make_unique<WindowManager>(accessibility, desktop.windowServer(), desktop.screens(),
                                             desktop.workspace(), clock, [this] { return settings; });
        wm->setDragOverlays({&tileOverlay, &cursorManager, &couplingLines, &coupledPreviews});
    }

    uint32_t add(const Rect& frame) {
        sim::AppSpec app;
        app.bundleIdentifier = "com.example.app" + std::to_string(++apps);
        sim::WindowSpec w;
        w.frame = frame;
        app.windows.push_back(w);
        const int32_t pid = desktop.addApp(app);
        return desktop.windowsOf(pid).front();
    }

    WindowManager::WindowContext context(uint32_t window) {
        return *wm->makeWindowContext(desktop.windowElement(window));
    }

    sim::VirtualRunLoop runLoop;
    sim::SimDesktop desktop{runLoop};
    StandInAccessibility accessibility{desktop.accessibility()};
    FrameClock clock;
    NoCursors cursors;
    sim::SimPanelFactory panels{999, &desktop.screens()};
    TileOverlayManager tileOverlay{panels, runLoop};
    CursorManager cursorManager{cursors};
    CouplingPreviewManager couplingLines{panels, runLoop};
    CoupledResizePreviewManager coupledPreviews{panels, runLoop, desktop.screens(), desktop.workspace()};
    WindowManager::Settings settings;
    std::unique_ptr<WindowManager> wm;
    uint32_t target = 0;
    int apps = 0;
};

// A drag event of a move in open space: written, snapped against the cached windows without a match, no
// tile zone under the pointer. `writes_per_event` shows that every timed event did write.
void BM_MoveDragEvent(benchmark::State& state) {
    DragWorld world(false, static_cast<int>(state.range(0)));
    world.wm->beginMove(world.context(world.target), {500, 400});
    world.accessibility.standingIn = true;
    // Between 20 and 100 pt from the start the window's edges come no closer than 8 pt to any other.
    double dx = 20;
    qv::bench::countedLoop(state, [&] {
        dx = dx >= 100 ? 20 : dx + 1;
        world.clock.nextEvent();
        world.wm->updateMove({500 + dx, 400 + dx * 0.5});
    });
    world.accessibility.standingIn = false;
    state.counters["cached_windows"] = static_cast<double>(world.wm->move().neighbours().size());
    state.counters["writes_per_event"] = static_cast<double>(world.accessibility.positionWrites) /
                                         static_cast<double>(state.iterations() ? state.iterations() : 1);
    world.wm->endMove();
}
BENCHMARK(BM_MoveDragEvent)->Arg(40)->Arg(1000)->Arg(3000);

// A drag event of a move whose window edge runs along a neighbour's: every event snaps. Its debug line is
// not kept by the program's default log (info and above), so it costs nothing here either.
void BM_MoveDragEventSnapping(benchmark::State& state) {
    DragWorld world(false);
    world.wm->beginMove(world.context(world.target), {500, 400});
    world.accessibility.standingIn = true;
    double dy = 0;
    qv::bench::countedLoop(state, [&] {
        dy = dy >= 100 ? 0 : dy + 1;
        world.clock.nextEvent();
        world.wm->updateMove({503, 400 + dy});  // the right edge 3 pt short of the neighbours' left edge
    });
    world.accessibility.standingIn = false;
    state.counters["writes_per_event"] = static_cast<double>(world.accessibility.positionWrites) /
                                         static_cast<double>(state.iterations() ? state.iterations() : 1);
    world.wm->endMove();
}
BENCHMARK(BM_MoveDragEventSnapping);

// A display-link frame of a resize whose right edge drags four neighbours along, live: the engine over
// the session's candidates, then the target's size and each neighbour's position and size.
void BM_ResizeDisplayLinkFrame(benchmark::State& state) {
    DragWorld world(false, static_cast<int>(state.range(0)));
    world.wm->beginResize({790, 590}, world.context(world.target));
    world.accessibility.standingIn = true;
    bool out = false;
    qv::bench::countedLoop(state, [&] {
        out = !out;
        world.clock.nextEvent();
        world.wm->updateResize({out ? 760.0 : 780.0, 590});  // drag events only store the pointer
        world.wm->displayLinkFired();
    });
    state.counters["candidates"] = static_cast<double>(world.wm->resize().session()->snapCandidates.size());
    state.counters["coupled"] = static_cast<double>(world.wm->resize().session()->coupledWindows.size());
    world.accessibility.standingIn = false;
    world.wm->endResize();
}
BENCHMARK(BM_ResizeDisplayLinkFrame)->Arg(40)->Arg(1000)->Arg(3000);

// The same frame with coupled-resize previews: the neighbours are held and shown as preview panels,
// redrawn in place. The first frames create the panels and their lists, so they run before the count.
void BM_ResizeDisplayLinkFrameWithPreviews(benchmark::State& state) {
    DragWorld world(true);
    world.wm->beginResize({790, 590}, world.context(world.target));
    world.accessibility.standingIn = true;
    bool out = false;
    auto frame = [&] {
        out = !out;
        world.clock.nextEvent();
        world.wm->updateResize({out ? 760.0 : 780.0, 590});
        world.wm->displayLinkFired();
    };
    frame();
    frame();
    qv::bench::countedLoop(state, frame);
    world.accessibility.standingIn = false;
    world.wm->endResize();
}
BENCHMARK(BM_ResizeDisplayLinkFrameWithPreviews);

}  // namespace
