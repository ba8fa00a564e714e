// Settings changes reaching the input monitor, the appearance of the program's windows, and crash
// reporting following the user's consent.

#include "app/app_delegate.h"
#include "foundation/app_log.h"
#include "settings/settings_enums.h"
#include "settings/app_settings.h"

namespace qv::app {

// Brings the running program in line with the stored settings after a change. The handler is not
// told which setting changed, so it runs every step: the monitor's configuration and running
// state, then the appearance, the tab bars and crash reporting. The steps that start or stop
// something compare the wanted state with the actual one, held in the event tap and
// crashReporterStarted_, and leave it alone when they agree. A change of the system's theme enters
// further down and repeats only the appearance part.
void AppDelegate::handleSettingsChanged() {
    applySettings();
    applyAppearance();
    redrawTabBars();
    syncCrashReporting();
}

// The bars draw in the appearance's colours (a bar that changes nothing by it repaints nothing).
void AppDelegate::redrawTabBars() {
    if (env_.redrawTabBars) env_.redrawTabBars();
}

// Starts from a copy of the monitor's current configuration, so a field not set here keeps its
// value, and hands the finished copy over in one call.
void AppDelegate::configureEventMonitor(PickerMask pickerMask) {
    const AppSettings& s = *env_.managers.settings;
    EventMonitor::Configuration c = eventMonitor_->configuration();
    if (s.modifierFlags() != c.modifierFlag) {
        c.modifierFlag = s.modifierFlags();
        if (pickerMask == PickerMask::followsSwitch) AppLog::app().debug("Modifier keys updated.");
    }
    // With followsSwitch and the picker off, pickerOn is false and the mask becomes 0. With
    // asStored it is true whatever the switch says, and the stored mask is passed on.
    const bool pickerOn = pickerMask == PickerMask::asStored || s.layoutPickerEnabled();
    c.pickerModifierFlag = pickerOn ? s.layoutPickerModifierFlags() : 0;
    c.throwToZoneEnabled = s.throwToZoneEnabled();
    c.trackpadThrowToZoneEnabled = s.trackpadThrowToZoneEnabled();
    c.trackpadLayoutPickerEnabled = s.trackpadLayoutPickerEnabled();
    c.trackpadThrowToZoneTriggerMode = s.trackpadThrowToZoneTriggerMode();
    c.trackpadLayoutPickerTriggerMode = s.trackpadLayoutPickerTriggerMode();
    // A swipe has no switch of its own: having an action assigned is what enables it.
    c.threeFingerSwipeDownEnabled = s.trackpadSwipeDownAction().has_value();
    c.fourFingerSwipeDownEnabled = s.trackpadFourFingerSwipeDownAction().has_value();
    eventMonitor_->configure(c);
}

void AppDelegate::applySettings() {
    // Done before the monitor may be started below, so that it starts with the new values.
    configureEventMonitor(PickerMask::followsSwitch);
    const AppSettings& s = *env_.managers.settings;
    EventMonitor& monitor = *eventMonitor_;

    if (!s.isEnabled()) clearStickyWindowTarget();

    // Wanted and actual state are compared, so a change that leaves both alone restarts nothing.
    // While the permission is missing there is no tap, and each change with the program on tries
    // the start again.
    if (s.isEnabled() && !monitor.hasEventTap()) {
        AppLog::app().debug("Re-enabling event monitor.");
        startEventMonitor();
    } else if (!s.isEnabled() && monitor.hasEventTap()) {
        AppLog::app().debug("Disabling event monitor.");
        stopEventMonitor();
        // stopEventMonitor does not touch the icon, unlike startEventMonitor, which sets it
        // according to whether a tap was obtained.
        statusMenu_->updateMenuBarIcon(MenuBarIconState::disabled);
    } else if (!s.isEnabled() && statusMenu_->currentMenuBarIconState() == MenuBarIconState::enabled) {
        // Switched off before the monitor ever ran (while launching, or waiting for the permission): the
        // icon must not go on saying the program is on.
        statusMenu_->updateMenuBarIcon(MenuBarIconState::disabled);
    }
}

AppearanceName AppDelegate::appearanceForMode() const {
    switch (env_.managers.settings->appearanceMode()) {
        case AppearanceMode::system: return AppearanceName::system;
        case AppearanceMode::light: return AppearanceName::aqua;
        case AppearanceMode::dark: return AppearanceName::darkAqua;
    }
    // Reached only for a value outside the three modes, which is then treated as following the
    // system.
    return AppearanceName::system;
}

void AppDelegate::applyAppearance() {
    const AppearanceName appearance = appearanceForMode();
    if (env_.platform.appearance) env_.platform.appearance->setApplicationAppearance(appearance);
    popoverPanel().setAppearance(appearance);
    // The window exists only after it was first shown; showOnboardingWindow gives a new one its
    // appearance itself.
    if (onboardingWindow_) {
        onboardingWindow_->setAppearance(appearance);
        onboardingWindow_->setContentAppearance(appearance);
    }
    env_.layoutPicker->refreshAppearance();
}

void AppDelegate::observeSystemAppearance() {
    // The old observer goes first, so calling this again never leaves two of them reacting to one
    // theme change.
    if (systemAppearanceObserver_) systemAppearanceObserver_.reset();
    if (!env_.platform.distributedNotifications) return;
    systemAppearanceObserver_ = env_.platform.distributedNotifications->addObserver(
        notifications::kInterfaceThemeChanged,
        weakBind(weak(), [](AppDelegate& self, const Notification&) { self.handleSystemAppearanceChange(); }));
}

void AppDelegate::observeKeyboardLayout() {
    if (!env_.platform.distributedNotifications) return;
    keyboardLayoutObserver_ = env_.platform.distributedNotifications->addObserver(
        notifications::kKeyboardLayoutChanged,
        weakBind(weak(), [](AppDelegate& self, const Notification&) { self.panelPresenter_->refreshContent(); }));
}

void AppDelegate::handleSystemAppearanceChange() {
    statusMenu_->refreshMenuBarIcon();
    // A fixed light or dark mode does not depend on the system's theme, so only the icon is
    // refreshed then.
    if (env_.managers.settings->appearanceMode() != AppearanceMode::system) return;
    applyAppearance();
    redrawTabBars();
}

void AppDelegate::syncCrashReporting() {
    if (!env_.platform.crashReporter) return;
    const bool consent = env_.managers.settings->isCrashReportingEnabled();
    // The flag makes this act only on a change of consent. Repeated calls with the same answer
    // neither start the reporter twice nor close one that never ran.
    if (consent && !crashReporterStarted_) {
        CrashReporterOptions options;
        configureCrashReporter(options);
        env_.platform.crashReporter->start(options);
        crashReporterStarted_ = true;
        AppLog::app().info("Crash reporting started: the user consented to crash reports.");
    } else if (!consent && crashReporterStarted_) {
        env_.platform.crashReporter->close();
        crashReporterStarted_ = false;
        AppLog::app().info("Crash reporting stopped: the user revoked consent to crash reports.");
    }
}

void AppDelegate::configureCrashReporter(CrashReporterOptions& options) {
    options.endpoint = kCrashReportingEndpoint;
    options.debug = false;
    options.sendDefaultPii = false;
    options.enableAutoSessionTracking = false;
    // Read at the moment of sending: an event made before the consent was withdrawn is dropped too.
    const AppSettings* settings = env_.managers.settings;
    // The callback keeps a raw pointer to the settings, so they must outlive the reporter.
    options.beforeSend = [settings](CrashEvent& event) { return crashReportConsentGate(*settings, event); };
}

// True lets the event be sent and false drops it; the event's content plays no part.
bool AppDelegate::crashReportConsentGate(const AppSettings& settings, CrashEvent&) {
    return settings.isCrashReportingEnabled();
}

}  // namespace qv::app
