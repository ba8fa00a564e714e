// A whole headless script on a crowded desktop: ten applications whose windows are spread over three
// displays, each window action that lists windows run once (tile, next display, a modifier move, a
// modifier resize, Minimize All and its undo), with the window dumps between them. Most of it is the
// simulated desktop itself: building the windows and answering every change of the order and every
// commit, so it shows what the desktop's own bookkeeping costs as the number of windows grows.
//
// Target (Release): the 3,000-window script takes at most 3.5× the 1,000-window one.

#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "crowded_desktop.h"
#include "script/script_runner.h"

namespace {

using crowded::key;
using nlohmann::json;

json drag(const char* button, json from, json to) {
    return {{"do", "drag"},
            {"button", button},
            {"from", std::move(from)},
            {"to", std::move(to)},
            {"modifiers", json::array({"option"})},
            {"steps", 20},
            {"seconds", 0.4}};
}

json crowdedScript(int windows) {
    json apps = crowded::apps(windows);
    json screens = crowded::screens();
    constexpr int ctrlOpt = 4096 + 2048;
    const json dump = {{"do", "dump"}, {"what", "windows"}};
    return {
        {"screens", std::move(screens)},
        {"defaults",
         {{"hasCompletedOnboarding", true},
          {"keyboardShortcuts",
           {{"tileLeft", {{"keyCode", 123}, {"carbonModifiers", ctrlOpt}}},
            {"moveToNextDisplay", {{"keyCode", 45}, {"carbonModifiers", ctrlOpt}}},
            {"minimizeAllWindows", {{"keyCode", 46}, {"carbonModifiers", ctrlOpt}}}}}}},
        {"apps", std::move(apps)},
        {"steps", json::array({{{"do", "advance"}, {"seconds", 3}},
                               {{"do", "focus"}, {"pid", 101}, {"title", "W0"}},
                               key("leftArrow"),
                               {{"do", "advance"}, {"seconds", 0.2}},
                               key("n"),
                               {{"do", "advance"}, {"seconds", 0.5}},
                               dump,
                               drag("left", {1800, 400}, {1860, 440}),
                               {{"do", "advance"}, {"seconds", 0.5}},
                               drag("right", {2100, 700}, {2160, 760}),
                               {{"do", "advance"}, {"seconds", 0.5}},
                               dump,
                               key("m"),
                               dump,
                               key("m"),
                               dump})},
    };
}

void BM_CrowdedDesktopScript(benchmark::State& state) {
    crowded::runEachIteration(state, crowdedScript(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CrowdedDesktopScript)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
