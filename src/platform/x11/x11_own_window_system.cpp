#include "platform/x11/x11_own_window_system.h"

#include "platform/x11/x11_shared_memory_pane.h"

namespace qv::x11 {

X11OwnWindowSystem::X11OwnWindowSystem(xcb_connection_t* toolkit) : c_(toolkit) {}

X11OwnWindowSystem::~X11OwnWindowSystem() {
    if (&ownWindowSystem() == this) installOwnWindowSystem(nullptr);
}

std::unique_ptr<SharedMemoryPane> X11OwnWindowSystem::openSharedMemoryPane() { return X11SharedMemoryPane::open(); }

}  // namespace qv::x11
