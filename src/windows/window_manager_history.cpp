// The two-slot frame history per window, the staleness rule of a window's tile state, and the
// restore-position toggle.

#include "foundation/rect_comparison.h"
#include "windows/window_manager.h"
#include "windows/window_manager_internal.h"

namespace qv {

// Feeds one observed frame into the history as a new step: passing false makes the frame that was
// recent move down to previous. An element without a window identifier is dropped silently,
// because both maps are keyed by identifier.
void WindowManager::recordFrame(AXElement element, const Rect& frame) {
    const auto identifier = windowIdentifier(element);
    if (!identifier) return;
    recordPosition(*identifier, frame, false);
}

// Returns a copy of the tile state only while the given frame still lies within
// kTileStaleTolerance of the frame last applied. Otherwise the entry is erased, so asking is also
// what expires it, and a later call with the old frame finds nothing.
std::optional<WindowManager::TileState> WindowManager::tileStateIfCurrent(const WindowIdentifier& identifier,
                                                                          const Rect& frame) {
    const auto it = tiledWindows.find(identifier);
    if (it == tiledWindows.end()) return std::nullopt;
    if (approximatelyEquals(it->second.lastAppliedFrame, frame, kTileStaleTolerance)) return it->second;
    tiledWindows.erase(it);
    windowLog().debug("Cleared stale tile state for window %u after frame drift.", identifier.windowID);
    return std::nullopt;
}

void WindowManager::recordPosition(const WindowIdentifier& identifier, const Rect& frame, bool replaceRecent) {
    // Called for its side effect alone: a window that has drifted loses its tile state even when
    // the history below stays unchanged.
    tileStateIfCurrent(identifier, frame);
    const auto it = positionHistory.find(identifier);
    const PositionHistory old = it == positionHistory.end() ? PositionHistory{} : it->second;
    // A repeat of the recent frame must not shift the slots, or both would hold the same place and
    // the restore toggle would have nowhere to go.
    if (old.recent && approximatelyEquals(frame, *old.recent, kSameFrameTolerance)) return;
    PositionHistory entry;
    entry.recent = frame;
    // With recent A and previous B, recording C gives C and A; with replaceRecent it gives C and
    // B, so A is forgotten and B stays the way back. Without a recent frame, previous stays empty
    // in both cases.
    entry.previous = replaceRecent && old.recent ? old.previous : old.recent;
    positionHistory[identifier] = entry;
}

void WindowManager::restorePosition(const WindowContext& context) {
    const auto identifier = windowIdentifier(context.element);
    if (!identifier) {
        windowLog().debug("restorePosition ignored — could not identify window.");
        return;
    }
    const auto current = context.frame();
    if (!current) {
        windowLog().debug("restorePosition ignored — no origin/size for context.");
        return;
    }
    const auto it = positionHistory.find(*identifier);
    // Both slots must be filled, which also makes the dereferences below valid.
    if (it == positionHistory.end() || !it->second.recent || !it->second.previous) {
        windowLog().debug("restorePosition ignored — fewer than 2 frames recorded.");
        return;
    }
    const PositionHistory history = it->second;
    Rect target;
    bool matchedRecent = false;
    // The recent slot is tested first, so it wins if the window matches both.
    if (approximatelyEquals(*current, *history.recent, kSameFrameTolerance)) {
        target = *history.previous;
        matchedRecent = true;
    } else if (approximatelyEquals(*current, *history.previous, kSameFrameTolerance)) {
        target = *history.recent;
    } else {
        windowLog().debug(
            "restorePosition ignored — current frame matches neither history slot (window moved outside "
            "Quorvane).");
        return;
    }

    const AXError positionError = writePosition(context.element, target.origin);
    const AXError sizeError = writeSize(context.element, target.size);
    // Both writes are attempted before either result is checked. On failure the history keeps its
    // old slots, even if one of the two writes went through.
    if (positionError != ax::kSuccess || sizeError != ax::kSuccess) {
        windowLog().error("Restore write failed: position AXError %d, size AXError %d.", positionError, sizeError);
        return;
    }
    PositionHistory entry;
    entry.recent = target;
    // With recent A and previous B, a window at A goes to B and the slots swap to B and A, so the
    // next call leads back to A. A window found at B goes to A and the slots keep their order. The
    // stored frame is the requested one; it is not read back from the window.
    entry.previous = matchedRecent ? history.recent : history.previous;
    positionHistory[*identifier] = entry;
    windowLog().debug("Restored window %u to previous Quorvane frame.", identifier->windowID);
}

}  // namespace qv
