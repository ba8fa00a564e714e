#pragma once
// A simulated desktop of one 1440 × 900 display with a tab-group manager and its bars over it, their text
// laid out by the host's text service, errors only in the log: what the tab bars' benchmarks start from.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/log.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "qt_application.h"
#include "tabgroups/tab_bar_overlay_manager.h"
#include "tabgroups/tab_group_manager.h"

namespace qv::bench {

struct TabBarWorld {
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    sim::SimPanelFactory panels{999, nullptr};
    std::unique_ptr<TabGroupManager> manager;
    std::unique_ptr<TabBarOverlayManager> bars;

    TabBarWorld() {
        qtApplication();  // the bars lay their titles out with the text service
        Log::setSink(std::make_shared<StderrLogSink>(LogLevel::Error));
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        panels.setScreens(&desktop.screens());
        manager = std::make_unique<TabGroupManager>(TabGroupManager::Services{desktop.accessibility(),
                                                                              desktop.windowServer(),
                                                                              desktop.screens(),
                                                                              desktop.workspace(),
                                                                              loop,
                                                                              desktop.workspaceNotifications(),
                                                                              {}});
        bars = std::make_unique<TabBarOverlayManager>(TabBarOverlayManager::Services{*manager,
                                                                                     panels,
                                                                                     desktop.windowServer(),
                                                                                     desktop.screens(),
                                                                                     desktop.workspace(),
                                                                                     desktop.workspaceNotifications(),
                                                                                     loop,
                                                                                     nullptr,
                                                                                     nullptr,
                                                                                     nullptr,
                                                                                     {},
                                                                                     {}});
    }

    // The members a group can be made of, one per window of the application, in its window order.
    std::vector<TabMemberRef> membersOf(int32_t pid) {
        std::vector<TabMemberRef> members;
        for (uint32_t n : desktop.windowsOf(pid)) {
            const auto s = desktop.window(n);
            members.push_back(
                std::make_shared<TabMember>(WindowIdentifier{pid, n}, s->element, s->bundleIdentifier, s->title));
        }
        return members;
    }
};

}  // namespace qv::bench
