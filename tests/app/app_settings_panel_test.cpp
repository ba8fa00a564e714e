// The settings panel's own controls as the program runs them: sections opened from their rows, the
// program's switch, the gear, the logo's taps, the permission button, and the counts on the rows.

#include "app_test_support.h"
#include "app/settings_panel.h"
#include "script/script_runner.h"
#include "settings/localization.h"
#include "tilefall/tilefall_window.h"
#include "test_paths.h"

#include <sstream>

namespace qv::apptest {
namespace {

// A started program with one window, plus helpers that find the panel's elements by name and work
// them. The logo hook captures this object, so it must not be moved.
struct SettingsPanelWorld {
    AppWorld w;
    // Counts the calls of the logo hook set below. The tests that need the real game use a plain
    // AppWorld, which leaves that hook alone.
    int logoSecrets = 0;

    SettingsPanelWorld() {
        w.addWindow(Rect(100, 100, 800, 600), "A");
        w.startAndSettle();
        // The hook is set after the start because the program object has to exist first.
        w.program->onLogoSecret = [this](std::optional<Rect>) { ++logoSecrets; };
    }
    void open() { w.openSettingsPanel(); }
    app::SettingsPanelController& controller() { return w.settingsPanel(); }
    // Fetched anew on each call, since choosing another language replaces the view and a kept
    // reference would go stale.
    panel::PanelView& view() { return controller().view(); }
    // Returns a copy of the element with this name, or nothing. A name is expected once: with two
    // matches the test fails and the later one is returned, so names shared by several elements
    // need their own search.
    std::optional<panel::PanelElement> element(const std::string& name) {
        std::optional<panel::PanelElement> found;
        for (const auto& e : view().elements())
            if (e.name == name) {
                EXPECT_FALSE(found) << "two elements named " << name;
                found = e;
            }
        return found;
    }
    // Runs the element's own handler without going through the mouse, so it works wherever the
    // element lies. The half second afterwards gives animations time to finish.
    void press(const std::string& name) {
        const auto e = element(name);
        ASSERT_TRUE(e && e->press) << name;
        e->press();
        w.loop.advance(0.5);
    }
    // A click through the desktop on an element of the shown panel.
    void click(const std::string& name) {
        const auto e = element(name);
        ASSERT_TRUE(e) << name;
        const sim::SimPanel* shown = w.shownPanel("popoverPanel");
        ASSERT_NE(shown, nullptr);
        // The panel's frame is in screen coordinates while the mouse takes accessibility
        // coordinates, so the frame is converted first.
        const Rect ax = ScreenSpace::of(w.desktop.screens()).toAccessibility(ScreenRect(shown->frame())).rect;
        // Element frames start 12 points right of and 8 below the panel's top left corner. With
        // the panel at (500, 30), an element centred on (40, 20) is clicked at (552, 58).
        const Point at{ax.minX() + 12 + e->frame.midX(), ax.minY() + 8 + e->frame.midY()};
        w.desktop.mouse(EventType::leftMouseDown, at);
        w.desktop.mouse(EventType::leftMouseUp, at);
        w.loop.advance(0.5);
    }
};

// Besides the seven rows, the list of titles holds the program's switch and the gear.
TEST(SettingsPanel, OpensWithSnappingAndTheSevenRowsAndSizesToItsCard) {
    SettingsPanelWorld p;
    p.open();
    EXPECT_EQ(p.view().root().openSection(), panel::PopoverSection::snapping);
    for (const char* title : {"Snapping & Tiling", "Window Actions", "Gestures", "Layouts", "Workspaces", "Tab Groups",
                              "Excluded Apps", "Quorvane", "Settings"})
        EXPECT_TRUE(p.element(title)) << title;
    const sim::SimPanel* shown = p.w.shownPanel("popoverPanel");
    ASSERT_NE(shown, nullptr);
    // The card's height depends on the time it is asked for, so it is read at the loop's present
    // time to match the frame on screen.
    const double now = p.w.loop.mediaTime();
    EXPECT_EQ(shown->frame().height(), p.view().cardHeight(now) + 24);
    EXPECT_EQ(shown->frame().width(), 308);
    EXPECT_FALSE(shown->content().empty());
}

TEST(SettingsPanel, RowsClickedOnTheScreenOpenAndCloseSections) {
    SettingsPanelWorld p;
    p.open();
    // Snapping & Tiling is open at first, so this click closes it, and the height read afterwards
    // is the panel with no section open.
    const double closedHeight = [&] {
        p.click("Snapping & Tiling");
        return p.w.shownPanel("popoverPanel")->frame().height();
    }();
    EXPECT_EQ(p.view().root().openSection(), std::nullopt);
    // These are real clicks at computed points, so they also check that the elements lie where the
    // panel reports them.
    p.click("Gestures");
    EXPECT_EQ(p.view().root().openSection(), panel::PopoverSection::gestures);
    EXPECT_GT(p.w.shownPanel("popoverPanel")->frame().height(), closedHeight) << "an open section's empty well";
    p.click("Gestures");
    EXPECT_EQ(p.view().root().openSection(), std::nullopt);
    EXPECT_TRUE(p.w.delegate().isPopoverVisible()) << "clicks inside never close the panel";
}

TEST(SettingsPanel, TheGearSwapsTheMainRowsForSettings) {
    SettingsPanelWorld p;
    p.open();
    p.click("Settings");
    EXPECT_EQ(p.view().root().openSection(), panel::PopoverSection::settings);
    // While the settings section is open, the main rows are gone from the elements, not just
    // collapsed.
    EXPECT_FALSE(p.element("Gestures"));
    // The settings row and the gear now share a name; the row closes the section as the gear does.
    const auto elements = p.view().elements();
    // element() would fail the test on the doubled name, so this takes the first match, the row.
    // The list is kept in a local because both iterators must come from the same one.
    const auto row = std::find_if(elements.begin(), elements.end(),
                                  [](const panel::PanelElement& e) { return e.name == "Settings"; });
    ASSERT_NE(row, elements.end());
    row->press();
    p.w.loop.advance(0.5);
    EXPECT_EQ(p.view().root().openSection(), std::nullopt);
    EXPECT_TRUE(p.element("Gestures"));
}

// The switch, its label and the status icon are checked together in both directions, so a change
// that reaches only the setting would be noticed.
TEST(SettingsPanel, TheHeaderSwitchPausesAndResumesTheProgram) {
    SettingsPanelWorld p;
    p.open();
    ASSERT_TRUE(p.w.settings().isEnabled());
    EXPECT_EQ(p.element("Quorvane")->value, "Active");
    p.click("Quorvane");
    EXPECT_FALSE(p.w.settings().isEnabled());
    EXPECT_EQ(p.w.statusItem().icon(), StatusIcon::disabled);
    EXPECT_EQ(p.element("Quorvane")->checked, false);
    EXPECT_TRUE(p.element("Paused"));
    p.click("Quorvane");
    EXPECT_TRUE(p.w.settings().isEnabled());
    EXPECT_EQ(p.w.statusItem().icon(), StatusIcon::enabled);
    EXPECT_TRUE(p.element("Active"));

    // After pausing and resuming, Escape still closes the panel; the short wait covers the
    // dismissal animation.
    p.w.press(kEscape, 0);
    p.w.loop.advance(0.2);
    EXPECT_FALSE(p.w.delegate().isPopoverVisible());
}

// Taps 0.3 s apart belong to one series, and the fifth fires the hook once. Four more taps, a gap
// of 0.3 + 0.7 = 1.0 s and one last tap don't fire it again.
TEST(SettingsPanel, FiveQuickLogoTapsOpenTheGameOnce) {
    SettingsPanelWorld p;
    p.open();
    for (int i = 0; i < 5; ++i) {
        p.element("App Icon")->press();
        p.w.loop.advance(0.3);
    }
    EXPECT_EQ(p.logoSecrets, 1);
    for (int i = 0; i < 4; ++i) {
        p.element("App Icon")->press();
        p.w.loop.advance(0.3);
    }
    p.w.loop.advance(0.7);
    p.element("App Icon")->press();
    EXPECT_EQ(p.logoSecrets, 1) << "a pause starts a new series";
}

// Five quick taps on the panel's logo, as a person opens the game, and the time it takes to come up.
void tapTheLogoFiveTimes(AppWorld& w, app::SettingsPanelController& controller) {
    for (int i = 0; i < 5; ++i) {
        for (const auto& e : controller.view().elements())
            if (e.name == "App Icon") e.press();
        w.loop.advance(0.1);
    }
    w.loop.advance(0.5);
}

// A plain AppWorld keeps the program's own logo hook, so the taps open the real game.
TEST(SettingsPanel, TheLogosFifthQuickTapOpensTheGameAndTheGameClosesThePanel) {
    AppWorld w;
    w.addWindow(Rect(100, 100, 800, 600), "A");
    w.startAndSettle();
    w.statusItem().click(MouseButton::left);
    w.loop.runUntilIdle();
    w.loop.advance(0.5);
    // Casting to a reference throws std::bad_cast if the panel is of another type, which ends the
    // test at once.
    auto& controller = dynamic_cast<app::SettingsPanelController&>(w.delegate().popoverPanel());
    tapTheLogoFiveTimes(w, controller);
    ASSERT_NE(w.program->tilefall(), nullptr);
    EXPECT_TRUE(w.program->tilefall()->isPresenting());
    EXPECT_FALSE(w.delegate().isPopoverVisible());
}

// The taps are on the panel, under the status item on the first display; the focused window (and so the main
// screen) is on the second. The game comes up where the user tapped, centred in that display's visible frame.
TEST(SettingsPanel, TheGameOpensOnTheDisplayOfThePanelItWasTappedOpenIn) {
    AppWorld w;
    // The second display starts at x = 1440, so the window at x = 1600 is on it and makes it the
    // main screen.
    w.useScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1920, 1080), 2)});
    w.addWindow(Rect(1600, 100, 800, 600), "Far");
    w.startAndSettle();
    const auto screens = w.desktop.screens().screens();
    ASSERT_EQ(w.desktop.screens().mainScreen(), screens[1]) << "the focused window's display is the main one";
    w.statusItem().click(MouseButton::left);
    w.loop.runUntilIdle();
    w.loop.advance(0.5);
    auto& controller = dynamic_cast<app::SettingsPanelController&>(w.delegate().popoverPanel());
    ASSERT_NE(controller.panel(), nullptr);
    // Both assertions on the displays are preconditions: if the panel were on the main screen, the
    // test couldn't tell the two possible placements apart.
    ASSERT_TRUE(screens[0]->frame.contains(controller.panel()->frame().center()));
    tapTheLogoFiveTimes(w, controller);
    ASSERT_NE(w.program->tilefall(), nullptr);
    ASSERT_TRUE(w.program->tilefall()->isPresenting());
    const Rect visible = screens[0]->visibleFrame;
    const double width = TilefallWindow::kPanelWidth, height = TilefallWindow::kPanelHeight;
    // The origin is rounded to whole points. A visible frame centred on x = 720 and a panel 301
    // wide would give 569.5, hence 570.
    EXPECT_EQ(w.program->tilefall()->panel()->frame(),
              Rect(std::round(visible.midX() - width / 2), std::round(visible.midY() - height / 2), width, height));
}

// Once the permission is lost, the status label turns into a button, and the program's switch
// reports the same text as its value.
TEST(SettingsPanel, WithoutThePermissionTheStatusIsAButtonToTheSettingsPane) {
    SettingsPanelWorld p;
    p.w.desktop.setTrusted(false);
    // Time has to pass for the program to notice the withdrawn permission before the panel opens.
    p.w.loop.advance(2.5);
    p.open();
    ASSERT_TRUE(p.element("Permission Required"));
    EXPECT_FALSE(p.element("Active"));
    p.press("Permission Required");
    ASSERT_FALSE(p.w.desktop.openedUrls().empty());
    // Only the last opened address is checked, so addresses opened earlier don't disturb the test.
    EXPECT_EQ(p.w.desktop.openedUrls().back(),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    EXPECT_EQ(p.element("Quorvane")->value, "Permission Required");
}

TEST(SettingsPanel, TheExcludedAppsRowCountsLive) {
    SettingsPanelWorld p;
    p.open();
    // An empty list shows no value at all, not "0 apps".
    EXPECT_EQ(p.element("Excluded Apps")->value, std::nullopt);
    EXPECT_EQ(p.element("Workspaces")->value, std::nullopt);
    // The count is taken before the setting changes, so a higher one afterwards shows that the
    // open panel was redrawn without being reopened.
    const size_t changes = p.w.shownPanel("popoverPanel")->contentChangeCount();
    p.w.settings().setBlacklistedBundleIDs({"com.example.a", "com.example.b"});
    EXPECT_EQ(p.element("Excluded Apps")->value, "2 apps") << "said with its noun";
    EXPECT_GT(p.w.shownPanel("popoverPanel")->contentChangeCount(), static_cast<int>(changes)) << "redrawn";
}

// Another section is opened first, so the request has to switch sections in a panel that is
// already showing.
TEST(SettingsPanel, TheStatusMenusSettingsItemOpensTheGeneralSection) {
    SettingsPanelWorld p;
    p.open();
    p.click("Gestures");
    p.w.post("com.quorvane.showPopoverSettings");
    p.w.loop.advance(0.5);
    EXPECT_EQ(p.view().root().openSection(), panel::PopoverSection::settings);
    // By now the rows of Gestures are gone as well: only the settings section's rows remain
    // mounted.
    EXPECT_EQ(p.view().root().mountedRows(), panel::SectionSet{panel::PopoverSection::settings});
}

}  // namespace
}  // namespace qv::apptest

namespace qv::apptest {
namespace {

// Runs a script within the test process, checks its exit status and parses each line of output as
// a JSON document; a line that isn't JSON throws. The script's error text appears only when the
// status is wrong.
std::vector<nlohmann::json> runLines(const nlohmann::json& document, int expectedStatus = app::kScriptOk) {
    std::ostringstream out, err;
    EXPECT_EQ(app::runScript(document, out, err), expectedStatus) << err.str();
    std::vector<nlohmann::json> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// The same script runs twice and differs only in Reduce Motion. It dumps the status right after
// Escape with no time in between, so an animated panel still counts as open.
TEST(SettingsPanelScripts, TheAppearanceStepReachesThePanel) {
    // Escape hides the panel after its dismissal animation, at once under Reduce Motion.
    const auto document = [](bool reduceMotion) {
        // The raw string is split in two so that the flag can be put between the halves as a JSON
        // boolean.
        return nlohmann::json::parse(R"({"defaults": {"hasCompletedOnboarding": true}, "steps": [
            {"do": "appearance", "reduceMotion": )" +
                                     std::string(reduceMotion ? "true" : "false") + R"(, "dark": true},
            {"do": "statusItem"}, {"do": "advance", "seconds": 0.5},
            {"do": "key", "key": "escape"}, {"do": "dump", "what": "status"}]})");
    };
    const auto animated = runLines(document(false));
    ASSERT_EQ(animated.size(), 1u);
    EXPECT_EQ(animated[0].at("status").value("panelOpen", false), true);
    const auto reduced = runLines(document(true));
    ASSERT_EQ(reduced.size(), 1u);
    // A closed panel is reported by leaving the key out, which is why the check above reads it
    // with a default of false.
    EXPECT_FALSE(reduced[0].at("status").contains("panelOpen"));
}

// A bad appearance field has to end the run with the invalid status. The second script says
// `darkMode`, where the step used above takes `dark`.
TEST(SettingsPanelScripts, AnAppearanceStepWithABadFieldStopsTheScript) {
    runLines(nlohmann::json::parse(R"({"steps": [{"do": "appearance", "osVersion": 260}]})"), app::kScriptInvalid);
    runLines(nlohmann::json::parse(R"({"steps": [{"do": "appearance", "darkMode": true}]})"), app::kScriptInvalid);
}

}  // namespace
}  // namespace qv::apptest

namespace qv::apptest {
namespace {

// The panel stays open through both changes, the second going straight from German to Japanese.
// The check that the English title is gone rules out old rows left beside the new ones.
TEST(SettingsPanel, ChoosingALanguageRelabelsTheOpenPanelAtOnce) {
    SettingsPanelWorld p;
    // The translations are read from the source tree's resources, so the directory is set before
    // the first change of language.
    p.w.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
    p.open();
    ASSERT_TRUE(p.element("Snapping & Tiling"));
    p.w.program->localization().setLanguage(AppLanguage::de);
    p.w.loop.advance(0.1);
    EXPECT_TRUE(p.element("Einrasten & Anordnen"));
    EXPECT_TRUE(p.element("Fensteraktionen"));
    EXPECT_FALSE(p.element("Snapping & Tiling"));
    p.w.program->localization().setLanguage(AppLanguage::ja);
    p.w.loop.advance(0.1);
    EXPECT_TRUE(p.element("ウインドウ操作"));
}

// The window's name (what the window manager and a screen reader call it) follows the language too: for a
// window made after the change, and for one already on the screen.
TEST(SettingsPanel, TheWindowIsNamedInTheLanguageChosen) {
    SettingsPanelWorld p;
    p.w.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
    // Choosing German before the panel opens covers the window made after a change; the loop below
    // covers the one already showing.
    p.w.program->localization().setLanguage(AppLanguage::de);
    p.w.loop.advance(0.1);
    p.open();
    const sim::SimPanel* shown = p.w.shownPanel("popoverPanel");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->style().title, "Quorvane-Einstellungen");
    // The panel is in German by now, so the list starts with English to make each step a real
    // change. It ends in German, which the last check of the content relies on.
    const std::pair<AppLanguage, const char*> changes[] = {{AppLanguage::en, "Quorvane Settings"},
                                                           {AppLanguage::fr, "Réglages de Quorvane"},
                                                           {AppLanguage::de, "Quorvane-Einstellungen"}};
    for (const auto& [language, title] : changes) {
        p.w.program->localization().setLanguage(language);
        p.w.loop.advance(0.1);
        // The address must stay the same: the window is retitled in place, not closed and replaced
        // by a new one.
        ASSERT_EQ(p.w.shownPanel("popoverPanel"), shown);
        EXPECT_EQ(shown->style().title, title);
    }
    EXPECT_TRUE(p.element("Einrasten & Anordnen")) << "the content followed as well";
}

// The panel's content is the one of the language chosen: a new choice, made in the panel's own language
// menu, replaces it, so the pickers' choices follow the new language and the sections start over as a new
// panel's do (Snapping & Tiling open).
TEST(SettingsPanel, ChoosingALanguageInThePanelBuildsItAnewInThatLanguage) {
    SettingsPanelWorld p;
    p.w.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
    p.open();
    // Only the gear has this name while the section is closed, so looking it up by name is
    // unambiguous here.
    p.press("Settings");
    ASSERT_EQ(p.view().root().openSection(), panel::PopoverSection::settings);
    // Kept only to compare addresses; it must not be used to reach the view once a new language
    // has been chosen.
    const panel::PanelView* before = &p.view();
    // The search goes by role as well as name to get the menu's choice and not a label. The
    // element is copied out, so its handler stays alive while pressing it replaces the view it
    // came from.
    std::optional<panel::PanelElement> german;
    for (const auto& e : p.view().elements())
        if (e.role == "menuItem" && e.name == "Deutsch") german = e;
    ASSERT_TRUE(german && german->press);
    german->press();
    p.w.loop.advance(0.5);
    EXPECT_NE(&p.view(), before) << "a fresh content";
    EXPECT_EQ(p.view().root().openSection(), panel::PopoverSection::snapping) << "the open section starts over";
    EXPECT_FALSE(p.view().openMenu().isOpen());
    // The rebuilt panel starts with the settings closed, so the gear is pressed again, now under
    // its German name.
    p.press("Einstellungen");
    std::vector<std::string> appearance;
    const auto all = p.view().elements();
    // Collects the choices of one menu through each item's parent index. The test for a negative
    // index must come before the cast, which would turn -1 into a huge position.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].role == "menuItem" && all[i].parent >= 0 &&
            all[static_cast<size_t>(all[i].parent)].name == "Erscheinungsbild")
            appearance.push_back(all[i].name);
    // Comparing the whole list checks the number and order of the choices as well as their words.
    EXPECT_EQ(appearance, (std::vector<std::string>{"System", "Hell", "Dunkel"}));
    EXPECT_TRUE(p.element("Wie System"));
    // The same choice again keeps the content and its open section.
    const panel::PanelView* rebuilt = &p.view();
    // German is already in use, so this must not rebuild: the view keeps its address and the
    // settings section stays open.
    p.w.program->localization().setLanguage(AppLanguage::de);
    p.w.loop.advance(0.5);
    EXPECT_EQ(&p.view(), rebuilt);
    EXPECT_EQ(p.view().root().openSection(), panel::PopoverSection::settings);
}

}  // namespace
}  // namespace qv::apptest
