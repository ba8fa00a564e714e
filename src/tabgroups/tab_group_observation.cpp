// Following the member windows: the start of the manager, one accessibility observer per process, the
// dispatch of notifications, the group following a resized member or letting a moved one go, the
// periodic sync that catches what notifications missed, and focus, activation and Space changes.

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/log.h"
#include "tabgroups/tab_group_manager.h"

namespace qv {

// Calls after the first return at once, so the callbacks are wrapped a single time. The wrappers
// capture whatever callbacks are set now: assign `onGroupCreated`, `onGroupChanged` and
// `onGroupDisbanded` before calling this, since a plain assignment afterwards replaces the wrapper
// and with it the watching of members.
void TabGroupManager::start() {
    if (started_) return;
    started_ = true;
    // Each closure below carries this watch by value and tests it before touching `this`, because
    // a delivery may still arrive once the manager is gone.
    const LifetimeScope::Watch alive = scope_.watch();
    spaceObserver_ = s_.workspaceNotifications.addObserver(notifications::kWorkspaceActiveSpaceDidChange,
                                                           [this, alive](const Notification&) {
                                                               if (!alive.expired()) handleSpaceChange();
                                                           });
    activationObserver_ = s_.workspaceNotifications.addObserver(
        notifications::kWorkspaceDidActivateApplication, [this, alive](const Notification& n) {
            if (alive.expired()) return;
            // Stays empty when the payload is of another type; `handleAppActivated` then skips the
            // focus step and still syncs.
            std::optional<int32_t> pid;
            if (const auto* activated = n.payloadAs<notice::Application>()) pid = activated->pid;
            handleAppActivated(pid);
        });
    auto watchAll = [this, alive](const TabGroupRef& group) {
        if (alive.expired() || !group) return;
        // `ensureAXObserver` skips what is already registered, so running this on every change
        // costs little and picks up just the new members and the replaced elements.
        for (const TabMemberRef& m : std::vector<TabMemberRef>(group->members())) ensureAXObserver(*m);
    };
    // The earlier callback runs first and may itself change the group; `watchAll` then reads the
    // members as that callback left them.
    onGroupCreated = [previous = onGroupCreated, watchAll](const TabGroupRef& group) {
        if (previous) previous(group);
        watchAll(group);
    };
    onGroupChanged = [previous = onGroupChanged, watchAll](const TabGroupRef& group) {
        if (previous) previous(group);
        watchAll(group);
    };
    onGroupDisbanded = [previous = onGroupDisbanded](const TabGroupRef& group) {
        if (previous) previous(group);
    };
    // Groups may already exist at this point, in which case the timer is armed here rather than at
    // the next creation.
    syncWhileGrouped();
}

// Brings the timer in line with `order_` in either direction and does nothing when it already
// agrees, so it can be called after any change to the set of groups.
void TabGroupManager::syncWhileGrouped() {
    if (!started_) return;
    if (order_.empty()) {
        if (!syncTimer_) return;
        syncTimer_->invalidate();
        // The last group may end inside the timer's own tick: the timer is let go after this turn.
        std::shared_ptr<Timer> finished(std::move(syncTimer_));
        // The closure has no work of its own: its capture keeps the timer alive until the run loop
        // lets the closure go. `syncTimer_` is already null by then, so a group created in the
        // meantime arms a fresh timer.
        s_.runLoop.async([finished] {});
        return;
    }
    if (syncTimer_) return;
    const LifetimeScope::Watch alive = scope_.watch();
    syncTimer_ = s_.runLoop.scheduleRepeating(kSyncInterval, RunLoopMode::Default, [this, alive] {
        if (!alive.expired()) syncGroups();
    });
}

bool TabGroupManager::isWatched(AXElement element) const {
    for (const auto& [pid, entry] : observers_)
        if (entry.watched.count(element)) return true;
    return false;
}

// Registers in three steps, each skipped when already done: the observer of the process, the focus
// notification of its application, then the notifications of this member's element. Members of one
// process share a single observer.
void TabGroupManager::ensureAXObserver(const TabMember& member) {
    Accessibility& ax = s_.accessibility;
    const int32_t pid = member.id().pid;
    auto it = observers_.find(pid);
    if (it == observers_.end()) {
        const LifetimeScope::Watch alive = scope_.watch();
        RunLoop& loop = s_.runLoop;
        std::unique_ptr<AXObserver> observer;
        // The callback only hops to the main queue: handlers run after it returns, in arrival order.
        const AXError error = ax.createObserver(
            pid,
            [this, alive, &loop](AXElement element, const std::string& name) {
                // Tested here and again inside the posted block, since the manager may end between
                // the delivery and the turn in which the block runs. The name is captured by value
                // because the reference is only good during the callback.
                if (alive.expired()) return;
                loop.async([this, alive, element, name] {
                    if (alive.expired()) return;
                    if (name == ax::kFocusedWindowChanged) handleFocusedWindowChanged(element);
                    else handleAXNotification(name, element);
                });
            },
            observer);
        // Returning before anything is stored in `observers_` means the next call for this process
        // tries again.
        if (error != ax::kSuccess || !observer) {
            Logger("window").debug("AXObserverCreate failed pid=%d err=%d", pid, error);
            return;
        }
        it = observers_.emplace(pid, ObserverEntry{std::move(observer), {}, false}).first;
    }
    ObserverEntry& entry = it->second;
    if (!entry.appFocusObserved) {
        (void)entry.observer->addNotification(ax.application(pid), ax::kFocusedWindowChanged);
        // Set whatever the registration returned, so a refused one is not repeated for this
        // process.
        entry.appFocusObserved = true;
    }
    // The key is the element and not the window identity: a member whose element was repaired
    // counts as unwatched and is registered anew.
    if (!entry.watched.count(member.element())) {
        for (const char* name : {ax::kUIElementDestroyed, ax::kWindowMiniaturized, ax::kWindowDeminiaturized,
                                 ax::kTitleChanged, ax::kWindowMoved, ax::kWindowResized})
            (void)entry.observer->addNotification(member.element(), name);
        entry.watched.insert(member.element());
    }
}

// Compares elements, so a stale element finds nothing even if its window is still grouped. `at`
// relies on `order_` and `groups_` holding the same ids.
std::optional<std::pair<TabGroupRef, int>> TabGroupManager::locateMember(AXElement element) const {
    for (const Uuid& id : order_) {
        const TabGroupRef& g = groups_.at(id);
        for (size_t i = 0; i < g->members().size(); ++i)
            if (g->members()[i]->element() == element) return std::make_pair(g, static_cast<int>(i));
    }
    return std::nullopt;
}

// An element that belongs to a member is handled for its group and goes no further. Other elements
// matter only to windows that left a group for full screen and may come back.
void TabGroupManager::handleAXNotification(const std::string& name, AXElement element) {
    if (const auto found = locateMember(element)) {
        const TabGroupRef group = found->first;
        const int index = found->second;
        // Held by a reference of its own, so the member outlives its removal from the group in the
        // branches below.
        const TabMemberRef member = group->members()[static_cast<size_t>(index)];
        if (name == ax::kUIElementDestroyed) {
            removeWindowFromGroup(member->id(), TabDetachReason::closed, true);
        } else if (name == ax::kWindowMiniaturized) {
            // A member minimized by itself leaves the group. Once the whole group is marked
            // minimized, the same notification is expected of its members and must not take them
            // out.
            if (!group->isGroupMinimized()) removeWindowFromGroup(member->id(), TabDetachReason::minimize, true);
        } else if (name == ax::kWindowDeminiaturized) {
            restoreMinimizedGroup(group, index);
        } else if (name == ax::kTitleChanged) {
            std::optional<AXValue> value;
            if (s_.accessibility.copyAttributeValue(element, ax::kTitle, value) == ax::kSuccess)
                if (const std::string* title = axValueAs<std::string>(value); title && *title != member->title()) {
                    // Stored before the callback runs, so listeners read the new title; an
                    // unchanged title causes no callback.
                    member->setTitle(*title);
                    fireChanged(group);
                }
        } else if (name == ax::kWindowMoved || name == ax::kWindowResized) {
            handleMemberGeometryChange(group, index, element);
        }
        return;
    }
    if (name == ax::kUIElementDestroyed) {
        forgetRejoinCandidate(element);
    } else if (name == ax::kWindowMoved || name == ax::kWindowResized) {
        // A window still in full screen also reports moves and resizes; the check is scheduled
        // only once it has left that state.
        if (!isAXFullScreen(s_.accessibility, element)) scheduleFullscreenRejoinCheck(element);
    }
}

// ------------------------------------------------------------------------------- geometry follow

namespace {
// Compares magnitudes, so shrinking counts like growing: -8 and 3 give 8.
double largest(double a, double b) { return std::max(std::fabs(a), std::fabs(b)); }
}  // namespace

// Does nothing during a geometry settle, when members are off the group's frame for a while.
// Otherwise the window either follows the tolerance and stays, pulls the group along, or leaves
// it.
void TabGroupManager::handleMemberGeometryChange(const TabGroupRef& group, int index, AXElement element) {
    if (suppressGeometryDetach_ || !group || index >= group->memberCount()) return;
    Accessibility& ax = s_.accessibility;
    const WindowIdentifier id = group->members()[static_cast<size_t>(index)]->id();
    const auto origin = readAXValuePair(ax, element, ax::kPosition);
    // Read only when the position was readable, so an empty size stands for a failure of either
    // read, which is taken as a closed window.
    const auto size = origin ? readAXValuePair(ax, element, ax::kSize) : std::nullopt;
    if (!size) {
        removeWindowFromGroup(id, TabDetachReason::closed, true);
        return;
    }
    // Must come before the comparison: a full-screen window differs in size too, and would
    // otherwise be followed as a resize, stretching the group over the screen.
    if (isAXFullScreen(ax, element)) {
        removeWindowFromGroup(id, TabDetachReason::fullscreen, true);
        return;
    }
    const Rect actual(origin->first, origin->second, size->first, size->second);
    const Rect content = group->contentFrame();
    // The tolerance itself still passes: with a content height of 600, a window 606 high is left
    // alone and one 607 high counts as resized.
    const bool resized =
        largest(actual.width() - content.width(), actual.height() - content.height()) > kGeometryTolerance;
    const bool moved = largest(actual.minX() - content.minX(), actual.minY() - content.minY()) > kGeometryTolerance;
    if (!resized && !moved) return;
    if (followedPlacementFromDisplayGone(group, element, actual)) return;
    // A resize outranks a move, because dragging the left edge changes both. From x 100, width 800
    // to x 60, width 840, the origin and the width are each off by 40, and the group follows
    // instead of losing the member.
    if (resized) followMember(group, actual);
    else followOrLetGo(group, id, element, actual);
}

// The frame and display are settled before the members are laid out, and the callback comes last
// so that listeners see the finished group. When no screen matches the new frame, the group keeps
// its display.
void TabGroupManager::followMember(const TabGroupRef& group, const Rect& actual) {
    const Rect outer = outerFrameAround(group, actual);
    const uint32_t display = displayIDForFrame(outer).value_or(group->displayID());
    group->setSavedPreMaximizeFrame(std::nullopt);
    placeFrame(group, outer);
    group->setDisplayID(display);
    applyGroupFrame(group);
    fireChanged(group);
}

// An attribute that cannot be read counts as false, so in doubt the member is let go as moved by
// hand.
void TabGroupManager::followOrLetGo(const TabGroupRef& group, const WindowIdentifier& id, AXElement element,
                                    const Rect& actual) {
    // A window manager taking the windows over from another that keeps a member off the frame it had (out
    // of a panel's band it reserves) moved no one's window: the group goes where it put the member.
    if (readAXBool(s_.accessibility, element, ax::kPlacedOnHandOver)) followMember(group, actual);
    else removeWindowFromGroup(id, TabDetachReason::manualMove, true);
}

// ------------------------------------------------------------------------------------------ sync

std::optional<AXElement> TabGroupManager::repairedElement(const TabMemberRef& member) {
    // Repair puts a new member into the group and leaves this one with its old element, so a
    // differing result means a live element was found.
    const AXElement resolved = resolveMemberElement(member);
    if (resolved != member->element()) return resolved;
    return std::nullopt;
}

namespace {
// `unknown` is a window that accessibility cannot reach while the window server still lists it:
// the member is kept and looked at again at the next sync.
enum class WindowPresence { present, gone, unknown };
}

void TabGroupManager::syncGroups() {
    if (order_.empty()) return;
    // While geometry settles, frames are not judged, but the front member is still synced.
    if (!suppressGeometryDetach_) {
        // Sweeping one group can end others through callbacks, so each is checked for life just
        // before its turn.
        for (const TabGroupRef& group : groups())
            if (isLive(group)) (void)sweepGroup(group);
        if (order_.empty()) return;
    }
    frontMemberSync();
}

// Stops at the first member that leaves the group or changes its frame, as the frame and member
// list taken at the start are then out of date. The remaining members wait for the next sync.
bool TabGroupManager::sweepGroup(const TabGroupRef& group) {
    if (group->isGroupMinimized()) return false;
    Accessibility& ax = s_.accessibility;
    const Rect content = group->contentFrame();
    const std::vector<TabMemberRef> members = group->members();
    for (const TabMemberRef& member : members) {
        if (!isLive(group)) return true;
        // A local copy, because a repair below swaps in the new element for the remaining reads of
        // this member.
        AXElement element = member->element();
        if (isAXMinimized(ax, element)) continue;
        std::optional<AXValue> title;
        if (ax.copyAttributeValue(element, ax::kTitle, title) == ax::kSuccess)
            if (const std::string* t = axValueAs<std::string>(title); t && *t != member->title()) {
                member->setTitle(*t);
                fireChanged(group);
                if (!isLive(group)) return true;
            }
        auto origin = readAXValuePair(ax, element, ax::kPosition);
        if (!origin) {
            // A stale element is not a closed window: find the window again among its application's
            // windows, and let it go only when it is no longer there.
            WindowPresence presence = WindowPresence::gone;
            if (const auto repaired = repairedElement(member)) {
                element = *repaired;
                origin = readAXValuePair(ax, element, ax::kPosition);
                presence = origin ? WindowPresence::present : WindowPresence::gone;
            } else if (s_.workspace.application(member->id().pid)) {
                std::optional<AXValue> windows;
                // Success alone is not enough: the value must also be a list of elements.
                const bool listed =
                    ax.copyAttributeValue(ax.application(member->id().pid), ax::kWindows, windows) == ax::kSuccess &&
                    axValueAs<std::vector<AXElement>>(windows);
                // Without a readable window list or a window-number lookup the window cannot be told apart
                // from the others; the window server still knows whether its number exists.
                if (!listed || !ax.hasWindowNumberLookup()) {
                    presence = WindowPresence::gone;
                    // Asks for all windows, not just those on screen. Number and process must both
                    // match, so the same number under another process does not keep the member. If
                    // the list cannot be had, the window counts as gone.
                    if (const auto all =
                            s_.windowServer.copyWindowList(windowlist::kOptionAll, windowlist::kNullWindowID))
                        for (const WindowInfo& w : *all)
                            if (w.number == member->id().windowID && w.ownerPID == member->id().pid)
                                presence = WindowPresence::unknown;
                }
            }
            if (presence == WindowPresence::unknown) continue;
            if (presence == WindowPresence::gone) {
                removeWindowFromGroup(member->id(), TabDetachReason::closed, true);
                return true;
            }
        }
        const auto size = readAXValuePair(ax, element, ax::kSize);
        if (!size) {
            removeWindowFromGroup(member->id(), TabDetachReason::closed, true);
            return true;
        }
        if (isAXFullScreen(ax, element)) {
            removeWindowFromGroup(member->id(), TabDetachReason::fullscreen, true);
            return true;
        }
        const Rect actual(origin->first, origin->second, size->first, size->second);
        const bool resized =
            largest(actual.width() - content.width(), actual.height() - content.height()) > kGeometryTolerance;
        const bool moved = largest(actual.minX() - content.minX(), actual.minY() - content.minY()) > kGeometryTolerance;
        if ((resized || moved) && followedPlacementFromDisplayGone(group, element, actual)) return true;
        if (resized) {
            group->setSavedPreMaximizeFrame(std::nullopt);
            placeFrame(group, outerFrameAround(group, actual));
            applyGroupFrame(group);
            fireChanged(group);
            return true;
        }
        if (moved) {
            followOrLetGo(group, member->id(), element, actual);
            return true;
        }
    }
    return false;
}

void TabGroupManager::frontMemberSync() {
    const auto list = s_.windowServer.copyWindowList(
        windowlist::kOptionOnScreenOnly | windowlist::kOptionExcludeDesktopElements, windowlist::kNullWindowID);
    if (!list) return;
    // Maps each window number to its place in the front-to-back list, so a smaller value lies
    // further forward.
    std::unordered_map<uint32_t, size_t> position;
    for (size_t i = 0; i < list->size(); ++i)
        if (const auto& number = (*list)[i].number) position.emplace(*number, i);
    for (const TabGroupRef& group : groups()) {
        if (!isLive(group)) continue;
        int front = -1;
        // Starts above any real position, so the first member found on screen is taken. Members at
        // 4, 1 and 7 make the second one the front.
        size_t best = std::numeric_limits<size_t>::max();
        for (size_t i = 0; i < group->members().size(); ++i) {
            auto it = position.find(group->members()[i]->id().windowID);
            if (it != position.end() && it->second < best) {
                best = it->second;
                front = static_cast<int>(i);
            }
        }
        // Either no member is on screen, which says nothing about the order, or the tab shown is
        // already the front one.
        if (front < 0 || front == group->activeIndex()) continue;
        // Shortly after a pick the window order may lag behind it, so the pick is raised again
        // rather than overwritten by what lies in front.
        if (userPickedRecently(group->id(), kUserPickWindow)) {
            reassertPick(group);
            continue;
        }
        group->setActiveIndex(front);
        fireChanged(group);
    }
}

void TabGroupManager::reassertPick(const TabGroupRef& group) {
    // Raising the pick activates its application, and each activation runs the sync again. Where an
    // activation brings all of an application's windows forward, two picked groups that share
    // applications push each other's pick back with every raise and would raise each other without end:
    // a pick is raised again at most once a sweep interval.
    const double now = s_.runLoop.mediaTime();
    const auto it = reassertedAt_.find(group->id());
    // With a raise at 10.0 s, a sync at 10.5 s does nothing and one at 10.75 s raises again.
    if (it != reassertedAt_.end() && now - it->second < kSyncInterval) return;
    // Stamped before the raise, so a sync set off by that raise already finds it and stops.
    reassertedAt_[group->id()] = now;
    raiseActiveMember(group);
}

// ---------------------------------------------------------------------------- focus and Spaces

void TabGroupManager::handleFocusedWindowChanged(AXElement window) {
    const auto found = locateMember(window);
    if (!found) return;
    const TabGroupRef& group = found->first;
    if (group->activeIndex() == found->second) return;
    // A recent pick outweighs a focus report, which may still concern the window that had focus
    // before it.
    if (userPickedRecently(group->id(), kUserPickWindow)) return;
    group->setActiveIndex(found->second);
    fireChanged(group);
}

// The focused window is taken first, then the full sync runs, also when the process is unknown or
// its focused window cannot be read.
void TabGroupManager::handleAppActivated(std::optional<int32_t> pid) {
    if (pid) {
        Accessibility& ax = s_.accessibility;
        std::optional<AXValue> focused;
        if (ax.copyAttributeValue(ax.application(*pid), ax::kFocusedWindow, focused) == ax::kSuccess)
            if (const AXElement* window = axValueAs<AXElement>(focused); window && *window)
                handleFocusedWindowChanged(*window);
    }
    syncGroups();
}

void TabGroupManager::reconcileAfterSpaceChange() {
    // All members share one frame, so a match by frame would find every member on screen as soon as one
    // of them is: members are matched by window number instead.
    std::unordered_set<uint32_t> onScreen;
    // Without a list the set stays empty, every group counts no member on screen, and nothing is
    // removed.
    if (const auto list = s_.windowServer.copyWindowList(
            windowlist::kOptionOnScreenOnly | windowlist::kOptionExcludeDesktopElements, windowlist::kNullWindowID))
        for (const WindowInfo& w : *list)
            if (w.number) onScreen.insert(*w.number);
    Accessibility& ax = s_.accessibility;
    for (const TabGroupRef& group : groups()) {
        int count = 0;
        std::vector<WindowIdentifier> offScreen;
        for (const TabMemberRef& m : group->members()) {
            if (isAXMinimized(ax, m->element())) continue;
            if (!readAXValuePair(ax, m->element(), ax::kPosition) || !readAXValuePair(ax, m->element(), ax::kSize))
                continue;
            if (onScreen.count(m->id().windowID)) ++count;
            else offScreen.push_back(m->id());
        }
        // With no member on screen the group as a whole is elsewhere and stays together. If
        // windows 11 and 12 are on screen and 13 is not, the count is 2 and only 13 is taken out.
        if (count == 0) continue;
        // The group is looked up again for each window, since an earlier removal may have
        // disbanded it; a window no longer grouped is passed over.
        for (const WindowIdentifier& id : offScreen)
            if (TabGroupRef current = groupForWindow(id)) removeMember(id, current, TabDetachReason::spaceChange, true);
    }
}

}  // namespace qv
