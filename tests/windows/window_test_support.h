#pragma once
// A window manager on the simulated desktop, with the window log captured and the accessibility write
// log at hand.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"
#include "windows/window_manager.h"

namespace qv::testing {

// A screen like the platform reports it, in screen coordinates with a 25 pt menu bar.
inline Screen screenAt(const Rect& frame, uint32_t display, double dockInset = 0,
                       sim::DockEdge dock = sim::DockEdge::bottom, double refresh = 1.0 / 60.0) {
    return sim::makeScreen(frame, display, dockInset, dock, 25, "Display " + std::to_string(display), refresh);
}

// One write or action as the tests compare them.
struct Write {
    std::string name;
    std::optional<AXValue> value;
    bool operator==(const Write&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Write& w) {
    os << w.name;
    if (w.value) {
        if (auto p = std::get_if<Point>(&*w.value)) os << " " << describe(*p);
        else if (auto s = std::get_if<Size>(&*w.value)) os << " " << describe(*s);
        else if (auto b = std::get_if<bool>(&*w.value)) os << " " << (*b ? "true" : "false");
    }
    return os;
}

inline Write pos(double x, double y) { return {ax::kPosition, AXValue(Point{x, y})}; }
inline Write size(double w, double h) { return {ax::kSize, AXValue(Size{w, h})}; }

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousSink_ = Log::sink();
        logs = std::make_shared<CapturingLogSink>();
        Log::setSink(logs);
        desktop.setOwnProcess(999, std::string("com.quorvane.app"));
    }
    void TearDown() override { Log::setSink(previousSink_); }

    // The standard single screen: 1440 × 900 with a 25 pt menu bar, visible (0, 25, 1440, 875) in
    // accessibility coordinates.
    void useOneScreen(double dockInset = 0) { desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1, dockInset)}); }

    WindowManager& manager() {
        if (!wm_)
            wm_ = std::make_unique<WindowManager>(desktop.accessibility(), desktop.windowServer(), desktop.screens(),
                                                  workspaceOverride ? *workspaceOverride : desktop.workspace(), loop,
                                                  [this] { return settings; });
        return *wm_;
    }

    // An application with one standard window at `frame`; returns the window number.
    uint32_t addWindow(const Rect& frame, std::string title = "Document", std::string bundle = "com.example.editor",
                       int32_t* pidOut = nullptr) {
        sim::AppSpec app;
        app.bundleIdentifier = bundle;
        app.name = bundle;
        sim::WindowSpec w;
        w.title = std::move(title);
        w.frame = frame;
        app.windows.push_back(w);
        const int32_t pid = desktop.addApp(app);
        if (pidOut) *pidOut = pid;
        loop.runUntilIdle();
        return desktop.windowsOf(pid).front();
    }

    // Quits every application, so that a table of cases can start each case on an empty desktop.
    void clearDesktop() {
        for (const int32_t pid : desktop.appPids())
            if (pid != 999) desktop.quitApp(pid);
        loop.runUntilIdle();
    }

    WindowManager::WindowContext context(uint32_t window) {
        auto c = manager().makeWindowContext(desktop.windowElement(window));
        EXPECT_TRUE(c.has_value());
        return c.value_or(WindowManager::WindowContext{});
    }

    Rect frameOf(uint32_t window) const { return desktop.window(window)->frame; }

    // The writes and actions since the last reset, in call order.
    std::vector<Write> writes() const {
        std::vector<Write> out;
        for (const auto& e : desktop.axLog()) out.push_back({e.name, e.value});
        return out;
    }
    void resetRecords() {
        desktop.resetAXRecords();
        logs->clear();
    }

    // The messages of the window category, in order.
    std::vector<std::string> windowLines() const {
        std::vector<std::string> out;
        for (const auto& r : logs->records())
            if (r.category == "window") out.push_back(r.message);
        return out;
    }
    bool logged(const std::string& message) const {
        for (const auto& line : windowLines())
            if (line == message) return true;
        return false;
    }
    std::optional<LogLevel> levelOf(const std::string& message) const {
        for (const auto& r : logs->records())
            if (r.category == "window" && r.message == message) return r.level;
        return std::nullopt;
    }

    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    WindowManager::Settings settings;
    std::shared_ptr<CapturingLogSink> logs;
    Workspace* workspaceOverride = nullptr;  // set before the first manager() call

private:
    std::shared_ptr<LogSink> previousSink_;
    std::unique_ptr<WindowManager> wm_;
};

}  // namespace qv::testing
