#pragma once
// The X server counts in device pixels, and so do the screens, the windows the program manages and the
// program's own windows, which land on the same pixels at every scale. The toolkit, at a scale other than
// one (Xft.dpi, QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS), counts in device-independent pixels, each screen
// scaled about its own top-left corner, which both share. A rectangle or point passes between the two here,
// where it goes to the toolkit or comes back from it.

#include <QPoint>
#include <QRect>

namespace qv::qt {

// The toolkit's rectangle for one in device pixels, scaled as the screen under its top-left corner is (the
// nearest screen where none is under it), as the toolkit scales a window it places there.
QRect toToolkit(const QRect& pixels);
// The device pixels of a rectangle or point in the toolkit's terms.
QRect toDevicePixels(const QRect& toolkit);
QPoint toDevicePixels(QPoint toolkit);
// The toolkit's scale on the screen under a point of device pixels (the nearest screen where none is under
// it): the desktop's scale there, which the program's own windows take on.
double scaleAt(QPoint pixels);

}  // namespace qv::qt
