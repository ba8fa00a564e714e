#pragma once
// The one owner of the live tab groups: it creates, changes, lays out, minimizes, maximizes and disbands
// groups of other applications' windows, and follows those windows through accessibility notifications
// and a periodic sync (every 0.75 s while a group lives). The program holds one instance, built on injected platform
// services; tests build their own against a simulated desktop.
//
// Callbacks (`onGroupCreated`, `onGroupChanged`, `onGroupDisbanded`) run synchronously inside the
// operation that causes them and may call back into the manager: every walk here iterates a snapshot and
// looks groups up again by id after a callback. A callback receives the group as a shared reference, so
// a disbanded group outlives its removal for as long as the callback keeps it. Groups are walked in the
// order they were created, so runs repeat.
//
// Accessibility writes are fire-and-forget: results are ignored and the manager's state changes all the
// same. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/lifetime.h"
#include "platform/notification_center.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "foundation/uuid.h"
#include "tabgroups/tab_bar_overlay.h"
#include "tabgroups/tab_group.h"
#include "windows/window_gaps.h"

namespace qv {

class AppSettings;

// Reads "AXPosition" (a point) or "AXSize" (a size) as two numbers; nothing when the read fails or
// yields no value of that type.
std::optional<std::pair<double, double>> readAXValuePair(Accessibility& ax, AXElement element, const char* attribute);
// True only when the attribute reads as the Bool true.
bool readAXBool(Accessibility& ax, AXElement element, const char* attribute);
bool isAXMinimized(Accessibility& ax, AXElement element);
bool isAXFullScreen(Accessibility& ax, AXElement element);
// Size, position, size; nothing is written when either value cannot be created.
void setAXFrame(Accessibility& ax, AXElement element, const Rect& frame);
// Presses the window's close button when it has one; the window closes when its application agrees.
void pressAXCloseButton(Accessibility& ax, AXElement element);

class TabGroupManager {
public:
    static constexpr double kSyncInterval = 0.75;
    static constexpr double kSettleDuration = 0.5;
    static constexpr double kRejoinQuietPeriod = 0.25;
    static constexpr double kRejoinTolerance = 24;
    static constexpr double kGeometryTolerance = 6;
    static constexpr double kUserPickWindow = 2.5;
    static constexpr double kMaximizeTolerance = 0.5;

    // The settings the manager reads at the moment of use.
    struct Settings {
        TabYellowButtonBehavior yellowButtonBehavior = TabYellowButtonBehavior::keepGroupRestoreIndividually;
        WindowGaps gaps;
    };
    using SettingsSource = std::function<Settings()>;

    struct Services {
        Accessibility& accessibility;
        WindowServer& windowServer;
        Screens& screens;
        Workspace& workspace;
        RunLoop& runLoop;
        NotificationCenter& workspaceNotifications;
        SettingsSource settings;  // none: the defaults of Settings{}
    };

    struct FullscreenRejoinCandidate {
        AXElement element;
        Uuid originGroupID;
        WorkItemHandle pendingCheck;
    };

    explicit TabGroupManager(Services services, TabBarOverlay* overlay = nullptr);
    ~TabGroupManager();
    TabGroupManager(const TabGroupManager&) = delete;
    TabGroupManager& operator=(const TabGroupManager&) = delete;

    // The bars the manager restacks; may be set later (the overlay is created at launch).
    void setOverlay(TabBarOverlay* overlay) { overlay_ = overlay; }

    // ----- lookups

    TabGroupRef groupForWindow(const WindowIdentifier& window) const;
    TabGroupRef groupWithID(const Uuid& id) const;
    bool isGrouped(const WindowIdentifier& window) const { return windowToGroup_.count(window) > 0; }
    // Every live group, in creation order.
    std::vector<TabGroupRef> groups() const;
    size_t groupCount() const { return order_.size(); }
    // The window identity of an element: its process and a non-zero window number.
    std::optional<WindowIdentifier> windowIdentifier(AXElement element) const;

    // ----- lifecycle

    // Nothing when fewer than two distinct windows are given (a window named twice counts once).
    TabGroupRef createTabGroup(std::vector<TabMemberRef> members, int activeIndex, uint32_t displayID,
                               TabBarPosition barPosition, const Rect& frame, double barThickness);
    void addWindowToGroup(TabMemberRef member, const TabGroupRef& group, int index, bool append);
    void removeWindowFromGroup(const WindowIdentifier& window, TabDetachReason reason, bool disband);
    void removeMember(const WindowIdentifier& window, const TabGroupRef& group, TabDetachReason reason, bool disband);
    void disbandGroup(const TabGroupRef& group, TabDetachReason reason, TabDisbandPlacement placement);
    void disbandAllGroups(TabDetachReason reason);
    // Tabbing switched on or off, from wherever the switch is: stores the option and, when it goes off,
    // disbands every live group (their windows placed as a disband places them).
    void setTabbingEnabled(AppSettings& settings, bool enabled);
    void closeAllInGroup(const TabGroupRef& group);
    // Presses one tab's close button and takes the window out of its group at once (reason `closed`,
    // disbanding a group left with one member), whether or not its application lets it close.
    void closeTab(const TabGroupRef& group, int index);
    void savePreGroupFrame(TabMember& member);
    // After a display change the frames from before grouping no longer mean anything; the groups stay.
    void forgetPreGroupFrames();
    // A display change: the pre-group frames are forgotten, and the groups of a display that went away
    // come whole onto the primary one.
    void displaysChanged();

    // ----- activation and order

    void activateTab(const TabGroupRef& group, int index);
    void moveTab(const TabGroupRef& group, int from, int to);
    bool userPickedRecently(const Uuid& group, double interval) const;
    void raiseActiveMember(const TabGroupRef& group);
    // The member's live element; a stale one is replaced in its group by a member with the new element.
    AXElement resolveMemberElement(const TabMemberRef& member);

    // ----- geometry

    void applyGroupFrame(const TabGroupRef& group);
    void beginGeometrySettle();
    bool isSettling() const { return suppressGeometryDetach_; }
    void minimizeGroup(const TabGroupRef& group, TabYellowButtonBehavior behavior);
    void restoreMinimizedGroup(const TabGroupRef& group, int index);
    void toggleMaximizeGroup(const TabGroupRef& group);
    // A window action, a throw or a layout gave the group a new outer frame: the display follows (the
    // first screen that intersects it, else unchanged), the saved maximize frame is dropped, the members
    // are laid out and the bar follows.
    void adoptGroupFrame(const TabGroupRef& group, const Rect& outerFrame);
    std::vector<Rect> disbandTargetFrames(const TabGroup& group, TabDisbandPlacement placement);
    // Window number → position in the on-screen list (0 frontmost).
    std::unordered_map<uint32_t, size_t> windowStackOrder() const;
    std::optional<uint32_t> displayIDForFrame(const Rect& frame) const;

    // ----- full screen

    void recordFullscreenRejoinCandidate(const TabMember& member, const Uuid& group);
    void scheduleFullscreenRejoinCheck(AXElement element);
    void rejoinAfterFullscreen(AXElement element);
    void forgetRejoinCandidate(AXElement element);
    const std::vector<FullscreenRejoinCandidate>& rejoinCandidates() const { return rejoinCandidates_; }

    // ----- observation, follow and focus

    // Once: observes Space changes and activations, wraps the group callbacks so that every member of a
    // created or changed group is watched, and lets the sync timer run while there are groups.
    void start();
    bool isStarted() const { return started_; }
    // Whether the periodic sync is armed: from the first group after the start to the end of the last one.
    bool isSyncing() const { return syncTimer_ != nullptr; }
    void ensureAXObserver(const TabMember& member);
    void handleAXNotification(const std::string& name, AXElement element);
    std::optional<std::pair<TabGroupRef, int>> locateMember(AXElement element) const;
    void handleMemberGeometryChange(const TabGroupRef& group, int index, AXElement element);
    // The group takes the frame of a member (`actual`, the window's own frame) and gives it to the others.
    void followMember(const TabGroupRef& group, const Rect& actual);
    // A member found off the group's frame by a move: the group follows it where no one moved it, else
    // lets it go.
    void followOrLetGo(const TabGroupRef& group, const WindowIdentifier& id, AXElement element, const Rect& actual);
    void syncGroups();
    void handleFocusedWindowChanged(AXElement window);
    void handleAppActivated(std::optional<int32_t> pid);
    void handleSpaceChange() { reconcileAfterSpaceChange(); }
    void reconcileAfterSpaceChange();
    // Processes with an observer, and whether an element is watched.
    size_t observedProcessCount() const { return observers_.size(); }
    bool isWatched(AXElement element) const;

    // The first broken invariant, or nothing: every member maps to its group, no window is in two groups,
    // every group has at least two members and an active index inside them.
    std::optional<std::string> invariantViolation() const;

    std::function<void(const TabGroupRef&)> onGroupCreated;
    std::function<void(const TabGroupRef&)> onGroupChanged;
    std::function<void(const TabGroupRef&)> onGroupDisbanded;
    // The scale of the screen under a frame (accessibility coordinates), which a group's bar takes there
    // (PanelFactory::contentScaleAt); 1 where it is not set.
    std::function<double(const Rect&)> barScaleAt;
    double barScaleFor(const Rect& frame) const { return barScaleAt ? barScaleAt(frame) : 1.0; }
    // The outer frame a group takes around its shown window's frame, with the bar at the scale of where the
    // window lies: a window that went onto a screen of another scale takes a bar of that screen's thickness.
    Rect outerFrameAround(const TabGroupRef& group, const Rect& windowFrame) const {
        return TabGroup::outerFrame(windowFrame, group->barPosition(),
                                    group->barThickness() * barScaleFor(windowFrame));
    }

    Accessibility& accessibility() { return s_.accessibility; }

private:
    struct ObserverEntry {
        std::unique_ptr<AXObserver> observer;
        std::unordered_set<AXElement> watched;  // by element: a repaired member is watched afresh
        bool appFocusObserved = false;
    };

    Settings settings() const { return s_.settings ? s_.settings() : Settings{}; }
    // Gives a group a new outer frame and its bar the scale of where that frame lies: every path that moves or
    // resizes a group goes through here, so none leaves a bar at the scale of the screen the group left.
    void placeFrame(const TabGroupRef& group, const Rect& outer);
    void fireCreated(const TabGroupRef& group);
    void fireChanged(const TabGroupRef& group);
    void fireDisbanded(const TabGroupRef& group);
    void eraseGroup(const Uuid& id);
    // Arms the sync for the first group and ends it with the last: with no group it has nothing to catch,
    // and an idle program wakes for nothing.
    void syncWhileGrouped();
    bool isLive(const TabGroupRef& group) const { return group && groupWithID(group->id()) == group; }
    void activateApplication(int32_t pid);
    // Sweep half of the sync; whether the group was left (removal or adoption).
    bool sweepGroup(const TabGroupRef& group);
    void frontMemberSync();
    // The front-member sync's answer to a picked group showing another member in front: the pick raised
    // again, unless the sync did so less than a sweep interval ago.
    void reassertPick(const TabGroupRef& group);
    // For a member whose stored element can no longer be read: the repaired element, or nothing when the
    // window is gone from its application (or the application is gone).
    std::optional<AXElement> repairedElement(const TabMemberRef& member);
    std::vector<ScreenRef> screens() const { return s_.screens.screens(); }
    // Each group whose display (the one of those seen last that holds most of its frame) is gone comes
    // onto the primary display's visible frame, at its place on the display that went as far as it fits,
    // as the system gathers the windows; whether any did.
    bool gatherGroupsOfDisplaysGone();
    // A member found off its group's frame (at `actual`) where the system put it as its display went away:
    // the groups are gathered now rather than when the change is told, which may come later, and a group
    // the rule leaves where it was follows its member instead. Whether the member was so placed.
    bool followedPlacementFromDisplayGone(const TabGroupRef& group, AXElement element, const Rect& actual);

    Services s_;
    TabBarOverlay* overlay_ = nullptr;

    std::unordered_map<Uuid, TabGroupRef> groups_;
    std::vector<Uuid> order_;
    std::unordered_map<WindowIdentifier, Uuid> windowToGroup_;
    std::vector<ScreenRef> displaysSeen_;  // as they were at the last display change
    std::unordered_map<Uuid, double> userActiveStamp_;
    std::unordered_map<Uuid, double> reassertedAt_;  // when the sync last raised a group's pick again
    bool suppressGeometryDetach_ = false;
    int geometrySettleToken_ = 0;
    std::vector<FullscreenRejoinCandidate> rejoinCandidates_;
    std::unordered_map<int32_t, ObserverEntry> observers_;
    bool started_ = false;
    std::unique_ptr<Timer> syncTimer_;
    ObserverToken spaceObserver_;
    ObserverToken activationObserver_;
    WorkItemHandle settleBlock_;
    // Ends with the manager: posted work and observer deliveries find it gone.
    LifetimeScope scope_;
};

}  // namespace qv
