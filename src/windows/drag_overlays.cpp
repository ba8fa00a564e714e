/*
 * Picks the overlay and cursor objects a drag works with, and holds one application's enhanced
 * interface off between disable and restore. The accessors choose between the given pointer and
 * the shared instance on each call. disable records the process and whether the mode was on;
 * restore acts on that record and clears it, so each drag that calls disable has to end with
 * restore.
 */
#include "windows/drag_overlays.h"

#include "windows/coupled_resize_preview_manager.h"
#include "windows/coupling_preview_manager.h"
#include "windows/cursor_manager.h"
#include "windows/tile_overlay_manager.h"
#include "windows/window_log.h"

namespace qv {

TileOverlayManager& DragOverlays::tiles() const { return tileOverlay ? *tileOverlay : TileOverlayManager::shared(); }

CursorManager& DragOverlays::cursor() const { return cursors ? *cursors : CursorManager::shared(); }

CouplingPreviewManager& DragOverlays::lines() const {
    return couplingLines ? *couplingLines : CouplingPreviewManager::shared();
}

CoupledResizePreviewManager& DragOverlays::previews() const {
    return coupledPreviews ? *coupledPreviews : CoupledResizePreviewManager::shared();
}

void EnhancedInterfaceSwitch::disable(AXElement window) {
    int32_t pid = 0;
    // An unreadable PID returns before anything changes, so an application already held stays
    // held.
    if (ax_.getPid(window, pid) != ax::kSuccess) return;
    // Only one application is remembered: one still waiting for its mode gets it back first, or it would
    // keep the mode off for good.
    if (pid_ != 0) restore();

    const AXElement application = ax_.application(pid);
    // Recorded before the mode is read: even if that read fails, restore still finds the
    // application and resets its timeout.
    pid_ = pid;
    ax_.setMessagingTimeout(application, kTimeout);

    std::optional<AXValue> value;
    const AXError error = ax_.copyAttributeValue(application, ax::kEnhancedUserInterface, value);
    if (error != ax::kSuccess || !value) {
        wasActive_ = false;
        windowLog().debug("AXEnhancedUserInterface is unavailable for PID %d; only messaging timeout was applied.",
                          pid);
        return;
    }
    // A number stands for a Boolean as the platform's Boolean values do; anything else counts as off.
    bool active = false;
    if (const bool* b = std::get_if<bool>(&*value)) active = *b;
    else if (const int64_t* i = std::get_if<int64_t>(&*value)) active = *i != 0;
    wasActive_ = active;
    if (active) {
        ax_.setAttributeValue(application, ax::kEnhancedUserInterface, AXValue(false));
        windowLog().debug("AXEnhancedUserInterface disabled for PID %d.", pid);
    } else {
        windowLog().debug("AXEnhancedUserInterface was already disabled for PID %d.", pid);
    }
}

void EnhancedInterfaceSwitch::restore() {
    // A repeated restore, or one without a disable, ends here.
    if (pid_ == 0) return;
    const int32_t pid = pid_;
    const AXElement application = ax_.application(pid);
    ax_.setMessagingTimeout(application, 0);
    // Only an application whose mode was found on gets it switched on again.
    if (wasActive_) {
        ax_.setAttributeValue(application, ax::kEnhancedUserInterface, AXValue(true));
        windowLog().debug("AXEnhancedUserInterface restored for PID %d.", pid);
    }
    wasActive_ = false;
    pid_ = 0;
}

}  // namespace qv
