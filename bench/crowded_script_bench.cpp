// A whole headless script on a crowded desktop: ten applications whose windows are spread over three
// displays, each window action that lists windows run once (tile, next display, a modifier move, a
// modifier resize, Minimize All and its undo), with the window dumps between them. Most of it is the
// simulated desktop itself: building the windows and answering every change of the order and every
// commit, so it shows what the desktop's own bookkeeping costs as the number of windows grows.
//
// Target (Release): the 3,000-window script takes at most 3.5× the 1,000-window one.

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "script/script_runner.h"

namespace {

using nlohmann::json;

constexpr int kApps = 10;
constexpr double kDisplayWidth = 1440, kDisplayHeight = 900;

json frame(int k) {
    const int display = k % 3, slot = k / 3;
    return json::array({json::array({display * kDisplayWidth + 40 + (slot % 20) * 25, 60 + (slot / 20 % 12) * 20}),
                        json::array({600, 400})});
}

json key(const char* name) {
    return {{"do", "key"}, {"key", name}, {"modifiers", json::array({"control", "option"})}};
}

json drag(const char* button, json from, json to) {
    return {{"do", "drag"},        {"button", button},
            {"from", std::move(from)}, {"to", std::move(to)},
            {"modifiers", json::array({"option"})}, {"steps", 20}, {"seconds", 0.4}};
}

json crowdedScript(int windows) {
    json apps = json::array();
    for (int a = 0; a < kApps; ++a)
        apps.push_back({{"pid", 101 + a},
                        {"bundleID", "com.example.app" + std::to_string(a)},
                        {"name", "App " + std::to_string(a)},
                        {"windows", json::array()}});
    for (int k = 0; k < windows; ++k)
        apps[static_cast<size_t>(k % kApps)]["windows"].push_back({{"title", "W" + std::to_string(k)}, {"frame", frame(k)}});
    json screens = json::array();
    for (int d = 0; d < 3; ++d)
        screens.push_back({{"id", d + 1},
                           {"frame", json::array({json::array({d * kDisplayWidth, 0}), json::array({kDisplayWidth, kDisplayHeight})})},
                           {"visibleFrame", json::array({json::array({d * kDisplayWidth, 0}),
                                                         json::array({kDisplayWidth, kDisplayHeight - 25})})}});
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
        {"steps",
         json::array({{{"do", "advance"}, {"seconds", 3}},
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
    const json script = crowdedScript(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::ostringstream out, err;
        const int status = qv::app::runScript(script, out, err);
        if (status != qv::app::kScriptOk) {
            state.SkipWithError(("the script failed: " + err.str()).c_str());
            break;
        }
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_CrowdedDesktopScript)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
