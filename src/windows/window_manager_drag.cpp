// The live drag move: the window follows the pointer while the move modifier is held and the left button
// drags it, snapping to screen edges and neighbouring windows, kept clear of its tab group's bar, with
// the tile zone under the pointer previewed and applied at the drop.

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/rect_comparison.h"
#include "windows/cursor_manager.h"
#include "windows/tile_overlay_manager.h"
#include "windows/window_frame_limits.h"
#include "windows/window_manager.h"
#include "windows/window_manager_internal.h"

namespace qv {

// ----- the overlays of the drags

TileOverlayManager& WindowManager::tileOverlay() {
    // An overlay set in overlays_ replaces the shared instance; the same rule holds for the three
    // getters below.
    return overlays_.tileOverlay ? *overlays_.tileOverlay : TileOverlayManager::shared();
}

CursorManager& WindowManager::cursorManager() {
    return overlays_.cursors ? *overlays_.cursors : CursorManager::shared();
}

CouplingPreviewManager& WindowManager::couplingLineOverlay() {
    return overlays_.couplingLines ? *overlays_.couplingLines : CouplingPreviewManager::shared();
}

CoupledResizePreviewManager& WindowManager::coupledPreviews() {
    return overlays_.coupledPreviews ? *overlays_.coupledPreviews : CoupledResizePreviewManager::shared();
}

// ----- shared by the move and the resize

void WindowManager::endRunningGesture() {
    // A press that starts a gesture while another one runs (its release was lost) ends the running one
    // first: its display link stops, held frames are written, the application it switched the enhanced
    // interface off for gets it back and its frame is recorded, before the new one remembers anything.
    if (resizeSession) endResize();
    if (targetWindow) endMove();
}

// Takes one snapshot of the screens for the drag. The list, the coordinate conversion and the
// visible frames come from the same reading, so they agree with one another while drag events use
// them.
void WindowManager::captureDragScreens() {
    dragScreenList_ = screens_.screens();
    dragSpace_ = ScreenSpace::of(dragScreenList_);
    dragScreens_.clear();
    dragScreens_.reserve(dragScreenList_.size());
    for (const ScreenRef& screen : dragScreenList_)
        dragScreens_.push_back({screen, dragSpace_.toAccessibility(ScreenRect(screen->visibleFrame)).rect});
}

// Looks in the snapshot, not the live list. The point is converted first because the search works
// in screen coordinates.
ScreenRef WindowManager::dragScreenAtPoint(Point axPoint) const {
    return screenNearest(dragScreenList_, dragSpace_.screenPoint(axPoint));
}

// Turns a group's frame into the line its windows may not cross, which is the inner side of the
// bar. With a top bar of 30 on a frame from y 100 to 700, the limit is top at 130; with a bottom
// bar it is bottom at 670.
TabBarLimit WindowManager::tabBarLimit(const TabGroupGeometry& group) {
    const Rect f = group.frame.standardized();
    const double t = group.barThickness;
    Rect content = f;
    switch (group.barPosition) {
        case TabBarPosition::top: content = Rect(f.minX(), f.minY() + t, f.width(), std::max(0.0, f.height() - t)); break;
        case TabBarPosition::bottom: content = Rect(f.minX(), f.minY(), f.width(), std::max(0.0, f.height() - t)); break;
        case TabBarPosition::left: content = Rect(f.minX() + t, f.minY(), std::max(0.0, f.width() - t), f.height()); break;
        case TabBarPosition::right: content = Rect(f.minX(), f.minY(), std::max(0.0, f.width() - t), f.height()); break;
    }
    switch (group.barPosition) {
        case TabBarPosition::top: return {ResizeEdge::top, content.minY()};
        case TabBarPosition::bottom: return {ResizeEdge::bottom, content.maxY()};
        case TabBarPosition::left: return {ResizeEdge::left, content.minX()};
        case TabBarPosition::right: return {ResizeEdge::right, content.maxX()};
    }
    return {ResizeEdge::top, content.minY()};
}

// No limit results when no group lookup is installed, the window cannot be identified or it
// belongs to no group; the move then runs without one.
std::optional<TabBarLimit> WindowManager::tabBarLimitOf(AXElement window) {
    if (!tabGroupOfWindow) return std::nullopt;
    const auto identifier = windowIdentifier(window);
    if (!identifier) return std::nullopt;
    const auto group = tabGroupOfWindow(*identifier);
    if (!group) return std::nullopt;
    return tabBarLimit(*group);
}

void WindowManager::raiseAndFocus(AXElement window, int32_t pid) {
    ax_.performAction(window, ax::kActionRaise);
    ax_.setAttributeValue(window, ax::kFocused, AXValue(true));
    workspace_.activate(pid);
}

// ----- the move

void WindowManager::beginMove(const std::optional<WindowContext>& given, Point point) {
    endRunningGesture();
    // The preview tick does nothing while a move runs, so lines still on screen would stay there
    // for the whole drag.
    if (isCouplingPreviewActive) couplingLineOverlay().hideImmediately();

    std::optional<WindowContext> context = given;
    if (!context) {
        if (const auto element = windowAtPoint(point)) context = makeWindowContext(*element);
    }
    if (!context || !context->origin) {
        windowLog().debug("Move ignored because no window was found at (%f, %f).", point.x, point.y);
        return;
    }

    // Setting the target is what marks the move as running. It comes after the early returns, so a
    // press that finds no window leaves nothing to end.
    targetWindow = context->element;
    // The two start points stay fixed for the drag; later origins are derived from them and not
    // from the previous event.
    dragStartMouse = point;
    dragStartWindowOrigin = *context->origin;
    // Zero lets the first drag event pass the rate limit in updateMove.
    lastAXUpdateTime = 0;
    // Settings are taken once, so a change during the drag cannot make the previewed tile differ
    // from the one applied at the drop.
    dragSettings_ = settings();
    captureDragScreens();
    minRefreshInterval();  // computed now if never before, so that no drag event reads the screen list

    // A missing size does not stop the move: the substitute serves just to pick the start screen,
    // which endMove compares with the screen at the drop.
    const Rect frame(*context->origin, context->size.value_or(kUnknownWindowSize));
    moveStartScreen = screenForWindow(frame, point);
    moveTargetPID = context->pid;

    disableEnhancedUserInterface(context->element);

    // The neighbours' frames are read once and serve both as snap targets and as obstacles for
    // adaptive tiling. With both features off the list stays empty and is not fetched.
    cachedOtherWindows.clear();
    if (dragSettings_.smartWindowSnapEnabled || dragSettings_.windowTilingEnabled) {
        const auto others = standardWindows(context->element);
        cachedOtherWindows.reserve(others.size());
        for (const StandardWindow& w : others) cachedOtherWindows.push_back(w.frame);
        windowLog().debug("Move cached %ld neighboring windows for snap/tiling.", static_cast<long>(others.size()));
        for (size_t i = 0; i < others.size(); ++i) {
            const auto app = workspace_.application(others[i].pid);
            const std::string name = app && app->localizedName ? *app->localizedName
                                                               : "pid:" + std::to_string(others[i].pid);
            const Rect& f = others[i].frame;
            windowLog().debug("  cached[%ld] %{public}s frame=(%.*f, %.*f, %.*f×%.*f)", static_cast<long>(i), name,
                              0, f.origin.x, 0, f.origin.y, 0, f.size.width, 0, f.size.height);
        }
    }

    activeTileZone.reset();
    moveTileScreen.reset();
    moveTabBarLimit = tabBarLimitOf(context->element);

    cursorManager().setCursor(CursorManager::CursorKind::closedHand);
    windowLog().debug("Move target acquired at origin (%f, %f).", dragStartWindowOrigin.x, dragStartWindowOrigin.y);
}

void WindowManager::updateMove(Point point) {
    if (!targetWindow) return;

    const double now = runLoop_.mediaTime();
    // Limits the writes to the refresh interval, counted from the last successful one. A skipped
    // event leaves no error behind, since the next one computes the full distance from the start.
    if (now - lastAXUpdateTime < minRefreshInterval()) {
        cursorManager().setCursor(CursorManager::CursorKind::closedHand);
        return;
    }

    // With the press at (300, 200), the window then at (250, 180) and the pointer now at (340,
    // 210), the origin is (290, 190).
    Point origin{point.x - dragStartMouse.x + dragStartWindowOrigin.x,
                 point.y - dragStartMouse.y + dragStartWindowOrigin.y};
    // The size is read anew because the window can change it during the drag. If the read fails,
    // snapping and the bar limit are skipped and the plain origin is written.
    if (const auto size = readSizeAttribute(ax::kSize, *targetWindow)) {
        origin = snapMoveOrigin(origin, *size);
        // The bar wins over any snap: a grouped window never slides under its own bar.
        if (moveTabBarLimit) {
            const double p = moveTabBarLimit->position;
            switch (moveTabBarLimit->edge) {
                case ResizeEdge::left: origin.x = std::max(origin.x, p); break;
                // For right and bottom bars the limit applies to the far edge: with p = 1000 and a
                // width of 400, x may be at most 600.
                case ResizeEdge::right: origin.x = std::min(p - size->width, origin.x); break;
                case ResizeEdge::top: origin.y = std::max(origin.y, p); break;
                case ResizeEdge::bottom: origin.y = std::min(p - size->height, origin.y); break;
            }
        }
    }

    const AXError error = writePosition(*targetWindow, origin);
    if (error == ax::kSuccess) {
        lastAXUpdateTime = now;
        if (dragSettings_.windowTilingEnabled) updateMoveTileZone(point);
        cursorManager().setCursor(CursorManager::CursorKind::closedHand);
        return;
    }
    windowLog().error("Move position write failed with AXError %d.", error);
    // A failed write ends the gesture through the normal path, so the overlays, the cursor and the
    // enhanced interface are put back as after a drop.
    endMove();
}

// Works out the snapped origin without writing it. Distances are measured from the unsnapped
// position while results go to out, so a snap on one axis does not alter the tests on the other.
// Screen edges come first, then neighbouring windows for the axis still free.
Point WindowManager::snapMoveOrigin(Point origin, Size size) {
    const double x = origin.x, y = origin.y, w = size.width, h = size.height;
    const double R = x + w, B = y + h;
    const double gi = dragSettings_.windowGapsEnabled ? dragSettings_.innerGap : 0;
    const double go = dragSettings_.windowGapsEnabled ? dragSettings_.outerGap : 0;
    const double d = kMoveSnapDistance;
    Point out = origin;
    bool snappedX = false, snappedY = false;

    if (dragSettings_.snapToEdgesEnabled) {
        for (const DragScreen& s : dragScreens_) {
            const Rect& V = s.axVisibleFrame;
            // The distance is measured to the bare edge, but the window lands a gap away: at x = 5
            // with the edge at 0 and an outer gap of 8, it goes to 8 if 5 is within the snap
            // distance. When edges of two screens qualify, the later screen in the list decides.
            if (std::fabs(x - V.minX()) < d) {
                out.x = V.minX() + go;
                snappedX = true;
            } else if (std::fabs(R - V.maxX()) < d) {
                out.x = V.maxX() - go - w;
                snappedX = true;
            }
            if (std::fabs(y - V.minY()) < d) {
                out.y = V.minY() + go;
                snappedY = true;
            } else if (std::fabs(B - V.maxY()) < d) {
                out.y = V.maxY() - go - h;
                snappedY = true;
            }
        }
    }

    if (!dragSettings_.smartWindowSnapEnabled || (snappedX && snappedY) || cachedOtherWindows.empty()) return out;

    for (size_t i = 0; i < cachedOtherWindows.size() && !(snappedX && snappedY); ++i) {
        const Rect& C = cachedOtherWindows[i];
        const double cMinX = C.origin.x, cMinY = C.origin.y;
        const double cRight = C.origin.x + C.size.width, cBottom = C.origin.y + C.size.height;
        // Sharing an edge alone is not an overlap. A side snap needs vertical overlap and a
        // stacking snap needs horizontal overlap, otherwise the window would catch on windows far
        // above or beside it.
        const bool overlapsVertically = std::min(cBottom, B) > std::max(y, cMinY);
        const bool overlapsHorizontally = std::min(cRight, R) > std::max(x, cMinX);

        if (!snappedX && overlapsVertically) {
            // Facing edges snap with the inner gap between them: a neighbour starting at 800, a
            // gap of 10 and a width of 300 give x = 490.
            if (std::fabs(R - cMinX) < d) {
                out.x = cMinX - gi - w;
                windowLog().debug("W2W snap X: right→left of cached[%ld] at x=%.*f", static_cast<long>(i), 0, cMinX);
                snappedX = true;
            } else if (std::fabs(x - cRight) < d) {
                out.x = cRight + gi;
                windowLog().debug("W2W snap X: left→right of cached[%ld] at x=%.*f", static_cast<long>(i), 0, cRight);
                snappedX = true;
            }
            // Once beside this neighbour, the window also lines up with its top or, failing that,
            // its bottom. These edges are level with each other, so no gap is added.
            if (snappedX && !snappedY) {
                if (std::fabs(y - cMinY) < d) {
                    out.y = cMinY;
                    snappedY = true;
                } else if (std::fabs(B - cBottom) < d) {
                    out.y = cBottom - h;
                    snappedY = true;
                }
            }
        }
        // The same with the axes swapped: stack above or below first, then line up the left or
        // right edges if x is still free.
        if (!snappedY && overlapsHorizontally) {
            bool snappedNow = false;
            if (std::fabs(B - cMinY) < d) {
                out.y = cMinY - gi - h;
                windowLog().debug("W2W snap Y: bottom→top of cached[%ld] at y=%.*f", static_cast<long>(i), 0, cMinY);
                snappedNow = true;
            } else if (std::fabs(y - cBottom) < d) {
                out.y = cBottom + gi;
                windowLog().debug("W2W snap Y: top→bottom of cached[%ld] at y=%.*f", static_cast<long>(i), 0, cBottom);
                snappedNow = true;
            }
            if (snappedNow) {
                snappedY = true;
                if (!snappedX) {
                    if (std::fabs(x - cMinX) < d) {
                        out.x = cMinX;
                        snappedX = true;
                    } else if (std::fabs(R - cRight) < d) {
                        out.x = cRight - w;
                        snappedX = true;
                    }
                }
            }
        }
    }
    return out;
}

// ----- tile zones during the move and the drop

TileZoneBands WindowManager::moveTileBands(const Rect& visible) { return tile_zone::dragMoveBands(visible); }

// Finds the tile zone under the pointer and previews its frame. Called after a successful position
// write, it leaves the zone and its screen in activeTileZone and moveTileScreen, from which
// applyActiveTileZone works at the drop.
void WindowManager::updateMoveTileZone(Point point) {
    const ScreenRef screen = dragScreenAtPoint(point);
    if (!screen || !screen->displayNumber) return;
    Rect V;
    for (const DragScreen& s : dragScreens_)
        if (s.screen == screen) V = s.axVisibleFrame;
    const ResizeSession::ScreenDescriptor descriptor{*screen->displayNumber, V};

    const TileZoneBands bands = moveTileBands(V);
    const std::optional<TileZone> zone = tile_zone::zoneAtPoint(point, V, bands);
    if (zone == activeTileZone) return;

    activeTileZone = zone;
    if (zone) moveTileScreen = descriptor;
    else moveTileScreen.reset();

    windowLog().debug("Tile zone changed to %{public}s | screen %.*f×%.*f | hEdge=%.*f vEdge=%.*f cW=%.*f cH=%.*f",
                      zone ? rawValue(*zone) : std::string_view("nil"), 0, V.width(), 0, V.height(), 0, bands.edgeX, 0,
                      bands.edgeY, 0, bands.cornerX, 0, bands.cornerY);
    if (!zone) {
        tileOverlay().hide();
        return;
    }

    const double gi = dragSettings_.windowGapsEnabled ? window_limits::usableGap(dragSettings_.innerGap, V) : 0;
    const double go = dragSettings_.windowGapsEnabled ? window_limits::usableGap(dragSettings_.outerGap, V) : 0;
    Rect frame;
    if (dragSettings_.adaptiveTilingEnabled) {
        std::vector<Rect> obstacles;
        // Neighbours that do not reach into this visible frame cannot limit a tile on it, so they
        // are left out. The drop uses the same filter and inputs, which keeps preview and result
        // alike.
        for (const Rect& r : cachedOtherWindows)
            if (r.intersects(V)) obstacles.push_back(r);
        frame = tile_zone::adaptiveFrame(*zone, obstacles, V, tile_zone::kAdaptiveAnchorTolerance,
                                         tile_zone::kAdaptiveMinimumOverlap, gi, go);
    } else {
        frame = tile_zone::frame(*zone, V, gi, go);
    }
    // The frame was computed in accessibility coordinates, while the overlay is given screen
    // coordinates.
    tileOverlay().showZone(*zone, dragSpace_.toScreen(AXRect(frame)).rect);
}

// Returns true when the zone was applied and recorded here. On false nothing has been written, and
// endMove records the window's position itself.
bool WindowManager::applyActiveTileZone() {
    if (!activeTileZone || !moveTileScreen || !targetWindow) {
        tileOverlay().hide();
        return false;
    }
    const TileZone zone = *activeTileZone;
    const AXElement window = *targetWindow;
    const auto position = readPosition(window);
    const auto size = readSizeAttribute(ax::kSize, window);
    const auto identifier = windowIdentifier(window);
    if (!position || !size || !identifier) {
        // Nothing was written: the move's end records the window where the drag left it.
        tileOverlay().hide();
        return false;
    }

    // Saved before the tile is written, so this is the frame the window had when the drag let go
    // of it.
    savedFrames[*identifier] = Rect(*position, *size);
    const Rect V = moveTileScreen->visibleFrame;
    const double gi = dragSettings_.windowGapsEnabled ? window_limits::usableGap(dragSettings_.innerGap, V) : 0;
    const double go = dragSettings_.windowGapsEnabled ? window_limits::usableGap(dragSettings_.outerGap, V) : 0;
    // The plain zone frame is needed even with adaptive tiling on: an adaptive frame within
    // tolerance of it counts as plain, and that decides which cycle step is stored.
    const Rect zoneFrame = tile_zone::frame(zone, V, gi, go);
    Rect applied = zoneFrame;
    bool isAdaptive = false;
    if (dragSettings_.adaptiveTilingEnabled) {
        std::vector<Rect> obstacles;
        for (const Rect& r : cachedOtherWindows)
            if (r.intersects(V)) obstacles.push_back(r);
        applied = tile_zone::adaptiveFrame(zone, obstacles, V, tile_zone::kAdaptiveAnchorTolerance,
                                           tile_zone::kAdaptiveMinimumOverlap, gi, go);
        isAdaptive = !approximatelyEquals(applied, zoneFrame, kTileAdaptiveTolerance);
    }

    TileState state;
    state.zone = zone;
    state.isAdaptive = isAdaptive;
    state.lastAppliedFrame = applied;
    state.cycleIndex = rawValue(isAdaptive ? TileCycleStep::adaptive : TileCycleStep::half);
    tiledWindows[*identifier] = state;

    if (const auto value = ax_.createValue(applied.origin)) ax_.setAttributeValue(window, ax::kPosition, *value);
    if (const auto value = ax_.createValue(applied.size)) ax_.setAttributeValue(window, ax::kSize, *value);
    recordPosition(*identifier, applied, false);

    // A window dropped on another display than it started from is raised and its application
    // activated.
    if (moveTargetPID != 0 && moveStartScreen) {
        const auto start = screenDescriptor(moveStartScreen);
        if (start && start->id != moveTileScreen->id) raiseAndFocus(window, moveTargetPID);
    }

    windowLog().debug("Applied adaptive tile zone '%s' for window.", rawValue(zone));
    tileOverlay().hide();
    return true;
}

void WindowManager::endMove() {
    // Runs first because it needs the target, the zone and the neighbour list that are cleared
    // below. The frame read afterwards is therefore the one after tiling.
    const bool handled = applyActiveTileZone();

    if (targetWindow && moveStartScreen) {
        const AXElement window = *targetWindow;
        const auto position = readPosition(window);
        const auto size = position ? readSizeAttribute(ax::kSize, window) : std::nullopt;
        if (position && size) {
            const Rect frame(*position, *size);
            const ScreenRef endScreen = screenForWindow(frame, *position);
            // The screen is judged from the frame read back, not from the pointer, so this also
            // covers a window dragged across without a tile zone.
            if (!endScreen || endScreen->identity != moveStartScreen->identity) raiseAndFocus(window, moveTargetPID);
            // A tiled window was already recorded. The settled callback is likewise kept for
            // untiled drops, while the tab check below runs for both.
            if (!handled) {
                recordFrame(window, frame);
                if (onMovedWindowSettled) onMovedWindowSettled(window, frame);
            }
            if (autoTabIfOverlapping) autoTabIfOverlapping(window, frame);
        }
    }

    // Comes after the tile writes and the callbacks, so the interface stays switched off until the
    // gesture's own work is done.
    restoreEnhancedUserInterface();

    targetWindow.reset();
    cachedOtherWindows.clear();
    moveTabBarLimit.reset();
    moveStartScreen.reset();
    lastAXUpdateTime = 0;
    activeTileZone.reset();
    moveTileScreen.reset();
    moveTargetPID = 0;

    cursorManager().setCursor(CursorManager::CursorKind::arrow);
    // The preview's lists still hold the frames from before the drag. With targetWindow cleared
    // above, the next tick is free to draw from the new ones.
    if (isCouplingPreviewActive) refreshCouplingPreview();
}

}  // namespace qv
