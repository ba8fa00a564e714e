// The settings sections driven by a script with the program's windows: one option changed in each section
// through its controls, a shortcut recorded and pressed, and a backup exported and restored.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/script_runner.h"
#include "app/views/qt_script_views.h"
#include "example_run.h"
#include "qt_test_support.h"
#include "reader_log.h"

namespace qv::test {
namespace {

using nlohmann::json;

TEST(SectionsScript, EachSectionChangesAnOptionAndTheBackupRestoresTheFirstSettings) {
    const ExampleRun run = runExample("views-settings-sections.json");
    ASSERT_EQ(run.status, app::kScriptOk) << run.err;
    const std::vector<json>& lines = run.lines;
    ASSERT_EQ(lines.size(), 4u);
    const json& before = lines[0]["settings"];
    const json& changed = lines[2]["settings"];
    const json& restored = lines[3]["settings"];

    // The recorded shortcut reached the focused window.
    const json& draft = lines[1]["windows"][0];
    EXPECT_EQ(draft["title"], "Draft");
    EXPECT_EQ(draft["frame"], json::parse("[[320, 162.5], [800, 600]]")) << "centred on the visible frame";

    EXPECT_EQ(changed["snapToEdgesEnabled"], false);
    EXPECT_EQ(changed["keyboardShortcuts"]["centerWindow"], (json{{"carbonModifiers", 0x1A00}, {"keyCode", 40}}));
    EXPECT_EQ(changed["mouseGestureBindings"]["doubleLeftClick"], nullptr);
    EXPECT_EQ(changed["tileOnManualGroup"], false);
    EXPECT_EQ(changed["blacklistedBundleIDs"], json::array({"com.example.mail"}));
    EXPECT_EQ(changed["isCrashReportingEnabled"], true);
    EXPECT_EQ(changed["unifiedFavorites.v1"].size(), before["unifiedFavorites.v1"].size()) << "one moved down";
    for (const char* key : {"unifiedFavorites.v1", "snapToEdgesEnabled", "keyboardShortcuts", "mouseGestureBindings", "tileOnManualGroup",
                            "blacklistedBundleIDs", "isCrashReportingEnabled"})
        EXPECT_NE(before[key], changed[key]) << key;
    EXPECT_EQ(restored, before);

    for (const char* shot : {"sections-recorder-listening.png", "sections-general-dark.png", "sections-snapping-light.png"}) {
        QImage image = run.shot(shot);
        EXPECT_FALSE(image.isNull()) << shot;
    }
    // Light and dark pictures of one section differ where the panel is.
    QImage light = run.shot("sections-tab-groups-light.png");
    QImage dark = run.shot("sections-tab-groups-dark.png");
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    EXPECT_GT(qGray(light.pixel(1200, 300)), qGray(dark.pixel(1200, 300)) + 60);
}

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
    EXPECT_EQ(both[0].at("fallbackWorkspaceIDs"), json::array({both[1].at("id")}));

    const json captured = json::parse(R"({"Draft": [[100,100],[800,600]], "Inbox": [[300,200],[600,400]]})");
    const json moved = scriptFramesOf(lines[1]);
    EXPECT_NE(moved.at("Draft"), captured.at("Draft"));
    EXPECT_NE(moved.at("Inbox"), captured.at("Inbox"));
    const json restored = scriptFramesOf(lines[2]);
    EXPECT_EQ(restored.at("Draft"), captured.at("Draft"));
    EXPECT_EQ(restored.at("Inbox"), captured.at("Inbox"));

    const json& left = lines[3].at("defaults").at("workspaces.v1");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].at("name"), "Desk");
    EXPECT_EQ(left[0].at("fallbackWorkspaceIDs"), json::array());

    for (const char* shot : {"workspaces-section-empty.png", "workspaces-section-settings.png", "workspaces-section-hover.png",
                             "workspaces-section-delete.png"}) {
        QImage image = run.shot(shot);
        EXPECT_FALSE(image.isNull()) << shot;
    }
}

// The settings panel's name field, typed in with the keyboard on the program's desktop window: a screen
// reader hears it take the keyboard, then each key's edit where it went, the caret and the selection.
TEST(SectionsScript, AScreenReaderHearsTheWorkspaceNameFieldAsItIsTypedIn) {
    qtApp();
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
                                 "focus Workspace Name",
                                 "replace 0 \"Workspace 1\" \"d\"", "caret 1", "select 1-1",
                                 "insert 1 \"e\"", "caret 2",
                                 "remove 1 \"e\"", "caret 1",
                                 "caret 0", "select 0-1",
                             }));
}

}  // namespace
}  // namespace qv::test
