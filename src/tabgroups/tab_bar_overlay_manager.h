#pragma once
// The floating tab bars: one borderless panel per live tab group, over the group's bar strip and kept in
// the stacking order directly below the group's shown window. The manager follows the groups through the
// tab-group manager's three callbacks and turns what the user does on a bar (pick, close, reorder,
// disband, close all, minimize all, maximize, click the background, drag a pill onto another bar or out
// of every bar) into operations of the tab-group manager. It never changes a group itself.
//
// Frames it receives are in accessibility space; panels, pointer positions and screens are in screen
// space (y up). Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/uuid.h"
#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/notification_center.h"
#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/services.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "tabgroups/tab_bar_overlay.h"
#include "tabgroups/tab_bar_view.h"
#include "tabgroups/tab_group.h"

namespace qv {

class TabGroupManager;

// What the ghost of a dragged pill shows, laid out in the ghost's own panel (origin top left).
struct TabDragGhost {
    static constexpr TextFont kTitleFont{12, 500, false};
    std::string title;
    std::optional<std::string> bundleID;
    Rect icon;
    Rect titleBox;
    ElidedText shownTitle;  // the title as it fits its box

    static TabDragGhost make(std::string title, std::optional<std::string> bundleID);
};

class TabBarOverlayManager final : public TabBarOverlay {
public:
    static constexpr const char* kBarIdentifier = "tabBar";
    static constexpr const char* kGhostIdentifier = "tabDragGhost";
    static constexpr double kGhostWidth = 200;
    static constexpr double kGhostHeight = 32;
    static constexpr uint16_t kEscapeKeyCode = 53;
    static constexpr uint64_t kKeyDownMask = eventMaskBit(EventType::keyDown);
    static constexpr int64_t kMiddleButton = 2;

    // The options the bars read at the moment a button is used.
    struct Settings {
        TabDisbandPlacement disbandPlacement = TabDisbandPlacement::cascade;
        TabYellowButtonBehavior yellowButtonBehavior = TabYellowButtonBehavior::keepGroupRestoreIndividually;
    };

    struct Services {
        TabGroupManager& groups;
        PanelFactory& panels;
        WindowServer& windowServer;
        Screens& screens;
        Workspace& workspace;
        NotificationCenter& workspaceNotifications;
        RunLoop& runLoop;
        AppEventMonitors* monitors = nullptr;  // none: Escape cannot cancel a pill drag
        Dialogs* dialogs = nullptr;            // none: closing all tabs cannot be confirmed, so it never happens
        Application* application = nullptr;
        std::function<Settings()> settings;  // none: the defaults of Settings{}
        std::function<bool()> dark;          // whether the bars draw in dark colours; none: light
    };

    struct PillDragSession {
        Uuid sourceGroupID;
        int sourceIndex = 0;
        bool cancelled = false;
    };

    // Sets the tab-group manager's three group callbacks (replacing what was there) and its bar overlay:
    // create this before the tab-group manager starts, which wraps the callbacks set at that moment.
    explicit TabBarOverlayManager(Services services);
    ~TabBarOverlayManager() override;
    TabBarOverlayManager(const TabBarOverlayManager&) = delete;
    TabBarOverlayManager& operator=(const TabBarOverlayManager&) = delete;

    // ----- bar life cycle (driven by the group callbacks)

    void restackTabBar(const Uuid& group) override;
    void tabBarShow(const TabGroupRef& group);
    void tabBarUpdate(const TabGroupRef& group);
    void tabBarHide(const TabGroupRef& group);
    void handleAppActivated(std::optional<int32_t> pid);
    // The interface language changed: every bar is built anew, in place, so that it takes the new texts and
    // starts without hover or drag state (a pill drag under way ends).
    void rebuildBars();
    // The appearance changed: every bar and the ghost are drawn again in its colours.
    void redrawBars();

    // ----- what the bar's controls do

    void closeTab(const Uuid& group, int index);
    void confirmCloseAll(const Uuid& group);
    void raiseActiveMember(const Uuid& group);

    // ----- pill drags

    void beginPillDrag(const Uuid& group, int index);
    PillDragDisposition updatePillDrag(const Uuid& group, int index, Point global);
    bool commitPillDrag(const Uuid& group, int index, Point global);
    void cancelPillDrag();
    void endPillDrag();
    void setDropTarget(std::optional<Uuid> group);
    std::optional<Uuid> dropTargetGroup(Point global, const Uuid& excluded) const;
    int insertionIndex(Point global, const TabGroup& target) const;
    void commitPillToOtherBar(const Uuid& source, int index, const Uuid& target, Point global);
    void detachPill(const Uuid& group, int index, Point global);

    // ----- inspection (the views, the shell and tests)

    bool hasBar(const Uuid& group) const { return entries_.count(group) > 0; }
    // The groups with a bar, in the order their bars came.
    const std::vector<Uuid>& barGroups() const { return order_; }
    Panel* barPanel(const Uuid& group) const;
    TabBarView* barView(const Uuid& group) const;
    const std::optional<PillDragSession>& pillDrag() const { return pillDrag_; }
    const std::optional<Uuid>& dropTargetGroupID() const { return dropTargetGroupID_; }
    Panel* ghostPanel() const { return ghostPanel_.get(); }
    const std::optional<TabDragGhost>& ghost() const { return ghost_; }
    size_t escKeyMonitorCount() const { return escKeyMonitors_.size(); }

private:
    struct PanelEntry {
        std::unique_ptr<Panel> panel;
        std::unique_ptr<TabBarView> view;
    };

    Settings settings() const { return s_.settings ? s_.settings() : Settings{}; }
    PanelEntry* entry(const Uuid& group);
    const PanelEntry* entry(const Uuid& group) const;
    std::unique_ptr<Panel> makeTabBarPanel(const Uuid& group);
    std::unique_ptr<TabBarView> makeTabBarView(const TabGroup& group, Panel& panel);
    TabBarContent makeContent(const TabGroup& group) const;
    TabBarActions makeActions(const Uuid& group);
    // Places the panel over the group's bar strip and lays its view out for it.
    void placeBar(PanelEntry& e, const TabGroup& group);
    // Lays the bar out anew for the group as it stands now.
    void refreshBar(const TabGroupRef& group);
    void flushBarUpdates();
    void restackAfterMouseDown(uint32_t panelNumber);
    // A bar that goes away may be the one whose input is being handled: it is released on the next turn.
    void retire(PanelEntry e);
    void showGhost(const Uuid& group, int index, Point global);
    void makeGhostPanel(const Uuid& group, int index);
    Point globalPoint(const Panel& panel, Point local) const;
    // The icon the workspace knows for an application, if it knows the application at all.
    std::optional<AppIcon> appIcon(const std::string& bundleID) const;
    bool dark() const { return s_.dark && s_.dark(); }
    void drawBar(Panel& panel, const TabBarView& view) const;
    void drawGhost() const;

    Services s_;
    std::map<Uuid, PanelEntry> entries_;
    std::vector<Uuid> order_;
    std::map<Uuid, std::map<int, Rect>> pillFrames_;
    std::optional<PillDragSession> pillDrag_;
    std::optional<Uuid> dropTargetGroupID_;
    std::vector<uint64_t> escKeyMonitors_;
    std::unique_ptr<Panel> ghostPanel_;
    std::optional<TabDragGhost> ghost_;
    std::vector<PanelEntry> retired_;
    // Groups whose bar was already laid out in this run-loop turn, and those changed again since: they are laid
    // out once more at the end of the turn.
    std::vector<Uuid> refreshedThisTurn_;
    std::vector<Uuid> staleBars_;
    ObserverToken activationObserver_;
    // Destroyed first: callbacks, posted work and monitors find the manager gone.
    LifetimeScope scope_;
};

}  // namespace qv
