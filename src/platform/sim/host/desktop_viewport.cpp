/*
 * Maps points between the simulated desktop and the widget that draws it, using one scale and one
 * offset. place() sets both from the widget's size, and the mappings then subtract the desktop's
 * origin, scale and add the offset, or do the reverse. The screens are read again on every call,
 * but scale and offset stay as last placed, so a new size, zoom or set of screens needs place()
 * before mapping.
 */
#include "platform/sim/host/desktop_viewport.h"

#include <algorithm>
#include <cmath>

#include "platform/screens.h"

namespace qv::qt {

Rect DesktopViewport::desktopBounds() const {
    Rect bounds = Rect::null();
    for (const ScreenRef& s : screens_.screens())
        bounds = bounds.unionWith(ScreenSpace::of(screens_).toAccessibility(ScreenRect(s->frame)).rect);
    return bounds;
}

void DesktopViewport::place(QSize size) {
    const Rect bounds = desktopBounds();
    if (bounds.isNull() || bounds.isEmpty()) {
        scale_ = zoom_.value_or(1.0);
        offset_ = QPointF(kMargin, kMargin);
        return;
    }
    scale_ = zoom_ ? *zoom_ : fitScale(size);
    // Centred in the window; a zoomed desktop larger than the window starts at the top-left margin, where
    // the scroll area begins.
    offset_ = QPointF((size.width() - bounds.width() * scale_) / 2, (size.height() - bounds.height() * scale_) / 2);
    // At zoom 2 a desktop 1000 points wide in an 800 pixel widget would centre at -600; it starts
    // at 12 instead.
    if (zoom_) offset_ = QPointF(std::max(kMargin, offset_.x()), std::max(kMargin, offset_.y()));
}

bool DesktopViewport::setZoom(std::optional<double> zoom) {
    if (zoom) zoom = std::clamp(*zoom, kMinZoom, kMaxZoom);
    // Compared after clamping, so asking for more than the maximum while already there reports no
    // change.
    if (zoom == zoom_) return false;
    zoom_ = zoom;
    return true;
}

double DesktopViewport::fitScale(QSize size) const {
    const Rect bounds = desktopBounds();
    if (bounds.isNull() || bounds.isEmpty()) return 1.0;
    // At least one pixel, so a widget narrower than its margins still gets a positive scale, by
    // which widgetToAX divides.
    const double w = std::max(1.0, size.width() - 2 * kMargin);
    const double h = std::max(1.0, size.height() - 2 * kMargin);
    return std::min(w / bounds.width(), h / bounds.height());
}

QPointF DesktopViewport::axToWidget(Point ax) const {
    const Rect b = desktopBounds();
    const Point origin = b.isNull() ? Point{} : b.origin;
    return offset_ + QPointF((ax.x - origin.x) * scale_, (ax.y - origin.y) * scale_);
}

Point DesktopViewport::widgetToAX(QPointF widget) const {
    const Rect b = desktopBounds();
    const Point origin = b.isNull() ? Point{} : b.origin;
    const QPointF d = (widget - offset_) / scale_;
    return {origin.x + d.x(), origin.y + d.y()};
}

QRectF DesktopViewport::axRectToWidget(const Rect& ax) const {
    const Rect r = ax.standardized();
    const QPointF tl = axToWidget(r.origin);
    return QRectF(tl, QSizeF(r.width() * scale_, r.height() * scale_));
}

Rect DesktopViewport::screenToAXRect(const Rect& screenFrame) const {
    return ScreenSpace::of(screens_).toAccessibility(ScreenRect(screenFrame)).rect;
}

QRectF DesktopViewport::screenRectToWidget(const Rect& screenFrame) const {
    return axRectToWidget(screenToAXRect(screenFrame));
}

QSize DesktopViewport::sizeForScale(double scale) const {
    const Rect b = desktopBounds();
    if (b.isNull()) return QSize(800, 600);
    // Rounded up so that no fraction is cut off: 1001 points at 0.5 need 524.5 pixels with
    // margins, giving 525.
    return QSize(static_cast<int>(std::ceil(b.width() * scale + 2 * kMargin)),
                 static_cast<int>(std::ceil(b.height() * scale + 2 * kMargin)));
}

}  // namespace qv::qt
