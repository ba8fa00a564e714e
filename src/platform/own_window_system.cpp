/*
 * Keeps one process-wide pointer to the host's window system and answers with a do-nothing system
 * while that pointer is null, so callers get a usable reference before any host has installed one.
 */
#include "platform/own_window_system.h"

#include "platform/system_tray.h"

namespace qv {

namespace {

// No window system to ask: every caller takes the toolkit's way.
class NullOwnWindowSystem final : public OwnWindowSystem {
public:
    bool showsToolkitWindows() const override { return false; }
    void flush() override {}
    void leaveOutOfTaskBars(uint32_t) override {}
    void keepSize(uint32_t, const PixelRect&) override {}
    bool makeDock(uint32_t) override { return false; }
    void reserveTopBand(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    std::vector<PixelRect> dockBands() override { return {}; }
    std::unique_ptr<CompositorWatch> watchCompositor() override { return nullptr; }
    std::unique_ptr<SystemTrayWatch> watchSystemTray(std::function<void()>) override { return nullptr; }
    std::unique_ptr<SharedMemoryPane> openSharedMemoryPane() override { return nullptr; }
};

// Returns the pointer by reference, so the getter reads and the installer writes the same slot; it
// does not own the system.
OwnWindowSystem*& installed() {
    static OwnWindowSystem* system = nullptr;
    return system;
}

}  // namespace

OwnWindowSystem& ownWindowSystem() {
    static NullOwnWindowSystem none;
    OwnWindowSystem* system = installed();
    // Installing null brings the null system back.
    return system ? *system : none;
}

void installOwnWindowSystem(OwnWindowSystem* system) { installed() = system; }

}  // namespace qv
