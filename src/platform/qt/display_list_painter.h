#pragma once
// Draws a panel's display list with QPainter, in the panel's own coordinates (top-left origin, points).

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <optional>

#include "platform/panels.h"

class QPainter;
class QPaintDevice;

namespace qv::qt {

QColor toQColor(Color color);

// Whether a command asks for a gradient. `secondColor` defaults to opaque black, so only a second
// colour that was actually set (different from the first and from that default) makes one.
bool hasGradient(const DrawCommand& command);

// How a text command is set in its box: the font (the command's, or smaller down to its minimum scale),
// the lines drawn from top to bottom, and whether anything of the text was left out (the last line cut at
// the tail). The painter draws exactly this, so a check that reads it sees what the screen shows.
struct FittedText {
    QFont font;
    QStringList lines;
    double lineSpacing = 0;
    bool cut = false;
};
FittedText fitText(const QPaintDevice* device, const DrawCommand& command);

void paintDisplayList(QPainter& painter, const DisplayList& list);

// Where the painter draws the caret of a text being edited (a text command with a caret), in the
// panel's coordinates: what an input method places its candidate window by. None for other commands.
std::optional<QRectF> editedTextCaretRect(const DrawCommand& command, const QPaintDevice* device);

// A shadow command drawn ring by ring: a dozen translucent rings around the shape, reaching `lineWidth`
// (the blur) beyond it. The painter draws the same shadow from a cached image; this is what it matches.
void paintShadowRings(QPainter& painter, const DrawCommand& shadow);
void paintShadowRings(QPainter& painter, const QRectF& shape, const DrawCommand& shadow);

// Runs `draw` once per band of a few device rows across `area` (painter coordinates), clipped to the band:
// Qt's raster engine hands a blend of more rows to its thread pool and waits for it, even with one pool
// thread. For what cannot be cached: each band costs the drawing's outlines again.
void paintInDeviceBands(QPainter& painter, const QRectF& area, const std::function<void()>& draw);

// A fill or stroke command drawn as one path. The painter draws a large one from cached parts (corners and
// sides at device resolution) that match this.
void paintRoundedRect(QPainter& painter, const DrawCommand& command);

}  // namespace qv::qt
