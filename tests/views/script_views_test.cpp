// Scripts with the program's windows: the runner on the Qt host, its `shot`, `ui` and `dump ui` steps, mouse
// steps over a program window, and the same output as headless for scripts that need no view.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "script/program_host.h"
#include "script/script_runner.h"
#include "script/views/qt_script_views.h"
#include "panel/row_drawing.h"
#include "platform/sim/host/qt_panels.h"
#include "qt_test_support.h"
#include "test_paths.h"

namespace qv::test {
namespace {

using nlohmann::json;

// Runs scripts in the test process, with the program's windows or without them, and checks the
// exit status, the JSON lines printed, the error text and the pictures written. Passing
// `app::makeQtScriptViews` is what gives a run its windows; leaving it out makes the run headless.
// Example files run through `runFile`, and scripts built inside a test run through `runForm` or
// `app::runScript` with a small program of the test's own. Tests that click at a point run twice:
// a first run dumps the frames, and a second aims the mouse at a point worked out from them. Tests
// that read a picture change the working directory around the run.
struct RunResult {
    int status = 0;
    std::string out, err;
    // Parses the output one line at a time, so a line has to be a whole JSON document;
    // `json::parse` throws on a blank or broken one. The vector is built anew on each call, so a
    // reference into it lasts only as long as the caller keeps the vector.
    std::vector<json> lines() const {
        std::vector<json> v;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) v.push_back(json::parse(line));
        return v;
    }
};

// Captures both streams in memory and returns them with the status, leaving the judgement to the
// test. `qtApp()` runs first because Qt widgets can't be made before the application object
// exists.
RunResult runFile(const std::string& path, bool views) {
    qtApp();
    std::ostringstream out, err;
    RunResult r;
    // The views factory comes after the program factory in the argument list, so the run with
    // windows has to name both. The headless call names neither.
    r.status = views ? app::runScriptFile(path, out, err, app::makeDefaultProgram, app::makeQtScriptViews)
                     : app::runScriptFile(path, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Two tests change the working directory before they open an example by this path, so
// QV_SOURCE_DIR has to be an absolute path for the script to be found.
std::string example(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/examples/" + name; }

// A program with one panel holding a few controls, for what the real program does not show yet.
class FormProgram final : public app::ProgramHost {
public:
    // Counts clicks of the outer "Gaps" button. The button of the same name inside the "Spacing"
    // group is not connected, so pressing that one leaves the count alone.
    int gapsPressed = 0;
    // These pointers stay null in a headless run. Otherwise the controls belong to `form_` through
    // Qt's parent links, so the pointers must not be deleted here or used after the form is gone.
    QCheckBox* snapping = nullptr;
    QSlider* gap = nullptr;
    QLineEdit* name = nullptr;
    QPushButton* gaps = nullptr;

    void start(app::ScriptWorld& world) override {
        if (!world.services.panels) return;  // headless: no windows of its own
        PanelStyle style;
        style.title = "Form";
        style.ignoresMouseEvents = false;
        panel_ = world.services.panels->makePanel(style);
        // The origin is at the bottom left here, while `dump ui` counts from the top left. On a
        // screen 900 high the top edge lies at 900 - (300 + 200) = 400, which is why the dump test
        // expects [[100,400],[300,200]].
        panel_->setFrame(Rect(100, 300, 300, 200));
        form_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(form_.get());
        gaps = new QPushButton("Gaps");
        snapping = new QCheckBox("Snapping");
        gap = new QSlider(Qt::Horizontal);
        // A slider has no text of its own, so the accessible name is what a script path such as
        // ["Gap"] finds it by. The line edit and the group get one for the same reason, while the
        // buttons and the check box go by their text.
        gap->setAccessibleName("Gap");
        gap->setRange(0, 40);
        name = new QLineEdit;
        name->setAccessibleName("Name");
        auto* group = new QWidget;
        group->setAccessibleName("Spacing");
        auto* inner = new QVBoxLayout(group);
        // A second control with the same name, one level down. It makes the path ["Gaps"]
        // ambiguous, while ["Spacing", "Gaps"] still leads to a single control.
        auto* innerGaps = new QPushButton("Gaps");
        inner->addWidget(innerGaps);
        // The casts give the braced list one element type, which the loop needs to deduce it.
        // `addWidget` also makes each control a child of the form, so the form deletes them.
        for (QWidget* w : {static_cast<QWidget*>(gaps), static_cast<QWidget*>(snapping), static_cast<QWidget*>(gap),
                           static_cast<QWidget*>(name), group})
            layout->addWidget(w);
        // The lambda holds a bare `this`. That holds up because the button dies with `form_`, a
        // member of this object, so the connection can't outlive the counter.
        QObject::connect(gaps, &QPushButton::clicked, [this] { ++gapsPressed; });
        // The reference cast throws `std::bad_cast` if the panel is not a `QtPanel`, so this
        // program can run with windows only on the Qt host.
        dynamic_cast<qt::QtPanel&>(*panel_).setContentWidget(form_.get());
        panel_->orderFront();
    }

private:
    std::unique_ptr<Panel> panel_;
    // Declared after `panel_` and therefore destroyed before it. A QWidget that is destroyed takes
    // itself out of its parent, so a parent that had adopted the form would not delete it a second
    // time.
    std::unique_ptr<QWidget> form_;
};

struct FormRun {
    RunResult run;
};

// Wraps the steps in a script that has no other keys and starts a new `FormProgram` for it, so a
// control set or a click counted in one run never shows in the next. The program lives inside the
// run: a caller sees just the status and the text.
FormRun runForm(const json& steps, bool views = true) {
    qtApp();
    json script = {{"steps", steps}};
    FormRun r;
    std::ostringstream out, err;
    auto factory = [](app::ScriptWorld&) { return std::make_unique<FormProgram>(); };
    r.run.status = views ? app::runScript(script, out, err, factory, app::makeQtScriptViews)
                         : app::runScript(script, out, err, factory);
    r.run.out = out.str();
    r.run.err = err.str();
    return r;
}

TEST(ScriptViews, TheSettingsPanelExampleOpensThePanelTakesAShotAndListsThePanel) {
    const TestFolder own("script-views");
    const auto& dir = own.path();
    // The picture is looked for in the test's own folder, so the run has to happen there. The old
    // directory is put back before the first ASSERT, because a failing ASSERT returns at once and
    // would leave later tests in the wrong place.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const RunResult r = runFile(example("views-settings-panel.json"), true);
    std::filesystem::current_path(cwd);
    ASSERT_EQ(r.status, app::kScriptOk) << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 3u);
    // A closed panel is shown by the key being absent, not by a false value, so the check is for
    // `contains`.
    EXPECT_FALSE(lines[0]["status"].contains("panelOpen"));
    EXPECT_TRUE(lines[0]["status"].contains("lastMenu")) << "the right click opened the menu";
    EXPECT_EQ(lines[1]["status"]["panelOpen"], true);
    const json& ui = lines[2]["ui"];
    ASSERT_EQ(ui.size(), 1u) << lines[2];
    EXPECT_FALSE(ui[0]["window"].get<std::string>().empty());
    EXPECT_GT(ui[0]["frame"][1][0].get<double>(), 100) << "the panel's own frame";
    // The panel's own controls, as a screen reader lists them: each section a group of its title, its row
    // first in it.
    struct Control {
        const char* name;
        const char* role;
    };
    for (const Control& c :
         {Control{"App Icon", "image"}, Control{"Quorvane", "checkBox"}, Control{"Snapping & Tiling", "group"},
          Control{"Gestures", "group"}, Control{"Excluded Apps", "group"}, Control{"Settings", "button"}}) {
        // Points into `lines`, which outlives the loop. The search covers the window's top level
        // and doesn't stop at a hit, so with two items of one name the last would be taken.
        const json* found = nullptr;
        for (const json& item : ui[0]["items"])
            if (item["name"] == c.name) found = &item;
        ASSERT_TRUE(found) << c.name << " in " << ui[0];
        EXPECT_EQ((*found)["role"], c.role) << c.name;
        EXPECT_EQ((*found)["enabled"], true) << c.name;
        // Only the sections go on from here: a group must hold items, and the first of them is a
        // button with the section's own name.
        if (std::string(c.role) != "group") continue;
        ASSERT_TRUE(found->contains("items")) << c.name;
        EXPECT_EQ((*found)["items"][0]["name"], c.name);
        EXPECT_EQ((*found)["items"][0]["role"], "button") << c.name;
    }
    // The table above has already required an item of this name, so this loop can't pass merely by
    // finding nothing.
    for (const json& item : ui[0]["items"])
        if (item["name"] == "Quorvane") {
            EXPECT_EQ(item["checked"], true) << "the program is on";
        }
    // A file that is absent or unreadable loads as a null image. The picture covers at least the
    // width of the 1440 pt screen and may be wider by a margin around it.
    QImage shot(QString::fromStdString((dir / "views-settings-panel.png").string()));
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 1440);
}

TEST(ScriptViews, AScriptWithoutViewsPrintsTheSameWithAndWithoutTheHost) {
    for (const char* name : {"tile-left.json", "status-menu.json", "windows-and-screens.json", "settings.json"}) {
        const RunResult headless = runFile(example(name), false);
        const RunResult hosted = runFile(example(name), true);
        // The status checks come before the comparison, and the check for non-empty output keeps
        // two silent runs from counting as equal. The texts are then compared byte for byte, so
        // even a different key order would fail.
        ASSERT_EQ(headless.status, app::kScriptOk) << name << headless.err;
        EXPECT_EQ(hosted.status, app::kScriptOk) << name << hosted.err;
        EXPECT_FALSE(headless.out.empty()) << name;
        EXPECT_EQ(hosted.out, headless.out) << name;
    }
}

// A program with one panel that draws itself: two pull-down rows as the panel's kit sets their values, one
// short enough to show whole and one the row elides.
class MenuRowsProgram final : public app::ProgramHost {
public:
    // Used both for drawing and for the accessible node, so the elided text and the value in the
    // dump come from one string. Being static, it can be read in the lambda below without a
    // capture.
    static constexpr const char* kLong = "Maximieren, dann auf den nächsten Bildschirm verschieben und zentrieren";

    void start(app::ScriptWorld& world) override {
        if (!world.services.panels) return;
        PanelStyle style;
        style.title = "Rows";
        style.ignoresMouseEvents = false;
        panel_ = world.services.panels->makePanel(style);
        panel_->setFrame(Rect(100, 300, 300, 80));
        DisplayList content;
        // Two rows of 40 at y = 0 and y = 40 fill the panel's height of 80. The nodes below repeat
        // the same rectangles, so the two loops have to change together.
        for (int i = 0; i < 2; ++i) {
            const std::string value = i == 0 ? "Maximieren" : kLong;
            panel::drawMenuTrailing(content, Rect(0, 40.0 * i, 300, 40), value, panel::ThemeEnvironment{}, 1);
        }
        panel_->setContent(std::move(content));
        // The rows are painted, not built from widgets, so these nodes are what gives `dump ui`
        // their names and values. The lambda captures nothing and makes the list afresh on each
        // call.
        panel_->accessibleElements = [] {
            std::vector<AccessibleNode> nodes;
            for (int i = 0; i < 2; ++i) {
                AccessibleNode n;
                n.role = "popUpButton";
                n.name = i == 0 ? "Double-click" : "Drag to top";
                n.value = i == 0 ? "Maximieren" : kLong;
                // Asks the panel's kit whether the row elides the value instead of setting a flag
                // by hand. The value has to be assigned first, since it is dereferenced here.
                n.truncated = panel::menuValueTruncated(*n.value);
                n.frame = Rect(0, 40.0 * i, 300, 40);
                nodes.push_back(std::move(n));
            }
            return nodes;
        };
        panel_->orderFront();
    }

private:
    std::unique_ptr<Panel> panel_;
};

// `dump ui` marks the element whose text its layout elided, and only that one.
TEST(ScriptViews, TheDumpMarksAnElidedValueTruncated) {
    qtApp();
    std::ostringstream out, err;
    const json script = {{"steps", json::array({json{{"do", "dump"}, {"what", "ui"}}})}};
    const int status = app::runScript(
        script, out, err, [](app::ScriptWorld&) { return std::make_unique<MenuRowsProgram>(); },
        app::makeQtScriptViews);
    ASSERT_EQ(status, app::kScriptOk) << err.str();
    // The whole output can be parsed as one document because the script has a single step that
    // prints.
    const json ui = json::parse(out.str())["ui"];
    std::map<std::string, json> items;
    for (const json& window : ui)
        if (window.contains("items"))
            for (const json& item : window["items"]) items[item["name"].get<std::string>()] = item;
    // Both names must be present before they are looked up: `operator[]` on the map would add a
    // null entry for an unknown name, and the last check, that "truncated" is absent, would then
    // pass on that null.
    ASSERT_TRUE(items.count("Drag to top")) << ui;
    ASSERT_TRUE(items.count("Double-click")) << ui;
    EXPECT_EQ(items["Drag to top"]["truncated"], true);
    EXPECT_EQ(items["Drag to top"]["value"], MenuRowsProgram::kLong) << "the value is the whole text";
    EXPECT_FALSE(items["Double-click"].contains("truncated"));
}

TEST(ScriptViews, ViewStepsStopAHeadlessRun) {
    for (const json& step :
         {json{{"do", "shot"}, {"file", "x.png"}}, json{{"do", "ui"}, {"path", {"Gaps"}}, {"press", true}},
          json{{"do", "dump"}, {"what", "ui"}}}) {
        // One run for each step, because the first refused step ends its script and the ones after
        // it would go untested.
        const FormRun r = runForm(json::array({step}), false);
        EXPECT_EQ(r.run.status, app::kScriptInvalid) << step;
        EXPECT_NE(r.run.err.find("needs the program's windows: run without --headless"), std::string::npos)
            << r.run.err;
    }
}

TEST(ScriptViews, APathMatchingNothingOrSeveralControlsStopsTheRunNamingTheElement) {
    struct Case {
        json path;
        std::string message;
    };
    // The path is matched from left to right and the message names the element where it stops. In
    // the third case that is "Nowhere", although controls named "Gaps" exist. The first case
    // counts 2 because the search also goes into the "Spacing" group.
    for (const Case& c : {Case{{"Gaps"}, "\"Gaps\" matches 2 controls"},
                          Case{{"Spacing", "Margins"}, "no control named \"Margins\" in \"Spacing\""},
                          Case{{"Nowhere", "Gaps"}, "no control named \"Nowhere\""}}) {
        const FormRun r = runForm(json::array({{{"do", "ui"}, {"path", c.path}, {"press", true}}}));
        EXPECT_EQ(r.run.status, app::kScriptInvalid) << c.path;
        EXPECT_NE(r.run.err.find("steps[0] (ui): " + c.message), std::string::npos) << r.run.err;
    }
    // Narrowed by the group it is in, the same name is one control.
    const FormRun ok = runForm(json::array({{{"do", "ui"}, {"path", {"Spacing", "Gaps"}}, {"press", true}}}));
    EXPECT_EQ(ok.run.status, app::kScriptOk) << ok.run.err;
}

TEST(ScriptViews, UiStepsPressSetAndTypeAndTheDumpShowsTheResult) {
    // The first path starts with the window's title and the others with the control itself; both
    // forms are accepted. Typing "Desk" and then the key "a" with shift leaves "DeskA" in the
    // field, so the key adds to the text already there.
    const FormRun r = runForm(json::parse(R"([
        {"do": "ui", "path": ["Form", "Snapping"], "set": true},
        {"do": "ui", "path": ["Gap"], "set": 12},
        {"do": "ui", "path": ["Name"], "type": "Desk"},
        {"do": "ui", "path": ["Name"], "key": "a", "modifiers": ["shift"]},
        {"do": "dump", "what": "ui"}
    ])"));
    ASSERT_EQ(r.run.status, app::kScriptOk) << r.run.err;
    // The steps before the dump print nothing, so its line is the first. The value is copied
    // because `lines()` returns a temporary that is gone after this statement.
    const json ui = r.run.lines().at(0)["ui"];
    ASSERT_EQ(ui.size(), 1u);
    EXPECT_EQ(ui[0]["window"], "Form");
    EXPECT_EQ(ui[0]["frame"], json::parse("[[100,400],[300,200]]")) << "the panel's frame, flipped to the top-left";
    // Looks at the window's top level only, so "Gaps" gives the outer button and not the one
    // inside "Spacing". For an unknown name it records a failure and returns null, on which the
    // later lookups compare unequal instead of crashing.
    auto item = [&](const std::string& name) {
        for (const json& i : ui[0]["items"])
            if (i["name"] == name) return i;
        ADD_FAILURE() << "no item " << name << " in " << ui;
        return json();
    };
    EXPECT_EQ(item("Snapping")["role"], "checkBox");
    EXPECT_EQ(item("Snapping")["checked"], true);
    EXPECT_EQ(item("Gap")["role"], "slider");
    EXPECT_EQ(item("Gap")["value"], 12);
    EXPECT_EQ(item("Name")["role"], "textField");
    EXPECT_EQ(item("Name")["value"], "DeskA");
    EXPECT_EQ(item("Spacing")["items"][0]["name"], "Gaps");
    EXPECT_EQ(item("Gaps")["role"], "button");
    const json frame = item("Gaps")["frame"];
    EXPECT_GE(frame[0][0].get<double>(), 100);
    EXPECT_GE(frame[0][1].get<double>(), 400);
}

TEST(ScriptViews, AClickOfAMouseStepOverAProgramWindowReachesItsControl) {
    // Where the first button sits, from the tree; then a click there through the event tap path.
    const FormRun where = runForm(json::parse(R"([{"do": "dump", "what": "ui"}])"));
    ASSERT_EQ(where.run.status, app::kScriptOk) << where.run.err;
    json gaps;
    // Kept in a variable because the loop below walks a reference into it; a temporary would be
    // destroyed before the first pass.
    const auto lines = where.run.lines();
    for (const json& i : lines.at(0)["ui"][0]["items"])
        if (i["name"] == "Gaps") gaps = i;
    ASSERT_FALSE(gaps.is_null());
    // A frame is [[x, y], [width, height]], so the middle is x + width / 2 and y + height / 2,
    // already in the coordinates a mouse step takes.
    const double x = gaps["frame"][0][0].get<double>() + gaps["frame"][1][0].get<double>() / 2;
    const double y = gaps["frame"][0][1].get<double>() + gaps["frame"][1][1].get<double>() / 2;
    const json at = {x, y};
    // Starts at -1 so that a run whose `stop` was never called can be told from one in which no
    // click arrived, which would give 0.
    int pressed = -1;
    {
        qtApp();
        std::ostringstream out, err;
        json script = {{"steps", json::array({{{"do", "mouse"}, {"event", "leftDown"}, {"at", at}},
                                              {{"do", "mouse"}, {"event", "leftUp"}, {"at", at}}})}};
        const int status = app::runScript(
            script, out, err,
            [&](app::ScriptWorld&) {
                auto p = std::make_unique<FormProgram>();
                // The run owns the program, so its counter can't be read afterwards. This wrapper
                // passes `start` on and copies the count out in `stop`, while the inner program is
                // still alive.
                struct Report : app::ProgramHost {
                    std::unique_ptr<FormProgram> inner;
                    int* pressed;
                    void start(app::ScriptWorld& w) override { inner->start(w); }
                    void stop() override { *pressed = inner->gapsPressed; }
                };
                auto r = std::make_unique<Report>();
                r->inner = std::move(p);
                r->pressed = &pressed;
                return r;
            },
            app::makeQtScriptViews);
        ASSERT_EQ(status, app::kScriptOk) << err.str();
    }
    // Exactly one: a press and release that got lost would give 0, and one delivered twice would
    // give 2.
    EXPECT_EQ(pressed, 1);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A throw held in mid-flight: the picture shows the white origin dot on the pointer's start and the
// preview over the right half; the release then gives the window that half.
TEST(ScriptViews, AClickOnAProgramWindowWhereNoControlTakesItEndsThere) {
    // The form's own margin, which takes no press: the press must not come back to the desktop window and
    // through the simulated desktop to the panel again.
    const FormRun where = runForm(json::parse(R"([{"do": "dump", "what": "ui"}])"));
    ASSERT_EQ(where.run.status, app::kScriptOk) << where.run.err;
    const json frame = where.run.lines().at(0)["ui"][0]["frame"];
    // Three points in from the bottom right corner. For the frame [[100,400],[300,200]] that is
    // (397, 597), in the form's margin and off the controls.
    const json at = {frame[0][0].get<double>() + frame[1][0].get<double>() - 3,
                     frame[0][1].get<double>() + frame[1][1].get<double>() - 3};
    const FormRun click = runForm({{{"do", "mouse"}, {"event", "leftDown"}, {"at", at}},
                                   {{"do", "mouse"}, {"event", "leftUp"}, {"at", at}},
                                   {{"do", "dump"}, {"what", "ui"}}});
    // The dump comes after the click, so an OK status and a listed "Form" window show that the run
    // got past the click and the panel is still there.
    ASSERT_EQ(click.run.status, app::kScriptOk) << click.run.err;
    EXPECT_EQ(click.run.lines().at(0)["ui"][0]["window"], "Form");
}

TEST(ScriptViews, AShotInTheMiddleOfAThrowShowsTheMarkerAndThePreview) {
    const TestFolder own("throw-shot");
    const auto& dir = own.path();
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const RunResult r = runFile(example("views-throw-to-zone.json"), true);
    std::filesystem::current_path(cwd);
    ASSERT_EQ(r.status, app::kScriptOk) << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The right half of a 1440 by 900 screen: x and width are 1440 / 2 = 720, and the height is
    // the 875 left below the top 25.
    EXPECT_EQ(lines[0]["windows"][0]["frame"], json::parse("[[720,25],[720,875]]"));

    QImage shot(QString::fromStdString((dir / "views-throw-to-zone.png").string()));
    ASSERT_FALSE(shot.isNull());
    // The desktop window frames the one screen with an even margin.
    const int mx = (shot.width() - 1440) / 2, my = (shot.height() - 900) / 2;
    // The points below are screen coordinates plus this margin, at one pixel to the point. A
    // picture clearly smaller than the screen gives a negative margin, and the test stops before
    // it reads a wrong pixel.
    ASSERT_GE(mx, 0);
    ASSERT_GE(my, 0);
    // The dot's middle, on the throw's origin (500, 400), is white.
    const QColor dot = shot.pixelColor(mx + 500, my + 400);
    EXPECT_GT(dot.red(), 230);
    EXPECT_GT(dot.green(), 230);
    EXPECT_GT(dot.blue(), 230);
    // 30 pt to its side the window shows through: no dot there.
    const QColor beside = shot.pixelColor(mx + 470, my + 400);
    EXPECT_FALSE(beside.red() > 230 && beside.green() > 230 && beside.blue() > 230);
    // Inside the previewed right half, below the window, the light overlay brightens the dark desktop; just
    // left of the preview's edge the desktop shows bare.
    const QColor inPreview = shot.pixelColor(mx + 760, my + 800);
    const QColor bare = shot.pixelColor(mx + 680, my + 800);
    EXPECT_GT(inPreview.lightness(), bare.lightness() + 40);
}

}  // namespace
}  // namespace qv::test
