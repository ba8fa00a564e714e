#include "app/window_drag_adapter.h"

#include <utility>

#include "settings/app_settings.h"

namespace qv::app {

namespace {

// Where there is no panel facility the overlays keep their state on panels that show nothing.
class InvisiblePanel final : public Panel {
public:
    explicit InvisiblePanel(PanelStyle style) : style_(std::move(style)) {}
    void setFrame(const Rect& frame, bool) override { frame_ = frame; }
    Rect frame() const override { return frame_; }
    void setLevel(int level) override { style_.level = level; }
    int level() const override { return style_.level; }
    void setAlpha(double alpha) override { alpha_ = alpha; }
    double alpha() const override { return alpha_; }
    void setIgnoresMouseEvents(bool ignores) override { style_.ignoresMouseEvents = ignores; }
    bool ignoresMouseEvents() const override { return style_.ignoresMouseEvents; }
    void setHasShadow(bool shadow) override { style_.hasShadow = shadow; }
    void orderFront() override { visible_ = true; }
    void orderOut() override { visible_ = false; }
    void orderBelow(uint32_t) override { visible_ = true; }
    bool isVisible() const override { return visible_; }
    void setContent(DisplayList content) override { content_ = std::move(content); }
    const DisplayList& content() const override { return content_; }
    uint32_t windowNumber() const override { return 0; }
    const PanelStyle& style() const override { return style_; }

private:
    PanelStyle style_;
    Rect frame_;
    double alpha_ = 1;
    bool visible_ = false;
    DisplayList content_;
};

class InvisiblePanels final : public PanelFactory {
public:
    std::unique_ptr<Panel> makePanel(const PanelStyle& style) override { return std::make_unique<InvisiblePanel>(style); }
};

class UnchangedCursors final : public Cursors {
public:
    void set(CursorKind kind) override { current_ = kind; }
    void push(CursorKind kind) override { current_ = kind; }
    void pop() override {}
    CursorKind current() const override { return current_; }

private:
    CursorKind current_ = CursorKind::arrow;
};

}  // namespace

struct WindowDragAdapter::Owned {
    std::unique_ptr<PanelFactory> invisiblePanels;
    std::unique_ptr<Cursors> unchangedCursors;
    std::unique_ptr<TileOverlayManager> tileOverlay;
    std::unique_ptr<CursorManager> cursors;
    std::unique_ptr<CouplingPreviewManager> couplingLines;
    std::unique_ptr<CoupledResizePreviewManager> coupledPreviews;
};

WindowDragAdapter::WindowDragAdapter(Services services) : services_(services) {
    if (services_.sharedOverlays) {
        overlays_ = {&TileOverlayManager::shared(), &CursorManager::shared(), &CouplingPreviewManager::shared(),
                     &CoupledResizePreviewManager::shared()};
        return;
    }
    owned_ = std::make_unique<Owned>();
    Owned& o = *owned_;
    PanelFactory* panels = services_.panels;
    if (!panels) {
        o.invisiblePanels = std::make_unique<InvisiblePanels>();
        panels = o.invisiblePanels.get();
    }
    Cursors* cursors = services_.cursors;
    if (!cursors) {
        o.unchangedCursors = std::make_unique<UnchangedCursors>();
        cursors = o.unchangedCursors.get();
    }
    const AppSettings* settings = services_.settings;
    auto appearanceMode = [settings] { return settings ? settings->appearanceMode() : AppearanceMode::system; };
    o.tileOverlay = std::make_unique<TileOverlayManager>(*panels, *services_.runLoop, services_.appearance, appearanceMode);
    o.cursors = std::make_unique<CursorManager>(*cursors, services_.appearance);
    o.couplingLines = std::make_unique<CouplingPreviewManager>(*panels, *services_.runLoop, services_.appearance);
    o.coupledPreviews = std::make_unique<CoupledResizePreviewManager>(
        *panels, *services_.runLoop, *services_.screens, *services_.workspace, services_.appearance, appearanceMode);
    overlays_ = {o.tileOverlay.get(), o.cursors.get(), o.couplingLines.get(), o.coupledPreviews.get()};
}

WindowDragAdapter::~WindowDragAdapter() {
    // The window manager may outlive this adapter: it must not reach overlays or hooks that are gone.
    if (owned_ && alive()) {
        windowManager_->setDragOverlays({});
        windowManager_->autoTabIfOverlapping = nullptr;
    }
}

void WindowDragAdapter::attach(WindowManager& wm) {
    windowManager_ = &wm;
    windowManagerLifetime_ = wm.lifetime();
    wm.setDragOverlays(overlays_);
    if (WindowTabOperations* tabs = services_.windowTabs) {
        WindowManager* manager = &wm;
        wm.autoTabIfOverlapping = [tabs, manager](AXElement window, const Rect& frame) {
            tabs->autoTabIfOverlapping(*manager, window, frame);
        };
    }
}

void WindowDragAdapter::beginMove(WindowManager& wm, Point point, const WindowManager::WindowContext& context) {
    if (windowManager_ != &wm) attach(wm);
    wm.beginMove(context, point);
}

void WindowDragAdapter::updateMove(WindowManager& wm, Point point) { wm.updateMove(point); }
void WindowDragAdapter::endMove(WindowManager& wm) { wm.endMove(); }

void WindowDragAdapter::beginResize(WindowManager& wm, Point point, const WindowManager::WindowContext& context) {
    if (windowManager_ != &wm) attach(wm);
    wm.beginResize(point, context);
}

void WindowDragAdapter::updateResize(WindowManager& wm, Point point) { wm.updateResize(point); }
void WindowDragAdapter::endResize(WindowManager& wm) { wm.endResize(); }

void WindowDragAdapter::startCouplingPreview(WindowManager& wm) {
    if (windowManager_ != &wm) attach(wm);
    wm.startCouplingPreview();
}

void WindowDragAdapter::stopCouplingPreview(WindowManager& wm) { wm.stopCouplingPreview(); }

bool WindowDragAdapter::alive() const { return windowManager_ && !windowManagerLifetime_.expired(); }
bool WindowDragAdapter::isMoving() const { return alive() && windowManager_->isMoveRunning(); }
bool WindowDragAdapter::isResizing() const { return alive() && windowManager_->resizeSession.has_value(); }
bool WindowDragAdapter::isCouplingPreviewActive() const { return alive() && windowManager_->isCouplingPreviewActive; }

}  // namespace qv::app
