/*
 * Each conversion picks one screen from the top-left corner alone, then scales position and size
 * by that screen's ratio about its origin, even where the rectangle spans several screens. The
 * screens are read anew on each call, so nothing here goes stale when a display changes.
 */
#include "platform/x11/host/toolkit_pixels.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <limits>

namespace qv::qt {

namespace {

struct Scale {
    double factor = 1;
    QPoint origin;  // the screen's top-left corner, the same in both terms
};

// Only the size is multiplied: 1280x720 at (1920, 0) with ratio 1.5 gives 1920x1080, still at
// (1920, 0).
QRect devicePixelsOf(const QScreen& screen) {
    const QRect g = screen.geometry();
    const double f = screen.devicePixelRatio();
    return QRect(g.topLeft(), QSize(static_cast<int>(std::lround(g.width() * f)), static_cast<int>(std::lround(g.height() * f))));
}

// The scale of the screen that holds the point (device pixels, or the toolkit's terms), else of the nearest.
Scale scaleAt(QPoint at, bool devicePixels) {
    const QScreen* nearest = nullptr;
    long nearestDistance = std::numeric_limits<long>::max();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = devicePixels ? devicePixelsOf(*screen) : screen->geometry();
        const long dx = at.x() < r.left() ? r.left() - at.x() : at.x() > r.right() ? at.x() - r.right() : 0;
        const long dy = at.y() < r.top() ? r.top() - at.y() : at.y() > r.bottom() ? at.y() - r.bottom() : 0;
        // A point inside has distance 0; on a tie the strict comparison keeps the screen listed
        // first.
        if (dx + dy < nearestDistance) {
            nearest = screen;
            nearestDistance = dx + dy;
        }
    }
    // With no screen, factor 1 about (0, 0) leaves values unchanged.
    if (!nearest) return {};
    return {nearest->devicePixelRatio(), nearest->geometry().topLeft()};
}

int scaled(int value, int origin, double factor) {
    // With origin 1920 and factor 2, 2020 becomes 1920 + 200 = 2120.
    return origin + static_cast<int>(std::lround((value - origin) * factor));
}

}  // namespace

QRect toToolkit(const QRect& pixels) {
    const Scale s = scaleAt(pixels.topLeft(), true);
    // Rounding loses the odd pixel: at scale 2 a width of 101 becomes 51, which converts back to
    // 102.
    const double f = 1 / s.factor;
    return QRect(QPoint(scaled(pixels.x(), s.origin.x(), f), scaled(pixels.y(), s.origin.y(), f)),
                 QSize(static_cast<int>(std::lround(pixels.width() * f)), static_cast<int>(std::lround(pixels.height() * f))));
}

QRect toDevicePixels(const QRect& toolkit) {
    const Scale s = scaleAt(toolkit.topLeft(), false);
    return QRect(QPoint(scaled(toolkit.x(), s.origin.x(), s.factor), scaled(toolkit.y(), s.origin.y(), s.factor)),
                 QSize(static_cast<int>(std::lround(toolkit.width() * s.factor)),
                       static_cast<int>(std::lround(toolkit.height() * s.factor))));
}

QPoint toDevicePixels(QPoint toolkit) { return toDevicePixels(QRect(toolkit, QSize())).topLeft(); }

double scaleAt(QPoint pixels) { return scaleAt(pixels, true).factor; }

}  // namespace qv::qt
