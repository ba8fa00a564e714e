// The host's run loop with display frames that read the socket first.

#include "platform/x11/x11_run_loop.h"

#include "platform/x11/x11_connection.h"

namespace qv::x11 {

std::unique_ptr<DisplayLink> X11RunLoop::makeDisplayLink(uint32_t displayNumber,
                                                         std::function<void(double timestamp)> tick) {
    // A link may outlive the backend (its owner is torn down later): it then only ticks.
    return host_.makeDisplayLink(displayNumber,
                                 [this, alive = lifetime_.watch(), tick = std::move(tick)](double timestamp) {
                                     if (!alive.expired()) conn_.endRest();
                                     tick(timestamp);
                                 });
}

}  // namespace qv::x11
