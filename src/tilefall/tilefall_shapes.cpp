/*
 * Turns a shape and a rotation into cells, tests and stores them on the board, and deals the
 * shapes in random order. A piece keeps only its shape, rotation and box corner; its cells are
 * worked out from these each time, so collision, placing and turning all see the same ones. A turn
 * tries kicked positions against the board and returns a new piece, changing neither. Placing does
 * not test for a collision, and full rows stay until clearFullRows is called.
 */
#include "tilefall/tilefall_shapes.h"

#include <algorithm>
#include <utility>

namespace qv {

namespace {

// Maps any rotation to 0…3: one counter-clockwise turn from 0 is -1, which gives 3, where the
// remainder alone would stay -1.
int64_t quarterTurns(int64_t rotation) {
    const int64_t r = rotation % 4;
    return r < 0 ? r + 4 : r;
}

// The box size less one: the pivot of a clockwise quarter turn inside the box.
int64_t boxSpan(TilefallShape shape) {
    switch (shape) {
        case TilefallShape::i: return 3;
        case TilefallShape::o: return 1;
        default: return 2;
    }
}

using KickRow = std::array<TilefallCell, 5>;
// The offsets to try when turning between two neighbouring rotations, both in 0…3.
struct KickEntry {
    int64_t from, to;
    KickRow offsets;
};

// Offsets with x to the right and y upwards, tried in this order; rotation 1 is the first clockwise
// quarter turn from the spawn orientation.
constexpr std::array<KickEntry, 8> kCommonKicks = {{
    {0, 1, {{{0, 0}, {-1, 0}, {-1, 1}, {0, -2}, {-1, -2}}}},
    {1, 0, {{{0, 0}, {1, 0}, {1, -1}, {0, 2}, {1, 2}}}},
    {1, 2, {{{0, 0}, {1, 0}, {1, -1}, {0, 2}, {1, 2}}}},
    {2, 1, {{{0, 0}, {-1, 0}, {-1, 1}, {0, -2}, {-1, -2}}}},
    {2, 3, {{{0, 0}, {1, 0}, {1, 1}, {0, -2}, {1, -2}}}},
    {3, 2, {{{0, 0}, {-1, 0}, {-1, -1}, {0, 2}, {-1, 2}}}},
    {3, 0, {{{0, 0}, {-1, 0}, {-1, -1}, {0, 2}, {-1, 2}}}},
    {0, 3, {{{0, 0}, {1, 0}, {1, 1}, {0, -2}, {1, -2}}}},
}};

constexpr std::array<KickEntry, 8> kBarKicks = {{
    {0, 1, {{{0, 0}, {-2, 0}, {1, 0}, {-2, -1}, {1, 2}}}},
    {1, 0, {{{0, 0}, {2, 0}, {-1, 0}, {2, 1}, {-1, -2}}}},
    {1, 2, {{{0, 0}, {-1, 0}, {2, 0}, {-1, 2}, {2, -1}}}},
    {2, 1, {{{0, 0}, {1, 0}, {-2, 0}, {1, -2}, {-2, 1}}}},
    {2, 3, {{{0, 0}, {2, 0}, {-1, 0}, {2, 1}, {-1, -2}}}},
    {3, 2, {{{0, 0}, {-2, 0}, {1, 0}, {-2, -1}, {1, 2}}}},
    {3, 0, {{{0, 0}, {1, 0}, {-2, 0}, {1, -2}, {-2, 1}}}},
    {0, 3, {{{0, 0}, {-1, 0}, {2, 0}, {-1, 2}, {2, -1}}}},
}};

}  // namespace

std::optional<TilefallShape> tilefallShape(int64_t rawValue) {
    if (rawValue < 0 || rawValue > 6) return std::nullopt;
    return static_cast<TilefallShape>(rawValue);
}

const char* rawName(TilefallShape shape) {
    static constexpr const char* kNames[] = {"i", "j", "l", "o", "s", "t", "z"};
    // Indexed by raw value, so the names must keep the order of the enumeration.
    return kNames[static_cast<int64_t>(shape)];
}

TilefallCells baseCells(TilefallShape shape) {
    switch (shape) {
        case TilefallShape::i: return {{{0, 1}, {1, 1}, {2, 1}, {3, 1}}};
        case TilefallShape::j: return {{{0, 0}, {0, 1}, {1, 1}, {2, 1}}};
        case TilefallShape::l: return {{{2, 0}, {0, 1}, {1, 1}, {2, 1}}};
        case TilefallShape::o: return {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
        case TilefallShape::s: return {{{1, 0}, {2, 0}, {0, 1}, {1, 1}}};
        case TilefallShape::t: return {{{1, 0}, {0, 1}, {1, 1}, {2, 1}}};
        case TilefallShape::z: return {{{0, 0}, {1, 0}, {1, 1}, {2, 1}}};
    }
    return {};
}

TilefallCells rotatedCells(TilefallShape shape, int64_t rotation) {
    TilefallCells cells = baseCells(shape);
    const int64_t n = boxSpan(shape);
    // A clockwise quarter turn takes (column, row) to (n - row, column). For `j`, n is 2 and the
    // corner cell (0, 0) goes to (2, 0), the top right.
    for (int64_t k = quarterTurns(rotation); k > 0; --k)
        for (TilefallCell& c : cells) c = {n - c.row, c.column};
    return cells;
}

std::vector<TilefallCell> kickOffsets(TilefallShape shape, int64_t from, int64_t to) {
    if (shape == TilefallShape::o) return {{0, 0}};
    const auto& table = shape == TilefallShape::i ? kBarKicks : kCommonKicks;
    const int64_t a = quarterTurns(from), b = quarterTurns(to);
    for (const KickEntry& e : table)
        if (e.from == a && e.to == b) return {e.offsets.begin(), e.offsets.end()};
    // Half turns such as 0 to 2 are in neither table and end here.
    return {{0, 0}};
}

std::vector<TilefallCell> boardKickOffsets(TilefallShape shape, int64_t from, int64_t to) {
    std::vector<TilefallCell> steps = kickOffsets(shape, from, to);
    // Board rows grow downwards: the kick (-1, 1), left and up, becomes column -1, row -1.
    for (TilefallCell& s : steps) s.row = -s.row;
    return steps;
}

TilefallCells TilefallPiece::cells() const {
    TilefallCells out = rotatedCells(shape, rotation);
    for (TilefallCell& c : out) c = {c.column + origin.column, c.row + origin.row};
    return out;
}

TilefallPiece TilefallPiece::spawn(TilefallShape shape) { return {shape, 0, {shape == TilefallShape::o ? 4 : 3, 0}}; }

std::optional<TilefallPiece> TilefallPiece::rotated(TilefallTurn turn, const TilefallBoard& board) const {
    const int64_t target = quarterTurns(turn == TilefallTurn::clockwise ? rotation + 1 : rotation - 1);
    // The first step is (0, 0), the turn in place. A `t` in rotation 1 with its origin at column
    // -1 touches the left wall; turned clockwise in place it would reach column -1, so on an empty
    // board the next step (1, 0) puts its origin at column 0.
    for (const TilefallCell& step : boardKickOffsets(shape, rotation, target)) {
        const TilefallPiece candidate{shape, target, {origin.column + step.column, origin.row + step.row}};
        if (!board.collides(candidate)) return candidate;
    }
    return std::nullopt;
}

bool TilefallBoard::collides(const TilefallPiece& piece) const {
    for (const TilefallCell& c : piece.cells()) {
        if (c.column < 0 || c.column >= kColumns) return true;
        if (c.row >= kRows) return true;
        // Has to come before the lookup, as a negative row has no place in the grid; the side
        // walls still count up there.
        if (c.row < 0) continue;
        if (grid[c.row][c.column]) return true;
    }
    return false;
}

void TilefallBoard::place(const TilefallPiece& piece) {
    for (const TilefallCell& c : piece.cells())
        if (c.row >= 0 && c.row < kRows && c.column >= 0 && c.column < kColumns) grid[c.row][c.column] = piece.shape;
}

int64_t TilefallBoard::clearFullRows() {
    const auto full = [](const Row& row) {
        return std::all_of(row.begin(), row.end(), [](auto& c) { return c.has_value(); });
    };
    const auto removed = std::count_if(grid.begin(), grid.end(), full);
    if (removed == 0) return 0;
    // Walk up from the bottom, copying each row that stays down to the next free slot.
    int64_t write = kRows - 1;
    // `write` is never above `read`, so no row is overwritten before it has been read. With rows
    // 19 and 17 full, row 18 goes to 19, row 16 to 18, and row 0 to 2.
    for (int64_t read = kRows - 1; read >= 0; --read) {
        if (full(grid[read])) continue;
        if (write != read) grid[write] = grid[read];
        --write;
    }
    // As many rows are left at the top as were removed; they still hold their old contents and are
    // emptied.
    for (; write >= 0; --write) grid[write] = Row{};
    return removed;
}

TilefallShape TilefallBag::next(TilefallRandom& random) {
    if (remaining.empty()) {
        remaining.assign(kAllTilefallShapes.begin(), kAllTilefallShapes.end());
        // A shape may stay where it is, hence the bound i + 1; for seven shapes i runs from 6 to
        // 1, which takes six draws.
        for (size_t i = remaining.size() - 1; i > 0; --i) std::swap(remaining[i], remaining[random.below(i + 1)]);
    }
    const TilefallShape shape = remaining.back();
    remaining.pop_back();
    return shape;
}

}  // namespace qv
