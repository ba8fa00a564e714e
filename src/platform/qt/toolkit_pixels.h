#pragma once
// The X server counts in device pixels, and so do the screens, the windows the program manages and the
// program's own windows, which land on the same pixels at every scale. The toolkit, at a scale other than
// one (Xft.dpi, QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS), counts in device-independent pixels, each screen
// scaled about its own top-left corner, which both share. A rectangle or point passes between the two here,
// where it goes to the toolkit or comes back from it.

#include <QPoint>
#include <QRect>
#include <QRectF>

class QWidget;

namespace qv {
struct Rect;
}

namespace qv::qt {

// How a rectangle in fractions of a pixel (or of a unit) becomes whole ones, the one rule of every such
// rounding: inward keeps the whole pixels within it, for a window that must not reach past the pixels it
// was given; outward takes every pixel it touches, for what must cover it all. A value a hair off the whole
// (a whole number of units at a scale such as 1.5) counts as the whole.
enum class PixelRounding { inward, outward };
QRect wholePixels(const QRectF& fractions, PixelRounding rounding);
QRect wholePixels(const Rect& fractions, PixelRounding rounding);

// The toolkit's rectangle for one in device pixels, scaled as the screen under its top-left corner is (the
// nearest screen where none is under it), as the toolkit scales a window it places there: within those
// pixels (see toolkitWithin).
QRect toToolkit(const QRect& pixels);
// The toolkit's rectangle within one of device pixels on a screen scaled by `factor` about `origin` (the
// screen's top-left corner, the same in both terms): rounded inward to the toolkit's whole units,
// so a window placed from it never reaches past the pixels the program gave it (at twice the scale a
// window planned to end on a work area's odd edge, 2119, ended at 2120 when rounded to the nearest unit).
QRect toolkitWithin(const QRect& pixels, QPoint origin, double factor);
// The device pixels of a rectangle or point in the toolkit's terms.
QRect toDevicePixels(const QRect& toolkit);
QPoint toDevicePixels(QPoint toolkit);
// The toolkit's scale on the screen under a point of device pixels (the nearest screen where none is under
// it): the desktop's scale there, which the program's own windows take on.
double scaleAt(QPoint pixels);
// Whether a window of this size (device pixels) fits in the box around every screen: no larger window is
// one the program means, and its picture would take memory out of all measure (fluxbox once handed the
// program's windows 65534 pixels square).
bool fitsScreens(QSize pixels);

// Before a frameless top-level window shows: the place it is mapped at is named to the window manager as
// its outer corner (north-west gravity), not the corner of its inside (static, the toolkit's own choice).
// Without a frame the two are the same pixels, but a manager may frame a new window with its title bar
// before it reads that it wants none: fluxbox then found a window asked for at the top of the screen
// reaching above it, and placed the window where it liked (at twice the scale, the tour's window, nearly
// as tall as the screen, went from the middle to the right edge).
void nameOuterCornerAtMap(QWidget& window);

// Where one of the program's top-level windows lies (device pixels): the frame the program asked the window
// system for as it places the window, and then the one the window manager gives it where the host hears of
// that (a window the manager placed elsewhere than asked, or moved on its own afterwards). Its widgets are
// then told from that frame (devicePixelsOf), never from the toolkit's idea of the window's screen: on a
// second monitor the toolkit can go on placing the window by the other monitor's terms after it got there
// (its left edge at 1.5 on both, its scale at 2 beside 1), and stay so.
void setPlacedPixels(QWidget& window, const QRect& pixels);
// Where a top-level window lies (device pixels): as placed above, else where the toolkit has it.
QRect placedPixelsOf(const QWidget& window);
// The device pixels one of the toolkit's units spans in a top-level window: for a window placed as above,
// the scale of the monitor it lies on, or, where the toolkit laid the window out at another size than that
// scale gives (a window moved onto a monitor of another scale keeps its pixels), the frame's pixels over the
// window's units; else the toolkit's own ratio.
double pixelsPerUnit(const QWidget& window);

// Where a rectangle of a widget (its own coordinates, the toolkit's units, fractions kept) lies in device
// pixels: placed from its window's own device pixels, so that it lands where the window system shows the
// window at every scale. What a screen reader is told: the desktop's accessibility bridge passes the
// toolkit's positions on unscaled, and everything else on that screen (the window system, the pointer,
// other programs' windows) counts device pixels.
QRect devicePixelsOf(const QWidget& widget, const QRectF& local);
QRect devicePixelsOf(const QWidget& widget);
// A point of device pixels in a widget's own coordinates.
QPointF widgetPointOf(const QWidget& widget, QPoint pixels);

}  // namespace qv::qt
