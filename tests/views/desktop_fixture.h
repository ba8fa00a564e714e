#pragma once
// A desktop window on a small simulated desktop with a known layout: two 1440×900 screens side by side
// (25 pt menu bars), one application with two windows, shown at exactly half scale so that widget and
// accessibility coordinates relate by (ax = (widget - 12) * 2).

#include <gtest/gtest.h>

#include <memory>

#include "platform/sim/host/desktop_window.h"
#include "platform/sim/host/qt_panels.h"
#include "platform/qt/qt_run_loop.h"
#include "platform/sim/host/qt_status_item.h"
#include "platform/sim/sim_desktop.h"
#include "qt_test_support.h"

namespace qv::test {

class DesktopFixture : public ::testing::Test {
protected:
    static constexpr double kScale = 0.5;
    static constexpr double kOffset = qt::DesktopViewport::kMargin;  // widget position of AX (0, 0)

    void SetUp() override {
        qtApp();
        desktop = std::make_unique<sim::SimDesktop>(loop);
        desktop->setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1, 0, sim::DockEdge::bottom, 25, "Left"),
                             sim::makeScreen(Rect(1440, 0, 1440, 900), 2, 0, sim::DockEdge::bottom, 25, "Right")});
        sim::AppSpec app;
        app.bundleIdentifier = "com.example.notes";
        app.name = "Notes";
        app.iconColor = 0xFF20A040;
        sim::WindowSpec front;
        front.title = "Front";
        front.frame = Rect(100, 100, 600, 400);
        sim::WindowSpec back;
        back.title = "Back";
        back.frame = Rect(800, 300, 500, 400);
        app.windows = {front, back};
        pid = desktop->addApp(app);
        desktop->activateApp(pid);
        frontWindow = *desktop->windowNumberOf(pid, "Front");
        backWindow = *desktop->windowNumberOf(pid, "Back");

        window = std::make_unique<qt::DesktopWindow>(*desktop);
        window->resize(window->viewport().sizeForScale(kScale));
        window->show();
        panels = std::make_unique<qt::QtPanelFactory>(*window);
        statusBar = std::make_unique<qt::QtStatusBar>(*window, &loop);
        // Let the launch notifications and the first paint go by.
        pump(30);
        desktop->clearDeliveries();
    }

    void TearDown() override {
        statusBar.reset();
        panels.reset();
        window.reset();
        desktop.reset();
    }

    // Widget position of an accessibility point.
    static QPointF at(double axX, double axY) { return {kOffset + axX * kScale, kOffset + axY * kScale}; }

    Rect frameOf(uint32_t number) const { return desktop->window(number)->frame; }

    qt::QtRunLoop loop;
    std::unique_ptr<sim::SimDesktop> desktop;
    std::unique_ptr<qt::DesktopWindow> window;
    std::unique_ptr<qt::QtPanelFactory> panels;
    std::unique_ptr<qt::QtStatusBar> statusBar;
    int32_t pid = 0;
    uint32_t frontWindow = 0, backWindow = 0;
};

}  // namespace qv::test
