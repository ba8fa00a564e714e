// The tab bars' work per pointer movement of a pill drag, with 50 groups and their bars on the simulated
// desktop: the verdict walks every bar once and moves the ghost, which is made once per drag. The counter
// reports the panels made while the drag moves (the ghost only: 1).

#include <benchmark/benchmark.h>

#include <string>

#include "tab_bar_world.h"

namespace {

using namespace qv;

struct Bars : bench::TabBarWorld {
    Uuid first;

    Bars() {
        for (int g = 0; g < 50; ++g) {
            sim::AppSpec app;
            app.bundleIdentifier = "com.example.app" + std::to_string(g);
            for (int m = 0; m < 4; ++m) {
                sim::WindowSpec w;
                w.title = "W" + std::to_string(m);
                w.frame = Rect(12.0 * g, 40 + 10.0 * g, 500, 300);
                app.windows.push_back(w);
            }
            const TabGroupRef group = manager->createTabGroup(membersOf(desktop.addApp(app)), 0, 1, TabBarPosition::top,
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
