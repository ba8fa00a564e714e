#pragma once
// The program's own windows' X side: what the host's toolkit does not ask of the server for them itself.
// Requests about the toolkit's windows go on the toolkit's connection, after what the toolkit has asked about
// them; the shared-memory panes have connections of their own (x11_shared_memory_pane.h). The compositing
// manager's selection is watched in x11_selection_watch.h, the system tray in x11_system_tray.h.

#include <xcb/xcb.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    bool showsToolkitWindows() const override { return c_ != nullptr; }
    void flush() override;
    void leaveOutOfTaskBars(uint32_t window) override;
    void askToPlace(uint32_t window, const PixelRect& frame) override;
    void keepSize(uint32_t window, const PixelRect& frame) override;
    // Latin-1 text (STRING) where every character has a byte there, else UTF8_STRING.
    void nameWindow(uint32_t window, std::string_view title) override;
    bool makeDock(uint32_t window) override;
    void reserveTopBand(uint32_t window, uint32_t bottom, uint32_t left, uint32_t right) override;
    // The window manager's list of clients and current desktop, then each one's type, state, desktop and
    // struts: two waits. The docks whose struts hold (x11_struts.h) give their bands.
    std::vector<PixelRect> dockBands() override;
    // XFixes tells a window of the watch's own, on the toolkit's connection (the toolkit's own choice of the
    // root's events stays as it is).
    std::unique_ptr<CompositorWatch> watchCompositor() override;
    void blurBehind(uint32_t window, const std::vector<PixelRect>& region) override;
    // As the compositor's watch, with the tray window's colours heard of on a connection of the watch's own.
    std::unique_ptr<SystemTrayWatch> watchSystemTray(std::function<void()> changed) override;
    std::unique_ptr<SharedMemoryPane> openSharedMemoryPane() override;
    // On a connection of its own to the toolkit's display.
    std::unique_ptr<KeyMappingHistory> keyMappingHistory() override;

private:
    // The atoms of these names (none for a name the server did not answer), each asked for once: those not
    // known yet together, in one wait.
    std::vector<xcb_atom_t> atoms(std::initializer_list<const char*> names);
    // The event XFixes tells of selections with, and the atoms of `names`, in one wait; no event without XFixes.
    std::optional<uint8_t> selectionEvents(std::initializer_list<const char*> names, std::vector<xcb_atom_t>& atoms);

    xcb_connection_t* const c_;
    std::map<std::string, xcb_atom_t> atoms_;
    bool xfixesVersionTold_ = false;
};

}  // namespace qv::x11
