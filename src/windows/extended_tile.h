#pragma once
// Frames of the extended tiling actions (centred half, thirds, fourths, sixths, ninths, blocks, row
// thirds, maximize height or width) in a screen's visible frame. Every division is rounded down and the
// last piece of a row or column takes the remainder; the actions that split one axis run along y on a
// portrait screen. Gaps come in as arguments (0 when window gaps are off).

#include <optional>

#include "platform/geometry.h"
#include "windows/tile_action.h"

namespace qv::tile_geometry {

// One cell of a 3 × 2 grid (three columns and two rows; transposed to two columns and three rows when
// `portrait`). Indices below 0 count as 0, above the last as the last.
Rect sixthFrame(int thirdIndex, int halfIndex, bool portrait, const Rect& r);

// One cell of a 3 × 3 grid; indices clamp as above.
Rect ninthFrame(int column, int row, const Rect& r);

// The raw (ungapped) frame of an extended action, or none for the zone actions and almost maximize.
// `tileMaximizeHeight` and `tileMaximizeWidth` carry their outer gap already.
std::optional<Rect> extendedTileRawFrame(ShortcutAction action, const Rect& window, const Rect& visible, bool portrait,
                                         double outerGap);

// The frame of an extended action for a window whose frame is `window` on a screen whose visible frame is
// `visible`, with the gap rule applied (maximize height and width use the outer gap only, and never go
// below 100 pt). None for every action that is not an extended tile.
std::optional<Rect> extendedTileFrame(ShortcutAction action, const Rect& window, const Rect& visible, double innerGap,
                                      double outerGap);

}  // namespace qv::tile_geometry
