// The example scripts that drive the program's own windows by name: the layout picker's ring and preview,
// the settings panel's accordion (sections, the header's switch, scrolling, appearance, Escape), a long
// section's scroll indicator, the panel's sliders and keyboard (a context menu by the Menu key too), and the game behind the logo. Each runs as `quorvane --script` runs it, in a folder of its own
// (under QV_SCREENSHOT_DIR, when set, its pictures stay for a look).

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "example_run.h"

namespace qv::test {
namespace {

using nlohmann::json;

// The element of a dump's window (or of an element's items) with that name, at any depth.
const json* findExampleItem(const json& items, const std::string& name) {
    for (const json& i : items) {
        if (i.value("name", "") == name) return &i;
        if (i.contains("items"))
            if (const json* inner = findExampleItem(i["items"], name)) return inner;
    }
    return nullptr;
}

const json* findWindow(const json& ui, const std::string& name) {
    for (const json& w : ui)
        if (w["window"] == name) return &w;
    return nullptr;
}

// The mean brightness (0…255) of a rectangle of a shot given in accessibility points; shots draw one point per
// pixel with the desktop window's 12-pixel frame around the screens.
double brightness(const QImage& image, int x, int y, int width, int height) {
    double sum = 0;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) sum += qGray(image.pixel(12 + x + i, 12 + y + j));
    return sum / (width * height);
}

TEST(ViewExamples, TheLayoutPickerNamesItsItemsAndSlotsAndAPressByNameLaysOutThatDisplay) {
    const ExampleRun r = runExample("views-layout-picker.json");
    ASSERT_EQ(r.status, app::kScriptOk) << r.err;
    ASSERT_EQ(r.lines.size(), 3u);
    const json& ui = r.lines[0]["ui"];
    const json* ring = findWindow(ui, "Layout Picker");
    ASSERT_TRUE(ring) << ui;
    EXPECT_EQ((*ring)["items"].size(), 9u) << "the nine default favourites";
    for (const char* name : {"Auto", "2 Columns", "2 Rows", "3 Columns", "4 Grid"}) {
        const json* item = findExampleItem((*ring)["items"], name);
        ASSERT_TRUE(item) << name;
        EXPECT_EQ((*item)["role"], "button") << name;
    }
    // The ring opened at the pointer on the second display: its items lie there.
    const json& top = *findExampleItem((*ring)["items"], "Auto");
    EXPECT_EQ(top["frame"], json::parse("[[1980,332],[40,40]]"));
    const json* preview = findWindow(ui, "Layout Preview");
    ASSERT_TRUE(preview) << "hovering the top item shows the preview";
    ASSERT_EQ((*preview)["items"].size(), 2u);
    EXPECT_EQ((*preview)["items"][0]["name"], "Browser");
    EXPECT_EQ((*preview)["items"][0]["role"], "image");
    EXPECT_EQ((*preview)["items"][1]["name"], "Viewer");

    EXPECT_FALSE(r.lines[1]["status"].contains("layoutPickerOpen")) << "the press closed the picker";
    std::map<std::string, json> frames;
    for (const json& w : r.lines[2]["windows"]) frames[w["title"]] = w["frame"];
    EXPECT_EQ(frames["Start"], json::parse("[[1440,125],[1280,387.5]]"));
    EXPECT_EQ(frames["Photo"], json::parse("[[1440,512.5],[1280,387.5]]"));
    EXPECT_EQ(frames["Draft"], json::parse("[[100,100],[800,600]]")) << "the other display is left alone";
    const QImage shot = r.shot("views-layout-picker.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 2720);
}

TEST(ViewExamples, TheSettingsPanelOpensSectionsFlipsTheSwitchScrollsAndClosesWithEscape) {
    const ExampleRun r = runExample("views-settings-accordion.json");
    ASSERT_EQ(r.status, app::kScriptOk) << r.err;
    ASSERT_EQ(r.lines.size(), 8u);
    const auto status = [&](size_t i) { return r.lines[i]["status"]; };
    EXPECT_EQ(status(0)["panelSection"], "snapping");
    EXPECT_EQ(status(1)["panelOpen"], true);
    EXPECT_EQ(status(1)["panelSection"], nullptr) << "its row closed the open section";
    EXPECT_EQ(status(2)["panelSection"], "gestures");
    EXPECT_EQ(status(3)["enabled"], false);
    EXPECT_EQ(status(3)["icon"], "disabled");
    EXPECT_EQ(status(4)["enabled"], true);
    EXPECT_EQ(status(4)["icon"], "enabled");

    // Window Actions with Size & Position open is taller than the chamber: scrolled to its end.
    const json& ui = r.lines[5]["ui"];
    ASSERT_EQ(ui.size(), 1u);
    const json* section = findExampleItem(ui[0]["items"], "Window Actions");
    ASSERT_TRUE(section);
    const json* bar = findExampleItem((*section)["items"], "Scroll Bar");
    ASSERT_TRUE(bar) << *section;
    EXPECT_EQ((*bar)["role"], "scrollBar");
    ASSERT_TRUE((*bar)["value"].is_number());
    EXPECT_GT((*bar)["value"].get<double>(), 0);
    const double chamberTop = (*bar)["frame"][0][1], chamberBottom = chamberTop + (*bar)["frame"][1][1].get<double>();
    const json* last = findExampleItem((*section)["items"], "Display");
    ASSERT_TRUE(last);
    EXPECT_LE((*last)["frame"][0][1].get<double>() + (*last)["frame"][1][1].get<double>(), chamberBottom)
        << "the last row is in view";
    const json* first = findExampleItem((*section)["items"], "Size & Position");
    ASSERT_TRUE(first);
    EXPECT_LT((*first)["frame"][1][1].get<double>(), 28) << "the first row is partly scrolled away";
    EXPECT_EQ((*first)["frame"][0][1].get<double>(), chamberTop);

    EXPECT_FALSE(status(6).contains("panelOpen")) << "Escape";
    EXPECT_FALSE(status(7).contains("panelOpen")) << "Escape during the opening";

    // The card's area: the desktop before, half faded in a twentieth of a second after the click, then
    // the settled card, light and dark.
    const QImage closed = r.shot("accordion-closed.png"), opening = r.shot("accordion-opening-light.png"),
                 light = r.shot("accordion-snapping-light.png"), dark = r.shot("accordion-snapping-dark.png"),
                 openingDark = r.shot("accordion-opening-dark.png");
    for (const QImage* image : {&closed, &opening, &light, &dark, &openingDark}) ASSERT_FALSE(image->isNull());
    const auto card = [](const QImage& image) { return brightness(image, 1160, 160, 200, 300); };
    EXPECT_GT(card(opening), card(closed) + 20);
    EXPECT_LT(card(opening), card(light) - 20);
    EXPECT_LT(card(dark), card(light) - 100);
    EXPECT_NE(card(openingDark), card(dark));
    EXPECT_EQ(brightness(opening, 200, 760, 50, 50), brightness(closed, 200, 760, 50, 50)) << "the desktop beside it";
}

TEST(ViewExamples, ALongSectionShowsItsScrollBarAndScrollsAHiddenControlIntoViewBeforeActing) {
    const ExampleRun r = runExample("views-settings-scroller.json");
    ASSERT_EQ(r.status, app::kScriptOk) << r.err;
    ASSERT_EQ(r.lines.size(), 5u);
    const auto section = [&](size_t i) -> const json& {
        const json& ui = r.lines[i]["ui"];
        const json* s = ui.empty() ? nullptr : findExampleItem(ui[0]["items"], "Tab Groups");
        static const json none = json::object();
        return s ? *s : none;
    };
    const auto item = [&](size_t i, const std::string& name) {
        const json* found = section(i).contains("items") ? findExampleItem(section(i)["items"], name) : nullptr;
        return found ? *found : json();
    };
    const auto top = [](const json& e) { return e["frame"][0][1].get<double>(); };
    const auto height = [](const json& e) { return e["frame"][1][1].get<double>(); };
    const auto offset = [&](size_t i) { return item(i, "Scroll Bar")["value"].get<double>(); };

    // Opened at the top of its content, with Tab Shortcuts below what shows.
    const json bar = item(0, "Scroll Bar");
    ASSERT_TRUE(bar.is_object()) << section(0);
    EXPECT_EQ(bar["role"], "scrollBar");
    EXPECT_EQ(offset(0), 0);
    const double chamberTop = top(bar), chamberBottom = top(bar) + height(bar);
    ASSERT_TRUE(item(0, "Tab Shortcuts").is_object());
    EXPECT_EQ(height(item(0, "Tab Shortcuts")), 0) << "out of sight";
    EXPECT_FALSE(item(0, "Next Tab").is_object()) << "its group is closed";

    // Pressed: scrolled just far enough to show it whole at the bottom, then opened.
    const json shortcuts = item(1, "Tab Shortcuts");
    EXPECT_GT(offset(1), 0);
    EXPECT_EQ(height(shortcuts), 28);
    EXPECT_EQ(top(shortcuts) + height(shortcuts), chamberBottom);
    EXPECT_TRUE(item(1, "Next Tab").is_object()) << "the press opened the group";
    EXPECT_EQ(height(item(1, "Enable Tab Groups")), 0) << "scrolled away at the top";

    // Switched off while scrolled away above: back at the top of the chamber first.
    const json autoTab = item(2, "Auto-Tab on Overlap");
    EXPECT_EQ(autoTab["checked"], false);
    EXPECT_EQ(top(autoTab), chamberTop);
    EXPECT_EQ(height(autoTab), 28);
    EXPECT_LT(offset(2), offset(1));
    EXPECT_EQ(r.lines[3]["settings"]["autoTabOnOverlap"], false);

    // A click low on the indicator's track paged down.
    EXPECT_GT(offset(4), offset(2));

    // The indicator shows under the pointer, and is gone once the pointer has left and the fade has run.
    const QImage shown = r.shot("scroller-dark.png"), faded = r.shot("scroller-faded-dark.png");
    ASSERT_FALSE(shown.isNull());
    ASSERT_FALSE(faded.isNull());
    const int stripX = static_cast<int>(bar["frame"][0][0].get<double>()), stripY = static_cast<int>(chamberTop);
    const double lit = brightness(shown, stripX + 2, stripY, 8, static_cast<int>(chamberBottom - chamberTop));
    const double dark = brightness(faded, stripX + 2, stripY, 8, static_cast<int>(chamberBottom - chamberTop));
    EXPECT_GT(lit, dark + 10) << "a light knob and track on the dark panel";
    EXPECT_NEAR(brightness(shown, stripX - 120, stripY, 60, 100), brightness(faded, stripX - 120, stripY, 60, 100), 1)
        << "the content beside it is the same";
}

TEST(ViewExamples, FiveLogoPressesOpenTheGameASeededGameClearsALineAndEscapeClosesIt) {
    const ExampleRun r = runExample("views-tilefall.json");
    ASSERT_EQ(r.status, app::kScriptOk) << r.err;
    ASSERT_EQ(r.lines.size(), 5u);
    EXPECT_EQ(r.lines[0]["status"]["tilefall"], json::parse(R"({"phase":"playing","score":0,"lines":0,"level":1})"));
    EXPECT_FALSE(r.lines[0]["status"].contains("panelOpen")) << "the game closed the settings panel";
    const json& game = r.lines[1]["status"]["tilefall"];
    EXPECT_EQ(game["lines"], 1);
    EXPECT_EQ(game["level"], 1);
    // 100 for the single line at level 1, and two points a row for each hard drop.
    EXPECT_EQ(game["score"], 208);
    const json* window = findWindow(r.lines[2]["ui"], "Tilefall");
    ASSERT_TRUE(window) << r.lines[2];
    const json& items = (*window)["items"];
    struct Counter {
        const char* name;
        const char* value;
    };
    for (const Counter& c : {Counter{"Score", "208"}, Counter{"Lines", "1"}, Counter{"Level", "1"}}) {
        const json* item = findExampleItem(items, c.name);
        ASSERT_TRUE(item) << c.name;
        EXPECT_EQ((*item)["role"], "staticText");
        EXPECT_EQ((*item)["value"], c.value) << c.name;
    }
    const json* close = findExampleItem(items, "Close");
    ASSERT_TRUE(close);
    EXPECT_EQ((*close)["role"], "button");
    EXPECT_FALSE(r.lines[3]["status"].contains("tilefall")) << "Escape closed the game";
    EXPECT_EQ(r.lines[4]["ui"], json::array());
    EXPECT_FALSE(r.shot("views-tilefall-new.png").isNull());
    EXPECT_FALSE(r.shot("views-tilefall-cleared.png").isNull());
}

TEST(ViewExamples, APickerOpensItsMenuByPressTakesAChoiceAndTakesATitleAsItsValue) {
    const ExampleRun r = runExample("views-settings-menus.json");
    ASSERT_EQ(r.status, app::kScriptOk) << r.err;
    ASSERT_EQ(r.lines.size(), 3u);
    const json& ui = r.lines[0]["ui"];
    const json* window = findWindow(ui, "Quorvane Settings");
    ASSERT_TRUE(window) << ui;
    const json* picker = findExampleItem((*window)["items"], "Appearance");
    ASSERT_TRUE(picker);
    EXPECT_EQ((*picker)["role"], "popUpButton");
    ASSERT_TRUE(picker->contains("items"));
    ASSERT_EQ((*picker)["items"].size(), 1u) << "the open menu stands in for the closed choices";
    const json& menu = (*picker)["items"][0];
    EXPECT_EQ(menu["role"], "menu");
    EXPECT_EQ(menu["name"], "Appearance");
    std::vector<std::string> names;
    for (const json& item : menu["items"]) {
        EXPECT_EQ(item["role"], "menuItem");
        EXPECT_GT(item["frame"][1][1].get<double>(), 0) << item;
        names.push_back(item["name"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"System", "Light", "Dark"}));
    const double rowBottom = (*picker)["frame"][0][1].get<double>() + (*picker)["frame"][1][1].get<double>();
    EXPECT_GE(menu["frame"][0][1].get<double>(), rowBottom - 1) << "under its row";
    // The picture shows it: the menu's light background over the panel.
    const QImage open = r.shot("menus-appearance-open.png");
    ASSERT_FALSE(open.isNull());
    const json& f = menu["frame"];
    EXPECT_GT(brightness(open, f[0][0].get<int>() + 4, f[0][1].get<int>() + 2, f[1][0].get<int>() - 8, 3), 200);

    const json& status = r.lines[1]["status"];
    ASSERT_TRUE(status.contains("lastMenu"));
    EXPECT_EQ(status["lastMenu"][2]["title"], "Dark");
    EXPECT_EQ(r.lines[2]["defaults"]["appearanceMode"], "dark");
    EXPECT_EQ(r.lines[2]["defaults"]["appLanguage"], "de") << "a picker takes a choice's title as its value";
}

// The mean of the blue channel less the red one over a rectangle of a shot, as `brightness` takes it: high
// where the accent (blue) fills it.
double blueness(const QImage& image, int x, int y, int width, int height) {
    double sum = 0;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const QRgb c = image.pixel(12 + x + i, 12 + y + j);
            sum += qBlue(c) - qRed(c);
        }
    return sum / (width * height);
}

TEST(ViewExamples, TheSettingsPanelBySliderDragsAndTheKeyboard) {
    const ExampleRun r = runExample("views-settings-keyboard.json");
    ASSERT_EQ(r.status, app::kScriptOk) << r.err;
    ASSERT_EQ(r.lines.size(), 7u);
    EXPECT_EQ(r.lines[0]["settings"]["innerGap"], 10) << "the knob dragged to the middle of its track";
    EXPECT_EQ(r.lines[1]["settings"]["innerGap"], 6) << "dragged on out of the panel: its lowest";
    EXPECT_EQ(r.lines[2]["settings"]["innerGap"], 8) << "the right arrow: one step";
    EXPECT_EQ(r.lines[2]["settings"]["outerGap"], 14) << "Tab, then End on the next slider";
    EXPECT_FALSE(r.shot("keyboard-slider-dragged.png").isNull());
    EXPECT_FALSE(r.shot("keyboard-focus-ring.png").isNull());
    // The Menu key on the row Tab reached: its menu, listed under the row, right under it, the one item
    // highlighted in the picture.
    {
        const json* settings = findWindow(r.lines[3]["ui"], "Quorvane Settings");
        ASSERT_TRUE(settings);
        // The row stands beside its shortcut's chip in a group of its name.
        const json* group = findExampleItem((*settings)["items"], "Center Window");
        ASSERT_TRUE(group && group->contains("items"));
        const json* row = &(*group)["items"][0];
        EXPECT_EQ((*row)["role"], "button");
        ASSERT_TRUE(row->contains("items"));
        const json* menu = nullptr;
        for (const json& i : (*row)["items"])
            if (i["role"] == "menu") menu = &i;
        ASSERT_TRUE(menu) << *row;
        EXPECT_EQ((*menu)["name"], "Center Window");
        const json& rf = (*row)["frame"];
        const json& mf = (*menu)["frame"];
        EXPECT_EQ(mf[0][0], rf[0][0]) << "from the row's leading edge";
        // Under the row, a small gap apart that keeps the row's focus ring in sight.
        const double gap = mf[0][1].get<double>() - (rf[0][1].get<double>() + rf[1][1].get<double>());
        EXPECT_GE(gap, 1) << "under the row";
        EXPECT_LE(gap, 4) << "under the row";
        ASSERT_EQ((*menu)["items"].size(), 1u);
        const QImage shot = r.shot("keyboard-context-menu.png");
        ASSERT_FALSE(shot.isNull());
        const json& item = (*menu)["items"][0];
        EXPECT_EQ(item["name"], "Clear Shortcut");
        const json& f = item["frame"];
        EXPECT_GT(blueness(shot, f[0][0].get<int>() + 10, f[0][1].get<int>() + 4, f[1][0].get<int>() - 20, 3), 100);
    }
    // Escape, then Shift-F10 and Return: the shortcut is cleared.
    ASSERT_TRUE(r.lines[4]["defaults"].contains("keyboardShortcuts"));
    EXPECT_FALSE(r.lines[4]["defaults"]["keyboardShortcuts"].contains("centerWindow"));
    EXPECT_TRUE(r.lines[4]["defaults"]["keyboardShortcuts"].contains("maximizeRestore")) << "that one alone";
    // The item the arrows reached is drawn highlighted, and only it.
    const json* window = findWindow(r.lines[5]["ui"], "Quorvane Settings");
    ASSERT_TRUE(window);
    const json* deutsch = findExampleItem((*window)["items"], "Deutsch");
    const json* english = findExampleItem((*window)["items"], "English");
    ASSERT_TRUE(deutsch && english);
    const QImage menu = r.shot("keyboard-menu-highlight.png");
    ASSERT_FALSE(menu.isNull());
    const auto middleBlue = [&menu](const json& item) {
        const json& f = item["frame"];
        return blueness(menu, f[0][0].get<int>() + 10, f[0][1].get<int>() + 4, f[1][0].get<int>() - 20, 3);
    };
    EXPECT_GT(middleBlue(*deutsch), 100);
    EXPECT_LT(middleBlue(*english), 20);
    EXPECT_EQ(r.lines[6]["defaults"]["appLanguage"], "de") << "Return took it";
}

}  // namespace
}  // namespace qv::test
