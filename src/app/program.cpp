/*
 * Builds a running program from the platform services it is given, and takes it apart in a fixed
 * order. Construction checks the required services, then makes the managers, layouts, tab groups,
 * workspaces and window services in turn; later steps keep plain pointers to what earlier ones
 * made, so the steps cannot be reordered freely. The results are gathered into one environment
 * value, which may be adjusted and is then moved into the application delegate. Settings are
 * mostly passed on as functions that read them when asked, so a changed setting needs no
 * rebuilding. The launch waits for `start()`, and the destructor unhooks callbacks and observers
 * before the objects they reach are gone.
 */
#include "app/program.h"

#include <optional>
#include <stdexcept>

#include "app/accessibility_manager.h"
#include "app/settings_panel.h"
#include "app/settings_storage_notice.h"
#include "app/updater_manager.h"
#include "sections/section_factory.h"
#include "settings/shortcut_recorder.h"
#include "onboarding/ffmpeg_video.h"
#include "foundation/program_wide.h"
#include "input/gesture_conflict_monitor.h"
#include "input/hotkey_manager.h"
#include "input/trackpad_monitor.h"
#include "layouts/custom_layout_store.h"
#include "platform/lifetime.h"
#include "platform/own_windows.h"
#include "platform/run_loop.h"
#include "settings/app_settings.h"
#include "settings/localization.h"
#include "tilefall/tilefall_window.h"

namespace qv::app {

namespace {
// A tour that hears of the permission's changes, and of the interface language's, for as long as it lives.
class ProgramTour final : public OnboardingTour {
public:
    // The grant is read before the observer is added, so the first change already has an old value
    // to be compared with.
    ProgramTour(OnboardingMode mode, Services services, AccessibilityManager& accessibility,
                LocalizationManager& localization)
        : OnboardingTour(mode, std::move(services)), accessibility_(accessibility), localization_(localization),
          granted_(accessibility.isAccessibilityGranted()) {
        observer_ = accessibility_.observation().addObserver([this](std::string_view property, ObservationPhase phase) {
            // The observer hears of other properties and of other phases too. Only after the
            // change does reading the manager again give the new value.
            if (property != "isAccessibilityGranted" || phase != ObservationPhase::didChange) return;
            // The old value is kept aside before the field is overwritten. If the field is false
            // and the manager now answers true, the tour is told false and true, and the field
            // holds true for the next change.
            const bool old = granted_;
            granted_ = accessibility_.isAccessibilityGranted();
            accessibilityChanged(old, granted_);
        });
        // The open tour takes its texts again, in the new language.
        languageObserver_ = localization_.observation().addObserver([this](std::string_view, ObservationPhase phase) {
            // The property's name is ignored, so a finished change of whatever the language
            // manager reports redraws the tour. `onChange` may be unset, and calling an empty
            // function would throw.
            if (phase == ObservationPhase::didChange && onChange) onChange();
        });
    }
    // Both observers capture `this`, so they must be gone before the tour is. It also means that
    // both managers have to outlive every tour.
    ~ProgramTour() override {
        accessibility_.observation().removeObserver(observer_);
        localization_.observation().removeObserver(languageObserver_);
    }

private:
    AccessibilityManager& accessibility_;
    LocalizationManager& localization_;
    // The grant as the tour last heard it, which becomes the old value of the next change.
    bool granted_;
    uint64_t observer_ = 0;
    uint64_t languageObserver_ = 0;
};
}  // namespace

// The program-wide managers: every program owns its own. The process's one program also makes them
// reachable through `shared()` while it lives (the installations come after the managers, so they end
// first).
struct Program::Owned {
    // Members end in the reverse of this order. The settings are built on the layout store and the
    // gesture conflicts on the probe, so a member built on another must stay below it.
    std::unique_ptr<CustomLayoutStore> customLayouts;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<LocalizationManager> localization;
    std::shared_ptr<AccessibilityManager> accessibilityManager;
    std::shared_ptr<HotkeyManager> hotkeys;
    std::shared_ptr<TrackpadMonitor> trackpad;
    std::unique_ptr<SystemGestureProbe> gestureProbe;
    std::unique_ptr<GestureConflictMonitor> gestureConflicts;
    // Null when the platform has no updater.
    std::unique_ptr<UpdaterManager> updaterManager;
    // Null when the platform lacks what the game needs; `tilefall_` is then null as well.
    std::shared_ptr<TilefallWindow> tilefall;
    // Null until `start()` makes it.
    std::unique_ptr<SettingsStorageNotice> storageNotice;

    ProgramWideInstallations installations;
};

namespace {

// Whether the program's windows are drawn dark: its own appearance, or the system's when it follows the system.
std::function<bool()> programIsDark(const Appearance* appearance) {
    // The appearance is asked at each call, not once here, so a switch between light and dark
    // shows at the next question. Without an appearance service the answer is light.
    return [appearance] {
        if (!appearance) return false;
        switch (appearance->applicationAppearance()) {
            case AppearanceName::darkAqua: return true;
            case AppearanceName::aqua: return false;
            case AppearanceName::system: return appearance->systemIsDark();
        }
        // Reached only by a value outside the three named ones, which counts as light.
        return false;
    };
}

// Stops the construction with the missing service's name: for "run loop" the text is "Program
// needs the platform's run loop".
void require(bool present, const char* what) {
    if (!present) throw std::logic_error(std::string("Program needs the platform's ") + what);
}

// Checks only the services the program cannot be built without. Services that may be absent, such
// as the panels or the updater, are tested where they are used.
void requireServices(const PlatformServices& p) {
    require(p.runLoop, "run loop");
    require(p.defaults, "user defaults");
    require(p.notifications, "default notification centre");
    require(p.accessibility, "accessibility");
    require(p.windowServer, "window server");
    require(p.screens, "screens");
    require(p.workspace, "workspace");
    require(p.hotKeys, "hot keys");
    require(p.loginItems, "login items");
    require(p.bundle, "bundle");
    require(p.languages, "system languages");
}

}  // namespace

// Passes an empty `adjust`, which leaves the environment as it was built.
Program::Program(const PlatformServices& services, Managers managers) : Program(services, managers, {}) {}

Program::Program(const PlatformServices& services, Managers managers,
                 const std::function<void(AppDelegate::Environment&)>& adjust)
    : services_(services) {
    // Comes before anything is made, because the steps below dereference these services without
    // asking again. A throw from here means the program never existed, so its destructor does not
    // run.
    requireServices(services_);
    makeManagers(managers);
    // The game needs all three services. Without one of them `tilefall_` stays null and
    // `onLogoSecret` stays empty, so the taps on the logo do nothing.
    if (services_.panels && services_.application && services_.appEventMonitors) makeGame(managers);
    makeLayouts();
    nameApplicationsInInterfaceLanguage();
    makeTabGroups();
    makeWorkspaces();
    makeWindowServices(managers);
    // The environment copies plain pointers out of the members, so the steps that fill those
    // members have to be finished by now.
    AppDelegate::Environment env = delegateEnvironment();
    buildSections();
    // The maker keeps the pointer it finds in `sections_`, so it must come after the sections are
    // built. Without panels the environment gets no maker from here.
    if (services_.panels) env.makePopoverPanel = settingsPanelMaker();
    // Made before the tour's maker, which keeps a plain pointer to it.
    tourMedia_ = std::make_unique<FfmpegVideoMedia>(*services_.runLoop);
    env.makeOnboardingView = onboardingViewMaker();
    // Runs last, so that it sees the whole environment and can replace any part of it. After the
    // next line the environment belongs to the delegate and a change here would come too late.
    if (adjust) adjust(env);
    makeDelegate(std::move(env));
}

// Makes the managers inside `owned_` and fills `managers_` with what the other steps use to reach
// them. Whether they are also installed program-wide depends on the mode.
void Program::makeManagers(Managers managers) {
    const PlatformServices& p = services_;
    owned_ = std::make_unique<Owned>();
    Owned& o = *owned_;
    RunLoop* loop = p.runLoop;
    o.customLayouts = std::make_unique<CustomLayoutStore>(*p.defaults, [loop] { return loop->absoluteTime(); });
    // The settings take the layout store by reference, so the store is made first.
    o.settings = std::make_unique<AppSettings>(*p.defaults, *p.loginItems, *o.customLayouts);
    managers_.customLayouts = o.customLayouts.get();
    managers_.settings = o.settings.get();
    // A deleted layout also leaves the favourites; otherwise a favourite would name a layout that
    // is gone. The callback copies the settings pointer as it is now, which is why
    // `managers_.settings` is filled just above.
    managers_.customLayouts->onLayoutDeleted = [settings = managers_.settings](const Uuid& id) {
        settings->removeFavorite(FavoriteLayoutRef::custom(id));
    };

    o.localization = std::make_unique<LocalizationManager>(*p.defaults, *p.bundle, *p.languages);
    o.accessibilityManager = AccessibilityManager::create(*p.accessibility, *p.runLoop);
    o.hotkeys = HotkeyManager::create(*p.runLoop, *p.hotKeys);
    o.trackpad = TrackpadMonitor::create(*p.runLoop, p.multitouch, p.workspaceNotifications);
    o.gestureProbe = std::make_unique<SystemGestureProbe>(
        SystemGestureProbe::Services{p.runLoop, p.preferences, p.workspace, p.windowServer, p.screens, p.urlOpener});
    o.gestureConflicts = std::make_unique<GestureConflictMonitor>(*o.gestureProbe);
    // The updater itself starts on its first use.
    if (p.updater) {
        o.updaterManager = std::make_unique<UpdaterManager>(*p.updater);
        // The global lookup, not this program's manager: the updater may outlive the program.
        p.updater->localize = [](std::string_view key, std::string_view english) { return localized(key, english); };
    }
    managers_.localization = o.localization.get();
    managers_.accessibilityManager = o.accessibilityManager.get();
    managers_.hotkeys = o.hotkeys.get();
    // Here the share itself is copied, not a plain pointer, because the onboarding tour's maker
    // takes a share of the trackpad monitor too.
    managers_.trackpad = o.trackpad;
    managers_.gestureProbe = o.gestureProbe.get();
    managers_.gestureConflicts = o.gestureConflicts.get();
    managers_.updaterManager = o.updaterManager.get();

    // Every text lookup goes through the program's own manager, in every mode.
    o.installations.install(*managers_.localization);
    if (managers == Managers::shared) {
        o.installations.install(*managers_.customLayouts);
        o.installations.install(*managers_.settings);
        o.installations.install(*managers_.accessibilityManager);
        o.installations.install(*managers_.hotkeys);
        o.installations.install(*managers_.trackpad);
        o.installations.install(*managers_.gestureProbe);
        o.installations.install(*managers_.gestureConflicts);
        // The updater's manager is the one manager here that may be null, so it is tested before
        // it is dereferenced.
        if (managers_.updaterManager) o.installations.install(*managers_.updaterManager);
    }
}

// Needs the managers, for the text lookup and for the installations. It must be called only where
// the panels, the application and the event monitors are all present.
void Program::makeGame(Managers managers) {
    const PlatformServices& p = services_;
    TilefallWindow::Services game;
    game.runLoop = p.runLoop;
    game.notifications = p.notifications;
    game.screens = p.screens;
    game.application = p.application;
    game.monitors = p.appEventMonitors;
    game.panels = p.panels;
    game.isDark = programIsDark(p.appearance);
    game.localize = managers_.localization->lookup();
    owned_->tilefall = TilefallWindow::create(std::move(game));
    tilefall_ = owned_->tilefall.get();
    if (managers == Managers::shared) owned_->installations.install(*tilefall_);
    // The game opens where the taps were: on the display of the settings panel, the key window then
    // (the main screen follows the focused application's window, which may be on another display).
    onLogoSecret = [this, screens = p.screens](std::optional<Rect> panelFrame) {
        // The screen is looked up at the time of the taps, from the screens present then. Without
        // a panel frame the game is given a null screen.
        const ScreenRef tapped =
            panelFrame ? screenWithLargestOverlap(screens->screens(), ScreenRect(*panelFrame)) : nullptr;
        tilefall_->present(tapped);
    };
}

// Makes the layout manager before the picker, which works on it. The tab-group hooks and the
// window numbers are added to the layout manager by later steps, because what they ask does not
// exist yet.
void Program::makeLayouts() {
    const PlatformServices& p = services_;
    AppSettings* settings = managers_.settings;
    // The layout manager gets a function that builds its settings, not a copy of them, so a change
    // in the settings counts the next time it asks.
    layoutManager_ = std::make_unique<LayoutManager>(
        LayoutManager::Services{*p.accessibility, *p.windowServer, *p.screens, *p.workspace, *managers_.customLayouts,
                                [settings] { return LayoutManager::settingsFrom(*settings); }});
    layoutPicker_ = std::make_unique<LayoutPickerManager>(LayoutPickerManager::Services{
        *managers_.settings, *managers_.customLayouts, *layoutManager_, *p.screens, *p.runLoop, p.panels,
        p.appEventMonitors, p.workspaceNotifications, p.workspace, p.bundle->identifier(), p.appearance});
    CustomLayoutEditorWindow::Services editor;
    editor.runLoop = p.runLoop;
    editor.notifications = p.notifications;
    editor.screens = p.screens;
    editor.store = managers_.customLayouts;
    editor.panels = p.panels;
    editor.monitors = p.appEventMonitors;
    editor.application = p.application;
    editor.dialogs = p.dialogs;
    editor.clipboard = p.clipboard;
    editor.localize = managers_.localization->lookup();
    customLayoutEditor_ = std::make_unique<LayoutEditorService>(CustomLayoutEditorWindow::create(std::move(editor)));
    // The open editor's titles follow the interface language.
    editorLanguageObserver_ = managers_.localization->observation().addObserver(
        weakBind(customLayoutEditor_->editor().weak_from_this(),
                 [](CustomLayoutEditorWindow& editor, std::string_view, ObservationPhase phase) {
                     // The editor is bound through a weak reference, so the observer does not keep
                     // it alive. The observer's number is kept so that the destructor can remove
                     // it.
                     if (phase == ObservationPhase::didChange) editor.refreshToolbar();
                 }));
}

// Applications are named in the interface language, and named again when it changes.
void Program::nameApplicationsInInterfaceLanguage() {
    Workspace* workspace = services_.workspace;
    LocalizationManager* localization = managers_.localization;
    // Set once at the start, since the observer below hears only of later changes.
    workspace->setNamesLanguage(localization->effectiveLanguageCode());
    namesLanguageObserver_ =
        localization->observation().addObserver([workspace, localization](std::string_view, ObservationPhase phase) {
            if (phase == ObservationPhase::didChange)
                workspace->setNamesLanguage(localization->effectiveLanguageCode());
        });
}

// Makes the tab-group manager, then hooks it into the layout manager made earlier, so that layouts
// treat a group as one thing.
void Program::makeTabGroups() {
    const PlatformServices& p = services_;
    {
        AppSettings* settings = managers_.settings;
        pending_.tabGroupManager = std::make_unique<TabGroupManager>(TabGroupManager::Services{
            *p.accessibility, *p.windowServer, *p.screens, *p.workspace, *p.runLoop, *p.workspaceNotifications,
            [settings] {
                // Built afresh at each question, so the button's behaviour and the gaps are the
                // current ones.
                return TabGroupManager::Settings{settings->tabYellowButtonBehavior(), WindowGaps::from(*settings)};
            }});
        // A group's bar takes the scale of the screen under the group, as the program's other windows do.
        if (PanelFactory* panels = p.panels) {
            const Screens* screens = p.screens;
            pending_.tabGroupManager->barScaleAt = [panels, screens](const Rect& frame) {
                // The centre of the frame decides. A group starting at x 100 and 800 wide is asked
                // about at x 500, so one lying across two screens takes the scale found at its
                // middle. The point is first converted to screen coordinates, using the screens as
                // they are at the time of the call.
                return panels->contentScaleAt(ScreenSpace::of(*screens).screenPoint(Point{frame.midX(), frame.midY()}));
            };
        }
    }
    pending_.tabGroups = std::make_unique<TabGroupShell>(*pending_.tabGroupManager);
    {
        // A tab group is one layout candidate, with its outer frame, and moves as a whole.
        TabGroupManager* groups = pending_.tabGroupManager.get();
        // The hooks hold a plain pointer to the tab-group manager and look the group up again at
        // each call, so they never hold a group that has since been disbanded.
        layoutManager_->tabGroups.groupOfWindow =
            [groups](
                const WindowManager::WindowIdentifier& window) -> std::optional<LayoutManager::TabGroupHooks::Group> {
            const TabGroupRef group = groups->groupForWindow(window);
            // No value means that the window stands alone and is not in a group.
            if (!group) return std::nullopt;
            LayoutManager::TabGroupHooks::Group out{group->id(), std::nullopt, group->frame()};
            // A group without an active member is still reported, with its number and frame, but
            // with no shown member.
            if (const TabMemberRef shown = group->activeMember()) out.shownMember = shown->id();
            return out;
        };
        layoutManager_->tabGroups.placeGroup = [groups](const WindowManager::WindowIdentifier& window,
                                                        const Rect& frame) {
            const TabGroupRef group = groups->groupForWindow(window);
            // False tells the caller that the window is in no group and that nothing was moved
            // here.
            if (!group) return false;
            groups->adoptGroupFrame(group, frame);
            return true;
        };
    }
    pending_.windowTabs = std::make_unique<TabWindowOperations>(*pending_.tabGroupManager, *managers_.settings);
}

// Makes the workspaces from the inside out: the toasts, the store and the tab-group service first,
// then the manager that uses them, then the preview and the adapters the delegate talks to. It
// needs the tab-group manager and the layout picker from the steps before.
void Program::makeWorkspaces() {
    const PlatformServices& p = services_;
    RunLoop* loop = p.runLoop;
    const AppSettings* settings = managers_.settings;
    Workspaces& w = workspaces_;
    w.toasts = std::make_unique<RestoreToastAdapter>(p.panels, *p.runLoop, *p.screens);
    ToastPort* toasts = w.toasts.get();
    w.store = std::make_unique<workspaces::WorkspaceStore>(*p.defaults, [loop] { return loop->absoluteTime(); });
    w.tabGroups = std::make_unique<workspaces::TabGroupManagerService>(*pending_.tabGroupManager);
    w.manager = std::make_shared<workspaces::WorkspaceManager>(
        *w.store, *p.runLoop, [settings] { return workspaceSettings(*settings); }, w.tabGroups.get(),
        p.bundle->identifier());
    // Holds a plain pointer to the toasts. They are declared before the manager in `Workspaces`,
    // so the struct lets go of the manager first.
    w.manager->onShowToast = [toasts](const std::string& title, const std::string& body) {
        toasts->showRestoreToast(title, body);
    };
    workspaces::WorkspacePreviewManager::Services preview;
    preview.panels = p.panels;
    preview.runLoop = p.runLoop;
    preview.screens = p.screens;
    // The gaps, the picker's visibility and the darkness are all asked when the preview needs
    // them, not fixed here.
    preview.gaps = [settings] { return workspaceSettings(*settings).gaps; };
    LayoutPickerManager* picker = layoutPicker_.get();
    preview.layoutPickerVisible = [picker] { return picker->isVisible(); };
    Workspace* platformWorkspace = p.workspace;
    preview.appIcon = [platformWorkspace](const std::string& bundle) { return appIcon(*platformWorkspace, bundle); };
    const Appearance* appearance = p.appearance;
    preview.dark = [settings, appearance] { return previewIsDark(*settings, appearance); };
    w.preview = std::make_unique<WorkspacePreviewAdapter>(std::move(preview));
    w.storeAdapter = std::make_unique<WorkspaceStoreAdapter>(*w.store);
    w.managerAdapter = std::make_unique<WorkspaceManagerAdapter>(w.manager, *w.store);
}

// The drag and its overlays, the coupled resize of neighbouring windows, and the throw to a zone.
void Program::makeWindowServices(Managers managers) {
    const PlatformServices& p = services_;
    // The drag comes first, because the two services after it borrow its previews, its panel
    // factory and its tile overlay.
    pending_.windowDrag = std::make_unique<WindowDragAdapter>(
        WindowDragAdapter::Services{p.panels, p.runLoop, p.screens, p.workspace, p.cursors, p.appearance,
                                    managers_.settings, pending_.windowTabs.get(), managers == Managers::shared});
    pending_.nativeResizeCoupling = std::make_unique<NativeResizeCouplingService>(NativeResizeCouplingService::Services{
        *p.runLoop, pending_.windowDrag->coupledPreviews(), *managers_.settings, p.appEventMonitors});
    pending_.throwToZone = std::make_unique<ThrowToZoneService>(
        ThrowToZoneService::Services{*p.screens, p.workspace, *p.runLoop, pending_.windowDrag->panelFactory(),
                                     pending_.windowDrag->tileOverlay(), *managers_.settings});
}

// Only lends the parts: the pointers stay owned by the program, which therefore keeps them until
// the delegate has gone.
AppDelegate::Environment Program::delegateEnvironment() {
    AppDelegate::Environment env;
    env.platform = services_;
    env.managers = managers_;
    env.layoutManager = layoutManager_.get();
    env.layoutPicker = layoutPicker_.get();
    env.customLayoutEditor = customLayoutEditor_.get();
    env.workspaceStore = workspaces_.storeAdapter.get();
    env.workspaceManager = workspaces_.managerAdapter.get();
    env.workspacePreview = workspaces_.preview.get();
    env.toasts = workspaces_.toasts.get();
    env.tabGroups = pending_.tabGroups.get();
    // Called for its effect alone: the first call makes the tab bars.
    env.tabBarOverlay = [this] { (void)tabBarOverlay(); };
    env.redrawTabBars = [this] {
        // Redraws only bars that exist. Going through `tabBarOverlay()` here would make them
        // merely to redraw them.
        if (pending_.tabBarOverlay) pending_.tabBarOverlay->redrawBars();
    };
    env.windowTabs = pending_.windowTabs.get();
    env.windowDrag = pending_.windowDrag.get();
    env.nativeResizeCoupling = pending_.nativeResizeCoupling.get();
    env.throwToZone = pending_.throwToZone.get();
    return env;
}

// Returns a function, not a panel: each call makes a new controller from the same captured
// services.
std::function<std::unique_ptr<SettingsPanelPort>()> Program::settingsPanelMaker() {
    SettingsPanelController::Services panel;
    panel.platform = services_;
    panel.managers = managers_;
    panel.workspaces = workspaces_.storeAdapter.get();
    panel.onLogoSecret = [this](std::optional<Rect> panelFrame) {
        // The handler is looked up at the moment of the taps, so one set or replaced after the
        // panel was made is the one that runs. It is empty where there is no game.
        if (onLogoSecret) onLogoSecret(panelFrame);
    };
    sections::SettingsSections* sections = sections_.get();
    panel.makeSectionBody = [sections](qv::panel::PopoverSection section) { return sections->makeBody(section); };
    return [panel] { return std::make_unique<SettingsPanelController>(panel); };
}

// Gathers once what all tours have in common; the returned function adds the mode and the closing
// of the window for each tour.
std::function<std::unique_ptr<OnboardingTour>(OnboardingMode, std::function<void()>)> Program::onboardingViewMaker() {
    const PlatformServices& p = services_;
    OnboardingTour::Services tour;
    tour.runLoop = p.runLoop;
    tour.settings = managers_.settings;
    tour.cursors = p.cursors;
    tour.urlOpener = p.urlOpener;
    tour.media = tourMedia_.get();
    tour.resources = p.bundle->resourcesDirectory();
    tour.isDark = programIsDark(p.appearance);
    AccessibilityManager* accessibility = managers_.accessibilityManager;
    tour.isAccessibilityGranted = [accessibility] { return accessibility->isAccessibilityGranted(); };
    // Read once, while the program is being built, unlike the grant above, which is asked again at
    // each call.
    tour.asksForPermission = !p.accessibility || p.accessibility->isTrustGrantedByUser();
    std::shared_ptr<TrackpadMonitor> trackpad = managers_.trackpad;
    // The lambda holds a share of the monitor, so the monitor lives at least as long as this
    // question can be asked. A null one counts as no trackpad.
    tour.trackpadAvailable = [trackpad] { return trackpad && trackpad->isTrackpadAvailable; };
    tour.startPolling = [accessibility] { accessibility->startPolling(); };
    TabGroupManager* groups = pending_.tabGroupManager.get();
    AppSettings* settings = managers_.settings;
    tour.setTabbingEnabled = [groups, settings](bool on) { groups->setTabbingEnabled(*settings, on); };
    LocalizationManager* localization = managers_.localization;
    return [tour, accessibility, localization](OnboardingMode mode, std::function<void()> closeWindow) {
        // A copy for each tour, because the next line gives it its own way of closing the window
        // and it is then moved away. The captured original stays whole for the next tour.
        OnboardingTour::Services s = tour;
        s.closeWindow = std::move(closeWindow);
        return std::unique_ptr<OnboardingTour>(
            std::make_unique<ProgramTour>(mode, std::move(s), *accessibility, *localization));
    };
}

// Makes the delegate and then ties to it the parts that were made before it.
void Program::makeDelegate(AppDelegate::Environment env) {
    // Taken from the environment and not from `pending_`, since `adjust` may have put another
    // object there. It has to be read before the environment is moved away.
    pending_.windowDrag->setWindowTabs(env.windowTabs);
    delegate_ = AppDelegate::create(std::move(env));
    // The window manager belongs to the delegate, so the drag can be attached only now.
    pending_.windowDrag->attach(delegate_->windowManager());
    if (customLayoutEditor_)
        customLayoutEditor_->editor().onMenuShown =
            weakBind(std::weak_ptr<AppDelegate>(delegate_), &AppDelegate::noteMenuShown);
    // Layouts identify windows by number: what the window manager learned once is not asked again.
    layoutManager_->knownWindowNumber = [&windows = delegate_->windowManager()](AXElement window) {
        return windows.access().knownWindowNumber(window);
    };
}

// The order matters: the delegate is torn down while everything it uses is still there, then the
// callbacks are cleared, then the delegate is released, and only then are the trackpad, the game
// and the editor stopped. The members themselves end after this body, in the reverse of their
// declaration.
Program::~Program() {
    if (customLayoutEditor_) customLayoutEditor_->editor().onMenuShown = nullptr;
    delegate_->tearDown();
    layoutManager_->knownWindowNumber = nullptr;
    // The managers end after the parts their callbacks reach: the callbacks go first.
    managers_.settings->onSettingsChanged = nullptr;
    managers_.settings->onShortcutsChanged = nullptr;
    managers_.settings->observation().removeObserver(tabbingObserver_);
    // Zero means that no such observer was added: `start()` adds it only where the platform routes
    // the program's own windows.
    if (pointerGrabObserver_) managers_.settings->observation().removeObserver(pointerGrabObserver_);
    managers_.customLayouts->onHotkeysChanged = nullptr;
    managers_.customLayouts->onSaveFailed = nullptr;
    if (workspaces_.store) workspaces_.store->onSaveFailed = nullptr;
    managers_.hotkeys->onAction = nullptr;
    managers_.hotkeys->onCustomLayoutAction = nullptr;
    managers_.hotkeys->onWorkspaceAction = nullptr;
    managers_.accessibilityManager->setOnPermissionRevoked(nullptr);
    // Gives up the program's share once the callbacks above no longer lead anywhere.
    delegate_.reset();
    if (managers_.trackpad) managers_.trackpad->stop();
    if (tilefall_) tilefall_->close();
    if (customLayoutEditor_) customLayoutEditor_->editor().close();
    // The language manager is still alive here, because `owned_` is declared before the parts and
    // ends after them. Left in place, the observer of the tab bars would keep a pointer to bars
    // that end before it.
    managers_.localization->observation().removeObserver(editorLanguageObserver_);
    managers_.localization->observation().removeObserver(barsLanguageObserver_);
    managers_.localization->observation().removeObserver(namesLanguageObserver_);
}

// Makes the tab bars at the first call and returns the same ones afterwards. The language observer
// is added in the same branch, so it is added at most once.
TabBarOverlayShell& Program::tabBarOverlay() {
    if (!pending_.tabBarOverlay) {
        const PlatformServices& p = services_;
        // Stays empty without panels. The shell is made all the same, so callers always get an
        // object, only one without bars.
        std::optional<TabBarOverlayManager::Services> bars;
        if (p.panels) {
            const AppSettings* settings = managers_.settings;
            const Appearance* appearance = p.appearance;
            bars.emplace(TabBarOverlayManager::Services{
                *pending_.tabGroupManager, *p.panels, *p.windowServer, *p.screens, *p.workspace,
                *p.workspaceNotifications, *p.runLoop, p.appEventMonitors, p.dialogs, p.application,
                [settings] {
                    return TabBarOverlayManager::Settings{settings->tabDisbandPlacement(),
                                                          settings->tabYellowButtonBehavior()};
                },
                [settings, appearance] { return previewIsDark(*settings, appearance); }});
        }
        pending_.tabBarOverlay = std::make_unique<TabBarOverlayShell>(std::move(bars));
        // A bar is built anew in the new interface language, as the settings panel's views are.
        if (TabBarOverlayManager* shown = pending_.tabBarOverlay->bars())
            barsLanguageObserver_ =
                managers_.localization->observation().addObserver([shown](std::string_view, ObservationPhase phase) {
                    // The plain pointer holds because the shell is made only once and the
                    // destructor removes this observer before the shell ends.
                    if (phase == ObservationPhase::didChange) shown->rebuildBars();
                });
    }
    return *pending_.tabBarOverlay;
}

// Runs the launch once. The reports of failed saves and the pointer grab are set up first, so that
// they are in place when the delegate starts its own work.
void Program::start() {
    // A second call does nothing; otherwise the notice would be replaced while the callbacks below
    // still held a pointer to the old one.
    if (started_) return;
    started_ = true;
    owned_->storageNotice =
        std::make_unique<SettingsStorageNotice>(*services_.defaults, services_.dialogs, *services_.runLoop);
    owned_->storageNotice->start();
    // A store that cannot encode its list keeps the change in memory only: told as a refused write is.
    SettingsStorageNotice* notice = owned_->storageNotice.get();
    managers_.customLayouts->onSaveFailed = [notice] { notice->tellSaveFailed(); };
    if (workspaces_.store) workspaces_.store->onSaveFailed = [notice] { notice->tellSaveFailed(); };
    // Either key may be empty, which stands for a list without unreadable data. This is told at
    // launch and does not wait for a save to fail.
    owned_->storageNotice->tellUnreadableLists(
        {managers_.customLayouts->unreadableDataKey(),
         workspaces_.store ? workspaces_.store->unreadableDataKey() : std::nullopt});
    // The move and picker gestures' presses come to the program before the window under the pointer, with
    // the modifiers the settings hold now.
    if (OwnWindowRouting* routing = services_.ownWindows) {
        AppSettings* settings = managers_.settings;
        // Both gestures' modifiers are read and handed over together, so the routing never has one
        // new set beside one old set.
        const auto grab = [routing, settings] {
            routing->setPointerGrabModifiers({settings->modifierFlags(), settings->layoutPickerModifierFlags()});
        };
        // The name of the changed setting is not looked at, so an unrelated change merely hands
        // over the same modifiers again.
        pointerGrabObserver_ = settings->observation().addObserver([grab](std::string_view, ObservationPhase phase) {
            if (phase == ObservationPhase::didChange) grab();
        });
        // The first hand-over is made by hand, since the observer speaks only at the next change.
        grab();
    }
    delegate_->applicationDidFinishLaunching();
}

// Only passes the word on to the delegate. The parts stay in place until the destructor takes them
// down.
void Program::terminate() { delegate_->applicationWillTerminate(); }

}  // namespace qv::app
