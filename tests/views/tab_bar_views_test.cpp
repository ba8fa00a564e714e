// The tab bars with the program's windows: the example script groups windows under two bars, switches,
// reorders, moves a tab to the other bar, takes one out and closes one with a middle click; its shot shows
// the ghost of the dragged pill and the lit target bar.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "script/script_runner.h"
#include "script/views/qt_script_views.h"
#include "example_run.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/qt/accessible_tree.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/host/top_level_windows.h"
#include "qt_test_support.h"
#include "reader_log.h"
#include "tabgroups/tab_bar_view.h"
#include "platform/qt/display_list_painter.h"
#include "tabgroups/tab_bar_drawing.h"

namespace qv::test {
namespace {

using nlohmann::json;

// The bar's display list painted as the hosts paint a panel's.
void paintBar(QPainter& painter, const TabBarView& view, bool blurred) {
    DisplayList list;
    drawTabBar(list, view, TabBarLook{false, blurred}, {});
    painter.setRenderHint(QPainter::Antialiasing);
    qt::paintDisplayList(painter, list);
}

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
    EXPECT_EQ(bars(lines[0]),
              (std::map<std::string, std::vector<std::string>>{{"Tab bar of Draft", {"Draft", "Inbox", "Chapter"}},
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
    EXPECT_EQ(bars(lines[7]),
              (std::map<std::string, std::vector<std::string>>{{"Tab bar of Chapter", {"Player", "Chapter"}}}));

    // The shot: the lit target bar carries the accent outline; the ghost sits under the pointer.
    QImage shot = run.shot("tab-bars-drag.png");
    ASSERT_FALSE(shot.isNull());
    // One pixel a point, the desktop 12 points in from the picture's edges.
    auto at = [&](double x, double y) {
        return QColor(shot.pixel(static_cast<int>(x + 12), static_cast<int>(y + 12)));
    };
    auto bluish = [](const QColor& c) { return c.blue() > c.red() + 80; };
    EXPECT_TRUE(bluish(at(951, 600))) << "the left bar's accent outline";
    EXPECT_FALSE(bluish(at(101, 114))) << "no outline on the source bar";
    const QColor ghost = at(1040, 400);  // over the Player window, under the ghost's right half
    EXPECT_GT(qGray(ghost.rgb()), 200) << "the light ghost, not the red window below it";
    EXPECT_LT(qGray(at(1040, 440).rgb()), 200) << "below the ghost the window shows";
}

// A screen reader meets a bar's tabs as page tabs, the shown one selected, and hears the selection move as
// another tab is shown: the tab shown before let go, the new one taken. In a window of the X11 host's kind.
TEST(TabBarReader, AScreenReaderHearsWhichTabIsSelected) {
    qtApp();
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    qt::TopLevelPanelFactory panels{desktop.screens()};
    PanelStyle style;
    style.title = "Tab Bar";
    std::unique_ptr<Panel> panel = panels.makePanel(style);
    panel->orderFront();
    TabBarContent content;
    for (uint32_t i = 0; i < 2; ++i)
        content.items.push_back(
            TabBarItem{{100 + static_cast<int32_t>(i), 10 + i}, i == 0 ? "Draft" : "Inbox", std::nullopt});
    TabBarView view(content, {}, loop);
    view.setSize({800, 28});
    panel->accessibleElements = [&view] { return view.accessibleElements(); };
    ReaderLog reader;
    panel->setContent({});
    EXPECT_EQ(reader.take(), std::vector<std::string>{}) << "the tabs first listed are only noted";
    const auto tab = [&panel](const std::string& name) {
        std::vector<QAccessibleInterface*> all;
        auto* top = dynamic_cast<qt::TopLevelPanel*>(panel.get());
        if (top && top->window()) qt::accessibleDescendants(QAccessible::queryAccessibleInterface(top->window()), all);
        for (QAccessibleInterface* e : all)
            if (e->role() == QAccessible::PageTab && e->text(QAccessible::Name).toStdString() == name) return e;
        return static_cast<QAccessibleInterface*>(nullptr);
    };
    ASSERT_NE(tab("Draft"), nullptr);
    EXPECT_TRUE(tab("Draft")->state().selectable);
    EXPECT_TRUE(tab("Draft")->state().selected);
    EXPECT_FALSE(tab("Inbox")->state().selected);

    content.activeIndex = 1;
    view.update(content);
    panel->setContent({});
    EXPECT_EQ(reader.take(), (std::vector<std::string>{"selected Draft off", "selected Inbox on"}));
    EXPECT_TRUE(tab("Inbox")->state().selected);
    panel->setContent({});
    EXPECT_EQ(reader.take(), std::vector<std::string>{}) << "a frame that changes no selection says nothing";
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

// What the shown pill draws is where its controls take clicks: every pixel of the close glyph closes its
// tab, and every pixel of its icon and (elided) title selects it, at several thicknesses and at one and two
// pixels a point. A glyph drawn off its button, a button smaller than its glyph or a title running into the
// button would put some pixel under the wrong control.
// The bar's material lets what lies behind it through only where the desktop blurs it: elsewhere a busy window
// behind would show sharp through the bar.
TEST(TabBarPainting, TheMaterialIsOpaqueUnlessTheDesktopBlursBehindIt) {
    TabBarContent content;
    content.groupID = Uuid::random();
    content.items.push_back(TabBarItem{{100, 10}, "Window", std::nullopt});
    sim::VirtualRunLoop loop;
    TabBarView view(content, TabBarActions{}, loop);
    view.setSize({600, 28});
    for (const bool blurred : {false, true}) {
        SCOPED_TRACE(blurred ? "blurred behind" : "not blurred");
        QImage image(600, 28, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            paintBar(painter, view, blurred);
        }
        // The bar's own ground, between the last pill and the disband button.
        const int x = static_cast<int>((view.layout().pills.back().maxX() + view.layout().disband.minX()) / 2);
        const int alpha = image.pixelColor(x, 14).alpha();
        if (blurred) EXPECT_LT(alpha, 255) << "the material is opaque over a blur";
        else EXPECT_EQ(alpha, 255) << "what lies behind the bar shows through it";
    }
}

TEST(TabBarPainting, EveryPixelAPillDrawsLiesOverTheControlItBelongsTo) {
    struct Case {
        double thickness;
        double ratio;
    };
    for (const Case k : {Case{28, 1}, Case{28, 2}, Case{60, 2}, Case{14, 2}}) {
        SCOPED_TRACE(::testing::Message() << "thickness " << k.thickness << " at " << k.ratio << " pixels a point");
        std::string last;
        TabBarActions actions;
        actions.onSelect = [&last](int i) { last = "select " + std::to_string(i); };
        actions.onClose = [&last](int i) { last = "close " + std::to_string(i); };
        TabBarContent content;
        content.groupID = Uuid::random();
        content.barThickness = k.thickness;
        for (int i = 0; i < 3; ++i)
            content.items.push_back(
                TabBarItem{{100 + i, static_cast<uint32_t>(10 + i)}, "Window " + std::to_string(i), std::nullopt});
        content.items[0].title = std::string(120, 'W');  // elided to its box
        sim::VirtualRunLoop loop;
        TabBarView view(content, actions, loop);
        view.setSize({1000, k.thickness});
        ASSERT_TRUE(view.layout().titles[0].truncated);

        QImage image(static_cast<int>(1000 * k.ratio), static_cast<int>(k.thickness * k.ratio),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(k.ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            paintBar(painter, view, false);
        }
        // Inside the pill's outline, whose stroke is centred on the pill's edge, and clear of its rounded
        // corners.
        const Rect pill = view.layout().pills[0].insetBy(1.5, TabBarView::kPillCornerRadius);
        // The pill's own fill, in the gap between the title's box and the close button.
        const Rect close = *view.pillCloseButtonRect(0);
        const QColor ground =
            image.pixelColor(static_cast<int>((close.minX() - 3) * k.ratio), static_cast<int>(close.midY() * k.ratio));
        const auto ink = [&](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                       std::abs(c.blue() - ground.blue()) + std::abs(c.alpha() - ground.alpha()) >
                   90;
        };
        const int x0 = static_cast<int>(std::ceil(pill.minX() * k.ratio)), x1 = static_cast<int>(pill.maxX() * k.ratio);
        const int y0 = static_cast<int>(std::ceil(pill.minY() * k.ratio)), y1 = static_cast<int>(pill.maxY() * k.ratio);
        const auto columnHasInk = [&](int x) {
            for (int y = y0; y < y1; ++y)
                if (ink(x, y)) return true;
            return false;
        };
        // The glyph: the rightmost run of columns with ink.
        int glyphRight = x1 - 1;
        while (glyphRight >= x0 && !columnHasInk(glyphRight)) --glyphRight;
        int glyphLeft = glyphRight;
        while (glyphLeft - 1 >= x0 && columnHasInk(glyphLeft - 1)) --glyphLeft;
        ASSERT_GT(glyphRight - glyphLeft, 2) << "the close glyph is drawn";

        int closing = 0, selecting = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y) {
                if (!ink(x, y)) continue;
                const Point at{(x + 0.5) / k.ratio, (y + 0.5) / k.ratio};
                last.clear();
                view.mouseDown(at, at);
                view.mouseUp(at, at);
                const bool glyph = x >= glyphLeft;
                ASSERT_EQ(last, glyph ? "close 0" : "select 0") << "pixel (" << x << ", " << y << ")";
                ++(glyph ? closing : selecting);
            }
        EXPECT_GT(selecting, 0) << "the icon and the title are drawn";
    }
}

}  // namespace
}  // namespace qv::test
