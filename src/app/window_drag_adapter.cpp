/*
 * Builds the drag overlays and cursors, hands them to a window manager together with the tab-group
 * hooks, and forwards move, resize and coupling-preview calls to it. Calls that begin something
 * attach the manager first if needed; those that update or end it go straight to the manager
 * passed in. The state queries and the destructor touch the remembered manager only while its
 * lifetime watch has not expired.
 */
#include "app/window_drag_adapter.h"

#include <utility>

#include "foundation/program_wide.h"
#include "platform/shared/null_services.h"
#include "settings/app_settings.h"

namespace qv::app {

// Members are destroyed in reverse order, which matters here: the installations go first, then the
// overlays, and last the null facilities the overlays may have been built on.
struct WindowDragAdapter::Owned {
    // Without a panel or cursor facility the overlays keep their state in ones that show nothing.
    std::unique_ptr<NullPanelFactory> nullPanels;
    std::unique_ptr<NullCursors> nullCursors;
    std::unique_ptr<TileOverlayManager> tileOverlay;
    std::unique_ptr<CursorManager> cursors;
    std::unique_ptr<CouplingPreviewManager> couplingLines;
    std::unique_ptr<CoupledResizePreviewManager> coupledPreviews;
    // The process's one program makes its overlays reachable through `shared()` while they live.
    ProgramWideInstallations installations;
};

// The run loop, screens and workspace are dereferenced here and must be set. Panels and cursors
// may be null and are then replaced by null versions owned here.
WindowDragAdapter::WindowDragAdapter(Services services) : services_(services) {
    owned_ = std::make_unique<Owned>();
    Owned& o = *owned_;
    PanelFactory* panels = services_.panels;
    if (!panels) {
        o.nullPanels = std::make_unique<NullPanelFactory>();
        panels = o.nullPanels.get();
    }
    panelFactory_ = panels;
    Cursors* cursors = services_.cursors;
    if (!cursors) {
        o.nullCursors = std::make_unique<NullCursors>();
        cursors = o.nullCursors.get();
    }
    const AppSettings* settings = services_.settings;
    // Asks the settings at each call, so a later change of mode is seen; without settings the
    // overlays follow the system.
    auto appearanceMode = [settings] { return settings ? settings->appearanceMode() : AppearanceMode::system; };
    o.tileOverlay =
        std::make_unique<TileOverlayManager>(*panels, *services_.runLoop, services_.appearance, appearanceMode);
    o.cursors = std::make_unique<CursorManager>(*cursors, services_.appearance);
    o.couplingLines = std::make_unique<CouplingPreviewManager>(*panels, *services_.runLoop, services_.appearance);
    o.coupledPreviews = std::make_unique<CoupledResizePreviewManager>(
        *panels, *services_.runLoop, *services_.screens, *services_.workspace, services_.appearance, appearanceMode);
    // Borrowed pointers into `owned_`: the window manager and the header's accessors use them, so
    // the overlays must stay in place until the destructor has detached the manager.
    overlays_ = {o.tileOverlay.get(), o.cursors.get(), o.couplingLines.get(), o.coupledPreviews.get()};
    if (services_.sharedOverlays) {
        o.installations.install(*o.tileOverlay);
        o.installations.install(*o.cursors);
        o.installations.install(*o.couplingLines);
        o.installations.install(*o.coupledPreviews);
    }
}

WindowDragAdapter::~WindowDragAdapter() {
    // The window manager may outlive this adapter: it must not reach overlays or hooks that are gone.
    if (alive()) {
        windowManager_->setDragOverlays({});
        windowManager_->autoTabIfOverlapping = nullptr;
        windowManager_->tabGroupOfWindow = nullptr;
        windowManager_->onMovedWindowSettled = nullptr;
        windowManager_->onResizedWindowSettled = nullptr;
        windowManager_->onDisplaysChanged = nullptr;
    }
}

// The tab operations are read at this moment, so setting them later does not change hooks already
// given out. Without them the manager's hooks are left as they are.
void WindowDragAdapter::attach(WindowManager& wm) {
    windowManager_ = &wm;
    windowManagerLifetime_ = wm.lifetime();
    wm.setDragOverlays(overlays_);
    if (WindowTabOperations* tabs = services_.windowTabs) {
        // The hooks are stored in the very manager they point to, so that pointer is good while
        // they are. The tab operations must live until the destructor clears the hooks.
        WindowManager* manager = &wm;
        wm.autoTabIfOverlapping = [tabs, manager](AXElement window, const Rect& frame) {
            tabs->autoTabIfOverlapping(*manager, window, frame);
        };
        wm.tabGroupOfWindow = [tabs](const WindowManager::WindowIdentifier& window) {
            return tabs->tabGroupOfWindow(window);
        };
        wm.onMovedWindowSettled = [tabs, manager](AXElement window, const Rect& frame) {
            tabs->followUpAfterMove(*manager, window, frame);
        };
        wm.onResizedWindowSettled = [tabs, manager](AXElement window, const Rect& frame) {
            tabs->followUpAfterResize(*manager, window, frame);
        };
        wm.onDisplaysChanged = [tabs] { tabs->displaysChanged(); };
    }
}

// A manager at the address of one that is gone is a new manager: the lifetime tells them apart.
void WindowDragAdapter::ensureAttached(WindowManager& wm) {
    if (windowManager_ != &wm || !alive()) attach(wm);
}

void WindowDragAdapter::beginMove(WindowManager& wm, Point point, const WindowManager::WindowContext& context) {
    ensureAttached(wm);
    wm.beginMove(context, point);
}

void WindowDragAdapter::updateMove(WindowManager& wm, Point point) { wm.updateMove(point); }
void WindowDragAdapter::endMove(WindowManager& wm) { wm.endMove(); }

void WindowDragAdapter::beginResize(WindowManager& wm, Point point, const WindowManager::WindowContext& context) {
    ensureAttached(wm);
    // The window manager takes the point first here, but the context first in `beginMove`.
    wm.beginResize(point, context);
}

void WindowDragAdapter::updateResize(WindowManager& wm, Point point) { wm.updateResize(point); }
void WindowDragAdapter::endResize(WindowManager& wm) { wm.endResize(); }

void WindowDragAdapter::startCouplingPreview(WindowManager& wm) {
    ensureAttached(wm);
    wm.startCouplingPreview();
}

void WindowDragAdapter::stopCouplingPreview(WindowManager& wm) { wm.stopCouplingPreview(); }

// Before the first attach both the pointer and the watch are unset, so the queries below answer
// false without following the pointer; the same happens once the manager is gone.
bool WindowDragAdapter::alive() const {
    return windowManager_ && windowManagerLifetime_ && !windowManagerLifetime_->expired();
}
bool WindowDragAdapter::isMoving() const { return alive() && windowManager_->isMoveRunning(); }
bool WindowDragAdapter::isResizing() const { return alive() && windowManager_->isResizeRunning(); }
bool WindowDragAdapter::isCouplingPreviewActive() const { return alive() && windowManager_->isCouplingPreviewActive(); }

}  // namespace qv::app
