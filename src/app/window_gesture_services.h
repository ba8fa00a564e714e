#pragma once
// The shell's throw-to-zone and native-resize coupling, carried out by the window service's own managers:
// the throw manager previews with the tile overlay of the live drags and marks the origin on the same
// panels; the coupling monitor shows the neighbours' stand-ins with the drags' coupled-window previews.
//
// Main thread only.

#include <memory>
#include <vector>

#include "app/shell_services.h"
#include "windows/native_resize_coupling_monitor.h"
#include "windows/throw_to_zone_manager.h"

namespace qv {
class AppSettings;
class TileOverlayManager;
class CoupledResizePreviewManager;
}  // namespace qv

namespace qv::app {

class ThrowToZoneService final : public ThrowToZonePort {
public:
    struct Services {
        Screens& screens;
        Workspace* workspace = nullptr;
        RunLoop& runLoop;
        PanelFactory& panels;
        TileOverlayManager& overlay;
        const AppSettings& settings;
    };
    explicit ThrowToZoneService(Services services);

    void beginThrow(Point point, const WindowManager::WindowContext& context, const ScreenRef& screen,
                    std::vector<Rect> neighborFrames) override {
        manager_.beginThrow(point, context, screen, std::move(neighborFrames));
    }
    void updateThrow(Point point) override { manager_.updateThrow(point); }
    void commitThrow() override { manager_.commitThrow(); }
    void startStickyMode(Point point, const WindowManager::WindowContext& context, const ScreenRef& screen,
                         std::vector<Rect> neighborFrames) override {
        manager_.startStickyMode(point, context, screen, std::move(neighborFrames));
    }
    void confirmStickyThrow(Point point) override { manager_.confirmStickyThrow(point); }
    bool isActive() const override { return manager_.isActive(); }
    bool isStickyModeActive() const override { return manager_.isStickyMode(); }
    void cancelThrow() override { manager_.cancelThrow(); }
    void cancelStickyMode() override { manager_.cancelStickyMode(); }

    ThrowToZoneManager& manager() { return manager_; }

    // The settings a throw reads.
    static ThrowSettings settingsFrom(const AppSettings& settings);

private:
    ThrowToZoneManager manager_;
};

class NativeResizeCouplingService final : public NativeResizeCouplingPort {
public:
    struct Services {
        RunLoop& runLoop;
        CoupledResizePreviewManager& previews;
        const AppSettings& settings;
        const AppEventMonitors* mouse = nullptr;
    };
    explicit NativeResizeCouplingService(Services services);

    void setWindowManager(std::weak_ptr<WindowManager> windowManager) override {
        monitor_.setWindowManager(std::move(windowManager));
    }
    void arm(Point point) override { monitor_.arm(point); }
    void stop() override { monitor_.stop(); }
    bool isArmed() const override { return monitor_.isArmed(); }

    NativeResizeCouplingMonitor& monitor() { return monitor_; }

    static NativeResizeCouplingMonitor::Settings settingsFrom(const AppSettings& settings);

private:
    NativeResizeCouplingMonitor monitor_;
};

}  // namespace qv::app
