// The tab bars with the program's windows: the example script groups windows under two bars, switches,
// reorders, moves a tab to the other bar, takes one out and closes one with a middle click; its shot shows
// the ghost of the dragged pill and the lit target bar.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/script_runner.h"
#include "app/views/qt_script_views.h"
#include "example_run.h"
#include "qt_test_support.h"

namespace qv::test {
namespace {

using nlohmann::json;

// Titles of a status dump's groups, in their member order.
std::vector<std::vector<std::string>> groupTitles(const json& status) {
    std::vector<std::vector<std::string>> out;
    for (const json& g : status["status"]["tabGroups"]) {
        std::vector<std::string> titles;
        for (const json& m : g["members"]) titles.push_back(m["title"]);
        out.push_back(titles);
    }
    return out;
}

// The bars of a ui dump: the bar's name → its tabs' names.
std::map<std::string, std::vector<std::string>> bars(const json& dump) {
    std::map<std::string, std::vector<std::string>> out;
    for (const json& window : dump["ui"]) {
        if (window["window"] != "Tab Bar") continue;
        for (const json& bar : window["items"]) {
            std::vector<std::string> tabs;
            for (const json& item : bar["items"])
                if (item["role"] == "tab") tabs.push_back(item["name"]);
            out[bar["name"]] = tabs;
        }
    }
    return out;
}

std::map<std::string, json> framesByTitle(const json& dump) {
    std::map<std::string, json> out;
    for (const json& w : dump["windows"]) out[w["title"]] = w["frame"];
    return out;
}

TEST(TabBarsScript, BarsSwitchReorderMoveDetachAndCloseTabs) {
    const ExampleRun run = runExample("views-tab-bars.json");
    ASSERT_EQ(run.status, app::kScriptOk) << run.err;
    const std::vector<json>& lines = run.lines;
    ASSERT_EQ(lines.size(), 8u);

    // Both bars are listed with their pills.
    EXPECT_EQ(bars(lines[0]), (std::map<std::string, std::vector<std::string>>{
                                  {"Tab bar of Draft", {"Draft", "Inbox", "Chapter"}},
                                  {"Tab bar of Player", {"Player", "Article"}}}));
    for (const json& window : lines[0]["ui"])
        for (const json& bar : window["items"])
            if (bar["name"] == "Tab bar of Draft") {
                EXPECT_EQ(bar["role"], "tabGroup");
                EXPECT_EQ(bar["items"][3]["name"], "Draft");
                EXPECT_EQ(bar["items"][3]["checked"], true) << "the shown tab";
                EXPECT_EQ(bar["items"][4]["checked"], false);
            }
    const json& positions = lines[1]["status"]["tabGroups"];
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[0]["barPosition"], "top");
    EXPECT_EQ(positions[1]["barPosition"], "left");
    EXPECT_EQ(positions[0]["activeIndex"], 2) << "the pressed pill's window is shown";

    using Titles = std::vector<std::vector<std::string>>;
    EXPECT_EQ(groupTitles(lines[2]), (Titles{{"Inbox", "Draft", "Chapter"}, {"Player", "Article"}})) << "reordered";
    EXPECT_EQ(groupTitles(lines[3]), (Titles{{"Inbox", "Draft"}, {"Player", "Chapter", "Article"}}))
        << "moved to the other bar, between the pills under the pointer";
    EXPECT_EQ(lines[3]["status"]["tabGroups"][1]["activeIndex"], 1) << "shown in its new group";

    // Taken out at (700, 300): hanging from the pointer, centred on it, with its size in the group; the
    // group of two it left is gone and the window left behind stays in place.
    const auto detached = framesByTitle(lines[4]);
    EXPECT_EQ(detached.at("Inbox"), json::parse("[[300,300],[800,572]]"));
    EXPECT_EQ(detached.at("Draft"), json::parse("[[100,100],[800,600]]")) << "in place, over its former bar";
    EXPECT_EQ(lines[4]["windows"][0]["title"], "Inbox") << "in front";

    EXPECT_EQ(groupTitles(lines[5]), (Titles{{"Player", "Chapter"}})) << "the middle click closed Article";
    EXPECT_EQ(framesByTitle(lines[6]).count("Article"), 0u);
    EXPECT_EQ(bars(lines[7]), (std::map<std::string, std::vector<std::string>>{{"Tab bar of Chapter", {"Player", "Chapter"}}}));

    // The shot: the lit target bar carries the accent outline; the ghost sits under the pointer.
    QImage shot = run.shot("tab-bars-drag.png");
    ASSERT_FALSE(shot.isNull());
    // One pixel a point, the desktop 12 points in from the picture's edges.
    auto at = [&](double x, double y) { return QColor(shot.pixel(static_cast<int>(x + 12), static_cast<int>(y + 12))); };
    auto bluish = [](const QColor& c) { return c.blue() > c.red() + 80; };
    EXPECT_TRUE(bluish(at(951, 600))) << "the left bar's accent outline";
    EXPECT_FALSE(bluish(at(101, 114))) << "no outline on the source bar";
    const QColor ghost = at(1040, 400);  // over the Player window, under the ghost's right half
    EXPECT_GT(qGray(ghost.rgb()), 200) << "the light ghost, not the red window below it";
    EXPECT_LT(qGray(at(1040, 440).rgb()), 200) << "below the ghost the window shows";
}

// Shots at fixed virtual times: the traffic lights half-way through their fade, and a neighbour pill part
// of the way through its glide.
TEST(TabBarsScript, ShotsCatchTheLightsMidFadeAndAPillMidGlide) {
    const ExampleRun run = runExample("views-tab-bar-motion.json");
    ASSERT_EQ(run.status, app::kScriptOk) << run.err;
    const std::vector<json>& lines = run.lines;
    ASSERT_EQ(lines.size(), 2u);

    // The buttons carry their tooltips.
    std::map<std::string, std::string> help;
    std::function<void(const json&)> collect = [&](const json& items) {
        for (const json& item : items) {
            if (item.contains("help")) help[item["name"]] = item["help"];
            if (item.contains("items")) collect(item["items"]);
        }
    };
    for (const json& window : lines[0]["ui"])
        if (window["window"] == "Tab Bar") collect(window["items"]);
    EXPECT_EQ(help["Minimize all windows in this group"], "Minimize all windows in this group");
    EXPECT_EQ(help["Disband tab group"], "Disband tab group");
    EXPECT_EQ(help["Close tab"], "Close tab") << "the shown tab's close button";
    EXPECT_EQ(groupTitles(lines[1]), (std::vector<std::vector<std::string>>{{"Inbox", "Chapter", "Draft"}}));

    auto load = [&](const char* name) {
        QImage image = run.shot(name);
        EXPECT_FALSE(image.isNull()) << name;
        return image;
    };
    // One pixel a point, the desktop 12 points in from the picture's edges.
    auto pixel = [](const QImage& shot, int x, int y) { return QColor(shot.pixel(x + 12, y + 12)); };
    // The yellow light, above its glyph: red over blue is its colour's mark.
    auto yellowness = [&](const QImage& shot) {
        const QColor c = pixel(shot, 134, 110);
        return c.red() - c.blue();
    };
    const QImage rest = load("tab-bar-rest.png"), fade = load("tab-bar-fade.png"), lit = load("tab-bar-lit.png");
    ASSERT_FALSE(rest.isNull() || fade.isNull() || lit.isNull());
    EXPECT_LT(yellowness(rest), 30) << "grey at rest";
    EXPECT_GT(yellowness(lit), 150) << "its own colour under the pointer";
    const double share = double(yellowness(fade) - yellowness(rest)) / (yellowness(lit) - yellowness(rest));
    EXPECT_GT(share, 0.3) << "half-way through the fade";
    EXPECT_LT(share, 0.7) << "half-way through the fade";

    // Inbox's blue icon: 8 points into its pill, which glides from 370 to 166.
    auto inboxIcon = [&](const QImage& shot) {
        for (int x = 150; x < 480; ++x) {
            const QColor c = pixel(shot, x, 114);
            if (c.blue() - c.red() > 150) return x;
        }
        return -1;
    };
    const QImage glide = load("tab-bar-glide.png"), room = load("tab-bar-made-room.png");
    ASSERT_FALSE(glide.isNull() || room.isNull());
    EXPECT_NEAR(inboxIcon(room), 174, 1) << "in the slot Draft left";
    EXPECT_GT(inboxIcon(glide), 174 + 20) << "on its way";
    EXPECT_LT(inboxIcon(glide), 378 - 20) << "on its way";
}

}  // namespace
}  // namespace qv::test
