/*
 * Runs a TabGroupManager against a desktop held in memory and a clock that moves when the loop is
 * run. A test opens windows, joins them with group(), and then reads the results from the
 * desktop's frames, the recorded events and the captured log. The manager is built on first use,
 * once SetUp has put the screens in place, and is destroyed in TearDown while the desktop, the
 * loop and the overlay it works with still exist.
 */
#pragma once
// A tab-group manager on the simulated desktop with a recording bar overlay, the window log captured and
// the group invariants checked inside every callback and after every test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"
#include "tabgroups/tab_group_manager.h"

namespace qv::testing {

class TabGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink is shared by the whole program, so the old one is kept and put back in
        // TearDown; otherwise later tests would log into this one's.
        previousSink_ = Log::sink();
        logs = std::make_shared<CapturingLogSink>();
        Log::setSink(logs);
        desktop.setOwnProcess(999, std::string("com.quorvane.app"));
        // 1440 × 900 with a 25 pt menu bar: visible (0, 25, 1440, 875) in accessibility coordinates.
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        loop.runUntilIdle();
    }
    void TearDown() override {
        if (manager_) {
            EXPECT_EQ(manager_->invariantViolation(), std::nullopt);
        }
        // Destroyed before the sink is restored, so whatever it logs while going away is still
        // captured.
        manager_.reset();
        Log::setSink(previousSink_);
    }

    TabGroupManager& manager() {
        // A test that never asks for the manager gets none. Settings are passed as a function, so
        // a change made after this point is seen the next time they are read.
        if (!manager_) {
            manager_ = std::make_unique<TabGroupManager>(
                TabGroupManager::Services{desktop.accessibility(), desktop.windowServer(), desktop.screens(),
                                          desktop.workspace(), loop, desktop.workspaceNotifications(),
                                          [this] { return settings; }},
                &overlay);
            manager_->onGroupCreated = [this](const TabGroupRef& g) { record("created", g); };
            manager_->onGroupChanged = [this](const TabGroupRef& g) { record("changed", g); };
            manager_->onGroupDisbanded = [this](const TabGroupRef& g) { record("disbanded", g); };
        }
        return *manager_;
    }

    // Runs inside the manager's own callbacks, so a state that is broken only for a moment, and
    // repaired before the operation ends, is caught as well.
    void record(const char* what, const TabGroupRef& g) {
        events.push_back(std::string(what) + " " + g->id().uuidString());
        const auto violation = manager_->invariantViolation();
        EXPECT_EQ(violation, std::nullopt) << "inside " << what;
    }
    int count(const std::string& what) const {
        int n = 0;
        // A prefix test: rfind from position 0 can match only at the start. The added space keeps
        // "change" from counting "changed" events.
        for (const std::string& e : events) n += e.rfind(what + " ", 0) == 0;
        return n;
    }

    // An application with one standard window; returns the window number.
    uint32_t addWindow(const Rect& frame, std::string title = "Document", std::string bundle = "com.example.editor") {
        sim::AppSpec app;
        app.bundleIdentifier = bundle;
        app.name = bundle;
        sim::WindowSpec w;
        w.title = std::move(title);
        w.frame = frame;
        app.windows.push_back(w);
        const int32_t pid = desktop.addApp(app);
        loop.runUntilIdle();
        return desktop.windowsOf(pid).front();
    }
    // Another window of the application that owns `sibling`.
    uint32_t addSiblingWindow(uint32_t sibling, const Rect& frame, std::string title) {
        sim::WindowSpec w;
        w.title = std::move(title);
        w.frame = frame;
        const uint32_t n = desktop.openWindow(desktop.window(sibling)->pid, w);
        loop.runUntilIdle();
        return n;
    }

    // Makes a new member from the window's present title and bundle at each call. The window must
    // exist, as the lookup is dereferenced unchecked.
    TabMemberRef member(uint32_t window) {
        const auto w = desktop.window(window);
        return std::make_shared<TabMember>(WindowIdentifier{w->pid, w->number}, w->element, w->bundleIdentifier,
                                           w->title);
    }
    WindowIdentifier id(uint32_t window) { return {desktop.window(window)->pid, window}; }
    Rect frameOf(uint32_t window) { return desktop.window(window)->frame; }

    // A group of the windows at `outer` (top bar, 28 pt) with its settle window over.
    TabGroupRef group(const std::vector<uint32_t>& windows, const Rect& outer = Rect(100, 100, 800, 628),
                      int active = 0) {
        std::vector<TabMemberRef> members;
        for (uint32_t w : windows) members.push_back(member(w));
        TabGroupRef g = manager().createTabGroup(members, active, 1, TabBarPosition::top, outer, 28);
        settle();
        return g;
    }
    // Goes slightly past the end of the settle time, so that work due exactly then has run.
    void settle() { loop.advance(TabGroupManager::kSettleDuration + 0.01); }

    // Declared before the desktop, which is built on it.
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    RecordingTabBarOverlay overlay;
    TabGroupManager::Settings settings;
    std::shared_ptr<CapturingLogSink> logs;
    std::vector<std::string> events;

private:
    std::unique_ptr<TabGroupManager> manager_;
    std::shared_ptr<LogSink> previousSink_;
};

}  // namespace qv::testing
