#include "platform/sim/host/desktop_window_host.h"

#include "platform/sim/host/desktop_alerts.h"
#include "platform/sim/host/own_window_host.h"
#include "platform/sim/sim_desktop.h"

namespace qv::qt {

DesktopWindowHost::DesktopWindowHost(sim::SimDesktop& desktop, RunLoop& runLoop, NotificationCenter& notifications)
    : DesktopWindowHolder(desktop), QtHost(&this->DesktopWindowHolder::window, notifications),
      panels_(DesktopWindowHolder::window), statusBar_(DesktopWindowHolder::window, &runLoop) {
    // The system's appearance, which the desktop window shows as well as the program's windows follow it.
    window().setAppearance(&appearance_);
    window().onWindowServerCursor = [this](std::optional<CursorKind> kind) { cursors_.setWindowServerCursor(kind); };
    // An alert appears over the program's window that asked for it, in the program's appearance.
    dialogs_.showAlertsOn(new DesktopAlerts(&window(), &application_));
    application_.onKeyWindowChanged = [&desktop](uint32_t number) { desktop.setOwnKeyWindow(number); };
    // Clicking a simulated application's window takes the keyboard from the program's windows.
    const int32_t ownPid = desktop.workspace().ownPid();
    keyWindowObserver_ = desktop.workspaceNotifications().addObserver(notifications::kWorkspaceDidActivateApplication,
                                                                      [this, ownPid](const Notification& n) {
                                                                          if (n.object != ownPid)
                                                                              application_.makeKeyWindow(0);
                                                                      });
}

OwnWindowRouting& DesktopWindowHost::ownWindows() { return window().ownWindows(); }

}  // namespace qv::qt
