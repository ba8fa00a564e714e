#pragma once
// A real desktop's host of the program's own windows: top-level windows, the status item in the system
// tray, and the desktop's key convention, assembled on the toolkit's services.

#include "platform/qt/qt_host.h"
#include "platform/x11/host/native_key_convention.h"
#include "platform/x11/host/top_level_status_item.h"
#include "platform/x11/host/top_level_windows.h"

namespace qv {
class NotificationCenter;
class RunLoop;
class Screens;
}  // namespace qv

namespace qv::qt {

// The program's windows as top-level windows of a real desktop, its status item in the system tray (or a
// small window of its own): alerts are windows of their own over the active window, the key window takes
// the toolkit's focus, and the desktop's `routing` (which sees the raw input) routes it to them.
class TopLevelHost final : public QtHost {
public:
    TopLevelHost(const Screens& screens, OwnWindowRouting& routing, RunLoop& runLoop,
                 NotificationCenter& notifications);
    PanelFactory& panels() override { return panels_; }
    PanelPainters& painters() override { return panels_; }
    StatusBar& statusBar() override { return statusBar_; }
    OwnWindowRouting& ownWindows() override { return routing_; }
    const KeyConvention* keyConvention() const override { return &keys_; }

private:
    OwnWindowRouting& routing_;
    NativeKeyConvention keys_;
    TopLevelPanelFactory panels_;
    TopLevelStatusBar statusBar_;
};

}  // namespace qv::qt
