/*
 * Tracks a single throw from its start to a commit or a cancel. A begin call captures the window,
 * the displays and the neighbour frames; each later pointer position is resolved against that
 * snapshot, and the outcome is stored in the current* members that the commit reads. Sticky mode
 * feeds the same update path from a repeating timer instead of caller events. Commit and cancel
 * both end in finishThrow, which clears the captured state and hides the overlay and the marker.
 * Updates, commits and cancels outside an active throw do nothing.
 */
#include "windows/throw_to_zone_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/rect_comparison.h"
#include "windows/throw_commit.h"
#include "windows/tile_action.h"
#include "windows/tile_overlay_manager.h"
#include "windows/tile_zone.h"
#include "windows/window_log.h"

namespace qv {

namespace throw_gaps {

Rect apply(const Rect& frame, const Rect& visible, double innerGap, double outerGap) {
    Rect r = tile_zone::applyGaps(frame, visible, innerGap, outerGap);
    // Without gaps the frame is returned as it is, with no sliding back.
    if (innerGap <= 0 && outerGap <= 0) return r;
    // The size floor keeps the inset origin and can reach past V's far edges; slide back inside.
    const Rect V = visible.standardized();
    // Example with V from 0 to 1000, a frame from 940 to 1000 and both gaps 10: the left edge
    // moves to 945, the 45 pt left over are raised to 60, and the right edge reaches 1005. The
    // origin slides back to 940. The outer max keeps a frame wider than V at V's left edge.
    if (r.maxX() > V.maxX()) r.origin.x = std::max(V.minX(), V.maxX() - r.width());
    if (r.maxY() > V.maxY()) r.origin.y = std::max(V.minY(), V.maxY() - r.height());
    return r;
}

}  // namespace throw_gaps

namespace {

// The tile zone of an inner-ring half or quarter, the throws whose frame can be adaptive.
std::optional<TileZone> adaptiveZone(ShortcutAction action) {
    // Full screen is excluded explicitly, so it is committed as an action through onCommit and not
    // as a direct frame.
    if (action == ShortcutAction::tileFullScreen) return std::nullopt;
    return tileZoneForAction(action);
}

// The zero rectangle stands for "no frame" in the preview and commit members.
bool isZeroRect(const Rect& r) { return r == Rect::zero(); }

}  // namespace

// The parameter has been moved from by the time marker_ is built, so marker_ must read services_.
// That works because services_ is declared before marker_.
ThrowToZoneManager::ThrowToZoneManager(Services services)
    : services_(std::move(services)), marker_(services_.panels, services_.runLoop, services_.appearanceMode) {}

ThrowToZoneManager::~ThrowToZoneManager() {
    if (stickyCursorTimer_) stickyCursorTimer_->invalidate();
}

// The height about which y is flipped between screen coordinates (y up) and accessibility
// coordinates (y down). It is read anew on each call, not cached with the throw.
double ThrowToZoneManager::primaryMaxY() const {
    const std::optional<Rect> primary = services_.screens.primaryFrame();
    return primary ? primary->maxY() : 0;
}

// ---- begin, update ---------------------------------------------------------------------------------

void ThrowToZoneManager::beginThrow(Point point, const WindowContext& context, const ScreenRef& screen,
                                    std::vector<Rect> neighborFrames) {
    isActive_ = true;
    origin_ = point;
    windowContext_ = context;
    throwAppIcon_.reset();
    if (context.pid != 0 && services_.workspace)
        if (const auto app = services_.workspace->application(context.pid)) throwAppIcon_ = app->icon();
    // May be null. Then the visible frame is zero and no current descriptor is found, which rules
    // out a cross-display result, and commitThrow cancels.
    targetScreen_ = screen;
    currentAction_.reset();
    currentCrossDisplay_.reset();
    cachedNeighborFrames_ = std::move(neighborFrames);
    currentPreviewFrame_ = currentCommitFrame_ = Rect::zero();
    currentIsInnerTier1_ = false;

    const ScreenSpace space(primaryMaxY());
    screenFrameAX_ = screen ? space.toAccessibility(ScreenRect(screen->visibleFrame)).rect : Rect::zero();
    // A window without a readable frame gets the zero rectangle, for which the resolver skips the
    // cross-display tier.
    windowFrameAX_ = context.frame().value_or(Rect::zero());

    allScreenDescriptors_.clear();
    currentScreenDescriptor_.reset();
    for (const ScreenRef& s : services_.screens.screens()) {
        allScreenDescriptors_.push_back({s, space.toAccessibility(ScreenRect(s->frame)).rect,
                                         space.toAccessibility(ScreenRect(s->visibleFrame)).rect});
        // An index and not a pointer, because later push_back calls may reallocate the vector.
        if (!currentScreenDescriptor_ && screen && s == screen)
            currentScreenDescriptor_ = allScreenDescriptors_.size() - 1;
    }

    marker_.show(point, space);
    windowLog().debug("Throw to Zone: begin at (%f, %f)", point.x, point.y);
}

void ThrowToZoneManager::updateThrow(Point point) {
    if (!isActive_) return;
    const double dx = point.x - origin_.x, dy = point.y - origin_.y;
    const ThrowSettings settings = services_.settings ? services_.settings() : ThrowSettings{};

    // The border belongs to the dead zone: an offset of (0, 8) still shows nothing, (6, 6) at
    // about 8.5 pt resolves. Returning here clears the earlier result, so a release near the
    // origin cancels.
    if (std::hypot(dx, dy) <= kDeadZone) {
        // Sampled before the resets below, so that the overlay is hidden once on entering the dead
        // zone and not on every event inside it.
        const bool nothingShown = !currentAction_ && !currentCrossDisplay_ && isZeroRect(currentPreviewFrame_);
        currentAction_.reset();
        currentCrossDisplay_.reset();
        currentPreviewFrame_ = currentCommitFrame_ = Rect::zero();
        currentIsInnerTier1_ = false;
        if (!nothingShown) services_.overlay.hide();
        marker_.bringToFront();
        return;
    }

    const ThrowZoneResolver::ScreenDescriptor* current =
        currentScreenDescriptor_ ? &allScreenDescriptors_[*currentScreenDescriptor_] : nullptr;
    const ThrowZoneResolver::ResolvedThrow result = ThrowZoneResolver::resolve(
        dx, dy, screenFrameAX_, current, allScreenDescriptors_, windowFrameAX_, settings.almostMaximize);
    const Rect frame = commitFrame(result);

    bool changed = false;
    if (result.tier == 3) {
        // Tier 3 carries no action, so a change is told by the display and the ungapped frame on
        // it.
        changed = !(currentCrossDisplay_ && currentCrossDisplay_->screen == result.targetScreen &&
                    result.crossDisplayFrame && currentCrossDisplay_->frame == *result.crossDisplayFrame);
    } else {
        changed = result.action != currentAction_ || currentCrossDisplay_.has_value();
    }
    // The ring follows the pointer even where both rings give the same frame and nothing is shown anew.
    currentIsInnerTier1_ = result.isInnerTier1;
    // Both tests are needed. Crossing 75 pt keeps the action but can swap an adaptive frame for a
    // plain one, which only the frame test notices; two actions with nearly equal frames differ
    // only in `changed`, and without it the old action would be committed.
    if (!changed && approximatelyEquals(frame, currentPreviewFrame_, kPreviewTolerance)) return;

    currentAction_ = result.action;
    currentPreviewFrame_ = currentCommitFrame_ = frame;
    // Stores the resolver's ungapped frame, the one onCrossDisplayCommit receives, while the
    // overlay shows the gapped one.
    if (result.tier == 3 && result.crossDisplayFrame)
        currentCrossDisplay_ = CrossDisplay{result.targetScreen, *result.crossDisplayFrame};
    else currentCrossDisplay_.reset();

    services_.overlay.showFrame(throwAppIcon_, ScreenSpace(primaryMaxY()).toScreen(AXRect(frame)).rect);
    marker_.bringToFront();
}

Rect ThrowToZoneManager::commitFrame(const ThrowZoneResolver::ResolvedThrow& result) const {
    // The gaps as tiles hold them on the display the frame lands on: what the commit writes.
    const ThrowSettings settings = services_.settings ? services_.settings() : ThrowSettings{};

    // Adaptive frames need the inner part of the ring, the setting and at least one neighbour
    // frame. If one is lacking, or the action has no zone, the plain gapped frame below is used.
    if (result.tier == 1 && result.isInnerTier1 && settings.adaptiveTilingEnabled && result.action &&
        !cachedNeighborFrames_.empty()) {
        if (const auto zone = adaptiveZone(*result.action))
            return tile_zone::adaptiveFrame(*zone, cachedNeighborFrames_, screenFrameAX_,
                                            tile_zone::kAdaptiveAnchorTolerance, tile_zone::kAdaptiveMinimumOverlap,
                                            settings.gaps.innerWithin(screenFrameAX_),
                                            settings.gaps.outerWithin(screenFrameAX_));
    }
    // A frame on another display is gapped against that display, where it will land.
    Rect visible = screenFrameAX_;
    if (result.tier == 3 && result.targetScreen) {
        for (const auto& d : allScreenDescriptors_)
            if (d.screen == result.targetScreen) {
                visible = d.visibleAX;
                break;
            }
    }
    return gappedThrowFrame(result.previewFrame, visible, settings.gaps);
}

// ---- commit, cancel --------------------------------------------------------------------------------

void ThrowToZoneManager::commitThrow() {
    if (!isActive_) return;
    if (!windowContext_) {
        cancelThrow();
        return;
    }
    // Copied, as are the values below, because finishThrow resets the members before the callback
    // gets them.
    const WindowContext context = *windowContext_;
    // Tested before the action, which is empty for a cross-display result and would lead to a
    // cancel.
    if (currentCrossDisplay_) {
        const CrossDisplay target = *currentCrossDisplay_;
        // Finishing comes before the callback in each branch: the overlay is already told to hide,
        // and a callback that begins a new throw does not have it wiped afterwards.
        finishThrow();
        if (onCrossDisplayCommit) onCrossDisplayCommit(context, target.screen, target.frame);
        windowLog().debug("Throw to Zone: cross-display committed to %s",
                          target.screen ? target.screen->localizedName : std::string());
        return;
    }
    if (!currentAction_ || !targetScreen_) {
        cancelThrow();
        return;
    }
    const ShortcutAction action = *currentAction_;
    const ScreenRef screen = targetScreen_;
    const Rect frame = currentCommitFrame_;
    const bool inner = currentIsInnerTier1_;
    // Holds for both parts of the inner ring and whether or not adaptive tiling is on, so a half
    // or quarter lands on the previewed frame. A zero frame falls through to the plain action.
    if (adaptiveZone(action) && !isZeroRect(frame)) {
        finishThrow();
        if (onDirectFrameCommit) onDirectFrameCommit(context, screen, frame);
        windowLog().debug("Throw to Zone: committed %s (%s tier 1, direct frame)", rawValue(action),
                          inner ? "inner" : "outer");
        return;
    }
    finishThrow();
    if (onCommit) onCommit(action, context, screen);
    windowLog().debug("Throw to Zone: committed %s", rawValue(action));
}

// Shared end of commit and cancel; it calls none of the callbacks. The descriptor index is reset
// together with the vector it points into. origin_ and the two accessibility frames keep their old
// values until the next beginThrow.
void ThrowToZoneManager::finishThrow() {
    isActive_ = false;
    currentAction_.reset();
    currentCrossDisplay_.reset();
    windowContext_.reset();
    throwAppIcon_.reset();
    targetScreen_.reset();
    currentScreenDescriptor_.reset();
    allScreenDescriptors_.clear();
    cachedNeighborFrames_.clear();
    currentPreviewFrame_ = currentCommitFrame_ = Rect::zero();
    currentIsInnerTier1_ = false;
    if (stickyCursorTimer_) stickyCursorTimer_->invalidate();
    stickyCursorTimer_.reset();
    isStickyMode_ = false;
    services_.overlay.hide();
    marker_.hide();
}

void ThrowToZoneManager::cancelThrow() {
    if (!isActive_) return;
    finishThrow();
    windowLog().debug("Throw to Zone: cancelled");
}

// ---- sticky mode -----------------------------------------------------------------------------------

void ThrowToZoneManager::startStickyMode(Point point, const WindowContext& context, const ScreenRef& screen,
                                         std::vector<Rect> neighborFrames) {
    // Runs first, since a tick does nothing unless the throw is active and sticky.
    beginThrow(point, context, screen, std::move(neighborFrames));
    isStickyMode_ = true;
    // A repeated start must stop the earlier timer, or its ticks would go on beside the new ones.
    if (stickyCursorTimer_) stickyCursorTimer_->invalidate();
    stickyCursorTimer_ = services_.runLoop.scheduleRepeating(kStickyInterval, RunLoopMode::Common,
                                                             scope_.bind([this] { stickyTick(); }));
    windowLog().debug("Throw to Zone: sticky mode started at (%f, %f)", point.x, point.y);
}

void ThrowToZoneManager::stickyTick() {
    if (!isActive_ || !isStickyMode_) return;
    const Point p = services_.screens.mouseLocation();
    // The mouse location has y growing upwards. With a primary maxY of 900, a mouse y of 700
    // becomes 200 from the top, comparable with origin_.
    updateThrow(Point{p.x, primaryMaxY() - p.y});
}

void ThrowToZoneManager::confirmStickyThrow(Point point) {
    if (!isActive_ || !isStickyMode_) return;
    // The same inclusive limit as in updateThrow: a click that has not left the origin means
    // cancel.
    if (std::hypot(point.x - origin_.x, point.y - origin_.y) <= kDeadZone) {
        cancelStickyMode();
        return;
    }
    // The last tick may lag behind the click, so the result is resolved once more at the clicked
    // point before it is committed.
    updateThrow(point);
    if (stickyCursorTimer_) stickyCursorTimer_->invalidate();
    stickyCursorTimer_.reset();
    isStickyMode_ = false;
    commitThrow();
}

// Also ends an active throw that is not sticky, since either flag is enough to pass the guard.
void ThrowToZoneManager::cancelStickyMode() {
    if (!isActive_ && !isStickyMode_) return;
    if (stickyCursorTimer_) stickyCursorTimer_->invalidate();
    stickyCursorTimer_.reset();
    isStickyMode_ = false;
    cancelThrow();
    windowLog().debug("Throw to Zone: sticky mode cancelled");
}

}  // namespace qv
