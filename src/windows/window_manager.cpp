/*
 * Turns user actions into frames written to other applications' windows. A typical action resolves
 * its window and screen in openAction, has window_plans compute a target frame, and hands it to
 * applyFrame, which writes it and records it in memory_. That shared memory is what lets maximize
 * toggle back and restorePosition step back. Live drags run inside move_ and resize_; the
 * constructor ties their callbacks to the outside hooks and to the coupling preview, and beginMove
 * and beginResize end a running gesture before starting another. A display change drops the
 * remembered frames.
 */
#include "windows/window_manager.h"

#include <algorithm>
#include <utility>

#include "foundation/rect_comparison.h"
#include "windows/window_log.h"

namespace qv {

// Members initialise in the order the header declares them, so memory_ and overlays_, which this
// list does not name, already exist when move_ and resize_ receive them. Moving those declarations
// below the drags would hand out unbuilt objects. The settings lambdas go through settings() on
// each call, so the parts get current values rather than a copy taken here.
WindowManager::WindowManager(Accessibility& accessibility, WindowServer& windowServer, Screens& screens,
                             Workspace& workspace, RunLoop& runLoop, SettingsSource settings)
    : runLoop_(runLoop), settingsSource_(std::move(settings)), access_(accessibility, windowServer, screens, workspace),
      enhancedUI_(accessibility), move_(access_, memory_, runLoop, overlays_, enhancedUI_),
      resize_(access_, memory_, runLoop, overlays_, enhancedUI_, [this] { return this->settings(); }),
      coupling_(access_, runLoop, overlays_, [this] { return this->settings(); }),
      bulk_(access_, [this] { return this->settings(); }) {
    move_.barLimitOf = [this](AXElement window) { return tabBarLimitOf(window); };
    resize_.barLimitOf = [this](AXElement window) { return tabBarLimitOf(window); };
    // A move that ended in a tile skips the settled hook, since the window went to a zone rather
    // than being dropped freely. The overlap hook runs in both cases, and after the settled one.
    // Hooks are tested at call time, so the shell may set them after construction or leave them
    // empty.
    move_.onEnded = [this](AXElement window, const Rect& frame, bool tiled) {
        if (!tiled && onMovedWindowSettled) onMovedWindowSettled(window, frame);
        if (autoTabIfOverlapping) autoTabIfOverlapping(window, frame);
    };
    resize_.onSettled = [this](AXElement window, const Rect& frame) {
        if (onResizedWindowSettled) onResizedWindowSettled(window, frame);
    };
    move_.onFinished = [this](bool moved) { afterDrag(moved); };
    resize_.onFinished = [this](bool resized) { afterDrag(resized); };
    // Lets the preview ask about both gestures without knowing either drag object; in return, both
    // drags take their window list from the preview.
    coupling_.isDragRunning = [this] { return move_.isRunning() || resize_.isRunning(); };
    move_.listedWindows = [this] { return coupling_.currentWindows(); };
    resize_.listedWindows = [this] { return coupling_.currentWindows(); };
}

WindowManager::~WindowManager() = default;

// Without a source, each call yields default settings, so callers need no check of their own.
WindowManager::Settings WindowManager::settings() const { return settingsSource_ ? settingsSource_() : Settings{}; }

// ----- display reconfiguration

void WindowManager::handleDisplayReconfiguration() {
    // The remembered frames go first, so the hook below already runs against an empty memory. The
    // returned flag serves only the log line.
    const bool hadState = memory_.forgetAll();
    if (onDisplaysChanged) onDisplaysChanged();
    // isMoveRunning() is false while a resize runs, so the move hears of the change only when it
    // is the sole gesture.
    if (isMoveRunning()) move_.displaysChanged();
    coupling_.forgetWindows();
    access_.displaysChanged();
    windowLog().debug("Display reconfigured — frame-dependent state %s.", hadState ? "cleared" : "was already empty");
}

// ----- the opening and the apply of the single-window actions

std::optional<WindowManager::ActionTarget> WindowManager::openAction(const std::optional<WindowContext>& given,
                                                                     Point point,
                                                                     const std::function<void()>& ifNoFrame) {
    // A missing window and a window without a frame end the same way: ifNoFrame runs and nothing
    // is returned. A missing screen also returns nothing, but without that callback, so a caller's
    // log line speaks of the window alone.
    const auto context = access_.contextOrWindowAt(given, point);
    const auto frame = context ? context->frame() : std::nullopt;
    if (!frame) {
        if (ifNoFrame) ifNoFrame();
        return std::nullopt;
    }
    const ScreenRef screen = access_.screenForWindow(*frame, point);
    if (!screen) return std::nullopt;
    // The empty braces hold the place of axVisible, which is filled from visible just below. The
    // display descriptor can be empty even when a screen was found, so actions that need its id or
    // visible frame must test it before use.
    ActionTarget target{
        *context, *frame, screen, ScreenRect(screen->visibleFrame), {}, access_.screenDescriptor(screen)};
    target.axVisible = access_.accessibilityRect(target.visible);
    return target;
}

std::optional<WindowManager::ActionTarget> WindowManager::openAction(const WindowContext& context,
                                                                     const std::function<void()>& ifNoFrame) {
    // The frame is read here for its origin, which then serves as the fallback point for choosing
    // a screen. A context without a frame is reported and dropped before the other overload runs,
    // so the callback is not called twice.
    const auto frame = context.frame();
    if (!frame) {
        if (ifNoFrame) ifNoFrame();
        return std::nullopt;
    }
    return openAction(std::optional<WindowContext>(context), frame->origin, ifNoFrame);
}

// The identifier parameter spares a second lookup when the caller already has one. The planned
// frame enters the history whether or not the write succeeded, and a window that cannot be
// identified gets no entry. Callers that must keep the history unchanged on failure cannot use
// this path; restorePosition writes for itself.
bool WindowManager::applyFrame(const WindowContext& context, const FramePlan& plan, const char* name,
                               std::optional<WindowIdentifier> identifier) {
    const AXElement window = context.element;
    const Rect& T = plan.frame;
    const WindowAccess::FrameWrite result = access_.writeFrame(window, T, plan.order);
    const AXError positionError = result.position, sizeError = result.size;
    const bool written = positionError == ax::kSuccess && sizeError == ax::kSuccess;
    if (!written && plan.examinesWrites) {
        // A position-only plan logs just the position code, as the size is not part of it.
        if (plan.order == WriteOrder::positionOnly)
            windowLog().error("%s write failed with AXError %d.", name, positionError);
        else
            windowLog().error("%s write failed with position AXError %d and size AXError %d.", name, positionError,
                              sizeError);
    }
    if (!identifier) identifier = access_.windowIdentifier(window);
    if (identifier) memory_.recordPosition(*identifier, T, false);
    return written;
}

void WindowManager::recordFrame(AXElement element, const Rect& frame) {
    const auto identifier = access_.windowIdentifier(element);
    if (!identifier) return;
    memory_.recordPosition(*identifier, frame, false);
}

// ----- centre, maximize, almost maximize, custom resize

void WindowManager::centerWindow(const std::optional<WindowContext>& context, Point point) {
    const auto t = openAction(context, point, [&] {
        windowLog().debug("Center ignored because no window was found at (%f, %f).", point.x, point.y);
    });
    if (!t) return;
    // Only the position is written, so the window keeps its size; the whole centred frame still
    // goes into the history.
    const AXRect frame = window_plans::centered(AXRect(t->frame), t->visible, access_.screenSpace());
    applyFrame(t->context, {frame.rect, WriteOrder::positionOnly}, "Center");
}

// Restores only if the window still sits where the last maximize put it. Say a window at 800x600
// is maximized on display 1: the session keeps the 800x600 frame, the display id and the maximized
// frame. A second call finds the frame unchanged within the tolerance and puts 800x600 back. Had
// the user dragged or resized it in between, the comparison fails, and it is maximized again with
// its newer frame as the one to return to.
void WindowManager::toggleMaximize(const std::optional<WindowContext>& context, Point point) {
    const auto target = access_.contextOrWindowAt(context, point);
    if (!target || !target->frame()) {
        windowLog().debug("Maximize/restore ignored because no window was found at (%f, %f).", point.x, point.y);
        return;
    }
    // Sessions are keyed by identifier, so a window without one is refused outright: it could be
    // maximized but never restored.
    const auto identifier = access_.windowIdentifier(target->element);
    if (!identifier) {
        windowLog().error("Maximize/restore could not identify the target window.");
        return;
    }
    const auto t = openAction(target, point);
    if (!t || !t->display) return;
    const uint32_t d = t->display->id;

    const auto session = memory_.maximizeSession(*identifier);
    const bool restore = session && session->displayID == d &&
                         approximatelyEquals(session->maximizedFrame, t->frame, WindowMemory::kSameFrameTolerance);
    // Both outcomes make the old session and tile state stale, so they are dropped before either
    // branch. Maximizing then starts a new session; restoring leaves none, which makes the next
    // toggle maximize.
    memory_.endMaximizeSession(*identifier);
    memory_.forgetTile(*identifier);

    if (restore) {
        applyFrame(t->context, {session->restoreFrame, WriteOrder::positionThenSize}, "Restore", identifier);
        windowLog().debug("Restored window %u on display %u.", identifier->windowID, d);
        return;
    }
    const AXRect M = window_plans::maximized(t->visible, access_.screenSpace(), settings());
    // The session takes t->frame, read before the write below, as the frame to return to.
    memory_.beginMaximizeSession(*identifier, MaximizeSession{t->frame, d, M.rect});
    applyFrame(t->context, {M.rect, WriteOrder::positionThenSize}, "Maximize", identifier);
    windowLog().debug("Maximized window %u on display %u.", identifier->windowID, d);
}

void WindowManager::almostMaximize(const std::optional<WindowContext>& context, Point point) {
    const auto t = openAction(context, point);
    if (!t) return;
    const AXRect frame = window_plans::almostMaximized(t->visible, access_.screenSpace(), settings());
    applyFrame(t->context, {frame.rect, WriteOrder::positionThenSize}, "Almost maximize");
}

void WindowManager::customResize(const std::optional<WindowContext>& context, Point point) {
    const auto t = openAction(context, point);
    if (!t) return;
    const AXRect frame = window_plans::customResized(AXRect(t->frame), t->visible, access_.screenSpace(), settings());
    // Shrunk first, so that the application does not refuse a position that would push it off screen.
    applyFrame(t->context, {frame.rect, WriteOrder::sizeThenPosition}, "Custom resize");
}

// ----- size and move steps, extended tiles

void WindowManager::resizeStep(const WindowContext& context, bool larger) {
    const auto t = openAction(context);
    if (!t) return;
    // The same planner serves both directions; larger selects which, and also the name used for
    // logging.
    const AXRect frame = window_plans::sizeStep(AXRect(t->frame), t->visible, access_.screenSpace(), larger);
    applyFrame(t->context, {frame.rect, WriteOrder::positionThenSize, false}, larger ? "Make larger" : "Make smaller");
}

void WindowManager::moveWindowStep(ShortcutAction action, const WindowContext& context) {
    const auto t = openAction(context, [] { windowLog().debug("Move window ignored — no origin/size."); });
    if (!t || !t->display) return;
    // The planner answers nothing for an action it has no step for, and the call then ends without
    // a write. The descriptor's visible frame is already in accessibility coordinates, like the
    // window's frame.
    const auto frame = window_plans::moveStep(action, AXRect(t->frame), AXRect(t->display->visibleFrame));
    if (!frame) return;
    applyFrame(t->context, {frame->rect, WriteOrder::positionOnly, false}, "Move window");
    windowLog().debug("Moved window '%s' to (%f, %f).", rawValue(action), frame->rect.origin.x, frame->rect.origin.y);
}

// Computes the same plan as applyTileAction but writes nothing, so a caller can learn the frame
// without moving the window.
std::optional<Rect> WindowManager::tileActionFrame(ShortcutAction action, const Rect& frame, const Rect& visible) {
    const auto T = window_plans::extendedTile(action, AXRect(frame), AXRect(visible), settings());
    if (!T) return std::nullopt;
    return T->rect;
}

void WindowManager::applyTileAction(ShortcutAction action, const WindowContext& context) {
    const auto t = openAction(
        context, [&] { windowLog().debug("Extended tile action '%s' ignored — no origin/size.", rawValue(action)); });
    if (!t || !t->display) return;
    const auto T = window_plans::extendedTile(action, AXRect(t->frame), AXRect(t->display->visibleFrame), settings());
    // An action that is no extended tile ends here, before any write or history entry.
    if (!T) {
        windowLog().debug("applyTileAction called with unhandled action '%s'.", rawValue(action));
        return;
    }
    applyFrame(t->context, {T->rect, WriteOrder::positionThenSize, false}, "Extended tile");
    windowLog().debug("Applied extended tile '%s'.", rawValue(action));
}

// ----- moves between displays

std::optional<Rect> WindowManager::frameOnAdjacentDisplay(const Rect& frame, bool previous) {
    // With fewer than two screens there is no neighbour to move to. The source screen is looked up
    // from the frame, with the standardized origin as the fallback point, so a negative width or
    // height does not shift that point to another corner.
    const auto screens = access_.screens().screens();
    if (screens.size() < 2) return std::nullopt;
    const ScreenRef source = access_.screenForWindow(frame, frame.standardized().origin);
    const auto T = window_plans::onAdjacentDisplay(AXRect(frame), source, screens, ScreenSpace::of(screens), previous);
    if (!T) return std::nullopt;
    return T->rect;
}

void WindowManager::moveToDisplay(bool previous, const WindowContext& context) {
    const auto frame = context.frame();
    const auto target = frame ? frameOnAdjacentDisplay(*frame, previous) : std::nullopt;
    if (!target) {
        windowLog().debug("moveToDisplay skipped — single display or no window geometry.");
        return;
    }
    applyFrame(context, {*target, WriteOrder::positionThenSize, false}, "Move to display");
    // Raise, focus and activation follow the write, so the window comes to the front at its new
    // place. Activation is skipped for an application that has quit or is no longer known.
    access_.accessibility().performAction(context.element, ax::kActionRaise);
    access_.accessibility().setAttributeValue(context.element, ax::kFocused, AXValue(true));
    if (const auto app = access_.workspace().application(context.pid); app && !app->isTerminated)
        access_.workspace().activate(context.pid);
    // The session describes the display the window left. Without it, the next toggle maximizes on
    // the new display and remembers the frame given here.
    if (const auto identifier = access_.windowIdentifier(context.element)) memory_.endMaximizeSession(*identifier);
    windowLog().debug("Window moved to %s display.", previous ? "previous" : "next");
}

// ----- restore position

void WindowManager::restorePosition(const WindowContext& context) {
    const auto identifier = access_.windowIdentifier(context.element);
    if (!identifier) {
        windowLog().debug("restorePosition ignored — could not identify window.");
        return;
    }
    const auto current = context.frame();
    if (!current) {
        windowLog().debug("restorePosition ignored — no origin/size for context.");
        return;
    }
    // The current frame is passed along so that the memory can choose a target relative to where
    // the window is now.
    const auto target = memory_.restoreTarget(*identifier, *current);
    if (!target) return;
    const AXElement window = context.element;
    // Written directly, not through applyFrame, which would record the restored frame as a new
    // history entry. The history changes only through restored(), after both writes succeeded.
    const WindowAccess::FrameWrite result = access_.writeFrame(window, target->frame);
    if (!result.succeeded()) {
        // The history keeps both frames, so that the next restore tries again.
        windowLog().error("Restore write failed with position AXError %d and size AXError %d.", result.position,
                          result.size);
        return;
    }
    memory_.restored(*identifier, *target);
    windowLog().debug("Restored window %u to previous Quorvane frame.", identifier->windowID);
}

// ----- the live drags

TabBarLimit WindowManager::tabBarLimit(const TabGroupGeometry& group) {
    // Takes the frame in accessibility coordinates, where y grows downwards and minY is the top.
    // For a frame at (100, 50) sized 800x600 with a bar of 30, a top bar gives the limit y = 80, a
    // bottom bar y = 620, a left bar x = 130 and a right bar x = 870. The clamp to zero keeps a
    // bar thicker than the frame from producing a negative size.
    const Rect f = group.frame.standardized();
    const double t = group.barThickness;
    Rect content = f;
    switch (group.barPosition) {
        case TabBarPosition::top:
            content = Rect(f.minX(), f.minY() + t, f.width(), std::max(0.0, f.height() - t));
            break;
        case TabBarPosition::bottom:
            content = Rect(f.minX(), f.minY(), f.width(), std::max(0.0, f.height() - t));
            break;
        case TabBarPosition::left:
            content = Rect(f.minX() + t, f.minY(), std::max(0.0, f.width() - t), f.height());
            break;
        case TabBarPosition::right: content = Rect(f.minX(), f.minY(), std::max(0.0, f.width() - t), f.height()); break;
    }
    switch (group.barPosition) {
        case TabBarPosition::top: return {ResizeEdge::top, content.minY()};
        case TabBarPosition::bottom: return {ResizeEdge::bottom, content.maxY()};
        case TabBarPosition::left: return {ResizeEdge::left, content.minX()};
        case TabBarPosition::right: return {ResizeEdge::right, content.maxX()};
    }
    // Reached only for a value outside the four named positions; content is then still the whole
    // frame, so the limit is its top edge.
    return {ResizeEdge::top, content.minY()};
}

// Nothing means the drag has no bar to respect: the hook is unset, the window has no identity, or
// it is in no group.
std::optional<TabBarLimit> WindowManager::tabBarLimitOf(AXElement window) {
    if (!tabGroupOfWindow) return std::nullopt;
    const auto identifier = access_.windowIdentifier(window);
    if (!identifier) return std::nullopt;
    const auto group = tabGroupOfWindow(*identifier);
    if (!group) return std::nullopt;
    return tabBarLimit(*group);
}

void WindowManager::endRunningGesture() {
    // A press that starts a gesture while another one runs (its release was lost) ends the running one
    // first: its display link stops, held frames are written, the application it switched the enhanced
    // interface off for gets it back and its frame is recorded, before the new one remembers anything.
    if (resize_.isRunning()) resize_.end();
    if (move_.isRunning()) move_.end();
}

void WindowManager::afterDrag(bool framesChanged) {
    // Touches the preview only while it is showing; the flag tells it whether the drag changed
    // frames.
    if (coupling_.isActive()) coupling_.refresh(framesChanged);
}

void WindowManager::beginMove(const std::optional<WindowContext>& context, Point point) {
    endRunningGesture();
    // Comes after the running gesture has ended, because that end may refresh the lines through
    // afterDrag.
    if (coupling_.isActive()) overlays_.lines().hideImmediately();
    // The move gets the settings as they are at this press, whereas the resize reads them through
    // the source it was built with.
    move_.begin(context, point, settings());
}

void WindowManager::beginResize(Point point, const std::optional<WindowContext>& context) {
    endRunningGesture();
    resize_.begin(point, context);
}

}  // namespace qv
