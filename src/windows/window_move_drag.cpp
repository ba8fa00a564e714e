/*
 * Runs one window drag from begin through repeated update calls to end. Begin stores the start
 * positions, displays and neighbour frames; each update that is not throttled derives an origin
 * from them, snaps it, writes it and refreshes the tile zone under the pointer. End writes a
 * pointer position still held back, applies the active zone if there is one, reports the result
 * and clears the drag state. A failed position write during an update ends the drag through the
 * same path. Calculations use accessibility coordinates, and frames are converted to screen
 * coordinates only for the overlay.
 */
#include "windows/window_move_drag.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/rect_comparison.h"
#include "windows/cursor_manager.h"
#include "windows/tile_overlay_manager.h"
#include "windows/window_frame_limits.h"
#include "windows/window_log.h"

namespace qv {

// Fills screens_ and visibleFrames_ in the same order, because updateTileZone uses the index of a
// screen to find its visible frame. space_ has to be built from the new screens first, since the
// conversion below goes through it.
void MoveDrag::captureScreens() {
    screens_ = access_.screens().screens();
    space_ = ScreenSpace::of(screens_);
    visibleFrames_.clear();
    visibleFrames_.reserve(screens_.size());
    for (const ScreenRef& screen : screens_)
        visibleFrames_.push_back(space_.toAccessibility(ScreenRect(screen->visibleFrame)).rect);
}

ScreenRef MoveDrag::screenAtPoint(Point axPoint) const { return screenNearest(screens_, space_.screenPoint(axPoint)); }

void MoveDrag::captureNeighbours(AXElement window, const Rect& frame, Point point) {
    const VisibleWindows* listed = listedWindows ? listedWindows() : nullptr;
    if (listed) known_.adopt(*listed);
    else known_.reset();
    // Set before takeNeighbours runs, which needs the number to recognise the dragged window in
    // the list.
    targetNumber_ = access_.knownWindowNumber(window);
    // A negative inset grows the frame, here by 9 pt on each side: x from 100 to 500 becomes 91 to
    // 509. That is one more than the snap distance, so a display close enough to offer a snap is
    // listed too.
    known_.cover(frame.insetBy(-(kSnapDistance + 1), -(kSnapDistance + 1)));
    // The pointer can be on another display than the window, and the tile zone is chosen by the
    // pointer.
    known_.cover(Rect(point.x, point.y, 1, 1));
    takeNeighbours();

    const auto& others = known_.windows();
    windowLog().debug("Move cached %ld neighboring windows for snap/tiling.", static_cast<long>(neighbours_.size()));
    long index = 0;
    for (const StandardWindow& w : others) {
        // The same test as in takeNeighbours, so the logged index matches the position in
        // neighbours_ that the snap messages print.
        if (w.element == window || (targetNumber_ && w.number == *targetNumber_ && w.pid == targetPID_)) continue;
        const auto app = access_.workspace().application(w.pid);
        const std::string name = app && app->localizedName ? *app->localizedName : "pid:" + std::to_string(w.pid);
        const Rect& f = w.frame;
        windowLog().debug("  cached[%ld] %{public}s frame=(%.*f, %.*f, %.*f×%.*f)", index++, name, 0, f.origin.x, 0,
                          f.origin.y, 0, f.size.width, 0, f.size.height);
    }
}

void MoveDrag::takeNeighbours() {
    neighbours_.clear();
    neighbours_.reserve(known_.windows().size());
    for (const StandardWindow& w : known_.windows()) {
        // The dragged window is recognised by its element or by number and process together. Left
        // in, it would offer its own old edges as snap targets and count as an obstacle for
        // adaptive tiles.
        const bool isTarget =
            (target_ && w.element == *target_) || (targetNumber_ && w.number == *targetNumber_ && w.pid == targetPID_);
        if (!isTarget) neighbours_.push_back(w.frame);
    }
}

void MoveDrag::reachNeighbours(const Rect& frame, Point point) {
    const Rect reach = frame.insetBy(-(kSnapDistance + 1), -(kSnapDistance + 1));
    const Rect at(point.x, point.y, 1, 1);
    // The usual case during a drag: both places are already covered, so no list is read and
    // neighbours_ stays as it is.
    if (known_.covers(reach) && known_.covers(at)) return;
    // Both calls run before the results are combined; joined directly with || the second would be
    // skipped whenever the first listed something.
    const bool listedFrame = known_.cover(reach);
    const bool listedPoint = known_.cover(at);
    if (listedFrame || listedPoint) takeNeighbours();
}

void MoveDrag::recordFrame(AXElement window, const Rect& frame) {
    if (const auto identifier = access_.windowIdentifier(window)) memory_.recordPosition(*identifier, frame, false);
}

void MoveDrag::begin(const std::optional<WindowContext>& given, Point point, const WindowSettings& settings) {
    const std::optional<WindowContext> context = access_.contextOrWindowAt(given, point);
    // Without an origin there is nothing to add the pointer's travel to. Returning here leaves the
    // drag state untouched, so with no drag running, later update calls do nothing.
    if (!context || !context->origin) {
        windowLog().debug("Move ignored because no window was found at (%f, %f).", point.x, point.y);
        return;
    }

    target_ = context->element;
    startMouse_ = point;
    startOrigin_ = *context->origin;
    // Zero lets the first update write at once, provided the media clock has passed one refresh
    // interval.
    lastWriteTime_ = 0;
    skipped_.reset();
    // Copied for the length of the drag, so later changes to the caller's settings do not reach
    // it. It has to be set before wantsNeighbours is asked below.
    settings_ = settings;
    captureScreens();
    access_.minRefreshInterval();  // computed now if never before, so that no drag event reads the screen list

    const Rect frame(*context->origin, context->size.value_or(kUnknownWindowSize));
    startScreen_ = access_.screenForWindow(frame, point);
    targetPID_ = context->pid;

    enhancedUI_.disable(context->element);

    // Emptied even when no neighbours are wanted, so that nothing from an earlier drag can be
    // snapped to.
    neighbours_.clear();
    known_.clear();
    targetNumber_.reset();
    if (wantsNeighbours()) captureNeighbours(context->element, frame, point);

    activeZone_.reset();
    zoneScreen_.reset();
    // Asked once here and then kept, so the limit stays fixed while the window moves.
    barLimit_ = barLimitOf ? barLimitOf(context->element) : std::nullopt;

    overlays_.cursor().setCursor(CursorManager::CursorKind::closedHand);
    windowLog().debug("Move target acquired at origin (%f, %f).", startOrigin_.x, startOrigin_.y);
}

void MoveDrag::update(Point point) {
    if (!target_) return;

    const double now = runLoop_.mediaTime();
    // With an interval of 0.016 s and a write at 10.000, a point at 10.010 is only remembered and
    // one at 10.020 is written. A later skipped point replaces the earlier one.
    if (now - lastWriteTime_ < access_.minRefreshInterval()) {
        skipped_ = point;
        overlays_.cursor().setCursor(CursorManager::CursorKind::closedHand);
        return;
    }
    if (!moveTo(point, now)) end();
}

bool MoveDrag::moveTo(Point point, double now) {
    // Cleared before the write, so that end, when called after a failure here, does not try the
    // same point again.
    skipped_.reset();
    // Measured from the start of the drag and not from the last write, so snaps and skipped events
    // add no drift. Grabbed at (300, 200) with origin (100, 150), a pointer at (340, 210) gives
    // (140, 160).
    Point origin{point.x - startMouse_.x + startOrigin_.x, point.y - startMouse_.y + startOrigin_.y};
    // The size is read anew for each write, as snapping and the bar limit need the right and
    // bottom edges. If it can't be read, the window still follows the pointer, without either of
    // them.
    if (const auto size = access_.readSizeAttribute(ax::kSize, *target_)) {
        // A display the window reaches for the first time is listed now; the others cost nothing.
        if (wantsNeighbours()) reachNeighbours(Rect(origin, *size), point);
        origin = snapOrigin(origin, *size, visibleFrames_, neighbours_, settings_);
        // The bar wins over any snap: a grouped window never slides under its own bar.
        if (barLimit_) {
            const double p = barLimit_->position;
            switch (barLimit_->edge) {
                case ResizeEdge::left: origin.x = std::max(origin.x, p); break;
                // For right and bottom the limit applies to the far edge: with p at 1000 and a
                // width of 400, an origin of 620 is pulled back to 600.
                case ResizeEdge::right: origin.x = std::min(p - size->width, origin.x); break;
                case ResizeEdge::top: origin.y = std::max(origin.y, p); break;
                case ResizeEdge::bottom: origin.y = std::min(p - size->height, origin.y); break;
            }
        }
    }

    const AXError error = access_.writePosition(*target_, origin);
    if (error == ax::kSuccess) {
        lastWriteTime_ = now;
        // Stays true once a write has put the window elsewhere, even if the pointer later brings
        // it back to the start.
        moved_ = moved_ || origin != startOrigin_;
        if (settings_.windowTilingEnabled) updateTileZone(point);
        overlays_.cursor().setCursor(CursorManager::CursorKind::closedHand);
        return true;
    }
    windowLog().error("Move position write failed with AXError %d.", error);
    return false;
}

// Each axis snaps at most once to a neighbour, and display edges come first: neighbours only get
// an axis that no display edge has taken. Distances are measured from the proposed origin
// throughout, so a snap on one axis does not change the tests on the other.
Point MoveDrag::snapOrigin(Point origin, Size size, const std::vector<Rect>& visibleFrames,
                           const std::vector<Rect>& neighbours, const WindowSettings& settings) {
    const double x = origin.x, y = origin.y, w = size.width, h = size.height;
    const double R = x + w, B = y + h;
    // Window-to-window gaps are held against the screen under the window's centre, as a tile there would be.
    const Point centre{x + w / 2, y + h / 2};
    // The first display serves as fallback when the centre lies on none of the visible frames, and
    // an empty rectangle when there are no displays.
    Rect home = visibleFrames.empty() ? Rect() : visibleFrames.front();
    for (const Rect& V : visibleFrames)
        if (V.contains(centre)) {
            home = V;
            break;
        }
    const double gi = settings.gaps.innerWithin(home);
    const double d = kSnapDistance;
    Point out = origin;
    bool snappedX = false, snappedY = false;

    if (settings.snapToEdgesEnabled) {
        for (const Rect& V : visibleFrames) {
            const double go = settings.gaps.outerWithin(V);
            // The distance is taken to the bare edge, and the outer gap is added only to the
            // result. With an edge at 0 and a gap of 10, x = 5 becomes 10, while x = 8 is left
            // alone because the comparison is strict. The left edge is preferred over the right,
            // and a match on a later display replaces an earlier one.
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

    if (!settings.smartWindowSnapEnabled || (snappedX && snappedY) || neighbours.empty()) return out;

    // Neighbours are tried in list order and the first match on an axis is kept, even if a later
    // one is closer.
    for (size_t i = 0; i < neighbours.size() && !(snappedX && snappedY); ++i) {
        const Rect& C = neighbours[i];
        const double cMinX = C.origin.x, cMinY = C.origin.y;
        const double cRight = C.origin.x + C.size.width, cBottom = C.origin.y + C.size.height;
        // Edges snap only between windows that share a stretch of the other axis; ranges that
        // merely touch do not count.
        const bool overlapsVertically = std::min(cBottom, B) > std::max(y, cMinY);
        const bool overlapsHorizontally = std::min(cRight, R) > std::max(x, cMinX);

        if (!snappedX && overlapsVertically) {
            // Neighbour's left edge at 500, width 300, inner gap 10: at x = 203 the right edge is
            // 503, within 8 pt, and x becomes 500 - 10 - 300 = 190.
            if (std::fabs(R - cMinX) < d) {
                out.x = cMinX - gi - w;
                windowLog().debug("W2W snap X: right→left of cached[%ld] at x=%.*f", static_cast<long>(i), 0, cMinX);
                snappedX = true;
            } else if (std::fabs(x - cRight) < d) {
                out.x = cRight + gi;
                windowLog().debug("W2W snap X: left→right of cached[%ld] at x=%.*f", static_cast<long>(i), 0, cRight);
                snappedX = true;
            }
            // Once the windows stand side by side, their tops or else their bottoms are lined up
            // if they are close. No gap is added, since these edges align and do not face each
            // other.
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
        // Runs for the same neighbour after the horizontal test, so one window can fix both axes.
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
                // Left or right edges are lined up only after a vertical snap to this neighbour,
                // and an x already snapped is kept.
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

TileZoneBands MoveDrag::tileBands(const Rect& visible) { return tile_zone::dragMoveBands(visible); }

// The plain frame depends only on the zone, the visible frame and the gaps. The adaptive one also
// takes the neighbours on that display as obstacles, so its result follows the current content of
// neighbours_.
Rect MoveDrag::zoneFrame(TileZone zone, const Rect& V, bool adaptive) const {
    const double gi = settings_.gaps.innerWithin(V);
    const double go = settings_.gaps.outerWithin(V);
    if (!adaptive) return tile_zone::frame(zone, V, gi, go);
    std::vector<Rect> obstacles;
    for (const Rect& r : neighbours_)
        if (r.intersects(V)) obstacles.push_back(r);
    return tile_zone::adaptiveFrame(zone, obstacles, V, tile_zone::kAdaptiveAnchorTolerance,
                                    tile_zone::kAdaptiveMinimumOverlap, gi, go);
}

void MoveDrag::updateTileZone(Point point) {
    const ScreenRef screen = screenAtPoint(point);
    if (!screen || !screen->displayNumber) return;
    Rect V;
    for (size_t i = 0; i < screens_.size(); ++i)
        if (screens_[i] == screen) V = visibleFrames_[i];
    const ResizeSession::ScreenDescriptor descriptor{*screen->displayNumber, V};

    const TileZoneBands bands = tileBands(V);
    const std::optional<TileZone> zone = tile_zone::zoneAtPoint(point, V, bands);
    // The overlay is touched only when the zone changes, not on each pointer event within it.
    if (zone == activeZone_) return;

    activeZone_ = zone;
    if (zone) zoneScreen_ = descriptor;
    else zoneScreen_.reset();

    windowLog().debug("Tile zone changed to %{public}s | screen %.*f×%.*f | hEdge=%.*f vEdge=%.*f cW=%.*f cH=%.*f",
                      zone ? rawValue(*zone) : std::string_view("nil"), 0, V.width(), 0, V.height(), 0, bands.edgeX, 0,
                      bands.edgeY, 0, bands.cornerX, 0, bands.cornerY);
    if (!zone) {
        overlays_.tiles().hide();
        return;
    }
    // Built with the same helper and the same adaptive setting as the drop, so the preview shows
    // the frame applyActiveTileZone will ask for.
    const Rect frame = zoneFrame(*zone, V, settings_.adaptiveTilingEnabled);
    overlays_.tiles().showZone(*zone, space_.toScreen(AXRect(frame)).rect);
}

bool MoveDrag::applyActiveTileZone() {
    if (!activeZone_ || !zoneScreen_ || !target_) {
        overlays_.tiles().hide();
        return false;
    }
    const TileZone zone = *activeZone_;
    const AXElement window = *target_;
    // Position, size and identity are all read before anything is stored or written, so a failed
    // read leaves both the window and its remembered state alone.
    const auto position = access_.readPosition(window);
    const auto size = access_.readSizeAttribute(ax::kSize, window);
    const auto identifier = access_.windowIdentifier(window);
    if (!position || !size || !identifier) {
        // Nothing was written: the move's end records the window where the drag left it.
        overlays_.tiles().hide();
        return false;
    }

    // This is the frame at the drop, after the drag has moved the window, and not the one it had
    // when the drag began.
    memory_.saveFrame(*identifier, Rect(*position, *size));
    const Rect V = zoneScreen_->visibleFrame;
    Rect applied = zoneFrame(zone, V, false);
    bool isAdaptive = false;
    if (settings_.adaptiveTilingEnabled) {
        const Rect plain = applied;
        applied = zoneFrame(zone, V, true);
        // An adaptive frame that matches the plain one within 0.5 counts as a normal tile, which
        // decides the cycle step stored below.
        isAdaptive = !approximatelyEquals(applied, plain, kTileAdaptiveTolerance);
    }

    TileState state;
    state.zone = zone;
    state.isAdaptive = isAdaptive;
    state.lastAppliedFrame = applied;
    state.cycleIndex = rawValue(isAdaptive ? TileCycleStep::adaptive : TileCycleStep::half);
    memory_.setTileState(*identifier, state);

    access_.writeFrame(window, applied);
    // Uses the frame just stored in the tile state; recording one more than 3 pt away from it
    // would drop that state again.
    memory_.recordPosition(*identifier, applied, false);

    if (targetPID_ != 0 && startScreen_) {
        const auto start = access_.screenDescriptor(startScreen_);
        // Only a drop on another display than the one the drag started on brings the window to the
        // front.
        if (start && start->id != zoneScreen_->id) access_.raiseAndFocus(window, targetPID_);
    }

    windowLog().debug("Applied adaptive tile zone '%s' for window.", rawValue(zone));
    overlays_.tiles().hide();
    return true;
}

void MoveDrag::end() {
    // The last stretch of the drag came too soon after a write: the window goes where the pointer let go,
    // and the zone under that point is the one dropped on.
    if (target_ && skipped_) moveTo(*skipped_, runLoop_.mediaTime());
    const bool handled = applyActiveTileZone();
    // Combined before moved_ is cleared for the next drag. A tile drop counts as a move even if no
    // earlier write displaced the window.
    const bool moved = moved_ || handled;
    moved_ = false;

    if (target_ && startScreen_) {
        const AXElement window = *target_;
        // Read back from the window, so that the frame recorded and reported is the one it really
        // has after the last write.
        const auto position = access_.readPosition(window);
        const auto size = position ? access_.readSizeAttribute(ax::kSize, window) : std::nullopt;
        if (position && size) {
            const Rect frame(*position, *size);
            const ScreenRef endScreen = access_.screenForWindow(frame, *position);
            if (!endScreen || endScreen->identity != startScreen_->identity) access_.raiseAndFocus(window, targetPID_);
            // A handled drop has already recorded its tile frame in applyActiveTileZone.
            if (!handled) recordFrame(window, frame);
            // Called while target_ and the start screen are still set, so the callback can query
            // them.
            if (onEnded) onEnded(window, frame, handled);
        }
    }

    // Counterpart of the disable call in begin, reached even when the frame could not be read.
    enhancedUI_.restore();

    target_.reset();
    neighbours_.clear();
    known_.clear();
    targetNumber_.reset();
    barLimit_.reset();
    startScreen_.reset();
    lastWriteTime_ = 0;
    activeZone_.reset();
    zoneScreen_.reset();
    targetPID_ = 0;

    overlays_.cursor().setCursor(CursorManager::CursorKind::arrow);
    // Comes last, when the state is cleared: isRunning is already false in the callback, and a
    // drag begun from it would not be wiped. It also runs when end is called with no target.
    if (onFinished) onFinished(moved);
}

void MoveDrag::displaysChanged() {
    if (!target_) return;
    // A move that is still running keeps snapping to its neighbours: take their frames again as they
    // stand on the new arrangement instead of dropping them mid-drag.
    if (!neighbours_.empty()) {
        known_.reset();
        // Fetched anew, because space_ still describes the old arrangement until captureScreens
        // runs below.
        const ScreenSpace space = access_.screenSpace();
        for (const ScreenRef& screen : access_.screens().screens())
            known_.cover(space.toAccessibility(ScreenRect(screen->frame)).rect);
        takeNeighbours();
    }
    // The running move snaps and tiles against the displays as they are now.
    captureScreens();
}

}  // namespace qv
