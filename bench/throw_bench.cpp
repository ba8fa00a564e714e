// Throw-to-zone and the coupling of a native resize, per event: one pointer event of a throw (the tier
// selection over two displays and the preview it refreshes) and one 16 ms poll of a window resized by its
// own edge with 40 coupled neighbours (the two reads of the watched window, the neighbours' frames, and
// their writes or previews). The accessibility calls are answered by a stand-in that does nothing, so the
// figures are the program's own work.
//
// Targets on a developer machine (Release): under 5 µs per throw event and 10 µs per poll, no heap
// allocation.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "allocation_counter.h"
#include "stand_in_accessibility.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/native_resize_coupling_monitor.h"
#include "windows/throw_to_zone_manager.h"
#include "windows/tile_overlay_manager.h"
#include "windows/window_manager.h"

namespace {

using namespace qv;

// ---- one pointer event of a throw ------------------------------------------------------------------

struct ThrowWorld {
    ThrowWorld() {
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1920, 1080), 2)});
        sim::AppSpec app;
        app.bundleIdentifier = "com.example.notes";
        sim::WindowSpec w;
        w.frame = Rect(100, 100, 800, 600);
        app.windows.push_back(w);
        pid = desktop.addApp(app);
        runLoop.runUntilIdle();
        settings.gaps.enabled = true;
        settings.gaps.inner = 10;
        settings.gaps.outer = 20;
    }
    WindowContext context() {
        WindowContext c;
        c.element = desktop.windowElement(desktop.windowsOf(pid).front());
        c.pid = pid;
        c.origin = Point{100, 100};
        c.size = Size{800, 600};
        return c;
    }

    sim::VirtualRunLoop runLoop;
    sim::SimDesktop desktop{runLoop};
    sim::SimPanelFactory panels{999, &desktop.screens()};
    TileOverlayManager overlay{panels, runLoop};
    ThrowSettings settings;
    ThrowToZoneManager manager{ThrowToZoneManager::Services{
        desktop.screens(), &desktop.workspace(), runLoop, panels, overlay, [this] { return settings; }, {}}};
    int32_t pid = 0;
};

// Pointer events that keep the zone: resolved, compared, nothing redrawn.
void BM_ThrowUpdateSameZone(benchmark::State& state) {
    ThrowWorld world;
    world.manager.beginThrow({700, 450}, world.context(), world.desktop.screens().screens().front(),
                             {Rect(1000, 25, 440, 875), Rect(0, 500, 500, 400)});
    double dx = 50;
    world.manager.updateThrow({700 + dx, 450});
    qv::bench::countedLoop(state, [&] {
        dx = dx >= 70 ? 50 : dx + 0.25;
        world.manager.updateThrow({700 + dx, 450 + 0.1 * dx});
    });
    world.manager.cancelThrow();
}
BENCHMARK(BM_ThrowUpdateSameZone);

// Every event crosses into another tier and direction: resolved, gapped and shown, the overlay's panel moved
// and redrawn in place. The first rounds make the panel and its list, so they run before the count.
void BM_ThrowUpdateChangingZone(benchmark::State& state) {
    ThrowWorld world;
    world.manager.beginThrow({700, 450}, world.context(), world.desktop.screens().screens().front(), {});
    constexpr Point kPath[] = {{760, 450}, {700, 600}, {550, 450}, {700, 400}, {1000, 450}, {630, 380}};
    size_t i = 0;
    auto event = [&] {
        world.manager.updateThrow(kPath[i]);
        i = (i + 1) % std::size(kPath);
    };
    for (size_t k = 0; k < std::size(kPath) * 2; ++k) event();
    qv::bench::countedLoop(state, event);
    world.manager.cancelThrow();
}
BENCHMARK(BM_ThrowUpdateChangingZone);

// ---- one poll of a native resize -------------------------------------------------------------------

// Forwards to the simulated desktop while the resize is set up; during the timed loop it answers the poll's
// two reads with the watched window's frame (its width flipping between two values, so that every poll
// sees a change) and succeeds every write.
class ThrowStandInAccessibility final : public bench::StandInAccessibility {
public:
    using bench::StandInAccessibility::StandInAccessibility;
    double width = 600;

private:
    std::optional<AXValue> answer(const std::string& attribute) override {
        if (attribute == ax::kPosition) return Point{100, 100};
        if (attribute == ax::kSize) return Size{width, 800};
        return std::nullopt;
    }
};

// The watched window (100, 100, 600, 800) with 40 neighbours on its right edge, each overlapping it by
// 100 pt along the edge.
struct CouplingWorld {
    explicit CouplingWorld(bool previews) {
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 2560, 1440), 1)});
        settings.coupledResizePreviewEnabled = previews;
        watched = add(Rect(100, 100, 600, 800));
        for (int i = 0; i < 40; ++i) add(Rect(700, 100 + i * 17, 400, 120));
        desktop.raiseWindow(watched);
        runLoop.runUntilIdle();
        wm = std::make_shared<WindowManager>(accessibility, desktop.windowServer(), desktop.screens(),
                                             desktop.workspace(), runLoop);
        monitor.setWindowManager(wm);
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

    sim::VirtualRunLoop runLoop;
    sim::SimDesktop desktop{runLoop};
    ThrowStandInAccessibility accessibility{desktop.accessibility()};
    sim::SimPanelFactory panels{999, &desktop.screens()};
    CoupledResizePreviewManager previews{panels, runLoop, desktop.screens(), desktop.workspace()};
    NativeResizeCouplingMonitor::Settings settings;
    NativeResizeCouplingMonitor monitor{
        NativeResizeCouplingMonitor::Services{runLoop, previews, [this] { return settings; }, {}, nullptr}};
    std::shared_ptr<WindowManager> wm;
    uint32_t watched = 0;
    int apps = 0;
};

void pollTicks(benchmark::State& state, bool previews) {
    CouplingWorld world(previews);
    world.desktop.mouse(EventType::leftMouseDown, {699, 500});
    world.monitor.arm({699, 500});
    // The first change finds the neighbours on the desktop itself, once per press.
    world.desktop.userResizeWindow(world.watched, Rect(100, 100, 620, 800));
    world.monitor.tick();
    world.accessibility.standingIn = true;
    auto tick = [&] {
        world.accessibility.width = world.accessibility.width == 640 ? 660 : 640;
        world.monitor.tick();
    };
    tick();  // the previews make their panels
    tick();
    state.counters["coupled"] = static_cast<double>(world.monitor.couplings().size());
    qv::bench::countedLoop(state, tick);
    world.accessibility.standingIn = false;
    world.monitor.stop();
}

void BM_NativeCouplingPollTick(benchmark::State& state) { pollTicks(state, false); }
BENCHMARK(BM_NativeCouplingPollTick);

void BM_NativeCouplingPollTickWithPreviews(benchmark::State& state) { pollTicks(state, true); }
BENCHMARK(BM_NativeCouplingPollTickWithPreviews);

}  // namespace
