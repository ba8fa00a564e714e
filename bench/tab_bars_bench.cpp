// The tab bars' work per pointer movement of a pill drag, with 50 groups and their bars on the simulated
// desktop: the verdict walks every bar once and moves the ghost, which is made once per drag. The counter
// reports the panels made while the drag moves (the ghost only: 1).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "qt_application.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "tabgroups/tab_bar_overlay_manager.h"
#include "tabgroups/tab_group_manager.h"

namespace {

using namespace qv;

struct Bars {
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    sim::SimPanelFactory panels{999, nullptr};
    std::unique_ptr<TabGroupManager> manager;
    std::unique_ptr<TabBarOverlayManager> bars;
    Uuid first;

    Bars() {
        bench::qtApplication();  // the bars lay their titles out with the text service
        Log::setSink(std::make_shared<StderrLogSink>(LogLevel::Error));
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        panels.setScreens(&desktop.screens());
        manager = std::make_unique<TabGroupManager>(TabGroupManager::Services{desktop.accessibility(),
                                                                              desktop.windowServer(),
                                                                              desktop.screens(),
                                                                              desktop.workspace(),
                                                                              loop,
                                                                              desktop.workspaceNotifications(),
                                                                              {}});
        bars = std::make_unique<TabBarOverlayManager>(TabBarOverlayManager::Services{*manager,
                                                                                     panels,
                                                                                     desktop.windowServer(),
                                                                                     desktop.screens(),
                                                                                     desktop.workspace(),
                                                                                     desktop.workspaceNotifications(),
                                                                                     loop,
                                                                                     nullptr,
                                                                                     nullptr,
                                                                                     nullptr,
                                                                                     {}});
        for (int g = 0; g < 50; ++g) {
            sim::AppSpec app;
            app.bundleIdentifier = "com.example.app" + std::to_string(g);
            for (int m = 0; m < 4; ++m) {
                sim::WindowSpec w;
                w.title = "W" + std::to_string(m);
                w.frame = Rect(12.0 * g, 40 + 10.0 * g, 500, 300);
                app.windows.push_back(w);
            }
            const int32_t pid = desktop.addApp(app);
            std::vector<TabMemberRef> members;
            for (uint32_t n : desktop.windowsOf(pid)) {
                const auto s = desktop.window(n);
                members.push_back(
                    std::make_shared<TabMember>(WindowIdentifier{pid, n}, s->element, s->bundleIdentifier, s->title));
            }
            const TabGroupRef group = manager->createTabGroup(members, 0, 1, TabBarPosition::top,
                                                              Rect(12.0 * g, 40 + 10.0 * g, 500, 328), 28);
            if (g == 0) first = group->id();
        }
        loop.advance(1);
    }
};

void BM_PillDragUpdate(benchmark::State& state) {
    Bars world;
    world.bars->beginPillDrag(world.first, 1);
    const int before = world.panels.madeCount();
    double x = 1300;
    for (auto _ : state) {
        // Over no bar and far from the source: every bar is tested, the ghost follows.
        x = x > 1400 ? 1300 : x + 1;
        benchmark::DoNotOptimize(world.bars->updatePillDrag(world.first, 1, {x, 60}));
    }
    state.counters["panels_made"] = world.panels.madeCount() - before;
}
BENCHMARK(BM_PillDragUpdate);

}  // namespace
