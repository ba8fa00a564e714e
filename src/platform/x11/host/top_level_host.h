#pragma once
// A real desktop's host of the program's own windows: top-level windows, the status item in the system
// tray, and the desktop's key convention, assembled on the toolkit's services.

#include <memory>

#include "platform/qt/qt_host.h"
#include "platform/x11/host/native_key_convention.h"
#include "platform/x11/host/top_level_status_item.h"
#include "platform/x11/host/top_level_windows.h"

namespace qv {
class DesktopColorScheme;
class NotificationCenter;
class RunLoop;
class Screens;
}  // namespace qv

namespace qv::qt {

class PortalColorScheme;

// The program's windows as top-level windows of a real desktop, its status item in the system tray (or a
// small window of its own): alerts are windows of their own over the active window, the key window takes
// the toolkit's focus, and the desktop's `routing` (which sees the raw input) routes it to them.
class TopLevelHost final : public QtHost {
public:
    TopLevelHost(const Screens& screens, OwnWindowRouting& routing, RunLoop& runLoop,
                 NotificationCenter& notifications);
    ~TopLevelHost() override;
    // The system's dark or light follows the desktop: the desktop portal's colour scheme where it states a
    // preference (the user's own choice, where a portal runs), else `theme` (the theme's name the desktop's
    // settings daemon publishes), else the toolkit's palette. Each turn is posted on `distributed` as the
    // system's appearance change. Before the program starts; `theme` must outlive the host.
    void followDesktopColors(DesktopColorScheme& theme, NotificationCenter& distributed);
    PanelFactory& panels() override { return panels_; }
    StatusBar& statusBar() override { return statusBar_; }
    OwnWindowRouting& ownWindows() override { return routing_; }
    const KeyConvention* keyConvention() const override { return &keys_; }

private:
    OwnWindowRouting& routing_;
    NativeKeyConvention keys_;
    TopLevelPanelFactory panels_;
    TopLevelStatusBar statusBar_;
    std::unique_ptr<PortalColorScheme> portal_;
};

}  // namespace qv::qt
