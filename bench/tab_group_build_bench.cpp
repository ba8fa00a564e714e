// Building one large tab group on the simulated desktop, as Group Overlapping Windows does: a group of two,
// then every other window added one by one in the same run-loop turn, with its bar, until the turn ends. Each
// addition writes the new member's frame only and the bar is laid out once more at the end of the turn, so the
// work of the group and its bar grows with the group's size. The counters report the position writes per member
// (1) and the bar panels made (1).
//
// Target (Release): the fitted complexity is linear (oN), from 50 to 500 members. What still grows faster is the
// simulated desktop's own share: each newcomer is raised and its application activated, and the simulation
// brings that application's windows forward by walking its whole window list.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "qt_application.h"
#include "tabgroups/tab_bar_overlay_manager.h"
#include "tabgroups/tab_group_manager.h"

namespace {

using namespace qv;

struct Desk {
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    sim::SimPanelFactory panels{999, nullptr};
    std::unique_ptr<TabGroupManager> manager;
    std::unique_ptr<TabBarOverlayManager> bars;
    std::vector<TabMemberRef> members;

    explicit Desk(int windows) {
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
        // Ten applications, so that the raise of each new member activates another one.
        for (int a = 0; a < 10; ++a) {
            sim::AppSpec app;
            app.bundleIdentifier = "com.example.app" + std::to_string(a);
            for (int k = a; k < windows; k += 10) {
                sim::WindowSpec w;
                w.title = "Window " + std::to_string(k);
                w.frame = Rect(20 + k % 40, 60 + k % 30, 700, 500);
                app.windows.push_back(w);
            }
            const int32_t pid = desktop.addApp(app);
            for (uint32_t n : desktop.windowsOf(pid)) {
                const auto s = desktop.window(n);
                members.push_back(
                    std::make_shared<TabMember>(WindowIdentifier{pid, n}, s->element, s->bundleIdentifier, s->title));
            }
        }
        loop.runUntilIdle();
    }
};

void BM_BuildTabGroup(benchmark::State& state) {
    bench::qtApplication();  // the bar lays its titles out with the text service
    Log::setSink(std::make_shared<StderrLogSink>(LogLevel::Error));
    const int size = static_cast<int>(state.range(0));
    double frameWrites = 0;
    double panelsMade = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto desk = std::make_unique<Desk>(size);
        desk->desktop.resetAXRecords();
        state.ResumeTiming();

        const TabGroupRef group = desk->manager->createTabGroup({desk->members[0], desk->members[1]}, 0, 1,
                                                                TabBarPosition::top, Rect(20, 60, 700, 528), 28);
        for (size_t k = 2; k < desk->members.size(); ++k)
            desk->manager->addWindowToGroup(desk->members[k], group, 0, true);
        desk->loop.runUntilIdle();

        state.PauseTiming();
        if (!group || group->memberCount() != size) state.SkipWithError("the group was not built whole");
        const auto& writes = desk->desktop.axCounts().writes;
        const auto position = writes.find(ax::kPosition);
        frameWrites = position == writes.end() ? 0 : double(position->second) / size;
        panelsMade = double(desk->panels.madeCount());
        desk.reset();
        state.ResumeTiming();
    }
    state.counters["positionWritesPerMember"] = frameWrites;
    state.counters["panelsMade"] = panelsMade;
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildTabGroup)
    ->RangeMultiplier(2)
    ->Range(50, 500)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
