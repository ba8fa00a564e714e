#pragma once
// The shell's live drag and resize, carried out by the window service: the modifier-drag move and resize
// and the coupling lines of the held modifier are handed to the WindowManager, which draws with the drag
// overlays (tile overlay, coupling lines, coupled-window previews) and the resize cursors it owns, drawn on
// the platform's panels (or on panels that show nothing when there are none). The process's one program
// also makes them reachable through their `shared()`.
//
// Main thread only.

#include <memory>
#include <optional>

#include "app/shell_services.h"
#include "platform/panels.h"
#include "platform/services.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/coupling_preview_manager.h"
#include "windows/cursor_manager.h"
#include "windows/tile_overlay_manager.h"
#include "windows/window_manager.h"

namespace qv {
class AppSettings;
}

namespace qv::app {

class WindowDragAdapter final : public WindowDragOperations {
public:
    struct Services {
        PanelFactory* panels = nullptr;  // no panels: the overlays draw nowhere
        RunLoop* runLoop = nullptr;
        Screens* screens = nullptr;
        Workspace* workspace = nullptr;
        Cursors* cursors = nullptr;  // none: cursors are not changed
        const Appearance* appearance = nullptr;
        const AppSettings* settings = nullptr;
        WindowTabOperations* windowTabs = nullptr;
        bool sharedOverlays = false;  // installs the overlays as the program-wide ones while they live
    };

    explicit WindowDragAdapter(Services services);
    ~WindowDragAdapter() override;

    // Gives the window manager its overlays and its tab-group hooks; once, when it exists.
    void attach(WindowManager& windowManager);
    // The tab-group operations the program ends up with (set before attaching).
    void setWindowTabs(WindowTabOperations* tabs) { services_.windowTabs = tabs; }

    void beginMove(WindowManager& windowManager, Point point, const WindowManager::WindowContext& context) override;
    void updateMove(WindowManager& windowManager, Point point) override;
    void endMove(WindowManager& windowManager) override;
    void beginResize(WindowManager& windowManager, Point point, const WindowManager::WindowContext& context) override;
    void updateResize(WindowManager& windowManager, Point point) override;
    void endResize(WindowManager& windowManager) override;
    void startCouplingPreview(WindowManager& windowManager) override;
    void stopCouplingPreview(WindowManager& windowManager) override;
    bool isMoving() const override;
    bool isResizing() const override;
    bool isCouplingPreviewActive() const override;

    TileOverlayManager& tileOverlay() { return *overlays_.tileOverlay; }
    CouplingPreviewManager& couplingLines() { return *overlays_.couplingLines; }
    CoupledResizePreviewManager& coupledPreviews() { return *overlays_.coupledPreviews; }
    CursorManager& cursorManager() { return *overlays_.cursors; }
    // The panels the overlays draw on (a recording factory when the platform has none).
    PanelFactory& panelFactory() { return *panelFactory_; }

private:
    struct Owned;
    // The window manager attached to still exists.
    bool alive() const;
    void ensureAttached(WindowManager& windowManager);

    Services services_;
    std::unique_ptr<Owned> owned_;
    DragOverlays overlays_;
    PanelFactory* panelFactory_ = nullptr;
    WindowManager* windowManager_ = nullptr;
    std::optional<LifetimeScope::Watch> windowManagerLifetime_;
};

}  // namespace qv::app
