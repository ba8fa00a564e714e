#include "platform/qt/toolkit_pixels.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/geometry.h"

namespace qv::qt {

namespace {

struct Scale {
    double factor = 1;
    QPoint origin;  // the screen's top-left corner, the same in both terms
};

QRect devicePixelsOf(const QScreen& screen) {
    const QRect g = screen.geometry();
    const double f = screen.devicePixelRatio();
    return QRect(g.topLeft(),
                 QSize(static_cast<int>(std::lround(g.width() * f)), static_cast<int>(std::lround(g.height() * f))));
}

// The scale of the screen that holds the point (device pixels, or the toolkit's terms), else of the nearest.
Scale scaleAt(QPoint at, bool devicePixels) {
    const QScreen* nearest = nullptr;
    long nearestDistance = std::numeric_limits<long>::max();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = devicePixels ? devicePixelsOf(*screen) : screen->geometry();
        const long dx = at.x() < r.left() ? r.left() - at.x() : at.x() > r.right() ? at.x() - r.right() : 0;
        const long dy = at.y() < r.top() ? r.top() - at.y() : at.y() > r.bottom() ? at.y() - r.bottom() : 0;
        if (dx + dy < nearestDistance) {
            nearest = screen;
            nearestDistance = dx + dy;
        }
    }
    if (!nearest) return {};
    return {nearest->devicePixelRatio(), nearest->geometry().topLeft()};
}

int scaled(int value, int origin, double factor) {
    return origin + static_cast<int>(std::lround((value - origin) * factor));
}

}  // namespace

QRect wholePixels(const QRectF& fractions, PixelRounding rounding) {
    constexpr double kSlack = 1e-6;
    const bool in = rounding == PixelRounding::inward;
    const auto low = [in](double v) { return static_cast<int>(in ? std::ceil(v - kSlack) : std::floor(v + kSlack)); };
    const auto high = [in](double v) { return static_cast<int>(in ? std::floor(v + kSlack) : std::ceil(v - kSlack)); };
    const QRectF r = fractions.normalized();
    const int left = low(r.left()), top = low(r.top());
    const int right = high(r.left() + r.width()), bottom = high(r.top() + r.height());
    return QRect(QPoint(left, top), QSize(std::max(0, right - left), std::max(0, bottom - top)));
}

QRect wholePixels(const Rect& fractions, PixelRounding rounding) {
    return wholePixels(QRectF(fractions.minX(), fractions.minY(), fractions.width(), fractions.height()), rounding);
}

QRect toToolkit(const QRect& pixels) {
    const Scale s = scaleAt(pixels.topLeft(), true);
    return toolkitWithin(pixels, s.origin, s.factor);
}

QRect toolkitWithin(const QRect& pixels, QPoint origin, double factor) {
    if (factor <= 0) return pixels;
    const QRectF units((pixels.x() - origin.x()) / factor, (pixels.y() - origin.y()) / factor, pixels.width() / factor,
                       pixels.height() / factor);
    return wholePixels(units, PixelRounding::inward).translated(origin);
}

QRect toDevicePixels(const QRect& toolkit) {
    const Scale s = scaleAt(toolkit.topLeft(), false);
    return QRect(QPoint(scaled(toolkit.x(), s.origin.x(), s.factor), scaled(toolkit.y(), s.origin.y(), s.factor)),
                 QSize(static_cast<int>(std::lround(toolkit.width() * s.factor)),
                       static_cast<int>(std::lround(toolkit.height() * s.factor))));
}

QPoint toDevicePixels(QPoint toolkit) { return toDevicePixels(QRect(toolkit, QSize())).topLeft(); }

double scaleAt(QPoint pixels) { return scaleAt(pixels, true).factor; }

bool fitsScreens(QSize pixels) {
    QRect all;
    for (const QScreen* screen : QGuiApplication::screens()) all |= devicePixelsOf(*screen);
    return pixels.width() <= all.width() && pixels.height() <= all.height();
}

namespace {

// A widget's window: its device pixels' top-left corner, its ratio of device pixels to the toolkit's
// units, and where the widget lies in it (the toolkit's units).
struct InWindow {
    QPointF origin;
    double ratio = 1;
    QPointF offset;
};

constexpr const char* kPlacedPixels = "qvPlacedPixels";

std::optional<QRect> placedPixels(const QWidget& window) {
    const QVariant placed = window.property(kPlacedPixels);
    if (!placed.isValid()) return std::nullopt;
    return placed.toRect();
}

InWindow inWindow(const QWidget& widget) {
    const QWidget* window = widget.window();
    InWindow w;
    w.origin = QPointF(placedPixelsOf(*window).topLeft());
    w.ratio = pixelsPerUnit(*window);
    w.offset = widget.mapTo(window, QPointF(0, 0));
    return w;
}

}  // namespace

void nameOuterCornerAtMap(QWidget& window) {
    if (!window.isWindow()) return;
    // Made now, so the toolkit window that maps is the one told (the toolkit writes its hints as it maps).
    window.winId();
    // Placing it anew names the place it has as the frame's: the toolkit's geometry then stays as it was.
    if (QWindow* handle = window.windowHandle()) handle->setFramePosition(handle->position());
}

void setPlacedPixels(QWidget& window, const QRect& pixels) { window.setProperty(kPlacedPixels, pixels); }

QRect placedPixelsOf(const QWidget& window) {
    if (const std::optional<QRect> placed = placedPixels(window)) return *placed;
    return toDevicePixels(window.geometry());
}

double pixelsPerUnit(const QWidget& window) {
    const std::optional<QRect> placed = placedPixels(window);
    if (!placed || placed->isEmpty()) return window.devicePixelRatioF();
    // The monitor's scale where the window lies at the size that scale gives it: a whole number of units within
    // the frame, each edge rounded inward, which a ratio of the two sizes would miss by a fraction.
    if (window.size() == toToolkit(*placed).size()) return scaleAt(placed->topLeft());
    return window.width() > 0 ? static_cast<double>(placed->width()) / window.width() : scaleAt(placed->topLeft());
}

QRect devicePixelsOf(const QWidget& widget, const QRectF& local) {
    const InWindow w = inWindow(widget);
    const auto pixel = [&w](double at, double origin, double offset) {
        return static_cast<int>(std::lround(origin + (offset + at) * w.ratio));
    };
    const int left = pixel(local.left(), w.origin.x(), w.offset.x());
    const int top = pixel(local.top(), w.origin.y(), w.offset.y());
    const int right = pixel(local.left() + local.width(), w.origin.x(), w.offset.x());
    const int bottom = pixel(local.top() + local.height(), w.origin.y(), w.offset.y());
    return QRect(left, top, right - left, bottom - top);
}

QRect devicePixelsOf(const QWidget& widget) { return devicePixelsOf(widget, QRectF(widget.rect())); }

QPointF widgetPointOf(const QWidget& widget, QPoint pixels) {
    const InWindow w = inWindow(widget);
    return (QPointF(pixels) - w.origin) / w.ratio - w.offset;
}

}  // namespace qv::qt
