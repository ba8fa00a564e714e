// The settings sections driven by a script with the program's windows: one option changed in each section
// through its controls, a shortcut recorded and pressed, and a backup exported and restored.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "script/script_runner.h"
#include "script/views/qt_script_views.h"
#include "example_run.h"
#include "qt_test_support.h"
#include "reader_log.h"

namespace qv::test {
namespace {

using nlohmann::json;

// Drives the default program's settings panel by script, always with Qt windows, and checks what
// the user's actions leave behind. The first two tests run example files through `runExample` and
// compare the dumps and pictures of one run with each other, so the order of the dumps in the
// script is part of the test. The others build their scripts in place, and the small helpers turn
// the printed lines into frames and values. The screen reader tests make a `ReaderLog` before the
// run and empty it afterwards, so it holds what was announced in between. Presses that open a
// section are followed by an advance of script time before the next control is used.
TEST(SectionsScript, EachSectionChangesAnOptionAndTheBackupRestoresTheFirstSettings) {
    const ExampleRun run = runExample("views-settings-sections.json");
    ASSERT_EQ(run.status, app::kScriptOk) << run.err;
    const std::vector<json>& lines = run.lines;
    ASSERT_EQ(lines.size(), 4u);
    // These are references into `run`, which lives to the end of the test. The second printed line
    // is a dump of windows, which is why the settings are at 0, 2 and 3.
    const json& before = lines[0]["settings"];
    const json& changed = lines[2]["settings"];
    const json& restored = lines[3]["settings"];

    // The recorded shortcut reached the focused window.
    const json& draft = lines[1]["windows"][0];
    EXPECT_EQ(draft["title"], "Draft");
    // The visible frame is 1440 by 875 and starts at y = 25, so a window of 800 by 600 is centred
    // at x = (1440 - 800) / 2 = 320 and y = 25 + (875 - 600) / 2 = 162.5.
    EXPECT_EQ(draft["frame"], json::parse("[[320, 162.5], [800, 600]]")) << "centred on the visible frame";

    EXPECT_EQ(changed["snapToEdgesEnabled"], false);
    // The outer parentheses are needed: the preprocessor doesn't treat braces as grouping and
    // would split the macro's arguments at the comma.
    EXPECT_EQ(changed["keyboardShortcuts"]["centerWindow"], (json{{"carbonModifiers", 0x1A00}, {"keyCode", 40}}));
    // A cleared binding stays in the map with the value null. The key has to be there, because
    // `operator[]` on a const json may not be used with an absent key.
    EXPECT_EQ(changed["mouseGestureBindings"]["doubleLeftClick"], nullptr);
    EXPECT_EQ(changed["tileOnManualGroup"], false);
    EXPECT_EQ(changed["blacklistedBundleIDs"], json::array({"com.example.mail"}));
    EXPECT_EQ(changed["isCrashReportingEnabled"], true);
    EXPECT_EQ(changed["unifiedFavorites.v1"].size(), before["unifiedFavorites.v1"].size()) << "one moved down";
    // Without this loop, a check above would also pass if the option had held the expected value
    // from the start. For the favorites it is the real proof of the move: the count is the same,
    // so only the order can tell.
    for (const char* key : {"unifiedFavorites.v1", "snapToEdgesEnabled", "keyboardShortcuts", "mouseGestureBindings",
                            "tileOnManualGroup", "blacklistedBundleIDs", "isCrashReportingEnabled"})
        EXPECT_NE(before[key], changed[key]) << key;
    // Compares the whole settings object, so an option not named above that the restore left
    // altered would fail here too.
    EXPECT_EQ(restored, before);

    for (const char* shot :
         {"sections-recorder-listening.png", "sections-general-dark.png", "sections-snapping-light.png"}) {
        QImage image = run.shot(shot);
        EXPECT_FALSE(image.isNull()) << shot;
    }
    // Light and dark pictures of one section differ where the panel is.
    QImage light = run.shot("sections-tab-groups-light.png");
    QImage dark = run.shot("sections-tab-groups-dark.png");
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    // Grey values run from 0 to 255. The same pixel is read in both pictures and has to differ by
    // more than 60, so a slight difference in drawing doesn't count as a change of theme.
    EXPECT_GT(qGray(light.pixel(1200, 300)), qGray(dark.pixel(1200, 300)) + 60);
}

// Maps each window's title to its frame, so the comparisons don't depend on the order in which
// windows are listed. Titles must be unique, since a second window of the same title would replace
// the first, and `at` throws if a key is absent.
json scriptFramesOf(const json& dump) {
    json out = json::object();
    for (const json& w : dump.at("windows")) out[w.at("title").get<std::string>()] = w.at("frame");
    return out;
}

TEST(SectionsScript, TheWorkspacesSectionCapturesRenamesBindsRestoresAndDeletes) {
    const ExampleRun run = runExample("views-workspaces-section.json");
    ASSERT_EQ(run.status, app::kScriptOk) << run.err;
    const std::vector<json>& lines = run.lines;
    ASSERT_EQ(lines.size(), 4u);

    const json& both = lines[0].at("defaults").at("workspaces.v1");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].at("name"), "Desk");
    EXPECT_EQ(both[1].at("name"), "Spare");
    EXPECT_EQ(both[0].at("hotkey"), (json{{"carbonModifiers", 0xB00}, {"keyCode", 38}}));
    EXPECT_EQ(both[0].at("adaptationMode"), "fallbackChain");
    // The fallback is checked against the id that the same dump gives for "Spare", so the test
    // needs no fixed id.
    EXPECT_EQ(both[0].at("fallbackWorkspaceIDs"), json::array({both[1].at("id")}));

    const json captured = json::parse(R"({"Draft": [[100,100],[800,600]], "Inbox": [[300,200],[600,400]]})");
    const json moved = scriptFramesOf(lines[1]);
    // Both windows must have left their captured frames by the second dump. Otherwise the
    // comparison after the restore would pass even if restoring did nothing.
    EXPECT_NE(moved.at("Draft"), captured.at("Draft"));
    EXPECT_NE(moved.at("Inbox"), captured.at("Inbox"));
    const json restored = scriptFramesOf(lines[2]);
    EXPECT_EQ(restored.at("Draft"), captured.at("Draft"));
    EXPECT_EQ(restored.at("Inbox"), captured.at("Inbox"));

    // "Spare" is gone, and "Desk", whose fallback list held its id in the first dump, now has an
    // empty list: deleting a workspace also removes references to it.
    const json& left = lines[3].at("defaults").at("workspaces.v1");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].at("name"), "Desk");
    EXPECT_EQ(left[0].at("fallbackWorkspaceIDs"), json::array());

    for (const char* shot : {"workspaces-section-empty.png", "workspaces-section-settings.png",
                             "workspaces-section-hover.png", "workspaces-section-delete.png"}) {
        QImage image = run.shot(shot);
        EXPECT_FALSE(image.isNull()) << shot;
    }
}

// The frame of the first control named `name` in a `dump ui` line, searched depth first.
std::optional<json> frameOf(const json& items, const std::string& name) {
    for (const json& item : items) {
        // An item is tested before its children, so an outer match wins over a nested one. A match
        // without a frame is passed over and the search goes on; entries without a name, such as
        // the windows at the top level, count as the empty name.
        if (item.value("name", "") == name && item.contains("frame")) return item.at("frame");
        if (item.contains("items"))
            if (auto found = frameOf(item.at("items"), name)) return found;
    }
    return std::nullopt;
}

// Skips empty lines and parses each of the others as a document of its own; a line that isn't JSON
// makes `json::parse` throw, which fails the test.
std::vector<json> scriptLines(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    std::vector<json> dumps;
    while (std::getline(lines, line))
        if (!line.empty()) dumps.push_back(json::parse(line));
    return dumps;
}

// A name field that has the keyboard takes every key it can type, in a panel closed and opened again as in
// a fresh one: a space types a space and does not press the button clicked to open the field, and Escape
// cancels the field rather than closing the panel.
TEST(SectionsScript, ANameFieldOfAReopenedPanelTakesSpacesAndEscape) {
    qtApp();
    // The shared beginning of the three runs: it focuses a window, opens the panel and opens the
    // Workspaces section. The probe and both closing cases copy it, so the button's place found by
    // the probe holds for them.
    const json opening = json::parse(R"({
      "defaults": { "hasCompletedOnboarding": true },
      "apps": [ { "pid": 101, "bundleID": "com.example.notes", "name": "Notes",
                  "windows": [ { "title": "Draft", "frame": [[100,100],[800,600]] } ] } ],
      "steps": [
        { "do": "focus", "pid": 101, "title": "Draft" },
        { "do": "statusItem", "button": "left" },
        { "do": "advance", "seconds": 0.5 },
        { "do": "ui", "path": ["Workspaces"], "press": true },
        { "do": "advance", "seconds": 0.5 }
      ]})");
    // Where the button lies once the section shows, the same in every run of the simulated desktop.
    json probe = opening;
    probe["steps"].push_back({{"do", "dump"}, {"what", "ui"}});
    std::ostringstream probeOut, probeErr;
    ASSERT_EQ(app::runScript(probe, probeOut, probeErr, app::makeDefaultProgram, app::makeQtScriptViews),
              app::kScriptOk)
        << probeErr.str();
    const std::vector<json> probed = scriptLines(probeOut.str());
    ASSERT_EQ(probed.size(), 1u);
    const auto frame = frameOf(probed[0].at("ui"), "Capture Current Setup");
    ASSERT_TRUE(frame) << probed[0].dump();
    // The middle of the button from its [[x, y], [width, height]] frame, as the point for the
    // mouse steps.
    const json button = {(*frame)[0][0].get<double>() + (*frame)[1][0].get<double>() / 2,
                         (*frame)[0][1].get<double>() + (*frame)[1][1].get<double>() / 2};
    // Clicks with mouse steps at a point instead of a `ui` press, so the button receives a
    // pointer's press like a user's. The wait at the end gives the name field time to open before
    // keys are sent.
    const auto clickButton = [&](json& steps) {
        steps.push_back({{"do", "mouse"}, {"event", "moved"}, {"at", button}});
        steps.push_back({{"do", "mouse"}, {"event", "leftDown"}, {"at", button}});
        steps.push_back({{"do", "mouse"}, {"event", "leftUp"}, {"at", button}});
        steps.push_back({{"do", "advance"}, {"seconds", 0.5}});
    };
    const auto key = [](const char* name) { return json{{"do", "key"}, {"key", name}}; };

    struct Closing {
        const char* what;
        json step;
    };
    const Closing closings[] = {
        {"a click on the status item", json{{"do", "statusItem"}, {"button", "left"}}},
        {"Escape", key("escape")},
    };
    for (const Closing& closing : closings) {
        json script = opening;
        // A reference into `script`, so the steps pushed here land in the script that is run. Each
        // case starts from a new copy of `opening`, and nothing is carried over from the case
        // before.
        json& steps = script["steps"];
        steps.push_back(closing.step);
        steps.push_back({{"do", "advance"}, {"seconds", 0.5}});
        steps.push_back({{"do", "statusItem"}, {"button", "left"}});
        steps.push_back({{"do", "advance"}, {"seconds", 0.5}});
        clickButton(steps);
        // The keys give "e f g", saved by return. Had a space gone to the button instead of the
        // field, the saved name would lack it, so the check on the name below covers both spaces.
        for (const char* k : {"e", "space", "f", "space", "g", "return"}) steps.push_back(key(k));
        steps.push_back({{"do", "advance"}, {"seconds", 0.5}});
        // The new workspace's row moved the button: found by its name this time.
        steps.push_back({{"do", "ui"}, {"path", {"Workspaces", "Capture Current Setup"}}, {"press", true}});
        steps.push_back({{"do", "advance"}, {"seconds", 0.5}});
        // The second capture is begun and then given up. Escape has to end the field alone: one
        // workspace saved and the panel still open are the two signs of it, read from the dumps
        // below.
        for (const char* k : {"x", "space", "escape"}) steps.push_back(key(k));
        steps.push_back({{"do", "advance"}, {"seconds", 0.5}});
        steps.push_back({{"do", "dump"}, {"what", "defaults"}});
        steps.push_back({{"do", "dump"}, {"what", "status"}});
        std::ostringstream out, err;
        ASSERT_EQ(app::runScript(script, out, err, app::makeDefaultProgram, app::makeQtScriptViews), app::kScriptOk)
            << closing.what << ": " << err.str();
        const std::vector<json> dumps = scriptLines(out.str());
        ASSERT_EQ(dumps.size(), 2u) << closing.what << ": " << out.str();
        const json& saved = dumps[0].at("defaults").at("workspaces.v1");
        ASSERT_EQ(saved.size(), 1u) << closing.what << ": the cancelled capture saves nothing: " << saved.dump();
        EXPECT_EQ(saved[0].at("name"), "e f g") << closing.what;
        // `value` falls back to false because the status leaves the key out while the panel is
        // closed.
        EXPECT_EQ(dumps[1].at("status").value("panelOpen", false), true)
            << closing.what << ": Escape in the field leaves the panel open";
    }
}

// The settings panel's name field, typed in with the keyboard on the program's desktop window: a screen
// reader hears it take the keyboard, then each key's edit where it went, the caret and the selection.
TEST(SectionsScript, AScreenReaderHearsTheWorkspaceNameFieldAsItIsTypedIn) {
    qtApp();
    // Made before the script runs, so that it hears the announcements from the start; `take` is
    // called once the run is over.
    ReaderLog reader;
    const json script = json::parse(R"({
      "defaults": { "hasCompletedOnboarding": true },
      "apps": [ { "pid": 101, "bundleID": "com.example.notes", "name": "Notes",
                  "windows": [ { "title": "Draft", "frame": [[100,100],[800,600]] } ] } ],
      "steps": [
        { "do": "focus", "pid": 101, "title": "Draft" },
        { "do": "statusItem", "button": "left" },
        { "do": "advance", "seconds": 0.5 },
        { "do": "ui", "path": ["Workspaces"], "press": true },
        { "do": "advance", "seconds": 0.5 },
        { "do": "ui", "path": ["Workspaces", "Capture Current Setup"], "press": true },
        { "do": "advance", "seconds": 0.5 },
        { "do": "key", "key": "d" },
        { "do": "key", "key": "e" },
        { "do": "key", "key": "delete" },
        { "do": "key", "key": "leftArrow", "modifiers": ["shift"] }
      ]})");
    std::ostringstream out, err;
    const int status = app::runScript(script, out, err, app::makeDefaultProgram, app::makeQtScriptViews);
    ASSERT_EQ(status, app::kScriptOk) << err.str();
    // The capture's field opens with the keyboard and its proposed name selected, which the first key
    // replaces.
    EXPECT_EQ(reader.take(), (std::vector<std::string>{
                                 "expanded Snapping & Tiling off",
                                 "expanded Workspaces on",
                                 "focus Workspace Name",
                                 "replace 0 \"Workspace 1\" \"d\"",
                                 "caret 1",
                                 "select 1-1",
                                 "insert 1 \"e\"",
                                 "caret 2",
                                 "remove 1 \"e\"",
                                 "caret 1",
                                 "caret 0",
                                 "select 0-1",
                             }));
}

// A screen reader hears a switch turn off and on, and a section open as the one open before it closes: what
// each control became, not only that something changed.
TEST(SectionsScript, AScreenReaderHearsWhatASwitchOrASectionBecame) {
    qtApp();
    ReaderLog reader;
    // The switch is pressed twice, so it must be heard going off and then on again, which also
    // leaves the setting as it began. The waits separate the two presses.
    const json script = json::parse(R"({
      "defaults": { "hasCompletedOnboarding": true },
      "steps": [
        { "do": "statusItem", "button": "left" },
        { "do": "advance", "seconds": 0.5 },
        { "do": "ui", "path": ["Snap to Screen Edges"], "press": true },
        { "do": "advance", "seconds": 0.1 },
        { "do": "ui", "path": ["Snap to Screen Edges"], "press": true },
        { "do": "advance", "seconds": 0.1 },
        { "do": "ui", "path": ["Layouts"], "press": true },
        { "do": "advance", "seconds": 0.5 }
      ]})");
    std::ostringstream out, err;
    const int status = app::runScript(script, out, err, app::makeDefaultProgram, app::makeQtScriptViews);
    ASSERT_EQ(status, app::kScriptOk) << err.str();
    std::vector<std::string> states;
    // `rfind` with position 0 tests for a prefix. Only switch and section states are kept, so
    // focus and other announcements can change without breaking this test.
    for (const std::string& line : reader.take())
        if (line.rfind("checked ", 0) == 0 || line.rfind("expanded ", 0) == 0) states.push_back(line);
    EXPECT_EQ(states, (std::vector<std::string>{
                          "checked Snap to Screen Edges off",
                          "checked Snap to Screen Edges on",
                          "expanded Snapping & Tiling off",
                          "expanded Layouts on",
                      }));
}

// A screen reader reads a slider's number, its range and its step in the unit the panel shows them (points
// here), and hears each change as the keyboard makes it.
TEST(SectionsScript, AScreenReaderReadsEachSlidersNumberAndHearsItChange) {
    qtApp();
    ReaderLog reader;
    // Gaps are turned on in the defaults, and the script opens their "Details" before it uses
    // "Inner Gap". Each slider is moved twice, by an arrow key first and then by the end key or a
    // `set` step.
    const json script = json::parse(R"({
      "defaults": { "hasCompletedOnboarding": true, "windowGapsEnabled": true },
      "steps": [
        { "do": "statusItem", "button": "left" },
        { "do": "advance", "seconds": 0.5 },
        { "do": "ui", "path": ["Tab Groups"], "press": true },
        { "do": "advance", "seconds": 0.5 },
        { "do": "ui", "path": ["Bar Thickness"], "key": "rightArrow" },
        { "do": "advance", "seconds": 0.1 },
        { "do": "ui", "path": ["Bar Thickness"], "key": "end" },
        { "do": "advance", "seconds": 0.1 },
        { "do": "ui", "path": ["Snapping & Tiling"], "press": true },
        { "do": "advance", "seconds": 0.5 },
        { "do": "ui", "path": ["Gaps", "Details"], "press": true },
        { "do": "advance", "seconds": 0.5 },
        { "do": "ui", "path": ["Inner Gap"], "key": "leftArrow" },
        { "do": "advance", "seconds": 0.1 },
        { "do": "ui", "path": ["Inner Gap"], "set": 14 },
        { "do": "advance", "seconds": 0.1 },
        { "do": "dump", "what": "ui" }
      ]})");
    std::ostringstream out, err;
    const int status = app::runScript(script, out, err, app::makeDefaultProgram, app::makeQtScriptViews);
    ASSERT_EQ(status, app::kScriptOk) << err.str();
    std::vector<std::string> values;
    for (const std::string& line : reader.take())
        if (line.rfind("value ", 0) == 0) values.push_back(line);
    // Bar Thickness goes up by one step of 2 to 30, and the end key takes it to its maximum, 44.
    // Inner Gap goes down to 6, the low end of its range, and is then set to 14, the high end.
    // Each announcement carries the range and step along with the number.
    EXPECT_EQ(values, (std::vector<std::string>{
                          "value Bar Thickness 30 of 22-44 by 2",
                          "value Bar Thickness 44 of 22-44 by 2",
                          "value Inner Gap 6 of 6-14 by 2",
                          "value Inner Gap 14 of 6-14 by 2",
                      }));
    // The dump reads the number as the reader does.
    std::function<std::optional<json>(const json&)> find = [&](const json& items) -> std::optional<json> {
        for (const json& item : items) {
            // Both the name and the role must match, so a label or group that shares the slider's
            // name is not taken for it.
            if (item.value("name", "") == "Inner Gap" && item.value("role", "") == "slider") return item;
            if (item.contains("items"))
                if (auto found = find(item["items"])) return found;
        }
        return std::nullopt;
    };
    // Starts at the first brace, so text printed ahead of the dump is skipped. What follows must
    // be a single document, which holds because the dump is the last step; with no brace at all,
    // `substr` throws.
    const json dump = json::parse(out.str().substr(out.str().find('{')));
    std::optional<json> inner;
    // Stops searching once a window has given a match, so the first slider found is the one
    // compared.
    for (const json& window : dump["ui"])
        if (!inner) inner = find(window["items"]);
    ASSERT_TRUE(inner) << dump.dump();
    EXPECT_EQ((*inner)["value"], 14);
}

}  // namespace
}  // namespace qv::test
