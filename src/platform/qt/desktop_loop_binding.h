#pragma once
// The host's run loop bound to the desktop it runs on, the same way for every desktop: display links tick at
// each display's refresh, read again whenever the displays change, and a desktop with a connection of its
// own (X11's socket) is dispatched whenever that is readable and the desktop wants it watched.

#include <memory>

#include "platform/desktop_backend.h"
#include "platform/notification_center.h"

class QSocketNotifier;

namespace qv {
class ScheduledRunLoop;
class Screens;
}  // namespace qv

namespace qv::qt {

class DesktopLoopBinding {
public:
    // `connection`: none for a desktop without one (the simulated desktop). All must outlive the binding.
    DesktopLoopBinding(ScheduledRunLoop& loop, const Screens& screens, NotificationCenter& notifications,
                       DesktopConnection* connection = nullptr);
    // Stops watching the connection: its notifier goes before the desktop does.
    ~DesktopLoopBinding();
    DesktopLoopBinding(const DesktopLoopBinding&) = delete;
    DesktopLoopBinding& operator=(const DesktopLoopBinding&) = delete;

private:
    void setRefreshIntervals();

    ScheduledRunLoop& loop_;
    const Screens& screens_;
    DesktopConnection* connection_;
    std::unique_ptr<QSocketNotifier> readable_;
    ObserverToken screensChanged_;
};

}  // namespace qv::qt
