/*
 * Checks the shapes, kicks, pieces, board, bag and random source of the game against tables
 * written out by hand, so that the expected values do not come from the code under test. Cells are
 * given as column and row with rows growing downwards, while the kick tables count y upwards and
 * are flipped before they are compared with board offsets. The tests build on each other in
 * meaning: rotated cells feed the spawn and collision cases, and collisions decide which kick a
 * turn takes. The bag tests use scripted random sources whose dealing order can be worked out on
 * paper.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tilefall/tilefall_shapes.h"
#include "tilefall_test_support.h"

namespace qv {
namespace {

using Cells = std::set<std::pair<int64_t, int64_t>>;

// Drops the order of the cells, so a comparison asks only which cells are covered. A cell listed
// twice would collapse into one entry and so fail against a picture of four.
Cells cellSet(const TilefallCells& cells) {
    Cells out;
    for (const auto& c : cells) out.insert({c.column, c.row});
    return out;
}

// Cells of a picture of the shape's box, rows from the top.
Cells picture(const std::vector<std::string>& rows) {
    // The character index becomes the column and the string index the row, so "..#" as second
    // string gives the cell (2, 1).
    Cells out;
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] == '#') out.insert({int64_t(c), int64_t(r)});
    return out;
}

// The four orientations of every shape inside its box, as the common rotation system draws them.
const std::map<TilefallShape, std::vector<std::vector<std::string>>>& orientations() {
    // Built once on the first call and handed out by reference. The index of a state is its
    // rotation, and each step to the next index is one clockwise turn.
    static const std::map<TilefallShape, std::vector<std::vector<std::string>>> table = {
        {TilefallShape::i,
         {{"....", "####", "....", "...."},
          {"..#.", "..#.", "..#.", "..#."},
          {"....", "....", "####", "...."},
          {".#..", ".#..", ".#..", ".#.."}}},
        {TilefallShape::j,
         {{"#..", "###", "..."}, {".##", ".#.", ".#."}, {"...", "###", "..#"}, {".#.", ".#.", "##."}}},
        {TilefallShape::l,
         {{"..#", "###", "..."}, {".#.", ".#.", ".##"}, {"...", "###", "#.."}, {"##.", ".#.", ".#."}}},
        {TilefallShape::o, {{"##", "##"}, {"##", "##"}, {"##", "##"}, {"##", "##"}}},
        {TilefallShape::s,
         {{".##", "##.", "..."}, {".#.", ".##", "..#"}, {"...", ".##", "##."}, {"#..", "##.", ".#."}}},
        {TilefallShape::t,
         {{".#.", "###", "..."}, {".#.", ".##", ".#."}, {"...", "###", ".#."}, {".#.", "##.", ".#."}}},
        {TilefallShape::z,
         {{"##.", ".##", "..."}, {"..#", ".##", ".#."}, {"...", "##.", ".##"}, {".#.", "##.", "#.."}}},
    };
    return table;
}

TEST(TilefallShapes, EveryShapeHasItsFourRotationStates) {
    for (const auto& [shape, states] : orientations()) {
        for (int64_t r = 0; r < 4; ++r)
            EXPECT_EQ(cellSet(rotatedCells(shape, r)), picture(states[r])) << rawName(shape) << " rotation " << r;
        // Only the remainder counts.
        EXPECT_EQ(rotatedCells(shape, 4), rotatedCells(shape, 0)) << rawName(shape);
        // In C++ the remainder of a negative number is negative, -6 % 4 being -2, so the rotation
        // has to be brought back into 0 to 3 before use: -1 counts as 3, and -6 as 2.
        EXPECT_EQ(rotatedCells(shape, -1), rotatedCells(shape, 3)) << rawName(shape);
        EXPECT_EQ(rotatedCells(shape, -6), rotatedCells(shape, 2)) << rawName(shape);
    }
}

// Compares the lists themselves and not sets, since the order of the cells is part of what is
// promised here. In a box of three a clockwise turn takes (column, row) to (2 - row, column): the
// nub (1, 0) goes to (2, 1) and the left arm (0, 1) to (1, 0).
TEST(TilefallShapes, BaseCellsKeepTheirOrderThroughATurn) {
    const TilefallCells expected{{{1, 0}, {0, 1}, {1, 1}, {2, 1}}};
    EXPECT_EQ(baseCells(TilefallShape::t), expected);
    // The nub points right after one clockwise turn; each cell keeps its place in the list.
    const TilefallCells turned{{{2, 1}, {1, 0}, {1, 1}, {1, 2}}};
    EXPECT_EQ(rotatedCells(TilefallShape::t, 1), turned);
    // The square covers the same cells after a turn, yet its list is reordered, because each cell
    // moves to (1 - row, column): the first one goes from (0, 0) to (1, 0).
    const TilefallCells o{{{1, 0}, {1, 1}, {0, 0}, {0, 1}}};
    EXPECT_EQ(rotatedCells(TilefallShape::o, 1), o);
}

// Ties the numbers 0 to 6 to the order of kAllTilefallShapes, so reordering either one alone fails
// here. The value is asserted before it is dereferenced, and the numbers just outside the range
// must give no shape.
TEST(TilefallShapes, RawValuesFollowDeclarationOrder) {
    for (int64_t raw = 0; raw < 7; ++raw) {
        ASSERT_TRUE(tilefallShape(raw).has_value());
        EXPECT_EQ(*tilefallShape(raw), kAllTilefallShapes[raw]);
    }
    EXPECT_FALSE(tilefallShape(-1));
    EXPECT_FALSE(tilefallShape(7));
    EXPECT_EQ(std::string(rawName(TilefallShape::s)), "s");
}

using Offsets = std::vector<TilefallCell>;
// One turn between two rotation states with the offsets to try, in the order in which they are
// tried. A reordered list is a different result, even with the same offsets in it.
struct KickCase {
    int64_t from, to;
    Offsets offsets;
};

// The two public kick tables, x to the right and y upwards.
const std::vector<KickCase> kCommonTable = {
    {0, 1, {{0, 0}, {-1, 0}, {-1, 1}, {0, -2}, {-1, -2}}}, {1, 0, {{0, 0}, {1, 0}, {1, -1}, {0, 2}, {1, 2}}},
    {1, 2, {{0, 0}, {1, 0}, {1, -1}, {0, 2}, {1, 2}}},     {2, 1, {{0, 0}, {-1, 0}, {-1, 1}, {0, -2}, {-1, -2}}},
    {2, 3, {{0, 0}, {1, 0}, {1, 1}, {0, -2}, {1, -2}}},    {3, 2, {{0, 0}, {-1, 0}, {-1, -1}, {0, 2}, {-1, 2}}},
    {3, 0, {{0, 0}, {-1, 0}, {-1, -1}, {0, 2}, {-1, 2}}},  {0, 3, {{0, 0}, {1, 0}, {1, 1}, {0, -2}, {1, -2}}},
};
// Holds for the i shape alone; the other shapes that kick share the table above.
const std::vector<KickCase> kBarTable = {
    {0, 1, {{0, 0}, {-2, 0}, {1, 0}, {-2, -1}, {1, 2}}}, {1, 0, {{0, 0}, {2, 0}, {-1, 0}, {2, 1}, {-1, -2}}},
    {1, 2, {{0, 0}, {-1, 0}, {2, 0}, {-1, 2}, {2, -1}}}, {2, 1, {{0, 0}, {1, 0}, {-2, 0}, {1, -2}, {-2, 1}}},
    {2, 3, {{0, 0}, {2, 0}, {-1, 0}, {2, 1}, {-1, -2}}}, {3, 2, {{0, 0}, {-2, 0}, {1, 0}, {-2, -1}, {1, 2}}},
    {3, 0, {{0, 0}, {1, 0}, {-2, 0}, {1, -2}, {-2, 1}}}, {0, 3, {{0, 0}, {-1, 0}, {2, 0}, {-1, 2}, {2, -1}}},
};

TEST(TilefallKicks, BothTablesForAllEightTurns) {
    for (TilefallShape shape : kAllTilefallShapes) {
        // The square has no entry in either table; its single offset is covered by the next test.
        if (shape == TilefallShape::o) continue;
        const auto& table = shape == TilefallShape::i ? kBarTable : kCommonTable;
        for (const KickCase& k : table) {
            EXPECT_EQ(kickOffsets(shape, k.from, k.to), k.offsets) << rawName(shape) << " " << k.from << "->" << k.to;
            Offsets board = k.offsets;
            // Only the sign of the row changes. The offset {-1, 1} of the turn 0 to 1, one left
            // and one up, becomes {-1, -1} on the board, where a smaller row is higher.
            for (auto& o : board) o.row = -o.row;  // y upwards becomes rows downwards
            EXPECT_EQ(boardKickOffsets(shape, k.from, k.to), board) << rawName(shape) << " " << k.from << "->" << k.to;
        }
    }
}

// The square gets the zero offset for a quarter turn, and so do t for a half turn and i for a turn
// to its own state. Such turns either fit where the piece stands or have no other place to go.
TEST(TilefallKicks, SquareAndHalfTurnsOnlyTurnInPlace) {
    const Offsets inPlace{{0, 0}};
    for (int64_t from = 0; from < 4; ++from) {
        EXPECT_EQ(kickOffsets(TilefallShape::o, from, (from + 1) % 4), inPlace);
        EXPECT_EQ(kickOffsets(TilefallShape::t, from, (from + 2) % 4), inPlace);
        EXPECT_EQ(kickOffsets(TilefallShape::i, from, from), inPlace);
    }
}

// The boxes start in row 0, at column 3 for i and t and at column 4 for o. The i lies in the
// second row of its box, so its cells appear in row 1 and row 0 stays free above them.
TEST(TilefallPieces, SpawnPlacesEveryShapeOnTheTopRows) {
    EXPECT_EQ(cellSet(TilefallPiece::spawn(TilefallShape::i).cells()), (Cells{{3, 1}, {4, 1}, {5, 1}, {6, 1}}));
    EXPECT_EQ(cellSet(TilefallPiece::spawn(TilefallShape::o).cells()), (Cells{{4, 0}, {5, 0}, {4, 1}, {5, 1}}));
    EXPECT_EQ(cellSet(TilefallPiece::spawn(TilefallShape::t).cells()), (Cells{{4, 0}, {3, 1}, {4, 1}, {5, 1}}));
    const TilefallBoard empty;
    for (TilefallShape shape : kAllTilefallShapes) {
        const TilefallPiece p = TilefallPiece::spawn(shape);
        EXPECT_EQ(p.rotation, 0);
        EXPECT_FALSE(empty.collides(p)) << rawName(shape);
        for (const auto& c : p.cells()) {
            EXPECT_GE(c.row, 0);
            EXPECT_LE(c.row, 1);
        }
    }
}

TEST(TilefallBoard, CollisionAtTheEdgesAndOnFilledCells) {
    TilefallBoard board;
    // The grid is indexed by row and then column, the reverse of a cell's {column, row}. This
    // fills column 5 of row 10.
    board.grid[10][5] = TilefallShape::j;
    struct Case {
        const char* name;
        TilefallPiece piece;
        bool collides;
    };
    // o covers its origin and the cells right of and below it.
    const std::vector<Case> cases = {
        {"reaching into the open space above", {TilefallShape::o, 0, {0, -1}}, false},
        {"wholly above the board", {TilefallShape::o, 0, {4, -5}}, false},
        {"left of column 0", {TilefallShape::o, 0, {-1, 5}}, true},
        {"right of column 9", {TilefallShape::o, 0, {9, 5}}, true},
        {"below row 19", {TilefallShape::o, 0, {4, 19}}, true},
        {"on the bottom row", {TilefallShape::o, 0, {4, 18}}, false},
        {"on a filled cell", {TilefallShape::o, 0, {4, 9}}, true},
        {"beside a filled cell", {TilefallShape::o, 0, {6, 9}}, false},
        {"above the board but beside it", {TilefallShape::o, 0, {-1, -3}}, true},
    };
    // Rows above the board are open, but the side walls go on up there, hence the collision at
    // {-1, -3}. The square at {4, 9} covers columns 4 and 5 of rows 9 and 10 and so meets the
    // filled cell, while at {6, 9} it starts one column to the right of it.
    for (const Case& c : cases) EXPECT_EQ(board.collides(c.piece), c.collides) << c.name;
}

TEST(TilefallBoard, PlacingWritesOnlyTheCellsOnTheBoard) {
    TilefallBoard board;
    board.place({TilefallShape::z, 0, {3, -1}});  // cells (3,-1) (4,-1) (4,0) (5,0)
    EXPECT_EQ(rowText(board, 0), "....##....");
    EXPECT_EQ(board.grid[0][4], TilefallShape::z);
    // Cells in row -1 must be dropped and not end up in some other row, so all the remaining rows
    // have to be empty.
    for (int64_t r = 1; r < TilefallBoard::kRows; ++r) EXPECT_EQ(rowText(board, r), "..........") << r;
}

TEST(TilefallBoard, ClearingFullRows) {
    struct Case {
        const char* name;
        std::vector<std::string> before;  // bottom rows
        int64_t removed;
        std::vector<std::string> after;  // bottom rows afterwards
    };
    // Each row that stays moves down by the number of full rows below it. In the last case the
    // rows lie in 14 to 19 and 15, 17 and 19 are full: row 14 moves by three to 17, row 16 by two
    // to 18, and row 18 by one to 19.
    const std::vector<Case> cases = {
        {"no full row", {"#.........", "#########."}, 0, {"#.........", "#########."}},
        {"two full rows under one cell",
         {"..#.......", "##########", "##########"},
         2,
         {"..........", "..........", "..#......."}},
        {"four rows",
         {"#.........", "##########", "##########", "##########", "##########"},
         4,
         {"..........", "..........", "..........", "..........", "#........."}},
        {"rows apart in one call",
         {".#........", "##########", "..#.......", "##########", "...#......", "##########"},
         3,
         {"..........", "..........", "..........", ".#........", "..#.......", "...#......"}},
    };
    for (const Case& c : cases) {
        TilefallBoard board = boardFromRows(c.before);
        const TilefallBoard untouched = board;
        EXPECT_EQ(board.clearFullRows(), c.removed) << c.name;
        EXPECT_EQ(board, boardFromRows(c.after)) << c.name;
        if (c.removed == 0) {
            EXPECT_EQ(board, untouched) << c.name;
        }
    }
}

// The boards drawn as text hold nothing but o, so they cannot show whether a moved row keeps its
// shapes. One l in row 18 above a full row 19 must arrive in row 19 still as an l.
TEST(TilefallBoard, RowsThatStayKeepTheirShapes) {
    TilefallBoard board = boardFromRows({"##########"});
    board.grid[18][7] = TilefallShape::l;
    board.clearFullRows();
    EXPECT_EQ(board.grid[19][7], TilefallShape::l);
    EXPECT_EQ(rowText(board, 19), ".......#..");
}

TEST(TilefallPieces, TurningTriesTheKicksInOrder) {
    // i lying in row 6 at origin (0, 5), turned clockwise: the candidates stand in column 2, 0, 3, 0 and 3
    // of the board at origins (0,5), (-2,5), (1,5), (-2,6), (1,3). Each case blocks the ones before.
    struct Case {
        std::vector<TilefallCell> filled;
        std::optional<TilefallCell> origin;
    };
    // Each added cell blocks one more candidate and leaves the later ones free. The cell {0, 5}
    // stops the bar in column 0 on rows 5 to 8 but not the one on rows 6 to 9, which needs {0, 9};
    // likewise {3, 8} stops rows 5 to 8 of column 3 but not rows 3 to 6. With all five blocked the
    // turn gives no piece.
    const std::vector<Case> cases = {
        {{}, TilefallCell{0, 5}},
        {{{2, 5}}, TilefallCell{-2, 5}},
        {{{2, 5}, {0, 5}}, TilefallCell{1, 5}},
        {{{2, 5}, {0, 5}, {3, 8}}, TilefallCell{-2, 6}},
        {{{2, 5}, {0, 5}, {3, 8}, {0, 9}}, TilefallCell{1, 3}},
        {{{2, 5}, {0, 5}, {3, 8}, {0, 9}, {3, 3}}, std::nullopt},
    };
    const TilefallPiece bar{TilefallShape::i, 0, {0, 5}};
    for (size_t n = 0; n < cases.size(); ++n) {
        TilefallBoard board;
        for (const auto& f : cases[n].filled) board.grid[f.row][f.column] = TilefallShape::o;
        const auto turned = bar.rotated(TilefallTurn::clockwise, board);
        ASSERT_EQ(turned.has_value(), cases[n].origin.has_value()) << "case " << n;
        // The last case expects no piece, and having none on both sides is already checked, so
        // there is nothing to dereference.
        if (!turned) continue;
        EXPECT_EQ(turned->origin, *cases[n].origin) << "case " << n;
        EXPECT_EQ(turned->rotation, 1);
    }
}

TEST(TilefallPieces, CounterClockwiseTurnsWrapAndUseTheirOwnKicks) {
    // t against the left wall in rotation 1 (stem in column 0) turned back to 0 needs the (+1, 0) kick.
    const TilefallPiece t{TilefallShape::t, 1, {-1, 5}};
    const TilefallBoard empty;
    // The starting place must be legal, with the stem in column 0 although the origin is at column
    // -1. Turned in place, the left arm would reach column -1, so the first offset fails and the
    // second moves the origin to column 0.
    ASSERT_FALSE(empty.collides(t));
    const auto back = t.rotated(TilefallTurn::counterClockwise, empty);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rotation, 0);
    EXPECT_EQ(back->origin, (TilefallCell{0, 5}));
    // Going back from rotation 0 must give 3 and not -1. There is room on all sides here, so the
    // origin stays.
    const auto wrapped = TilefallPiece{TilefallShape::t, 0, {4, 5}}.rotated(TilefallTurn::counterClockwise, empty);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->rotation, 3);
    EXPECT_EQ(wrapped->origin, (TilefallCell{4, 5}));
}

TEST(TilefallBag, DealsEachShapeOncePerSetOfSeven) {
    auto random = makeSeededTilefallRandom(2024);
    TilefallBag bag;
    for (int set = 0; set < 20; ++set) {
        std::set<TilefallShape> seen;
        for (int k = 0; k < 7; ++k) seen.insert(bag.next(*random));
        EXPECT_EQ(seen.size(), 7u) << "set " << set;
        // The bag is refilled by the call that finds it empty and not by the one that takes the
        // last shape, so it stands empty after every seventh draw.
        EXPECT_TRUE(bag.remaining.empty());
    }
    bag.next(*random);
    EXPECT_EQ(bag.remaining.size(), 6u);  // the eighth call started a new set
}

TEST(TilefallBag, ShufflesWithFisherYatesAndDealsFromTheEnd) {
    auto bounds = std::make_shared<std::vector<uint64_t>>();
    InOrderRandom keep(bounds);
    TilefallBag bag;
    std::string dealt;
    for (int k = 0; k < 7; ++k) dealt += rawName(bag.next(keep));
    EXPECT_EQ(dealt, "ztsolji");
    // Seven shapes cost six draws in a single shuffle, with the bound falling from 7 to 2. No
    // number is asked for the last entry, as it could only be swapped with itself. The vector is
    // shared with the source, which is why the bounds can be read here.
    EXPECT_EQ(*bounds, (std::vector<uint64_t>{7, 6, 5, 4, 3, 2}));

    // Always swapping with the first entry: z t s o l j i → … → j l o s t z i, dealt from the end.
    ZeroRandom zero;
    // From i j l o s t z the first swap gives z j l o s t i, the second t j l o s z i, and the
    // sixth j l o s t z i. Dealing from the end then yields i first and j last.
    TilefallBag other;
    dealt.clear();
    for (int k = 0; k < 7; ++k) dealt += rawName(other.next(zero));
    EXPECT_EQ(dealt, "iztsolj");
}

TEST(TilefallRandom, ASeedRepeatsItsDrawsAndStaysInRange) {
    auto a = makeSeededTilefallRandom(7), b = makeSeededTilefallRandom(7), c = makeSeededTilefallRandom(8);
    bool differs = false;
    for (int k = 0; k < 100; ++k) {
        const uint64_t bound = 1 + k % 7;
        const uint64_t x = a->below(bound);
        EXPECT_LT(x, bound);
        EXPECT_EQ(x, b->below(bound));
        // Each source is drawn from exactly once per round, so the three stay in step. The
        // compound assignment evaluates the draw even when a difference has already been found.
        // One difference in a hundred rounds is enough, as rounds with bound 1 can only agree.
        differs |= x != c->below(bound);
    }
    EXPECT_TRUE(differs);
    // No number lies below 0, so a bound of 0 is answered with 0 as a special case. A bound of 1
    // leaves 0 as the only choice.
    EXPECT_EQ(a->below(0), 0u);
    EXPECT_EQ(a->below(1), 0u);
}

}  // namespace
}  // namespace qv
