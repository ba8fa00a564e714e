// The tab groups' work per event on the simulated desktop, with 50 groups of 6 members: dispatching one
// member notification (a move of a window at its place, which is read back and found settled) and one
// firing of the periodic sync (the geometry sweep over every member and the front-member sync). The
// counters report the accessibility calls made, which the sweep keeps at five reads per member or fewer.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"
#include "tabgroups/tab_group_manager.h"

namespace {

using namespace qv;

struct Groups {
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    std::unique_ptr<TabGroupManager> manager;
    std::vector<AXElement> elements;

    Groups() {
        Log::setSink(std::make_shared<StderrLogSink>(LogLevel::Error));  // 50 creation lines per run otherwise
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        manager = std::make_unique<TabGroupManager>(TabGroupManager::Services{desktop.accessibility(),
                                                                              desktop.windowServer(),
                                                                              desktop.screens(),
                                                                              desktop.workspace(),
                                                                              loop,
                                                                              desktop.workspaceNotifications(),
                                                                              {}});
        for (int g = 0; g < 50; ++g) {
            sim::AppSpec app;
            app.bundleIdentifier = "com.example.app" + std::to_string(g);
            for (int m = 0; m < 6; ++m) {
                sim::WindowSpec w;
                w.title = "W" + std::to_string(m);
                w.frame = Rect(10.0 * g, 40, 600, 400);
                app.windows.push_back(w);
            }
            const int32_t pid = desktop.addApp(app);
            std::vector<TabMemberRef> members;
            for (uint32_t n : desktop.windowsOf(pid)) {
                const auto s = desktop.window(n);
                members.push_back(
                    std::make_shared<TabMember>(WindowIdentifier{pid, n}, s->element, s->bundleIdentifier, s->title));
                elements.push_back(s->element);
            }
            manager->createTabGroup(members, 0, 1, TabBarPosition::top, Rect(10.0 * g, 40, 600, 428), 28);
        }
        loop.advance(1);  // the settle window ends
    }
};

void BM_MemberNotificationDispatch(benchmark::State& state) {
    Groups world;
    const AXElement last = world.elements.back();  // the member the scan finds last
    world.desktop.resetAXRecords();
    int64_t dispatches = 0;
    for (auto _ : state) {
        world.manager->handleAXNotification(ax::kWindowMoved, last);
        ++dispatches;
    }
    state.counters["axCallsPerDispatch"] = double(world.desktop.axCounts().total()) / double(dispatches);
    if (world.manager->groupCount() != 50) state.SkipWithError("a group changed during the run");
}
BENCHMARK(BM_MemberNotificationDispatch);

void BM_SyncFiring(benchmark::State& state) {
    Groups world;
    world.desktop.resetAXRecords();
    int64_t firings = 0;
    for (auto _ : state) {
        world.manager->syncGroups();
        ++firings;
    }
    state.counters["axCallsPerMember"] = double(world.desktop.axCounts().total()) / double(firings) / 300.0;
    if (world.manager->groupCount() != 50) state.SkipWithError("a group changed during the run");
}
BENCHMARK(BM_SyncFiring);

}  // namespace
