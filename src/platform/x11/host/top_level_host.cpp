#include "platform/x11/host/top_level_host.h"

namespace qv::qt {

TopLevelHost::TopLevelHost(const Screens& screens, OwnWindowRouting& routing, RunLoop& runLoop,
                           NotificationCenter& notifications)
    : QtHost(nullptr, notifications), routing_(routing), panels_(screens, &routing),
      statusBar_(screens, &runLoop, true, &notifications, nullptr, &routing) {
    // The program's key window takes the focus.
    application_.onKeyWindowChanged = [this](uint32_t number) { panels_.makeKeyWindow(number); };
    application_.onActivate = [this] { panels_.activate(); };
}

}  // namespace qv::qt
