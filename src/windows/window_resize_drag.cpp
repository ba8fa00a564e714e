// The interactive resize: the corner nearest the grab follows the pointer while the move modifier is
// held and the right button drags, its edges snapping to screens and windows, kept clear of the tab bar,
// with the neighbours that share a moving edge dragged along. Frames are applied once per display-link
// frame (or once per refresh interval without a link) through the geometry engine, and put on screen
// only where they changed: the window that grows toward a shared edge before the one that gives way, a
// neighbour whose write fails dropped from the coupling, and in preview mode the neighbours held back,
// previewed and written once at the end.

#include "windows/window_resize_drag.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_set>

#include "foundation/rect_comparison.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/coupling_preview_manager.h"
#include "windows/cursor_manager.h"
#include "windows/window_log.h"

namespace qv {

using Edge = ResizeSession::Edge;

// ----- quadrants

ResizeDrag::QuadrantEdges ResizeDrag::edgesForQuadrant(Quadrant quadrant) {
    // The four edges come in the order moving horizontal, fixed horizontal, moving vertical, fixed
    // vertical. A grab in the top left moves the left and top edges and leaves the right and
    // bottom ones in place.
    switch (quadrant) {
        case Quadrant::topLeft: return {Edge::left, Edge::right, Edge::top, Edge::bottom};
        case Quadrant::topRight: return {Edge::right, Edge::left, Edge::top, Edge::bottom};
        case Quadrant::bottomLeft: return {Edge::left, Edge::right, Edge::bottom, Edge::top};
        case Quadrant::bottomRight: return {Edge::right, Edge::left, Edge::bottom, Edge::top};
    }
    return {Edge::right, Edge::left, Edge::bottom, Edge::top};
}

// Each axis is split at the middle of the frame, y growing downwards. The comparisons are strict,
// so a point exactly on a centre line counts as right or bottom: in an 800 by 600 frame at the
// origin, (400, 100) gives topRight and (400, 300) gives bottomRight.
ResizeDrag::Quadrant ResizeDrag::quadrantOf(const Rect& frame, Point point) {
    const bool left = point.x < frame.minX() + frame.width() * 0.5;
    const bool top = point.y < frame.minY() + frame.height() * 0.5;
    if (top) return left ? Quadrant::topLeft : Quadrant::topRight;
    return left ? Quadrant::bottomLeft : Quadrant::bottomRight;
}

const char* ResizeDrag::quadrantName(Quadrant quadrant) {
    switch (quadrant) {
        case Quadrant::topLeft: return "topLeft";
        case Quadrant::topRight: return "topRight";
        case Quadrant::bottomLeft: return "bottomLeft";
        case Quadrant::bottomRight: return "bottomRight";
    }
    return "bottomRight";
}

void ResizeDrag::setResizeCursor() {
    // Opposite corners share a diagonal, so two cursor shapes serve four quadrants. The updates
    // and every applied frame set the cursor again, not just the start of the drag.
    const bool northWest = quadrant_ == Quadrant::topLeft || quadrant_ == Quadrant::bottomRight;
    overlays_.cursor().setCursor(northWest ? CursorManager::CursorKind::diagonalNorthWestSouthEast
                                           : CursorManager::CursorKind::diagonalNorthEastSouthWest);
}

// ----- the session

ResizeSession::AxisConstraint ResizeDrag::axisConstraint(const std::vector<ResizeSession::CoupledWindow>& coupled) {
    return ResizeSession::axisConstraintFor(coupled);
}

namespace {

// Gives the minimum size used for the target and its neighbours. A window that reports none counts
// as 100 by 100, and each side is raised separately: 60 by 400 becomes 100 by 400.
Size atLeast100(std::optional<Size> size) {
    const Size s = size.value_or(Size{0, 0});
    return Size{std::max(s.width, 100.0), std::max(s.height, 100.0)};
}

// Two windows count as adjacent when they touch or stand one gap apart, each within the tolerance.
// With a gap of 20 and a tolerance of 2, distances of 1 and 19 match while 10 does not. The
// absolute value also admits a slight overlap.
bool withinGap(double d, double gap, double tolerance) {
    return std::fabs(d - gap) <= tolerance || std::fabs(d) <= tolerance;
}

}  // namespace

// Finds the neighbours that share a moving edge of T. A window qualifies when it overlaps T far
// enough along that edge, lies at a matching distance from it, and the pointer P is close to the
// edge too; a grab deep inside the window therefore couples nothing.
std::vector<ResizeSession::CoupledWindow> ResizeDrag::findCoupledWindows(const Rect& T, Point P,
                                                                         const std::vector<StandardWindow>& windows,
                                                                         Edge movingHorizontal, Edge movingVertical,
                                                                         const Rect& visible) {
    const WindowSettings s = currentSettings();
    const double g = s.gaps.innerWithin(visible);
    const double tol = kCouplingEdgeTolerance;
    std::vector<ResizeSession::CoupledWindow> out;
    for (const StandardWindow& O : windows) {
        const Rect& F = O.frame;
        // A negative overlap means the two frames are apart on that axis, so one comparison with
        // the minimum covers both separate windows and those that barely meet.
        const double overlapX = std::min(T.maxX(), F.maxX()) - std::max(T.minX(), F.minX());
        const double overlapY = std::min(T.maxY(), F.maxY()) - std::max(T.minY(), F.minY());
        std::optional<Edge> edge;
        double offset = 0;
        if (overlapY > kCouplingMinimumOverlap) {
            if (movingHorizontal == Edge::left) {
                const double d = T.minX() - F.maxX();
                if (withinGap(d, g, tol) && std::fabs(P.x - T.minX()) <= kCouplingGrabDistance) {
                    // The recorded edge is the neighbour's own, opposite the one that moves: when
                    // T's left edge moves, the window to its left follows with its right edge. The
                    // write order and the choice between moving and sizing a neighbour both depend
                    // on this convention.
                    edge = Edge::right;
                    offset = d;
                }
            } else if (movingHorizontal == Edge::right) {
                const double d = F.minX() - T.maxX();
                if (withinGap(d, g, tol) && std::fabs(P.x - T.maxX()) <= kCouplingGrabDistance) {
                    edge = Edge::left;
                    offset = d;
                }
            }
        }
        // A window is coupled through one edge at most. The vertical test runs only when the
        // horizontal one found nothing, so no element enters the list twice from a single entry.
        if (!edge && overlapX > kCouplingMinimumOverlap) {
            if (movingVertical == Edge::top) {
                const double d = T.minY() - F.maxY();
                if (withinGap(d, g, tol) && std::fabs(P.y - T.minY()) <= kCouplingGrabDistance) {
                    edge = Edge::bottom;
                    offset = d;
                }
            } else if (movingVertical == Edge::bottom) {
                const double d = F.minY() - T.maxY();
                if (withinGap(d, g, tol) && std::fabs(P.y - T.maxY()) <= kCouplingGrabDistance) {
                    edge = Edge::top;
                    offset = d;
                }
            }
        }
        if (!edge) continue;
        ResizeSession::CoupledWindow c;
        c.element = O.element;
        c.pid = O.pid;
        c.originalFrame = F;
        c.edge = *edge;
        // Only a coupled window's minimum size is ever used: the others cost no read.
        c.minimumSize = atLeast100(access_.readSizeAttribute(WindowAccess::minimumSizeAttribute, O.element));
        // The signed distance as it stood at the grab: positive for a gap, negative for an
        // overlap. With T starting at x = 500 and the neighbour ending at 490 it is 10.
        c.capturedOffset = offset;
        out.push_back(c);
    }
    return out;
}

// Collects the lines the two moving edges may snap to, each with the stretch of the other axis on
// which it applies. Positions are fixed here for the whole session, so a window that moves by
// itself during the drag keeps its old lines.
std::vector<ResizeSession::SnapCandidate> ResizeDrag::buildSnapCandidates(
    const Rect& T, const ResizeSession::ScreenDescriptor& display, const std::vector<StandardWindow>& windows,
    Edge movingHorizontal, Edge movingVertical) {
    const WindowSettings s = currentSettings();
    const Rect& V = display.visibleFrame;
    const double g = s.gaps.innerWithin(V);
    const double G = s.gaps.outerWithin(V);
    const std::string hName = rawValue(movingHorizontal), vName = rawValue(movingVertical);
    std::vector<ResizeSession::SnapCandidate> out;
    using Source = ResizeSession::SnapCandidate::Source;

    auto candidate = [](std::string id, Edge edge, double position, double lo, double hi, Source source) {
        ResizeSession::SnapCandidate c;
        c.id = SnapCandidateID(id);
        c.edge = edge;
        c.targetPosition = position;
        c.orthogonalRange = {lo, hi};
        c.source = source;
        return c;
    };

    if (s.snapToEdgesEnabled) {
        const std::string prefix = "screen-" + std::to_string(display.id) + "-";
        // The screen lines lie the outer gap inside the visible frame: with a frame from 0 to 1440
        // and a gap of 10, a moving right edge gets 1430 and a moving left edge 10.
        out.push_back(candidate(prefix + hName, movingHorizontal,
                                movingHorizontal == Edge::right ? V.maxX() - G : V.minX() + G, V.minY(), V.maxY(),
                                Source::screen(display.id)));
        out.push_back(candidate(prefix + vName, movingVertical,
                                movingVertical == Edge::top ? V.minY() + G : V.maxY() - G, V.minX(), V.maxX(),
                                Source::screen(display.id)));
    }

    // The four lines of one window: its leading and trailing sides for the moving left-or-right edge, its
    // top and bottom for the moving top-or-bottom edge. An edge approaching from outside stops a gap short.
    auto addWindowLines = [&](const std::string& prefix, const Rect& O, int32_t pid, double hLo, double hHi, double vLo,
                              double vHi) {
        const Source source = Source::window(pid);
        // For a window from x = 500 to 900 and an inner gap of 10, a moving right edge gets 490
        // (beside the window) and 900 (flush with its far side), while a moving left edge gets 500
        // and 910.
        out.push_back(candidate(prefix + hName + "-leading", movingHorizontal,
                                movingHorizontal == Edge::right ? O.minX() - g : O.minX(), hLo, hHi, source));
        out.push_back(candidate(prefix + hName + "-trailing", movingHorizontal,
                                movingHorizontal == Edge::left ? O.maxX() + g : O.maxX(), hLo, hHi, source));
        out.push_back(candidate(prefix + vName + "-top", movingVertical,
                                movingVertical == Edge::bottom ? O.minY() - g : O.minY(), vLo, vHi, source));
        out.push_back(candidate(prefix + vName + "-bottom", movingVertical,
                                movingVertical == Edge::top ? O.maxY() + g : O.maxY(), vLo, vHi, source));
    };

    if (s.smartWindowSnapEnabled) {
        for (size_t i = 0; i < windows.size(); ++i) {
            const Rect& O = windows[i].frame;
            // The process number alone would repeat for two windows of one application, so the
            // index in the list keeps their ids apart. These lines reach only as far as the window
            // itself does on the other axis.
            addWindowLines("window-" + std::to_string(windows[i].pid) + "-" + std::to_string(i) + "-", O,
                           windows[i].pid, O.minY(), O.maxY(), O.minX(), O.maxX());
        }
    }
    if (currentSettings().smartWindowSnapEnabled) {
        // Windows next to the target offer their lines a second time, now across the whole visible
        // frame, so that an edge can align with them beyond their own extent. The separate id
        // prefix keeps both sets distinguishable.
        for (size_t i = 0; i < windows.size(); ++i) {
            const Rect& O = windows[i].frame;
            if (!O.intersects(V)) continue;
            // The separation on each axis, negative while the frames overlap on it. Both must stay
            // within a gap plus the tolerance: a target ending at x = 500 and a window starting at
            // 505 are 5 apart, and the window still has to be near vertically.
            const double sx = std::max(O.minX() - T.maxX(), T.minX() - O.maxX());
            const double sy = std::max(O.minY() - T.maxY(), T.minY() - O.maxY());
            if (sx > g + kCouplingEdgeTolerance || sy > g + kCouplingEdgeTolerance) continue;
            addWindowLines("ext-window-" + std::to_string(windows[i].pid) + "-" + std::to_string(i) + "-", O,
                           windows[i].pid, V.minY(), V.maxY(), V.minX(), V.maxX());
        }
    }
    return out;
}

// Lists the windows that meet the area, without the target. With no prepared list the
// accessibility query answers alone; otherwise the list is used first and only the parts of the
// area it does not cover are queried.
std::vector<StandardWindow> ResizeDrag::windowsMeeting(const Rect& area, const WindowContext& target,
                                                       const VisibleWindows* listed) {
    if (!listed) return access_.standardWindows(target.element, area);
    // The list may hold the target under another element than the context does, so the window
    // number together with the process is compared as well. Without a known number only the
    // element decides.
    const auto targetNumber = access_.knownWindowNumber(target.element);
    const auto isTarget = [&](const StandardWindow& w) {
        return w.element == target.element || (targetNumber && w.number == *targetNumber && w.pid == target.pid);
    };
    std::vector<StandardWindow> out;
    // Shared by both loops: a window that spans several unlisted parts, or was already taken from
    // the list, is added once. A duplicate would couple the same neighbour twice and write it
    // twice a frame.
    std::unordered_set<AXElement> taken;
    for (const StandardWindow& w : listed->windows())
        if (!isTarget(w) && w.frame.intersects(area) && taken.insert(w.element).second) out.push_back(w);
    for (const Rect& part : listed->unlistedParts(area))
        for (const StandardWindow& w : access_.standardWindows(target.element, part))
            if (!isTarget(w) && taken.insert(w.element).second) out.push_back(w);
    // The windows were gathered from two sources, part by part, so their order has to be restored
    // before the result is used.
    access_.sortInListOrder(out);
    return out;
}

// Builds everything one drag needs on one display from the frame and pointer of the same moment.
// begin() calls it without a preferred display; a handoff passes the next display along with the
// frame just resolved, so the new session starts from there and not from the original grab.
std::optional<ResizeSession> ResizeDrag::makeResizeSession(Point mouse, const Rect& windowFrame,
                                                           const WindowContext& context, Quadrant quadrant,
                                                           std::optional<uint32_t> preferredDisplay,
                                                           const VisibleWindows* listed) {
    // The window frame is in accessibility coordinates while the screen lookup works in screen
    // coordinates, hence the conversion.
    const ScreenRect appKit = access_.screenRect(AXRect(windowFrame));
    const auto displays = access_.availableScreenDescriptors();
    const auto windowScreen = access_.screenDescriptor(access_.screenForFrame(appKit, mouse));

    std::optional<ResizeSession::ScreenDescriptor> active;
    if (preferredDisplay)
        for (const auto& d : displays)
            if (d.id == *preferredDisplay) {
                active = d;
                break;
            }
    // A preferred display that is no longer listed falls back to the one holding the window, then
    // to the first available. With no display at all there is no session, and the caller keeps
    // what it had.
    if (!active) active = windowScreen;
    if (!active && !displays.empty()) active = displays.front();
    if (!active) return std::nullopt;

    const QuadrantEdges edges = edgesForQuadrant(quadrant);
    const WindowSettings s = currentSettings();

    std::vector<StandardWindow> others;
    // The moving edges are held inside the active display's visible frame: a window beyond it can only
    // matter through a snap just outside that edge (within the acquire and release distances, shifted by
    // the gap). Windows farther out cost nothing; a move to another display builds a new session.
    const double reach = kNeighbourReach + s.gaps.activeInner();
    if (s.smartWindowSnapEnabled)
        others = windowsMeeting(active->visibleFrame.insetBy(-reach, -reach), context, listed);
    // Coupling takes only windows that reach into the visible frame. The wider list, which also
    // holds those just outside it, goes to the snap lines alone.
    std::vector<StandardWindow> nearby;
    for (const StandardWindow& w : others)
        if (w.frame.intersects(active->visibleFrame)) nearby.push_back(w);

    ResizeSession session;
    if (currentSettings().smartWindowSnapEnabled)
        session.coupledWindows = findCoupledWindows(windowFrame, mouse, nearby, edges.activeHorizontal,
                                                    edges.activeVertical, active->visibleFrame);
    session.snapCandidates =
        buildSnapCandidates(windowFrame, *active, others, edges.activeHorizontal, edges.activeVertical);

    // The frame and pointer stored here are the baseline of the drag and belong together:
    // replacing one without the other would make the window jump by the difference.
    session.target.window = context.element;
    session.target.pid = context.pid;
    session.target.title = context.title;
    session.target.bundleIdentifier = context.bundleID;
    session.target.initialFrame = windowFrame;
    session.target.minimumSize =
        atLeast100(access_.readSizeAttribute(WindowAccess::minimumSizeAttribute, context.element));
    session.dragStartMouse = mouse;
    session.activeHorizontalEdge = edges.activeHorizontal;
    session.fixedHorizontalEdge = edges.fixedHorizontal;
    session.activeVerticalEdge = edges.activeVertical;
    session.fixedVerticalEdge = edges.fixedVertical;
    session.activeScreen = *active;
    session.availableScreens = displays;
    session.snapState = {};
    session.axisConstraint = axisConstraint(session.coupledWindows);
    session.acquireThreshold = 8;
    session.releaseThreshold = 14;
    session.minimumSnapOverlap = 40;
    session.innerGap = s.gaps.innerWithin(active->visibleFrame);
    session.tabBarLimit = (barLimitOf ? barLimitOf(context.element) : std::nullopt);
    return session;
}

// ----- the resize

ResizeDrag::~ResizeDrag() {
    // The link's callback holds a bare pointer to this object, so the link must be invalidated
    // before the object goes away.
    if (displayLink_) displayLink_->invalidate();
}

// Runs after each change of session_, since the room needed follows from its coupled windows.
// Reserving never shrinks or clears, so neighbours held in pending_ survive a handoff.
void ResizeDrag::reserveScratch() {
    // Room for every coupled frame of the session, so that no frame of the resize allocates.
    const size_t n = session_ ? session_->coupledWindows.size() : 0;
    resolvedScratch_.coupledFrames.reserve(n);
    beforeScratch_.reserve(n);
    afterScratch_.reserve(n);
    survivorScratch_.reserve(n);
    previewSlotScratch_.reserve(n);
    pending_.reserve(n);
}

// Prepares the whole session before touching the window: when no window, no frame or no display is
// found, it returns without having raised anything, changed the cursor or started a link.
void ResizeDrag::begin(Point point, const std::optional<WindowContext>& given) {
    const std::optional<WindowContext> context = access_.contextOrWindowAt(given, point);
    if (!context || !context->origin || !context->size) {
        windowLog().debug("Resize ignored because no window was found at (%f, %f).", point.x, point.y);
        return;
    }

    const Rect F(*context->origin, *context->size);
    quadrant_ = quadrantOf(F, point);
    // The starting frame counts as already written, which gives the first frame something to
    // compare against. It also means that a press without any movement still ends as a resize,
    // with this frame recorded.
    lastCommitted_ = F;
    lastWriteTime_ = 0;
    pendingMouse_.reset();
    // A copy for the whole drag, so that the choice between previewing neighbours and moving them
    // live cannot change halfway. The session builders read the current settings instead.
    settings_ = currentSettings();

    // The coupling preview listed the display at the modifier press: the session takes its list.
    auto session =
        makeResizeSession(point, F, *context, quadrant_, std::nullopt, listedWindows ? listedWindows() : nullptr);
    if (!session) {
        windowLog().error("Resize session creation failed for PID %d.", context->pid);
        return;
    }
    session_ = std::move(session);
    // Must follow the assignment of session_ and precede startDisplayLink(), which picks its
    // display from this screen.
    displayScreen_ = access_.screenForDisplayID(session_->activeScreen.id);
    reserveScratch();

    access_.raiseAndFocus(context->element, context->pid);
    enhancedUI_.disable(context->element);
    overlays_.lines().hide();
    setResizeCursor();
    windowLog().debug("Resize started for PID %d, quadrant %s.", context->pid, quadrantName(quadrant_));
    startDisplayLink();
}

// With a link running, the point is only stored and a newer one replaces it, so many pointer
// events between two ticks cost one write. Without a link the resize is paced here, and a point
// that comes too early is dropped, the next event bringing a newer one.
void ResizeDrag::update(Point point) {
    if (!session_) return;
    if (displayLinkActive_) {
        pendingMouse_ = point;
        setResizeCursor();
        return;
    }
    const double now = runLoop_.mediaTime();
    if (now - lastWriteTime_ >= access_.pacingInterval(displayScreen_.lock())) {
        lastWriteTime_ = now;
        apply(point);
    } else {
        setResizeCursor();
    }
}

// One frame of the resize: resolve the pointer into frames, write them, then carry the outcome
// into the session for the next frame. A failed write of the target ends the drag, while a failed
// neighbour only leaves the coupling.
void ResizeDrag::apply(Point point) {
    if (!session_) return;
    engine_.resolve(*session_, point, resolvedScratch_);
    const ResolvedResizeFrame& R = resolvedScratch_;
    const WritePassResult result = writeResolvedFrames(R, *session_);
    if (!result.succeeded) {
        windowLog().error("Resize aborted after target AX write failed with AXError %d.", result.error);
        // end() clears the session, so nothing below may run after it.
        end();
        return;
    }

    bool handedOff = false;
    // The frame is written before the handoff, so the new session starts from where the window was
    // just put. If no context or session can be built, the old session simply goes on.
    if (R.requestsScreenHandoff) {
        if (const auto context = access_.makeWindowContext(session_->target.window)) {
            auto next = makeResizeSession(point, R.targetFrame, *context, quadrant_, R.nextActiveScreen.id);
            if (next) {
                session_ = std::move(next);
                displayScreen_ = access_.screenForDisplayID(session_->activeScreen.id);
                reserveScratch();
                // A link is bound to one display, so it is rebuilt for the new one. Stopping first
                // clears the active flag; should the new link fail to start, update() takes over
                // the pacing.
                if (displayLinkActive_) {
                    stopDisplayLink();
                    startDisplayLink();
                }
                handedOff = true;
            }
        }
    }
    if (!handedOff) {
        // The session as a value with its coupled windows, snap state and constraint replaced; assigned in
        // place so that a frame reuses the session's storage.
        if (result.survivors && *result.survivors != session_->coupledWindows)
            session_->coupledWindows = *result.survivors;
        session_->snapState = R.snapState;
        session_->axisConstraint = axisConstraint(session_->coupledWindows);
    }
    setResizeCursor();
}

// Finishes the drag on release and after a failed target write. The steps depend on their order:
// held neighbours are written before their frames are read back, and the session is cleared only
// after the last use of it. Without a session it still resets the cursor and reports false.
void ResizeDrag::end() {
    // This also discards a point still waiting for its tick, so lastCommitted_ stays the final
    // frame.
    stopDisplayLink();
    if (!pending_.empty()) flushPending();
    // Taken now because both values are reset before onFinished is called.
    const bool resized = session_ && lastCommitted_;
    if (overlays_.previews().isActive()) overlays_.previews().hide();

    if (session_ && lastCommitted_) {
        const AXElement window = session_->target.window;
        if (const auto identifier = access_.windowIdentifier(window))
            memory_.recordPosition(*identifier, *lastCommitted_, false);
        // The target is recorded with the frame it was given, the neighbours with the frame they
        // report, which shows what each application accepted. A neighbour that cannot be read or
        // identified is skipped.
        for (const ResizeSession::CoupledWindow& c : session_->coupledWindows) {
            const auto position = access_.readPosition(c.element);
            const auto size = access_.readSizeAttribute(ax::kSize, c.element);
            if (!position || !size) continue;
            const auto identifier = access_.windowIdentifier(c.element);
            if (!identifier) continue;
            memory_.recordPosition(*identifier, Rect(*position, *size), false);
        }
        if (onSettled) onSettled(window, *lastCommitted_);
    }

    enhancedUI_.restore();

    session_.reset();
    displayScreen_.reset();
    lastCommitted_.reset();
    lastWriteTime_ = 0;
    pendingMouse_.reset();

    overlays_.cursor().setCursor(CursorManager::CursorKind::arrow);
    // Called last, when all drag state is cleared, so a callback that begins a new resize does not
    // have its session wiped.
    if (onFinished) onFinished(resized);
}

// Writes only what differs from the last committed frame. On success survivors lists the
// neighbours that stay coupled; on failure it is null and lastCommitted_ keeps the previous frame,
// which is what end() then records.
ResizeDrag::WritePassResult ResizeDrag::writeResolvedFrames(const ResolvedResizeFrame& R, const ResizeSession& S) {
    WritePassResult result;
    result.survivors = &S.coupledWindows;
    const Rect& T = R.targetFrame;
    const std::optional<Rect>& L = lastCommitted_;
    // The comparison is with the last written frame, not the last resolved one, so a slow drag
    // adds up until it passes the tolerance. Neighbours are skipped too, since their shared edge
    // has not moved noticeably.
    if (L && approximatelyEquals(T, *L, kResizeWriteTolerance)) return result;

    const bool originChanged = !L || std::fabs(T.origin.x - L->origin.x) > kResizeWriteTolerance ||
                               std::fabs(T.origin.y - L->origin.y) > kResizeWriteTolerance;
    const bool sizeChanged = !L || std::fabs(T.size.width - L->size.width) > kResizeWriteTolerance ||
                             std::fabs(T.size.height - L->size.height) > kResizeWriteTolerance;
    // A grab in the bottom right moves only the right and bottom edges, so the origin stays and a
    // position write would be wasted.
    const bool writesPosition = originChanged && quadrant_ != Quadrant::bottomRight;
    const AXElement window = S.target.window;

    if (settings_.coupledResizePreviewEnabled && !R.coupledFrames.empty()) {
        if (sizeChanged && writesPosition) {
            const auto written = access_.writeFrame(window, T, WriteOrder::sizeThenPosition, true);
            if (!written.succeeded()) return {false, written.firstError(WriteOrder::sizeThenPosition), nullptr};
        } else if (sizeChanged) {
            if (const AXError e = access_.writeSize(window, T.size); e != ax::kSuccess) return {false, e, nullptr};
        } else if (writesPosition) {
            if (const AXError e = access_.writePosition(window, T.origin); e != ax::kSuccess)
                return {false, e, nullptr};
        }
        // In preview mode only the target is written; the neighbours' newest frames wait in
        // pending_ for end(). The overlay receives all held frames, also those without a new one
        // in this pass.
        mergePending(R.coupledFrames);
        previewSlotScratch_.clear();
        for (const CoupledFrameWrite& held : pending_) {
            // Several windows of one application share a process number, so the element's hash is
            // added to give each its own preview slot.
            const auto hash = static_cast<int64_t>(std::hash<AXElement>{}(held.coupling.element));
            previewSlotScratch_.push_back({{held.coupling.pid, hash}, held.frame});
        }
        overlays_.previews().update(previewSlotScratch_);
        lastCommitted_ = T;
        return result;
    }

    beforeScratch_.clear();
    afterScratch_.clear();
    for (const ResolvedResizeFrame::CoupledFrame& c : R.coupledFrames) {
        bool before = false;
        if (L) {
            // Decides by the neighbour's edge whether the target gives way there. If the target's
            // right edge goes from 800 to 780, the neighbour on the right grows and is written
            // first, so no bare strip shows between them; from 800 to 820 the target grows first
            // and the neighbour follows.
            switch (c.coupling.edge) {
                case Edge::left: before = T.maxX() < L->maxX(); break;
                case Edge::right: before = T.minX() > L->minX(); break;
                case Edge::top: before = T.maxY() < L->maxY(); break;
                case Edge::bottom: before = T.minY() > L->minY(); break;
            }
        }
        (before ? beforeScratch_ : afterScratch_).push_back(&c);
    }

    survivorScratch_.clear();
    for (const auto* c : beforeScratch_) writeCoupledFrame(*c, survivorScratch_);

    // When the left edge goes out from 100 to 80 with the right edge at 900, moving first gives 80
    // to 880 and then 80 to 900. Sizing first would briefly reach 920. Going inward the reverse
    // order keeps the right edge from overshooting in the same way.
    const bool positionFirst =
        L && (T.origin.x < L->origin.x - kResizeWriteTolerance || T.origin.y < L->origin.y - kResizeWriteTolerance);
    if (sizeChanged && writesPosition) {
        const WriteOrder order = positionFirst ? WriteOrder::positionThenSize : WriteOrder::sizeThenPosition;
        const auto written = access_.writeFrame(window, T, order, true);
        if (!written.succeeded()) return {false, written.firstError(order), nullptr};
    } else if (sizeChanged) {
        if (const AXError e = access_.writeSize(window, T.size); e != ax::kSuccess) return {false, e, nullptr};
    } else if (writesPosition) {
        if (const AXError e = access_.writePosition(window, T.origin); e != ax::kSuccess) return {false, e, nullptr};
    }

    for (const auto* c : afterScratch_) writeCoupledFrame(*c, survivorScratch_);

    lastCommitted_ = T;
    result.survivors = &survivorScratch_;
    return result;
}

// Writes one neighbour and adds it to survivors only when every part succeeded. A refused write
// costs this neighbour its coupling but does not stop the target or the others.
void ResizeDrag::writeCoupledFrame(const ResolvedResizeFrame::CoupledFrame& c,
                                   std::vector<ResizeSession::CoupledWindow>& survivors) {
    const AXElement element = c.coupling.element;
    // Moving a left or top edge changes the origin as well as the size: a window from 810 to 1200
    // whose left edge goes to 790 needs x = 790 and width 410. For a right or bottom edge the
    // origin stays, so the size is enough.
    const bool moves = c.coupling.edge == Edge::left || c.coupling.edge == Edge::top;
    const auto written = moves ? access_.writeFrame(element, c.frame, WriteOrder::positionThenSize, true)
                               : WindowAccess::FrameWrite{ax::kSuccess, access_.writeSize(element, c.frame.size)};
    if (const AXError e = written.position; e != ax::kSuccess) {
        windowLog().error("Dropped coupled window PID %d after position write failed with AXError %d.", c.coupling.pid,
                          e);
        return;
    }
    if (const AXError e = written.size; e != ax::kSuccess) {
        windowLog().error("Dropped coupled window PID %d after size write failed with AXError %d.", c.coupling.pid, e);
        return;
    }
    survivors.push_back(c.coupling);
}

// Keeps one held frame per window, the newest one, so the final flush writes each neighbour once
// however long the drag was. Windows absent from the given frames keep the frame they had.
void ResizeDrag::mergePending(const std::vector<ResolvedResizeFrame::CoupledFrame>& frames) {
    for (const ResolvedResizeFrame::CoupledFrame& c : frames) {
        bool merged = false;
        for (CoupledFrameWrite& held : pending_) {
            if (held.coupling.element == c.coupling.element) {
                held.coupling = c.coupling;
                held.frame = c.frame;
                merged = true;
                break;
            }
        }
        if (!merged) pending_.push_back({c.coupling, c.frame});
    }
}

// Writes the held neighbours once, each by the edge it shares with the target. Results are not
// examined, as no later frame needs the coupling; end() reads the real frames back afterwards.
void ResizeDrag::flushPending() {
    for (const CoupledFrameWrite& held : pending_) {
        const AXElement element = held.coupling.element;
        switch (held.coupling.edge) {
            case Edge::left:
            case Edge::top: access_.writeFrame(element, held.frame, WriteOrder::positionThenSize, true); break;
            case Edge::right: access_.writeSize(element, held.frame.size); break;
            case Edge::bottom: access_.writeFrame(element, held.frame, WriteOrder::sizeThenPosition); break;
        }
    }
    pending_.clear();
}

// Tries to tie the writes to the display's refresh. Every early return leaves displayLinkActive_
// false, and update() then paces the writes itself, so the resize works without a link.
void ResizeDrag::startDisplayLink() {
    ScreenRef screen = displayScreen_.lock();
    if (!screen) screen = access_.screens().mainScreen();
    if (!screen || !screen->displayNumber) return;
    auto link = runLoop_.makeDisplayLink(*screen->displayNumber, [this](double) { displayLinkFired(); });
    if (!link) return;
    link->setPreferredFrameRateRange(kDisplayLinkMinimumRate, kDisplayLinkMaximumRate, kDisplayLinkMaximumRate);
    link->start();
    if (displayLink_) displayLink_->invalidate();
    displayLink_ = std::move(link);
    // Set only once the link runs: from here on update() merely stores points and relies on the
    // ticks to apply them.
    displayLinkActive_ = true;
    windowLog().debug("CADisplayLink resize sync started.");
}

void ResizeDrag::stopDisplayLink() {
    if (!displayLinkActive_) return;
    pendingMouse_.reset();
    displayLinkActive_ = false;
    if (displayLink_) displayLink_->invalidate();
    displayLink_.reset();
    windowLog().debug("CADisplayLink resize sync stopped.");
}

// Applies the newest stored point, if one came since the last tick; an idle pointer costs nothing.
// The point is copied and cleared first because apply() may end the drag or replace the link.
void ResizeDrag::displayLinkFired() {
    if (!pendingMouse_) return;
    const Point point = *pendingMouse_;
    pendingMouse_.reset();
    if (session_) apply(point);
}

}  // namespace qv
