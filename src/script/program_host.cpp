/*
 * Runs the whole program on a script's simulated desktop. start builds the simulated services,
 * lays them over those the world brings and constructs the Program on the result. Later steps
 * either act on those simulations (an appearance change, a dialog's answer, a click on the status
 * item) or read the program's state into the status dump. Steps that can fail return nothing on
 * success and a sentence saying what went wrong otherwise. The program holds pointers to services
 * the host owns, so it is made after them and destroyed before them.
 */
#include "script/program_host.h"

#include <filesystem>

#include "app/accessibility_manager.h"
#include "app/settings_panel.h"
#include "platform/product.h"
#include "platform/sim/sim_desktop.h"
#include "settings/app_settings.h"
#include "tilefall/tilefall_window.h"

namespace qv::app {

namespace {

// Calls itself for submenus, so the JSON nests as the menu does. The checked and items keys are
// left out when they have nothing to say, while enabled is written either way.
nlohmann::ordered_json describeMenuItems(const std::vector<MenuItem>& items) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const MenuItem& item : items) {
        if (item.separator) {
            out.push_back({{"separator", true}});
            continue;
        }
        nlohmann::ordered_json entry;
        entry["title"] = item.title;
        entry["enabled"] = item.enabled;
        if (item.checked) entry["checked"] = true;
        if (!item.submenu.empty()) entry["items"] = describeMenuItems(item.submenu);
        out.push_back(std::move(entry));
    }
    return out;
}
}  // namespace

// Crash reports of a headless run stay in memory.
class ShellProgramHost::MemoryCrashReporter final : public CrashReporter {
public:
    void start(const CrashReporterOptions& options) override {
        options_ = options;
        started_ = true;
    }
    // Reports already gathered stay readable; only messages captured from here on are dropped,
    // until start is called again.
    void close() override { started_ = false; }
    bool isEnabled() const override { return started_; }
    void captureMessage(const std::string& message) override {
        if (!started_) return;
        CrashEvent event{message, "info", {}};
        if (options_.beforeSend && !options_.beforeSend(event)) return;
        // The text is read from the event after beforeSend has run, not from the argument; a hook
        // that returned false has kept it out altogether.
        reports_.push_back(event.message);
    }
    const std::vector<std::string>& reports() const { return reports_; }

private:
    CrashReporterOptions options_;
    bool started_ = false;
    std::vector<std::string> reports_;
};

ShellProgramHost::ShellProgramHost(ScriptWorld& world) : world_(world) {}

// The program goes first, while the services it was given still exist. The window source goes
// next, since it comes from panels_, which is freed only after this body. Zero means none was
// registered: the world brought its own panels, or start never ran.
ShellProgramHost::~ShellProgramHost() {
    program_.reset();
    if (ownWindowSource_) world_.desktop.unregisterOwnWindowSource(ownWindowSource_);
}

// The world has to be the one given to the constructor: the window source is registered on this
// world's desktop but withdrawn from world_'s.
void ShellProgramHost::start(ScriptWorld& world) {
    sim::SimDesktop& desktop = world.desktop;
    // One pid serves the desktop's own process, the panels and the activation observer below, so
    // that all three agree on which process is the program.
    const int32_t ownPid = desktop.workspace().ownPid();
    desktop.setOwnProcess(ownPid, std::string(product::kBundleIdentifier), product::kName);

    // On the Qt host the program's panels are real windows, listed with the window server by their host.
    if (!world.services.panels) {
        panels_ = std::make_unique<sim::SimPanelFactory>(ownPid, &desktop.screens(), product::kName);
        ownWindowSource_ = desktop.registerOwnWindowSource(panels_->ownWindowEntrySource());
    }
    const auto screens = desktop.screens().screens();
    // With no screen to ask, a 1440 by 900 frame at the origin still gives the status item's
    // button a place.
    const Rect primary = screens.empty() ? Rect(0, 0, 1440, 900) : screens.front()->frame;
    statusBar_ = std::make_unique<sim::SimStatusBar>(sim::SimStatusBar::defaultButtonFrame(primary), &world.runLoop);
    appearance_ = std::make_unique<sim::SimAppearance>(&desktop.distributedNotifications());
    application_ = std::make_unique<sim::SimApplication>(&world.notifications);
    // Passes the application's key window on to the desktop, which is held by reference and so
    // must outlive application_.
    application_->onKeyWindowChanged = [&desktop](uint32_t number) { desktop.setOwnKeyWindow(number); };
    bundle_ = std::make_unique<sim::SimBundle>();
#ifdef QV_RESOURCES_DIR
    bundle_->setResourcesDirectory(QV_RESOURCES_DIR);
#endif
    languages_ = std::make_unique<sim::SimSystemLanguages>();
    cursors_ = std::make_unique<sim::SimCursors>();
    dialogs_ = std::make_unique<sim::SimDialogs>();
    updater_ = std::make_unique<sim::SimUpdater>(world.runLoop);
    crashReporter_ = std::make_unique<MemoryCrashReporter>();

    // As under the desktop window, activating the program does not take the simulated desktop's front
    // application away; another application coming to the front takes the activation from the program.
    activationObserver_ = desktop.workspaceNotifications().addObserver(notifications::kWorkspaceDidActivateApplication,
                                                                       [this, ownPid](const Notification& n) {
                                                                           // The notification's object is the activated
                                                                           // application's pid, so the program's own activation
                                                                           // does not make it resign.
                                                                           if (n.object != ownPid)
                                                                               application_->resignActive();
                                                                       });

    // A copy, so the overrides below leave the world's own table as it was. Whatever is not
    // replaced here, such as panels the world already has, reaches the program unchanged.
    PlatformServices services = world.services;
    if (panels_) services.panels = panels_.get();
    services.statusBar = statusBar_.get();
    services.appearance = appearance_.get();
    services.application = application_.get();
    services.bundle = bundle_.get();
    services.languages = languages_.get();
    services.preferences = &world.preferences;
    services.cursors = cursors_.get();
    services.dialogs = dialogs_.get();
    services.updater = updater_.get();
    services.crashReporter = crashReporter_.get();
    // The environment keeps its own onboarding surface unless the world supplies a maker. The
    // world is captured by reference, so it must still exist whenever the program calls this.
    program_ = std::make_unique<Program>(services, Program::Managers::own, [&world](AppDelegate::Environment& env) {
        if (world.makeOnboardingSurface) env.makeOnboardingSurface = world.makeOnboardingSurface;
    });
    // Done between construction and start, so that whatever start sets going already draws from
    // the script's seed.
    if (TilefallWindow* game = program_->tilefall()) game->setMakeRandom(tilefallRandomMaker(world.seed));
    program_->start();
}

// Terminates the program but keeps the object until the destructor, so settings and describeStatus
// still have something to read afterwards.
void ShellProgramHost::stop() {
    if (program_) program_->terminate();
}

AppSettings* ShellProgramHost::settings() { return program_ ? &program_->settings() : nullptr; }

// A field the step leaves out keeps its present value. Callable only after start, which makes
// appearance_.
void ShellProgramHost::setAppearance(const step::Appearance& a) {
    if (a.increasedContrast) appearance_->setIncreasedContrast(*a.increasedContrast);
    if (a.reduceTransparency) appearance_->setReduceTransparency(*a.reduceTransparency);
    if (a.reduceMotion) appearance_->setReduceMotion(*a.reduceMotion);
    if (a.osVersion) appearance_->setOsMajorVersion(*a.osVersion);
    // Last: the change of the system appearance is what the program hears of.
    if (a.dark) appearance_->setSystemDark(*a.dark);
}

// Alert answers use only the button, save and open answers only the path. A missing path is queued
// as an empty optional, which stays distinct from an empty path.
std::optional<std::string> ShellProgramHost::answerDialog(const step::Answer& answer) {
    if (!dialogs_) return std::string("the program shows no dialogs");
    std::optional<std::filesystem::path> path;
    if (answer.path) path = std::filesystem::path(*answer.path);
    switch (answer.kind) {
        case step::Answer::Kind::alert: dialogs_->queueAlertAnswer(answer.button); break;
        case step::Answer::Kind::save: dialogs_->queueSavePanelAnswer(path); break;
        case step::Answer::Kind::open: dialogs_->queueOpenPanelAnswer(path); break;
    }
    return std::nullopt;
}

// Writes nothing before start. Once there is a program, enabled and icon are written each time;
// the keys after them appear only when there is something to show, so a missing key is itself an
// answer.
void ShellProgramHost::describeStatus(nlohmann::ordered_json& status) const {
    if (!program_) return;
    Program& program = *program_;
    AppDelegate& delegate = program.delegate();
    status["enabled"] = program.settings().isEnabled();
    status["icon"] = rawValue(delegate.statusMenu().currentMenuBarIconState());
    // What is open only while it is open.
    if (delegate.isPopoverVisible()) {
        status["panelOpen"] = true;
        if (auto* panel = dynamic_cast<SettingsPanelController*>(&delegate.popoverPanel())) {
            const auto open = panel->view().root().openSection();
            // Null says that the settings panel is open with no section open; a missing key says
            // that the panel is closed or of another kind. The explicit ordered_json gives both
            // arms of the choice one type.
            status["panelSection"] = open ? nlohmann::ordered_json(panel::sectionInfo(*open).rawValue) : nullptr;
        }
    }
    if (const OnboardingWindow* tour = delegate.onboardingWindow(); tour && tour->isVisible())
        status["onboarding"] = rawValue(tour->view().mode());
    if (program.layoutPicker().isVisible()) status["layoutPickerOpen"] = true;
    // The canvas is tested too because the slot count is read through it.
    if (const CustomLayoutEditorWindow& editor = program.customLayoutEditor(); editor.isPresenting() && editor.canvas())
        status["layoutEditor"] = {{"name", editor.currentName()},
                                  {"slots", editor.canvas()->slots().size()},
                                  {"unsavedChanges", editor.hasUnsavedChanges()}};
    // The window can exist without a game, and then there is nothing to report.
    if (TilefallWindow* window = program_->tilefall(); window && window->game()) {
        const TilefallGame& game = *window->game();
        status["tilefall"] = {{"phase", rawName(game.phase())},
                              {"score", game.score()},
                              {"lines", game.rowsCleared()},
                              {"level", game.level()}};
    }
    if (const auto& toast = program.workspaces().toasts->shown())
        status["toast"] = {{"title", toast->first}, {"body", toast->second}};
    if (const auto groups = program.pending().tabGroupManager->groups(); !groups.empty()) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const TabGroupRef& group : groups) {
            nlohmann::ordered_json members = nlohmann::ordered_json::array();
            for (const TabMemberRef& m : group->members())
                members.push_back({{"pid", m->id().pid}, {"window", m->id().windowID}, {"title", m->title()}});
            // Written below as an origin pair and a size pair: a group at 10, 20 measuring 300 by
            // 200 gives [[10, 20], [300, 200]].
            const Rect& f = group->frame();
            list.push_back({{"id", group->id().uuidString()},
                            {"members", std::move(members)},
                            {"activeIndex", group->activeIndex()},
                            {"frame", {{f.minX(), f.minY()}, {f.width(), f.height()}}},
                            {"barPosition", rawValue(group->barPosition())}});
        }
        status["tabGroups"] = std::move(list);
    }
    if (const auto& menu = delegate.lastMenuShown()) status["lastMenu"] = describeMenuItems(menu->items);
    if (dialogs_ && !dialogs_->alerts().empty()) {
        const AlertSpec& alert = dialogs_->alerts().back();
        status["lastAlert"] = {
            {"message", alert.messageText}, {"informative", alert.informativeText}, {"buttons", alert.buttons}};
    }
}

// Without choose, success means only that there was an item to click. With it, the click must open
// a menu and the titles must lead to an item that can be picked.
std::optional<std::string> ShellProgramHost::clickStatusItem(MouseButton button, uint64_t flags,
                                                             const std::optional<std::vector<std::string>>& choose) {
    sim::SimStatusItem* item = statusItem();
    if (!item) return std::string("the program has no status item");
    if (!choose) {
        item->click(button, flags);
        return std::nullopt;
    }
    bool opened = false, picked = false;
    // The chooser has to run before click returns, because opened and picked are read straight
    // after it.
    item->setMenuChooser([&](sim::SimStatusItem& open) {
        opened = true;
        picked = open.pick(*choose);
    });
    item->click(button, flags);
    // Removed at once: it refers to this call's locals, which a menu opened later would find gone.
    item->setMenuChooser({});
    if (!opened) return std::string("the click opened no menu to choose from");
    if (!picked) {
        // Joins the titles for the message: "Layouts" and "Halves" read as "Layouts > Halves".
        std::string path;
        for (const auto& title : *choose) path += (path.empty() ? "" : " > ") + title;
        return "the menu has no item \"" + path + "\" that can be chosen";
    }
    return std::nullopt;
}

// The host comes back idle: its constructor only keeps the world, and the program is made in
// start.
std::unique_ptr<ProgramHost> makeShellProgram(ScriptWorld& world) { return std::make_unique<ShellProgramHost>(world); }

}  // namespace qv::app
