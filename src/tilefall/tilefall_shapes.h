#pragma once
// The falling-tiles game's value types: the seven shapes and their cells, the falling piece, the
// 10 × 20 board with its collision test, placing and row clearing, turning with wall kicks, and the bag
// that deals shapes in shuffled sets of seven. Plain values with no timers or references; copied freely.
//
// Coordinates are whole cells: column 0 at the left, row 0 at the top, rows growing downwards. Rows
// above the board (negative) are open space that a piece may reach into but nothing is stored in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tilefall/tilefall_random.h"

namespace qv {

// A board cell, a cell inside a shape's box, or an offset.
struct TilefallCell {
    int64_t column = 0;
    int64_t row = 0;
    friend bool operator==(const TilefallCell&, const TilefallCell&) = default;
};

// Raw values 0…6 in this order; the bag fills itself in it.
enum class TilefallShape : int64_t { i = 0, j = 1, l = 2, o = 3, s = 4, t = 5, z = 6 };
inline constexpr std::array<TilefallShape, 7> kAllTilefallShapes = {
    TilefallShape::i, TilefallShape::j, TilefallShape::l, TilefallShape::o,
    TilefallShape::s, TilefallShape::t, TilefallShape::z,
};
// Nothing for a raw value outside 0…6.
std::optional<TilefallShape> tilefallShape(int64_t rawValue);
const char* rawName(TilefallShape shape);  // "i", "j", …

enum class TilefallTurn { clockwise, counterClockwise };

using TilefallCells = std::array<TilefallCell, 4>;

// The four cells in rotation 0, inside the shape's box, in drawing order.
TilefallCells baseCells(TilefallShape shape);
// The cells after `rotation` clockwise quarter turns inside the box; only rotation mod 4 counts.
TilefallCells rotatedCells(TilefallShape shape, int64_t rotation);
// The wall-kick offsets of a turn between two rotations, in order of trial, x to the right and y
// upwards. A single (0, 0) for `o` and for pairs the tables do not list.
std::vector<TilefallCell> kickOffsets(TilefallShape shape, int64_t from, int64_t to);
// The same offsets as board steps (column + x, row - y).
std::vector<TilefallCell> boardKickOffsets(TilefallShape shape, int64_t from, int64_t to);

struct TilefallBoard;

struct TilefallPiece {
    TilefallShape shape = TilefallShape::i;
    int64_t rotation = 0;  // clockwise quarter turns from the spawn orientation, 0…3
    TilefallCell origin;   // the board cell of the shape box's top-left corner

    friend bool operator==(const TilefallPiece&, const TilefallPiece&) = default;

    // The piece's board cells, in the order of the shape's base cells.
    TilefallCells cells() const;
    // The piece with which a shape enters the board: rotation 0, at column 3 (column 4 for `o`), row 0.
    static TilefallPiece spawn(TilefallShape shape);
    // One quarter turn, moved by the first wall kick that fits on the board; nothing when none fits.
    std::optional<TilefallPiece> rotated(TilefallTurn turn, const TilefallBoard& board) const;
    TilefallPiece movedBy(int64_t columns, int64_t rows) const {
        return {shape, rotation, {origin.column + columns, origin.row + rows}};
    }
};

struct TilefallBoard {
    static constexpr int64_t kColumns = 10;
    static constexpr int64_t kRows = 20;
    using Row = std::array<std::optional<TilefallShape>, kColumns>;

    // Row 0 at the top; each entry is the shape that filled the cell.
    std::array<Row, kRows> grid{};

    friend bool operator==(const TilefallBoard&, const TilefallBoard&) = default;

    // True when the piece cannot stand where it is: a cell beside the board, below it, or on a filled cell.
    bool collides(const TilefallPiece& piece) const;
    // Writes the piece's cells that lie on the board; the others are dropped.
    void place(const TilefallPiece& piece);
    // Removes the full rows, lets the rows above fall, and returns how many were removed.
    int64_t clearFullRows();
};

struct TilefallBag {
    // The shapes still to be dealt from the current set of seven.
    std::vector<TilefallShape> remaining;

    // The next shape: an empty bag is first filled with the seven shapes and shuffled (Fisher-Yates).
    TilefallShape next(TilefallRandom& random);
};

}  // namespace qv
