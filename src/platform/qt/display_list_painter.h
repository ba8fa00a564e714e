#pragma once
// Draws a panel's display list with QPainter, in the panel's own coordinates (top-left origin, points).

#include <QColor>
#include <QRectF>

#include "platform/panels.h"

class QPainter;

namespace qv::qt {

QColor toQColor(Color color);

// Whether a command asks for a gradient. `secondColor` defaults to opaque black, so only a second
// colour that was actually set (different from the first and from that default) makes one.
bool hasGradient(const DrawCommand& command);

void paintDisplayList(QPainter& painter, const DisplayList& list);

// A shadow command drawn ring by ring: a dozen translucent rings around the shape, reaching `lineWidth`
// (the blur) beyond it. The painter draws the same shadow from a cached image; this is what it matches.
void paintShadowRings(QPainter& painter, const DrawCommand& shadow);
void paintShadowRings(QPainter& painter, const QRectF& shape, const DrawCommand& shadow);

}  // namespace qv::qt
