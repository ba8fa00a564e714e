// The delegate's creation, the start-up sequence, the record of the launched version, and termination.

#include "app/app_delegate.h"

#include <utility>

#include "app/accessibility_manager.h"
#include "foundation/app_log.h"
#include "input/hotkey_manager.h"
#include "input/trackpad_monitor.h"
#include "layouts/custom_layout_store.h"
#include "platform/shared/bundle.h"
#include "platform/lifetime.h"
#include "platform/shared/user_defaults.h"
#include "settings/app_settings.h"
#include "settings/localization.h"

namespace qv::app {

// ---- Creation -------------------------------------------------------------------------------------

std::shared_ptr<AppDelegate> AppDelegate::create(Environment environment) {
    // The constructor is private, so std::make_shared cannot reach it. Shared ownership is
    // required because the callbacks installed at launch get their weak handle from
    // weak_from_this.
    return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(environment)));
}

// Builds the parts in dependency order: the dispatcher comes after the monitor, window service,
// status menu and presenter because it is given references to all four. No weak handle exists yet
// during construction, so the menu and panel callbacks capture this directly; they sit in objects
// the delegate itself owns. Several services are dereferenced here, so those pointers must not be
// null.
AppDelegate::AppDelegate(Environment environment) : env_(std::move(environment)) {
    const PlatformServices& p = env_.platform;
    AppSettings* settings = env_.managers.settings;
    LayoutPickerManager* picker = env_.layoutPicker;
    eventMonitor_ = EventMonitor::create(
        EventMonitor::Services{p.runLoop, p.eventTaps, p.accessibility, p.screens, env_.managers.trackpad,
                               [settings] { return settings && EventMonitor::isLeftRightComboBound(*settings); },
                               [picker] { return picker && picker->isVisible(); }});
    // The settings are passed as a function, not as a value, so the window service can ask for the
    // current ones; a null settings pointer yields defaults.
    windowManager_ = std::make_shared<WindowManager>(
        *p.accessibility, *p.windowServer, *p.screens, *p.workspace, *p.runLoop,
        [settings] { return settings ? WindowManager::settingsFrom(*settings) : WindowManager::Settings{}; });
    statusMenu_ = std::make_unique<StatusMenu>(StatusMenu::Services{env_.platform, env_.managers, env_.workspaceStore},
                                               static_cast<StatusMenu::Host&>(*this));
    statusMenu_->onMenuShown = [this](const Menu& menu) { noteMenuShown(menu); };
    panelPresenter_ = std::make_unique<PanelPresenter>(
        PanelPresenter::Services{p, *env_.managers.hotkeys, *windowManager_, *statusMenu_, env_.makePopoverPanel});
    dispatcher_ = ActionDispatcher::create({env_, *windowManager_, *eventMonitor_, *statusMenu_, *panelPresenter_});
    // Set only now because it uses the dispatcher. Closing the panel drops the last focused
    // context and hides the workspace preview.
    panelPresenter_->onClose = [this] {
        dispatcher_->setLastFocusedContext(std::nullopt);
        env_.workspacePreview->hide();
    };
    panelPresenter_->onMenuShown = [this](const Menu& menu) { noteMenuShown(menu); };
}

AppDelegate::~AppDelegate() {
    // A running tap keeps the monitor alive on its own; it must not outlive the program.
    if (eventMonitor_) eventMonitor_->stop();
}

bool AppDelegate::isExcluded(const std::optional<std::string>& bundleID) const {
    // An application without a bundle ID is never excluded, since the list is looked up by that
    // ID.
    return bundleID && env_.managers.settings->isBlacklisted(*bundleID);
}

// ---- Start-up -------------------------------------------------------------------------------------

void AppDelegate::applicationDidFinishLaunching() {
    // The interface language is set up by the composition root before this runs.
    // Tooltips show sooner than the platform's default.
    env_.platform.defaults->set(kInitialToolTipDelayKey, kInitialToolTipDelay);
    syncCrashReporting();
    // No Dock icon and no main menu.
    if (Application* application = env_.platform.application)
        application->setActivationPolicy(static_cast<int>(ActivationPolicy::accessory));
    statusMenu_->setup();
    configureEventMonitor(PickerMask::asStored);
    eventMonitor_->onPermissionLost = weakBind(weak(), [](AppDelegate& self) {
        self.reportPermissionLoss("input", "EventMonitor reported permission loss.");
    });
    // Input and hot keys are wired by the dispatcher in separate steps, and the hot key
    // registrations are refreshed only near the end, once the window service has been handed to
    // the workspace manager and the resize coupling.
    dispatcher_->wireInput();
    if (env_.managers.trackpad) env_.managers.trackpad->start();
    env_.managers.settings->onSettingsChanged = weakBind(weak(), &AppDelegate::handleSettingsChanged);
    observeSystemAppearance();
    observeKeyboardLayout();
    applyAppearance();
    dispatcher_->wireHotkeys();
    env_.workspaceManager->setWindowManager(windowManager_);
    if (env_.tabBarOverlay) env_.tabBarOverlay();
    env_.tabGroups->start();
    env_.nativeResizeCoupling->setWindowManager(windowManager_);
    dispatcher_->refreshHotkeyRegistrations();
    // The program's own notifications, and display changes that invalidate remembered frames.
    dispatcher_->observeProgramNotifications();
    // The token is kept in a member so that tearDown can end the observation by resetting it.
    tourObserver_ = env_.platform.notifications->addObserver(
        program_notifications::kShowOnboardingTour,
        weakBind(weak(), [](AppDelegate& self, const Notification&) { self.showOnboardingTour(); }));
    // The permission check waits longer after a new version; tearing down cancels it.
    const double delay = recordLaunchVersion() ? 3.0 : 0.5;
    postLaunchDelay_ = delay;
    launchCheck_ =
        env_.platform.runLoop->asyncAfter(delay, weakBind(weak(), &AppDelegate::checkAccessibilityAfterLaunch));
}

void AppDelegate::tearDown() {
    // The check is cancelled before its handle is dropped. The handle is still empty if launching
    // never finished, hence the test.
    if (launchCheck_) launchCheck_->cancel();
    launchCheck_.reset();
    dispatcher_->tearDown();
    permissionPollTimer_.reset();
    panelPresenter_->stopWatching();
    tourObserver_.reset();
    systemAppearanceObserver_.reset();
    keyboardLayoutObserver_.reset();
    // The destructor stops the monitor too, so stop can be called twice on the same monitor.
    if (eventMonitor_) eventMonitor_->stop();
}

void AppDelegate::applicationWillTerminate() {
    // tearDown resets the same token, so it may already be empty here.
    if (systemAppearanceObserver_) systemAppearanceObserver_.reset();
}

// ---- Launched version -----------------------------------------------------------------------------

std::optional<std::string> AppDelegate::appShortVersion() const {
    if (!env_.platform.bundle) return std::nullopt;
    return env_.platform.bundle->infoString("CFBundleShortVersionString");
}

// Compares the running version with the stored one and returns whether the longer delay applies.
// With "2.1 (40)" stored, launching build 41 of 2.1 gives "2.1 (41)": that is stored and true is
// returned, so the delay is 3.0 seconds. The next launch of the same build finds equal strings,
// returns false and waits 0.5.
bool AppDelegate::recordLaunchVersion() {
    std::string build = "?";
    if (env_.platform.bundle)
        if (auto b = env_.platform.bundle->infoString("CFBundleVersion")) build = *b;
    std::string shortVersion = appShortVersion().value_or("");
    // A missing and an empty short version both become "?", so without a bundle the whole string
    // is "? (?)" and still compares equal from one launch to the next.
    if (shortVersion.empty()) shortVersion = "?";
    const std::string version = shortVersion + " (" + build + ")";

    const std::optional<std::string> stored = env_.platform.defaults->string(kLastLaunchedAppVersionKey);
    if (stored && *stored == version) return false;
    env_.platform.defaults->set(kLastLaunchedAppVersionKey, version);
    // The stored value was copied before the write above, so the log still names the previous
    // version.
    AppLog::app().info("First launch of %s (previous: %s).", version, stored ? *stored : std::string("none"));
    // With no record, completed onboarding shows that the program was used before, so the launch
    // counts as an update. A fresh installation returns false and gets the short delay.
    if (!stored) return env_.managers.settings->hasCompletedOnboarding();
    return true;
}

}  // namespace qv::app
