/*
 * Feeds the run loop from the desktop: refresh intervals at the start and on each screen change,
 * and socket activity as it arrives.
 */
#include "platform/qt/desktop_loop_binding.h"

#include <QSocketNotifier>

#include "platform/shared/scheduled_run_loop.h"
#include "platform/screens.h"

namespace qv::qt {

DesktopLoopBinding::DesktopLoopBinding(ScheduledRunLoop& loop, const Screens& screens,
                                       NotificationCenter& notifications, DesktopConnection* connection)
    : loop_(loop), screens_(screens), connection_(connection) {
    // The notification reports later changes only, so the present screens are read here.
    setRefreshIntervals();
    screensChanged_ = notifications.addObserver(notifications::kScreenParametersChanged,
                                                [this](const Notification&) { setRefreshIntervals(); });
    // Without a connection the notifier stays null, and the destructor has nothing to undo.
    if (!connection_) return;
    readable_ = std::make_unique<QSocketNotifier>(connection_->fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(readable_.get(), &QSocketNotifier::activated, [this] { connection_->dispatch(); });
    connection_->setSocketWatch([this](bool watched) { readable_->setEnabled(watched); });
}

DesktopLoopBinding::~DesktopLoopBinding() {
    // The callback uses the notifier through this object, so it is removed before the members are
    // destroyed.
    if (connection_) connection_->setSocketWatch(nullptr);
}

void DesktopLoopBinding::setRefreshIntervals() {
    for (const ScreenRef& screen : screens_.screens())
        if (screen->displayNumber) loop_.setRefreshInterval(*screen->displayNumber, screen->minimumRefreshInterval);
}

}  // namespace qv::qt
