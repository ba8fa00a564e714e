// The crowded desktop the script benchmarks share: ten applications whose windows are spread over three
// displays side by side, window k belonging to application k % 10 and lying on display k % 3.
#pragma once

#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "script/script_runner.h"

namespace crowded {

using nlohmann::json;

constexpr int kApps = 10;
constexpr double kDisplayWidth = 1440, kDisplayHeight = 900;

inline json frame(int k) {
    const int display = k % 3, slot = k / 3;
    return json::array({json::array({display * kDisplayWidth + 40 + (slot % 20) * 25, 60 + (slot / 20 % 12) * 20}),
                        json::array({600, 400})});
}

inline json key(const char* name) {
    return {{"do", "key"}, {"key", name}, {"modifiers", json::array({"control", "option"})}};
}

inline json apps(int windows) {
    json list = json::array();
    for (int a = 0; a < kApps; ++a)
        list.push_back({{"pid", 101 + a},
                        {"bundleID", "com.example.app" + std::to_string(a)},
                        {"name", "App " + std::to_string(a)},
                        {"windows", json::array()}});
    for (int k = 0; k < windows; ++k)
        list[static_cast<size_t>(k % kApps)]["windows"].push_back(
            {{"title", "W" + std::to_string(k)}, {"frame", frame(k)}});
    return list;
}

inline json screens() {
    json list = json::array();
    for (int d = 0; d < 3; ++d)
        list.push_back(
            {{"id", d + 1},
             {"frame",
              json::array({json::array({d * kDisplayWidth, 0}), json::array({kDisplayWidth, kDisplayHeight})})},
             {"visibleFrame",
              json::array({json::array({d * kDisplayWidth, 0}), json::array({kDisplayWidth, kDisplayHeight - 25})})}});
    return list;
}

// Runs `script` headless once per iteration; a script that fails ends the benchmark with its error.
inline void runEachIteration(benchmark::State& state, const json& script) {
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

}  // namespace crowded
