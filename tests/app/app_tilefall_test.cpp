// The game as the program runs it on a script's world: its window, the script's seed, the keys of the
// simulated desktop and the status dump.

#include <gtest/gtest.h>

#include <sstream>

#include "script/program_host.h"
#include "script/script_runner.h"
#include "tilefall/tilefall_window.h"

namespace qv::apptest {
namespace {

using nlohmann::json;

struct ScriptedGame {
    explicit ScriptedGame(const json& document) : runner(app::parseScript(document), out, err) {
        runner.run();
        host = dynamic_cast<app::ShellProgramHost*>(runner.program());
    }
    TilefallWindow& window() { return *host->program().tilefall(); }
    nlohmann::ordered_json status() const {
        nlohmann::ordered_json s;
        host->describeStatus(s);
        return s;
    }

    std::ostringstream out, err;
    app::ScriptRunner runner;
    app::ShellProgramHost* host = nullptr;
};

std::vector<TilefallShape> firstShapes(ScriptedGame& run) {
    run.window().present();
    std::vector<TilefallShape> shapes{run.window().game()->piece().shape};
    for (TilefallShape s : run.window().game()->preview()) shapes.push_back(s);
    return shapes;
}

TEST(AppTilefall, AScriptsSeedDealsTheSameShapesEveryRun) {
    ScriptedGame a(json{{"seed", 7}}), b(json{{"seed", 7}}), c(json{{"seed", 8}});
    const auto dealt = firstShapes(a);
    EXPECT_EQ(dealt, firstShapes(b));
    // Another seed deals another order (the chance of the same six shapes in the same order is tiny).
    EXPECT_NE(dealt, firstShapes(c));
}

TEST(AppTilefall, KeysOfTheDesktopPlayTheGameAndTheStatusReportsIt) {
    ScriptedGame run(json{{"seed", 1}});
    ASSERT_TRUE(run.host);
    EXPECT_FALSE(run.status().contains("tilefall"));
    run.window().present();
    sim::SimDesktop& desktop = run.runner.world().desktop;
    desktop.keyEvent(EventType::keyDown, TilefallWindow::kDownArrow);
    desktop.keyEvent(EventType::keyUp, TilefallWindow::kDownArrow);
    EXPECT_EQ(run.status().at("tilefall"),
              nlohmann::ordered_json::parse(R"({"phase":"playing","score":1,"lines":0,"level":1})"));
    desktop.pressKey(35);  // P
    EXPECT_EQ(run.status().at("tilefall").at("phase"), "paused");
    desktop.pressKey(TilefallWindow::kEscape);
    EXPECT_FALSE(run.status().contains("tilefall"));
    EXPECT_FALSE(run.window().isPresenting());
}

TEST(AppTilefall, AClickOnTheFrontApplicationsWindowGivesItTheKeysBack) {
    const json script =
        json::parse(R"({"seed": 1, "apps": [{"pid": 101, "bundleID": "com.example.notes", "name": "Notes",
        "windows": [{"title": "Draft", "frame": [[100, 100], [600, 400]]}]}]})");
    ScriptedGame run(script);
    ASSERT_TRUE(run.host);
    sim::SimDesktop& desktop = run.runner.world().desktop;
    ASSERT_EQ(desktop.frontmostPid(), 101) << "Notes is in front when the game opens";
    run.window().present();
    desktop.pressKey(35);  // P: the game has the keys
    ASSERT_EQ(run.status().at("tilefall").at("phase"), "paused");
    desktop.pressKey(35);
    ASSERT_EQ(run.status().at("tilefall").at("phase"), "playing");

    // A click in the Notes window, which stood in front all along (away from the game's panel).
    desktop.mouse(EventType::leftMouseDown, Point{130, 130});
    desktop.mouse(EventType::leftMouseUp, Point{130, 130});
    run.runner.world().runLoop.runUntilIdle();
    EXPECT_EQ(run.status().at("tilefall").at("phase"), "paused") << "the game lost the keyboard";
    desktop.clearDeliveries();
    desktop.pressKey(35);
    EXPECT_EQ(run.status().at("tilefall").at("phase"), "paused") << "P went to Notes, not to the game";
    ASSERT_FALSE(desktop.deliveries().empty());
    EXPECT_EQ(desktop.deliveries().front().pid, 101);
    EXPECT_TRUE(run.window().isPresenting()) << "losing the keyboard never closes the game";

    // A click back in the game's panel gives it the keys again.
    const Rect panel =
        ScreenSpace::of(desktop.screens()).toAccessibility(ScreenRect(run.window().panel()->frame())).rect;
    desktop.mouse(EventType::leftMouseDown, Point{panel.minX() + 5, panel.minY() + 5});
    desktop.mouse(EventType::leftMouseUp, Point{panel.minX() + 5, panel.minY() + 5});
    desktop.pressKey(35);
    EXPECT_EQ(run.status().at("tilefall").at("phase"), "playing");
}

}  // namespace
}  // namespace qv::apptest
