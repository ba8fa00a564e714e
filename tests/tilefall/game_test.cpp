/*
 * Plays a falling-piece game on a virtual clock, so that gravity, the lock delay and the slam of a
 * hard drop move on only when a test advances the loop. The usual path runs from a spawn through
 * gravity ticks to a tick that cannot move the piece; that tick starts the lock delay, and the
 * lock clears rows, scores, and spawns the next piece. Access writes board, piece and progress
 * directly to set up a position, and the fixed dealing order lets tests name the piece that
 * follows. Where soft dropping or progress changes during play, the tests call startGravityTimer
 * to apply the new interval.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/virtual_run_loop.h"
#include "tilefall/tilefall_game.h"
#include "tilefall_test_support.h"

namespace qv {
namespace {

using Phase = TilefallGame::Phase;
using Access = TilefallGameTestAccess;

// A game on the virtual clock whose bag deals z, t, s, o, l, j, i, z, t, …
class TilefallGameTest : public ::testing::Test {
protected:
    // Every test gets its own game and an unshuffled bag, so the first piece is z and the next is
    // t.
    void SetUp() override { game = TilefallGame::create(loop, std::make_unique<InOrderRandom>()); }

    // Moves the piece down with soft drops until it rests; returns the rows it went.
    int64_t dropToRest() {
        // A soft drop that leaves the row unchanged marks the rest. Each row gained also scores a
        // point, and no time passes, so no lock delay has started when this returns.
        int64_t rows = 0;
        for (int64_t before = game->piece().origin.row;; before = game->piece().origin.row) {
            game->softDrop();
            if (game->piece().origin.row == before) return rows;
            ++rows;
        }
    }

    // Declared before the game so that it is destroyed after it: the game is created on this loop
    // and has its timers there.
    sim::VirtualRunLoop loop;
    std::shared_ptr<TilefallGame> game;
};

// Seven shapes make one bag: one is in play, five are in the preview, and i alone is left.
TEST_F(TilefallGameTest, ANewGame) {
    EXPECT_EQ(game->phase(), Phase::playing);
    EXPECT_EQ(game->level(), 1);
    EXPECT_EQ(game->score(), 0);
    EXPECT_EQ(game->rowsCleared(), 0);
    EXPECT_FALSE(game->held());
    EXPECT_EQ(game->piece(), TilefallPiece::spawn(TilefallShape::z));
    EXPECT_EQ(game->preview(), (std::vector<TilefallShape>{TilefallShape::t, TilefallShape::s, TilefallShape::o,
                                                           TilefallShape::l, TilefallShape::j}));
    EXPECT_EQ(game->bag().remaining, std::vector<TilefallShape>{TilefallShape::i});
    EXPECT_EQ(game->board(), TilefallBoard{});
    EXPECT_TRUE(game->isGravityRunning());
    EXPECT_DOUBLE_EQ(game->gravityTimerInterval(), 1.0);
    EXPECT_FALSE(game->isLockPending());

    // With a real shuffle the piece and the queue are still six different shapes of one set.
    auto shuffled = TilefallGame::create(loop, makeSeededTilefallRandom(99));
    std::set<TilefallShape> six(shuffled->preview().begin(), shuffled->preview().end());
    six.insert(shuffled->piece().shape);
    EXPECT_EQ(six.size(), 6u);
    ASSERT_EQ(shuffled->bag().remaining.size(), 1u);
    // The six shown shapes are distinct, so the one still in the bag has to be the seventh.
    EXPECT_FALSE(six.count(shuffled->bag().remaining.front()));
}

// The seconds up to level 10 fit (0.8 − 0.007 · (level − 1)) raised to (level − 1): level 3 gives
// 0.786² = 0.6178. Level 11 would give 0.043 and is held at 0.05. Levels below 1 count as level 1.
TEST(TilefallGravity, IntervalPerLevel) {
    struct Case {
        int64_t level;
        double seconds;
    };
    // Far up, the base of that power turns negative and its size passes 1: taken raw, level 259
    // would give (−1.006)^258, about 4.7 s. The levels from 256 on check that the interval stays
    // at 0.05 instead of slowing down again or going negative.
    const std::vector<Case> cases = {
        {-5, 1.0},
        {0, 1.0},
        {1, 1.0},
        {2, 0.793},
        {3, 0.6178},
        {4, 0.4727},
        {5, 0.3552},
        {6, 0.2620},
        {7, 0.1897},
        {8, 0.1347},
        {9, 0.0939},
        {10, 0.0642},
        {11, 0.05},
        {12, 0.05},
        {100, 0.05},
        {256, 0.05},
        {257, 0.05},
        {258, 0.05},
        {259, 0.05},
        {261, 0.05},
        {271, 0.05},
        {100001, 0.05},
        {std::numeric_limits<int64_t>::max(), 0.05},
    };
    for (const Case& c : cases) EXPECT_NEAR(TilefallGame::gravityInterval(c.level), c.seconds, 1e-4) << c.level;
}

// One to four rows are worth 100, 300, 500 and 800, times the level: three rows at level 2 give
// 1000. A level below 1 counts as 1, and a row count outside one to four scores nothing.
TEST(TilefallScore, LineClearPoints) {
    struct Case {
        int64_t rows, level, points;
    };
    const std::vector<Case> cases = {{1, 1, 100},  {2, 1, 300}, {3, 2, 1000}, {4, 3, 2400}, {1, 0, 100},
                                     {1, -4, 100}, {0, 5, 0},   {5, 1, 0},    {-1, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TilefallGame::lineClearScore(c.rows, c.level), c.points) << c.rows << " rows at " << c.level;
}

TEST_F(TilefallGameTest, GravityMovesOneRowPerIntervalOfTheLevel) {
    // Stops just short of the one-second tick and then just past it, which brackets the interval
    // without depending on the exact moment. At 3.01 s in all, three ticks have run.
    loop.advance(0.99);
    EXPECT_EQ(game->piece().origin.row, 0);
    loop.advance(0.02);
    EXPECT_EQ(game->piece().origin.row, 1);
    loop.advance(2.0);
    EXPECT_EQ(game->piece().origin.row, 3);
    EXPECT_EQ(game->score(), 0);  // plain gravity scores nothing
}

// A row gained while soft dropping is worth one point, whether the key or the timer moved the
// piece: one step by key and ten ticks make 11.
TEST_F(TilefallGameTest, SoftDropScoresTheKeyStepAndEveryFastGravityRow) {
    game->setSoftDropping(true);
    game->startGravityTimer();
    EXPECT_DOUBLE_EQ(game->gravityTimerInterval(), 0.03);
    game->softDrop();
    EXPECT_EQ(game->piece().origin.row, 1);
    EXPECT_EQ(game->score(), 1);
    loop.advance(0.305);  // ten ticks of 0.03 s
    EXPECT_EQ(game->piece().origin.row, 11);
    EXPECT_EQ(game->score(), 11);

    game->setSoftDropping(false);
    game->startGravityTimer();
    EXPECT_DOUBLE_EQ(game->gravityTimerInterval(), 1.0);
    // No fast tick may be left over after the switch back; at 0.9 s the next slow one is not due
    // yet.
    loop.advance(0.9);
    EXPECT_EQ(game->piece().origin.row, 11);

    // At every level the soft drop runs at 0.03 s.
    Access::setProgress(*game, 200, 21);
    game->setSoftDropping(true);
    game->startGravityTimer();
    EXPECT_DOUBLE_EQ(game->gravityTimerInterval(), 0.03);
}

// A wrong interval at these levels could be negative or several seconds long, so the test also
// lets the timer run instead of trusting the number alone.
TEST_F(TilefallGameTest, ALevelFarAboveTheTableKeepsGravitySchedulable) {
    for (int64_t level : {257, 259, 271, 1000001}) {
        // Ten cleared rows make a level, so the row count is set to match the level.
        Access::setProgress(*game, (level - 1) * 10, level);
        game->startGravityTimer();
        EXPECT_DOUBLE_EQ(game->gravityTimerInterval(), 0.05) << level;
    }
    const int64_t row = game->piece().origin.row;
    // Two ticks of 0.05 s fit into 0.101 s.
    loop.advance(0.101);
    EXPECT_EQ(game->piece().origin.row, row + 2);
}

TEST_F(TilefallGameTest, APieceThatRestsLocksHalfASecondAfterTheTickThatCouldNotMoveIt) {
    // z fills rows 0 and 1 at its spawn and rows 18 and 19 at the bottom, which is 18 rows down.
    EXPECT_EQ(dropToRest(), 18);
    EXPECT_EQ(game->score(), 18);
    EXPECT_FALSE(game->isLockPending());  // resting alone starts no delay
    loop.advance(1.0);                    // the first gravity tick cannot move it
    EXPECT_TRUE(game->isLockPending());
    // The delay began at the tick, so 0.49 s is just before its end and 0.51 s just after.
    loop.advance(0.49);
    EXPECT_EQ(game->piece().shape, TilefallShape::z);
    loop.advance(0.02);
    EXPECT_EQ(game->piece(), TilefallPiece::spawn(TilefallShape::t));
    EXPECT_EQ(rowText(game->board(), 18), "...##.....");
    EXPECT_EQ(rowText(game->board(), 19), "....##....");
    EXPECT_EQ(game->board().grid[19][4], TilefallShape::z);
    EXPECT_FALSE(game->isLockPending());
    EXPECT_EQ(game->lockResets(), 0);
    EXPECT_EQ(game->preview().size(), 5u);
    // The lock moved t from the preview into play, and the last shape of the bag filled the free
    // place at the end.
    EXPECT_EQ(game->preview().back(), TilefallShape::i);
}

// Moves postpone the lock, but only a limited number of times, so a player cannot keep a resting
// piece alive for ever.
TEST_F(TilefallGameTest, TheLockDelayRestartsFifteenTimesThenRunsOut) {
    dropToRest();
    loop.advance(1.0);
    ASSERT_TRUE(game->isLockPending());
    // A move every 0.4 s: each of the first fifteen restarts a full 0.5 s delay.
    for (int k = 1; k <= 15; ++k) {
        loop.advance(0.4);
        ASSERT_TRUE(game->move(k % 2 ? -1 : 1)) << k;
        EXPECT_EQ(game->lockResets(), k);
    }
    ASSERT_EQ(game->piece().shape, TilefallShape::z);
    // The sixteenth move no longer restarts it: the piece locks 0.5 s after the fifteenth restart.
    loop.advance(0.4);
    // The move itself still succeeds; only the restart is refused, and the count stays at 15.
    EXPECT_TRUE(game->move(1));
    EXPECT_EQ(game->lockResets(), 15);
    // 0.4 + 0.09 = 0.49 s since the fifteenth restart; the next advance takes it to 0.51 s.
    loop.advance(0.09);
    EXPECT_EQ(game->piece().shape, TilefallShape::z);
    loop.advance(0.02);
    EXPECT_EQ(game->piece().shape, TilefallShape::t);
    EXPECT_EQ(game->lockResets(), 0);
}

// When the delay runs out, the game looks again whether the piece still rests. If it does not, the
// delay ends without a lock and gravity carries on.
TEST_F(TilefallGameTest, APieceMovedOffItsLedgeDoesNotLockInMidAir) {
    // The rows given to boardFromRows fill the board from the bottom up, so ten of them are rows
    // 10 to 19.
    Access::setBoard(*game, boardFromRows({"##........", "##........", "##........", "##........", "##........",
                                           "##........", "##........", "##........", "##........", "##........"}));
    Access::setPiece(*game, {TilefallShape::o, 0, {0, 8}});  // resting on the ledge in rows 10…19
    loop.advance(1.0);
    ASSERT_TRUE(game->isLockPending());
    ASSERT_TRUE(game->move(1));
    ASSERT_TRUE(game->move(1));  // now over empty columns 2 and 3
    // The clock stands at 1.51 s: the delay is over, but the second gravity tick is not due until
    // 2.0 s, so the piece is still in row 8.
    loop.advance(0.51);
    EXPECT_FALSE(game->isLockPending());
    EXPECT_EQ(game->piece().shape, TilefallShape::o);
    EXPECT_EQ(game->piece().origin, (TilefallCell{2, 8}));
    EXPECT_EQ(rowText(game->board(), 9), "..........");
    loop.advance(0.5);  // gravity goes on
    EXPECT_EQ(game->piece().origin.row, 9);
}

// The points are booked at once, while the fall itself takes one tick a row with gravity switched
// off. The lock comes with the tick that reaches the landing row, without a lock delay.
TEST_F(TilefallGameTest, AHardDropScoresTwoARowAndSlamsOneRowEveryFiveMilliseconds) {
    Access::setBoard(*game, boardFromRows({"#.........", "#.........", "#........."}));
    Access::setPiece(*game, {TilefallShape::o, 0, {4, 3}});  // 15 rows down to rows 18 and 19
    ASSERT_EQ(game->ghostPiece().origin, (TilefallCell{4, 18}));
    game->hardDrop();
    EXPECT_EQ(game->score(), 30);
    EXPECT_TRUE(game->isSlamming());
    EXPECT_FALSE(game->isGravityRunning());
    EXPECT_EQ(game->piece().origin.row, 3);
    // The advances add up to 5.1, 72.5 and 77.5 ms, which is just past the first tick, the
    // fourteenth and the fifteenth.
    loop.advance(0.0051);
    EXPECT_EQ(game->piece().origin.row, 4);
    loop.advance(0.0674);  // fourteen ticks in all
    EXPECT_EQ(game->piece().origin.row, 17);
    EXPECT_EQ(game->piece().shape, TilefallShape::o);
    loop.advance(0.005);  // the fifteenth lands and locks
    EXPECT_FALSE(game->isSlamming());
    EXPECT_EQ(game->piece(), TilefallPiece::spawn(TilefallShape::t));
    EXPECT_EQ(rowText(game->board(), 19), "#...##....");
    EXPECT_EQ(game->score(), 30);
    // Gravity starts afresh: its first tick one interval after the slam.
    EXPECT_TRUE(game->isGravityRunning());
    loop.advance(0.99);
    EXPECT_EQ(game->piece().origin.row, 0);
    loop.advance(0.02);
    EXPECT_EQ(game->piece().origin.row, 1);
}

// With no rows to fall there is no slam: the lock happens within the call, and zero rows at two
// points each add nothing.
TEST_F(TilefallGameTest, AHardDropOfARestingPieceLocksAtOnceForNothing) {
    dropToRest();
    const int64_t score = game->score();
    game->hardDrop();
    EXPECT_FALSE(game->isSlamming());
    EXPECT_EQ(game->score(), score);
    EXPECT_EQ(game->piece().shape, TilefallShape::t);
    EXPECT_EQ(rowText(game->board(), 19), "....##....");
}

TEST_F(TilefallGameTest, ClearedRowsScoreAtTheLevelBeforeTheLock) {
    // Four rows missing column 0, an upright i over the gap, level 3.
    Access::setBoard(*game, boardFromRows({".#########", ".#########", ".#########", ".#########"}));
    Access::setProgress(*game, 20, 3);
    // In rotation 1 the upright i stands two columns right of its origin, hence the origin at −2
    // for column 0.
    Access::setPiece(*game, {TilefallShape::i, 1, {-2, 0}});  // column 0, rows 0…3
    game->hardDrop();
    loop.advance(0.2);
    EXPECT_EQ(game->rowsCleared(), 24);
    EXPECT_EQ(game->level(), 3);
    // The fall from rows 0 to 3 down to rows 16 to 19 is 16 rows at two points each; four rows at
    // level 3 add 800 · 3.
    EXPECT_EQ(game->score(), 2 * 16 + 2400);
    EXPECT_EQ(game->board(), TilefallBoard{});
}

TEST_F(TilefallGameTest, ALevelUpScoresWithTheOldLevelAndRestartsGravity) {
    Access::setBoard(*game, boardFromRows({"##.#######", "##.#######"}));
    Access::setProgress(*game, 9, 1);
    // Two rows down it fills the gap in rows 18 and 19, and its upper two cells stay in rows 16
    // and 17.
    Access::setPiece(*game, {TilefallShape::i, 1, {0, 14}});  // column 2, rows 14…17: rests on nothing yet
    std::vector<std::string> changes;
    game->observation().addObserver([&](std::string_view property, ObservationPhase phase) {
        // Observers are called in more than one phase of a change; keeping a single phase counts
        // each change once.
        if (phase == ObservationPhase::didChange) changes.emplace_back(property);
    });
    game->hardDrop();
    // Just past the second slam tick, at 10 ms.
    loop.advance(0.011);
    // 9 + 2 = 11 rows pass the limit of ten, so the level rises to 2, but the two rows still score
    // 300 as at level 1.
    EXPECT_EQ(game->rowsCleared(), 11);
    EXPECT_EQ(game->score(), 2 * 2 + 300);  // two rows at level 1
    EXPECT_EQ(game->level(), 2);
    EXPECT_NEAR(game->gravityTimerInterval(), 0.793, 1e-9);
    // The two cells of i above the cleared rows fall into their place.
    EXPECT_EQ(rowText(game->board(), 19), "..#.......");
    EXPECT_EQ(rowText(game->board(), 18), "..#.......");
    EXPECT_EQ(rowText(game->board(), 17), "..........");
    EXPECT_EQ(game->board().grid[19][2], TilefallShape::i);
    EXPECT_TRUE(std::count(changes.begin(), changes.end(), "level") == 1);
    EXPECT_TRUE(std::count(changes.begin(), changes.end(), "rowsCleared") == 1);
}

// The piece already rests on the stack, so the hard drop locks it at once, with two of its cells
// in row −1. The two cells inside the board are still written to row 0.
TEST_F(TilefallGameTest, APieceLockedAboveTheBoardEndsTheGame) {
    Access::setBoard(*game, boardFromRows(std::vector<std::string>(19, "....##....")));  // rows 1…19
    Access::setPiece(*game, {TilefallShape::z, 0, {3, -1}});  // (3,-1) (4,-1) (4,0) (5,0), resting
    const int64_t score = game->score();
    game->hardDrop();
    EXPECT_EQ(game->phase(), Phase::gameOver);
    EXPECT_EQ(rowText(game->board(), 0), "....##....");
    EXPECT_EQ(game->score(), score);
    EXPECT_FALSE(game->isGravityRunning());
    EXPECT_FALSE(game->isLockPending());
    EXPECT_FALSE(game->isSlamming());
    // No timer may be left that could change a finished game.
    loop.advance(5);
    EXPECT_EQ(game->phase(), Phase::gameOver);
}

// The locked o lies wholly inside the board, so the game ends only because the next piece has no
// room. That piece is still the current one afterwards.
TEST_F(TilefallGameTest, ASpawnThatCollidesEndsTheGame) {
    TilefallBoard board = boardFromRows({"#........."});
    board.grid[1][4] = TilefallShape::j;  // in the way of the next spawn (t: row 0 col 4, row 1 cols 3…5)
    Access::setBoard(*game, board);
    Access::setPiece(*game, {TilefallShape::o, 0, {8, 18}});
    game->hardDrop();
    EXPECT_EQ(game->phase(), Phase::gameOver);
    EXPECT_EQ(game->piece().shape, TilefallShape::t);
    EXPECT_FALSE(game->isGravityRunning());
    EXPECT_FALSE(game->isLockPending());
}

// A hold keeps the shape alone: column, rotation and fallen rows are lost. It can be used again
// only after a piece has locked.
TEST_F(TilefallGameTest, HoldOncePerPiece) {
    game->move(1);
    game->rotate(TilefallTurn::clockwise);
    loop.advance(1.01);
    game->hold();  // the first hold takes the next shape from the queue
    EXPECT_EQ(game->held(), TilefallShape::z);
    EXPECT_EQ(game->piece(), TilefallPiece::spawn(TilefallShape::t));
    EXPECT_EQ(game->preview(), (std::vector<TilefallShape>{TilefallShape::s, TilefallShape::o, TilefallShape::l,
                                                           TilefallShape::j, TilefallShape::i}));
    EXPECT_TRUE(game->isGravityRunning());

    game->move(-1);
    // A second hold would otherwise swap z straight back, which the two checks below rule out.
    game->hold();  // used for this piece already
    EXPECT_EQ(game->held(), TilefallShape::z);
    EXPECT_EQ(game->piece().shape, TilefallShape::t);

    game->hardDrop();
    loop.advance(0.2);
    ASSERT_EQ(game->piece().shape, TilefallShape::s);
    game->hold();  // available again: swaps, and z comes back in rotation 0 at the spawn place
    EXPECT_EQ(game->held(), TilefallShape::s);
    EXPECT_EQ(game->piece(), TilefallPiece::spawn(TilefallShape::z));
    // A swap takes nothing from the queue, so o is still next.
    EXPECT_EQ(game->preview().front(), TilefallShape::o);
}

// The restarts already used carry over to the piece that comes in, unlike after a lock, which sets
// the count back to 0.
TEST_F(TilefallGameTest, HoldStopsThePendingLockButKeepsTheResetCount) {
    dropToRest();
    loop.advance(1.0);
    ASSERT_TRUE(game->isLockPending());
    game->move(-1);
    ASSERT_EQ(game->lockResets(), 1);
    game->hold();
    EXPECT_FALSE(game->isLockPending());
    EXPECT_EQ(game->lockResets(), 1);
}

// A swap has to pass the same test for room as a normal spawn.
TEST_F(TilefallGameTest, AHeldPieceThatCannotComeBackEndsTheGame) {
    game->hold();  // z held, t playing
    TilefallBoard board;
    // Chosen so that t can still drop and s can still spawn; only z needs this cell.
    board.grid[0][3] = TilefallShape::o;  // z spawns over (3,0)
    Access::setBoard(*game, board);
    game->hardDrop();
    loop.advance(0.2);
    ASSERT_EQ(game->phase(), Phase::playing);
    game->hold();
    EXPECT_EQ(game->phase(), Phase::gameOver);
    EXPECT_FALSE(game->isGravityRunning());
}

// A pause discards the lock delay instead of freezing it. After the resume the resting piece
// therefore needs a full gravity tick and then a full half second before it locks.
TEST_F(TilefallGameTest, PauseStopsTheClockAndResumeStartsGravityAfresh) {
    dropToRest();
    loop.advance(1.0);
    ASSERT_TRUE(game->isLockPending());
    game->togglePause();
    EXPECT_EQ(game->phase(), Phase::paused);
    EXPECT_FALSE(game->isGravityRunning());
    EXPECT_FALSE(game->isLockPending());
    loop.advance(10);
    EXPECT_EQ(game->piece().shape, TilefallShape::z);  // nothing locked while paused
    EXPECT_FALSE(game->move(-1));
    game->rotate(TilefallTurn::clockwise);
    game->hold();
    EXPECT_EQ(game->piece().shape, TilefallShape::z);
    EXPECT_EQ(game->piece().rotation, 0);

    game->togglePause();
    EXPECT_EQ(game->phase(), Phase::playing);
    EXPECT_TRUE(game->isGravityRunning());
    EXPECT_FALSE(game->isLockPending());  // not resumed
    loop.advance(1.0);                    // the first tick finds it resting and starts a fresh delay
    EXPECT_TRUE(game->isLockPending());
    loop.advance(0.51);
    EXPECT_EQ(game->piece().shape, TilefallShape::t);
}

// From the hard drop to the landing the piece is committed: its points are booked for the full
// fall, so no input may move, turn, swap or pause it.
TEST_F(TilefallGameTest, InputsDuringTheSlamAreIgnored) {
    game->hardDrop();
    ASSERT_TRUE(game->isSlamming());
    const int64_t score = game->score();
    EXPECT_FALSE(game->move(1));
    game->rotate(TilefallTurn::clockwise);
    game->softDrop();
    game->hold();
    game->hardDrop();
    game->togglePause();
    EXPECT_EQ(game->phase(), Phase::playing);
    EXPECT_FALSE(game->held());
    EXPECT_EQ(game->score(), score);
    EXPECT_EQ(game->piece().rotation, 0);
    // No time has passed yet, so the piece is still at its spawn place.
    EXPECT_EQ(game->piece().origin, (TilefallCell{3, 0}));
    loop.advance(0.2);
    EXPECT_EQ(rowText(game->board(), 19), "....##....");
    EXPECT_EQ(game->phase(), Phase::playing);
}

// Unlike togglePause, which a slam ignores, pauseSoon is remembered and carried out after the lock
// and the next spawn. The new piece t is therefore in play but does not move.
TEST_F(TilefallGameTest, AFocusLossDuringTheSlamPausesOnceThePieceIsDown) {
    game->hardDrop();
    game->pauseSoon();
    EXPECT_EQ(game->phase(), Phase::playing);
    EXPECT_TRUE(game->isPausePending());
    loop.advance(0.2);
    EXPECT_EQ(rowText(game->board(), 19), "....##....");
    EXPECT_EQ(game->piece().shape, TilefallShape::t);
    EXPECT_EQ(game->phase(), Phase::paused);
    EXPECT_FALSE(game->isPausePending());
    EXPECT_FALSE(game->isGravityRunning());
    EXPECT_FALSE(game->isLockPending());
    loop.advance(5);
    EXPECT_EQ(game->piece(), TilefallPiece::spawn(TilefallShape::t));

    // Outside a slam it pauses at once; a paused or finished game stays as it is.
    game->togglePause();
    game->pauseSoon();
    EXPECT_EQ(game->phase(), Phase::paused);
    game->pauseSoon();
    EXPECT_EQ(game->phase(), Phase::paused);
}

// The end of the game wins over a pause that was asked for during the slam, and the request must
// not linger.
TEST_F(TilefallGameTest, ASlamThatEndsTheGameLeavesNoPendingPause) {
    // Column 3 filled from row 2 down: z falls one row, and the next spawn (t) meets it.
    Access::setBoard(*game, boardFromRows(std::vector<std::string>(18, "...#......")));
    game->hardDrop();
    game->pauseSoon();
    loop.advance(0.2);
    EXPECT_EQ(game->phase(), Phase::gameOver);
    EXPECT_FALSE(game->isPausePending());
}

TEST_F(TilefallGameTest, AfterGameOverOnlyRestartActs) {
    Access::setBoard(*game, boardFromRows(std::vector<std::string>(19, "....##....")));
    Access::setPiece(*game, {TilefallShape::z, 0, {3, -1}});
    game->hardDrop();
    ASSERT_EQ(game->phase(), Phase::gameOver);
    // Copies taken before the inputs, to compare the whole piece and board with afterwards.
    const TilefallPiece piece = game->piece();
    const TilefallBoard board = game->board();
    EXPECT_FALSE(game->move(1));
    game->rotate(TilefallTurn::counterClockwise);
    game->softDrop();
    game->hardDrop();
    game->hold();
    game->togglePause();
    game->pauseSoon();
    EXPECT_EQ(game->phase(), Phase::gameOver);
    EXPECT_EQ(game->piece(), piece);
    EXPECT_EQ(game->board(), board);
    EXPECT_FALSE(game->held());

    game->restart();
    EXPECT_EQ(game->phase(), Phase::playing);
    EXPECT_EQ(game->board(), TilefallBoard{});
    EXPECT_EQ(game->score(), 0);
    EXPECT_EQ(game->level(), 1);
    // The restart deals from a full bag again, so the order begins anew with z.
    EXPECT_EQ(game->piece(), TilefallPiece::spawn(TilefallShape::z));
    EXPECT_EQ(game->preview().size(), 5u);
    EXPECT_TRUE(game->isGravityRunning());
    loop.advance(1.01);
    EXPECT_EQ(game->piece().origin.row, 1);
}

// A restart has to work from states in which other inputs are ignored, and must also clear what a
// new game does not start with: the held shape, soft dropping and the progress.
TEST_F(TilefallGameTest, RestartDuringASlamOrAPauseGivesAFreshGame) {
    Access::setProgress(*game, 35, 4);
    game->hold();
    game->setSoftDropping(true);
    game->hardDrop();
    ASSERT_TRUE(game->isSlamming());
    game->restart();
    EXPECT_FALSE(game->isSlamming());
    EXPECT_FALSE(game->held());
    EXPECT_FALSE(game->isSoftDropping());
    EXPECT_EQ(game->rowsCleared(), 0);
    EXPECT_DOUBLE_EQ(game->gravityTimerInterval(), 1.0);
    // Long enough for a leftover slam to bring a piece down and lock it; the empty board shows
    // that none ran on.
    loop.advance(0.2);
    EXPECT_EQ(game->board(), TilefallBoard{});

    game->togglePause();
    game->restart();
    EXPECT_EQ(game->phase(), Phase::playing);
    EXPECT_TRUE(game->isGravityRunning());
}

TEST_F(TilefallGameTest, StopTimersAndDroppingTheGameSilenceEveryTimer) {
    dropToRest();
    loop.advance(1.0);
    game->move(-1);
    ASSERT_TRUE(game->isLockPending());
    game->stopTimers();
    EXPECT_FALSE(game->isGravityRunning());
    EXPECT_FALSE(game->isLockPending());
    // Stopping the timers is not a pause: the phase stays the same and the piece simply gets no
    // more ticks.
    EXPECT_EQ(game->phase(), Phase::playing);
    const TilefallPiece piece = game->piece();
    loop.advance(5);
    EXPECT_EQ(game->piece(), piece);

    // A game dropped mid-slam: the pending ticks find nothing.
    auto other = TilefallGame::create(loop, std::make_unique<InOrderRandom>());
    other->hardDrop();
    // The weak pointer shows that no pending timer keeps the game alive; advancing the loop
    // afterwards runs past the times of its slam ticks.
    std::weak_ptr<TilefallGame> weak = other;
    other.reset();
    EXPECT_TRUE(weak.expired());
    loop.advance(2);
}

// Changes to the soft-drop flag and the timer are not announced, while piece, score and phase are.
TEST_F(TilefallGameTest, ObserversHearShownPropertiesOnly) {
    std::vector<std::string> changes;
    game->observation().addObserver([&](std::string_view property, ObservationPhase phase) {
        if (phase == ObservationPhase::didChange) changes.emplace_back(property);
    });
    game->setSoftDropping(true);
    game->startGravityTimer();
    EXPECT_TRUE(changes.empty());
    // A single fast tick moves the piece and scores its row, and the two are announced in that
    // order.
    loop.advance(0.031);
    EXPECT_EQ(changes, (std::vector<std::string>{"piece", "score"}));
    changes.clear();
    EXPECT_FALSE(game->move(-10));  // does not fit: nothing changes
    EXPECT_TRUE(changes.empty());
    game->togglePause();
    EXPECT_EQ(changes, std::vector<std::string>{"phase"});
}

}  // namespace
}  // namespace qv
