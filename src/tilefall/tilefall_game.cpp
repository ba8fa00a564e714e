/*
 * Runs the rules and timing of a falling-block game. Gravity ticks, player input and slam steps
 * move the piece; once it rests, the lock delay or a hard drop leads to lockPiece, which merges it
 * into the board, clears and scores rows and deals the next piece. A new piece that does not fit
 * ends the game. The phase and the slam timer together decide whether input counts, and the timer
 * handles double as flags for what is pending.
 */
#include "tilefall/tilefall_game.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

const char* rawName(TilefallGame::Phase phase) {
    switch (phase) {
        case TilefallGame::Phase::playing: return "playing";
        case TilefallGame::Phase::paused: return "paused";
        case TilefallGame::Phase::gameOver: return "gameOver";
    }
    // Reached only by a value outside the enumeration.
    return "playing";
}

std::shared_ptr<TilefallGame> TilefallGame::create(RunLoop& runLoop, std::unique_ptr<TilefallRandom> random) {
    // Gravity starts only once a shared_ptr owns the game: inside the constructor weak_from_this
    // would be empty, and the ticks would do nothing. The constructor is private, so make_shared
    // cannot call it.
    std::shared_ptr<TilefallGame> game(new TilefallGame(runLoop, std::move(random)));
    game->startGravityTimer();
    return game;
}

TilefallGame::TilefallGame(RunLoop& runLoop, std::unique_ptr<TilefallRandom> random)
    : runLoop_(runLoop), random_(random ? std::move(random) : makeSystemTilefallRandom()) {
    // The first shape dealt falls and the next five fill the queue, the same order as in
    // resetToNewGame.
    piece_ = TilefallPiece::spawn(bag_.next(*random_));
    refillPreview();
}

TilefallGame::~TilefallGame() { stopTimers(); }

double TilefallGame::gravityInterval(int64_t level) {
    // Levels of 0 and below count as level 1, which gives n = 0.
    const int64_t n = std::max<int64_t>(level, 1) - 1;
    // From level 11 on the curve lies below the floor; far above it (level 257 and up) its base drops
    // under -1 and the power swings without bound, so it is never evaluated there.
    if (n >= 10) return kMinimumGravityInterval;
    // Level 1 gives 0.8^0 = 1 s, level 5 gives 0.772^4, about 0.355 s, and level 10 gives 0.737^9,
    // about 0.064 s, still above the floor.
    const double curve = std::pow(0.8 - 0.007 * static_cast<double>(n), static_cast<double>(n));
    return std::clamp(curve, kMinimumGravityInterval, kMaximumGravityInterval);
}

int64_t TilefallGame::lineClearScore(int64_t rows, int64_t level) {
    static constexpr int64_t kPoints[] = {100, 300, 500, 800};
    // This check also keeps the index inside kPoints. Four rows at level 3 score 800 * 3 = 2400.
    if (rows < 1 || rows > 4) return 0;
    return kPoints[rows - 1] * std::max<int64_t>(level, 1);
}

// --------------------------------------------------------------------------------------- observed state

void TilefallGame::setBoard(const TilefallBoard& board) {
    if (board == board_) return;
    observation_.withMutation(kBoard, [&] { board_ = board; });
}
void TilefallGame::setPiece(const TilefallPiece& piece) {
    if (piece == piece_) return;
    observation_.withMutation(kPiece, [&] { piece_ = piece; });
}
void TilefallGame::setPreview(std::vector<TilefallShape> preview) {
    if (preview == preview_) return;
    observation_.withMutation(kPreview, [&] { preview_ = std::move(preview); });
}
void TilefallGame::setHeld(std::optional<TilefallShape> held) {
    if (held == held_) return;
    observation_.withMutation(kHeld, [&] { held_ = held; });
}
void TilefallGame::setPhase(Phase phase) {
    if (phase == phase_) return;
    observation_.withMutation(kPhase, [&] { phase_ = phase; });
}
void TilefallGame::setScore(int64_t score) {
    if (score == score_) return;
    observation_.withMutation(kScore, [&] { score_ = score; });
}
void TilefallGame::setRowsCleared(int64_t rows) {
    if (rows == rowsCleared_) return;
    observation_.withMutation(kRowsCleared, [&] { rowsCleared_ = rows; });
}
void TilefallGame::setLevel(int64_t level) {
    if (level == level_) return;
    observation_.withMutation(kLevel, [&] { level_ = level; });
}

// -------------------------------------------------------------------------------------------- timers

void TilefallGame::startGravityTimer() {
    // The interval is fixed when the timer is made, so a new level or soft-drop state takes effect
    // only through another call here. Stopping first keeps two gravity timers from running
    // together.
    stopGravityTimer();
    const double interval =
        isSoftDropping_ ? std::min(kSoftDropInterval, gravityInterval(level_)) : gravityInterval(level_);
    // A strong pointer would close a ring of game, timer and callback, and the destructor could
    // not run while the timer lived.
    std::weak_ptr<TilefallGame> weak = weak_from_this();
    gravityTimer_ = runLoop_.scheduleRepeating(interval, RunLoopMode::Common, [weak] {
        if (auto self = weak.lock()) self->gravityTick();
    });
}

void TilefallGame::stopGravityTimer() {
    if (!gravityTimer_) return;
    gravityTimer_->invalidate();
    gravityTimer_.reset();
}

void TilefallGame::startLockTimer() {
    // Gravity calls this at every tick of a resting piece. Restarting a pending delay here would
    // put the lock off for as long as ticks come faster than the delay.
    if (lockTimer_) return;
    std::weak_ptr<TilefallGame> weak = weak_from_this();
    lockTimer_ = runLoop_.asyncAfter(kLockDelay, [weak] {
        if (auto self = weak.lock()) self->lockTimerFired();
    });
}

void TilefallGame::stopLockTimer() {
    if (!lockTimer_) return;
    lockTimer_->cancel();
    lockTimer_.reset();
}

void TilefallGame::stopSlamTimer() {
    if (!slamTimer_) return;
    slamTimer_->invalidate();
    slamTimer_.reset();
}

void TilefallGame::stopTimers() {
    stopGravityTimer();
    stopLockTimer();
    stopSlamTimer();
}

void TilefallGame::resetLockTimer() {
    // Only a pending delay is extended, at most 15 times before a lock or a new game sets the
    // count back to 0. This stops a player from keeping a resting piece alive without end.
    if (!lockTimer_) return;
    if (lockResets_ >= kMaximumLockResets) return;  // the pending delay runs out as it is
    ++lockResets_;
    // The old delay must go first, since startLockTimer does nothing while a handle is set.
    stopLockTimer();
    startLockTimer();
}

void TilefallGame::lockTimerFired() {
    // The delay has run out, so its handle is cleared; otherwise startLockTimer would refuse a new
    // delay for a piece that falls on and lands again.
    lockTimer_.reset();
    // Locks only when the piece still rests on something; one moved off its ledge keeps falling.
    if (board_.collides(piece_.movedBy(0, 1))) lockPiece();
}

void TilefallGame::gravityTick() {
    if (phase_ != Phase::playing) return;
    // A blocked piece is not locked at once but gets the lock delay, in which it can still be
    // moved or turned.
    if (shiftDown(1)) {
        if (isSoftDropping_) setScore(score_ + 1);
    } else {
        startLockTimer();
    }
}

// ------------------------------------------------------------------------------------------- new game

void TilefallGame::resetToNewGame() {
    setBoard(TilefallBoard{});
    // A new bag before the first deal keeps leftovers of the old game out; the random source
    // carries on.
    bag_ = TilefallBag{};
    preview_.clear();
    setHeld(std::nullopt);
    holdUsedThisPiece_ = false;
    setScore(0);
    setRowsCleared(0);
    setLevel(1);
    lockResets_ = 0;
    isSoftDropping_ = false;
    pausePending_ = false;
    setPiece(TilefallPiece::spawn(bag_.next(*random_)));
    std::vector<TilefallShape> preview;
    while (preview.size() < kPreviewLength) preview.push_back(bag_.next(*random_));
    // One report for the whole queue: it was emptied above without telling the view.
    observation_.withMutation(kPreview, [&] { preview_ = std::move(preview); });
}

void TilefallGame::restart() {
    stopLockTimer();
    // A surviving slam would move the new piece and block input through canAct. Gravity needs no
    // stop here, as startGravityTimer does that itself.
    stopSlamTimer();
    resetToNewGame();
    setPhase(Phase::playing);
    startGravityTimer();
}

// ---------------------------------------------------------------------------------------------- input

void TilefallGame::togglePause() {
    switch (phase_) {
        case Phase::playing:
            // During a slam the toggle is dropped, while pauseSoon remembers its request.
            if (slamTimer_) return;
            pauseNow();
            return;
        case Phase::paused:
            setPhase(Phase::playing);
            // The lock delay is not resumed: a piece that still rests gets a fresh one at the next tick.
            startGravityTimer();
            return;
        case Phase::gameOver: return;
    }
}

// Callers make sure that no slam is running, so the slam timer is not touched here.
void TilefallGame::pauseNow() {
    setPhase(Phase::paused);
    stopGravityTimer();
    stopLockTimer();
}

void TilefallGame::pauseSoon() {
    if (phase_ != Phase::playing) return;
    if (slamTimer_) pausePending_ = true;
    else pauseNow();
}

// Tests only the end position, not the rows between; both callers pass 1. A successful fall also
// restarts a pending lock delay and uses up one of its resets.
bool TilefallGame::shiftDown(int64_t rows) {
    const TilefallPiece candidate = piece_.movedBy(0, rows);
    if (board_.collides(candidate)) return false;
    setPiece(candidate);
    resetLockTimer();
    return true;
}

bool TilefallGame::move(int64_t columns) {
    if (!canAct()) return false;
    const TilefallPiece candidate = piece_.movedBy(columns, 0);
    // A blocked step leaves the lock delay alone, so pushing against a wall gains no time.
    if (board_.collides(candidate)) return false;
    setPiece(candidate);
    resetLockTimer();
    return true;
}

void TilefallGame::rotate(TilefallTurn turn) {
    if (!canAct()) return;
    // An empty result means the turn found no place on the board; piece and lock delay then stay
    // as they are.
    if (const std::optional<TilefallPiece> turned = piece_.rotated(turn, board_)) {
        setPiece(*turned);
        resetLockTimer();
    }
}

void TilefallGame::softDrop() {
    if (!canAct()) return;
    if (shiftDown(1)) setScore(score_ + 1);
}

// Relies on collides being true below the floor, or the loop would not end. With three free rows
// beneath, offsets 1 to 3 pass, 4 collides and the result is 3.
int64_t TilefallGame::dropDistance() const {
    int64_t rows = 0;
    while (!board_.collides(piece_.movedBy(0, rows + 1))) ++rows;
    return rows;
}

TilefallPiece TilefallGame::ghostPiece() const { return piece_.movedBy(0, dropDistance()); }

void TilefallGame::hardDrop() {
    if (!canAct()) return;
    const int64_t rows = dropDistance();
    // A piece already at rest locks at once, without slam or points.
    if (rows == 0) {
        lockPiece();
        return;
    }
    // The points are given before the fall: 7 rows add 14. With lock delay and gravity stopped,
    // only the slam moves the piece.
    setScore(score_ + 2 * rows);
    stopLockTimer();
    stopGravityTimer();
    // The piece falls visibly, one row per tick, and locks when it lands.
    slamRowsLeft_ = rows;
    std::weak_ptr<TilefallGame> weak = weak_from_this();
    slamTimer_ = runLoop_.scheduleRepeating(kSlamInterval, RunLoopMode::Common, [weak] {
        if (auto self = weak.lock()) self->slamStep();
    });
}

void TilefallGame::slamStep() {
    if (!slamTimer_) return;
    // No collision test is needed: dropDistance counted these rows, and the board stays put while
    // input is refused and the other timers are stopped.
    setPiece(piece_.movedBy(0, 1));
    if (--slamRowsLeft_ <= 0) finishSlam();
}

void TilefallGame::finishSlam() {
    // The slam must be over before the lock, so that canAct holds again for the next piece.
    stopSlamTimer();
    lockPiece();
    // A focus loss during the slam pauses the game now that the piece is down.
    const bool pause = std::exchange(pausePending_, false);
    // The lock may have ended the game, and then neither the pause nor gravity applies.
    if (phase_ != Phase::playing) return;
    if (pause) pauseNow();
    else if (!gravityTimer_) startGravityTimer();  // a level-up in the lock may have restarted it already
}

void TilefallGame::hold() {
    if (!canAct() || holdUsedThisPiece_) return;
    holdUsedThisPiece_ = true;
    stopLockTimer();
    // Copied before setHeld overwrites it. Only the shape is kept, so a held piece comes back in
    // its spawn position; the queue is used only when nothing was held.
    const std::optional<TilefallShape> previous = held_;
    setHeld(piece_.shape);
    const TilefallShape next = previous ? *previous : takeNextShape();
    setPiece(TilefallPiece::spawn(next));
    if (board_.collides(piece_)) endGame();
}

// ---------------------------------------------------------------------------------------------- locking

void TilefallGame::lockPiece() {
    stopLockTimer();
    lockResets_ = 0;
    // Placing and clearing happen on a copy, so the view gets one board change and not full rows
    // first.
    TilefallBoard board = board_;
    board.place(piece_);
    const TilefallCells cells = piece_.cells();
    // A cell above the top row ends the game before any row is cleared or scored.
    if (std::any_of(cells.begin(), cells.end(), [](const TilefallCell& c) { return c.row < 0; })) {
        setBoard(board);
        endGame();
        return;
    }
    const int64_t cleared = board.clearFullRows();
    setBoard(board);
    if (cleared > 0) {
        // Scored at the level the rows were cleared at, before this lock raises it.
        setRowsCleared(rowsCleared_ + cleared);
        setScore(score_ + lineClearScore(cleared, level_));
        // With 9 rows cleared at level 1, two more score 300 * 1, then 11 / 10 + 1 gives level 2
        // and a faster gravity timer.
        const int64_t level = rowsCleared_ / 10 + 1;
        if (level != level_) {
            setLevel(level);
            startGravityTimer();
        }
    }
    spawnNextPiece();
}

void TilefallGame::spawnNextPiece() {
    holdUsedThisPiece_ = false;
    setPiece(TilefallPiece::spawn(takeNextShape()));
    // The piece is set before the test, so at game over the view still has the one that did not
    // fit.
    if (board_.collides(piece_)) endGame();
}

void TilefallGame::refillPreview() {
    if (preview_.size() >= kPreviewLength) return;
    std::vector<TilefallShape> preview = preview_;
    while (preview.size() < kPreviewLength) preview.push_back(bag_.next(*random_));
    setPreview(std::move(preview));
}

TilefallShape TilefallGame::takeNextShape() {
    // Makes sure the queue is not empty, which front() below requires.
    refillPreview();
    std::vector<TilefallShape> preview = preview_;
    const TilefallShape shape = preview.front();
    preview.erase(preview.begin());
    while (preview.size() < kPreviewLength) preview.push_back(bag_.next(*random_));
    // Taking one and topping up can give an equal queue (the same shape dealt again at the end): it still
    // moved, so it is reported.
    observation_.withMutation(kPreview, [&] { preview_ = std::move(preview); });
    return shape;
}

void TilefallGame::endGame() {
    setPhase(Phase::gameOver);
    // This also stops gravity that a level-up restarted earlier in the same lock.
    stopTimers();
    pausePending_ = false;
}

}  // namespace qv
