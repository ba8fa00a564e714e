// Which member a group shows, the order of its tabs, bringing the shown window forward and finding a
// member's live element.

#include <algorithm>

#include "tabgroups/tab_group_manager.h"

namespace qv {

// Shows, orders and raises the tabs of a group. Choosing a tab stores the active index, stamps the
// time and raises the window, while moving a tab changes only the member order. Raising goes
// through resolveMemberElement, which tests the stored accessibility element and, if it no longer
// answers, looks up the window again by number and swaps a new member into the group. Change
// callbacks fire last, once the group's state is complete.
void TabGroupManager::activateTab(const TabGroupRef& group, int index) {
    if (!group || index < 0 || index >= group->memberCount() || index == group->activeIndex()) return;
    group->setActiveIndex(index);
    userActiveStamp_[group->id()] = s_.runLoop.mediaTime();
    raiseActiveMember(group);
    fireChanged(group);
}

void TabGroupManager::moveTab(const TabGroupRef& group, int from, int to) {
    if (!group || from < 0 || from >= group->memberCount()) return;
    // The destination is the position after the move, limited to the last index. In A B C, moving
    // 0 to 9 gives destination 2: erasing A leaves B C, and inserting at 2 gives B C A.
    const int destination = std::clamp(to, 0, group->memberCount() - 1);
    if (destination == from) return;
    const TabMemberRef active = group->activeMember();
    auto& members = group->mutableMembers();
    TabMemberRef moving = members[static_cast<size_t>(from)];
    members.erase(members.begin() + from);
    members.insert(members.begin() + destination, std::move(moving));
    // The same window stays active although its position may have shifted, so its index is looked
    // up again by id.
    if (active) group->setActiveIndex(group->indexOf(active->id()));
    fireChanged(group);
}

bool TabGroupManager::userPickedRecently(const Uuid& group, double interval) const {
    auto it = userActiveStamp_.find(group);
    return it != userActiveStamp_.end() && s_.runLoop.mediaTime() - it->second < interval;
}

void TabGroupManager::raiseActiveMember(const TabGroupRef& group) {
    if (!group) return;
    const TabMemberRef member = group->activeMember();
    if (!member) return;
    Accessibility& ax = s_.accessibility;
    const AXElement element = resolveMemberElement(member);
    if (isAXMinimized(ax, element)) (void)ax.setAttributeValue(element, ax::kMinimized, AXValue(false));
    (void)ax.setAttributeValue(element, ax::kMain, AXValue(true));
    (void)ax.performAction(element, ax::kActionRaise);
    activateApplication(member->id().pid);
    if (overlay_) overlay_->restackTabBar(group->id());
}

AXElement TabGroupManager::resolveMemberElement(const TabMemberRef& member) {
    Accessibility& ax = s_.accessibility;
    const AXElement stored = member->element();
    // Reading the position doubles as the test that the element still answers. Each failed step
    // below also falls back to the stored element, so the caller gets one either way.
    if (readAXValuePair(ax, stored, ax::kPosition)) return stored;

    std::optional<AXValue> windows;
    if (ax.copyAttributeValue(ax.application(member->id().pid), ax::kWindows, windows) != ax::kSuccess) return stored;
    const auto* list = axValueAs<std::vector<AXElement>>(windows);
    if (!list || !ax.hasWindowNumberLookup()) return stored;
    AXElement match;
    for (AXElement candidate : *list) {
        uint32_t number = 0;
        if (ax.windowNumber(candidate, number) == ax::kSuccess && number != 0 && number == member->id().windowID) {
            match = candidate;
            break;
        }
    }
    if (!match) return stored;

    const TabGroupRef group = groupForWindow(member->id());
    if (!group) return match;
    const int index = group->indexOf(member->id());
    if (index < 0) return match;
    const TabMemberRef& old = group->members()[static_cast<size_t>(index)];
    // The replacement keeps the id, so windowToGroup_ stays valid, and it carries the frame from
    // before grouping, which a later disband may restore.
    auto replacement =
        std::make_shared<TabMember>(old->id(), match, old->bundleID(), old->title(), old->preGroupFrame());
    group->mutableMembers()[static_cast<size_t>(index)] = replacement;
    // The new element has never been registered with the observer: without this its window would only
    // be followed by the sweep.
    if (started_) ensureAXObserver(*replacement);
    return match;
}

}  // namespace qv
