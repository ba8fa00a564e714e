#pragma once
// The program's own windows' X side: what the host's toolkit does not ask of the server for them itself.
// Requests about the toolkit's windows go on the toolkit's connection, after what the toolkit has asked about
// them; the shared-memory panes have connections of their own (x11_shared_memory_pane.h).

#include <xcb/xcb.h>

#include <memory>

#include "platform/own_window_system.h"

namespace qv::x11 {

class X11OwnWindowSystem final : public OwnWindowSystem {
public:
    // `toolkit`: the connection the host's toolkit shows the program's windows on; none (another toolkit
    // platform): nothing is asked of the server about them. Gone, it is no longer the installed system.
    explicit X11OwnWindowSystem(xcb_connection_t* toolkit);
    ~X11OwnWindowSystem() override;
    X11OwnWindowSystem(const X11OwnWindowSystem&) = delete;
    X11OwnWindowSystem& operator=(const X11OwnWindowSystem&) = delete;

    std::unique_ptr<SharedMemoryPane> openSharedMemoryPane() override;

private:
    xcb_connection_t* const c_;
};

}  // namespace qv::x11
