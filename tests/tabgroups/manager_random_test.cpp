// A seeded random run of manager operations mixed with what users and applications do to the windows;
// the group invariants hold after every step (and inside every callback, see the fixture).

#include <random>

#include "tabgroups/tab_group_test_support.h"

namespace qv::testing {
namespace {

using RandomRun = TabGroupTest;

TEST_F(RandomRun, InvariantsHoldThroughThousandsOfSteps) {
    // The fixed seed makes a failing run repeatable with the same build. Another standard library
    // may produce another run, as the standard fixes the engine's output but not how the
    // distribution maps it.
    std::mt19937 rng(20261212);
    // Yields 0 to n - 1, so n must be at least 1. Call sites subtract 1 or 2 to reach negative
    // indexes as well.
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::vector<uint32_t> windows;
    // Closed windows stay in the list and are filtered out here, so the result has to be taken
    // afresh after anything that may close one.
    auto live = [&] {
        std::vector<uint32_t> out;
        for (uint32_t w : windows)
            if (desktop.window(w)) out.push_back(w);
        return out;
    };
    for (int i = 0; i < 10; ++i)
        windows.push_back(addWindow(Rect(20.0 * i, 40 + 10.0 * i, 600, 400), "W" + std::to_string(i),
                                    "com.example.app" + std::to_string(i % 4)));
    desktop.setWriteEcho(desktop.window(windows[1])->pid, {0.3, 2, 0.05});
    desktop.setWriteEcho(desktop.window(windows[2])->pid, {0.7, 1, 0.05});
    desktop.setSizeLimits(windows[3], Size{650, 200}, std::nullopt);
    manager().start();

    const TabDetachReason reasons[] = {TabDetachReason::manualMove, TabDetachReason::userAction,
                                       TabDetachReason::minimize,   TabDetachReason::fullscreen,
                                       TabDetachReason::closed,     TabDetachReason::spaceChange};
    for (int step = 0; step < 3000; ++step) {
        std::vector<uint32_t> all = live();
        // Tops the desktop up to six open windows, which keeps the pick below valid and leaves
        // enough windows for several groups after closings.
        while (all.size() < 6) {
            windows.push_back(addWindow(Rect(pick(800), 25 + pick(400), 300 + pick(500), 200 + pick(400)),
                                        "N" + std::to_string(step), "com.example.app" + std::to_string(pick(4))));
            all = live();
        }
        const uint32_t w = all[static_cast<size_t>(pick(static_cast<int>(all.size())))];
        const auto groups = manager().groups();
        // Null when there is no group at the moment, hence the checks in the cases that use it.
        const TabGroupRef g =
            groups.empty() ? nullptr : groups[static_cast<size_t>(pick(static_cast<int>(groups.size())))];
        // Cases 0 and 1 share a body, so creation is drawn twice as often as any other operation,
        // which makes up for groups being disbanded.
        switch (pick(22)) {
            case 0:
            case 1: {
                std::vector<TabMemberRef> members;
                // Two to four picks with repetition: a window may be named twice or belong to
                // another group already, so creation may be refused or may disband other groups. n
                // is drawn once, before the loop.
                for (int k = 0, n = 2 + pick(3); k < n; ++k)
                    members.push_back(member(all[static_cast<size_t>(pick(static_cast<int>(all.size())))]));
                manager().createTabGroup(members, pick(5) - 1, 1, TabBarPosition(pick(4)),
                                         Rect(pick(700), 25 + pick(300), 400 + pick(500), 300 + pick(400)), 28);
                break;
            }
            case 2:
                if (g) manager().addWindowToGroup(member(w), g, pick(6) - 1, pick(2) == 0);
                break;
            // The window may be in no group at all; removal has to cope with that.
            case 3: manager().removeWindowFromGroup(id(w), reasons[pick(6)], true); break;
            case 4:
                if (g) manager().activateTab(g, pick(5) - 1);
                break;
            case 5:
                // Moves from -1 to 3 and to -2 to 4, so both ends go out of range on either side.
                if (g) manager().moveTab(g, pick(5) - 1, pick(7) - 2);
                break;
            case 6:
                if (g) manager().disbandGroup(g, TabDetachReason::userAction, TabDisbandPlacement(pick(3)));
                break;
            case 7:
                // The extra draw makes this rare, one step in 88 while a group exists, because it
                // closes several windows at once.
                if (g && pick(4) == 0) manager().closeAllInGroup(g);
                break;
            case 8:
                if (g) manager().minimizeGroup(g, TabYellowButtonBehavior(pick(3)));
                break;
            case 9:
                if (g) manager().toggleMaximizeGroup(g);
                break;
            case 10:
                if (g) manager().adoptGroupFrame(g, Rect(pick(900), 25 + pick(400), 300 + pick(600), 200 + pick(500)));
                break;
            case 11: desktop.userMoveWindow(w, Point{double(pick(1200)), 25.0 + pick(700)}); break;
            case 12:
                desktop.userResizeWindow(w, Rect(frameOf(w).origin, Size{200.0 + pick(900), 150.0 + pick(700)}));
                break;
            case 13:
                if (pick(3) == 0) desktop.closeWindow(w);
                break;
            // Reading the current state makes this a toggle; w was open when this step picked it,
            // so the lookup finds it.
            case 14: desktop.setMinimized(w, !desktop.window(w)->minimized); break;
            case 15: desktop.setFullScreen(w, !desktop.window(w)->fullScreen); break;
            case 16: desktop.focusWindow(desktop.window(w)->pid, w); break;
            case 17: desktop.moveWindowToSpace(w, 1 + pick(2)); break;
            case 18: desktop.switchSpace(1 + pick(2)); break;
            case 19: desktop.replaceWindowElement(w); break;
            case 20:
                if (g) manager().closeTab(g, pick(4));
                break;
            case 21: desktop.setTitle(w, "T" + std::to_string(step)); break;
        }
        // Advances 0 to 0.95 seconds. At zero the next step runs before delayed work is due;
        // longer waits let it take effect between steps.
        loop.advance(0.05 * pick(20));
        const auto violation = manager().invariantViolation();
        // Stops at the first violation, as later steps would run on a broken state; the step
        // number and the seed lead back to it.
        ASSERT_EQ(violation, std::nullopt) << "after step " << step;
    }
    // Guards against an empty success: if creation were mostly refused, the invariants would hold
    // with hardly any group to check.
    EXPECT_GT(count("created"), 100);
    EXPECT_GT(count("disbanded"), 100);
}

}  // namespace
}  // namespace qv::testing
