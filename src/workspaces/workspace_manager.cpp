/*
 * Turns the windows now on screen into storable records, and later puts a stored workspace back.
 * Capture reads the live windows through accessibility, filters them and describes each one
 * relative to its display and neighbours. Restore picks the workspace and mode that suit the
 * current displays and hands them to a single coordinator, whose completion callback keeps the
 * report, schedules the tab-group step on the run loop and may raise a toast. The frames the
 * coordinator placed travel with that delayed step, so that groups are framed around them.
 * Starting a newer restore cancels both the coordinator and the pending step.
 */
#include "workspaces/workspace_manager.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "tabgroups/tab_group.h"
#include "workspaces/ax_reads.h"
#include "workspaces/window_applications.h"
#include "workspaces/window_matcher.h"
#include "foundation/app_log.h"
#include "platform/lifetime.h"

namespace qv::workspaces {

using namespace ax_reads;

// The store and run loop are held by reference and the tab-group service by raw pointer, so all
// three must outlive the manager. Until setWindowManager is called, capture returns an empty
// result and restoreWorkspace only logs an error.
WorkspaceManager::WorkspaceManager(const WorkspaceStore& store, RunLoop& runLoop,
                                   std::function<WorkspaceSettings()> settings, TabGroupService* tabGroups,
                                   std::optional<std::string> ownBundleID)
    : store_(store), runLoop_(runLoop), settings_(std::move(settings)), tabGroups_(tabGroups),
      ownBundleID_(std::move(ownBundleID)) {}

// Cancels explicitly, because activeCoordinator() hands out shared pointers: another holder could
// keep a coordinator alive after the manager lets go of it.
WorkspaceManager::~WorkspaceManager() {
    if (tabGroupStep_) tabGroupStep_->cancel();
    if (activeCoordinator_) activeCoordinator_->cancelRestore();
}

// ------------------------------------------------------------------------------------------- capture

namespace {
// A window that passed every filter, held until all windows are known. The relative frame of each
// depends on its neighbours, so no record can be built while windows are still being collected.
struct RawWindow {
    std::string bundleID;
    int32_t pid = 0;
    AXElement element;
    Rect axFrame;
    ScreenRef screen;
    std::string title;
    std::string axIdentifier;
};

bool finiteRect(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}
}  // namespace

// Works in two passes: the first filters live windows into `raw`, the second turns them into
// records once the neighbours on each screen are known. All records and the topology use the one
// `screens` list read here, so they describe the same arrangement.
CaptureResult WorkspaceManager::captureWorkspace() {
    CaptureResult result;
    const auto wm = windowManager_.lock();
    if (!wm) return result;
    Accessibility& ax = wm->accessibility();
    const WorkspaceSettings settings = settings_ ? settings_() : WorkspaceSettings{};
    const std::set<std::string> excluded(settings.blacklistedBundleIDs.begin(), settings.blacklistedBundleIDs.end());
    const std::vector<Rect> onScreen = wm->access().onScreenWindowList();
    const std::vector<ScreenRef> screens = wm->screens().screens();

    // Everything capture asks of a window, in one round trip.
    static const std::string kAttributes[] = {ax::kSubrole, ax::kMinimized, ax::kPosition,
                                              ax::kSize,    ax::kTitle,     ax::kIdentifier};
    // Positions in kAttributes, so both lists must keep the same order: kTitle is the fifth
    // attribute and titleAt is 4. A mismatch would read one attribute as another.
    enum { subroleAt, minimizedAt, positionAt, sizeAt, titleAt, identifierAt };

    const qv::Workspace& workspace = wm->workspace();
    const bool perWindow = workspace.windowsNameTheirApplications();
    // A window without a known bundle is refused too: a record is tied to its application by the
    // bundle identifier alone.
    const auto capturable = [&](const std::optional<std::string>& bundle) {
        return bundle && !(ownBundleID_ && *bundle == *ownBundleID_) && !excluded.contains(*bundle);
    };
    std::vector<RawWindow> raw;
    for (const RunningApplication& app : workspace.runningApplications()) {
        if (app.activationPolicy != ActivationPolicy::regular) continue;
        // Where windows name their own applications, the process's (its front-most window's) says nothing of
        // the others: each window is judged by its own.
        if (!perWindow && !capturable(app.bundleIdentifier)) continue;
        for (AXElement window : appWindows(ax, app.pid)) {
            // Judged again per window even when the application passed above, because this bundle,
            // not the application's, is the one recorded.
            const auto bundle = windowBundle(workspace, wm->access(), app, window);
            if (!capturable(bundle)) continue;
            const AXAttributeValues read(ax, window, kAttributes);
            if (!isStandardWindow(read, subroleAt) || isMinimized(read, minimizedAt)) continue;
            const auto f = frame(read, positionAt, sizeAt);
            // A frame that JSON cannot carry would make every later save of the list fail.
            if (!f || !finiteRect(*f)) continue;
            // An empty on-screen list counts as no information rather than as nothing visible, so
            // the test is skipped then.
            if (!onScreen.empty() && !matchesSomeBounds(*f, onScreen)) continue;
            // The second pass dereferences the screen of every collected window, so none may be
            // collected without one.
            if (screens.empty()) continue;
            RawWindow w;
            w.bundleID = *bundle;
            w.pid = app.pid;
            w.element = window;
            w.axFrame = *f;
            w.screen = screenForAccessibilityFrame(screens, AXRect(*f));
            w.title = nonEmptyText(read, titleAt).value_or("");
            w.axIdentifier = nonEmptyText(read, identifierAt).value_or("");
            raw.push_back(std::move(w));
        }
    }

    // Frames are grouped by screen so that a window is compared only with windows of its own
    // display.
    std::map<const Screen*, std::vector<Rect>> framesByScreen;
    for (const auto& w : raw) framesByScreen[w.screen.get()].push_back(w.axFrame);
    for (const auto& w : raw) {
        // The window itself is left out by comparing frames, not identities, so two windows with
        // exactly the same frame do not count as each other's neighbours either.
        std::vector<Rect> neighbours;
        for (const Rect& r : framesByScreen[w.screen.get()])
            if (!(r == w.axFrame)) neighbours.push_back(r);
        WorkspaceWindowRecord record;
        record.bundleID = w.bundleID;
        record.relativeFrame = captureRelativeFrame(w.axFrame, *w.screen, neighbours, screens, settings.gaps);
        record.displayRole = displayRole(w.screen, screens);
        record.displayLogicalSize = w.screen->frame.size;
        // Absent texts were held as empty ones in the first pass; here they become absent again,
        // and their keys are then left out of the JSON.
        if (!w.axIdentifier.empty()) record.axIdentifier = w.axIdentifier;
        if (!w.title.empty()) record.windowTitle = w.title;
        // The window came from its application's own list, and the window manager learns each number once.
        if (tabGroups_)
            if (const auto number = wm->access().knownWindowNumber(w.element))
                record.tabGroupID = tabGroups_->groupForWindow({w.pid, *number});
        // Dropping a single record with a non-finite number keeps the rest of the capture
        // encodable.
        if (isFinite(record)) result.windows.push_back(std::move(record));
    }

    if (tabGroups_)
        for (const LiveTabGroup& g : tabGroups_->groups()) {
            TabGroupRecord r;
            r.id = g.id;
            for (const auto& m : g.members) {
                // Each member adds one entry to all three lists, so index i means the same member
                // in each. An unknown bundle is stored as empty text to hold its place.
                r.memberBundleIDs.push_back(m.bundleID.value_or(""));
                r.memberTitles.push_back(m.title);
                r.memberAXIdentifiers.push_back(nonEmptyText(ax, m.element, ax::kIdentifier));
            }
            r.activeIndex = g.activeIndex;
            r.frame = g.frame;
            r.displayID = g.displayID;
            r.barPosition = g.barPosition;
            r.barThickness = g.barThickness;
            if (isFinite(r)) result.tabGroups.push_back(std::move(r));
        }

    result.capturedTopology.displays = topologyDescriptors(screens);
    return result;
}

// ------------------------------------------------------------------------------------------- restore

void WorkspaceManager::restoreWorkspace(const Workspace& workspace) {
    const auto wm = windowManager_.lock();
    if (!wm) {
        AppLog::app().error("WorkspaceManager.restore called before WindowManager was injected.");
        return;
    }
    // Modes other than the fallback chain run at once on the requested workspace, without
    // comparing displays here.
    if (workspace.adaptationMode != AdaptationMode::fallbackChain) {
        startRestoreCoordinator(workspace, workspace.adaptationMode, std::nullopt);
        return;
    }
    // Reads the screens anew at each call, so every comparison below uses the displays connected
    // at that moment.
    const auto current = [&] { return topologyDescriptors(wm->screens().screens()); };
    if (topologyMatches(current(), workspace.capturedTopology)) {
        startRestoreCoordinator(workspace, AdaptationMode::fallbackChain, std::nullopt);
        return;
    }
    const auto& chain = workspace.fallbackWorkspaceIDs;
    // The limit counts positions in the chain, not usable candidates. In a chain of seven, entries
    // 0 to 4 are looked at and 5 and 6 are not, even if some of the first five are skipped.
    for (size_t i = 0; i < chain.size() && i < kMaxFallbacks; ++i) {
        // The workspace's own topology has already failed to match, so an entry naming itself is
        // passed over.
        if (chain[i] == workspace.id) continue;
        const auto fallback = store_.workspace(chain[i]);
        if (!fallback || !topologyMatches(current(), fallback->capturedTopology)) continue;
        AppLog::app().debug("Workspace restore: chain — '%s' delegating to '%s'.", workspace.name, fallback->name);
        // The fallback runs in its own mode, and its own chain is not followed from here, so
        // workspaces that name each other cannot loop. The requested workspace's name goes along
        // with it.
        startRestoreCoordinator(*fallback, fallback->adaptationMode, workspace.name);
        return;
    }
    AppLog::app().debug("Workspace restore: chain — no fallback matched for '%s', running smart-adapt fallback.",
                        workspace.name);
    startRestoreCoordinator(workspace, AdaptationMode::smart, std::nullopt);
}

// Clears away the earlier restore before checking for a window manager, so that work is stopped
// even when no new restore can begin.
void WorkspaceManager::startRestoreCoordinator(const Workspace& workspace, AdaptationMode mode,
                                               std::optional<std::string> requestedWorkspaceName) {
    if (activeCoordinator_) {
        activeCoordinator_->cancelRestore();
        activeCoordinator_.reset();
    }
    // The tab groups of an earlier restore must not be laid over the windows of this one.
    if (tabGroupStep_) {
        tabGroupStep_->cancel();
        tabGroupStep_.reset();
    }
    const auto wm = windowManager_.lock();
    if (!wm) return;
    WorkspaceRestoreCoordinator::Environment environment;
    environment.gaps = settings_ ? settings_().gaps : EffectiveGaps{};
    environment.ownBundleID = ownBundleID_;
    auto coordinator = std::make_shared<WorkspaceRestoreCoordinator>(workspace, wm, mode,
                                                                     std::move(requestedWorkspaceName), environment);
    // Stored, and given its callback, before beginRestore: a restore that completed within that
    // call would still be recognised as the active one.
    activeCoordinator_ = coordinator;
    // Serves only as an identity to compare in handleRestoreCompleted. Capturing the shared
    // pointer instead would make the coordinator own itself through its callback. The workspace is
    // captured by value, since the caller's reference may be gone by completion.
    const WorkspaceRestoreCoordinator* key = coordinator.get();
    coordinator->onCompleted =
        weakBind(weak_from_this(), [key, workspace](WorkspaceManager& self, const RestoreReport& report) {
            self.handleRestoreCompleted(report, key, workspace);
        });
    coordinator->beginRestore();
}

// An equal report returns before withMutation, so it is not announced as a change. The first
// report is always stored, because an empty optional equals no report.
void WorkspaceManager::setLastRestoreReport(RestoreReport report) {
    if (lastRestoreReport_ == report) return;
    observation_.withMutation("lastRestoreReport", [&] { lastRestoreReport_ = std::move(report); });
}

void WorkspaceManager::handleRestoreCompleted(const RestoreReport& report,
                                              const WorkspaceRestoreCoordinator* coordinator,
                                              const Workspace& workspace) {
    // Stored first, so that a toast callback reading lastRestoreReport() already sees this report.
    setLastRestoreReport(report);
    std::unordered_map<AXElement, Rect> restored;
    // The block that calls this holds the coordinator, so dropping it here is safe; a newer one stays.
    if (activeCoordinator_.get() == coordinator) {
        // Taken before the reset, which may release the coordinator that holds these frames.
        restored = activeCoordinator_->placedFrames();
        activeCoordinator_.reset();
    }
    scheduleTabGroupRestore(workspace, std::move(restored));
    if (report.hasSomethingToTell()) {
        const ToastText text = restoreReportToastText(report);
        if (onShowToast) onShowToast(text.title, text.body);
    }
}

// Without a settings callback tabbing counts as enabled. The step keeps its own copies of the
// workspace and frames, because it runs after this call and its caller have returned.
void WorkspaceManager::scheduleTabGroupRestore(const Workspace& workspace,
                                               std::unordered_map<AXElement, Rect> restored) {
    if (workspace.tabGroups.empty()) return;
    if (settings_ && !settings_().tabbingEnabled) return;
    auto step = [workspace, restored = std::move(restored)](WorkspaceManager& self) {
        // Cleared first, so that the handle stands only for a step still waiting to run.
        self.tabGroupStep_.reset();
        self.restoreTabGroups(workspace, restored);
    };
    tabGroupStep_ = runLoop_.asyncAfter(kTabGroupRestoreDelay, weakBind(weak_from_this(), std::move(step)));
}

// ------------------------------------------------------------------------------------------- tab groups

void WorkspaceManager::restoreTabGroups(const Workspace& workspace, std::unordered_map<AXElement, Rect> restored) {
    if (!tabGroups_) return;
    PlacedWindows placed{std::move(restored), {}};
    // Must come before disbandAllGroups, while the live groups can still tell where each member's
    // content lay. The thickness is multiplied by the group's scale to get the strip as displayed.
    for (const LiveTabGroup& g : tabGroups_->groups())
        for (const TabGroupMemberInfo& m : g.members)
            placed.grouped[m.id] = TabGroup::contentFrame(g.frame, g.barPosition, g.barThickness * g.barScale);
    tabGroups_->disbandAllGroups();
    for (const TabGroupRecord& record : workspace.tabGroups) restoreTabGroup(record, placed);
}

// Matches the stored members to live windows one bundle at a time, then builds a group from those
// found. It does not disband anything itself; restoreTabGroups does that once, before the first
// record.
void WorkspaceManager::restoreTabGroup(const TabGroupRecord& record, const PlacedWindows& placed) {
    const auto wm = windowManager_.lock();
    if (!wm || !tabGroups_) return;
    Accessibility& ax = wm->accessibility();

    struct Slot {
        std::string bundleID;
        std::string title;
        std::optional<std::string> axIdentifier;
    };
    // The member lists are meant to be parallel, but a stored or imported record may have shorter title
    // or identifier lists: a missing entry reads as empty.
    std::vector<Slot> slots;
    for (size_t i = 0; i < record.memberBundleIDs.size(); ++i)
        slots.push_back({record.memberBundleIDs[i],
                         i < record.memberTitles.size() ? record.memberTitles[i] : std::string(),
                         i < record.memberAXIdentifiers.size() ? record.memberAXIdentifiers[i] : std::nullopt});

    // The matcher pairs windows of one application by text, so each bundle is matched apart. The
    // slot indices are kept to find the way back to the stored order.
    std::map<std::string, std::vector<size_t>> slotsByBundle;
    for (size_t i = 0; i < slots.size(); ++i) slotsByBundle[slots[i].bundleID].push_back(i);

    // Keyed by slot so that iteration gives the stored tab order, whatever order the bundles are
    // handled in. For members of bundles b, a, b, bundle a fills slot 1 first and b then fills 0
    // and 2, yet they are read as 0, 1, 2.
    std::map<size_t, AXElement> found;
    for (const auto& [bundle, indices] : slotsByBundle) {
        std::vector<window_matcher::LiveWindow> live;
        for (const auto& app : wm->workspace().applications(bundle))
            for (AXElement window : windowsOfBundle(ax, wm->workspace(), wm->access(), app, bundle)) {
                // The literal indices below follow this order: 0 subrole, 1 identifier, 2 title.
                // Unlike capture, this loop does not test for minimised windows.
                static const std::string kAttributes[] = {ax::kSubrole, ax::kIdentifier, ax::kTitle};
                const AXAttributeValues read(ax, window, kAttributes);
                if (!isStandardWindow(read, 0)) continue;
                live.push_back({window, nonEmptyText(read, 1), nonEmptyText(read, 2)});
            }
        std::vector<window_matcher::TabMatchableMember> members;
        for (size_t i : indices) {
            const Slot& s = slots[i];
            members.push_back({s.axIdentifier, s.title.empty() ? std::nullopt : std::optional<std::string>(s.title)});
        }
        // `members` was filled in the order of `indices`, so a pair's record index leads through
        // `indices` to the slot in the whole group.
        for (const auto& pair : window_matcher::matchRecordsToWindows(members, live).pairs)
            found[indices[pair.recordIndex]] = live[pair.liveIndex].element;
    }

    std::vector<TabGroupMemberInfo> members;
    for (const auto& [slot, element] : found) {
        const auto id = wm->windowIdentifier(element);
        if (!id) continue;
        members.push_back({*id, element, slots[slot].bundleID, slots[slot].title});
    }
    // With fewer than two members found no group is made, and the windows stay where they are.
    if (members.size() < 2) return;

    const int64_t last = static_cast<int64_t>(members.size()) - 1;
    // Clamped to the members found, not those stored: a stored index of 3 with only two windows
    // found gives 1. The check above ensures that `last` is at least 1.
    const int64_t active = std::clamp<int64_t>(record.activeIndex, 0, last);
    Rect groupFrame = record.frame;
    uint32_t displayID = record.displayID;
    const TabGroupMemberInfo& shown = members[static_cast<size_t>(active)];
    // The frame written by the restore wins, then the content frame from a dissolved group; the
    // live frame is read only when neither is known.
    const auto where = [&]() -> std::optional<Rect> {
        if (const auto it = placed.restored.find(shown.element); it != placed.restored.end()) return it->second;
        if (const auto it = placed.grouped.find(shown.id); it != placed.grouped.end()) return it->second;
        return frame(ax, shown.element);
    };
    // If the shown window has no known frame, the stored group frame and display are used
    // unchanged.
    if (const auto w = where()) {
        groupFrame = TabGroup::outerFrame(*w, record.barPosition, record.barThickness * tabGroups_->barScaleAt(*w));
        const ScreenRef screen = screenForAccessibilityFrame(wm->screens().screens(), AXRect(*w));
        displayID = screen && screen->displayNumber ? *screen->displayNumber : record.displayID;
    }
    // The bar thickness is passed as stored, without the scale that went into groupFrame.
    tabGroups_->createTabGroup(members, active, groupFrame, displayID, record.barPosition, record.barThickness);
}

}  // namespace qv::workspaces
