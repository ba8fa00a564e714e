#pragma once
// The overlays on the simulated desktop: a panel factory, the appearance and the virtual clock, with the
// log captured.

#include <gtest/gtest.h>

#include <memory>

#include "platform/log.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::testing {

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
