// How simulated applications report changes: notifications about what an accessibility write changed
// arrive late and possibly more than once, as real applications send them.

#include "platform/sim/sim_state.h"

namespace qv::sim {

void SimDesktop::State::deliver(const AppRec& a, std::weak_ptr<ObserverState> observer, AXElement concerned,
                                const std::string& name) {
    const WriteEcho echo = axWriteDepth > 0 ? a.spec.writeEcho : WriteEcho{};
    const int copies = std::max(1, echo.copies);
    for (int i = 0; i < copies; ++i) {
        post(notificationDelay + echo.delay + i * echo.spacing, [observer, concerned, name] {
            auto obs = observer.lock();
            if (obs && obs->alive && obs->callback) obs->callback(concerned, name);
        });
    }
}

void SimDesktop::setWriteEcho(int32_t pid, WriteEcho echo) {
    if (AppRec* a = s_->app(pid)) a->spec.writeEcho = echo;
}

}  // namespace qv::sim
