/*
 * Keeps a panel and a view for each tab group's bar and carries out the drag of a pill within,
 * between and out of bars. The group manager's callbacks create, refresh and remove bars; pointer
 * input goes the other way, from panel to view, through the view's actions to this class and on to
 * the group manager. Callbacks hold a group's id and look the entry or group up when they run,
 * because either may be gone by then. Replaced views and panels wait in retired_ until a later
 * turn of the run loop. A drag runs through begin, repeated updates and commit, with endPillDrag
 * as the shared teardown.
 */
#include "tabgroups/tab_bar_overlay_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/accessibility.h"
#include "platform/log.h"
#include "settings/localization.h"
#include "tabgroups/pill_drop_geometry.h"
#include "tabgroups/tab_bar_drawing.h"
#include "tabgroups/tab_group_manager.h"

namespace qv {

namespace {

const Logger& windowLog() {
    static const Logger logger("window");
    return logger;
}

}  // namespace

TabDragGhost TabDragGhost::make(std::string title, std::optional<std::string> bundleID) {
    const double width = TabBarOverlayManager::kGhostWidth, height = TabBarOverlayManager::kGhostHeight;
    // The icon spans x 10 to 26 and is centred vertically; the title starts 6 points after it and
    // stops 10 short of the edge. A ghost 200 wide would leave the title 32 to 190, or 158 points.
    TabDragGhost ghost{std::move(title), std::move(bundleID), Rect(10, (height - 16) / 2, 16, 16), Rect(), {}};
    ghost.titleBox = Rect(ghost.icon.maxX() + 6, 0, width - ghost.icon.maxX() - 6 - 10, height);
    ghost.shownTitle = textMetrics().elide(TabBarView::displayTitle(ghost.title), kTitleFont, ghost.titleBox.width());
    return ghost;
}

// Groups that exist already get no bar here; refreshBar makes one at their first reported change.
// The group manager must still be alive when the destructor runs, since that detaches the overlay
// from it.
TabBarOverlayManager::TabBarOverlayManager(Services services) : s_(std::move(services)) {
    TabGroupManager& groups = s_.groups;
    groups.setOverlay(this);
    groups.onGroupCreated = scope_.bind([this](const TabGroupRef& group) { tabBarShow(group); });
    groups.onGroupChanged = scope_.bind([this](const TabGroupRef& group) { tabBarUpdate(group); });
    groups.onGroupDisbanded = scope_.bind([this](const TabGroupRef& group) { tabBarHide(group); });
    activationObserver_ = s_.workspaceNotifications.addObserver(
        notifications::kWorkspaceDidActivateApplication, scope_.bind([this](const Notification& n) {
            if (const auto* activated = n.payloadAs<notice::Application>()) handleAppActivated(activated->pid);
        }));
}

TabBarOverlayManager::~TabBarOverlayManager() {
    // Must run while the members are intact: it removes the key monitors and repaints a bar still
    // highlighted as a drop target.
    endPillDrag();
    s_.groups.setOverlay(nullptr);
}

// ----------------------------------------------------------------------------------------- lookups

TabBarOverlayManager::PanelEntry* TabBarOverlayManager::entry(const Uuid& group) {
    const auto it = entries_.find(group);
    return it == entries_.end() ? nullptr : &it->second;
}

const TabBarOverlayManager::PanelEntry* TabBarOverlayManager::entry(const Uuid& group) const {
    const auto it = entries_.find(group);
    return it == entries_.end() ? nullptr : &it->second;
}

Panel* TabBarOverlayManager::barPanel(const Uuid& group) const {
    const PanelEntry* e = entry(group);
    return e ? e->panel.get() : nullptr;
}

TabBarView* TabBarOverlayManager::barView(const Uuid& group) const {
    const PanelEntry* e = entry(group);
    return e ? e->view.get() : nullptr;
}

Point TabBarOverlayManager::globalPoint(const Panel& panel, Point local) const {
    const Rect f = panel.frame();
    const double s = panel.contentScale();
    // Local points run downwards from the panel's top left and global ones upwards, so y is taken
    // off the top edge. With a frame starting at x 100, its top at 800 and a scale of 2, the local
    // point (10, 5) becomes (120, 790).
    return {f.minX() + local.x * s, f.maxY() - local.y * s};
}

std::optional<AppIcon> TabBarOverlayManager::appIcon(const std::string& bundleID) const {
    // A running copy's icon is preferred. Otherwise one is made from the installed application's
    // record, and an empty result leaves the drawing code to show its generic symbol.
    const auto running = s_.workspace.applications(bundleID);
    if (!running.empty()) return running.front().icon();
    if (const auto location = s_.workspace.urlForApplication(bundleID))
        if (const auto installed = s_.workspace.installedApplication(*location))
            return AppIcon{installed->iconColor, installed->name.empty() ? "" : installed->name.substr(0, 1),
                           std::nullopt};
    return std::nullopt;
}

// ----------------------------------------------------------------------------------------- drawing

void TabBarOverlayManager::drawBar(Panel& panel, const TabBarView& view) const {
    // The drawing callback captures this local and the view by reference, so it has to run before
    // redrawContent returns.
    const TabBarLook look{dark(), panel.backdropBlurred()};
    panel.redrawContent([&](DisplayList& out) {
        drawTabBar(out, view, look, [this](const std::string& bundleID) { return appIcon(bundleID); });
    });
}

void TabBarOverlayManager::drawGhost() const {
    // redrawBars calls this whether or not a drag is on, so the absence of a ghost is an ordinary
    // case.
    if (!ghostPanel_ || !ghost_) return;
    ghostPanel_->redrawContent([&](DisplayList& out) {
        drawDragGhost(out, *ghost_, dark(), [this](const std::string& bundleID) { return appIcon(bundleID); });
    });
}

void TabBarOverlayManager::redrawBars() {
    for (auto& [id, e] : entries_) drawBar(*e.panel, *e.view);
    drawGhost();
}

// -------------------------------------------------------------------------------------- life cycle

std::unique_ptr<Panel> TabBarOverlayManager::makeTabBarPanel(const Uuid& group) {
    PanelStyle style;
    style.nonActivating = true;
    style.ignoresMouseEvents = false;
    style.hasShadow = true;
    style.canBecomeKey = false;
    style.joinsAllSpaces = false;
    style.level = 0;
    style.identifier = kBarIdentifier;
    style.title = localized("Tab Bar", "Tab Bar");
    std::unique_ptr<Panel> panel = s_.panels.makePanel(style);
    // The posted restack carries the panel's number and not a pointer, so a bar replaced before
    // the next turn is simply not found.
    const uint32_t number = panel->windowNumber();

    // Every press on a bar ends with the bar below its group's shown window again, on the next turn,
    // once the press has been handled.
    auto pressed = [this, number] { scope_.post(s_.runLoop, [this, number] { restackAfterMouseDown(number); }); };
    // The view handles the press first and may cause the entry to be retired while doing so, so
    // the entry isn't touched again afterwards.
    panel->onMouseDown = scope_.bind([this, group, pressed](const PointerPress& press) {
        const Point p = press.at;
        if (PanelEntry* e = entry(group)) e->view->mouseDown(p, globalPoint(*e->panel, p));
        pressed();
    });
    panel->onMouseDragged = scope_.bind([this, group](Point p) {
        if (PanelEntry* e = entry(group)) e->view->mouseDragged(p, globalPoint(*e->panel, p));
    });
    panel->onMouseUp = scope_.bind([this, group](Point p) {
        if (PanelEntry* e = entry(group)) e->view->mouseUp(p, globalPoint(*e->panel, p));
    });
    panel->onMouseMoved = scope_.bind([this, group](Point p) {
        if (PanelEntry* e = entry(group)) e->view->mouseMoved(p);
    });
    panel->onMouseExited = scope_.bind([this, group] {
        if (PanelEntry* e = entry(group)) e->view->mouseExited();
    });
    // The next two handlers return a value, so they test a watch themselves instead of being bound
    // to the scope. Once the manager is gone the press still counts as consumed and the list of
    // elements is empty.
    const LifetimeScope::Watch alive = scope_.watch();
    panel->onOtherMouseDown = [this, alive, group, pressed](Point p, int64_t button) {
        if (alive.expired()) return true;
        // A middle press on a pill closes its tab and is consumed; any other press of these buttons only
        // brings the bar back into place, without acting on the bar's controls.
        if (button == kMiddleButton)
            if (PanelEntry* e = entry(group); e && e->view->middleMouseDown(p)) return true;
        pressed();
        return true;
    };
    panel->accessibleElements = [this, alive, group] {
        if (alive.expired()) return std::vector<AccessibleNode>{};
        PanelEntry* e = entry(group);
        return e ? e->view->accessibleElements() : std::vector<AccessibleNode>{};
    };
    return panel;
}

// A snapshot of the group for the view. Items keep the order of the members, which is why a pill
// index reported by the view can be used as a member index later. The comparison with an empty
// drop target is false, so no bar is highlighted outside a drag.
TabBarContent TabBarOverlayManager::makeContent(const TabGroup& group) const {
    TabBarContent c;
    c.groupID = group.id();
    c.position = group.barPosition();
    for (const TabMemberRef& m : group.members()) c.items.push_back(TabBarItem{m->id(), m->title(), m->bundleID()});
    c.activeIndex = group.activeIndex();
    c.barThickness = group.barThickness();
    c.isDropTarget = dropTargetGroupID_ == group.id();
    return c;
}

TabBarActions TabBarOverlayManager::makeActions(const Uuid& id) {
    // Capturing this reference by reference binds the closures to the group manager itself, not to
    // the local name, so they stay valid after this function returns.
    TabGroupManager& groups = s_.groups;
    TabBarActions a;
    // Each looks its group up when called: the group may have changed or gone since the bar was built.
    a.onSelect = scope_.bind([&groups, id](int index) {
        if (TabGroupRef g = groups.groupWithID(id)) groups.activateTab(g, index);
    });
    a.onClose = scope_.bind([this, id](int index) { closeTab(id, index); });
    a.onMove = scope_.bind([&groups, id](int from, int to) {
        if (TabGroupRef g = groups.groupWithID(id)) groups.moveTab(g, from, to);
    });
    a.onDisband = scope_.bind([this, &groups, id] {
        if (TabGroupRef g = groups.groupWithID(id))
            groups.disbandGroup(g, TabDetachReason::userAction, settings().disbandPlacement);
    });
    a.onCloseAll = scope_.bind([this, id] { confirmCloseAll(id); });
    a.onMinimizeAll = scope_.bind([this, &groups, id] {
        if (TabGroupRef g = groups.groupWithID(id)) groups.minimizeGroup(g, settings().yellowButtonBehavior);
    });
    a.onToggleMaximize = scope_.bind([&groups, id] {
        if (TabGroupRef g = groups.groupWithID(id)) groups.toggleMaximizeGroup(g);
    });
    a.onPillDragBegin = scope_.bind([this, id](int index) { beginPillDrag(id, index); });
    // Update and commit need an answer even when the manager is gone: they then report a plain
    // reorder and an unhandled drop, which leaves the pill to its own strip.
    const LifetimeScope::Watch alive = scope_.watch();
    a.onPillDragUpdate = [this, alive, id](int index, Point p) {
        return alive.expired() ? PillDragDisposition::reorder() : updatePillDrag(id, index, p);
    };
    a.onPillDragCommit = [this, alive, id](int index, Point p) {
        return alive.expired() ? false : commitPillDrag(id, index, p);
    };
    // Kept for insertionIndex, which needs the target bar's pill frames when a pill from another
    // bar is dropped there. Each report replaces the whole map for the group.
    a.onPillFramesChanged = scope_.bind([this, id](const std::map<int, Rect>& frames) { pillFrames_[id] = frames; });
    // Dragging the background moves neither the bar nor the group: the bar follows its group alone.
    a.onBackgroundClick = scope_.bind([this, id] { raiseActiveMember(id); });
    return a;
}

void TabBarOverlayManager::placeBar(PanelEntry& e, const TabGroup& group) {
    // The group keeps its bar frame in accessibility coordinates; the panel wants screen
    // coordinates.
    const Rect frame = ScreenSpace::of(s_.screens).toScreen(AXRect(group.barFrame())).rect;
    // Its points at the group's scale: as thick as the group leaves it on the screen.
    e.panel->setContentScale(group.barScale());
    // Scale and frame are both set before the content size is read, because the view's layout, the
    // backdrop and the drawing all rest on that size.
    e.panel->setFrame(frame, true);
    e.view->setSize(e.panel->contentSize());
    e.panel->setBackdrop(PanelBackdrop{Rect(Point{0, 0}, e.panel->contentSize()), TabBarView::kCornerRadius});
    drawBar(*e.panel, *e.view);
}

std::unique_ptr<TabBarView> TabBarOverlayManager::makeTabBarView(const TabGroup& group, Panel& panel) {
    auto view = std::make_unique<TabBarView>(makeContent(group), makeActions(group.id()), s_.runLoop);
    // The panel lives in the same entry as the view and goes after it.
    Panel* target = &panel;
    // The callback belongs to the view it points to, so this pointer lasts as long as the
    // callback. Both retirement paths clear the callback.
    const TabBarView* shown = view.get();
    view->onNeedsDisplay = [this, target, shown] { drawBar(*target, *shown); };
    return view;
}

void TabBarOverlayManager::rebuildBars() {
    // The new views start without any drag state, so a drag in progress can't be carried over and
    // is ended first.
    endPillDrag();
    for (auto& [id, e] : entries_) {
        const TabGroupRef group = s_.groups.groupWithID(id);
        if (!group) continue;
        std::unique_ptr<TabBarView> fresh = makeTabBarView(*group, *e.panel);
        // The panel stays as it is, so the new view takes over the old one's size instead of being
        // placed again.
        fresh->setSize(e.view->layout().size);
        // The old view may be the one whose input is being handled: it goes on the next turn.
        e.view->onNeedsDisplay = nullptr;
        // Only the first entry posts the clearing; views added before that runs go with the same
        // batch.
        const bool first = retired_.empty();
        retired_.push_back(PanelEntry{nullptr, std::exchange(e.view, std::move(fresh))});
        if (first) scope_.post(s_.runLoop, [this] { retired_.clear(); });
        drawBar(*e.panel, *e.view);
    }
}

void TabBarOverlayManager::tabBarShow(const TabGroupRef& group) {
    if (!group) return;
    const Uuid id = group->id();
    PanelEntry fresh{makeTabBarPanel(id), nullptr};
    // The view keeps a raw pointer to the panel. Moving the entry into the map moves the owning
    // pointer and not the panel, so the address holds.
    fresh.view = makeTabBarView(*group, *fresh.panel);
    // A group shown again keeps its place in order_. The old entry has to be erased before the
    // emplace below, which would otherwise leave the existing one in place and drop the new bar.
    if (PanelEntry* old = entry(id)) {
        old->panel->orderOut();
        retire(std::move(*old));
        entries_.erase(id);
    } else {
        order_.push_back(id);
    }
    PanelEntry& e = entries_.emplace(id, std::move(fresh)).first->second;
    // Framed and painted before it is ordered in, so the bar doesn't appear at a provisional
    // place.
    placeBar(e, *group);
    e.panel->orderFront();
    restackTabBar(id);
    windowLog().debug("TabBarOverlay show id=%{public}s", id.uuidString());
}

// The first change of a group in a turn shows at once; the bar follows later changes of that turn once, at its
// end, so that a group built of m windows in one go is laid out about twice rather than m times.
void TabBarOverlayManager::tabBarUpdate(const TabGroupRef& group) {
    if (!group) return;
    const Uuid id = group->id();
    if (std::find(refreshedThisTurn_.begin(), refreshedThisTurn_.end(), id) != refreshedThisTurn_.end()) {
        if (std::find(staleBars_.begin(), staleBars_.end(), id) == staleBars_.end()) staleBars_.push_back(id);
        return;
    }
    // An empty list means that no flush is pending, so the first group to change in a turn posts
    // the one that serves them all.
    if (refreshedThisTurn_.empty()) scope_.post(s_.runLoop, [this] { flushBarUpdates(); });
    refreshedThisTurn_.push_back(id);
    refreshBar(group);
}

void TabBarOverlayManager::flushBarUpdates() {
    refreshedThisTurn_.clear();
    // Both lists are emptied before any bar is refreshed, so a change reported during the refresh
    // starts a new batch and isn't lost. The explicit clear is needed because a moved-from
    // vector's content is unspecified.
    const std::vector<Uuid> stale = std::move(staleBars_);
    staleBars_.clear();
    for (const Uuid& id : stale)
        if (const TabGroupRef group = s_.groups.groupWithID(id)) refreshBar(group);
}

void TabBarOverlayManager::refreshBar(const TabGroupRef& group) {
    PanelEntry* e = entry(group->id());
    if (!e) {
        tabBarShow(group);
        return;
    }
    // A minimized group's bar is taken off the screen without updating its content; the first
    // refresh after the group is back does that.
    if (group->isGroupMinimized()) {
        e->panel->orderOut();
        return;
    }
    e->view->update(makeContent(*group));
    placeBar(*e, *group);
    // Ordering a visible bar to the front would lift it above its window for a moment before the
    // restack puts it below.
    if (!e->panel->isVisible()) e->panel->orderFront();
    restackTabBar(group->id());
}

void TabBarOverlayManager::tabBarHide(const TabGroupRef& group) {
    if (!group) return;
    const Uuid id = group->id();
    pillFrames_.erase(id);
    staleBars_.erase(std::remove(staleBars_.begin(), staleBars_.end(), id), staleBars_.end());
    // Done while the entry still exists. Losing the highlighted target only clears the highlight
    // and the drag goes on; losing the group the pill came from ends the drag.
    if (dropTargetGroupID_ == id) setDropTarget(std::nullopt);
    if (pillDrag_ && pillDrag_->sourceGroupID == id) endPillDrag();
    PanelEntry* e = entry(id);
    if (!e) return;
    e->panel->orderOut();
    retire(std::move(*e));
    entries_.erase(id);
    order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
    windowLog().debug("TabBarOverlay hide id=%{public}s", id.uuidString());
}

// Takes the entry out of use now and destroys it on a later turn, since the call may come from
// within the view's own input handling. The handlers are cleared so that nothing reaches the old
// view in between.
void TabBarOverlayManager::retire(PanelEntry e) {
    e.panel->onMouseDown = nullptr;
    e.panel->onMouseDragged = nullptr;
    e.panel->onMouseUp = nullptr;
    e.panel->onMouseMoved = nullptr;
    e.panel->onMouseExited = nullptr;
    e.panel->onOtherMouseDown = nullptr;
    e.panel->accessibleElements = nullptr;
    e.view->onNeedsDisplay = nullptr;
    const bool first = retired_.empty();
    retired_.push_back(std::move(e));
    if (first) scope_.post(s_.runLoop, [this] { retired_.clear(); });
}

void TabBarOverlayManager::restackTabBar(const Uuid& id) {
    PanelEntry* e = entry(id);
    if (!e) return;
    const TabGroupRef group = s_.groups.groupWithID(id);
    if (!group) return;
    // A minimized group's windows are off the screen: its bar stays out until the group comes back, or an
    // activation of one of its applications would bring the lone bar to the front.
    if (group->isGroupMinimized()) return;
    // Without a shown window there is nothing for the bar to go below.
    const TabMemberRef member = group->activeMember();
    if (!member) return;
    const uint32_t number = member->id().windowID;
    // Only the shown window is asked for: an activation restacks every bar of its application, and a
    // copy of the whole list for each of them grows with the desktop's windows times its bars.
    bool found = false;
    if (const auto list =
            s_.windowServer.copyWindowList(windowlist::kOptionOnScreenOnly | windowlist::kOptionIncludingWindow |
                                               windowlist::kOptionExcludeDesktopElements,
                                           number))
        found = std::any_of(list->begin(), list->end(), [number](const WindowInfo& w) { return w.number == number; });
    // If the window isn't found on the screen, or the list can't be had, a visible bar keeps its
    // place and a hidden one is brought in.
    if (found) e->panel->orderBelow(number);
    else if (!e->panel->isVisible()) e->panel->orderFront();
}

void TabBarOverlayManager::restackAfterMouseDown(uint32_t panelNumber) {
    for (const auto& [id, e] : entries_) {
        // No match means that the bar was removed or replaced since the press. A replacement was
        // already stacked when it was shown.
        if (e.panel->windowNumber() != panelNumber) continue;
        restackTabBar(Uuid(id));
        return;
    }
}

void TabBarOverlayManager::handleAppActivated(std::optional<int32_t> pid) {
    if (!pid) return;
    // Iterates over a copy, so the loop doesn't depend on order_ staying unchanged during the
    // restacking.
    for (const Uuid& id : std::vector<Uuid>(order_)) {
        const TabGroupRef group = s_.groups.groupWithID(id);
        if (!group) continue;
        const auto& members = group->members();
        // Any member of the activated application counts, not just the shown one, so a group with
        // mixed applications is restacked for each of them.
        if (std::any_of(members.begin(), members.end(), [&](const TabMemberRef& m) { return m->id().pid == *pid; }))
            restackTabBar(id);
    }
}

// ----------------------------------------------------------------------------------- bar controls

void TabBarOverlayManager::closeTab(const Uuid& id, int index) {
    const TabGroupRef group = s_.groups.groupWithID(id);
    // The index comes from a view that may lag behind the group. With three members, 0 to 2 pass
    // and 3 is ignored.
    if (!group || index < 0 || index >= group->memberCount()) return;
    s_.groups.closeTab(group, index);
}

void TabBarOverlayManager::confirmCloseAll(const Uuid& id) {
    const TabGroupRef group = s_.groups.groupWithID(id);
    if (!group || !s_.dialogs) return;
    AlertSpec alert;
    alert.style = AlertStyle::warning;
    alert.messageText = localized("tabbar.closeAll.title", "Close all windows in this group?");
    alert.informativeText =
        formatIntegers(localized("tabbar.closeAll.message", "%lld windows will be closed."), {group->memberCount()});
    alert.buttons = {localized("common.cancel", "Cancel"), localized("tabbar.closeAll.confirm", "Close All")};
    alert.cancelButton = 0;
    if (s_.application) s_.application->activate(true);
    const int answer = s_.dialogs->runAlert(alert);
    // Answers count up from the first button, and Cancel is first, so plus one is Close All. Any
    // other answer leaves the group alone.
    if (answer != kAlertFirstButtonReturn + 1) return;
    // Looked up again because the group may have been disbanded while the alert was open.
    if (const TabGroupRef still = s_.groups.groupWithID(id)) s_.groups.closeAllInGroup(still);
}

void TabBarOverlayManager::raiseActiveMember(const Uuid& id) {
    const TabGroupRef group = s_.groups.groupWithID(id);
    if (!group) return;
    if (!group->activeMember()) {
        restackTabBar(id);
        return;
    }
    // Un-minimizes, makes main, raises and activates the shown window, then restacks the bar.
    s_.groups.raiseActiveMember(group);
}

// ---------------------------------------------------------------------------------------- pill drag

void TabBarOverlayManager::beginPillDrag(const Uuid& id, int index) {
    // Clears what an earlier drag left, above all its key monitors, which would otherwise stay
    // installed beside the new ones.
    endPillDrag();
    const TabGroupRef group = s_.groups.groupWithID(id);
    if (!group || index < 0 || index >= group->memberCount()) return;
    // The session exists even without monitors; the drag then works but Escape doesn't reach
    // cancelPillDrag from here.
    pillDrag_ = PillDragSession{id, index, false};
    if (!s_.monitors) return;
    const LifetimeScope::Watch alive = scope_.watch();
    // Keys typed into other applications: seen, never consumed.
    const uint64_t global = s_.monitors->addGlobalMonitor(kKeyDownMask, [this, alive](const Event& event) {
        if (event.keyCode == kEscapeKeyCode && !alive.expired()) cancelPillDrag();
    });
    // Keys typed into the program: Escape is consumed, even once the manager is gone.
    const uint64_t local = s_.monitors->addLocalMonitor(kKeyDownMask, [this, alive](const Event& event) {
        if (event.keyCode != kEscapeKeyCode) return false;
        if (!alive.expired()) cancelPillDrag();
        return true;
    });
    for (uint64_t token : {global, local})
        if (token != 0) escKeyMonitors_.push_back(token);
}

void TabBarOverlayManager::cancelPillDrag() {
    if (!pillDrag_) return;
    // The session stays, marked, because the pointer is still down. Later movements then answer
    // cancelled, and the release is swallowed by commitPillDrag instead of turning into a reorder.
    // The monitors and the hidden ghost remain until endPillDrag.
    pillDrag_->cancelled = true;
    if (ghostPanel_) ghostPanel_->orderOut();
    setDropTarget(std::nullopt);
}

// Can be called with no drag in progress, as the destructor and rebuildBars may do: each step then
// finds nothing to undo.
void TabBarOverlayManager::endPillDrag() {
    if (s_.monitors)
        for (uint64_t token : escKeyMonitors_) s_.monitors->removeMonitor(token);
    escKeyMonitors_.clear();
    if (ghostPanel_) {
        ghostPanel_->orderOut();
        ghostPanel_.reset();
    }
    ghost_.reset();
    setDropTarget(std::nullopt);
    pillDrag_.reset();
}

void TabBarOverlayManager::setDropTarget(std::optional<Uuid> target) {
    // Reached at each movement of a drag, so an unchanged target returns before anything is
    // repainted.
    if (target == dropTargetGroupID_) return;
    // Stored before the loop because makeContent reads it. Going from bar A to bar B repaints
    // both: A without the highlight, B with it.
    const std::optional<Uuid> old = std::exchange(dropTargetGroupID_, target);
    for (const std::optional<Uuid>& id : {old, target}) {
        if (!id) continue;
        PanelEntry* e = entry(*id);
        const TabGroupRef group = s_.groups.groupWithID(*id);
        if (!e || !group) continue;
        e->view->update(makeContent(*group));
        drawBar(*e->panel, *e->view);
    }
}

std::optional<Uuid> TabBarOverlayManager::dropTargetGroup(Point global, const Uuid& excluded) const {
    std::vector<pilldrop::BarFrame> bars;
    // Bars are passed in the order they were first shown, each with its visibility, and the
    // decision is left to the geometry helper.
    for (const Uuid& id : order_) {
        const PanelEntry* e = entry(id);
        if (e) bars.push_back({id, e->panel->frame(), e->panel->isVisible()});
    }
    return pilldrop::dropTargetGroup(global, excluded, bars);
}

// Sorts the pointer into one of three places: over another bar, near its own bar, or away from
// both. The target recorded on the way is the one commitPillDrag uses at the release.
PillDragDisposition TabBarOverlayManager::updatePillDrag(const Uuid& id, int index, Point global) {
    if (!pillDrag_ || pillDrag_->sourceGroupID != id) return PillDragDisposition::reorder();
    if (pillDrag_->cancelled) return PillDragDisposition::cancelled();
    if (const auto target = dropTargetGroup(global, id)) {
        setDropTarget(*target);
        showGhost(id, index, global);
        return PillDragDisposition::crossBar(*target);
    }
    setDropTarget(std::nullopt);
    const PanelEntry* source = entry(id);
    if (!source || pilldrop::nearSourceBar(global, source->panel->frame())) {
        // Near its own bar the pill itself follows the pointer, so the ghost is only hidden and
        // can return without being rebuilt.
        if (ghostPanel_) ghostPanel_->orderOut();
        return PillDragDisposition::reorder();
    }
    showGhost(id, index, global);
    return PillDragDisposition::detach();
}

void TabBarOverlayManager::showGhost(const Uuid& id, int index, Point global) {
    // Made the first time the pill leaves its bar, so a plain reorder creates no panel. It stays
    // absent if the group or index is no longer valid, hence the second test.
    if (!ghostPanel_) makeGhostPanel(id, index);
    if (!ghostPanel_) return;
    // At the scale of the screen under the pointer, as the desktop's own windows there.
    ghostPanel_->setContentScale(s_.panels.contentScaleAt(global));
    const double scale = ghostPanel_->contentScale();
    // Rounded to whole units after scaling, then centred on the pointer: a ghost 200 wide with the
    // pointer at x 500 starts at 400.
    const Size size{std::round(kGhostWidth * scale), std::round(kGhostHeight * scale)};
    ghostPanel_->setFrame(Rect(global.x - size.width / 2, global.y - size.height / 2, size.width, size.height), true);
    if (!ghostPanel_->isVisible()) ghostPanel_->orderFront();
}

void TabBarOverlayManager::makeGhostPanel(const Uuid& id, int index) {
    const TabGroupRef group = s_.groups.groupWithID(id);
    if (!group || index < 0 || index >= group->memberCount()) return;
    const TabMemberRef& member = group->members()[static_cast<size_t>(index)];
    PanelStyle style;
    style.nonActivating = true;
    // The ghost lies right under the pointer and must let the events through to what is beneath.
    style.ignoresMouseEvents = true;
    style.hasShadow = true;
    style.canBecomeKey = false;
    style.joinsAllSpaces = true;
    style.level = 3;
    style.identifier = kGhostIdentifier;
    ghostPanel_ = s_.panels.makePanel(style);
    ghostPanel_->setFrame(Rect(0, 0, kGhostWidth, kGhostHeight), false);
    // Title and icon are taken once, so a title that changes during the drag doesn't show in the
    // ghost.
    ghost_ = TabDragGhost::make(member->title(), member->bundleID());
    drawGhost();
}

bool TabBarOverlayManager::commitPillDrag(const Uuid& id, int index, Point global) {
    if (!pillDrag_ || pillDrag_->sourceGroupID != id) return false;
    enum class Verdict { cancelled, crossBar, reorder, detach };
    Verdict verdict = Verdict::detach;
    // Copied, like the verdict below, because endPillDrag clears both the target and the session
    // before the drop is carried out.
    const std::optional<Uuid> target = dropTargetGroupID_;
    if (pillDrag_->cancelled) verdict = Verdict::cancelled;
    else if (target) verdict = Verdict::crossBar;  // the last movement's bar, not tested again
    else if (const PanelEntry* e = entry(id); !e || pilldrop::nearSourceBar(global, e->panel->frame()))
        verdict = Verdict::reorder;
    // The drag ends before any window is touched.
    endPillDrag();
    switch (verdict) {
        case Verdict::crossBar: commitPillToOtherBar(id, index, *target, global); return true;
        case Verdict::detach: detachPill(id, index, global); return true;
        // Reporting a cancelled drop as handled keeps the strip from reordering the pill.
        case Verdict::cancelled: return true;
        case Verdict::reorder: return false;
    }
    return false;
}

int TabBarOverlayManager::insertionIndex(Point global, const TabGroup& target) const {
    // The member count as an index means appending, which is the answer when the target has no bar
    // or has reported no pill frames yet.
    const int n = target.memberCount();
    const PanelEntry* e = entry(target.id());
    if (!e) return n;
    const auto it = pillFrames_.find(target.id());
    if (it == pillFrames_.end()) return n;
    return pilldrop::insertionIndex(global, e->panel->frame(), isHorizontal(target.barPosition()), it->second, n,
                                    e->panel->contentScale());
}

void TabBarOverlayManager::commitPillToOtherBar(const Uuid& sourceID, int index, const Uuid& targetID, Point global) {
    if (sourceID == targetID) return;
    const TabGroupRef source = s_.groups.groupWithID(sourceID);
    if (!source || index < 0 || index >= source->memberCount()) return;
    const TabGroupRef target = s_.groups.groupWithID(targetID);
    if (!target) return;
    // Holds its own reference, since the move below changes the list the member was read from.
    const TabMemberRef member = source->members()[static_cast<size_t>(index)];
    // Worked out before the move, while the target's count and its recorded frames still describe
    // the same pills.
    const int at = insertionIndex(global, *target);
    s_.groups.addWindowToGroup(member, target, at, false);
    windowLog().info("Tab pill moved pid=%d group=%{public}s \u2192 %{public}s", member->id().pid,
                     sourceID.uuidString(), targetID.uuidString());
}

void TabBarOverlayManager::detachPill(const Uuid& id, int index, Point global) {
    const TabGroupRef group = s_.groups.groupWithID(id);
    if (!group || index < 0 || index >= group->memberCount()) return;
    const TabMemberRef member = group->members()[static_cast<size_t>(index)];
    // The window keeps the size it has in the group.
    const Size size = group->contentFrame().size;
    // The frame is in screen coordinates, like the pointer, and is converted for the accessibility
    // call further down.
    const Rect screenFrame = pilldrop::detachFrame(global, size, s_.screens.screens(), s_.screens.mainScreen());
    // Removed from the group before it is moved, so the frame set below is the last one given to
    // the window here. The size was read earlier, while the group still held it.
    s_.groups.removeWindowFromGroup(member->id(), TabDetachReason::userAction, true);
    Accessibility& ax = s_.groups.accessibility();
    const AXElement element = member->element();
    setAXFrame(ax, element, ScreenSpace::of(s_.screens).toAccessibility(ScreenRect(screenFrame)).rect);
    (void)ax.setAttributeValue(element, ax::kMain, AXValue(true));
    (void)ax.performAction(element, ax::kActionRaise);
    // The application may have quit since the drag began, so it is activated only if the workspace
    // still knows its process.
    if (s_.workspace.application(member->id().pid)) (void)s_.workspace.activate(member->id().pid, false);
    windowLog().info("Tab pill detached pid=%d from group=%{public}s", member->id().pid, id.uuidString());
}

}  // namespace qv
