/*
 * Gives restore tests a workspace manager whose surroundings are all simulated or recorded. SetUp
 * wires the manager to the window manager, store, settings and fake tab groups. A test then
 * installs apps, builds records and a workspace with the helpers, and runs the virtual loop to let
 * delayed work happen. Results are read back through frameOf, toasts, tabs.created and logged.
 * TearDown restores the log sink that SetUp replaced.
 */
#pragma once
// A simulated desktop with one 1440 × 900 screen (visible (0, 25, 1440, 875) in accessibility
// coordinates), a window manager, a store and the workspace manager, on the virtual clock.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"
#include "windows/window_manager.h"
#include "workspaces/workspace_manager.h"

namespace qv::workspaces {

// Records every call; groups are what the test puts in.
class FakeTabGroups final : public TabGroupService {
public:
    // The arguments of one createTabGroup call, copied so that they can be checked after the
    // caller's own values are gone.
    struct Created {
        std::vector<TabGroupMemberInfo> members;
        int64_t activeIndex;
        Rect frame;
        uint32_t displayID;
        TabBarPosition barPosition;
        double barThickness;
    };
    std::vector<LiveTabGroup> groups() const override { return live; }
    // Searches members group by group, so a window listed in two groups belongs to the earlier
    // one. A window in no group gives nullopt.
    std::optional<Uuid> groupForWindow(const WindowManager::WindowIdentifier& window) const override {
        for (const auto& g : live)
            for (const auto& m : g.members)
                if (m.id == window) return g.id;
        return std::nullopt;
    }
    // Empties live, so later lookups find no group. The counter also shows calls made when there
    // was nothing to disband.
    void disbandAllGroups() override {
        ++disbands;
        live.clear();
    }
    // Only records the request and leaves live alone, so groups() does not report the new group
    // unless the test adds it there.
    void createTabGroup(const std::vector<TabGroupMemberInfo>& members, int64_t activeIndex, const Rect& frame,
                        uint32_t displayID, TabBarPosition barPosition, double barThickness) override {
        created.push_back({members, activeIndex, frame, displayID, barPosition, barThickness});
    }

    std::vector<LiveTabGroup> live;
    std::vector<Created> created;
    int disbands = 0;
};

class RestoreTest : public ::testing::Test {
protected:
    // Used both for the simulated own process and for the manager, so that the two agree on which
    // app is ours.
    static constexpr const char* kOwnBundle = "com.quorvane.app";

    void SetUp() override {
        // The sink is shared by the whole process, so the earlier one is kept for TearDown before
        // it is replaced.
        previousSink_ = Log::sink();
        Log::setSink(logs);
        desktop.setOwnProcess(999, std::string(kOwnBundle));
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        // Runs whatever the screen change has queued before the window manager is built on this
        // desktop.
        loop.runUntilIdle();
        wm = std::make_shared<WindowManager>(desktop.accessibility(), desktop.windowServer(), desktop.screens(),
                                             desktop.workspace(), loop);
        // The settings callback reads the member at each call, so a test may change settings after
        // SetUp and the manager gets the new values the next time it asks.
        manager = std::make_shared<WorkspaceManager>(
            store, loop, [this] { return settings; }, &tabs, std::string(kOwnBundle));
        manager->setWindowManager(wm);
        manager->onShowToast = [this](const std::string& title, const std::string& body) {
            toasts.push_back({title, body});
        };
    }
    void TearDown() override { Log::setSink(previousSink_); }

    static sim::WindowSpec window(const std::string& title, const Rect& frame = Rect(100, 100, 400, 300)) {
        sim::WindowSpec w;
        w.title = title;
        w.frame = frame;
        return w;
    }
    static sim::AppSpec app(const std::string& bundle, const std::string& name,
                            std::vector<sim::WindowSpec> windows = {}) {
        sim::AppSpec a;
        a.bundleIdentifier = bundle;
        a.name = name;
        a.windows = std::move(windows);
        a.reopen = sim::ReopenBehaviour::nothing;
        return a;
    }
    // A File menu whose "New Window" opens a window titled `title` 0.1 s after each press.
    static std::vector<sim::MenuItemSpec> newWindowMenu(const std::string& title) {
        sim::MenuItemSpec item;
        item.title = "New Window";
        item.cmdChar = "N";
        // The title is captured by value because the press comes after this function has returned.
        // The window appears 0.1 s later, so the virtual clock must advance before a test can find
        // it.
        item.onPress = [title](sim::SimDesktop& d, int32_t pid) { d.openWindow(pid, window(title), 0.1); };
        sim::MenuItemSpec file;
        file.title = "File";
        file.children = {item};
        return {file};
    }
    void install(const sim::AppSpec& spec) {
        // The spec must have both a bundle identifier and a name, as app() provides, since both
        // are dereferenced. The name also forms the path: "Mail" gives /Applications/Mail.app.
        desktop.installApp({*spec.bundleIdentifier, *spec.name, "/Applications/" + *spec.name + ".app"}, spec);
    }

    // A record filling the given fractions of the primary display, anchors fixed.
    static WorkspaceWindowRecord record(const std::string& bundle, std::optional<std::string> title, double x, double y,
                                        double w, double h, DisplayRole role = DisplayRole::primary()) {
        // The accessibility identifier stays unset, so records made here can be told apart only by
        // title or order until a test fills it in.
        WorkspaceWindowRecord r;
        r.bundleID = bundle;
        r.windowTitle = std::move(title);
        r.relativeFrame.x = x;
        r.relativeFrame.y = y;
        r.relativeFrame.width = w;
        r.relativeFrame.height = h;
        r.displayRole = role;
        // Matches the screen set in SetUp. A test that changes the screen and wants a record
        // captured there has to change this too.
        r.displayLogicalSize = {1440, 900};
        return r;
    }
    Workspace workspace(std::vector<WorkspaceWindowRecord> records, std::string name = "Work") {
        Workspace w;
        w.id = Uuid::random();
        w.name = std::move(name);
        w.windows = std::move(records);
        // Takes the topology from the screens as they are now. To restore onto a different set of
        // displays, build the workspace first and change the screens afterwards.
        w.capturedTopology.displays = topologyDescriptors(desktop.screens().screens());
        return w;
    }
    // The frame a fractional record gets on the primary display's visible frame (0, 25, 1440, 875).
    static Rect planned(double x, double y, double w, double h) {
        // Heights are fractions of 875, not 900, and the 25 points above the visible frame are
        // added to y. For example, planned(0, 0.5, 0.5, 0.5) is (0, 462.5, 720, 437.5).
        return Rect(1440 * x, 25 + 875 * y, 1440 * w, 875 * h);
    }
    Rect frameOf(int32_t pid, const std::string& title) {
        const auto n = desktop.windowNumberOf(pid, title);
        // A missing window gives the null rectangle, so a frame comparison can fail normally
        // instead of dereferencing an empty number.
        if (!n) return Rect::null();
        return desktop.window(*n)->frame;
    }
    bool logged(const std::string& text) const {
        // Matches text anywhere in a message, and covers everything logged since SetUp.
        for (const auto& r : logs->records())
            if (r.message.find(text) != std::string::npos) return true;
        return false;
    }

    // Declaration order matters: desktop is built from loop and store from defaults, so each must
    // come after what it refers to.
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    InMemoryUserDefaults defaults;
    // The store's clock stands still at 0, which keeps its times the same from run to run.
    WorkspaceStore store{defaults, [] { return 0.0; }};
    WorkspaceSettings settings;
    FakeTabGroups tabs;
    std::shared_ptr<WindowManager> wm;
    std::shared_ptr<WorkspaceManager> manager;
    std::vector<std::pair<std::string, std::string>> toasts;
    std::shared_ptr<CapturingLogSink> logs = std::make_shared<CapturingLogSink>();
    std::shared_ptr<LogSink> previousSink_;
};

}  // namespace qv::workspaces
