#pragma once
// The slot glyph's geometry: a display outline of fixed proportions and, inside it, the slots of one tile
// or of a whole layout with a gutter along every interior edge, and its drawing: the settings rows and the
// layout picker's items draw this one picture with their own colours.

#include <vector>

#include "foundation/slot_glyph_content.h"
#include "platform/geometry.h"
#include "platform/panels.h"

namespace qv::SlotGlyph {

// Height of the outline per unit of width, and its inverse (width per unit of height).
inline constexpr double kHeightPerWidth = 0.78914;
inline constexpr double kWidthPerHeight = 1.2672022708264694;
// Fractions of the outline's width.
inline constexpr double kOuterRadius = 0.12496;
inline constexpr double kBezelInset = 0.08331;
inline constexpr double kInnerRadius = 0.05485;
inline constexpr double kSlotAreaInset = 0.14461;
inline constexpr double kGap = 0.05984;
inline constexpr double kSlotRadius = 0.02894;
// Edges closer than this (in unit fractions) are one edge; edges this close to 0 or 1 are the display's.
inline constexpr double kEdgeMerge = 0.0005;

// The outline of a glyph fitted into a canvas of this size, centred; empty when the canvas is.
Rect outlineFrame(const Size& canvas);

// The slots of a glyph whose outline fills `frame`, in the frame's coordinate space and in slot order.
std::vector<Rect> slotRects(const Rect& frame, const Content& content);

// A glyph whose outline fills `frame`: the display's bezel and its slots, all in `color`.
void draw(DisplayList& out, const Rect& frame, const Content& content, Color color);

}  // namespace qv::SlotGlyph
