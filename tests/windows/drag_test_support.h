#pragma once
// The live drags on the simulated desktop: a window manager whose overlays and cursors are the test's
// own, and helpers that drive a move or a resize the way the event monitor would, one event per step of
// the virtual clock.

#include <cmath>

#include "platform/sim/sim_services.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/coupling_preview_manager.h"
#include "windows/cursor_manager.h"
#include "windows/tile_overlay_manager.h"
#include "windows/window_test_support.h"

namespace qv::testing {

class DragTest : public WindowManagerTest {
protected:
    // A little more than one display frame of the default 60 Hz screen.
    static constexpr double kFrame = 0.017;

    void SetUp() override {
        WindowManagerTest::SetUp();
        useOneScreen();  // visible (0, 25, 1440, 875)
        settings.adaptiveTilingEnabled = false;
    }

    WindowManager& wm() {
        WindowManager& m = manager();
        if (!overlaysInstalled_) {
            m.setDragOverlays({&tileOverlay, &cursorManager, &couplingLines, &coupledPreviews});
            overlaysInstalled_ = true;
        }
        return m;
    }

    // An application with one window; the enhanced-interface attribute as given (nothing: absent).
    uint32_t addApp(const Rect& frame, const std::string& bundle, std::optional<bool> enhancedUI = false,
                    int32_t* pidOut = nullptr, int32_t pid = 0) {
        sim::AppSpec app;
        app.pid = pid;
        app.bundleIdentifier = bundle;
        app.name = bundle;
        app.hasEnhancedUserInterface = enhancedUI.has_value();
        app.enhancedUserInterface = enhancedUI.value_or(false);
        sim::WindowSpec w;
        w.title = bundle;
        w.frame = frame;
        app.windows.push_back(w);
        const int32_t assigned = desktop.addApp(app);
        if (pidOut) *pidOut = assigned;
        loop.runUntilIdle();
        return desktop.windowsOf(assigned).front();
    }

    std::optional<bool> enhancedUI(int32_t pid) {
        std::optional<AXValue> v;
        if (desktop.accessibility().copyAttributeValue(desktop.accessibility().application(pid),
                                                       ax::kEnhancedUserInterface, v) != ax::kSuccess)
            return std::nullopt;
        if (const bool* b = axValueAs<bool>(v)) return *b;
        return std::nullopt;
    }

    // One move from `from` to `to` in `steps` drag events a display frame apart, then the release.
    void move(uint32_t window, Point from, Point to, int steps = 10, bool release = true) {
        wm().beginMove(context(window), from);
        for (int i = 1; i <= steps; ++i) {
            loop.advance(kFrame);
            const double t = static_cast<double>(i) / steps;
            wm().updateMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
        if (release) wm().endMove();
    }

    // One resize: press, drag events each followed by a display frame, release.
    void resize(uint32_t window, Point from, Point to, int steps = 10, bool release = true) {
        wm().beginResize(from, context(window));
        for (int i = 1; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            wm().updateResize({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
            loop.advance(kFrame);
        }
        if (release) wm().endResize();
    }

    int writesOf(const std::string& attribute) const {
        const auto& w = desktop.axCounts().writes;
        const auto it = w.find(attribute);
        return it == w.end() ? 0 : it->second;
    }
    int actionsOf(const std::string& action) const {
        const auto& a = desktop.axCounts().actions;
        const auto it = a.find(action);
        return it == a.end() ? 0 : it->second;
    }
    // The writes to one window, in order.
    std::vector<Write> writesTo(uint32_t window) const {
        std::vector<Write> out;
        for (const auto& e : desktop.axLog())
            if (e.kind == sim::AXLogEntry::Kind::write && e.windowNumber == window) out.push_back({e.name, e.value});
        return out;
    }
    int linesStartingWith(const std::string& prefix) const {
        int n = 0;
        for (const auto& line : windowLines())
            if (line.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    sim::SimPanelFactory panels{999, &desktop.screens()};
    sim::SimCursors cursors;
    sim::SimAppearance appearance;
    TileOverlayManager tileOverlay{panels, loop, &appearance};
    CursorManager cursorManager{cursors, &appearance};
    CouplingPreviewManager couplingLines{panels, loop, &appearance};
    CoupledResizePreviewManager coupledPreviews{panels, loop, desktop.screens(), desktop.workspace(), &appearance};

private:
    bool overlaysInstalled_ = false;
};

}  // namespace qv::testing
