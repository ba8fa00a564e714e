#pragma once
// The composition root: Quorvane as a running program, built from the installed platform services. It
// makes the application delegate with every manager it talks to and the stand-ins of the subsystems that
// do not exist yet, and `start()` runs the launch.
//
// The program owns every program-wide manager (settings, custom layouts, languages, accessibility, hot keys,
// the trackpad, the gesture probe and conflicts, the updater, the game, the drag overlays). As the
// process's one program (`Managers::shared`) it installs them so that `T::shared()` reaches them while it
// lives; tests and script runs, which start several programs in one process, install only the language
// manager, which every text lookup goes through.

#include <functional>
#include <memory>
#include <optional>

#include "app/app_delegate.h"
#include "app/layout_editor_service.h"
#include "app/program_managers.h"
#include "app/tab_group_services.h"
#include "app/window_drag_adapter.h"
#include "app/window_gesture_services.h"
#include "app/workspace_services.h"
#include "platform/environment.h"
#include "platform/services.h"

namespace qv {
class TilefallWindow;
struct ShortcutRecorderContext;
namespace sections {
class SettingsSections;
}
}  // namespace qv

namespace qv::app {

class Program {
public:
    enum class Managers { shared, own };

    // Needs the run loop, the defaults, the default centre, accessibility, the window server, the screens,
    // the workspace, hot keys, login items, the bundle and the system languages; the others may be absent.
    explicit Program(const PlatformServices& services, Managers managers = Managers::shared);
    // The same, letting `adjust` replace parts of the delegate's environment before the delegate exists
    // (tests put recorders in place of neighbouring subsystems this way).
    Program(const PlatformServices& services, Managers managers,
            const std::function<void(AppDelegate::Environment&)>& adjust);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Launching has finished: the start-up sequence.
    void start();
    // The process is about to end.
    void terminate();

    AppDelegate& delegate() { return *delegate_; }
    AppSettings& settings() { return *managers_.settings; }
    CustomLayoutStore& customLayouts() { return *managers_.customLayouts; }
    LayoutManager& layoutManager() { return *layoutManager_; }
    LayoutPickerManager& layoutPicker() { return *layoutPicker_; }
    LocalizationManager& localization() { return *managers_.localization; }
    AccessibilityManager& accessibilityManager() { return *managers_.accessibilityManager; }
    HotkeyManager& hotkeys() { return *managers_.hotkeys; }
    TrackpadMonitor& trackpad() { return *managers_.trackpad; }
    SystemGestureProbe& gestureProbe() { return *managers_.gestureProbe; }
    GestureConflictMonitor& gestureConflicts() { return *managers_.gestureConflicts; }
    // Nullptr when the platform has no updater.
    UpdaterManager* updaterManager() { return managers_.updaterManager; }
    const PlatformServices& services() const { return services_; }
    // The custom-layout editor (without panels it runs without a window).
    CustomLayoutEditorWindow& customLayoutEditor() { return customLayoutEditor_->editor(); }
    // The game's window; nullptr when the platform has no panels, application object or event monitors.
    TilefallWindow* tilefall() { return tilefall_; }
    bool started() const { return started_; }
    // What every hot-key recorder of the program uses (the settings rows, the layout tiles, the editor,
    // the workspaces).
    ShortcutRecorderContext recorderContext();
    sections::SettingsSections& sections() { return *sections_; }

    // The stand-ins, for the status report and for tests.
    struct Pending {
        std::unique_ptr<TabGroupManager> tabGroupManager;  // the program's one, not a stand-in
        std::unique_ptr<TabGroupShell> tabGroups;
        std::unique_ptr<TabBarOverlayShell> tabBarOverlay;
        std::unique_ptr<TabWindowOperations> windowTabs;
        std::unique_ptr<WindowDragAdapter> windowDrag;                      // the window service itself, not a stand-in
        std::unique_ptr<NativeResizeCouplingService> nativeResizeCoupling;  // the window service's, not a stand-in
        std::unique_ptr<ThrowToZoneService> throwToZone;                    // the window service's, not a stand-in
    };
    Pending& pending() { return pending_; }
    // The tab bars; made on first use, which must come before the tab-group manager starts (the program's
    // start does it in time).
    TabBarOverlayShell& tabBarOverlay();

    // Five quick taps on the settings panel's logo, with the panel's frame on the screen: the game opens
    // here.
    std::function<void(std::optional<Rect> panelFrame)> onLogoSecret;

    // The workspaces subsystem and its adapters to the shell.
    struct Workspaces {
        std::unique_ptr<workspaces::WorkspaceStore> store;
        std::unique_ptr<RestoreToastAdapter> toasts;
        std::unique_ptr<WorkspacePreviewAdapter> preview;
        std::unique_ptr<workspaces::TabGroupManagerService> tabGroups;
        std::shared_ptr<workspaces::WorkspaceManager> manager;
        std::unique_ptr<WorkspaceStoreAdapter> storeAdapter;
        std::unique_ptr<WorkspaceManagerAdapter> managerAdapter;
    };
    Workspaces& workspaces() { return workspaces_; }

private:
    struct Owned;
    // The steps of the construction, in the order it takes them: each uses what the steps before it made.
    void makeManagers(Managers managers);
    void makeGame(Managers managers);  // where the platform has panels, an application and event monitors
    void makeLayouts();                // the layouts, the layout picker and the custom-layout editor
    void nameApplicationsInInterfaceLanguage();
    void makeTabGroups();
    void makeWorkspaces();
    void makeWindowServices(Managers managers);
    AppDelegate::Environment delegateEnvironment();
    void buildSections();
    std::function<std::unique_ptr<SettingsPanelPort>()> settingsPanelMaker();
    std::function<std::unique_ptr<OnboardingTour>(OnboardingMode, std::function<void()>)> onboardingViewMaker();
    void makeDelegate(AppDelegate::Environment env);

    PlatformServices services_;
    std::unique_ptr<Owned> owned_;
    ProgramManagers managers_;  // the owned ones
    std::unique_ptr<LayoutManager> layoutManager_;
    std::unique_ptr<LayoutPickerManager> layoutPicker_;
    std::unique_ptr<LayoutEditorService> customLayoutEditor_;
    uint64_t editorLanguageObserver_ = 0;
    uint64_t barsLanguageObserver_ = 0;
    uint64_t namesLanguageObserver_ = 0;  // the applications' names follow the interface language
    TilefallWindow* tilefall_ = nullptr;
    Pending pending_;
    Workspaces workspaces_;
    std::unique_ptr<sections::SettingsSections> sections_;
    uint64_t tabbingObserver_ = 0;
    uint64_t pointerGrabObserver_ = 0;
    std::unique_ptr<VideoMedia> tourMedia_;
    std::shared_ptr<AppDelegate> delegate_;
    bool started_ = false;
};

}  // namespace qv::app
