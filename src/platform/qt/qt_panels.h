#pragma once
// The program's panels on the Qt host: drawn by the desktop window at their simulated coordinates, listed
// in the simulated window list while shown, and given the mouse events the simulated window server routes
// to them.

#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "platform/input.h"
#include "platform/panels.h"
#include "platform/qt/panel_painters.h"
#include "platform/qt/widget_input.h"

namespace qv::qt {

class DesktopWindow;

class QtPanel final : public Panel, public ContentWidgetPanel {
public:
    QtPanel(DesktopWindow* host, const PanelStyle& style, uint32_t windowNumber);
    ~QtPanel() override;
    QtPanel(const QtPanel&) = delete;
    QtPanel& operator=(const QtPanel&) = delete;

    void setFrame(const Rect& screenFrame, bool display = true) override;
    Rect frame() const override { return frame_; }
    void setLevel(int level) override;
    int level() const override { return level_; }
    void setAlpha(double alpha) override;
    double alpha() const override { return alpha_; }
    void setIgnoresMouseEvents(bool ignores) override;
    bool ignoresMouseEvents() const override { return ignoresMouse_; }
    void setHasShadow(bool shadow) override;
    bool hasShadow() const { return hasShadow_; }
    void orderFront() override;
    void orderOut() override;
    void orderBelow(uint32_t windowNumber) override;
    bool isVisible() const override { return visible_; }
    void setContent(DisplayList content) override;
    DisplayList& mutableContent() override { return content_; }
    void contentChanged() override { changed(); }
    const DisplayList& content() const override { return content_; }
    uint32_t windowNumber() const override { return number_; }
    const PanelStyle& style() const override { return style_; }

    // Ordering among shown panels of one level: a later stamp is further front.
    uint64_t orderStamp() const { return stamp_; }
    // The foreign window this panel sits just below, 0 when it is above the applications' windows.
    uint32_t orderedBelow() const { return orderedBelow_; }
    // A mouse event the window server routed here (location in accessibility coordinates): calls the
    // matching handler with the location in panel coordinates.
    void deliverMouse(const Event& event);
    // Panel coordinates (top-left origin) of a point in accessibility coordinates.
    Point panelPoint(Point ax) const;

    // The view is placed in the desktop window at the panel's simulated frame.
    void setContentWidget(QWidget* widget) override;
    QWidget* contentWidget() const override { return contentWidget_.data(); }

private:
    void changed(bool wasVisible = false);
    void placeContentWidget();

    QPointer<DesktopWindow> host_;
    PanelStyle style_;
    uint32_t number_;
    Rect frame_;
    int level_;
    double alpha_ = 1.0;
    bool ignoresMouse_;
    bool hasShadow_;
    bool visible_ = false;
    uint64_t stamp_ = 0;
    uint32_t orderedBelow_ = 0;
    DisplayList content_;
    QPointer<QWidget> contentWidget_;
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
