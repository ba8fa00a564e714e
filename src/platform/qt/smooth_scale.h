#pragma once
// Resamples a picture to another size by bilinear filtering, as Qt's raster engine draws a picture
// stretched with smooth transformation (the same pixel centres and clamped edges, to within a few levels
// of a channel), in two passes: each source row across once, then every target row from the two rows
// across that bracket it. An enlargement then costs one pass over the target instead of four taps a
// target pixel.

#include <QImage>

namespace qv::qt {

// Fills the whole of `into` with `from` stretched over it. Both are Format_ARGB32_Premultiplied (or both
// Format_RGB32); `into` is written in place.
void scaleSmoothly(const QImage& from, QImage& into);

}  // namespace qv::qt
