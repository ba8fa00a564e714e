/*
 * Computes the frames of the extended tiling actions by cutting the visible frame into rounded
 * pieces. extendedTileFrame is the full path: it decides the orientation, has extendedTileRawFrame
 * build the bare frame, and then applies the gaps. The raw step first tries axisSplit for actions
 * that cut a single axis, then falls through to the grid cells, blocks, rows and maximize cases.
 * Nothing is stored between calls.
 */
#include "windows/extended_tile.h"

#include <algorithm>
#include <cmath>

#include "windows/tile_zone.h"

namespace qv::tile_geometry {

namespace {

double half(double l) { return std::floor(l * 0.5); }
double third(double l) { return std::floor(l / 3); }
// Rounds once, after doubling: a length of 1001 gives 667, while twice its rounded third gives
// 666.
double twoThirds(double l) { return std::floor((l + l) / 3); }
double fourth(double l) { return std::floor(l * 0.25); }
double threeFourths(double l) { return std::floor(3 * l * 0.25); }

// A piece of one axis: offset from the start and length.
struct Span1 {
    double offset;
    double length;
};

// The piece of an action that splits one axis of length L into an offset and a length.
std::optional<Span1> axisSplit(ShortcutAction action, double l) {
    switch (action) {
        // Centred pieces round the offset down too: for 1001 the half is 500 and the offset
        // floor(250.5) = 250, leaving 251 on the far side.
        case ShortcutAction::tileCenterHalf: return Span1{std::floor((l - half(l)) * 0.5), half(l)};
        case ShortcutAction::tileFirstThird: return Span1{0, third(l)};
        case ShortcutAction::tileCenterThird: return Span1{third(l), third(l)};
        // Takes the remainder so that the row reaches the far edge: 1000 gives offset 666 and
        // length 334, not 333.
        case ShortcutAction::tileLastThird: return Span1{2 * third(l), l - 2 * third(l)};
        case ShortcutAction::tileFirstTwoThirds: return Span1{0, twoThirds(l)};
        case ShortcutAction::tileCenterTwoThirds: return Span1{std::floor((l - twoThirds(l)) * 0.5), twoThirds(l)};
        // Measured back from the far edge: 1000 gives offset 334 and length 666.
        case ShortcutAction::tileLastTwoThirds: return Span1{l - twoThirds(l), twoThirds(l)};
        case ShortcutAction::tileFirstFourth: return Span1{0, fourth(l)};
        case ShortcutAction::tileSecondFourth: return Span1{fourth(l), fourth(l)};
        case ShortcutAction::tileThirdFourth: return Span1{2 * fourth(l), fourth(l)};
        // For 1003 a fourth is 250, so this piece starts at 750 and is 253 long.
        case ShortcutAction::tileLastFourth: return Span1{3 * fourth(l), l - 3 * fourth(l)};
        case ShortcutAction::tileFirstThreeFourths: return Span1{0, threeFourths(l)};
        case ShortcutAction::tileCenterThreeFourths:
            return Span1{std::floor((l - threeFourths(l)) * 0.5), threeFourths(l)};
        case ShortcutAction::tileLastThreeFourths: return Span1{l - threeFourths(l), threeFourths(l)};
        // Tells extendedTileRawFrame to go on to its own switch; it is not a failure.
        default: return std::nullopt;
    }
}

// Offset and length of piece `index` (clamped to 0…2) when l is cut into thirds.
Span1 thirdPiece(int index, double l) {
    const double t = third(l);
    if (index <= 0) return {0, t};
    if (index == 1) return {t, t};
    return {2 * t, l - 2 * t};
}

// Index 0 or below is the first half, anything above it the second, which takes the odd unit: 801
// splits into 400 and 401.
Span1 halfPiece(int index, double l) {
    const double h = half(l);
    if (index <= 0) return {0, h};
    return {h, l - h};
}

}  // namespace

Rect sixthFrame(int thirdIndex, int halfIndex, bool portrait, const Rect& rect) {
    const Rect r = rect.standardized();
    // a is the axis cut into thirds and b the one cut into halves. On a 1000 × 800 landscape
    // frame, cell (2, 1) lies 666 across and 400 along y, and measures 334 × 400.
    const double a = portrait ? r.size.height : r.size.width;
    const double b = portrait ? r.size.width : r.size.height;
    const Span1 t = thirdPiece(thirdIndex, a), h = halfPiece(halfIndex, b);
    // The third index now steps along y, so the cell (2, 0) is the last of three rows in the first
    // column.
    if (portrait) return Rect(r.origin.x + h.offset, r.origin.y + t.offset, h.length, t.length);
    return Rect(r.origin.x + t.offset, r.origin.y + h.offset, t.length, h.length);
}

// Row 0 starts at the rectangle's origin and the callers use it for the top cells, so y grows
// downwards here.
Rect ninthFrame(int column, int row, const Rect& rect) {
    const Rect r = rect.standardized();
    const Span1 c = thirdPiece(column, r.size.width), w = thirdPiece(row, r.size.height);
    return Rect(r.origin.x + c.offset, r.origin.y + w.offset, c.length, w.length);
}

std::optional<Rect> extendedTileRawFrame(ShortcutAction action, const Rect& window, const Rect& visible, bool portrait,
                                         double outerGap) {
    const Rect v = visible.standardized();
    const double X = v.origin.x, Y = v.origin.y, W = v.size.width, H = v.size.height;
    // Only the split axis changes; the other keeps the full extent of the visible frame.
    if (const auto s = axisSplit(action, portrait ? H : W)) {
        if (portrait) return Rect(X, Y + s->offset, W, s->length);
        return Rect(X + s->offset, Y, s->length, H);
    }
    switch (action) {
        case ShortcutAction::tileTopLeftSixth: return sixthFrame(0, 0, portrait, v);
        case ShortcutAction::tileTopCenterSixth: return sixthFrame(1, 0, portrait, v);
        case ShortcutAction::tileTopRightSixth: return sixthFrame(2, 0, portrait, v);
        case ShortcutAction::tileBottomLeftSixth: return sixthFrame(0, 1, portrait, v);
        case ShortcutAction::tileBottomCenterSixth: return sixthFrame(1, 1, portrait, v);
        case ShortcutAction::tileBottomRightSixth: return sixthFrame(2, 1, portrait, v);
        case ShortcutAction::tileTopLeftNinth: return ninthFrame(0, 0, v);
        case ShortcutAction::tileTopCenterNinth: return ninthFrame(1, 0, v);
        case ShortcutAction::tileTopRightNinth: return ninthFrame(2, 0, v);
        case ShortcutAction::tileMiddleLeftNinth: return ninthFrame(0, 1, v);
        case ShortcutAction::tileCenterNinth: return ninthFrame(1, 1, v);
        case ShortcutAction::tileMiddleRightNinth: return ninthFrame(2, 1, v);
        case ShortcutAction::tileBottomLeftNinth: return ninthFrame(0, 2, v);
        case ShortcutAction::tileBottomCenterNinth: return ninthFrame(1, 2, v);
        case ShortcutAction::tileBottomRightNinth: return ninthFrame(2, 2, v);
        // The union of two diagonally opposite cells spans a 2 × 2 block. With a width of 1000 the
        // left blocks cover 0 to 666 and the right ones 333 to 1000, so the two overlap in the
        // middle column.
        case ShortcutAction::tileTopLeftBlock: return ninthFrame(0, 0, v).unionWith(ninthFrame(1, 1, v));
        case ShortcutAction::tileTopRightBlock: return ninthFrame(1, 0, v).unionWith(ninthFrame(2, 1, v));
        case ShortcutAction::tileBottomLeftBlock: return ninthFrame(0, 1, v).unionWith(ninthFrame(1, 2, v));
        case ShortcutAction::tileBottomRightBlock: return ninthFrame(1, 1, v).unionWith(ninthFrame(2, 2, v));
        // The row thirds cut the height in both orientations, unlike the thirds handled by
        // axisSplit.
        case ShortcutAction::tileTopRowThird: return Rect(X, Y, W, third(H));
        case ShortcutAction::tileMiddleRowThird: return Rect(X, Y + third(H), W, third(H));
        case ShortcutAction::tileBottomRowThird: return Rect(X, Y + 2 * third(H), W, H - 2 * third(H));
        case ShortcutAction::tileMaximizeHeight: {
            const Rect f = window.standardized();
            // Keeps the window's x and width. A height of 1000 with a gap of 10 gives 980; a
            // height of 110 would give 90, so the minimum of 100 applies.
            return Rect(f.origin.x, Y + outerGap, f.size.width, std::max(H - 2 * outerGap, 100.0));
        }
        case ShortcutAction::tileMaximizeWidth: {
            const Rect f = window.standardized();
            return Rect(X + outerGap, f.origin.y, std::max(W - 2 * outerGap, 100.0), f.size.height);
        }
        default: return std::nullopt;
    }
}

std::optional<Rect> extendedTileFrame(ShortcutAction action, const Rect& window, const Rect& visible, double innerGap,
                                      double outerGap) {
    // The orientation comes from the visible frame, not from the window's own shape.
    const auto raw = extendedTileRawFrame(action, window, visible, isPortraitFrame(visible), outerGap);
    if (!raw) return std::nullopt;
    // These two have the outer gap taken off already and skip the gap step.
    if (action == ShortcutAction::tileMaximizeHeight || action == ShortcutAction::tileMaximizeWidth) return raw;
    return tile_zone::applyGaps(*raw, visible, innerGap, outerGap);
}

}  // namespace qv::tile_geometry
