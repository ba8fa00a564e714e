/*
 * Gives layout tests one place to open windows, apply a layout and read back the frames and the
 * log lines it caused. The desktop and the window manager share one virtual run loop, which the
 * helpers that add or focus windows run until idle before they return. Both managers are built on
 * first use, so a test can change the screen before they exist. The log sink is replaced for as
 * long as a world lives and put back when it ends.
 */
#pragma once
// A layout manager and a window manager on a fresh simulated desktop, with a custom-layout store of their
// own and the log captured.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layouts/custom_layout_store.h"
#include "layouts/layout_manager.h"
#include "platform/log.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/shared/user_defaults.h"
#include "windows/window_manager.h"

namespace qv::testing {

inline constexpr int32_t kOwnPid = 999;

inline sim::WindowSpec windowSpec(std::string title, const Rect& frame) {
    sim::WindowSpec w;
    w.title = std::move(title);
    w.frame = frame;
    return w;
}

class LayoutWorld {
public:
    LayoutWorld() {
        // The members are constructed before this body runs, so the capture starts only after the
        // desktop and the store exist.
        previousSink_ = Log::sink();
        logs = std::make_shared<CapturingLogSink>();
        Log::setSink(logs);
        desktop.setOwnProcess(kOwnPid, std::string("com.quorvane.app"));
        landscape();
    }
    ~LayoutWorld() { Log::setSink(previousSink_); }
    // The settings callback captures this and the destructor restores the log sink, so a copy
    // would read another world's settings and restore the sink twice.
    LayoutWorld(const LayoutWorld&) = delete;
    LayoutWorld& operator=(const LayoutWorld&) = delete;

    // 1440 × 900 with a 25 pt menu bar: visible (0, 25, 1440, 875) in accessibility coordinates.
    void landscape() {
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1, 0, sim::DockEdge::bottom, 25, "Built-in")});
    }
    // 1080 × 1920 with a 25 pt menu bar: visible (0, 25, 1080, 1895).
    void portrait() {
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1080, 1920), 1, 0, sim::DockEdge::bottom, 25, "Portrait")});
    }

    WindowManager& windows() {
        if (!wm_)
            wm_ = std::make_unique<WindowManager>(desktop.accessibility(), desktop.windowServer(), desktop.screens(),
                                                  desktop.workspace(), loop);
        return *wm_;
    }
    // The settings are passed as a callback that reads the member at each call, so a test may
    // change them even after the manager is built.
    LayoutManager& layouts() {
        if (!layouts_)
            layouts_ = std::make_unique<LayoutManager>(
                LayoutManager::Services{desktop.accessibility(), desktop.windowServer(), desktop.screens(),
                                        desktop.workspace(), store, [this] { return settings; }});
        return *layouts_;
    }

    // An application with one standard window per frame, front to back; returns the window numbers.
    std::vector<uint32_t> addApp(const std::string& name, const std::vector<Rect>& frames,
                                 uint32_t color = 0xFF3366CC) {
        sim::AppSpec app;
        // Derived from the name alone, so two calls with the same name add two applications with
        // one bundle identifier.
        app.bundleIdentifier = "com.example." + name;
        app.name = name;
        app.iconColor = color;
        for (size_t i = 0; i < frames.size(); ++i) {
            sim::WindowSpec w;
            w.title = name + " " + std::to_string(i + 1);
            w.frame = frames[i];
            app.windows.push_back(w);
        }
        const int32_t pid = desktop.addApp(app);
        loop.runUntilIdle();
        return desktop.windowsOf(pid);
    }
    uint32_t addWindow(const std::string& name, const Rect& frame) { return addApp(name, {frame}).front(); }
    // Brings a window to the front and focuses it.
    void focus(uint32_t window) {
        // The number must belong to a window that exists, since its pid is read without a check.
        desktop.focusWindow(desktop.window(window)->pid, window);
        loop.runUntilIdle();
    }

    ScreenRef screen(size_t index = 0) const { return desktop.screens().screens().at(index); }
    Rect frameOf(uint32_t window) const { return desktop.window(window)->frame; }
    // The shorter overloads end here: a WindowLayout becomes a built-in reference, which goes to
    // the first screen. Unlike addApp and focus, none of them runs the loop.
    void apply(const LayoutReference& reference, const ScreenRef& on) { layouts().apply(reference, windows(), on); }
    void apply(const LayoutReference& reference) { apply(reference, screen()); }
    void apply(WindowLayout layout) { apply(LayoutReference::builtin(layout)); }

    bool logged(const std::string& message) const { return logs->contains("window", message); }
    std::vector<std::string> windowLines() const {
        std::vector<std::string> out;
        for (const auto& r : logs->records())
            if (r.category == "window") out.push_back(r.message);
        return out;
    }

    // Declaration order matters: the desktop is built from the loop and the store from the
    // defaults. The managers come last, so they are destroyed before everything they were given.
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    InMemoryUserDefaults defaults;
    CustomLayoutStore store{defaults, [] { return 1000.0; }};
    LayoutManager::Settings settings;
    std::shared_ptr<CapturingLogSink> logs;

private:
    std::shared_ptr<LogSink> previousSink_;
    std::unique_ptr<WindowManager> wm_;
    std::unique_ptr<LayoutManager> layouts_;
};

}  // namespace qv::testing
