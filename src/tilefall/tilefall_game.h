#pragma once
// One game of Tilefall: the board, the falling piece, the queue of the next five shapes, the held shape,
// the phase, the score, the cleared rows and the level, and the three timers that drive play (gravity,
// the lock delay and the slam of a hard drop), all on the run loop's main queue. Observable: the view
// hears a change of any of the eight shown properties through `observation()`. Nothing is stored.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/run_loop.h"
#include "settings/observation.h"
#include "tilefall/tilefall_shapes.h"
#include "tilefall/tilefall_random.h"

namespace qv {

class TilefallGame : public std::enable_shared_from_this<TilefallGame> {
public:
    enum class Phase { playing, paused, gameOver };

    static constexpr size_t kPreviewLength = 5;
    static constexpr double kLockDelay = 0.5;
    static constexpr double kSlamInterval = 0.005;
    static constexpr double kSoftDropInterval = 0.03;
    static constexpr double kMinimumGravityInterval = 0.05;
    static constexpr double kMaximumGravityInterval = 1.0;
    static constexpr int64_t kMaximumLockResets = 15;

    // Property names the observation reports.
    static constexpr std::string_view kBoard = "board", kPiece = "piece", kPreview = "preview", kHeld = "held",
                                      kPhase = "phase", kScore = "score", kRowsCleared = "rowsCleared",
                                      kLevel = "level";

    // A new game in phase `playing`, its gravity timer running. Every timer holds the game weakly.
    static std::shared_ptr<TilefallGame> create(RunLoop& runLoop, std::unique_ptr<TilefallRandom> random);
    ~TilefallGame();
    TilefallGame(const TilefallGame&) = delete;
    TilefallGame& operator=(const TilefallGame&) = delete;

    // --- what the view reads
    const TilefallBoard& board() const { return board_; }
    const TilefallPiece& piece() const { return piece_; }
    const std::vector<TilefallShape>& preview() const { return preview_; }
    std::optional<TilefallShape> held() const { return held_; }
    Phase phase() const { return phase_; }
    int64_t score() const { return score_; }
    int64_t rowsCleared() const { return rowsCleared_; }
    int64_t level() const { return level_; }
    // The current piece moved straight down as far as it goes: its landing place.
    TilefallPiece ghostPiece() const;
    ObservationRegistrar& observation() { return observation_; }

    // --- plain state
    const TilefallBag& bag() const { return bag_; }
    int64_t lockResets() const { return lockResets_; }
    bool isSoftDropping() const { return isSoftDropping_; }
    bool isGravityRunning() const { return gravityTimer_ != nullptr; }
    bool isLockPending() const { return lockTimer_ != nullptr; }
    bool isSlamming() const { return slamTimer_ != nullptr; }
    // The interval the gravity timer runs at now.
    double gravityTimerInterval() const { return gravityTimer_ ? gravityTimer_->interval() : 0; }
    // A pause asked for during a slam, applied when the slam ends.
    bool isPausePending() const { return pausePending_; }

    // --- operations; each checks its guard first and does nothing when it fails
    void restart();
    void togglePause();
    // Pauses a playing game; during a slam the pause is remembered and applied once the piece has locked.
    void pauseSoon();
    bool move(int64_t columns);
    void rotate(TilefallTurn turn);
    void softDrop();
    void hardDrop();
    void hold();
    // The window records the Down key here and then restarts gravity when it should.
    void setSoftDropping(bool softDropping) { isSoftDropping_ = softDropping; }
    // (Re)starts gravity at the interval for the current level and soft-drop state.
    void startGravityTimer();
    // Stops all three timers; the phase stays.
    void stopTimers();

    // Seconds between gravity rows at a level: 1 s at level 1, falling to 0.05 s from level 11 on. Never
    // outside [0.05, 1], whatever the level.
    static double gravityInterval(int64_t level);
    // 100, 300, 500 or 800 times the larger of the level and 1, for 1 to 4 rows; 0 for other counts.
    static int64_t lineClearScore(int64_t rows, int64_t level);

private:
    friend struct TilefallGameTestAccess;  // lets tests lay out a board and a piece
    TilefallGame(RunLoop& runLoop, std::unique_ptr<TilefallRandom> random);

    bool canAct() const { return phase_ == Phase::playing && !slamTimer_; }
    void resetToNewGame();
    bool shiftDown(int64_t rows);
    void resetLockTimer();
    void startLockTimer();
    void stopLockTimer();
    void stopGravityTimer();
    void stopSlamTimer();
    void lockTimerFired();
    void gravityTick();
    void slamStep();
    void finishSlam();
    void lockPiece();
    void spawnNextPiece();
    TilefallShape takeNextShape();
    void refillPreview();
    void endGame();
    void pauseNow();
    int64_t dropDistance() const;

    // Setters of the observed properties: a real change is reported, an equal value is not.
    void setBoard(const TilefallBoard& board);
    void setPiece(const TilefallPiece& piece);
    void setPreview(std::vector<TilefallShape> preview);
    void setHeld(std::optional<TilefallShape> held);
    void setPhase(Phase phase);
    void setScore(int64_t score);
    void setRowsCleared(int64_t rows);
    void setLevel(int64_t level);

    RunLoop& runLoop_;
    std::unique_ptr<TilefallRandom> random_;
    ObservationRegistrar observation_;

    TilefallBoard board_;
    TilefallPiece piece_;
    std::vector<TilefallShape> preview_;
    std::optional<TilefallShape> held_;
    Phase phase_ = Phase::playing;
    int64_t score_ = 0;
    int64_t rowsCleared_ = 0;
    int64_t level_ = 1;

    TilefallBag bag_;
    std::unique_ptr<Timer> gravityTimer_;
    WorkItemHandle lockTimer_;
    std::unique_ptr<Timer> slamTimer_;
    int64_t slamRowsLeft_ = 0;
    int64_t lockResets_ = 0;
    bool isSoftDropping_ = false;
    bool holdUsedThisPiece_ = false;
    bool pausePending_ = false;
};

const char* rawName(TilefallGame::Phase phase);  // "playing", "paused", "gameOver"

}  // namespace qv
