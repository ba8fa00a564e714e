#pragma once
// What a change of a panel's display list repaints: a key typed into a field changes its text and caret (and
// perhaps a button's look), not the panel, so only where the commands that changed paint is painted again
// and sent to the window system. A whole repaint of a panel costs its every shape, text and blend (the large
// ones on Qt's thread pool), and on X11 every pixel of the window sent to the server again.

#include <QRectF>
#include <QRegion>

#include <vector>

#include "platform/panels.h"

class QPainter;

namespace qv::qt {

// The area a command may paint on (panel coordinates): its box, what reaches past it (a shadow's blur, a
// line's caps, a text whose lines stand taller than its box, a symbol larger than its box) and a margin for
// anti-aliasing. No pixel outside it changes when the command does; empty for a command that paints nothing.
QRectF paintedBounds(const DrawCommand& command);

// Whether two commands paint the same, field by field.
bool paintsAlike(const DrawCommand& a, const DrawCommand& b);

// Where two lists paint differently (panel coordinates): the painted bounds, before and after, of each
// command that changed at its place in the list (counted from either end where commands came or went). A
// pixel outside them is painted by the same commands in the same order in both.
std::vector<QRectF> changedAreas(const DisplayList& before, const DisplayList& after);

// Paints only the commands whose painted bounds reach `area` (in the device's own units, which the painter's
// world transform maps onto: a widget's own in its paint event, whatever the ratio of the screen or the image
// it is drawn into), so a repaint of a small part draws a few commands, not the list; the painter's clip keeps
// them there.
void paintDisplayListWithin(QPainter& painter, const DisplayList& list, const QRegion& area);

}  // namespace qv::qt
