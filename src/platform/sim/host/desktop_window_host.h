#pragma once
// The simulated desktop's host of the program's own windows: the desktop window, its panels and its status
// item, assembled on the toolkit's services.

#include "platform/notification_center.h"
#include "platform/qt/qt_host.h"
#include "platform/sim/host/desktop_window.h"
#include "platform/sim/host/qt_panels.h"
#include "platform/sim/host/qt_status_item.h"

namespace qv {
class RunLoop;
}
namespace qv::sim {
class SimDesktop;
}

namespace qv::qt {

// The desktop window's base, made before the host's services, which belong to the window.
struct DesktopWindowHolder {
    explicit DesktopWindowHolder(sim::SimDesktop& desktop) : window(desktop) {}
    DesktopWindow window;
};

// The program's windows inside the desktop window, at their simulated places over the simulated desktop:
// alerts appear over the program's key window there, the simulated desktop hears which of the program's
// windows has the keyboard, and a click on another application's window takes the keyboard from them.
class DesktopWindowHost final : private DesktopWindowHolder, public QtHost {
public:
    DesktopWindowHost(sim::SimDesktop& desktop, RunLoop& runLoop, NotificationCenter& notifications);
    DesktopWindow& window() { return DesktopWindowHolder::window; }
    PanelFactory& panels() override { return panels_; }
    StatusBar& statusBar() override { return statusBar_; }
    OwnWindowRouting& ownWindows() override;

private:
    QtPanelFactory panels_;
    QtStatusBar statusBar_;
    ObserverToken keyWindowObserver_;
};

}  // namespace qv::qt
