// The interactive resize: the corner nearest the grab follows the pointer while the move modifier is
// held and the right button drags, its edges snapping to screens and windows, kept clear of the tab bar,
// with the neighbours that share a moving edge dragged along. Frames are applied once per display-link
// frame (or once per refresh interval without a link) through the geometry engine.

#include <algorithm>
#include <cmath>
#include <string>

#include "windows/cursor_manager.h"
#include "windows/window_manager.h"
#include "windows/window_manager_internal.h"

namespace qv {

using Edge = ResizeSession::Edge;

// ----- quadrants

WindowManager::QuadrantEdges WindowManager::edgesForQuadrant(Quadrant quadrant) {
    switch (quadrant) {
        case Quadrant::topLeft: return {Edge::left, Edge::right, Edge::top, Edge::bottom};
        case Quadrant::topRight: return {Edge::right, Edge::left, Edge::top, Edge::bottom};
        case Quadrant::bottomLeft: return {Edge::left, Edge::right, Edge::bottom, Edge::top};
        case Quadrant::bottomRight: return {Edge::right, Edge::left, Edge::bottom, Edge::top};
    }
    // Reached only if the value matches no enumerator, in which case it is treated as bottomRight.
    return {Edge::right, Edge::left, Edge::bottom, Edge::top};
}

// Splits the frame at its midpoints, with y growing downward, so a smaller y is the top half. The
// comparisons are strict, so a point exactly on a midline goes right or bottom: for x 100 and
// width 400 the line is at 300, and a grab at 299 is left while 300 is right.
WindowManager::Quadrant WindowManager::quadrantOf(const Rect& frame, Point point) {
    const bool left = point.x < frame.minX() + frame.width() * 0.5;
    const bool top = point.y < frame.minY() + frame.height() * 0.5;
    if (top) return left ? Quadrant::topLeft : Quadrant::topRight;
    return left ? Quadrant::bottomLeft : Quadrant::bottomRight;
}

const char* WindowManager::quadrantName(Quadrant quadrant) {
    switch (quadrant) {
        case Quadrant::topLeft: return "topLeft";
        case Quadrant::topRight: return "topRight";
        case Quadrant::bottomLeft: return "bottomLeft";
        case Quadrant::bottomRight: return "bottomRight";
    }
    return "bottomRight";
}

void WindowManager::setResizeCursor() {
    // Opposite corners move along the same diagonal, so topLeft and bottomRight share one cursor
    // and the other two quadrants share the second.
    const bool northWest = resizeQuadrant == Quadrant::topLeft || resizeQuadrant == Quadrant::bottomRight;
    cursorManager().setCursor(northWest ? CursorManager::CursorKind::diagonalNorthWestSouthEast
                                        : CursorManager::CursorKind::diagonalNorthEastSouthWest);
}

// ----- the session

std::vector<ResizeSession::ScreenDescriptor> WindowManager::availableScreenDescriptors() {
    // A screen that yields no descriptor is left out, so this list can be shorter than the screen
    // list, or empty.
    std::vector<ResizeSession::ScreenDescriptor> out;
    for (const ScreenRef& screen : screens_.screens())
        if (const auto d = screenDescriptor(screen)) out.push_back(*d);
    return out;
}

ScreenRef WindowManager::screenForDisplayID(uint32_t displayID) {
    // A screen without a display number can never match, and the caller gets null when no screen
    // does.
    for (const ScreenRef& screen : screens_.screens())
        if (screen->displayNumber && *screen->displayNumber == displayID) return screen;
    return nullptr;
}

ResizeSession::AxisConstraint WindowManager::axisConstraint(const std::vector<ResizeSession::CoupledWindow>& coupled) {
    return ResizeSession::axisConstraintFor(coupled);
}

namespace {

Size atLeast100(std::optional<Size> size) {
    // An unreadable minimum counts as 0 by 0 and is then raised, so no side of the result is below
    // 100: a reported 300 by 50 becomes 300 by 100.
    const Size s = size.value_or(Size{0, 0});
    return Size{std::max(s.width, 100.0), std::max(s.height, 100.0)};
}

bool withinGap(double d, double gap, double tolerance) {
    // Two distances are accepted, the configured gap and plain contact. With a gap of 10 and a
    // tolerance of 2, distances from 8 to 12 and from -2 to 2 pass, while 5 does not.
    return std::fabs(d - gap) <= tolerance || std::fabs(d) <= tolerance;
}

}  // namespace

// Finds the neighbours that lie against a moving edge of T. A window qualifies when it overlaps T
// enough along that edge, sits at the gap or in contact, and the grab P is close to the edge. The
// edge stored for it is its own side facing T, the opposite of the moving one: a neighbour left of
// T is coupled by its right edge.
std::vector<ResizeSession::CoupledWindow> WindowManager::findCoupledWindows(const Rect& T, Point P,
                                                                            const std::vector<StandardWindow>& windows,
                                                                            Edge movingHorizontal, Edge movingVertical) {
    const Settings s = settings();
    // With gaps switched off the expected distance is 0, so only touching windows can couple.
    const double g = s.windowGapsEnabled ? s.innerGap : 0;
    const double tol = kCouplingEdgeTolerance;
    std::vector<ResizeSession::CoupledWindow> out;
    for (const StandardWindow& O : windows) {
        const Size minimum = atLeast100(readSizeAttribute(minimumSizeAttribute, O.element));
        const Rect& F = O.frame;
        // An overlap is negative when the frames are apart on that axis: T spanning 0 to 500 and F
        // spanning 510 to 900 give 500 - 510 = -10, which cannot pass as a shared side.
        const double overlapX = std::min(T.maxX(), F.maxX()) - std::max(T.minX(), F.minX());
        const double overlapY = std::min(T.maxY(), F.maxY()) - std::max(T.minY(), F.minY());
        std::optional<Edge> edge;
        double offset = 0;
        if (overlapY > kCouplingMinimumOverlap) {
            if (movingHorizontal == Edge::left) {
                const double d = T.minX() - F.maxX();
                // The pointer must be near the edge itself, not just in its quadrant, so a grab
                // further inside the window resizes it without taking this neighbour along. With T
                // starting at 510, F ending at 500 and a gap of 10, d is 10 and the neighbour
                // couples with that offset.
                if (withinGap(d, g, tol) && std::fabs(P.x - T.minX()) <= kCouplingGrabDistance) {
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
        // A neighbour is coupled by one edge at most. The left-or-right test comes first, and top
        // and bottom are tried only when it found nothing.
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
        c.minimumSize = minimum;
        // The distance as measured at the grab is kept, not the configured gap, so a pair that was
        // touching is recorded with an offset near 0 even when gaps are on.
        c.capturedOffset = offset;
        out.push_back(c);
    }
    return out;
}

// Lists the lines that the two moving edges may snap to. Screen lines depend on one setting and
// window lines on another, so the list is empty when both are off. Every id joins a prefix, the
// name of the moving edge and, for windows, the side of the window.
std::vector<ResizeSession::SnapCandidate> WindowManager::buildSnapCandidates(
    const Rect& T, const ResizeSession::ScreenDescriptor& display, const std::vector<StandardWindow>& windows,
    Edge movingHorizontal, Edge movingVertical) {
    const Settings s = settings();
    const Rect& V = display.visibleFrame;
    const double g = s.windowGapsEnabled ? s.innerGap : 0;
    const double G = s.windowGapsEnabled ? s.outerGap : 0;
    const std::string hName = rawValue(movingHorizontal), vName = rawValue(movingVertical);
    std::vector<ResizeSession::SnapCandidate> out;
    using Source = ResizeSession::SnapCandidate::Source;

    auto candidate = [](std::string id, Edge edge, double position, double lo, double hi, Source source) {
        ResizeSession::SnapCandidate c;
        c.id = SnapCandidateID(id);
        c.edge = edge;
        c.targetPosition = position;
        // The extent of the line across its own axis: a y range for a left or right edge, an x
        // range for a top or bottom edge.
        c.orthogonalRange = {lo, hi};
        c.source = source;
        return c;
    };

    if (s.snapToEdgesEnabled) {
        const std::string prefix = "screen-" + std::to_string(display.id) + "-";
        // The edge stops an outer gap inside the visible frame. For a frame from 0 to 1440 and a
        // gap of 10, a moving right edge gets 1430 and a moving left edge gets 10.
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
        // For a window spanning 600 to 900 and a gap of 10, a moving right edge gets lines at 590
        // and 900, and a moving left edge gets 600 and 910. The gap applies only where the two
        // windows would end up side by side; the other line aligns the edges exactly.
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
            // These lines reach only as far as the window itself. The index is part of the id
            // because several windows can share a PID.
            addWindowLines("window-" + std::to_string(windows[i].pid) + "-" + std::to_string(i) + "-", O,
                           windows[i].pid, O.minY(), O.maxY(), O.minX(), O.maxX());
        }
    }
    // A second set of lines for windows next to T, this time spanning the whole visible frame. The
    // same window may appear in both sets, and the different prefix keeps the ids apart.
    if (settings().smartWindowSnapEnabled) {
        for (size_t i = 0; i < windows.size(); ++i) {
            const Rect& O = windows[i].frame;
            // The list passed in can hold windows of other displays, and a line stretched over
            // this visible frame makes sense only for a window that reaches into it.
            if (!O.intersects(V)) continue;
            // The separation on each axis, negative where the frames overlap. T spanning 0 to 500
            // and O spanning 510 to 900 give max(10, -900) = 10, which is still near at a gap of
            // 10. Both axes must pass, so a window beside T but far below it is skipped.
            const double sx = std::max(O.minX() - T.maxX(), T.minX() - O.maxX());
            const double sy = std::max(O.minY() - T.maxY(), T.minY() - O.maxY());
            if (sx > g + kCouplingEdgeTolerance || sy > g + kCouplingEdgeTolerance) continue;
            addWindowLines("ext-window-" + std::to_string(windows[i].pid) + "-" + std::to_string(i) + "-", O,
                           windows[i].pid, V.minY(), V.maxY(), V.minX(), V.maxX());
        }
    }
    return out;
}

// Builds a complete session as a value and leaves the running one untouched, so a failed attempt
// costs the caller nothing. beginResize uses it at the grab, and applyResize uses it again when
// the window passes to another display, naming that display. It returns nothing only when no
// display can be described.
std::optional<ResizeSession> WindowManager::makeResizeSession(Point mouse, const Rect& windowFrame,
                                                              const WindowContext& context, Quadrant quadrant,
                                                              std::optional<uint32_t> preferredDisplay) {
    const ScreenRect appKit = screenRect(AXRect(windowFrame));
    const auto displays = availableScreenDescriptors();
    const auto windowScreen = screenDescriptor(screenForFrame(appKit, mouse));

    std::optional<ResizeSession::ScreenDescriptor> active;
    if (preferredDisplay)
        for (const auto& d : displays)
            if (d.id == *preferredDisplay) {
                active = d;
                break;
            }
    if (!active) active = windowScreen;
    // Last resort in the order: the preferred display if it is still attached, then the window's
    // own screen, then the first one described.
    if (!active && !displays.empty()) active = displays.front();
    if (!active) return std::nullopt;

    const QuadrantEdges edges = edgesForQuadrant(quadrant);
    const Settings s = settings();

    // Stays empty when window snapping is off, which leaves the coupling list empty as well.
    std::vector<StandardWindow> others;
    if (s.smartWindowSnapEnabled) others = standardWindows(context.element);
    // Coupling considers only windows that reach into the active display, whereas the snap
    // candidates below receive the full list and do their own filtering.
    std::vector<StandardWindow> nearby;
    for (const StandardWindow& w : others)
        if (w.frame.intersects(active->visibleFrame)) nearby.push_back(w);

    ResizeSession session;
    if (settings().smartWindowSnapEnabled)
        session.coupledWindows = findCoupledWindows(windowFrame, mouse, nearby, edges.activeHorizontal,
                                                    edges.activeVertical);
    session.snapCandidates = buildSnapCandidates(windowFrame, *active, others, edges.activeHorizontal,
                                                 edges.activeVertical);

    session.target.window = context.element;
    session.target.pid = context.pid;
    session.target.title = context.title;
    session.target.bundleIdentifier = context.bundleID;
    // The initial frame and the starting mouse position must belong to the same moment, since
    // together they anchor the drag. A handoff supplies a fresh pair: the frame just resolved and
    // the current pointer.
    session.target.initialFrame = windowFrame;
    session.target.minimumSize = atLeast100(readSizeAttribute(minimumSizeAttribute, context.element));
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
    session.innerGap = s.windowGapsEnabled ? s.innerGap : 0;
    session.tabBarLimit = tabBarLimitOf(context.element);
    return session;
}

// ----- the resize

void WindowManager::reserveResizeScratch() {
    // Room for every coupled frame of the session, so that no frame of the resize allocates.
    const size_t n = resizeSession ? resizeSession->coupledWindows.size() : 0;
    resolvedScratch_.coupledFrames.reserve(n);
    beforeScratch_.reserve(n);
    afterScratch_.reserve(n);
    survivorScratch_.reserve(n);
    previewSlotScratch_.reserve(n);
    pendingCoupledFrames.reserve(n);
}

// Order matters here: a gesture still running is ended first, the session is built before anything
// visible changes, and the display link starts last, because it needs the session's screen. A
// missing window or a failed session returns before focus, cursor or the application's interface
// mode are touched.
void WindowManager::beginResize(Point point, const std::optional<WindowContext>& given) {
    endRunningGesture();

    std::optional<WindowContext> context = given;
    if (!context) {
        if (const auto element = windowAtPoint(point)) context = makeWindowContext(*element);
    }
    if (!context || !context->origin || !context->size) {
        windowLog().debug("Resize ignored because no window was found at (%f, %f).", point.x, point.y);
        return;
    }

    const Rect F(*context->origin, *context->size);
    resizeQuadrant = quadrantOf(F, point);
    // The frame at the grab serves as the baseline for the first write pass, so a pointer that has
    // not really moved causes no write.
    lastCommittedResizeFrame = F;
    lastAXUpdateTime = 0;
    pendingMousePosition.reset();
    // A snapshot for the length of the drag: the write pass reads its preview flag from here, so
    // changing that setting midway cannot switch modes with neighbours still held back.
    dragSettings_ = settings();

    auto session = makeResizeSession(point, F, *context, resizeQuadrant, std::nullopt);
    if (!session) {
        windowLog().error("Resize session creation failed for PID %d.", context->pid);
        return;
    }
    resizeSession = std::move(session);
    // Must be set before the link starts, as startResizeDisplayLink picks its display from it and
    // otherwise falls back to the main screen.
    resizeDisplayScreen = screenForDisplayID(resizeSession->activeScreen.id);
    reserveResizeScratch();

    raiseAndFocus(context->element, context->pid);
    // Paired with restoreEnhancedUserInterface in endResize, so an exit from a started resize has
    // to go through there.
    disableEnhancedUserInterface(context->element);
    couplingLineOverlay().hide();
    setResizeCursor();
    windowLog().debug("Resize started for PID %d, quadrant %s.", context->pid, quadrantName(resizeQuadrant));
    startResizeDisplayLink();
}

void WindowManager::updateResize(Point point) {
    if (!resizeSession) return;
    if (isDisplayLinkActive) {
        // Only the newest point is kept. Several moves between two link frames overwrite each
        // other, and displayLinkFired applies the last one.
        pendingMousePosition = point;
        setResizeCursor();
        return;
    }
    const double now = runLoop_.mediaTime();
    // Without a link the pace comes from the clock. Because the last time starts at 0, the first
    // move normally passes at once; moves that come too early only refresh the cursor.
    if (now - lastAXUpdateTime >= pacingInterval(resizeDisplayScreen.lock())) {
        lastAXUpdateTime = now;
        applyResize(point);
    } else {
        setResizeCursor();
    }
}

// One step of the resize: the engine resolves the pointer into frames, the write pass puts them on
// screen, and the outcome is fed back into the session for the next step. The resolved frame lives
// in a shared scratch member, so it is valid only until the next resolve.
void WindowManager::applyResize(Point point) {
    if (!resizeSession) return;
    resizeGeometryEngine.resolve(*resizeSession, point, resolvedScratch_);
    const ResolvedResizeFrame& R = resolvedScratch_;
    const WritePassResult result = writeResolvedFrames(R, *resizeSession);
    // Only a failed write to the dragged window arrives here; a failing neighbour is merely
    // dropped. endResize clears the session, so nothing below may run afterwards.
    if (!result.succeeded) {
        windowLog().error("Resize aborted after target AX write failed with AXError %d.", result.error);
        endResize();
        return;
    }

    bool handedOff = false;
    if (R.requestsScreenHandoff) {
        if (const auto context = makeWindowContext(resizeSession->target.window)) {
            // Rebuilds the session around the frame just resolved rather than the one the context
            // reports. If no context or session can be made, the old session simply carries on.
            auto next = makeResizeSession(point, R.targetFrame, *context, resizeQuadrant, R.nextActiveScreen.id);
            if (next) {
                resizeSession = std::move(next);
                resizeDisplayScreen = screenForDisplayID(resizeSession->activeScreen.id);
                reserveResizeScratch();
                // A link belongs to one display, so it is replaced after the screen changed. If
                // the new one cannot be created, the active flag stays off and updateResize paces
                // by the clock.
                if (isDisplayLinkActive) {
                    stopResizeDisplayLink();
                    startResizeDisplayLink();
                }
                handedOff = true;
            }
        }
    }
    // A new session already has its own neighbours and snap state, and the results of the old one
    // must not overwrite them.
    if (!handedOff) {
        // The session as a value with its coupled windows, snap state and constraint replaced; assigned in
        // place so that a frame reuses the session's storage.
        if (result.survivors && *result.survivors != resizeSession->coupledWindows)
            resizeSession->coupledWindows = *result.survivors;
        resizeSession->snapState = R.snapState;
        // Derived again from the surviving neighbours, so one that was dropped no longer limits
        // the movement.
        resizeSession->axisConstraint = axisConstraint(resizeSession->coupledWindows);
    }
    setResizeCursor();
}

// The single teardown, for a normal end as well as an aborted one. The link stops first so that no
// further frame is applied, and held neighbours are written before their frames are read back
// below. Session state is cleared only after everything that reads it.
void WindowManager::endResize() {
    stopResizeDisplayLink();
    if (!pendingCoupledFrames.empty()) flushPendingCoupledFrames();
    if (coupledPreviews().isActive()) coupledPreviews().hide();

    if (resizeSession && lastCommittedResizeFrame) {
        const AXElement window = resizeSession->target.window;
        recordFrame(window, *lastCommittedResizeFrame);
        for (const ResizeSession::CoupledWindow& c : resizeSession->coupledWindows) {
            // The neighbour's frame is read back instead of taken from the resolved one, since an
            // application may settle on a different size than it was asked for. One that cannot be
            // read or identified is not recorded.
            const auto position = readPosition(c.element);
            const auto size = readSizeAttribute(ax::kSize, c.element);
            if (!position || !size) continue;
            const auto identifier = windowIdentifier(c.element);
            if (!identifier) continue;
            recordPosition(*identifier, Rect(*position, *size), false);
        }
        // Runs while the session still exists, before the reset below.
        if (onResizedWindowSettled) onResizedWindowSettled(window, *lastCommittedResizeFrame);
    }

    restoreEnhancedUserInterface();

    resizeSession.reset();
    resizeDisplayScreen.reset();
    lastCommittedResizeFrame.reset();
    lastAXUpdateTime = 0;
    pendingMousePosition.reset();

    cursorManager().setCursor(CursorManager::CursorKind::arrow);
    if (isCouplingPreviewActive) refreshCouplingPreview();
}

}  // namespace qv
