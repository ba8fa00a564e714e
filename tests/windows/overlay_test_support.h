#pragma once
// The overlays on the simulated desktop: a panel factory, the appearance and the virtual clock, with the
// log captured.

#include <gtest/gtest.h>

#include <memory>

#include "platform/log.h"
#include "platform/panels.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::testing {

// The first command of a kind in a panel's content as the screen shows it: its rectangle, corner radius,
// line width and blur times the panel's content scale.
inline DrawCommand onScreen(const Panel& panel, DrawCommand::Kind kind) {
    const double s = panel.contentScale();
    for (const DrawCommand& c : panel.content()) {
        if (c.kind != kind) continue;
        DrawCommand out = c;
        out.rect = Rect(c.rect.minX() * s, c.rect.minY() * s, c.rect.width() * s, c.rect.height() * s);
        out.radius *= s;
        out.lineWidth *= s;
        return out;
    }
    ADD_FAILURE() << "no command of kind " << static_cast<int>(kind);
    return {};
}

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousSink_ = Log::sink();
        logs = std::make_shared<CapturingLogSink>();
        Log::setSink(logs);
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        loop.runUntilIdle();
    }
    void TearDown() override { Log::setSink(previousSink_); }

    // Runs the clock forward in small steps, as the display would see the fades.
    void advance(double seconds) { loop.advance(seconds); }

    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    sim::SimPanelFactory panels{999, &desktop.screens()};
    sim::SimAppearance appearance;
    std::shared_ptr<CapturingLogSink> logs;

private:
    std::shared_ptr<LogSink> previousSink_;
};

}  // namespace qv::testing
