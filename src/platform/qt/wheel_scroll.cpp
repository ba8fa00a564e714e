#include "platform/qt/wheel_scroll.h"

#include <QWheelEvent>

namespace qv::qt {

double wheelScrollPoints(QPoint angleDelta, QPoint pixelDelta, double pixelsPerPoint) {
    // Positive deltas: the wheel's top turned away from the hand, which shows what lies above.
    if (!pixelDelta.isNull() && pixelsPerPoint > 0) return pixelDelta.y() / pixelsPerPoint;
    return angleDelta.y() / 120.0 * kWheelNotchPoints;
}

double wheelScrollPoints(const QWheelEvent& event, double pixelsPerPoint) {
    return wheelScrollPoints(event.angleDelta(), event.pixelDelta(), pixelsPerPoint);
}

}  // namespace qv::qt
