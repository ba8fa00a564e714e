/*
 * Defines the built-in window layouts: their stored names and their slots as fractions of a unit
 * square. Slot lists are built once into a table indexed by layout, and slots hands out references
 * into it; mapSlot then scales one slot to a real frame. The list of layouts drives both the name
 * lookup and the building of the table, so a new layout needs its enum value and count, a name and
 * a slot list to agree.
 */
#include "foundation/window_layout.h"

namespace qv {

// Produced by casting 0 to kWindowLayoutCount - 1, so the enumerators must be numbered without
// gaps from 0 and the count must match them. A count that is too small would leave the last
// layouts out of name lookup and without slots.
const std::array<WindowLayout, kWindowLayoutCount>& allWindowLayouts() {
    static const std::array<WindowLayout, kWindowLayoutCount> all = [] {
        std::array<WindowLayout, kWindowLayoutCount> out{};
        for (size_t i = 0; i < kWindowLayoutCount; ++i) out[i] = static_cast<WindowLayout>(i);
        return out;
    }();
    return all;
}

// The switch has no default, so a compiler with switch warnings on can point out a layout without
// a name. windowLayoutFromRaw compares against these strings: they must stay distinct, and
// renaming one makes text stored under the old name unreadable.
const char* rawValue(WindowLayout layout) {
    switch (layout) {
        case WindowLayout::twoHorizontal: return "twoHorizontal";
        case WindowLayout::twoVertical: return "twoVertical";
        case WindowLayout::threeLeftWide: return "threeLeftWide";
        case WindowLayout::threeRightWide: return "threeRightWide";
        case WindowLayout::threeColumns: return "threeColumns";
        case WindowLayout::threeRows: return "threeRows";
        case WindowLayout::fourGrid: return "fourGrid";
        case WindowLayout::twoThirdsLeft: return "twoThirdsLeft";
        case WindowLayout::twoThirdsRight: return "twoThirdsRight";
        case WindowLayout::fiveColumns: return "fiveColumns";
        case WindowLayout::fiveRows: return "fiveRows";
        case WindowLayout::centerFocus: return "centerFocus";
        case WindowLayout::threeRowsTopWide: return "threeRowsTopWide";
        case WindowLayout::threeRowsBottomWide: return "threeRowsBottomWide";
        case WindowLayout::fourColumns: return "fourColumns";
        case WindowLayout::sixGrid: return "sixGrid";
        case WindowLayout::sixGridVertical: return "sixGridVertical";
        case WindowLayout::leftHalfRightThirds: return "leftHalfRightThirds";
        case WindowLayout::rightHalfLeftThirds: return "rightHalfLeftThirds";
        case WindowLayout::topHalfBottomThirds: return "topHalfBottomThirds";
        case WindowLayout::bottomHalfTopThirds: return "bottomHalfTopThirds";
        case WindowLayout::nineGrid: return "nineGrid";
        case WindowLayout::leftTwoThirdsRightThirds: return "leftTwoThirdsRightThirds";
    }
    return "twoHorizontal";
}

// Exact, case-sensitive match; an unknown or empty name gives nothing, not the fallback that
// rawValue uses.
std::optional<WindowLayout> windowLayoutFromRaw(std::string_view raw) {
    for (WindowLayout layout : allWindowLayouts())
        if (raw == rawValue(layout)) return layout;
    return std::nullopt;
}

namespace {

// As doubles, twice kThird is exactly kTwoThirds, so grids that compute a start as 2 * kThird line
// up with layouts that use the constant.
constexpr double kThird = 0.3333333333333333;
constexpr double kTwoThirds = 0.6666666666666666;

// Rectangles are {x, y, width, height} with y growing downwards. Their order is the slot
// numbering, so reordering a list changes which slot an index means even though the picture stays
// the same. The order is not always the wide slot first: threeRightWide lists the two stacked left
// slots before the wide right one.
std::vector<Rect> makeSlots(WindowLayout layout) {
    switch (layout) {
        case WindowLayout::twoHorizontal: return {{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}};
        case WindowLayout::twoVertical: return {{0, 0, 1, 0.5}, {0, 0.5, 1, 0.5}};
        case WindowLayout::threeLeftWide: return {{0, 0, 0.5, 1}, {0.5, 0, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};
        case WindowLayout::threeRightWide: return {{0, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0, 0.5, 1}};
        case WindowLayout::threeColumns: return {{0, 0, kThird, 1}, {kThird, 0, kThird, 1}, {kTwoThirds, 0, kThird, 1}};
        case WindowLayout::threeRows: return {{0, 0, 1, kThird}, {0, kThird, 1, kThird}, {0, kTwoThirds, 1, kThird}};
        case WindowLayout::fourGrid:
            return {{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};
        case WindowLayout::twoThirdsLeft: return {{0, 0, kTwoThirds, 1}, {kTwoThirds, 0, kThird, 1}};
        case WindowLayout::twoThirdsRight: return {{0, 0, kThird, 1}, {kThird, 0, kTwoThirds, 1}};
        case WindowLayout::fiveColumns:
        case WindowLayout::fiveRows: {
            // k × 0.2 in double arithmetic: the fourth slot starts at 0.6000000000000001.
            std::vector<Rect> out;
            for (int k = 0; k < 5; ++k) {
                const double start = k * 0.2;
                if (layout == WindowLayout::fiveColumns) out.emplace_back(start, 0, 0.2, 1);
                else out.emplace_back(0, start, 1, 0.2);
            }
            return out;
        }
        // The wide middle slot is the second one, at index 1, since the columns run from left to
        // right.
        case WindowLayout::centerFocus: return {{0, 0, 0.25, 1}, {0.25, 0, 0.5, 1}, {0.75, 0, 0.25, 1}};
        case WindowLayout::threeRowsTopWide: return {{0, 0, 1, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};
        case WindowLayout::threeRowsBottomWide: return {{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 1, 0.5}};
        case WindowLayout::fourColumns:
            return {{0, 0, 0.25, 1}, {0.25, 0, 0.25, 1}, {0.5, 0, 0.25, 1}, {0.75, 0, 0.25, 1}};
        case WindowLayout::sixGrid:
            return {{0, 0, kThird, 0.5},   {kThird, 0, kThird, 0.5},   {kTwoThirds, 0, kThird, 0.5},
                    {0, 0.5, kThird, 0.5}, {kThird, 0.5, kThird, 0.5}, {kTwoThirds, 0.5, kThird, 0.5}};
        case WindowLayout::sixGridVertical: {
            std::vector<Rect> out;
            // Two columns by three rows, filled row by row: the remainder picks the column and the
            // integer division the row. k = 5 gives column 1 and row 2, so the slot starts at x
            // 0.5 and y 0.6666666666666666.
            for (int k = 0; k < 6; ++k) out.emplace_back((k % 2) * 0.5, (k / 2) * kThird, 0.5, kThird);
            return out;
        }
        case WindowLayout::leftHalfRightThirds:
            return {{0, 0, 0.5, 1}, {0.5, 0, 0.5, kThird}, {0.5, kThird, 0.5, kThird}, {0.5, kTwoThirds, 0.5, kThird}};
        case WindowLayout::rightHalfLeftThirds:
            return {{0, 0, 0.5, kThird}, {0, kThird, 0.5, kThird}, {0, kTwoThirds, 0.5, kThird}, {0.5, 0, 0.5, 1}};
        case WindowLayout::topHalfBottomThirds:
            return {{0, 0, 1, 0.5}, {0, 0.5, kThird, 0.5}, {kThird, 0.5, kThird, 0.5}, {kTwoThirds, 0.5, kThird, 0.5}};
        case WindowLayout::bottomHalfTopThirds:
            return {{0, 0, kThird, 0.5}, {kThird, 0, kThird, 0.5}, {kTwoThirds, 0, kThird, 0.5}, {0, 0.5, 1, 0.5}};
        case WindowLayout::nineGrid: {
            std::vector<Rect> out;
            // The same row-by-row filling with three columns: k = 5 gives column 2 and row 1, the
            // right end of the middle row.
            for (int k = 0; k < 9; ++k) out.emplace_back((k % 3) * kThird, (k / 3) * kThird, kThird, kThird);
            return out;
        }
        case WindowLayout::leftTwoThirdsRightThirds: {
            const double rest = 1 - kTwoThirds;  // 0.33333333333333337, so the column reaches 1 exactly
            return {{0, 0, kTwoThirds, 1},
                    {kTwoThirds, 0, rest, kThird},
                    {kTwoThirds, kThird, rest, kThird},
                    {kTwoThirds, kTwoThirds, rest, kThird}};
        }
    }
    // Reached only by a value outside the enum, which then has no slots.
    return {};
}

}  // namespace

// The table is built on the first call, and the language makes that initialisation safe across
// threads. It is constant and lasts until program exit, so callers may keep the reference. The
// layout must be a real enumerator, because the index is not range-checked.
const std::vector<Rect>& slots(WindowLayout layout) {
    static const std::array<std::vector<Rect>, kWindowLayoutCount> table = [] {
        std::array<std::vector<Rect>, kWindowLayoutCount> out;
        for (WindowLayout l : allWindowLayouts()) out[index(l)] = makeSlots(l);
        return out;
    }();
    return table[index(layout)];
}

// Position and size scale with the frame, and the frame's origin is added to the position alone.
// The slot {0.5, 0.5, 0.5, 0.5} in a frame at (100, 50) of 800 by 600 becomes (500, 350) with size
// 400 by 300. Nothing is rounded, so thirds can give fractional coordinates.
Rect mapSlot(const Rect& s, const Rect& frame) {
    return Rect(frame.minX() + s.minX() * frame.width(), frame.minY() + s.minY() * frame.height(),
                s.width() * frame.width(), s.height() * frame.height());
}

}  // namespace qv
