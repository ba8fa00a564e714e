#pragma once
// Owns the desktop window's coordinates and zoom: the scale and place the simulated desktop is drawn at,
// and the mapping between widget pixels, accessibility points (top-left origin) and screen points.

#include <QPointF>
#include <QRectF>
#include <QSize>

#include <optional>

#include "platform/desktop_zoom.h"
#include "platform/geometry.h"

namespace qv {
class Screens;
}

namespace qv::qt {

class DesktopViewport {
public:
    // Margin around the drawn desktop (widget pixels).
    static constexpr double kMargin = 12;
    static constexpr double kMinZoom = kMinDesktopZoom;
    static constexpr double kMaxZoom = kMaxDesktopZoom;

    explicit DesktopViewport(const Screens& screens) : screens_(screens) {}

    // The union of the screens' frames in accessibility coordinates (null without screens).
    Rect desktopBounds() const;
    // Places the desktop in a widget of `size` pixels: at the zoom, or fitted to it without one; centred,
    // or from the top-left margin where a zoomed desktop is larger than the widget.
    void place(QSize size);

    // Clamped to the zoom range; whether the zoom changed.
    bool setZoom(std::optional<double> zoom);
    std::optional<double> zoom() const { return zoom_; }
    // Widget pixels per point, and the widget position of desktopBounds().origin.
    double scale() const { return scale_; }
    QPointF offset() const { return offset_; }

    QPointF axToWidget(Point ax) const;
    Point widgetToAX(QPointF widget) const;
    QRectF axRectToWidget(const Rect& ax) const;
    // Panel and hosted-view frames are in screen coordinates (bottom-left origin).
    Rect screenToAXRect(const Rect& screenFrame) const;
    QRectF screenRectToWidget(const Rect& screenFrame) const;
    // A widget size showing the desktop at `scale` (plus margins).
    QSize sizeForScale(double scale) const;
    // The largest scale at which the whole desktop shows in `size` widget pixels.
    double fitScale(QSize size) const;

private:
    const Screens& screens_;
    std::optional<double> zoom_;
    double scale_ = 1.0;
    QPointF offset_;
};

}  // namespace qv::qt
