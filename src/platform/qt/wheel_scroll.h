#pragma once
// What a turn of the wheel or a swipe on a touchpad asks of the program's scrolled content, alike on every
// host that shows the program's windows.

#include <QPoint>

class QWheelEvent;

namespace qv::qt {

// A notch of the wheel (120 eighths of a degree) moves the content this many points.
inline constexpr double kWheelNotchPoints = 40;

// How far the content is to move down, in its points (negative: up, towards its later part), for an event
// whose pixels are `pixelsPerPoint` of the content's points. Pixel deltas (a touchpad's) move it as far as
// the fingers went; otherwise the wheel's angle counts in notches. Both go the way the desktop sends them:
// a desktop set to scroll "naturally" has turned the deltas already, so the event's inverted flag, which
// only tells of that, changes nothing here.
double wheelScrollPoints(QPoint angleDelta, QPoint pixelDelta, double pixelsPerPoint);
double wheelScrollPoints(const QWheelEvent& event, double pixelsPerPoint);

}  // namespace qv::qt
