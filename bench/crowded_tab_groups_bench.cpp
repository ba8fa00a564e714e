// A headless script on a crowded desktop with large tab groups: ten applications whose windows are spread
// over three displays, Group Overlapping Windows on one window of each display (groups of a third of the
// windows, every application in each), Next Tab in two of them within a moment of each other, a run of
// focus changes across the applications (each an activation: the sync of every group and the restack of
// every bar holding a window of that application), then each group disbanded. Two picks in groups that
// share applications once raised each other without end; an activation once copied the whole window list
// for each bar it restacked.
//
// Target (Release): the 3,000-window script takes at most 4× the 1,000-window one.

#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "crowded_desktop.h"
#include "script/script_runner.h"
#include "qt_application.h"

namespace {

using crowded::kApps;
using crowded::key;
using nlohmann::json;

constexpr int kFocusSteps = 60;
constexpr int kCtrlOpt = 4096 + 2048;

// Control-Option-D is taken by a default shortcut.
json disbandKey() { return {{"do", "key"}, {"key", "d"}, {"modifiers", json::array({"control", "option", "shift"})}}; }

json advance(double seconds) { return {{"do", "advance"}, {"seconds", seconds}}; }

// Window k belongs to application k % 10 and lies on display k % 3.
json focus(int k) { return {{"do", "focus"}, {"pid", 101 + k % kApps}, {"title", "W" + std::to_string(k)}}; }

json crowdedGroupsScript(int windows) {
    json apps = crowded::apps(windows);
    json screens = crowded::screens();
    json steps = json::array({advance(3)});
    for (int display = 0; display < 3; ++display) {  // one large group per display
        steps.push_back(focus(display));
        steps.push_back(key("t"));
        steps.push_back(advance(0.7));
    }
    for (int display = 0; display < 2; ++display) {  // two picks within 2.5 s of each other
        steps.push_back(focus(display));
        steps.push_back(key("rightBracket"));
        steps.push_back(advance(0.1));
    }
    for (int i = 0; i < kFocusSteps; ++i) {
        steps.push_back(focus((i * 37) % windows));
        steps.push_back(advance(0.05));
    }
    for (int display = 0; display < 3; ++display) {
        steps.push_back(focus(display));
        steps.push_back(disbandKey());
    }
    steps.push_back(advance(1));
    return {
        {"screens", std::move(screens)},
        {"defaults",
         {{"hasCompletedOnboarding", true},
          {"tileOnManualGroup", false},
          {"keyboardShortcuts",
           {{"tabGroupOverlapping", {{"keyCode", 17}, {"carbonModifiers", kCtrlOpt}}},
            {"tabNext", {{"keyCode", 30}, {"carbonModifiers", kCtrlOpt}}},
            {"tabDisband", {{"keyCode", 2}, {"carbonModifiers", kCtrlOpt + 512}}}}}}},
        {"apps", std::move(apps)},
        {"steps", std::move(steps)},
    };
}

void BM_CrowdedTabGroupsScript(benchmark::State& state) {
    qv::bench::qtApplication();  // the grouping's toast lays its text out with the host's text service
    crowded::runEachIteration(state, crowdedGroupsScript(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CrowdedTabGroupsScript)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
