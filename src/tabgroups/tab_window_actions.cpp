/*
 * Carries out the user's tab commands and the automatic grouping of overlapping windows. The entry
 * points start from a window, resolve its identifier and group, work out a frame, and hand the
 * change to `groups_`, which owns the groups. `groupTileStates_` is shared between manual grouping
 * and tiling: it holds the zone and frame last applied to a group, so a later command can tell
 * whether the group still sits there. Groups are looked up again by ID after members are added,
 * because the earlier reference may no longer be the current one.
 */
#include "tabgroups/tab_window_actions.h"

#include <algorithm>
#include <limits>

#include "platform/log.h"
#include "foundation/rect_comparison.h"
#include "tabgroups/cascade_placement.h"
#include "tabgroups/tab_geometry.h"
#include "windows/tile_action.h"
#include "windows/tile_zone.h"
#include "windows/window_gaps.h"

namespace qv {

namespace {

const Logger& actionsLog() {
    static const Logger logger("window");
    return logger;
}

// The two `rfind(prefix, 0) == 0` tests match only at the start of the ID, so they cover whole
// families of web app IDs, while the set needs an exact match.
bool isExcludedByDefault(const std::string& bundleID) {
    static const std::set<std::string> fixed = {"com.apple.Passwords", "com.apple.systempreferences",
                                                "com.apple.Preview"};
    return fixed.count(bundleID) || bundleID.rfind("com.google.Chrome.app.", 0) == 0 ||
           bundleID.rfind("com.microsoft.edgemac.app.", 0) == 0;
}

}  // namespace

// A window without a bundle ID is eligible, as there is nothing to compare with either list. That
// also covers a process for which `bundleIDOf` finds no application.
bool TabWindowActions::isTabEligible(const std::optional<std::string>& bundleID) const {
    if (!settings_.tabbingEnabled()) return false;
    if (!bundleID) return true;
    return !settings_.blacklistSet().count(*bundleID) && !isExcludedByDefault(*bundleID);
}

std::optional<std::string> TabWindowActions::bundleIDOf(int32_t pid) const {
    if (const auto app = wm_.workspace().application(pid)) return app->bundleIdentifier;
    return std::nullopt;
}

// A failed read and a title that is not a string both give an empty string, so callers cannot tell
// them from a window with an empty title.
std::string TabWindowActions::titleOf(AXElement element) {
    std::optional<AXValue> value;
    if (wm_.accessibility().copyAttributeValue(element, ax::kTitle, value) == ax::kSuccess)
        if (const std::string* s = axValueAs<std::string>(value)) return *s;
    return {};
}

// ----------------------------------------------------------------------------- grouping and tabs

TabGroupActionOutcome TabWindowActions::performTabAction(const WindowManager::WindowContext& context) {
    if (!settings_.tabbingEnabled()) return TabGroupActionOutcome::disabled;
    if (!isTabEligible(context.bundleID)) return TabGroupActionOutcome::excluded;
    const auto self = wm_.windowIdentifier(context.element);
    const auto frame = context.frame();
    if (!self || !frame) return TabGroupActionOutcome::nothingToGroup;
    Rect anchor = *frame;
    const TabGroupRef focused = groups_.groupForWindow(*self);
    // For a window that is already grouped, the whole group's frame, bar included, is the area
    // others must overlap.
    if (focused) anchor = focused->frame();

    // Positions in this map order the new tabs below. A window missing from it gets the largest
    // size_t and so sorts last.
    std::unordered_map<uint32_t, size_t> stack = groups_.windowStackOrder();
    struct Candidate {
        TabMemberRef member;
        Rect frame;
        size_t stackPosition;
    };
    std::vector<Candidate> candidates;
    const std::vector<WindowManager::StandardWindow> windows = wm_.standardWindows(context.element);
    for (const auto& w : windows) {
        const auto wid = wm_.windowIdentifier(w.element);
        if (!wid || *wid == *self) continue;
        const TabGroupRef its = groups_.groupForWindow(*wid);
        // Members of the focused group are skipped, but members of other groups stay candidates.
        if (focused && its == focused) continue;
        const Rect inter = anchor.intersection(w.frame);
        if (inter.isNull() || inter.isEmpty()) continue;
        // The overlap is measured against the smaller of the two areas, so a small window lying
        // wholly inside a large one scores 1.0: 400 × 300 inside 1600 × 900 counts fully, although
        // it covers only 0.08 of the larger one. The area test also keeps the division away from
        // zero.
        const double smaller = std::min(tabgeo::area(anchor), tabgeo::area(w.frame));
        if (!(smaller > 0) || tabgeo::area(inter) / smaller < kOverlapShare) continue;
        const auto bundleID = bundleIDOf(wid->pid);
        if (!isTabEligible(bundleID)) continue;
        auto it = stack.find(wid->windowID);
        // The overlap test above uses the window's own frame, but a candidate from another group
        // carries that group's frame from here on, so the choice of the largest frame takes its
        // bar into account.
        candidates.push_back({std::make_shared<TabMember>(*wid, w.element, bundleID, titleOf(w.element)),
                              its ? its->frame() : w.frame,
                              it == stack.end() ? std::numeric_limits<size_t>::max() : it->second});
    }
    // The stable sort leaves windows with equal positions, such as those missing from the stack,
    // in the order they were listed.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.stackPosition < y.stackPosition; });
    if (candidates.empty()) return TabGroupActionOutcome::nothingToGroup;

    // The group takes the largest frame among the anchor and the candidates. The comparison is
    // strict, so on equal areas the anchor stays.
    Rect groupFrame = anchor;
    for (const Candidate& c : candidates)
        if (tabgeo::area(c.frame) > tabgeo::area(groupFrame)) groupFrame = c.frame;

    // Collects the windows that will belong to the group, existing members included.
    // `manualGroupPlacement` needs the full set so that it does not treat a future member as an
    // obstacle.
    std::set<std::pair<int32_t, uint32_t>> ids = {{self->pid, self->windowID}};
    for (const Candidate& c : candidates) ids.insert({c.member->id().pid, c.member->id().windowID});
    if (focused)
        for (const TabMemberRef& m : focused->members()) ids.insert({m->id().pid, m->id().windowID});
    // The placement is worked out before any window joins, while the recorded tile states and the
    // listed window frames still describe the layout the user saw.
    const auto placement = manualGroupPlacement(ids, focused, windows, groupFrame);
    if (placement) groupFrame = placement->frame;

    TabGroupRef group;
    if (focused) {
        for (const Candidate& c : candidates) groups_.addWindowToGroup(c.member, focused, 0, true);
        // The index is looked up after the additions, so the focused window ends up active
        // wherever they left it in the tab order.
        const int index = focused->indexOf(*self);
        if (index >= 0) groups_.activateTab(focused, index);
        if (!(groupFrame.origin == focused->frame().origin && groupFrame.size == focused->frame().size))
            groups_.adoptGroupFrame(focused, groupFrame);
        group = groups_.groupWithID(focused->id());
    } else {
        // The focused window comes first, followed by the candidates in stack order.
        std::vector<TabMemberRef> members = {
            std::make_shared<TabMember>(*self, context.element, context.bundleID, context.title)};
        for (const Candidate& c : candidates) members.push_back(c.member);
        const uint32_t display = groups_.displayIDForFrame(groupFrame).value_or(wm_.screens().mainDisplayID());
        group = groups_.createTabGroup(members, 0, display, settings_.tabBarPosition(), groupFrame,
                                       settings_.tabBarThickness());
    }
    // Recording the placement as a plain tile lets `tileTabGroup` treat a following command for
    // the same zone as a repeat, and so switch to the adaptive frame if there is one.
    if (placement && group) groupTileStates_[group->id()] = {placement->zone, false, placement->frame, 0};
    actionsLog().info("Grouped %ld overlapping window(s) with focused window (tile: %{public}s).", candidates.size(),
                      placement ? std::string(rawValue(placement->zone)) : std::string("none"));
    return TabGroupActionOutcome::done;
}

// Picks a zone for a group being formed by hand; no result means the group keeps the frame it has.
// That happens when the setting is off, when no screen can be described, when the frame already
// counts as tiled, or when `resolve` finds no suitable zone. `ids` must name both present and
// future members.
std::optional<TabGroupSlotResolver::Placement> TabWindowActions::manualGroupPlacement(
    const std::set<std::pair<int32_t, uint32_t>>& ids, const TabGroupRef& focused,
    const std::vector<WindowManager::StandardWindow>& windows, const Rect& anchor) {
    if (!settings_.tileOnManualGroup()) return std::nullopt;
    const std::vector<ScreenRef> screens = wm_.screens().screens();
    if (screens.empty()) return std::nullopt;
    const ScreenRef screen = tabgeo::screenForFrame(anchor, screens, nullptr);
    const auto descriptor = wm_.access().screenDescriptor(screen);
    if (!descriptor) return std::nullopt;
    const Rect v = descriptor->visibleFrame;
    const WindowGaps gaps = WindowGaps::from(settings_);
    const double inner = gaps.innerWithin(v);
    const double outer = gaps.outerWithin(v);
    // A group still within 6 pt of the frame it was last tiled to keeps that frame, as moving it
    // to another zone would undo the user's choice.
    if (focused)
        if (auto it = groupTileStates_.find(focused->id());
            it != groupTileStates_.end() && approximatelyEquals(it->second.lastAppliedFrame, anchor, 6.0))
            return std::nullopt;
    // The same holds for single windows. The remembered tile is compared with the group's frame,
    // not with the member's present one, so one member whose tile matches is enough to keep the
    // group in place.
    for (const auto& [pid, number] : ids)
        if (const auto state = wm_.memory().tileState({pid, number});
            state && approximatelyEquals(state->lastAppliedFrame, anchor, 6.0))
            return std::nullopt;
    if (TabGroupSlotResolver::matchesAnyZone(anchor, v, inner, outer)) return std::nullopt;
    std::vector<Rect> obstacles;
    for (const auto& w : windows) {
        if (!w.frame.intersects(v)) continue;
        const auto wid = wm_.windowIdentifier(w.element);
        // Only windows that reach into this visible frame and have an identifier outside `ids`
        // become obstacles. One without an identifier cannot be told from a member and is left
        // out.
        if (wid && !ids.count({wid->pid, wid->windowID})) obstacles.push_back(w.frame);
    }
    return TabGroupSlotResolver::resolve(obstacles, settings_.tabBarPosition(), anchor, v,
                                         settings_.tabBarThickness() * groups_.barScaleFor(anchor), inner, outer);
}

void TabWindowActions::runTabAction(ShortcutAction action, const WindowManager::WindowContext& context) {
    const auto self = wm_.windowIdentifier(context.element);
    if (!self) return;
    const TabGroupRef group = groups_.groupForWindow(*self);
    if (!group) return;
    // At least 1, because `n` is the divisor below and an empty group would otherwise divide by
    // zero.
    const int n = std::max(1, group->memberCount());
    const int i = group->activeIndex();
    switch (action) {
        case ShortcutAction::tabNext: groups_.activateTab(group, (i + 1) % n); return;
        // Adding `n` keeps the left operand from going negative: with three tabs and the first
        // active, (0 - 1 + 3) % 3 gives 2, the last tab. Next wraps the other way, from 2 to 0.
        case ShortcutAction::tabPrev: groups_.activateTab(group, (i - 1 + n) % n); return;
        case ShortcutAction::tabClose: groups_.closeTab(group, i); return;
        case ShortcutAction::tabDetach: detachTab(group, context); return;
        case ShortcutAction::tabDisband:
            groups_.disbandGroup(group, TabDetachReason::userAction, settings_.tabDisbandPlacement());
            return;
        default: break;
    }
    // Relies on the nine go-to actions being consecutive in the enum, starting at `tabGoTo1`; the
    // first gives index 0 and the ninth 8. Reordering them would select the wrong tab. Other
    // actions that reach this point fall outside 0 to 8 and do nothing.
    const int goTo = static_cast<int>(action) - static_cast<int>(ShortcutAction::tabGoTo1);
    if (goTo >= 0 && goTo < 9) groups_.activateTab(group, goTo);
}

// Takes one window out of the group and brings it forward in a frame of its own. The window in
// `context` is preferred; if it is not a member, the active tab is detached instead.
void TabWindowActions::detachTab(const TabGroupRef& group, const WindowManager::WindowContext& context) {
    TabMemberRef member;
    if (const auto self = wm_.windowIdentifier(context.element)) {
        const int index = group->indexOf(*self);
        if (index >= 0) member = group->members()[static_cast<size_t>(index)];
    }
    if (!member) member = group->activeMember();
    if (!member) return;
    const Rect content = group->contentFrame();
    // A plain shift of 30 pt right and down is the fallback. When the screen can be described, the
    // cascade position computed within its visible frame replaces it.
    Rect target = content.offsetBy(30, 30);
    ScreenRef screen = wm_.access().screenForDisplayID(group->displayID());
    if (!screen) {
        const auto all = wm_.screens().screens();
        if (!all.empty()) screen = all.front();
    }
    if (const auto descriptor = wm_.access().screenDescriptor(screen)) {
        const auto frames = cascadeFrames(1, content, descriptor->visibleFrame);
        if (!frames.empty()) target = frames.front();
    }
    // The content frame and display were read above, while the member was still in the group.
    // Removal comes before the new frame is set, so that a follow-up for the resulting move or
    // resize finds no group and does not drag the remaining tabs along.
    groups_.removeWindowFromGroup(member->id(), TabDetachReason::userAction, true);
    Accessibility& ax = wm_.accessibility();
    setAXFrame(ax, member->element(), target);
    (void)ax.setAttributeValue(member->element(), ax::kMain, AXValue(true));
    (void)ax.performAction(member->element(), ax::kActionRaise);
    if (wm_.workspace().application(member->id().pid)) (void)wm_.workspace().activate(member->id().pid, false);
}

// ------------------------------------------------------------------------ actions on a whole group

bool TabWindowActions::applyActionToTabGroup(ShortcutAction action, const WindowManager::WindowContext& context,
                                             const ScreenRef& screen) {
    // The result says whether the group has dealt with the action, not whether anything moved.
    // False means the action is not handled for a group here.
    const auto self = wm_.windowIdentifier(context.element);
    if (!self) return false;
    const TabGroupRef group = groups_.groupForWindow(*self);
    if (!group) return false;
    if (action == ShortcutAction::maximizeRestore) {
        groups_.toggleMaximizeGroup(group);
        return true;
    }
    if (tileZoneForAction(action)) {
        tileTabGroup(action, group, context, screen);
        return true;
    }
    if (action == ShortcutAction::moveToNextDisplay || action == ShortcutAction::moveToPreviousDisplay) {
        const auto frame = wm_.frameOnAdjacentDisplay(group->frame(), action == ShortcutAction::moveToPreviousDisplay);
        // Without an adjacent display the action still counts as handled; returning false would
        // offer it to the single window, which could then leave its group.
        if (!frame) return true;
        groups_.adoptGroupFrame(group, *frame);
        // The shown member is un-minimized, raised and its application activated; its bar follows.
        groups_.raiseActiveMember(group);
        return true;
    }
    if (isLayoutAction(action)) return false;
    // A group too small to shrink declines: the single window's size step runs on the shown member, and
    // the group follows the member's new size.
    const auto frame = groupActionFrame(action, *group, screen);
    if (!frame) return false;
    // Growing a group that lies wholly outside its visible frame leaves no frame: it keeps its own.
    if (frame->isNull() || frame->isEmpty()) return true;
    groups_.adoptGroupFrame(group, *frame);
    actionsLog().debug("Applied action '%{public}s' to tab group id=%{public}s", std::string(rawValue(action)),
                       group->id().uuidString());
    return true;
}

// The screen passed in wins, then the group's recorded display, then the first screen in the list.
// No result means there is no screen at all or the chosen one has no descriptor.
std::optional<Rect> TabWindowActions::workingVisibleFrame(const TabGroup& group, const ScreenRef& given) {
    ScreenRef screen = given ? given : wm_.access().screenForDisplayID(group.displayID());
    if (!screen) {
        const auto all = wm_.screens().screens();
        if (all.empty()) return std::nullopt;
        screen = all.front();
    }
    const auto descriptor = wm_.access().screenDescriptor(screen);
    if (!descriptor) return std::nullopt;
    return descriptor->visibleFrame;
}

// Computes the new outer frame for an action without touching the group; the caller applies it.
// Frames from `tileActionFrame` take precedence over the cases below. No result covers both an
// action with no group frame and a refused shrink.
std::optional<Rect> TabWindowActions::groupActionFrame(ShortcutAction action, const TabGroup& group,
                                                       const ScreenRef& screen) {
    const auto visible = workingVisibleFrame(group, screen);
    if (!visible) return std::nullopt;
    const Rect v = *visible, g = group.frame();
    if (const auto tile = wm_.tileActionFrame(action, g, v)) return tile;
    switch (action) {
        case ShortcutAction::centerWindow:
            // Keeps the size and matches the centres: an 800 × 600 group in a 1600 × 900 area
            // starting at 0,0 goes to 400,150.
            return Rect(v.midX() - g.width() / 2, v.midY() - g.height() / 2, g.width(), g.height());
        case ShortcutAction::makeLarger:
            // Moving the origin out by one step and adding two to each side keeps the centre
            // fixed. Clipping to the visible frame then cuts off what crosses an edge, so a group
            // touching the left edge grows only on its other sides.
            return Rect(g.minX() - kGroupStep, g.minY() - kGroupStep, g.width() + 2 * kGroupStep,
                        g.height() + 2 * kGroupStep)
                .intersection(v);
        case ShortcutAction::makeSmaller: {
            const Rect r(g.minX() + kGroupStep, g.minY() + kGroupStep, g.width() - 2 * kGroupStep,
                         g.height() - 2 * kGroupStep);
            // If either side would fall below the limit the whole step is refused, rather than
            // shrinking just the other side.
            if (r.width() < kSmallestGroupSide || r.height() < kSmallestGroupSide) return std::nullopt;
            return r;
        }
        case ShortcutAction::almostMaximize: return AlmostMaximizeFractions::from(settings_).frameIn(v);
        case ShortcutAction::customResize: {
            // The settings multiply the size directly, so they act as fractions: 0.6 of 1600 gives
            // 960.
            const double w = v.width() * settings_.customResizeWidthPercent();
            const double h = v.height() * settings_.customResizeHeightPercent();
            // Keeps the group's origin where possible and pulls it back just enough to fit. With a
            // visible width of 1600 from 0 and a new width of 960, an origin at 1000 moves to 640.
            // The inner `max` pins a frame wider than the screen to its left edge; the next line
            // does the same for the height.
            const double x = std::min(std::max(g.minX(), v.minX()), std::max(v.minX(), v.maxX() - w));
            const double y = std::min(std::max(g.minY(), v.minY()), std::max(v.minY(), v.maxY() - h));
            return Rect(x, y, w, h);
        }
        default: return std::nullopt;
    }
}

// Tiles the group to a zone, either to the zone's plain frame or to one adapted to surrounding
// windows. Repeating the command alternates between the two for as long as the group stays where
// it was put.
void TabWindowActions::tileTabGroup(ShortcutAction action, const TabGroupRef& group,
                                    const WindowManager::WindowContext& context, const ScreenRef& screen) {
    const auto zone = tileZoneForAction(action);
    if (!zone) return;
    const auto visible = workingVisibleFrame(*group, screen);
    if (!visible) return;
    const WindowGaps gaps = WindowGaps::from(settings_);
    const double inner = gaps.innerWithin(*visible);
    const double outer = gaps.outerWithin(*visible);
    const Rect plain = tile_zone::frame(*zone, *visible, inner, outer);
    std::optional<Rect> adaptive;
    if (settings_.adaptiveTilingEnabled()) {
        const AXElement exclude = group->members().empty() ? context.element : group->members().front()->element();
        std::vector<Rect> obstacles;
        for (const auto& w : wm_.standardWindows(exclude, *visible)) {
            // The group's own windows must not count as obstacles, or the adaptive frame would be
            // fitted around the very group being tiled.
            const bool member = std::any_of(group->members().begin(), group->members().end(),
                                            [&](const TabMemberRef& m) { return m->element() == w.element; });
            if (!member) obstacles.push_back(w.frame);
        }
        const Rect a = tile_zone::adaptiveFrame(*zone, obstacles, *visible, tile_zone::kAdaptiveAnchorTolerance,
                                                tile_zone::kAdaptiveMinimumOverlap, inner, outer);
        // An adaptive frame within 0.5 of the plain one is dropped, since switching between them
        // would show no change.
        if (!approximatelyEquals(plain, a, 0.5)) adaptive = a;
    }
    bool chooseAdaptive = adaptive.has_value();
    // A first command prefers the adaptive frame. If the same zone is asked for again and the
    // group is still within 1 pt of the frame last applied, the choice flips: adaptive, plain,
    // adaptive. Another zone or a moved group starts again with the adaptive one. Without an
    // adaptive frame the plain one is used either way.
    if (auto it = groupTileStates_.find(group->id());
        it != groupTileStates_.end() && it->second.zone == *zone &&
        approximatelyEquals(it->second.lastAppliedFrame, group->frame(), 1.0))
        chooseAdaptive = !it->second.isAdaptive && adaptive.has_value();
    const Rect chosen = chooseAdaptive ? *adaptive : plain;
    // What is stored is the requested frame, and the repeat test above compares the group's
    // current frame with it.
    groupTileStates_[group->id()] = {*zone, chooseAdaptive, chosen, 0};
    groups_.adoptGroupFrame(group, chosen);
    actionsLog().debug("Tiled tab group id=%{public}s to '%{public}s' (adaptive: %{bool}d).", group->id().uuidString(),
                       std::string(rawValue(*zone)), chooseAdaptive);
}

// ----------------------------------------------------------------------- auto-tab and follow-ups

void TabWindowActions::autoTabIfOverlapping(AXElement element, const Rect& frame) {
    if (!settings_.autoTabOnOverlap()) return;
    const auto context = wm_.makeWindowContext(element);
    if (!context || !isTabEligible(context->bundleID)) return;
    const auto self = wm_.windowIdentifier(element);
    // Only a window outside any group may join automatically; a grouped one stays with its tabs.
    if (!self || groups_.isGrouped(*self)) return;
    struct Match {
        WindowIdentifier id;
        AXElement element;
        std::optional<std::string> bundleID;
    };
    // Only a window that covers the middle of the frame can lie almost exactly on it: the window server's
    // list leaves the others out before any of them costs a read.
    const auto core = tabgeo::intersectionOverUnionCore(frame, kAutoTabOverlap);
    std::vector<Match> matches;
    for (const auto& w : core ? wm_.standardWindowsHolding(element, *core) : wm_.standardWindows(element)) {
        // A window the list identified by its number needs no second look at its identity.
        const auto wid = w.number ? std::optional<WindowIdentifier>(WindowIdentifier{w.pid, w.number})
                                  : wm_.windowIdentifier(w.element);
        if (!wid) continue;
        const auto bundleID = bundleIDOf(wid->pid);
        if (!isTabEligible(bundleID)) continue;
        // Intersection over union is stricter than the share used for manual grouping: both size
        // and position must nearly agree. Two 1000 × 800 windows set 10 pt apart sideways score
        // 792000 / 808000, about 0.98, while a small window inside a large one scores low.
        if (tabgeo::intersectionOverUnion(w.frame, frame) >= kAutoTabOverlap)
            matches.push_back({*wid, w.element, bundleID});
    }
    if (matches.empty()) return;
    auto self_member = std::make_shared<TabMember>(*self, element, context->bundleID, context->title);
    // An existing group takes precedence over forming a new one. The window joins the first group
    // found among the matches, and the remaining matches are left alone.
    for (const Match& m : matches) {
        const TabGroupRef group = groups_.groupForWindow(m.id);
        if (!group) continue;
        const Rect content = group->contentFrame();
        // The window may lie on the group's content or on its full frame. If it fits the content
        // better, the outer frame is built around it to leave room for the bar; otherwise its
        // frame is taken as the outer one. The comparison needs the group's frame from before the
        // window is added.
        const Rect outer =
            tabgeo::intersectionOverUnion(frame, content) > tabgeo::intersectionOverUnion(frame, group->frame())
                ? groups_.outerFrameAround(group, frame)
                : frame;
        groups_.addWindowToGroup(self_member, group, 0, true);
        // Fetched again by ID after the addition; if the group no longer exists, there is no frame
        // to set.
        if (TabGroupRef live = groups_.groupWithID(group->id())) groups_.adoptGroupFrame(live, outer);
        return;
    }
    // No match belongs to a group here, so all of them form a new one with the moved window first,
    // and its frame becomes the group's outer frame.
    std::vector<TabMemberRef> members = {self_member};
    for (const Match& m : matches)
        members.push_back(std::make_shared<TabMember>(m.id, m.element, m.bundleID, titleOf(m.element)));
    groups_.createTabGroup(members, 0, groups_.displayIDForFrame(frame).value_or(wm_.screens().mainDisplayID()),
                           settings_.tabBarPosition(), frame, settings_.tabBarThickness());
}

// Takes a window out of its group once it has been moved far enough from the content area. Passing
// the limit on one axis is enough; smaller shifts leave it in the group, and its size plays no
// part.
void TabWindowActions::tabGroupFollowUpAfterMove(AXElement element, const Rect& frame) {
    const auto self = wm_.windowIdentifier(element);
    if (!self) return;
    const TabGroupRef group = groups_.groupForWindow(*self);
    if (!group) return;
    const Rect c = group->contentFrame();
    if (std::fabs(c.minX() - frame.minX()) > kDetachAfterMove || std::fabs(c.minY() - frame.minY()) > kDetachAfterMove)
        groups_.removeWindowFromGroup(*self, TabDetachReason::manualMove, true);
}

// The opposite of the move case: a resized member stays, and the group's outer frame is rebuilt
// around it, with no minimum change required.
void TabWindowActions::tabGroupFollowUpAfterResize(AXElement element, const Rect& frame) {
    const auto self = wm_.windowIdentifier(element);
    if (!self) return;
    const TabGroupRef group = groups_.groupForWindow(*self);
    if (!group) return;
    groups_.adoptGroupFrame(group, groups_.outerFrameAround(group, frame));
}

}  // namespace qv
