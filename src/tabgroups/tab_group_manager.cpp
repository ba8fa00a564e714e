// Lookups, the lifecycle of groups (create, add, remove, disband, close) and the accessibility helpers.

#include "tabgroups/tab_group_manager.h"

#include "settings/app_settings.h"

#include <algorithm>
#include <sstream>

#include "platform/log.h"
#include "windows/window_frame_limits.h"

namespace qv {

namespace {
// Owns the set of groups and moves windows in and out of them. groups_ holds each group by id,
// order_ their sequence, and windowToGroup_ leads from a window to its group; the three must agree
// whenever an operation has finished. Operations update this state before they fire a callback,
// and a callback may change groups again, so code that continues afterwards checks isLive or works
// on copies. Windows are read and written through the accessibility helpers at the top.
const Logger& managerLog() {
    static const Logger logger("window");
    return logger;
}
}  // namespace

// Reads a point as x and y or a size as width and height, depending on the type the attribute
// holds. A failed read, an empty value or another type gives nullopt, which callers also use as a
// sign that the element does not answer.
std::optional<std::pair<double, double>> readAXValuePair(Accessibility& ax, AXElement element, const char* attribute) {
    std::optional<AXValue> value;
    if (ax.copyAttributeValue(element, attribute, value) != ax::kSuccess || !value) return std::nullopt;
    if (const Point* p = axValueAs<Point>(value)) return std::make_pair(p->x, p->y);
    if (const Size* s = axValueAs<Size>(value)) return std::make_pair(s->width, s->height);
    return std::nullopt;
}

// An attribute that cannot be read counts as false, so callers cannot tell a failed read from a
// real false.
bool readAXBool(Accessibility& ax, AXElement element, const char* attribute) {
    std::optional<AXValue> value;
    if (ax.copyAttributeValue(element, attribute, value) != ax::kSuccess) return false;
    const bool* b = axValueAs<bool>(value);
    return b && *b;
}

bool isAXMinimized(Accessibility& ax, AXElement element) { return readAXBool(ax, element, ax::kMinimized); }
bool isAXFullScreen(Accessibility& ax, AXElement element) { return readAXBool(ax, element, ax::kFullScreen); }

void setAXFrame(Accessibility& ax, AXElement element, const Rect& requested) {
    const std::optional<Rect> frame = window_limits::writableFrame(requested);
    if (!frame) {
        managerLog().error("Refused to place a tab group's window at %g, %g, %g × %g.", requested.origin.x,
                           requested.origin.y, requested.size.width, requested.size.height);
        return;
    }
    const std::optional<AXValue> origin = ax.createValue(frame->origin);
    const std::optional<AXValue> size = ax.createValue(frame->size);
    // Both values are made before the first write, so a failure here leaves the window as it was.
    // The size is then written before and after the position, because the first write may be cut
    // down to what fits at the old place.
    if (!origin || !size) return;
    (void)ax.setAttributeValue(element, ax::kSize, *size);
    (void)ax.setAttributeValue(element, ax::kPosition, *origin);
    (void)ax.setAttributeValue(element, ax::kSize, *size);
}

void pressAXCloseButton(Accessibility& ax, AXElement element) {
    std::optional<AXValue> value;
    if (ax.copyAttributeValue(element, ax::kCloseButton, value) != ax::kSuccess) return;
    // A window may have no close button, and a null element is skipped as well.
    if (const AXElement* button = axValueAs<AXElement>(value); button && *button)
        (void)ax.performAction(*button, ax::kActionPress);
}

// ---------------------------------------------------------------------------------------------------

TabGroupManager::TabGroupManager(Services services, TabBarOverlay* overlay)
    : s_(std::move(services)), overlay_(overlay), displaysSeen_(s_.screens.screens()) {}

// The delayed blocks capture this, so those still held are cancelled before the members go away.
TabGroupManager::~TabGroupManager() {
    if (settleBlock_) settleBlock_->cancel();
    for (auto& c : rejoinCandidates_)
        if (c.pendingCheck) c.pendingCheck->cancel();
}

TabGroupRef TabGroupManager::groupWithID(const Uuid& id) const {
    auto it = groups_.find(id);
    return it == groups_.end() ? nullptr : it->second;
}

// Goes from window to id and from id to group, so an entry whose group is gone gives nullptr just
// like a window without an entry.
TabGroupRef TabGroupManager::groupForWindow(const WindowIdentifier& window) const {
    auto it = windowToGroup_.find(window);
    return it == windowToGroup_.end() ? nullptr : groupWithID(it->second);
}

// Returns a copy in the sequence of order_, so callers can disband groups while they loop over it.
// at() relies on each id in order_ having its entry in groups_.
std::vector<TabGroupRef> TabGroupManager::groups() const {
    std::vector<TabGroupRef> out;
    out.reserve(order_.size());
    for (const Uuid& id : order_) out.push_back(groups_.at(id));
    return out;
}

std::optional<WindowIdentifier> TabGroupManager::windowIdentifier(AXElement element) const {
    Accessibility& ax = s_.accessibility;
    int32_t pid = 0;
    if (ax.getPid(element, pid) != ax::kSuccess) return std::nullopt;
    if (!ax.hasWindowNumberLookup()) return std::nullopt;
    uint32_t number = 0;
    // Zero is not a usable window number, so it is treated like a failed lookup and does not
    // become a map key.
    if (ax.windowNumber(element, number) != ax::kSuccess || number == 0) return std::nullopt;
    return WindowIdentifier{pid, number};
}

void TabGroupManager::fireCreated(const TabGroupRef& group) {
    // The callback is copied before the call, so a handler that replaces onGroupCreated does not
    // destroy the function that is running. The two below do the same.
    if (auto callback = onGroupCreated) callback(group);
}
void TabGroupManager::fireChanged(const TabGroupRef& group) {
    if (auto callback = onGroupChanged) callback(group);
}
void TabGroupManager::fireDisbanded(const TabGroupRef& group) {
    if (auto callback = onGroupDisbanded) callback(group);
}

// Clears what is stored under the group's id but not the entries in windowToGroup_. disbandGroup
// and closeAllInGroup remove those before they call this.
void TabGroupManager::eraseGroup(const Uuid& id) {
    groups_.erase(id);
    order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
    userActiveStamp_.erase(id);
    reassertedAt_.erase(id);
    syncWhileGrouped();
}

void TabGroupManager::activateApplication(int32_t pid) {
    if (s_.workspace.application(pid)) (void)s_.workspace.activate(pid, false);
}

// ---------------------------------------------------------------------------------------- create

TabGroupRef TabGroupManager::createTabGroup(std::vector<TabMemberRef> membersIn, int activeIndex, uint32_t displayID,
                                            TabBarPosition barPosition, const Rect& frame, double barThickness) {
    // A window named twice would make a "group" of one window whose map entry goes with the first removal.
    std::vector<TabMemberRef> members;
    for (TabMemberRef& m : membersIn) {
        if (!m) continue;
        const bool seen =
            std::any_of(members.begin(), members.end(), [&](const TabMemberRef& k) { return k->id() == m->id(); });
        if (!seen) members.push_back(std::move(m));
    }
    // Counted after nulls and repeats are dropped, and before any window or old group is touched:
    // a list of A, A leaves one member and returns nullptr without side effects.
    if (members.size() < 2) return nullptr;

    // Every frame from before grouping is read before any member leaves its old group: leaving can
    // disband that group, which writes its frame to the windows that are still to be read.
    for (const TabMemberRef& m : members) savePreGroupFrame(*m);
    for (const TabMemberRef& m : members) {
        if (TabGroupRef old = groupForWindow(m->id())) removeMember(m->id(), old, TabDetachReason::userAction, true);
        // A window that joins a new group must not be pulled back later by a full screen check for
        // its former one.
        forgetRejoinCandidate(m->element());
    }

    // The count is taken before the vector is moved into the group, since the clamp in the same
    // call must not depend on the moved vector.
    const int count = static_cast<int>(members.size());
    auto group = std::make_shared<TabGroup>(Uuid::random(), std::move(members), std::clamp(activeIndex, 0, count - 1),
                                            frame, displayID, barPosition, barThickness);
    group->setBarScale(barScaleFor(frame));
    // The maps are complete before any window is raised, because resolveMemberElement finds the
    // group through them when it has to replace a member's element.
    groups_[group->id()] = group;
    order_.push_back(group->id());
    syncWhileGrouped();
    for (const TabMemberRef& m : group->members()) windowToGroup_[m->id()] = group->id();

    applyGroupFrame(group);
    raiseActiveMember(group);
    managerLog().info("TabGroup created id=%{public}s members=%ld frame=%{public}s", group->id().uuidString(),
                      group->memberCount(), describe(group->frame()));
    fireCreated(group);
    return group;
}

// ------------------------------------------------------------------------------------------- add

void TabGroupManager::addWindowToGroup(TabMemberRef member, const TabGroupRef& group, int index, bool append) {
    if (!member || !isLive(group)) return;
    // The frame from before grouping is saved ahead of the removal, which may disband the old
    // group and write frames. A window already in the target skips both and leaves at the next
    // check.
    auto entry = windowToGroup_.find(member->id());
    const bool inTarget = entry != windowToGroup_.end() && entry->second == group->id();
    if (!inTarget) savePreGroupFrame(*member);
    if (entry != windowToGroup_.end() && !inTarget)
        if (TabGroupRef old = groupWithID(entry->second))
            removeMember(member->id(), old, TabDetachReason::userAction, true);
    if (windowToGroup_.count(member->id())) return;  // already a member of the target
    if (!isLive(group)) return;                      // a callback of the old group disbanded the target
    forgetRejoinCandidate(member->element());

    auto& members = group->mutableMembers();
    // Clamping allows the position after the last tab, so with three members index 7 becomes 3 and
    // inserts at the end. The new tab becomes the active one wherever it lands.
    const int at = append ? group->memberCount() : std::clamp(index, 0, group->memberCount());
    members.insert(members.begin() + at, member);
    windowToGroup_[member->id()] = group->id();
    group->setActiveIndex(at);

    // The other members already sit in the group's content frame: writing them again would make building a
    // group of m windows cost m² round trips. The settle still covers the whole group.
    beginGeometrySettle();
    setAXFrame(s_.accessibility, member->element(), group->contentFrame());
    raiseActiveMember(group);
    fireChanged(group);
}

// ---------------------------------------------------------------------------------------- remove

void TabGroupManager::removeWindowFromGroup(const WindowIdentifier& window, TabDetachReason reason, bool disband) {
    if (TabGroupRef group = groupForWindow(window)) removeMember(window, group, reason, disband);
}

// Takes one window out and then either disbands what is left or repairs the active index. The
// removed window itself gets no new frame here, since it is no longer a member when disbandGroup
// writes.
void TabGroupManager::removeMember(const WindowIdentifier& window, const TabGroupRef& group, TabDetachReason reason,
                                   bool disband) {
    if (!group) return;
    const int index = group->indexOf(window);
    if (index < 0) return;
    auto& members = group->mutableMembers();
    // This copy keeps the member alive after the erase, for the full screen candidate recorded
    // further down.
    const TabMemberRef removed = members[static_cast<size_t>(index)];
    members.erase(members.begin() + index);
    if (auto it = windowToGroup_.find(window); it != windowToGroup_.end() && it->second == group->id())
        windowToGroup_.erase(it);

    const int count = group->memberCount();
    // An empty group is always disbanded, a single remaining window only if the caller asked for
    // it. Returning here also means no rejoin candidate is recorded for a group that has ceased to
    // exist.
    if (count == 0 || (count < 2 && disband)) {
        disbandGroup(group, reason, TabDisbandPlacement::stayInPlace);
        return;
    }
    // With A B C D and D active at 3, removing B leaves three members, so the index becomes 2,
    // where D now sits. With C active at 2, removing A gives 1, which is still C. Removing the
    // active C keeps 2 and so shows D.
    if (group->activeIndex() >= count) group->setActiveIndex(count - 1);
    else if (index < group->activeIndex()) group->setActiveIndex(group->activeIndex() - 1);

    if (reason == TabDetachReason::fullscreen) recordFullscreenRejoinCandidate(*removed, group->id());
    managerLog().info("TabGroup remove window pid=%d reason=%{public}s", window.pid, caseName(reason));
    // After a manual move, raising would bring another window forward and activate its application
    // over the one the user has just moved out.
    if (reason != TabDetachReason::manualMove) raiseActiveMember(group);
    fireChanged(group);
}

// --------------------------------------------------------------------------------------- disband

void TabGroupManager::disbandGroup(const TabGroupRef& group, TabDetachReason reason, TabDisbandPlacement placement) {
    // A group that is already gone is ignored, so nested or repeated calls fire onGroupDisbanded
    // once.
    if (!isLive(group)) return;
    if (group->memberCount() > 0) {
        beginGeometrySettle();
        // Targets are worked out while the group still has its members, frame and active index,
        // all of which the placement depends on.
        const std::vector<Rect> targets = disbandTargetFrames(*group, placement);
        for (size_t i = 0; i < group->members().size() && i < targets.size(); ++i)
            setAXFrame(s_.accessibility, group->members()[i]->element(), targets[i]);
    }
    // An entry is removed only if it still points to this group, so a window that has meanwhile
    // been mapped elsewhere keeps its new group.
    for (const TabMemberRef& m : group->members())
        if (auto it = windowToGroup_.find(m->id()); it != windowToGroup_.end() && it->second == group->id())
            windowToGroup_.erase(it);
    eraseGroup(group->id());
    // Their pending checks still run; they find no candidate.
    std::erase_if(rejoinCandidates_,
                  [&](const FullscreenRejoinCandidate& c) { return c.originGroupID == group->id(); });
    managerLog().info("TabGroup disbanded id=%{public}s reason=%{public}s", group->id().uuidString(), caseName(reason));
    fireDisbanded(group);
}

void TabGroupManager::disbandAllGroups(TabDetachReason reason) {
    // groups() returns a copy, so erasing from order_ during the loop is harmless, and a group
    // disbanded by a callback on the way is skipped by disbandGroup.
    for (const TabGroupRef& group : groups()) disbandGroup(group, reason, TabDisbandPlacement::stayInPlace);
}

void TabGroupManager::setTabbingEnabled(AppSettings& settings, bool enabled) {
    // The setting changes first, so the callbacks fired by disbanding already find tabbing
    // switched off.
    settings.setTabbingEnabled(enabled);
    if (!enabled) disbandAllGroups(TabDetachReason::settingsChanged);
}

void TabGroupManager::closeAllInGroup(const TabGroupRef& group) {
    if (!isLive(group)) return;
    // The members are copied because the group's own list is emptied below, and the copy is what
    // the close buttons are pressed from.
    const std::vector<TabMemberRef> members = group->members();
    for (const TabMemberRef& m : members)
        if (auto it = windowToGroup_.find(m->id()); it != windowToGroup_.end() && it->second == group->id())
            windowToGroup_.erase(it);
    group->mutableMembers().clear();
    eraseGroup(group->id());
    managerLog().info("TabGroup closeAll id=%{public}s members=%ld", group->id().uuidString(), members.size());
    // The group is dissolved and reported before the first button is pressed, so windows that
    // close afterwards no longer belong to a group and cause no removals one by one.
    fireDisbanded(group);
    for (const TabMemberRef& m : members) pressAXCloseButton(s_.accessibility, m->element());
}

void TabGroupManager::closeTab(const TabGroupRef& group, int index) {
    if (!isLive(group) || index < 0 || index >= group->memberCount()) return;
    // Held as its own reference, because resolveMemberElement may put a new object into this slot.
    // The id is the same in both, so the removal below still finds the tab.
    const TabMemberRef member = group->members()[static_cast<size_t>(index)];
    pressAXCloseButton(s_.accessibility, resolveMemberElement(member));
    // The tab goes with the press: a window that its application keeps open (a document asking to be
    // saved) stays open outside the group rather than leaving a tab the user has closed.
    removeWindowFromGroup(member->id(), TabDetachReason::closed, true);
}

// Stores the frame a window had before grouping, at most once. A window that is already grouped
// now has its group's frame on screen, so the value saved by its current member is preferred to a
// fresh reading.
void TabGroupManager::savePreGroupFrame(TabMember& member) {
    if (member.preGroupFrame()) return;
    if (TabGroupRef group = groupForWindow(member.id())) {
        const int index = group->indexOf(member.id());
        if (index >= 0) {
            if (const auto& frame = group->members()[static_cast<size_t>(index)]->preGroupFrame()) {
                member.setPreGroupFrame(frame);
                return;
            }
        }
    }
    const auto origin = readAXValuePair(s_.accessibility, member.element(), ax::kPosition);
    if (!origin) return;
    const auto size = readAXValuePair(s_.accessibility, member.element(), ax::kSize);
    // The frame is stored only when both position and size were read; otherwise it stays empty,
    // and disbanding treats the window as one without an earlier frame.
    if (!size) return;
    member.setPreGroupFrame(Rect(origin->first, origin->second, size->first, size->second));
}

void TabGroupManager::forgetPreGroupFrames() {
    for (const TabGroupRef& group : groups())
        for (const TabMemberRef& m : group->members()) m->setPreGroupFrame(std::nullopt);
}

// Returns the first broken rule as text, or nullopt if all hold. It is meaningful only between
// operations: createTabGroup, for example, registers a group before it maps the group's windows.
std::optional<std::string> TabGroupManager::invariantViolation() const {
    std::unordered_map<WindowIdentifier, Uuid> seen;
    for (const Uuid& id : order_) {
        const TabGroupRef& g = groups_.at(id);
        if (g->id() != id) return "group stored under another id";
        if (g->memberCount() < 2) return "group " + id.uuidString() + " has fewer than two members";
        if (g->activeIndex() < 0 || g->activeIndex() >= g->memberCount())
            return "group " + id.uuidString() + " has its active index outside its members";
        for (const TabMemberRef& m : g->members()) {
            if (!seen.emplace(m->id(), id).second) return "window " + m->id().identityText() + " is in two groups";
            auto it = windowToGroup_.find(m->id());
            if (it == windowToGroup_.end() || it->second != id)
                return "window " + m->id().identityText() + " does not map to its group";
        }
    }
    // Each member was found in windowToGroup_ above, so equal sizes prove that the map holds no
    // further windows. Three members seen against four entries means one entry is left over.
    if (seen.size() != windowToGroup_.size()) return "a window maps to a group it is not in";
    // Each id in order_ was found in groups_, so a difference in size points to a group that the
    // order does not list.
    if (groups_.size() != order_.size()) return "the group order and the group map differ";
    return std::nullopt;
}

}  // namespace qv
