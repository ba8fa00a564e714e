/*
 * Holds per-window state in maps keyed by window identity and hands out copies, so a caller's
 * value stays as it was when the map changes later. A restore takes two calls: restoreTarget picks
 * a frame without changing anything, and restored stores the resulting slot order once the caller
 * has written that frame. Recording a position also checks the tile map, so one call can touch
 * both kinds of state.
 */
#include "windows/window_memory.h"

#include "foundation/rect_comparison.h"
#include "windows/window_log.h"

namespace qv {

namespace {

template <typename Map>
std::optional<typename Map::mapped_type> lookup(const Map& map, const WindowIdentifier& id) {
    const auto it = map.find(id);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace

PositionHistory WindowMemory::history(const WindowIdentifier& id) const {
    return lookup(positionHistory_, id).value_or(PositionHistory{});
}

void WindowMemory::recordPosition(const WindowIdentifier& id, const Rect& frame, bool replaceRecent) {
    // Called for its side effect and before the early return below, so a stale tile state goes
    // even when the history stays as it is.
    tileStateIfCurrent(id, frame);
    const PositionHistory old = history(id);
    if (old.recent && approximatelyEquals(frame, *old.recent, kSameFrameTolerance)) return;
    PositionHistory entry;
    entry.recent = frame;
    // With A then B recorded, a new frame C gives recent C and previous B; with replaceRecent it
    // gives recent C and previous A.
    entry.previous = replaceRecent && old.recent ? old.previous : old.recent;
    positionHistory_[id] = entry;
}

std::optional<WindowMemory::RestoreTarget> WindowMemory::restoreTarget(const WindowIdentifier& id,
                                                                       const Rect& current) const {
    const PositionHistory h = history(id);
    if (!h.recent || !h.previous) {
        windowLog().debug("restorePosition ignored — fewer than 2 frames recorded.");
        return std::nullopt;
    }
    // The recent slot is tested first, so it wins when both slots lie within 1 pt of the current
    // frame.
    if (approximatelyEquals(current, *h.recent, kSameFrameTolerance)) return RestoreTarget{*h.previous, true};
    if (approximatelyEquals(current, *h.previous, kSameFrameTolerance)) return RestoreTarget{*h.recent, false};
    windowLog().debug(
        "restorePosition ignored — current frame matches neither history slot (window moved outside "
        "Quorvane).");
    return std::nullopt;
}

void WindowMemory::restored(const WindowIdentifier& id, const RestoreTarget& target) {
    const PositionHistory h = history(id);
    PositionHistory entry;
    entry.recent = target.frame;
    // A window that sat on recent has moved to previous, so the old recent becomes the way back.
    // In the other case the target was recent itself and the slots keep their order.
    entry.previous = target.matchedRecent ? h.recent : h.previous;
    positionHistory_[id] = entry;
}

std::optional<MaximizeSession> WindowMemory::maximizeSession(const WindowIdentifier& id) const {
    return lookup(maximizeSessions_, id);
}

void WindowMemory::beginMaximizeSession(const WindowIdentifier& id, const MaximizeSession& session) {
    maximizeSessions_[id] = session;
}

void WindowMemory::endMaximizeSession(const WindowIdentifier& id) { maximizeSessions_.erase(id); }

std::optional<TileState> WindowMemory::tileState(const WindowIdentifier& id) const { return lookup(tiledWindows_, id); }

std::optional<TileState> WindowMemory::tileStateIfCurrent(const WindowIdentifier& id, const Rect& frame) {
    const auto it = tiledWindows_.find(id);
    if (it == tiledWindows_.end()) return std::nullopt;
    if (approximatelyEquals(it->second.lastAppliedFrame, frame, kTileStaleTolerance)) return it->second;
    tiledWindows_.erase(it);
    windowLog().debug("Cleared stale tile state for window %u after frame drift.", id.windowID);
    return std::nullopt;
}

void WindowMemory::setTileState(const WindowIdentifier& id, const TileState& state) { tiledWindows_[id] = state; }

void WindowMemory::forgetTile(const WindowIdentifier& id) { tiledWindows_.erase(id); }

std::optional<Rect> WindowMemory::savedFrame(const WindowIdentifier& id) const { return lookup(savedFrames_, id); }

void WindowMemory::saveFrame(const WindowIdentifier& id, const Rect& frame) { savedFrames_[id] = frame; }

bool WindowMemory::forgetAll() {
    // Taken before the maps are emptied. Saved frames are cleared as well but do not count towards
    // the result.
    const bool hadState = !positionHistory_.empty() || !maximizeSessions_.empty() || !tiledWindows_.empty();
    positionHistory_.clear();
    maximizeSessions_.clear();
    tiledWindows_.clear();
    savedFrames_.clear();
    return hadState;
}

}  // namespace qv
