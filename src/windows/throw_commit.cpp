#include "windows/throw_commit.h"

#include "windows/throw_to_zone_manager.h"
#include "windows/throw_zone_resolver.h"

namespace qv {

namespace {

bool sameDisplay(const ScreenRef& a, const ScreenRef& b) {
    if (!a || !b) return false;
    if (a == b) return true;
    return a->identity != 0 && a->identity == b->identity;
}

}  // namespace

Rect gappedThrowFrame(const Rect& frame, const Rect& visible, const WindowGaps& gaps) {
    return throw_gaps::apply(frame, visible, gaps.innerWithin(visible), gaps.outerWithin(visible));
}

ThrowCommitPlan planThrowCommit(const ThrowCommitInput& input) {
    if (const auto* zone = std::get_if<ZoneThrow>(&input.result)) {
        // A zone is placed on the window's own display. A window thrown from a display it mostly lies off
        // would land somewhere other than the preview: it takes the zone's frame on the target instead.
        if (!zone->target || !zone->windowScreen || sameDisplay(zone->target, zone->windowScreen) ||
            !input.landingVisible)
            return {zone->action, std::nullopt};
        const Rect& visible = *input.landingVisible;
        return {std::nullopt,
                gappedThrowFrame(ThrowZoneResolver::frameForAction(visible, zone->action, input.almostMaximize),
                                 visible, input.gaps)};
    }
    if (const auto* display = std::get_if<DisplayThrow>(&input.result)) {
        if (!input.landingVisible) return {std::nullopt, display->frame};
        return {std::nullopt, gappedThrowFrame(display->frame, *input.landingVisible, input.gaps)};
    }
    return {std::nullopt, std::get<DirectFrameThrow>(input.result).frame};
}

}  // namespace qv
