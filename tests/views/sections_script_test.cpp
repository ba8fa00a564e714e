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

}  // namespace
}  // namespace qv::test
