// The workspaces' heavy paths: pairing records with windows (one call per application and watcher tick,
// up to thousands of windows), planning every frame of a restore, and one store change, which writes the
// whole list back.
//
// Targets (Release): the matcher grows at most 12× from 1,000 to 10,000 records and windows; the plan of
// 200 windows takes under 1 ms; one change of a store of 100 workspaces of 50 records under 5 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_desktop.h"
#include "workspaces/restore_engine.h"
#include "workspaces/window_matcher.h"
#include "workspaces/workspace_store.h"

namespace {

using namespace qv;
using namespace qv::workspaces;
using qv::workspaces::Workspace;

// Records and windows whose keys meet every stage: a third by identifier, a third by exact title, a
// third by normalised title; the windows in reverse order so nothing pairs by position alone.
void BM_WindowMatcher(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<window_matcher::TabMatchableMember> records;
    std::vector<window_matcher::LiveWindow> windows;
    for (size_t i = 0; i < n; ++i) {
        const std::string name = "Document " + std::to_string(i);
        switch (i % 3) {
            case 0: records.push_back({"id-" + std::to_string(i), name}); break;
            case 1: records.push_back({std::nullopt, name}); break;
            default: records.push_back({std::nullopt, name + " — Editor"}); break;
        }
    }
    for (size_t k = n; k-- > 0;) {
        const std::string name = "Document " + std::to_string(k);
        switch (k % 3) {
            case 0:
                windows.push_back({AXElement{k + 1}, "id-" + std::to_string(k), "Changed " + std::to_string(k)});
                break;
            case 1: windows.push_back({AXElement{k + 1}, std::nullopt, name}); break;
            default: windows.push_back({AXElement{k + 1}, std::nullopt, name + " - Viewer"}); break;
        }
    }
    for (auto _ : state) {
        auto result = window_matcher::matchRecordsToWindows(records, windows);
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(static_cast<int64_t>(n));
}
BENCHMARK(BM_WindowMatcher)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();

std::vector<ScreenRef> twoScreens() {
    return {std::make_shared<const Screen>(sim::makeScreen(Rect(0, 0, 1440, 900), 1)),
            std::make_shared<const Screen>(sim::makeScreen(Rect(1440, 0, 1920, 1080), 2))};
}

WorkspaceWindowRecord gridRecord(size_t i, size_t perScreen) {
    WorkspaceWindowRecord r;
    r.bundleID = "com.example.app" + std::to_string(i % 17);
    const size_t cell = i % perScreen;
    const double columns = 10;
    r.relativeFrame.x = static_cast<double>(cell % 10) / columns;
    r.relativeFrame.y = static_cast<double>(cell / 10) / columns;
    r.relativeFrame.width = 1 / columns;
    r.relativeFrame.height = 1 / columns;
    r.relativeFrame.leftAnchor = r.relativeFrame.topAnchor = GapAnchor::gapOf(GapKind::inner);
    r.relativeFrame.rightAnchor = r.relativeFrame.bottomAnchor = GapAnchor::gapOf(GapKind::outer);
    r.displayRole = i < perScreen ? DisplayRole::primary() : DisplayRole::secondary(SecondaryPosition::right, 0);
    r.displayLogicalSize = {1440, 900};
    r.windowTitle = "Window " + std::to_string(i);
    return r;
}

void BM_RestorePlan200(benchmark::State& state) {
    const auto screens = twoScreens();
    Workspace w;
    for (size_t i = 0; i < 200; ++i) w.windows.push_back(gridRecord(i, 100));
    w.capturedTopology.displays = topologyDescriptors(screens);
    for (auto _ : state) {
        const auto mapping = restore_engine::mapRecordsToDisplays(w, AdaptationMode::smart, screens);
        auto plan = restore_engine::planFrames(w, AdaptationMode::smart, mapping.restorable, screens, {8, 8});
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_RestorePlan200)->Unit(benchmark::kMicrosecond);

void BM_StoreChange(benchmark::State& state) {
    InMemoryUserDefaults defaults;
    WorkspaceStore store(defaults, [] { return 800000000.0; });
    std::vector<Workspace> list;
    for (int k = 0; k < 100; ++k) {
        Workspace w;
        w.id = Uuid::random();
        w.name = "Workspace " + std::to_string(k);
        for (size_t i = 0; i < 50; ++i) w.windows.push_back(gridRecord(i, 25));
        w.capturedTopology.displays = topologyDescriptors(twoScreens());
        list.push_back(std::move(w));
    }
    store.setAll(std::move(list));
    store.save();  // the list as the program finds it after loading: every workspace encoded once
    const Uuid target = store.all()[50].id;
    bool appsOnly = false;
    for (auto _ : state) {
        appsOnly = !appsOnly;
        store.setRestoreMode(appsOnly ? WorkspaceRestoreMode::appsOnly : WorkspaceRestoreMode::appsAndLayout, target);
    }
    state.counters["bytes"] = static_cast<double>(defaults.data(WorkspaceStore::kDefaultsKey)->size());
}
BENCHMARK(BM_StoreChange)->Unit(benchmark::kMillisecond);

}  // namespace
