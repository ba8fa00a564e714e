#pragma once
// What the program remembers about the windows it placed, by window identity: the last two frames it gave
// each one (for restore position), the maximize sessions (for the restore of maximize), the frames
// windows had before they were tiled, and the tile each tiled window sits on (for size cycling). All of it
// describes frames on the current display arrangement and is forgotten when that changes.
//
// Plain state, no platform calls. Main thread only.

#include <optional>
#include <unordered_map>

#include "platform/geometry.h"
#include "windows/tile_cycle.h"
#include "windows/window_types.h"

namespace qv {

class WindowMemory final {
public:
    static constexpr double kSameFrameTolerance = 1.0;  // history slots, maximize match
    static constexpr double kTileStaleTolerance = 3.0;  // a tiled window still on its tile

    // ----- position history

    // The history of a window (both slots empty when none is kept).
    PositionHistory history(const WindowIdentifier& id) const;
    bool hasHistory() const { return !positionHistory_.empty(); }
    size_t historyCount() const { return positionHistory_.size(); }
    // Records a frame the program gave a window. A frame within 1 pt of the recent one changes nothing;
    // otherwise the recent frame moves to the previous slot, unless `replaceRecent` keeps the previous
    // one. A tile state the window has drifted from is dropped first.
    void recordPosition(const WindowIdentifier& id, const Rect& frame, bool replaceRecent);
    // The frame restore position moves a window at `current` to: the other history slot of the one it
    // matches; none with fewer than two frames or when it matches neither.
    struct RestoreTarget {
        Rect frame;
        bool matchedRecent = false;
    };
    std::optional<RestoreTarget> restoreTarget(const WindowIdentifier& id, const Rect& current) const;
    // After a restore was written: the slots swap so that the next restore toggles back.
    void restored(const WindowIdentifier& id, const RestoreTarget& target);

    // ----- maximize sessions

    std::optional<MaximizeSession> maximizeSession(const WindowIdentifier& id) const;
    void beginMaximizeSession(const WindowIdentifier& id, const MaximizeSession& session);
    void endMaximizeSession(const WindowIdentifier& id);

    // ----- tiles

    std::optional<TileState> tileState(const WindowIdentifier& id) const;
    // The tile state while the window still sits on its last tile (within 3 pt); a stale one is dropped.
    std::optional<TileState> tileStateIfCurrent(const WindowIdentifier& id, const Rect& frame);
    void setTileState(const WindowIdentifier& id, const TileState& state);
    void forgetTile(const WindowIdentifier& id);

    // The frame a window had before it was tiled.
    std::optional<Rect> savedFrame(const WindowIdentifier& id) const;
    void saveFrame(const WindowIdentifier& id, const Rect& frame);

    // ----- everything

    // Forgets every frame; whether there was any history, maximize session or tile to forget.
    bool forgetAll();
    bool hasMaximizeSessions() const { return !maximizeSessions_.empty(); }
    bool hasTiles() const { return !tiledWindows_.empty(); }
    bool hasSavedFrames() const { return !savedFrames_.empty(); }

private:
    std::unordered_map<WindowIdentifier, MaximizeSession, WindowIdentifierHash> maximizeSessions_;
    std::unordered_map<WindowIdentifier, PositionHistory, WindowIdentifierHash> positionHistory_;
    std::unordered_map<WindowIdentifier, Rect, WindowIdentifierHash> savedFrames_;
    std::unordered_map<WindowIdentifier, TileState, WindowIdentifierHash> tiledWindows_;
};

}  // namespace qv
