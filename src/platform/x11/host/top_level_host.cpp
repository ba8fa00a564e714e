/*
 * Joins the toolkit's application callbacks to the panels, and turns a change of the desktop's
 * colours into a posted notification.
 */
#include "platform/x11/host/top_level_host.h"

#include "platform/notification_center.h"
#include "platform/x11/host/desktop_portal.h"

namespace qv::qt {

TopLevelHost::TopLevelHost(const Screens& screens, OwnWindowRouting& routing, RunLoop& runLoop,
                           NotificationCenter& notifications)
    : QtHost(nullptr, notifications), routing_(routing), panels_(screens, &routing),
      statusBar_(screens, &runLoop, true, &notifications, nullptr, &routing) {
    // The program's key window takes the focus.
    application_.onKeyWindowChanged = [this](uint32_t number) { panels_.makeKeyWindow(number); };
    application_.onActivate = [this] { panels_.activate(); };
}

// The members go after this body runs, so the following ends while `portal_`, one of its sources,
// still exists.
TopLevelHost::~TopLevelHost() { appearance_.stopFollowing(); }

void TopLevelHost::followDesktopColors(DesktopColorScheme& theme, NotificationCenter& distributed) {
    portal_ = std::make_unique<PortalColorScheme>(QDBusConnection::sessionBus());
    // The callback keeps `distributed` by reference, so it must live until the following stops.
    appearance_.followDesktop({portal_.get(), &theme},
                              [&distributed] { distributed.post(notifications::kInterfaceThemeChanged); });
}

}  // namespace qv::qt
