#pragma once
// Fixtures of the game's tests: random sources that deal a known bag, boards drawn as text, and access
// to a game's board, piece and progress for laying out a position.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tilefall/tilefall_game.h"
#include "tilefall/tilefall_shapes.h"
#include "tilefall/tilefall_random.h"

namespace qv {

// Always draws the largest number allowed, so every shuffle leaves the bag in declaration order and the
// shapes come out from its end: z, t, s, o, l, j, i, then again. Records the bounds it was asked for.
class InOrderRandom final : public TilefallRandom {
public:
    explicit InOrderRandom(std::shared_ptr<std::vector<uint64_t>> bounds = nullptr) : bounds_(std::move(bounds)) {}
    uint64_t below(uint64_t bound) override {
        if (bounds_) bounds_->push_back(bound);
        return bound == 0 ? 0 : bound - 1;
    }

private:
    std::shared_ptr<std::vector<uint64_t>> bounds_;
};

// Always draws 0.
class ZeroRandom final : public TilefallRandom {
public:
    uint64_t below(uint64_t) override { return 0; }
};

struct TilefallGameTestAccess {
    static void setBoard(TilefallGame& g, const TilefallBoard& board) { g.setBoard(board); }
    static void setPiece(TilefallGame& g, const TilefallPiece& piece) { g.setPiece(piece); }
    static void setScore(TilefallGame& g, int64_t score) { g.setScore(score); }
    static void setProgress(TilefallGame& g, int64_t rowsCleared, int64_t level) {
        g.setRowsCleared(rowsCleared);
        g.setLevel(level);
    }
};

// A board from rows of text, the last string being row 19: '#' (or a shape letter) fills a cell.
inline TilefallBoard boardFromRows(const std::vector<std::string>& rows) {
    TilefallBoard board;
    const int64_t first = TilefallBoard::kRows - static_cast<int64_t>(rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size() && c < TilefallBoard::kColumns; ++c)
            if (rows[r][c] != '.') board.grid[first + r][c] = TilefallShape::o;
    return board;
}

// Row `row` of the board as text, '#' for a filled cell.
inline std::string rowText(const TilefallBoard& board, int64_t row) {
    std::string s;
    for (const auto& cell : board.grid[row]) s += cell ? '#' : '.';
    return s;
}

}  // namespace qv
