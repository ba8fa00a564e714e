// The nine zone tiles with adaptive frames and size cycling on repeats.

#include <string>
#include <vector>

#include "windows/window_frame_limits.h"
#include "windows/window_manager.h"
#include "windows/window_log.h"

namespace qv {

// Tiles a window into a zone in two stages. performTileAction gathers the window's frame, the
// visible area, the gaps, the remembered tile state and, for adaptive tiling, the other windows,
// and hands them to planTileAction. applyTilePlan then carries out the plan: it updates the
// memory, writes the frame and logs the outcome. A window without an identifier is still tiled,
// but nothing is remembered about it, so its next tile cannot count as a repeat.
void WindowManager::performTileAction(TileZone zone, const WindowContext& context) {
    const auto t = openAction(context, [] { windowLog().debug("Tile ignored — no origin/size for context."); });
    if (!t || !t->display) return;
    const Rect V = t->display->visibleFrame;
    const Rect F = t->frame;
    const auto identifier = access_.windowIdentifier(context.element);

    const Settings s = settings();
    // The gaps are worked out for this visible area, not taken as fixed numbers.
    const double gi = s.gaps.innerWithin(V);
    const double go = s.gaps.outerWithin(V);
    const std::optional<TileState> state = identifier ? memory_.tileState(*identifier) : std::nullopt;
    // A repeat of the zone a window sits on cycles its size.
    const bool cycles = s.tileSizeCyclingEnabled && zone != TileZone::fullScreen && state && state->zone == zone;

    // Stays empty unless adaptive tiling is on, which also spares the window query.
    std::vector<Rect> others;
    if (s.adaptiveTilingEnabled)
        for (const auto& w : access_.standardWindows(context.element, V)) others.push_back(w.frame);

    TilePlanInput input;
    input.zone = zone;
    input.window = F;
    input.visible = V;
    input.hasIdentity = identifier.has_value();
    input.state = state;
    input.adaptiveTilingEnabled = s.adaptiveTilingEnabled;
    input.tileSizeCyclingEnabled = cycles;
    input.innerGap = gi;
    input.outerGap = go;
    input.otherWindows = others;
    applyTilePlan(planTileAction(input), identifier, context, F);
}

void WindowManager::applyTilePlan(const TilePlan& plan, const std::optional<WindowIdentifier>& identifier,
                                  const WindowContext& context, const Rect& frame) {
    // A plan without writes leaves both the window and the memory untouched.
    if (!plan.writes()) return;
    const std::string zoneName(rawValue(plan.newState.zone));
    // The frame raised to the minimum side is the one that is written, stored in the state and
    // recorded, so all three agree even where the plan asked for less.
    const Rect T = window_limits::withMinimumSide(plan.frame);
    TileState state = plan.newState;
    state.lastAppliedFrame = T;

    if (identifier) {
        // Saves the frame from before the tile, and only when the plan asks for it, so that a
        // later step need not replace an earlier saved frame.
        if (plan.storesSavedFrame) memory_.saveFrame(*identifier, frame);
        memory_.setTileState(*identifier, state);
    }
    const WindowAccess::FrameWrite result = access_.writeFrame(context.element, T);
    const AXError positionError = result.position, sizeError = result.size;
    // A failure is only logged; the position is recorded and the plan's message still follows.
    if (plan.examinesWriteResults && (positionError != ax::kSuccess || sizeError != ax::kSuccess)) {
        if (plan.kind == TilePlanKind::cycleStep)
            windowLog().error("Tile cycle write failed with position AXError %d and size AXError %d.", positionError,
                              sizeError);
        else
            windowLog().error("Tile write failed with position AXError %d and size AXError %d.", positionError,
                              sizeError);
    }
    if (identifier) memory_.recordPosition(*identifier, T, plan.keepPreviousPosition);

    switch (plan.kind) {
        case TilePlanKind::plain: windowLog().debug("Tiled window to '%s' (adaptive disabled).", zoneName); break;
        case TilePlanKind::cycleStep:
            windowLog().debug("Cycled tile '%s' to step %ld.", zoneName, static_cast<long>(state.cycleIndex));
            break;
        case TilePlanKind::cycleReseat:
        case TilePlanKind::reseat:
            windowLog().debug("Re-seated drifted window for '%s' (adaptive: %{bool}d).", zoneName,
                              plan.adaptiveApplied);
            break;
        case TilePlanKind::toggledToDefault:
            windowLog().debug("Toggled back to default tile for '%s'.", zoneName);
            break;
        case TilePlanKind::toggledToAdaptive: windowLog().debug("Toggled to adaptive tile for '%s'.", zoneName); break;
        case TilePlanKind::freshTile:
            windowLog().debug("Tiled window to '%s' via keyboard shortcut (adaptive: %{bool}d).", zoneName,
                              plan.adaptiveApplied);
            break;
        case TilePlanKind::unchanged: break;
    }
}

}  // namespace qv
