// Windows that left their group for full screen, and their return when they come to rest by the group.

#include "platform/log.h"
#include "foundation/rect_comparison.h"
#include "tabgroups/tab_group_manager.h"

namespace qv {

// Remembers windows that left a group for full screen and puts them back if they settle on the
// group's content frame. removeMember records a candidate, each scheduled check restarts a quiet
// period, and the check that finally runs compares the window's frame with the group's. The list
// holds one candidate per element, and a check uses it up whatever the outcome.
void TabGroupManager::recordFullscreenRejoinCandidate(const TabMember& member, const Uuid& group) {
    std::erase_if(rejoinCandidates_, [&](const FullscreenRejoinCandidate& c) { return c.element == member.element(); });
    rejoinCandidates_.push_back({member.element(), group, nullptr});
}

void TabGroupManager::scheduleFullscreenRejoinCheck(AXElement element) {
    auto it = std::find_if(rejoinCandidates_.begin(), rejoinCandidates_.end(),
                           [&](const FullscreenRejoinCandidate& c) { return c.element == element; });
    if (it == rejoinCandidates_.end()) return;
    // A further call for the same element cancels the waiting check, so the comparison runs only
    // after a full kRejoinQuietPeriod without another call.
    if (it->pendingCheck) it->pendingCheck->cancel();
    const LifetimeScope::Watch alive = scope_.watch();
    it->pendingCheck = s_.runLoop.asyncAfter(kRejoinQuietPeriod, [this, alive, element] {
        if (!alive.expired()) rejoinAfterFullscreen(element);
    });
}

void TabGroupManager::rejoinAfterFullscreen(AXElement element) {
    Accessibility& ax = s_.accessibility;
    auto it = std::find_if(rejoinCandidates_.begin(), rejoinCandidates_.end(),
                           [&](const FullscreenRejoinCandidate& c) { return c.element == element; });
    // A disbanded group no longer resolves, which leaves origin and size empty and skips straight
    // to forgetting the candidate.
    const TabGroupRef group = it == rejoinCandidates_.end() ? nullptr : groupWithID(it->originGroupID);
    const auto origin = group ? readAXValuePair(ax, element, ax::kPosition) : std::nullopt;
    const auto size = origin ? readAXValuePair(ax, element, ax::kSize) : std::nullopt;
    if (size) {
        const Rect frame(origin->first, origin->second, size->first, size->second);
        if (approximatelyEquals(frame, group->contentFrame(), kRejoinTolerance)) {
            if (const auto id = windowIdentifier(element)) {
                std::optional<std::string> bundleID;
                if (const auto app = s_.workspace.application(id->pid)) bundleID = app->bundleIdentifier;
                std::optional<AXValue> title;
                std::string text;
                if (ax.copyAttributeValue(element, ax::kTitle, title) == ax::kSuccess)
                    if (const std::string* s = axValueAs<std::string>(title)) text = *s;
                // With append set, the index 0 is ignored and the window becomes the last, active
                // tab. This call also forgets the candidate, so the iterator found above must not
                // be used after it.
                addWindowToGroup(std::make_shared<TabMember>(*id, element, bundleID, text), group, 0, true);
                Logger("window").info("TabGroup rejoin pid=%d group=%{public}s after fullscreen exit", id->pid,
                                      group->id().uuidString());
            }
        }
    }
    // Reached on success and failure alike: a window that came to rest elsewhere gets no second
    // comparison from this candidate. After a rejoin the entry is usually gone already and the
    // call does nothing.
    forgetRejoinCandidate(element);
}

void TabGroupManager::forgetRejoinCandidate(AXElement element) {
    auto it = std::find_if(rejoinCandidates_.begin(), rejoinCandidates_.end(),
                           [&](const FullscreenRejoinCandidate& c) { return c.element == element; });
    if (it == rejoinCandidates_.end()) return;
    if (it->pendingCheck) it->pendingCheck->cancel();
    rejoinCandidates_.erase(it);
}

}  // namespace qv
