// Writing a group's frame to its members, the settle window after our own writes, minimizing and
// maximizing a group as one, and where the windows go when a group is disbanded.

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/log.h"
#include "platform/shared/display_removal.h"
#include "foundation/rect_comparison.h"
#include "tabgroups/cascade_placement.h"
#include "tabgroups/tab_geometry.h"
#include "tabgroups/tab_group_manager.h"

namespace qv {

namespace {
// Keeps the windows of a group on one shared frame and moves them together. Operations that place
// a group set its frame, bar scale and display first, then write the content frame to each member
// and fire the change callback. Such writes open a settle period during which
// suppressGeometryDetach_ is set. Display changes are found by comparing the current screens with
// displaysSeen_, and disbanding takes its target frames from here.
const Logger& geometryLog() {
    static const Logger logger("window");
    return logger;
}
}  // namespace

void TabGroupManager::applyGroupFrame(const TabGroupRef& group) {
    if (!group) return;
    const Rect content = group->contentFrame();
    // The settle begins before the first write, so suppressGeometryDetach_ is already set when the
    // windows start to move.
    beginGeometrySettle();
    for (const TabMemberRef& m : group->members()) setAXFrame(s_.accessibility, m->element(), content);
}

void TabGroupManager::beginGeometrySettle() {
    suppressGeometryDetach_ = true;
    // The token ties the delayed block to this settle. If settle 4 starts while block 3 is
    // waiting, block 3 would see 4 and leave the flag alone.
    const int token = ++geometrySettleToken_;
    const LifetimeScope::Watch alive = scope_.watch();
    // Only the newest settle ends it: the one before would find itself superseded, so it goes now rather than
    // be kept and walked at each of the group's member changes.
    if (settleBlock_) settleBlock_->cancel();
    settleBlock_ = s_.runLoop.asyncAfter(kSettleDuration, [this, alive, token] {
        if (alive.expired()) return;
        if (geometrySettleToken_ == token) suppressGeometryDetach_ = false;
    });
}

void TabGroupManager::minimizeGroup(const TabGroupRef& group, TabYellowButtonBehavior behavior) {
    if (!isLive(group)) return;
    Accessibility& ax = s_.accessibility;
    if (behavior == TabYellowButtonBehavior::minimizeAndDisband) {
        // The list is copied because disbanding runs a callback, and the windows are minimized
        // only after they have left the group and received its frame.
        const std::vector<TabMemberRef> members = group->members();
        disbandGroup(group, TabDetachReason::userAction, TabDisbandPlacement::stayInPlace);
        for (const TabMemberRef& m : members) (void)ax.setAttributeValue(m->element(), ax::kMinimized, AXValue(true));
        return;
    }
    group->setGroupMinimized(true);
    for (const TabMemberRef& m : group->members())
        (void)ax.setAttributeValue(m->element(), ax::kMinimized, AXValue(true));
    geometryLog().info("TabGroup minimized id=%{public}s behavior=%{public}s", group->id().uuidString(),
                       rawValue(behavior));
    fireChanged(group);
}

// The index names the member that becomes active. Under keepGroupRestoreTogether the others are
// brought back too and all get the group's frame; under other behaviors only the active window is
// restored, by raiseActiveMember.
void TabGroupManager::restoreMinimizedGroup(const TabGroupRef& group, int index) {
    if (!group || !group->isGroupMinimized()) return;
    if (index < 0 || index >= group->memberCount()) return;
    group->setGroupMinimized(false);
    group->setActiveIndex(index);
    if (settings().yellowButtonBehavior == TabYellowButtonBehavior::keepGroupRestoreTogether) {
        const AXElement restored = group->members()[static_cast<size_t>(index)]->element();
        for (const TabMemberRef& m : group->members())
            if (m->element() != restored)
                (void)s_.accessibility.setAttributeValue(m->element(), ax::kMinimized, AXValue(false));
        applyGroupFrame(group);
    }
    raiseActiveMember(group);
    fireChanged(group);
}

// The saved frame is the toggle's state: if there is one, the group goes back to it, otherwise the
// group fills the visible frame of its screen less the outer gap.
void TabGroupManager::toggleMaximizeGroup(const TabGroupRef& group) {
    if (!isLive(group)) return;
    const std::vector<ScreenRef> all = screens();
    const ScreenRef main = s_.screens.mainScreen();
    if (const std::optional<Rect> saved = group->savedPreMaximizeFrame()) {
        const uint32_t display = tabgeo::screenDisplayIDForFrame(*saved, all, main).value_or(group->displayID());
        group->setSavedPreMaximizeFrame(std::nullopt);
        placeFrame(group, *saved);
        group->setDisplayID(display);
        applyGroupFrame(group);
        fireChanged(group);
        return;
    }
    const ScreenRef screen = tabgeo::screenForFrame(group->frame(), all, main);
    if (!screen) return;
    const Rect v = ScreenSpace::of(all).toAccessibility(ScreenRect(screen->visibleFrame)).rect;
    const Settings st = settings();
    const double inner = st.gaps.innerWithin(v);
    const double outer = st.gaps.outerWithin(v);
    Rect target = v;
    if (inner > 0 || outer > 0) {
        // On a visible frame of 1000 by 800, an outer gap of 10 gives 980 by 780. A gap of 460
        // would leave a width of 80, which is raised to 100, but never beyond the visible frame
        // itself.
        double width = std::max(0.0, v.width() - 2 * outer), height = std::max(0.0, v.height() - 2 * outer);
        if (width < 100) width = std::min(100.0, v.width());
        if (height < 100) height = std::min(100.0, v.height());
        target = Rect(v.minX() + outer, v.minY() + outer, width, height);
    }
    // A group that already fills the target returns before anything is saved, since there is no
    // different frame to go back to.
    if (approximatelyEquals(group->frame(), target, kMaximizeTolerance)) return;
    const Rect old = group->frame();
    const uint32_t display = tabgeo::screenDisplayIDForFrame(target, all, main).value_or(group->displayID());
    group->setSavedPreMaximizeFrame(std::nullopt);
    placeFrame(group, target);
    group->setDisplayID(display);
    applyGroupFrame(group);
    fireChanged(group);
    // The old frame is stored only after the callback has run, and only if that callback did not
    // disband the group.
    if (isLive(group)) group->setSavedPreMaximizeFrame(old);
}

// Frame and bar scale change together because the scale is computed from the frame. No window is
// written here; callers follow with applyGroupFrame.
void TabGroupManager::placeFrame(const TabGroupRef& group, const Rect& outer) {
    group->setFrame(outer);
    group->setBarScale(barScaleFor(outer));
}

void TabGroupManager::adoptGroupFrame(const TabGroupRef& group, const Rect& outerFrame) {
    if (!group) return;
    const uint32_t display = displayIDForFrame(outerFrame).value_or(group->displayID());
    // A frame taken from outside ends the maximized state, so the next toggle maximizes again
    // instead of jumping back to an older frame.
    group->setSavedPreMaximizeFrame(std::nullopt);
    placeFrame(group, outerFrame);
    group->setDisplayID(display);
    applyGroupFrame(group);
    fireChanged(group);
}

void TabGroupManager::displaysChanged() {
    // Frames from before grouping are in the coordinates of the former display layout. Without
    // them, a later restoreOriginal disband cascades the windows instead.
    forgetPreGroupFrames();
    (void)gatherGroupsOfDisplaysGone();
}

bool TabGroupManager::gatherGroupsOfDisplaysGone() {
    // The new screen list replaces the old one at once, so a second call for the same display
    // change compares equal lists. That lets displaysChanged and followedPlacementFromDisplayGone
    // both call this, whichever comes first.
    const std::vector<ScreenRef> before = std::exchange(displaysSeen_, screens());
    const auto places = [](const std::vector<ScreenRef>& list) {
        const ScreenSpace space = ScreenSpace::of(list);
        std::vector<DisplayPlace> out;
        for (const ScreenRef& s : list)
            out.push_back({s->identity, space.toAccessibility(ScreenRect(s->frame)).rect,
                           space.toAccessibility(ScreenRect(s->visibleFrame)).rect});
        return out;
    };
    // The same rule as the system's for the windows, the group's frame taken as one window's: the members
    // then land where they would have on their own, and the bar with them.
    const std::vector<TabGroupRef> all = groups();
    std::vector<std::pair<uint32_t, Rect>> frames;
    // A group's index in the copied list stands in for the window number, and leads back to the
    // group when the results come in.
    for (size_t i = 0; i < all.size(); ++i) frames.emplace_back(static_cast<uint32_t>(i), all[i]->frame());
    bool gathered = false;
    for (const auto& [index, frame] : framesForDisplaysGone(places(before), places(displaysSeen_), frames)) {
        const TabGroupRef& group = all[index];
        // adoptGroupFrame fires a callback for each group, which may disband one further down the
        // list.
        if (!isLive(group)) continue;
        geometryLog().info("TabGroup gathered from a display that went away id=%{public}s frame=%{public}s",
                           group->id().uuidString(), describe(frame));
        adoptGroupFrame(group, frame);
        gathered = true;
    }
    return gathered;
}

// Returns false when the window does not carry the display-gone mark, leaving the move to the
// caller. Otherwise the move is handled here, and the result is true even if the group's frame did
// not change.
bool TabGroupManager::followedPlacementFromDisplayGone(const TabGroupRef& group, AXElement element,
                                                       const Rect& actual) {
    if (!readAXBool(s_.accessibility, element, ax::kPlacedFromDisplayGone)) return false;
    const Rect before = group->frame();
    (void)gatherGroupsOfDisplaysGone();
    // If gathering already moved the group, that frame stands. The group follows this one window
    // only when its frame is still what it was before the call.
    if (isLive(group) && group->frame() == before) followMember(group, actual);
    return true;
}

std::optional<uint32_t> TabGroupManager::displayIDForFrame(const Rect& frame) const {
    return tabgeo::displayIDForFrame(frame, screens());
}

std::unordered_map<uint32_t, size_t> TabGroupManager::windowStackOrder() const {
    std::unordered_map<uint32_t, size_t> order;
    const auto list = s_.windowServer.copyWindowList(
        windowlist::kOptionOnScreenOnly | windowlist::kOptionExcludeDesktopElements, windowlist::kNullWindowID);
    if (!list) return order;
    for (size_t i = 0; i < list->size(); ++i)
        if (const auto& number = (*list)[i].number) order[*number] = i;  // a number seen twice keeps the later one
    return order;
}

// The result runs parallel to the members, and the group's frame is the default for each. Under
// restoreOriginal, windows with a usable earlier frame return to it; the remaining ones are
// cascaded so that they do not cover each other exactly.
std::vector<Rect> TabGroupManager::disbandTargetFrames(const TabGroup& group, TabDisbandPlacement placement) {
    const size_t n = group.members().size();
    std::vector<Rect> frames(n, group.frame());
    if (placement == TabDisbandPlacement::stayInPlace || n < 2) return frames;
    const std::vector<ScreenRef> all = screens();
    const ScreenSpace space = ScreenSpace::of(all);
    std::vector<Rect> visibleFrames;
    for (const ScreenRef& s : all) visibleFrames.push_back(space.toAccessibility(ScreenRect(s->visibleFrame)).rect);
    const ScreenRef screen = tabgeo::screenForFrame(group.frame(), all, s_.screens.mainScreen());
    if (!screen) return frames;
    const Rect v = space.toAccessibility(ScreenRect(screen->visibleFrame)).rect;

    std::vector<size_t> cascade;
    for (size_t i = 0; i < n; ++i) {
        const TabMember& m = *group.members()[i];
        bool restored = false;
        const std::optional<Rect>& p = m.preGroupFrame();
        // The active window is not restored, so it stays with the cascade. The positive size also
        // keeps the area division below from dividing by zero.
        if (placement == TabDisbandPlacement::restoreOriginal && static_cast<int>(i) != group.activeIndex() && p &&
            p->width() > 0 && p->height() > 0) {
            for (const Rect& vf : visibleFrames) {
                const Rect inter = vf.intersection(*p);
                // At least 70 percent of the earlier frame must lie on one screen's visible frame.
                // An 800 by 600 frame with 600 by 600 visible has 0.75 and passes; with 400 by 600
                // visible it has 0.5 and the next screen is tried.
                if (inter.isNull() || tabgeo::area(inter) / tabgeo::area(*p) < 0.7) continue;
                // An earlier frame that overlaps the group's by more than 0.7 would nearly hide a
                // window left there, so that window joins the cascade.
                restored = tabgeo::overlapRatio(*p, group.frame()) <= 0.7;
                break;
            }
        }
        if (restored) frames[i] = *p;
        else cascade.push_back(i);
    }
    // A lone remaining window has nothing to be offset from and keeps the group's frame.
    if (cascade.size() < 2) return frames;

    const auto stack = windowStackOrder();
    // The key is the place in the window list, with -1 for the active window and the maximum for a
    // window not listed. Sorted from high to low, active A, B at 3, C at 7 and unlisted D become
    // D, C, B, A.
    auto key = [&](size_t i) -> long long {
        if (static_cast<int>(i) == group.activeIndex()) return -1;
        auto it = stack.find(group.members()[i]->id().windowID);
        return it == stack.end() ? std::numeric_limits<long long>::max() : static_cast<long long>(it->second);
    };
    std::stable_sort(cascade.begin(), cascade.end(), [&](size_t a, size_t b) { return key(a) > key(b); });
    const std::vector<Rect> steps = cascadeFrames(static_cast<int>(cascade.size()) - 1, group.frame(), v);
    // The first window in the sorted order keeps the group's frame and each later one takes the
    // next step. With D, C, B, A, D stays, C gets steps[0], B steps[1] and the active A steps[2].
    for (size_t k = 0; k < steps.size() && k + 1 < cascade.size(); ++k) frames[cascade[k + 1]] = steps[k];
    return frames;
}

}  // namespace qv
