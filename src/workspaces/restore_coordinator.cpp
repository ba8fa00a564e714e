/*
 * Carries a workspace's records through planning, opening applications, pairing and reporting.
 * beginRestore turns the records into planned frames and a list of pending record indexes per
 * bundle; matchAndApplyForBundle, run once by the start work and then by watcher ticks, shortens
 * those lists by giving live windows to records. Maps keyed by bundle remember between ticks which
 * windows are used, how many more were asked for and when. completeRestore and cancelRestore both
 * set didComplete_, which later timer callbacks check first. The report is built from counters
 * that outlive the watching state.
 */
#include "workspaces/restore_coordinator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "workspaces/ax_reads.h"
#include "workspaces/new_window_menu.h"
#include "workspaces/window_applications.h"
#include "workspaces/window_matcher.h"
#include "foundation/app_log.h"
#include "platform/lifetime.h"
#include "windows/window_frame_limits.h"

namespace qv::workspaces {

using namespace ax_reads;

WorkspaceRestoreCoordinator::WorkspaceRestoreCoordinator(Workspace workspace,
                                                         std::shared_ptr<WindowManager> windowManager,
                                                         AdaptationMode effectiveMode,
                                                         std::optional<std::string> requestedWorkspaceName,
                                                         Environment environment)
    : workspace_(std::move(workspace)), windowManager_(std::move(windowManager)), effectiveMode_(effectiveMode),
      requestedWorkspaceName_(std::move(requestedWorkspaceName)), environment_(std::move(environment)) {
    // now() reads the run loop's clock through windowManager_, so the window manager must not be
    // null even for construction. beginRestore sets this time again, and the limits count from
    // that later value.
    startedAt_ = now();
}

WorkspaceRestoreCoordinator::~WorkspaceRestoreCoordinator() {
    stopTimers();
    // stopTimers leaves startWork_ alone, so it is cancelled here. After completion or
    // cancelRestore it may still fire, and then finds didComplete_ set and returns.
    if (startWork_) startWork_->cancel();
}

// Call once, on an object already owned by a shared_ptr. The counters and pending lists are added
// to, not reset, so a second call would count planned records twice; and without an owner
// weak_from_this() is empty, so the timers could not reach the object.
void WorkspaceRestoreCoordinator::beginRestore() {
    startedAt_ = now();
    // Taken before any window is minimized, hidden or opened: otherWindows uses these bounds to
    // tell which windows were on screen at the start.
    onScreenBounds_ = windowManager_->access().onScreenWindowList();
    const std::vector<ScreenRef> screens = windowManager_->screens().screens();

    const auto mapping = restore_engine::mapRecordsToDisplays(workspace_, effectiveMode_, screens);
    compressedToPrimary_ = mapping.compressedToPrimary;
    // Counts records, not applications: two skipped records of one bundle add up to 2.
    for (size_t index : mapping.skipped) ++skippedDisplayRecordsByBundle_[workspace_.windows[index].bundleID];

    // Takes the bundles of all records, skipped ones included, so an application whose records
    // cannot be placed is still not treated as one of the others.
    std::set<Bundle> allBundles;
    for (const auto& r : workspace_.windows) allBundles.insert(r.bundleID);

    // No frame is planned and no window awaited in this mode. The set drops repeats, so five
    // records of one application lead to one open request, and a bundle whose records were all
    // skipped is not opened.
    if (workspace_.restoreMode == WorkspaceRestoreMode::appsOnly) {
        applyOtherWindowsBehavior(allBundles);
        std::set<Bundle> restorable;
        for (size_t index : mapping.restorable) restorable.insert(workspace_.windows[index].bundleID);
        launchMissingApps({restorable.begin(), restorable.end()});
        startWork_ = runLoop().asyncAfter(
            kAppsOnlyCompletionDelay,
            weakBind(weak_from_this(), [](WorkspaceRestoreCoordinator& self) { self.completeRestore("all done"); }));
        return;
    }

    const auto plan =
        restore_engine::planFrames(workspace_, effectiveMode_, mapping.restorable, screens, environment_.gaps);
    // Keeps the plan in two forms: by record index, where applyPlannedFrame looks up the target,
    // and by bundle, where pairing takes its pending records from.
    for (const auto& frame : plan) {
        planByRecordIndex_[frame.recordIndex] = frame;
        pendingByBundle_[frame.bundleID].push_back(frame.recordIndex);
    }
    // A restorable record that no display can take (a role no attached display plays) would otherwise
    // vanish from the report while the restore claims success.
    for (size_t index : mapping.restorable)
        if (!planByRecordIndex_.contains(index)) ++skippedDisplayRecordsByBundle_[workspace_.windows[index].bundleID];
    // Fixed before pairing starts to shorten the lists, because buildShortfalls compares it with
    // the restored count. Records counted as skipped are not in it, so no record is reported both
    // as skipped and as a shortfall.
    for (const auto& [bundle, list] : pendingByBundle_)
        expectedCountByBundle_[bundle] = static_cast<long long>(list.size());

    applyOtherWindowsBehavior(allBundles);
    // A bundle with no planned record is absent from pendingByBundle_ and so is not opened.
    std::vector<Bundle> planned;
    for (const auto& entry : pendingByBundle_) planned.push_back(entry.first);
    launchMissingApps(planned);
    startWork_ = runLoop().asyncAfter(kWatcherStartDelay,
                                      weakBind(weak_from_this(), &WorkspaceRestoreCoordinator::startBundleWatcher));
    // With ticks on time the watchers give up soon after 12 s, so this timer ends only a restore
    // whose ticks were held up.
    globalTimer_ = runLoop().asyncAfter(
        kGlobalTimeout,
        weakBind(weak_from_this(), [](WorkspaceRestoreCoordinator& self) { self.completeRestore("global timeout"); }));
}

void WorkspaceRestoreCoordinator::cancelRestore() {
    if (didComplete_) return;
    didComplete_ = true;
    stopTimers();
}

// May run more than once, as when the destructor follows a completion: the cleared map and the
// reset handle leave the second call nothing to stop.
void WorkspaceRestoreCoordinator::stopTimers() {
    for (auto& [bundle, timer] : watchers_)
        if (timer) timer->invalidate();
    watchers_.clear();
    if (globalTimer_) globalTimer_->cancel();
    globalTimer_.reset();
}

// ------------------------------------------------------------------------------------ other windows

WorkspaceRestoreCoordinator::WindowLook WorkspaceRestoreCoordinator::lookAt(AXElement window) {
    // The enum below names positions in this array, so the two must be changed together and kept
    // in the same order.
    static const std::string kAttributes[] = {ax::kSubrole, ax::kMinimized, ax::kPosition, ax::kSize};
    enum { subroleAt, minimizedAt, positionAt, sizeAt };
    const AXAttributeValues read(ax(), window, kAttributes);
    WindowLook look;
    look.standardShown = isStandardWindow(read, subroleAt) && !isMinimized(read, minimizedAt);
    // An empty frame therefore has two meanings, not shown or shown but unreadable; standardShown
    // tells them apart.
    if (look.standardShown) look.frame = frame(read, positionAt, sizeAt);
    return look;
}

bool WorkspaceRestoreCoordinator::isVisibleStandardWindow(AXElement window, const std::vector<Rect>& bounds) {
    const WindowLook look = lookAt(window);
    return look.standardShown && look.frame &&
           (bounds.empty() || matchesSomeBounds(*look.frame, bounds, kBoundsTolerance));
}

std::vector<std::pair<RunningApplication, AXElement>> WorkspaceRestoreCoordinator::otherWindows(
    const std::set<Bundle>& workspaceBundles) {
    std::vector<std::pair<RunningApplication, AXElement>> out;
    const bool perWindow = platformWorkspace().windowsNameTheirApplications();
    // A window whose bundle is unknown does not count as other, so it is left as it is.
    const auto other = [&](const std::optional<std::string>& bundle) {
        return bundle && !(environment_.ownBundleID && *bundle == *environment_.ownBundleID) &&
               !workspaceBundles.contains(*bundle);
    };
    for (const RunningApplication& app : platformWorkspace().runningApplications()) {
        if (app.activationPolicy != ActivationPolicy::regular) continue;
        // With perWindow set, the application's own identifier does not settle whose windows it
        // holds, so the application is not ruled out as a whole. The bundle of each window is
        // checked below in either case.
        if (!perWindow && !other(app.bundleIdentifier)) continue;
        for (AXElement window : appWindows(ax(), app.pid))
            if (other(windowBundle(platformWorkspace(), windowManager_->access(), app, window)) &&
                isVisibleStandardWindow(window, onScreenBounds_))
                out.emplace_back(app, window);
    }
    return out;
}

void WorkspaceRestoreCoordinator::applyOtherWindowsBehavior(const std::set<Bundle>& workspaceBundles) {
    if (workspace_.otherWindowsBehavior == OtherWindowsBehavior::doNothing) return;
    const auto windows = otherWindows(workspaceBundles);
    if (workspace_.otherWindowsBehavior == OtherWindowsBehavior::minimize) {
        for (const auto& [app, window] : windows) ax().setAttributeValue(window, ax::kMinimized, AXValue(true));
        return;
    }
    // Hiding acts on a whole process, while the list holds windows. insert reports true only for
    // the first window of a pid, so a process with three windows in the list is hidden once.
    std::set<int32_t> hidden;
    for (const auto& [app, window] : windows)
        if (hidden.insert(app.pid).second) platformWorkspace().hide(app.pid);
}

// ------------------------------------------------------------------------------------ launching

void WorkspaceRestoreCoordinator::launchMissingApps(const std::vector<Bundle>& bundles) {
    for (const Bundle& bundle : bundles) {
        const auto running = platformWorkspace().applications(bundle);
        const auto location = platformWorkspace().urlForApplication(bundle);
        if (!running.empty()) {
            for (const auto& app : running)
                if (app.isHidden) platformWorkspace().unhide(app.pid);
            // Opening an application that already runs lets it bring up a window if it has none.
            // The settings keep it a single process and keep it from coming to the front.
            if (location) {
                OpenConfiguration reopen;
                reopen.activates = false;
                reopen.createsNewApplicationInstance = false;
                reopen.addsToRecentItems = false;
                platformWorkspace().openApplication(*location, reopen, [](auto, auto) {});
            }
            // Starts the settle time: for 1.5 s matchAndApplyForBundle presses no menu item for
            // this bundle, so a window already on its way from the reopen is not asked for twice.
            openerRequestedAt_[bundle] = now();
            continue;
        }
        if (!location) {
            // buildShortfalls looks in this list to give notInstalled as the reason. The loop goes
            // on, so one missing application does not keep the others from opening.
            missingBundleIDs_.push_back(bundle);
            AppLog::app().error("Workspace restore: bundle ID '%s' is not installed.", bundle);
            continue;
        }
        OpenConfiguration launch;
        launch.activates = true;
        launch.addsToRecentItems = false;
        // While this mark stands no extra window is requested, since a starting application may
        // still be opening windows of its own. The first window paired with a record lets the mark
        // be removed.
        freshlyLaunchedBundles_.insert(bundle);
        // The completion may run on another thread: it only logs and refers to nothing but the identifier.
        platformWorkspace().openApplication(
            *location, launch, [bundle](std::optional<RunningApplication>, std::optional<std::string> error) {
                if (error) AppLog::app().error("Workspace restore: failed to launch '%s': %s", bundle, *error);
            });
    }
}

// ------------------------------------------------------------------------------------ watching

void WorkspaceRestoreCoordinator::startBundleWatcher() {
    if (didComplete_) return;
    // The names are copied first because matchAndApplyForBundle writes to pendingByBundle_.
    std::vector<Bundle> bundles;
    for (const auto& entry : pendingByBundle_) bundles.push_back(entry.first);
    for (const Bundle& bundle : bundles) matchAndApplyForBundle(bundle);

    // Looks at the lists after the first pass, so an application whose windows were all there
    // already gets no watcher. With nothing planned the map is empty, allEmpty stays true and the
    // restore completes at once.
    bool allEmpty = true;
    for (const auto& [bundle, list] : pendingByBundle_) {
        if (list.empty()) continue;
        allEmpty = false;
        if (watchers_.contains(bundle)) continue;
        watchers_[bundle] = runLoop().scheduleRepeating(
            kWatcherInterval, RunLoopMode::Default,
            weakBind(weak_from_this(), [b = bundle](WorkspaceRestoreCoordinator& self) { self.bundleWatcherTick(b); }));
    }
    if (allEmpty) completeRestore("all done");
}

void WorkspaceRestoreCoordinator::bundleWatcherTick(const Bundle& bundle) {
    if (didComplete_) return;
    // Measured from beginRestore, not from the launch or the first tick, so the bundles give up at
    // about the same time. If the start was at 100.0, a punctual tick at 111.95 still pairs
    // windows, while the next, at 112.2, gives up without another try.
    if (now() - startedAt_ >= kPerAppLimit) {
        AppLog::window().debug("Workspace restore: timed out waiting for '%s' windows.", bundle);
    } else {
        matchAndApplyForBundle(bundle);
        if (auto it = pendingByBundle_.find(bundle); it != pendingByBundle_.end() && !it->second.empty()) return;
    }
    stopBundleWatcher(bundle);
    // Reached when this bundle is done or out of time; the last watcher to stop completes the
    // restore.
    if (watchers_.empty()) completeRestore("all done");
}

void WorkspaceRestoreCoordinator::stopBundleWatcher(const Bundle& bundle) {
    if (auto it = watchers_.find(bundle); it != watchers_.end()) {
        if (it->second) it->second->invalidate();
        watchers_.erase(it);
    }
    // Drops only what pairing needs. The expected and restored counts stay, because the report is
    // built from them after the last watcher is gone.
    requestedAdditionalWindowsByBundle_.erase(bundle);
    consumedWindowsByBundle_.erase(bundle);
    lastSpawnAttemptByBundle_.erase(bundle);
    openerRequestedAt_.erase(bundle);
    pendingByBundle_.erase(bundle);
}

// Makes one pairing pass: gathers the bundle's unused standard windows, matches them with the
// pending records by identifier and title, places the matches and, if records are left over, asks
// for at most one more window. The early returns leave the pending list as it was, so the next
// tick tries again.
void WorkspaceRestoreCoordinator::matchAndApplyForBundle(const Bundle& bundle) {
    const auto pendingIt = pendingByBundle_.find(bundle);
    if (pendingIt == pendingByBundle_.end() || pendingIt->second.empty()) return;
    const std::vector<size_t> pending = pendingIt->second;
    const auto running = platformWorkspace().applications(bundle);
    if (running.empty()) return;
    // Changed as a copy and stored back after pairing. A window in this set is not offered to the
    // matcher again, so records of different passes do not get the same one.
    auto consumed = consumedWindowsByBundle_[bundle];

    // What pairing a window needs, and whether moving it has a minimize to undo, in one round trip.
    static const std::string kAttributes[] = {ax::kSubrole, ax::kTitle, ax::kIdentifier, ax::kMinimized};
    enum { subroleAt, titleAt, identifierAt, minimizedAt };
    std::vector<window_matcher::LiveWindow> live;
    std::vector<bool> mayBeMinimized;  // per live window: not read as plainly not minimized
    for (const auto& app : running)
        for (AXElement window : windowsOfBundle(ax(), platformWorkspace(), windowManager_->access(), app, bundle)) {
            if (consumed.contains(window)) continue;
            const AXAttributeValues read(ax(), window, kAttributes);
            if (!isStandardWindow(read, subroleAt)) continue;
            live.push_back({window, nonEmptyText(read, identifierAt), nonEmptyText(read, titleAt)});
            const bool* minimized = read.as<bool>(minimizedAt);
            // Pushed together with the entry in live, so both vectors share one index. An
            // unreadable state counts as possibly minimized, and the write that undoes it is then
            // made anyway.
            mayBeMinimized.push_back(!minimized || *minimized);
        }
    // An application without any window yet (still launching) is not asked for more. One whose windows
    // have all been given to records is: otherwise the records it still owes would never be asked for.
    if (live.empty() && consumed.empty()) return;

    std::vector<window_matcher::RecordKeys> keys;
    // The keys point into workspace_.windows, which is const and so stays put. A position in keys
    // is the same position in pending, and the loops below rely on that.
    for (size_t index : pending)
        keys.push_back({&workspace_.windows[index].axIdentifier, &workspace_.windows[index].windowTitle});
    const auto match = window_matcher::matchKeysToWindows(keys, live);

    for (const auto& pair : match.pairs) {
        // pair.recordIndex is a position in keys, not a record's index in the workspace: with
        // pending {4, 7}, a pair with recordIndex 1 places record 7.
        applyPlannedFrame(pending[pair.recordIndex], live[pair.liveIndex].element, mayBeMinimized[pair.liveIndex]);
        consumed.insert(live[pair.liveIndex].element);
    }
    std::vector<size_t> remaining;
    for (size_t position : match.unmatched) remaining.push_back(pending[position]);
    consumedWindowsByBundle_[bundle] = std::move(consumed);

    const auto n = static_cast<long long>(match.pairs.size());
    if (n > 0) restoredCountByBundle_[bundle] += n;
    // New windows settle earlier requests. Windows can also appear unasked, hence the floor at
    // zero: one open request and two pairs leave 0, not -1.
    if (auto it = requestedAdditionalWindowsByBundle_.find(bundle);
        it != requestedAdditionalWindowsByBundle_.end() && it->second > 0 && n > 0)
        it->second = std::max(it->second - n, 0LL);

    if (!remaining.empty()) {
        const auto requested = requestedAdditionalWindowsByBundle_.find(bundle);
        // Subtracts the windows already asked for but not yet seen. With 2 records left and no
        // request, the deficit is 2 and one press is made; if no window has come by the next tick,
        // it is 2 - 1 = 1 and a second press follows; after that it is 0 and pressing stops until
        // something changes.
        const long long deficit = static_cast<long long>(remaining.size()) -
                                  (requested == requestedAdditionalWindowsByBundle_.end() ? 0 : requested->second);
        // Comes before the test below, so the pass that pairs the first window may already ask for
        // the next one.
        if (freshlyLaunchedBundles_.contains(bundle) && restoredCountByBundle_[bundle] > 0)
            freshlyLaunchedBundles_.erase(bundle);
        const auto opener = openerRequestedAt_.find(bundle);
        if (deficit >= 1 && !freshlyLaunchedBundles_.contains(bundle) &&
            (opener == openerRequestedAt_.end() || now() - opener->second >= kReopenSettleTime) &&
            !menuWalkUnsupportedBundles_.contains(bundle))
            requestAdditionalWindow(bundle);
    }
    pendingByBundle_[bundle] = std::move(remaining);
}

void WorkspaceRestoreCoordinator::applyPlannedFrame(size_t recordIndex, AXElement window, bool mayBeMinimized) {
    const auto it = planByRecordIndex_.find(recordIndex);
    if (it == planByRecordIndex_.end()) return;
    const Rect& target = it->second.targetAXFrame;
    AppLog::window().debug("Workspace restore: applying record %ld ('%s') target=%s", static_cast<long>(recordIndex),
                           it->second.bundleID, describe(target));
    // Done before the target is checked, so a refused frame still leaves the window unminimized.
    if (mayBeMinimized) ax().setAttributeValue(window, ax::kMinimized, AXValue(false));
    const auto frame = window_limits::writableFrame(target);
    if (!frame) {
        AppLog::window().error("Workspace restore: refused the target frame of record %ld.",
                               static_cast<long>(recordIndex));
        return;
    }
    if (const auto position = ax().createValue(frame->origin)) ax().setAttributeValue(window, ax::kPosition, *position);
    if (const auto size = ax().createValue(frame->size)) ax().setAttributeValue(window, ax::kSize, *size);
    // Keeps the frame that was asked for. The window is not read back, so an application that
    // limits its window size may show a different one.
    placedFrames_[window] = *frame;
}

void WorkspaceRestoreCoordinator::requestAdditionalWindow(const Bundle& bundle) {
    // Only a successful press sets this time, so the first press, or one after a failed attempt,
    // is not held back.
    if (auto last = lastSpawnAttemptByBundle_.find(bundle);
        last != lastSpawnAttemptByBundle_.end() && now() - last->second < kPressSpacing)
        return;
    const auto running = platformWorkspace().applications(bundle);
    if (running.empty()) return;
    switch (pressNewWindowMenuItem(ax(), running.front().pid)) {
        case NewWindowPressResult::pressed:
            ++requestedAdditionalWindowsByBundle_[bundle];
            lastSpawnAttemptByBundle_[bundle] = now();
            AppLog::window().debug("Workspace restore: pressed New Window for '%s'.", bundle);
            break;
        // Nothing is recorded here, so a later tick may try again, for instance once a starting
        // application has its menu bar. A missing item, by contrast, bars the bundle for the rest
        // of the restore.
        case NewWindowPressResult::noMenuBar: break;
        case NewWindowPressResult::noMenuItem:
            menuWalkUnsupportedBundles_.insert(bundle);
            AppLog::window().debug("Workspace restore: '%s' has no New Window menu item; will not retry this restore.",
                                   bundle);
            break;
    }
}

// ------------------------------------------------------------------------------------ completion

void WorkspaceRestoreCoordinator::completeRestore(const std::string& reason) {
    if (didComplete_) return;
    // Set before the report is built, so neither a late tick nor the global timer can start a
    // second one.
    didComplete_ = true;
    stopTimers();
    AppLog::app().debug("Workspace restore complete (%s).", reason);

    RestoreReport report;
    report.workspaceName = workspace_.name;
    report.missingBundleIDs = missingBundleIDs_;
    report.shortfalls = buildShortfalls();
    report.skippedDueToMissingDisplay = buildSkippedRecords();
    report.compressedToPrimary = compressedToPrimary_;
    report.requestedWorkspaceName = requestedWorkspaceName_;

    // The closure owns the report, so the callback receives the state as of completion.
    // onCompleted itself is read only when the closure runs, so the handler set at that time is
    // the one called.
    runLoop().async(weakBind(weak_from_this(), [report = std::move(report)](WorkspaceRestoreCoordinator& self) {
        if (self.onCompleted) self.onCompleted(report);
    }));
}

std::vector<WindowShortfall> WorkspaceRestoreCoordinator::buildShortfalls() {
    std::vector<WindowShortfall> out;
    const auto isMissing = [&](const Bundle& b) {
        return std::find(missingBundleIDs_.begin(), missingBundleIDs_.end(), b) != missingBundleIDs_.end();
    };
    if (workspace_.restoreMode != WorkspaceRestoreMode::appsAndLayout) {
        // Opening the applications is all this restore does; one that is not installed is its only
        // shortfall, and the user is told of it.
        std::map<Bundle, long long> records;
        for (const auto& r : workspace_.windows) ++records[r.bundleID];
        for (const auto& [bundle, count] : records)
            if (isMissing(bundle))
                out.push_back({bundle, appDisplayName(bundle), count, 0, ShortfallReason::notInstalled});
        return out;
    }
    // Windows launched or moved since the start no longer match the bounds taken then: judge the Space
    // by the windows on screen now.
    const std::vector<Rect> bounds = windowManager_->access().onScreenWindowList();
    // Bundles that got all their windows are left out: expected 3 and restored 1 gives an entry
    // with both numbers, 3 and 3 gives none.
    for (const auto& [bundle, expected] : expectedCountByBundle_) {
        const long long restored = restoredCountByBundle_.contains(bundle) ? restoredCountByBundle_.at(bundle) : 0;
        if (restored >= expected) continue;
        ShortfallReason reason = ShortfallReason::timedOut;
        if (isMissing(bundle)) {
            reason = ShortfallReason::notInstalled;
        } else {
            // onAnotherSpace needs at least one standard, unminimized window and no match with the
            // bounds among them. A single match, or no such window at all, leaves timedOut.
            bool anyStandard = false, anyOnScreen = false;
            for (const auto& app : platformWorkspace().applications(bundle))
                for (AXElement window :
                     windowsOfBundle(ax(), platformWorkspace(), windowManager_->access(), app, bundle)) {
                    const WindowLook look = lookAt(window);
                    if (!look.standardShown) continue;
                    anyStandard = true;
                    if (look.frame && matchesSomeBounds(*look.frame, bounds, kBoundsTolerance)) anyOnScreen = true;
                }
            if (anyStandard && !anyOnScreen) reason = ShortfallReason::onAnotherSpace;
        }
        out.push_back({bundle, appDisplayName(bundle), expected, restored, reason});
    }
    return out;
}

std::vector<SkippedRecord> WorkspaceRestoreCoordinator::buildSkippedRecords() {
    std::vector<SkippedRecord> out;
    for (const auto& [bundle, count] : skippedDisplayRecordsByBundle_)
        out.push_back({bundle, appDisplayName(bundle), count});
    return out;
}

// Tries the localized name of the running application, then the file name without its extension,
// so that "/Applications/Example.app" gives "Example", and last the bundle identifier itself.
// Empty names are passed over.
std::string WorkspaceRestoreCoordinator::appDisplayName(const Bundle& bundle) {
    const auto running = platformWorkspace().applications(bundle);
    if (!running.empty() && running.front().localizedName && !running.front().localizedName->empty())
        return *running.front().localizedName;
    if (const auto location = platformWorkspace().urlForApplication(bundle)) {
        const std::string stem = std::filesystem::path(*location).stem().string();
        if (!stem.empty()) return stem;
    }
    return bundle;
}

}  // namespace qv::workspaces
