#pragma once
// The overlays and cursors the live drags draw with, and the enhanced interface switched off in the
// dragged window's application for the length of a drag.

#include <cstdint>

#include "platform/accessibility.h"

namespace qv {

class TileOverlayManager;
class CursorManager;
class CouplingPreviewManager;
class CoupledResizePreviewManager;

// Each one left null is the program's shared instance.
struct DragOverlays {
    TileOverlayManager* tileOverlay = nullptr;
    CursorManager* cursors = nullptr;
    CouplingPreviewManager* couplingLines = nullptr;
    CoupledResizePreviewManager* coupledPreviews = nullptr;

    TileOverlayManager& tiles() const;
    CursorManager& cursor() const;
    CouplingPreviewManager& lines() const;
    CoupledResizePreviewManager& previews() const;
};

// Applications that animate their own windows under the enhanced interface fight a live drag; the mode is
// off while a drag runs and comes back as it was. Only one application is remembered at a time.
class EnhancedInterfaceSwitch final {
public:
    static constexpr float kTimeout = 0.2f;

    explicit EnhancedInterfaceSwitch(Accessibility& accessibility) : ax_(accessibility) {}

    // Switches the mode off for the window's application, with a short messaging timeout.
    void disable(AXElement window);
    // Gives the application its mode and timeout back.
    void restore();
    // The application whose mode is held, 0 for none.
    int32_t heldPID() const { return pid_; }

private:
    Accessibility& ax_;
    bool wasActive_ = false;
    int32_t pid_ = 0;
};

}  // namespace qv
