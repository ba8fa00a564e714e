// Building one large tab group on the simulated desktop, as Group Overlapping Windows does: a group of two,
// then every other window added one by one in the same run-loop turn, with its bar, until the turn ends. Each
// addition writes the new member's frame only, starts one geometry settle in place of the one before, and the
// bar is laid out once more at the end of the turn, so the work of the group and its bar grows with the group's
// size. The counters report the position writes per member (1) and the bar panels made (1).
//
// Target (Release): the fitted complexity is linear (oN), from 125 to 2,000 members. Each newcomer is raised and
// its application activated with no options, which brings only its focused window forward, as the system does:
// the simulated desktop's share grows with the group too, not with the group times its applications' windows.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "tab_bar_world.h"

namespace {

using namespace qv;

struct Desk : bench::TabBarWorld {
    std::vector<TabMemberRef> members;

    explicit Desk(int windows) {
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
            for (TabMemberRef& m : membersOf(desktop.addApp(app))) members.push_back(std::move(m));
        }
        loop.runUntilIdle();
    }
};

void BM_BuildTabGroup(benchmark::State& state) {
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
    ->Arg(125)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
