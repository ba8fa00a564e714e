#pragma once
// The program's panels on the Qt host: drawn by the desktop window at their simulated coordinates, listed
// in the simulated window list while shown, and given the mouse events the simulated window server routes
// to them.

#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "platform/input.h"
#include "platform/panel_state.h"
#include "platform/panels.h"
#include "platform/qt/inset_view_panel.h"
#include "platform/qt/widget_input.h"

namespace qv::qt {

class DesktopWindow;

class QtPanel final : public PanelState, public InsetViewPanel {
public:
    QtPanel(DesktopWindow* host, const PanelStyle& style, uint32_t windowNumber);
    ~QtPanel() override;
    QtPanel(const QtPanel&) = delete;
    QtPanel& operator=(const QtPanel&) = delete;

    void orderFront() override;
    void orderOut() override;
    void orderBelow(uint32_t windowNumber) override;
    uint32_t windowNumber() const override { return number_; }

    // Ordering among shown panels of one level: a later stamp is further front.
    uint64_t orderStamp() const { return stamp_; }
    // The foreign window this panel sits just below, 0 when it is above the applications' windows.
    uint32_t orderedBelow() const { return orderedBelow_; }
    // A mouse event the window server routed here (location in accessibility coordinates): calls the
    // matching handler with the location in panel coordinates.
    void deliverMouse(const Event& event);
    // Panel coordinates (top-left origin) of a point in accessibility coordinates.
    Point panelPoint(Point ax) const;

    // The widget placed in the desktop window at the panel's simulated frame: the one that gives a screen
    // reader the controls a panel that draws itself lists (`accessibleElements`), or a plain widget a test
    // hosts.
    void setContentWidget(QWidget* widget);
    QWidget* contentWidget() const { return contentWidget_.data(); }
    // The view is placed in the desktop window over its area of the panel's simulated frame.
    void setInsetView(QWidget* view, const Rect& area) override;
    QWidget* insetView() const override { return insetView_.data(); }

private:
    void placeInsetView();
    void changed(bool wasVisible = false);
    void placeContentWidget();
    void frameChanged(bool display) override {
        if (display) changed();
    }
    void levelChanged() override { changed(); }
    void alphaChanged() override { changed(); }
    void shadowChanged() override { changed(); }
    void titleChanged(const std::string& old) override;
    void contentChanged() override;
    void fieldEdited(const FieldEdit& edit) override;

    QPointer<DesktopWindow> host_;
    uint32_t number_;
    uint64_t stamp_ = 0;
    uint32_t orderedBelow_ = 0;
    QPointer<QWidget> contentWidget_;
    QPointer<QWidget> insetView_;
    Rect insetArea_;
    // The panel's own content view when it draws itself and lists its controls (`accessibleElements`).
    QPointer<QWidget> ownAccessibilityWidget_;
    WidgetMouse mouse_;
};

class QtPanelFactory final : public PanelFactory {
public:
    explicit QtPanelFactory(DesktopWindow& host);
    std::unique_ptr<Panel> makePanel(const PanelStyle& style) override;

private:
    QPointer<DesktopWindow> host_;
};

}  // namespace qv::qt
