// Stopping the input monitor ends every gesture the shell started from it, and the icon shows the state
// the program is really in.

#include "app_test_support.h"

namespace qv::apptest {
namespace {

// Each case builds its own FaultWorld, because a stopped monitor or lost permission would
// otherwise carry over to the next. The editor window is added before the start, so it covers x
// 100 to 900 and y 100 to 700 once everything has settled.
struct FaultWorld {
    AppWorld w;
    uint32_t window = 0;
    int32_t pid = 0;
    FaultWorld() {
        window = w.addWindow(Rect(100, 100, 800, 600), "A", "com.example.editor", &pid);
        w.startAndSettle();
    }
    // Drains the loop after the event, so an assertion right after the call sees its result. The
    // event carries its own modifier flags, separate from those a test sets with flagsChanged.
    void mouse(EventType type, Point at, uint64_t flags) {
        w.desktop.mouse(type, at, flags, 1);
        w.loop.runUntilIdle();
    }
    // How the monitor gets stopped in each case.
    void loseThePermission() {
        w.desktop.setTrusted(false);
        w.loop.runUntilIdle();
    }
    // The choice is queued before the right click, so that the menu has its answer when the click
    // opens it.
    void switchOffFromTheMenu() {
        w.statusItem().queueMenuChoice({"Enable Quorvane"});
        w.statusItem().click(MouseButton::right);
        w.loop.runUntilIdle();
    }
};

// Pairs a label for the failure trace with a member function of FaultWorld, which a test calls on
// its own world as (f.*s.stop)().
struct Stop {
    const char* name;
    void (FaultWorld::*stop)();
};
const Stop kStops[] = {{"permission lost", &FaultWorld::loseThePermission},
                       {"switched off from the menu", &FaultWorld::switchOffFromTheMenu}};

TEST(AppFaults, AMoveOrResizeRunningWhenTheMonitorStopsIsEnded) {
    for (const Stop& s : kStops) {
        for (const bool resize : {false, true}) {
            SCOPED_TRACE(std::string(s.name) + (resize ? ", resize" : ", move"));
            FaultWorld f;
            f.w.desktop.flagsChanged(kOpt);
            // The point lies right of and below the window's centre at (500, 400), so the right
            // button takes hold of the bottom-right quadrant; the left button moves the window
            // from the same place.
            f.mouse(resize ? EventType::rightMouseDown : EventType::leftMouseDown, Point{800, 600}, kOpt);
            f.mouse(resize ? EventType::rightMouseDragged : EventType::leftMouseDragged, Point{820, 620}, kOpt);
            // The drag must be shown to be running first: the checks after the stop would also
            // pass for one that never began.
            ASSERT_EQ(f.w.statusItem().icon(), resize ? StatusIcon::resizing : StatusIcon::moving);
            ASSERT_TRUE(resize ? f.w.pending().windowDrag->isResizing() : f.w.pending().windowDrag->isMoving());

            (f.*s.stop)();
            EXPECT_FALSE(f.w.pending().windowDrag->isMoving());
            EXPECT_FALSE(f.w.pending().windowDrag->isResizing());
            EXPECT_EQ(f.w.statusItem().icon(), StatusIcon::disabled);
            EXPECT_EQ(f.w.delegate().statusMenu().currentMenuBarIconState(), Icon::disabled);

            // The button is released later: nothing follows any more.
            const Rect frame = f.w.frameOf(f.window);
            f.mouse(resize ? EventType::rightMouseDragged : EventType::leftMouseDragged, Point{900, 700}, kOpt);
            f.mouse(resize ? EventType::rightMouseUp : EventType::leftMouseUp, Point{900, 700}, kOpt);
            EXPECT_EQ(f.w.frameOf(f.window), frame);
        }
    }
}

TEST(AppFaults, TheCouplingPreviewOfAHeldModifierEndsWithTheMonitor) {
    for (const Stop& s : kStops) {
        SCOPED_TRACE(s.name);
        FaultWorld f;
        // Holding the modifier is enough for the preview, with no button pressed. The loop is
        // drained by hand here because the mouse helper is not used.
        f.w.desktop.flagsChanged(kOpt);
        f.w.loop.runUntilIdle();
        ASSERT_TRUE(f.w.pending().windowDrag->isCouplingPreviewActive());
        (f.*s.stop)();
        EXPECT_FALSE(f.w.pending().windowDrag->isCouplingPreviewActive());
    }
}

TEST(AppFaults, TheLayoutPickerOpenedByItsHotKeyClosesWithTheMonitor) {
    for (const Stop& s : kStops) {
        SCOPED_TRACE(s.name);
        FaultWorld f;
        f.w.press(37);
        ASSERT_TRUE(f.w.program->layoutPicker().isVisible());
        // The picker's visibility and the monitor's own record of an open picker are separate
        // states, so both are checked before and after the stop.
        ASSERT_TRUE(f.w.delegate().eventMonitor().isPickerOpen());
        (f.*s.stop)();
        EXPECT_FALSE(f.w.program->layoutPicker().isVisible());
        EXPECT_FALSE(f.w.delegate().eventMonitor().isPickerOpen());
        EXPECT_FALSE(f.w.program->layoutManager().lastLayoutState()) << "closed without applying";
    }
}

TEST(AppFaults, AThrowTheMonitorDropsIsCancelled) {
    FaultWorld f;
    // Control with Option starts a throw, where Option alone would start a move.
    const uint64_t picker = eventflags::kControl | eventflags::kOption;
    f.w.desktop.flagsChanged(picker);
    f.mouse(EventType::leftMouseDown, Point{400, 300}, picker);
    f.mouse(EventType::leftMouseDragged, Point{460, 310}, picker);
    ASSERT_TRUE(f.w.delegate().eventMonitor().isThrowing());
    ASSERT_TRUE(f.w.pending().throwToZone->isActive());
    f.loseThePermission();
    EXPECT_FALSE(f.w.pending().throwToZone->isActive());
    // The exact count also catches a throw that is cancelled twice on the way down.
    EXPECT_EQ(f.w.count("Throw to Zone: cancelled"), 1);
    // The release that follows commits nothing.
    f.mouse(EventType::leftMouseUp, Point{460, 310}, picker);
    EXPECT_EQ(f.w.frameOf(f.window), Rect(100, 100, 800, 600));
}

// Unlike the two stops above, a time-out ends the gesture but leaves the monitor its tap, so the
// icon returns to enabled and not to disabled. The press alone starts the move; no drag is needed.
TEST(AppFaults, AMoveDroppedByATapTimeOutEndsWhileTheMonitorKeepsRunning) {
    FaultWorld f;
    f.w.desktop.flagsChanged(kOpt);
    f.mouse(EventType::leftMouseDown, Point{400, 300}, kOpt);
    ASSERT_TRUE(f.w.pending().windowDrag->isMoving());
    f.w.desktop.disableTapsByTimeout();
    f.w.loop.runUntilIdle();
    EXPECT_FALSE(f.w.pending().windowDrag->isMoving());
    EXPECT_TRUE(f.w.delegate().eventMonitor().hasEventTap());
    EXPECT_EQ(f.w.statusItem().icon(), StatusIcon::enabled);
}

}  // namespace
}  // namespace qv::apptest
