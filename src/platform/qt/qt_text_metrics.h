#pragma once
// The Qt host's answer to the text service: the same fonts (`textFont`) and shaping (QFontMetricsF) that
// paint the program's text, in points of the simulated desktop. Needs a QGuiApplication.

#include <QTextLayout>

#include <memory>
#include <string_view>

#include "platform/kit/text_metrics.h"

namespace qv::qt {

// Lays `layout` out as one line of the program's edited text: never wrapped, its paragraph's direction
// taken from its first strong character (an Arabic or Hebrew name reads right to left, with the platform's
// bidirectional rules and overrides), its left edge at 0 whichever that direction is. The measurer and the
// painter both set an edited text this way, so a caret is drawn where it was measured. Set the layout's
// formats before; the layout is complete when it returns (its one line, invalid for an empty text).
QTextLine layOutOneLine(QTextLayout& layout);
// `text` in `font` (as `device` resolves it) laid out by `layOutOneLine`, kept for the texts laid out last:
// a key typed into a field sets the field's new text once, for the view's caret, the input method's caret
// and the paint alike. The layout lasts until the next call; main thread only.
const QTextLayout& oneLineLayout(const QString& text, const QFont& font, const QPaintDevice* device);
// The advance of `text` set on one line in `font` as `device` resolves it (QFontMetricsF::horizontalAdvance),
// kept per text, font and resolution: a repaint that reaches a label it did not change measures it again
// to fit it, and a label changes seldom. Main thread only.
double oneLineAdvance(const QString& text, const QFont& font, const QPaintDevice* device);
// The UTF-16 index of byte `bytes` of a UTF-8 text, and back.
int utf16Index(std::string_view text, size_t bytes);
size_t utf8Offset(const QString& text, int utf16);

std::unique_ptr<TextMeasurer> makeTextMeasurer();
// Installs a text service answered by Qt as the process's (`qv::installTextMetrics`).
void installQtTextMetrics();

}  // namespace qv::qt
