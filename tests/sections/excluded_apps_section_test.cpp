// The excluded applications section with running and installed applications of the simulated desktop.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "panel/panel_view.h"
#include "panel/popover_panel_controller.h"
#include "sections/excluded_apps_section.h"
#include "sections_harness.h"
#include "test_paths.h"
#include "settings/app_settings.h"

namespace qv::test {
namespace {

using panel::PopoverSection;

class ExcludedAppsSectionTest : public ::testing::Test {
protected:
    SectionsHarness h;

    int32_t run(const std::string& id, const std::string& name, ActivationPolicy policy = ActivationPolicy::regular) {
        sim::AppSpec app;
        app.bundleIdentifier = id;
        app.name = name;
        app.activationPolicy = policy;
        return h.desktop.addApp(app);
    }
    void install(const std::string& id, const std::string& path) {
        InstalledApplication app{id, applicationName(path), path, 0xFF3366CC};
        sim::AppSpec spec;
        spec.bundleIdentifier = id;
        h.desktop.installApp(app, spec);
    }
    static std::string applicationName(const std::string& path) { return sections::applicationDisplayName(path); }
    std::vector<std::string> pickerNames() const {
        std::vector<std::string> out;
        for (const auto& e : sections::runningAppEntries(h.sections->services())) out.push_back(e.name);
        return out;
    }
};

TEST_F(ExcludedAppsSectionTest, OnlyATrailingAppIsStrippedFromAName) {
    struct Case {
        const char* path;
        const char* name;
    };
    for (const Case c :
         {Case{"/Applications/Notes.app", "Notes"}, Case{"/Applications/My.app Builder.app", "My.app Builder"},
          Case{"/Applications/Web.apps.app", "Web.apps"}, Case{"/Applications/Tool", "Tool"},
          Case{"/Applications/.app", ".app"}, Case{"/Applications/Notes.app/", "Notes"}})
        EXPECT_EQ(sections::applicationDisplayName(c.path), c.name) << c.path;
}

TEST_F(ExcludedAppsSectionTest, RowsNameRunningInstalledAndMissingApplications) {
    run("com.example.notes", "Notes");
    install("com.example.builder", "/Applications/My.app Builder.app");
    h.settings().setBlacklistedBundleIDs({"com.example.notes", "com.example.builder", "com.example.gone"});
    h.open(PopoverSection::excludedApps);
    EXPECT_EQ(h.value({"Notes"}), "com.example.notes");
    EXPECT_EQ(h.value({"My.app Builder"}), "com.example.builder");
    EXPECT_EQ(h.value({"com.example.gone"}), "com.example.gone");
    const auto installed = sections::excludedAppInfo(h.desktop.workspace(), "com.example.builder");
    ASSERT_TRUE(installed.icon);
    EXPECT_EQ(installed.icon->color, 0xFF3366CCu);
    EXPECT_FALSE(sections::excludedAppInfo(h.desktop.workspace(), "com.example.gone").icon);
    EXPECT_FALSE(h.has({"No excluded apps"}));

    h.press({"com.example.gone", "Remove"});
    EXPECT_EQ(h.settings().blacklistedBundleIDs(),
              (std::vector<std::string>{"com.example.notes", "com.example.builder"}));
}

// An application's icon is the one picture of it the other rows show: its image where it has one, running
// or only installed, in the excluded list and in the running-app picker alike.
TEST_F(ExcludedAppsSectionTest, RowsShowAnApplicationsIconImage) {
    sim::AppSpec notes;
    notes.bundleIdentifier = "com.example.notes";
    notes.name = "Notes";
    notes.iconPath = "/icons/notes.png";
    h.desktop.addApp(notes);
    sim::AppSpec mail = notes;
    mail.bundleIdentifier = "com.example.mail";
    mail.name = "Mail";
    mail.iconPath = "/icons/mail.png";
    h.desktop.addApp(mail);
    InstalledApplication builder{"com.example.builder", "Builder", "/Applications/Builder.app", 0xFF3366CC,
                                 "/icons/builder.png"};
    sim::AppSpec spec;
    spec.bundleIdentifier = builder.bundleIdentifier;
    h.desktop.installApp(builder, spec);
    h.settings().setBlacklistedBundleIDs({"com.example.notes", "com.example.builder"});
    h.open(PopoverSection::excludedApps);
    h.press({"Add Running App"});
    h.settle();
    ASSERT_TRUE(h.has({"Mail"}));

    std::vector<std::string> images;
    for (const DrawCommand& c : h.frame())
        if (c.kind == DrawCommand::Kind::image) images.push_back(c.text);
    std::sort(images.begin(), images.end());
    EXPECT_EQ(images, (std::vector<std::string>{"/icons/builder.png", "/icons/mail.png", "/icons/notes.png"}));
}

TEST_F(ExcludedAppsSectionTest, AnEmptyListSaysSoAndARemovalTakesEveryCopy) {
    h.open(PopoverSection::excludedApps);
    EXPECT_TRUE(h.has({"No excluded apps"}));
    h.settings().setBlacklistedBundleIDs({"com.example.a", "com.example.b", "com.example.a"});
    h.press({"com.example.b", "Remove"});
    EXPECT_EQ(h.findAll({"com.example.a"}).size(), 2u);
    h.findAll({"com.example.a", "Remove"}).front().press();
    EXPECT_TRUE(h.settings().blacklistedBundleIDs().empty());
    EXPECT_TRUE(h.has({"No excluded apps"}));
}

TEST_F(ExcludedAppsSectionTest, ThePickerListsOrdinaryRunningAppsAndClosesAfterAPick) {
    run("com.example.zed", "zed");
    run("com.example.alpha", "Alpha");
    run("com.example.menu", "Menu Helper", ActivationPolicy::accessory);
    run("com.example.agent", "Agent", ActivationPolicy::prohibited);
    run("com.dalun.quorvane", "Quorvane");
    run("com.example.bravo", "bravo");
    EXPECT_EQ(pickerNames(), (std::vector<std::string>{"Alpha", "bravo", "zed"}));

    h.open(PopoverSection::excludedApps);
    EXPECT_FALSE(h.has({"Alpha"}));
    h.press({"Add Running App"});
    h.settle();
    ASSERT_TRUE(h.press({"Alpha"}));
    h.settle();
    EXPECT_EQ(h.settings().blacklistedBundleIDs(), std::vector<std::string>{"com.example.alpha"});
    EXPECT_EQ(h.find({"Add Running App"})->checked, false);
    EXPECT_EQ(pickerNames(), (std::vector<std::string>{"bravo", "zed"}));
}

TEST_F(ExcludedAppsSectionTest, TheOpenPanelAddsAnApplicationOnce) {
    install("com.example.builder", "/Applications/Builder.app");
    h.open(PopoverSection::excludedApps);
    for (int i = 0; i < 2; ++i) {
        h.dialogs.queueOpenPanelAnswer(std::filesystem::path("/Applications/Builder.app"));
        h.press({"Choose from Applications…"});
    }
    EXPECT_EQ(h.settings().blacklistedBundleIDs(), std::vector<std::string>{"com.example.builder"});
    ASSERT_EQ(h.dialogs.openPanels().size(), 2u);
    EXPECT_EQ(h.dialogs.openPanels()[0].title, "Choose an Application");
    EXPECT_EQ(h.dialogs.openPanels()[0].directory, std::filesystem::path("/Applications"));
    // A cancel, or a location that is no application, changes nothing.
    h.dialogs.queueOpenPanelAnswer(std::nullopt);
    h.press({"Choose from Applications…"});
    h.dialogs.queueOpenPanelAnswer(std::filesystem::path("/Applications/Nothing.app"));
    h.press({"Choose from Applications…"});
    EXPECT_EQ(h.settings().blacklistedBundleIDs(), std::vector<std::string>{"com.example.builder"});
}

TEST_F(ExcludedAppsSectionTest, TheRunningPickerListsEachApplicationOnceAndNeverThisProgram) {
    // Two terminals are one application; the program itself runs under the name its window class gives
    // it, not its bundle's identifier.
    run("XTerm", "XTerm");
    run("XTerm", "XTerm");
    const int32_t own = run("quorvane", "quorvane");
    h.desktop.setOwnProcess(own, std::string("quorvane"), "quorvane");
    EXPECT_EQ(pickerNames(), std::vector<std::string>{"XTerm"});
}

TEST_F(ExcludedAppsSectionTest, TheOpenPanelsFilterIsNamedInTheInterfaceLanguage) {
    h.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
    h.localization->setLanguage(AppLanguage::de);
    h.open(PopoverSection::excludedApps);
    h.dialogs.queueOpenPanelAnswer(std::nullopt);
    ASSERT_TRUE(h.press({"Aus Programmen wählen …"}));
    ASSERT_EQ(h.dialogs.openPanels().size(), 1u);
    EXPECT_EQ(h.dialogs.openPanels()[0].filterName, "Programme");
    EXPECT_EQ(h.dialogs.openPanels()[0].allowedExtensions, std::vector<std::string>{"app"});
}

// The simulated workspace as it is, but for what a test workspace below answers otherwise.
class ForwardingWorkspace : public Workspace {
public:
    explicit ForwardingWorkspace(Workspace& inner) : inner_(inner) {}
    std::vector<RunningApplication> runningApplications() const override { return inner_.runningApplications(); }
    std::optional<RunningApplication> application(int32_t pid) const override { return inner_.application(pid); }
    std::optional<RunningApplication> frontmostApplication() const override { return inner_.frontmostApplication(); }
    int32_t ownPid() const override { return inner_.ownPid(); }
    bool activate(int32_t pid, bool ignoring) override { return inner_.activate(pid, ignoring); }
    bool hide(int32_t pid) override { return inner_.hide(pid); }
    bool unhide(int32_t pid) override { return inner_.unhide(pid); }
    bool terminate(int32_t pid) override { return inner_.terminate(pid); }
    void openApplication(const std::string& path, const OpenConfiguration& c, OpenCompletion done) override {
        inner_.openApplication(path, c, std::move(done));
    }
    std::optional<std::string> urlForApplication(const std::string& id) const override {
        return inner_.urlForApplication(id);
    }
    std::optional<InstalledApplication> installedApplication(const std::string& path) const override {
        return inner_.installedApplication(path);
    }
    std::vector<InstalledApplication> installedApplications() const override { return inner_.installedApplications(); }

protected:
    Workspace& inner_;
};

// A workspace whose applications are picked by name, as X11's desktop entries are; the rest is the
// simulated one's.
class ListedApplications final : public ForwardingWorkspace {
public:
    using ForwardingWorkspace::ForwardingWorkspace;
    bool picksApplicationsByName() const override { return true; }
};

TEST_F(ExcludedAppsSectionTest, WhereApplicationsArePickedByNameTheyAreListedAndOnePressExcludesOne) {
    const auto entry = [this](const std::string& id, const std::string& name, const std::string& path) {
        sim::AppSpec spec;
        spec.bundleIdentifier = id;
        h.desktop.installApp(InstalledApplication{id, name, path, 0xFF3366CC}, spec);
    };
    entry("org.example.Editor", "Text Editor", "/usr/share/applications/org.example.Editor.desktop");
    entry("xterm", "XTerm", "/usr/share/applications/xterm.desktop");
    entry("xterm", "XTerm", "/usr/local/share/applications/xterm.desktop");
    entry("com.example.excluded", "Excluded", "/usr/share/applications/excluded.desktop");
    h.settings().setBlacklistedBundleIDs({"com.example.excluded"});
    ListedApplications listed(*h.sections->services().workspace);
    h.sections->services().workspace = &listed;
    h.open(PopoverSection::excludedApps);
    EXPECT_FALSE(h.has({"XTerm"})) << "listed only when asked for";
    h.press({"Choose from Applications…"});
    h.settle();
    EXPECT_TRUE(h.dialogs.openPanels().empty()) << "no file panel";
    std::vector<std::string> listedNames;
    for (const auto& e : sections::installedAppEntries(h.sections->services())) listedNames.push_back(e.name);
    EXPECT_EQ(listedNames, (std::vector<std::string>{"Text Editor", "XTerm"}));
    EXPECT_TRUE(h.has({"Text Editor"}));
    ASSERT_TRUE(h.press({"XTerm"}));
    h.settle();
    EXPECT_EQ(h.settings().blacklistedBundleIDs(), (std::vector<std::string>{"com.example.excluded", "xterm"}));
    EXPECT_EQ(h.find({"Choose from Applications…"})->checked, false);
    EXPECT_FALSE(h.has({"Text Editor"})) << "the list closes after a pick";
}

// A workspace that reads its installed applications as X11 reads its desktop entries: by name, from
// entries that may be renamed or removed between two reads, telling of a change when it hears of one
// (`told`), or not.
class ChangingApplications final : public ForwardingWorkspace {
public:
    using ForwardingWorkspace::ForwardingWorkspace;
    std::vector<InstalledApplication> installed;

    std::optional<std::string> urlForApplication(const std::string& id) const override {
        for (const auto& app : installed)
            if (app.bundleIdentifier == id) return app.path;
        return std::nullopt;
    }
    std::optional<InstalledApplication> installedApplication(const std::string& path) const override {
        for (const auto& app : installed)
            if (app.path == path) return app;
        return std::nullopt;
    }
    std::vector<InstalledApplication> installedApplications() const override { return installed; }
    bool picksApplicationsByName() const override { return true; }
};

// The settings panel shown on the simulated screen with the Excluded Apps section open, as the status
// item's click shows it.
struct ShownSettingsPanel {
    explicit ShownSettingsPanel(SectionsHarness& h)
        : panels(1, &h.desktop.screens()), appearance(nullptr),
          controller({&panels, &h.loop, &h.desktop.screens(), &appearance, "Settings"}, makeView(h)) {
        controller.showPanel(Rect(700, 870, 22, 22), AppearanceName::system);
        view->root().toggleSection(PopoverSection::excludedApps);
        h.loop.advance(1);
    }
    std::unique_ptr<panel::PanelView> makeView(SectionsHarness& h) {
        panel::PanelView::Services v;
        v.runLoop = &h.loop;
        v.makeSectionBody = [&h](panel::PopoverSection s) { return h.sections->makeBody(s); };
        auto made = std::make_unique<panel::PanelView>(std::move(v));
        view = made.get();
        return made;
    }
    // Whether the panel's window shows the text (or the symbol).
    bool shows(const std::string& text, DrawCommand::Kind kind = DrawCommand::Kind::text) const {
        for (const DrawCommand& d : controller.panel()->content())
            if (d.kind == kind && d.text == text) return true;
        return false;
    }

    sim::SimPanelFactory panels;
    sim::SimAppearance appearance;
    panel::PanelView* view = nullptr;
    panel::PopoverPanelController controller;
};

// An excluded application's entry changes while the settings panel shows its row: the panel's window
// shows the row as it is now, with no pointer over the panel and no time passing, once the workspace tells
// of the change or a screen reader reads the row.
TEST_F(ExcludedAppsSectionTest, TheShownPanelDrawsARowAnewWhenItsApplicationsEntryChanges) {
    const std::string path = "/usr/share/applications/org.example.Editor.desktop";
    const struct {
        const char* what;
        bool removed;  // else renamed
        bool told;     // the workspace tells of the change
        bool readFirst;
        const char* text;    // what the window shows after
        const char* symbol;  // and the symbol drawn in place of the icon, if any
    } cases[] = {
        {"renamed, told, read by nobody", false, true, false, "Code Editor", nullptr},
        {"removed, told, read by nobody", true, true, false, "Text Editor", "questionmark.app"},
        {"renamed, untold, read by a screen reader", false, false, true, "Code Editor", nullptr},
        {"renamed, told, read by a screen reader", false, true, true, "Code Editor", nullptr},
    };
    for (const auto& c : cases) {
        SectionsHarness h;
        ChangingApplications apps(h.desktop.workspace());
        apps.installed.push_back(InstalledApplication{"org.example.Editor", "Text Editor", path, 0xFF3366CC});
        h.sections->services().workspace = &apps;
        sections::excludePickedApplication(h.sections->services(), "org.example.Editor", "Text Editor");

        ShownSettingsPanel shown(h);
        const auto shows = [&](const std::string& text, DrawCommand::Kind kind = DrawCommand::Kind::text) {
            return shown.shows(text, kind);
        };
        panel::PopoverPanelController& controller = shown.controller;
        ASSERT_TRUE(shows("Text Editor")) << c.what;

        if (c.removed) apps.installed.clear();
        else apps.installed.front().name = "Code Editor";
        if (c.told) {
            ASSERT_TRUE(apps.onInstalledApplicationsChanged) << c.what;
            apps.onInstalledApplicationsChanged();
        }
        if (c.readFirst) {
            bool heard = false;
            for (const AccessibleNode& n : controller.panel()->accessibleElements()) heard = heard || n.name == c.text;
            EXPECT_TRUE(heard) << c.what;
        }
        // No pointer over the panel and no time passing: only the turn of the main queue the notice posts.
        h.loop.runUntilIdle();
        EXPECT_TRUE(shows(c.text)) << c.what;
        if (!c.removed) {
            EXPECT_FALSE(shows("Text Editor")) << c.what;
        }
        if (c.symbol) {
            EXPECT_TRUE(shows(c.symbol, DrawCommand::Kind::symbol)) << c.what;
        }
    }
}

// Entries come and go while the installed applications' list shows: the panel's window shows the list as
// it is now once the workspace tells of the change, with no pointer over the panel and no time passing.
TEST_F(ExcludedAppsSectionTest, TheShownListOfApplicationsIsDrawnAnewWhenAnEntryComesOrGoes) {
    ChangingApplications apps(h.desktop.workspace());
    apps.installed.push_back(InstalledApplication{"org.example.Editor", "Text Editor",
                                                  "/usr/share/applications/org.example.Editor.desktop", 0xFF3366CC});
    h.sections->services().workspace = &apps;
    ShownSettingsPanel shown(h);
    ASSERT_TRUE(shown.view->root().openSection() == PopoverSection::excludedApps);
    bool pressed = false;
    for (const AccessibleNode& n : shown.controller.panel()->accessibleElements())
        if (n.name == "Choose from Applications…" && n.press && !pressed) {
            n.press();
            pressed = true;
        }
    ASSERT_TRUE(pressed);
    h.loop.advance(1);
    ASSERT_TRUE(shown.shows("Text Editor"));

    const struct {
        const char* what;
        std::function<void()> change;
        const char* shownAfter;
        const char* goneAfter;
        bool told = true;  // else untold (the user's file watches used up), and read by a screen reader
    } steps[] = {
        {"an entry added",
         [&] {
             apps.installed.push_back(InstalledApplication{
                 "org.example.Notes", "Notes", "/usr/share/applications/org.example.Notes.desktop", 0xFF3366CC});
         },
         "Notes", nullptr},
        {"an entry removed", [&] { apps.installed.erase(apps.installed.begin()); }, "Notes", "Text Editor"},
        {"an entry added untold",
         [&] {
             apps.installed.push_back(InstalledApplication{
                 "org.example.Paint", "Paint", "/usr/share/applications/org.example.Paint.desktop", 0xFF3366CC});
         },
         "Paint", nullptr, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ASSERT_TRUE(apps.onInstalledApplicationsChanged);
        if (step.told) {
            apps.onInstalledApplicationsChanged();
        } else {
            bool listed = false;
            for (const AccessibleNode& n : shown.controller.panel()->accessibleElements())
                listed = listed || n.name == step.shownAfter;
            ASSERT_TRUE(listed) << "the list is read afresh when looked at";
        }
        // Only the turn of the main queue the notice posts.
        h.loop.runUntilIdle();
        EXPECT_TRUE(shown.shows(step.shownAfter));
        if (step.goneAfter) {
            EXPECT_FALSE(shown.shows(step.goneAfter));
        }
    }
}

// The simulated desktop's applications installed and removed while the section shows: the rows follow in
// the notice's turn, and between changes nothing wakes the program.
TEST_F(ExcludedAppsSectionTest, TheShownRowsFollowTheInstalledApplicationsAndIdleBetween) {
    install("com.example.Notes", "/Applications/Notes.app");
    h.settings().setBlacklistedBundleIDs({"com.example.Notes"});
    ShownSettingsPanel shown(h);
    ASSERT_TRUE(shown.shows("Notes"));

    const uint64_t wakes = h.loop.wakeCount();
    h.loop.advance(60);
    EXPECT_EQ(h.loop.wakeCount(), wakes) << "a still panel wakes nobody";

    struct Step {
        const char* what;
        std::function<void()> change;
        const char* text;
        bool icon;  // else the symbol of an application not there
    } const steps[] = {
        {"removed", [this] { h.desktop.uninstallApp("/Applications/Notes.app"); }, "com.example.Notes", false},
        {"installed under another name", [this] { install("com.example.Notes", "/Applications/Notebook.app"); },
         "Notebook", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        h.loop.runUntilIdle();
        EXPECT_TRUE(shown.shows(step.text));
        EXPECT_EQ(shown.shows("questionmark.app", DrawCommand::Kind::symbol), !step.icon);
    }
}

}  // namespace
}  // namespace qv::test
