#pragma once
// Resamples a picture to another size by bilinear filtering, as Qt's raster engine draws a picture
// stretched with smooth transformation (the same pixel centres and clamped edges, to within a few levels
// of a channel), in two passes: each source row across once, then every target row from the two rows
// across that bracket it. An enlargement then costs one pass over the target instead of four taps a
// target pixel.

#include <QImage>
#include <QPoint>
#include <QSize>

namespace qv::qt {

// Fills the whole of `into` with `from` stretched over it. Both are Format_ARGB32_Premultiplied (or both
// Format_RGB32); `into` is written in place.
void scaleSmoothly(const QImage& from, QImage& into);

// Fills the whole of `into` with the part of `from` stretched over `to` pixels whose top left is `origin`
// (inside `to`; `into` no larger than what is left of `to` from there), every channel times `opacity`
// (0–256, 256 whole): one band of a picture drawn a band at a time, and only where it is seen. Both
// premultiplied.
void scaleSmoothly(const QImage& from, QSize to, QPoint origin, QImage& into, int opacity = 256);

// Fills the whole of `into` with `from` brought down to it: each target pixel the average of the source
// pixels under it (those it covers in part weighed by how much), as Qt's smooth transformation brings a
// picture down, to within a level or two, in two passes and on the calling thread alone (Qt hands a
// larger one to its thread pool). `into` no larger than `from` either way; both premultiplied.
void averageDown(const QImage& from, QImage& into);

}  // namespace qv::qt
