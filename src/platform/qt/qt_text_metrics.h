#pragma once
// The Qt host's answer to the text service: the same fonts (`textFont`) and shaping (QFontMetricsF) that
// paint the program's text, in points of the simulated desktop. Needs a QGuiApplication.

#include <memory>

#include "platform/text_metrics.h"

namespace qv::qt {

std::unique_ptr<TextMeasurer> makeTextMeasurer();
// Installs a text service answered by Qt as the process's (`qv::installTextMetrics`).
void installQtTextMetrics();

}  // namespace qv::qt
