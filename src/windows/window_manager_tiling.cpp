// The nine zone tiles with adaptive frames and size cycling on repeats.

#include <string>
#include <vector>

#include "windows/window_frame_limits.h"
#include "windows/window_manager.h"
#include "windows/window_manager_internal.h"

namespace qv {

using window_limits::usableGap;

Rect WindowManager::cycleStepFrame(TileCycleStep step, const Rect& adaptive, TileZone zone, const Rect& plain,
                                   const Rect& visible, double innerGap, double outerGap) {
    return tile_cycle::cycleStepFrame(step, adaptive, zone, plain, visible, innerGap, outerGap);
}

void WindowManager::performTileAction(TileZone zone, const WindowContext& context) {
    const auto F = context.frame();
    if (!F) {
        windowLog().debug("Tile ignored — no origin/size for context.");
        return;
    }
    const ScreenRef screen = screenForWindow(*F, F->origin);
    if (!screen) return;
    const auto descriptor = screenDescriptor(screen);
    if (!descriptor) return;
    const Rect V = descriptor->visibleFrame;
    const auto identifier = windowIdentifier(context.element);

    const Settings s = settings();
    const bool useAdaptive = s.adaptiveTilingEnabled;
    const double gi = s.windowGapsEnabled ? usableGap(s.innerGap, V) : 0;
    const double go = s.windowGapsEnabled ? usableGap(s.outerGap, V) : 0;

    if (s.tileSizeCyclingEnabled && zone != TileZone::fullScreen && identifier) {
        const auto it = tiledWindows.find(*identifier);
        if (it != tiledWindows.end() && it->second.zone == zone) {
            const TileState state = it->second;
            cycleTileSize(*identifier, state, zone, context, useAdaptive, *F, V, gi, go);
            return;
        }
    }

    std::vector<Rect> others;
    if (useAdaptive)
        for (const auto& w : standardWindows(context.element, V)) others.push_back(w.frame);

    TilePlanInput input;
    input.zone = zone;
    input.window = *F;
    input.visible = V;
    input.hasIdentity = identifier.has_value();
    if (identifier)
        if (const auto it = tiledWindows.find(*identifier); it != tiledWindows.end()) input.state = it->second;
    input.adaptiveTilingEnabled = useAdaptive;
    input.tileSizeCyclingEnabled = false;  // a repeat that cycles went to cycleTileSize above
    input.innerGap = gi;
    input.outerGap = go;
    input.otherWindows = others;
    applyTilePlan(planTileAction(input), identifier, context, *F);
}

void WindowManager::cycleTileSize(const WindowIdentifier& identifier, const TileState& state, TileZone zone,
                                  const WindowContext& context, bool useAdaptive, const Rect& frame,
                                  const Rect& visible, double innerGap, double outerGap) {
    std::vector<Rect> others;
    if (useAdaptive)
        for (const auto& w : standardWindows(context.element, visible)) others.push_back(w.frame);

    TilePlanInput input;
    input.zone = zone;
    input.window = frame;
    input.visible = visible;
    input.hasIdentity = true;
    input.state = state;
    input.adaptiveTilingEnabled = useAdaptive;
    input.tileSizeCyclingEnabled = true;
    input.innerGap = innerGap;
    input.outerGap = outerGap;
    input.otherWindows = others;
    applyTilePlan(planTileAction(input), identifier, context, frame);
}

void WindowManager::applyTilePlan(const TilePlan& plan, const std::optional<WindowIdentifier>& identifier,
                                  const WindowContext& context, const Rect& frame) {
    if (!plan.writes()) return;
    const std::string zoneName(rawValue(plan.newState.zone));
    const Rect T = window_limits::withMinimumSide(plan.frame);
    TileState state = plan.newState;
    state.lastAppliedFrame = T;

    if (identifier) {
        if (plan.storesSavedFrame) savedFrames[*identifier] = frame;
        tiledWindows[*identifier] = state;
    }
    const AXError positionError = writePosition(context.element, T.origin);
    const AXError sizeError = writeSize(context.element, T.size);
    if (plan.examinesWriteResults && (positionError != ax::kSuccess || sizeError != ax::kSuccess)) {
        if (plan.kind == TilePlanKind::cycleStep)
            windowLog().error("Tile cycle write failed with position AXError %d and size AXError %d.", positionError,
                              sizeError);
        else
            windowLog().error("Tile write failed with position AXError %d and size AXError %d.", positionError,
                              sizeError);
    }
    if (identifier) recordPosition(*identifier, T, plan.keepPreviousPosition);

    switch (plan.kind) {
        case TilePlanKind::plain:
            windowLog().debug("Tiled window to '%s' (adaptive disabled).", zoneName);
            break;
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
        case TilePlanKind::toggledToAdaptive:
            windowLog().debug("Toggled to adaptive tile for '%s'.", zoneName);
            break;
        case TilePlanKind::freshTile:
            windowLog().debug("Tiled window to '%s' via keyboard shortcut (adaptive: %{bool}d).", zoneName,
                              plan.adaptiveApplied);
            break;
        case TilePlanKind::unchanged:
            break;
    }
}

}  // namespace qv
