#pragma once
// Guards for numbers that come from the stored settings (or stored layouts and workspaces) and end up in a
// frame written to another application's window. The stored values stay as the user (or a hand-edited file) left them; only the
// frame an action computes from them is held to something a window can take.

#include <optional>

#include "platform/geometry.h"

namespace qv::window_limits {

// The smallest fraction of a visible frame an action sizes a window to.
inline constexpr double kMinimumFraction = 0.05;
// No written width or height goes below this.
inline constexpr double kMinimumWrittenSide = 1.0;

// No written coordinate or side reaches this far from the origin, in points: well beyond any arrangement of
// real displays, and far below where arithmetic on it loses whole points.
inline constexpr double kMaximumCoordinate = 100000.0;

// A fraction of the visible frame held to (0, 1]: at most 1, at least kMinimumFraction; a NaN counts as 1.
double usableFraction(double fraction);

// A gap held to at least 0 and below half of the visible frame's shorter side (a NaN counts as 0), so
// that insetting the visible frame by it on both sides still leaves a window.
double usableGap(double gap, const Rect& visible);

// The size with each side raised to at least kMinimumWrittenSide (a NaN side becomes that minimum).
Size atLeastMinimumSide(Size size);
// The rectangle with its size raised the same way; the origin stays.
Rect withMinimumSide(const Rect& frame);

// The last check before a frame reaches another application. An origin is written as it is when both of
// its numbers are finite and within kMaximumCoordinate of zero, else not at all. A size has each side
// raised to at least kMinimumWrittenSide; a side that is not finite or exceeds kMaximumCoordinate refuses
// the size. Nothing here guesses what a broken number meant: a refused write is reported as failed.
std::optional<Point> writableOrigin(Point origin);
std::optional<Size> writableSize(Size size);
// Both, for writers that set a whole frame or nothing.
std::optional<Rect> writableFrame(const Rect& frame);

}  // namespace qv::window_limits
