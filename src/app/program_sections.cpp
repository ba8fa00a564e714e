// The settings sections as the program builds them: the recorder context every hot-key recorder shares,
// and the operations of the shell the sections call.

#include "app/program.h"
#include "app/accessibility_manager.h"

#include "input/event_monitor.h"
#include "input/gesture_conflict_monitor.h"
#include "input/hotkey_manager.h"
#include "input/trackpad_monitor.h"
#include "app/layout_editor_service.h"
#include "app/updater_manager.h"
#include "app/workspace_services.h"
#include "layouts/custom_layout_store.h"
#include "sections/section_factory.h"
#include "settings/app_settings.h"
#include "settings/localization.h"
#include "tabgroups/tab_group_manager.h"
#include "workspaces/workspace_store.h"

namespace qv::app {

// Bundles the services and closures a recorder works with. The closures capture plain pointers by
// value instead of `this`, so the hot-key manager, the layout store and the workspace store must
// outlive each copy of the context. Those three and the localization manager are used without a
// null check: all must exist before this runs.
ShortcutRecorderContext Program::recorderContext() {
    const PlatformServices& p = services_;
    ShortcutRecorderContext c;
    c.runLoop = p.runLoop;
    c.monitors = p.appEventMonitors;
    c.settings = managers_.settings;
    HotkeyManager* hotkeys = managers_.hotkeys;
    PanelFactory* panels = p.panels;
    // The two closures mirror each other: hot keys are suspended before the panels take hold of
    // the keyboard, and resume only after the hold is let go. The hold thus lies wholly inside the
    // suspension. Without a panel factory only the hot keys are handled.
    c.suspendHotkeys = [hotkeys, panels] {
        hotkeys->suspendForRecording();
        if (panels) panels->holdKeyboardForRecording(true);
    };
    c.resumeHotkeys = [hotkeys, panels] {
        if (panels) panels->holdKeyboardForRecording(false);
        hotkeys->resumeAfterRecording();
    };
    c.refused = [hotkeys](const KeyCombo& combo) { return hotkeys->isRefused(combo); };
    // With no hot-key service, `probe` stays empty and `systemHoldsStandardCommands` keeps its
    // default.
    if (HotKeys* keys = p.hotKeys) {
        c.probe = [keys](const KeyCombo& combo) { return HotkeyManager::probeCombination(*keys, combo); };
        c.systemHoldsStandardCommands = keys->systemHoldsStandardCommands();
    }
    CustomLayoutStore* layouts = managers_.customLayouts;
    // Nothing means the combination is free; a string, even an empty one, means a layout holds it.
    // If the store gives an id but no record for it, the answer is "" and not nothing, so the
    // conflict still counts.
    c.customLayoutHolder = [layouts](const KeyCombo& combo,
                                     const std::optional<Uuid>& excluding) -> std::optional<std::string> {
        const auto id = layouts->layoutUsingHotkey(combo, excluding);
        if (!id) return std::nullopt;
        const auto record = layouts->layout(*id);
        return record ? record->name : std::string();
    };
    c.setCustomLayoutHotkey = [layouts](const std::optional<KeyCombo>& combo, const Uuid& id) {
        layouts->setHotkey(combo, id);
    };
    workspaces::WorkspaceStore* spaces = workspaces_.store.get();
    // The same contract as `customLayoutHolder`: an empty name still reports a holder.
    c.workspaceHolder = [spaces](const KeyCombo& combo,
                                 const std::optional<Uuid>& excluding) -> std::optional<std::string> {
        const auto id = spaces->workspaceUsingHotkey(combo, excluding);
        if (!id) return std::nullopt;
        const auto record = spaces->workspace(*id);
        return record ? record->name : std::string();
    };
    c.setWorkspaceHotkey = [spaces](const std::optional<KeyCombo>& combo, const Uuid& id) {
        spaces->setHotkey(combo, id);
    };
    c.localize = managers_.localization->lookup();
    return c;
}

// Reads the managers, workspace services and pending services as they are at this moment. Pointers
// are copied into the sections' services, so whatever is created after this call stays unknown to
// them; the parts must be built first.
void Program::buildSections() {
    const PlatformServices& p = services_;
    sections::SectionServices s;
    s.runLoop = p.runLoop;
    s.notifications = p.notifications;
    s.settings = managers_.settings;
    s.localization = managers_.localization;
    s.customLayouts = managers_.customLayouts;
    s.workspaces = workspaces_.store.get();
    s.tabGroups = pending_.tabGroupManager.get();
    s.defaults = p.defaults;
    s.dialogs = p.dialogs;
    s.workspace = p.workspace;
    s.bundle = p.bundle;
    s.urlOpener = p.urlOpener;
    s.clipboard = p.clipboard;
    s.recorder = recorderContext();
    // The closures hold a shared pointer, so the monitor lives at least as long as they do. They
    // treat a missing monitor in opposite ways: no trackpad is available, yet trackpad gestures
    // are still offered. Only a monitor whose platform does not take such gestures withdraws the
    // offer.
    std::shared_ptr<TrackpadMonitor> trackpad = managers_.trackpad;
    s.trackpadAvailable = [trackpad] { return trackpad && trackpad->isTrackpadAvailable; };
    s.trackpadGesturesOffered = [trackpad] { return !trackpad || trackpad->platformTakesTrackpadGestures(); };
    if (p.windowServer) s.minimizeButtonName = p.windowServer->minimizeButtonName();
    GestureConflictMonitor* conflicts = managers_.gestureConflicts;
    // Only 3 is told apart: 4, or another count, gets the four-finger answer. No conflict monitor
    // means no conflict.
    s.appExposeConflict = [conflicts](int fingers) {
        if (!conflicts) return false;
        return fingers == 3 ? conflicts->threeFingerAppExposeConflict() : conflicts->fourFingerAppExposeConflict();
    };
    LayoutEditorService* editor = customLayoutEditor_.get();
    const Screens* screens = p.screens;
    // The screen is looked up at each call, so a display change after the sections were built is
    // taken into account. The main screen is preferred, then the first of the list; with no screen
    // at all the editor does not open.
    s.presentLayoutEditor = [editor, screens](const std::optional<CustomLayout>& layout) {
        if (!editor || !screens) return;
        ScreenRef screen = screens->mainScreen();
        if (!screen) {
            const auto all = screens->screens();
            if (all.empty()) return;
            screen = all.front();
        }
        editor->present(layout, screen);
    };
    NativeResizeCouplingService* coupling = pending_.nativeResizeCoupling.get();
    // The monitor is fetched on each call, as there may be none at the time; then nothing happens,
    // and the coupling is left alone too. The earlier state is read before it is overwritten, so
    // the coupling stops only on the step from running to paused: pausing twice stops it once, and
    // resuming does not restart it.
    s.pauseInput = [coupling](bool paused) {
        const std::shared_ptr<EventMonitor> monitor = EventMonitor::current();
        if (!monitor) return;
        const bool was = monitor->isPaused();
        monitor->setPaused(paused);
        if (paused && !was && coupling) coupling->stop();
    };
    // Without an updater these four operations stay unset.
    if (UpdaterManager* updater = managers_.updaterManager) {
        s.automaticUpdateChecks = [updater] { return updater->controller().automaticallyChecksForUpdates(); };
        s.setAutomaticUpdateChecks = [updater](bool on) { updater->controller().setAutomaticallyChecksForUpdates(on); };
        s.checkForUpdates = [updater] { updater->controller().checkForUpdates(); };
        s.lastUpdateCheckDate = [updater] { return updater->controller().lastUpdateCheckDate(); };
    }
    if (Application* application = p.application) s.quit = [application] { application->terminate(); };
    // Captures the shared pointer, so the manager stays alive while the sections can still capture
    // a workspace.
    if (std::shared_ptr<workspaces::WorkspaceManager> manager = workspaces_.manager)
        s.captureWorkspace = [manager] { return manager->captureWorkspace(); };
    AccessibilityManager* access = managers_.accessibilityManager;
    s.accessibilityGranted = [access] { return access && access->isAccessibilityGranted(); };
    // The loop is used unguarded when the time is asked for, so the platform must supply one.
    RunLoop* loop = p.runLoop;
    s.now = [loop] { return loop->absoluteTime(); };
    if (WorkspacePreviewAdapter* preview = workspaces_.preview.get()) {
        s.showWorkspacePreview = [preview](const workspaces::Workspace& w) { preview->preview().show(w); };
        s.hideWorkspacePreview = [preview] { preview->hide(); };
    }
    // `s` is moved from here; an operation assigned to it further down would not reach the
    // sections.
    sections_ = std::make_unique<sections::SettingsSections>(std::move(s));

    // Tabbing switched off anywhere (the section, an imported backup, a script's defaults) ends the live
    // groups, as the tab-group manager's own switch does.
    TabGroupManager* groups = pending_.tabGroupManager.get();
    AppSettings* settings = managers_.settings;
    // The observer outlasts this call and holds plain pointers to the groups and the settings, so
    // it must not run once either is gone; `tabbingObserver_` keeps its registration.
    tabbingObserver_ = managers_.settings->observation().addObserver(
        [groups, settings](std::string_view property, ObservationPhase phase) {
            // Other phases are skipped because the new state is read back through
            // `tabbingEnabled()`, which is meaningful only once the change is made. Switching
            // tabbing on disbands nothing.
            if (property != settings_keys::kTabbingEnabled || phase != ObservationPhase::didChange) return;
            if (!settings->tabbingEnabled() && groups) groups->disbandAllGroups(TabDetachReason::settingsChanged);
        });
}

}  // namespace qv::app
