/*
 * Connects the throw-to-zone manager and the native-resize coupling monitor to the program's
 * settings. Both get functions that build their settings from the live model at each call, so a
 * change counts from the next time they ask. Throw commits come back through three manager
 * callbacks, which pass them on to the callbacks of the service itself.
 */
#include "app/window_gesture_services.h"

#include "settings/app_settings.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/tile_overlay_manager.h"

namespace qv::app {

ThrowSettings ThrowToZoneService::settingsFrom(const AppSettings& s) {
    ThrowSettings out;
    out.gaps = WindowGaps::from(s);
    out.adaptiveTilingEnabled = s.adaptiveTilingEnabled();
    out.almostMaximize = AlmostMaximizeFractions::from(s);
    return out;
}

// `services` is a parameter that is gone after construction, but its `settings` is a reference, so
// the lambdas hold the address of the settings model itself. That model must outlive the service.
ThrowToZoneService::ThrowToZoneService(Services services)
    : manager_(ThrowToZoneManager::Services{services.screens, services.workspace, services.runLoop, services.panels,
                                            services.overlay,
                                            [settings = &services.settings] { return settingsFrom(*settings); },
                                            [settings = &services.settings] { return settings->appearanceMode(); }}) {
    // The manager reports to whoever the shell wired to this service, read at the moment of the commit.
    manager_.onCommit = [this](ShortcutAction action, const WindowManager::WindowContext& context,
                               const ScreenRef& screen) {
        // The manager's callbacks hold `this`, so the service must stay at its address. While the
        // shell has set no callback, the commit is dropped.
        if (onCommit) onCommit(action, context, screen);
    };
    manager_.onCrossDisplayCommit = [this](const WindowManager::WindowContext& context, const ScreenRef& screen,
                                           const Rect& frame) {
        if (onCrossDisplayCommit) onCrossDisplayCommit(context, screen, frame);
    };
    manager_.onDirectFrameCommit = [this](const WindowManager::WindowContext& context, const ScreenRef& screen,
                                          const Rect& frame) {
        if (onDirectFrameCommit) onDirectFrameCommit(context, screen, frame);
    };
}

NativeResizeCouplingMonitor::Settings NativeResizeCouplingService::settingsFrom(const AppSettings& s) {
    NativeResizeCouplingMonitor::Settings out;
    out.nativeResizeCouplingEnabled = s.nativeResizeCouplingEnabled();
    out.smartWindowSnapEnabled = s.smartWindowSnapEnabled();
    out.gaps = WindowGaps::from(s);
    out.coupledResizePreviewEnabled = s.coupledResizePreviewEnabled();
    return out;
}

// The blacklist is also asked live, for one bundle identifier at a time, rather than copied into
// the settings value.
NativeResizeCouplingService::NativeResizeCouplingService(Services services)
    : monitor_(NativeResizeCouplingMonitor::Services{
          services.runLoop, services.previews, [settings = &services.settings] { return settingsFrom(*settings); },
          [settings = &services.settings](const std::string& bundleID) { return settings->isBlacklisted(bundleID); },
          services.mouse}) {}

}  // namespace qv::app
