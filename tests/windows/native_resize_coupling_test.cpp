// The coupling of a native resize: the user drags a window's own edge on the simulated desktop (the
// window server resizes it), the monitor sees only the window's frame through accessibility and the mouse
// buttons, and the neighbours that share the moving edge follow.

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_services.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/native_resize_coupling_monitor.h"
#include "windows/window_test_support.h"

namespace qv::testing {
namespace {

using Monitor = NativeResizeCouplingMonitor;

// Drives a native resize from press to release and checks what the neighbouring windows do. The
// fixture sends mouse events to the simulated desktop, which resizes the pressed window, while the
// monitor polls that window on the virtual clock and moves its neighbours or holds their frames
// for a preview. Each step keeps one order: the desktop takes the mouse event first, then the
// monitor is armed, given time or stopped. Window manager and monitor are built on first use and
// share the desktop, the loop and the settings. In frames and points y grows downwards.
class NativeCouplingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loops that quit the applications between cases skip this pid, and the panel factory
        // below is made with it too.
        desktop.setOwnProcess(999, std::string("com.quorvane.app"));
        desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1)});
        loop.runUntilIdle();
    }

    WindowManager& wm() {
        // Held in a shared pointer because the monitor is handed the same manager.
        if (!wm_)
            wm_ = std::make_shared<WindowManager>(desktop.accessibility(), desktop.windowServer(), desktop.screens(),
                                                  desktop.workspace(), loop);
        return *wm_;
    }
    Monitor& monitor() {
        if (!monitor_) {
            // Settings and exclusion are looked up through callbacks on the fixture's own fields,
            // so a test can change them after the monitor exists.
            monitor_ = std::make_unique<Monitor>(Monitor::Services{
                loop, previews, [this] { return settings; },
                [this](const std::string& bundle) { return bundle == excluded; }, &desktop.appEventMonitors()});
            // wm_ is null until this call, so it has to come before the pointer is passed on.
            wm();
            monitor_->setWindowManager(wm_);
        }
        return *monitor_;
    }

    uint32_t addWindow(const Rect& frame, const std::string& bundle, Size minSize = {0, 0}) {
        sim::AppSpec app;
        app.bundleIdentifier = bundle;
        sim::WindowSpec w;
        w.title = bundle;
        w.frame = frame;
        w.minSize = minSize;
        app.windows.push_back(w);
        const int32_t pid = desktop.addApp(app);
        // Lets work the launch left on the loop run before the window is asked for. The
        // application has exactly one, so front() is the one described above.
        loop.runUntilIdle();
        return desktop.windowsOf(pid).front();
    }

    // The user's press as the shell reports it: the window server takes it, the monitor is armed.
    void press(Point at) {
        desktop.mouse(EventType::leftMouseDown, at);
        monitor().arm(at);
        // Remembered so that the release happens where the pointer last was and adds no movement
        // of its own.
        pointer = at;
    }
    // The user drags on; the poll runs at its own pace.
    void dragTo(Point to) {
        desktop.mouse(EventType::leftMouseDragged, to);
        pointer = to;
        // Twenty milliseconds is enough for a poll to act on the new frame: the tests check the
        // neighbours straight after a drag.
        loop.advance(0.02);
    }
    // The button goes up before the monitor is stopped, and the clock then runs on so that the
    // checks read settled frames.
    void release() {
        desktop.mouse(EventType::leftMouseUp, pointer);
        monitor().stop();
        loop.advance(0.3);
    }
    Rect frameOf(uint32_t window) const { return desktop.window(window)->frame; }

    // The order of these members matters: the desktop takes the loop, and the panels and previews
    // take the desktop's services. They are destroyed in reverse, so the monitor and the window
    // manager, declared last, go before what they refer to.
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    sim::SimPanelFactory panels{999, &desktop.screens()};
    CoupledResizePreviewManager previews{panels, loop, desktop.screens(), desktop.workspace()};
    // Previews start switched off, so by default the neighbours are resized while the drag is
    // still going on.
    Monitor::Settings settings = [] {
        Monitor::Settings s;
        s.coupledResizePreviewEnabled = false;
        return s;
    }();
    std::string excluded = "com.example.excluded";
    Point pointer;

private:
    std::shared_ptr<WindowManager> wm_;
    std::unique_ptr<Monitor> monitor_;
};

// The frame spans x 100 to 900 and y 100 to 700. (500, 129) is 29 from the top and 400 from either
// side, so it has one edge; (110, 110) is 10 from both the left and the top and counts for
// neither. The band reaches equally inwards and outwards as far as tested: 20 is in on both sides,
// 31 outside is out.
TEST_F(NativeCouplingTest, APressCountsOnExactlyOneEdgeBand) {
    const Rect F(100, 100, 800, 600);
    struct Case {
        const char* name;
        Point p;
        bool onEdge;
    } cases[] = {
        {"20 pt inside the left edge, halfway down", {120, 400}, true},
        {"20 pt outside the right edge", {920, 400}, true},
        {"on the bottom edge", {500, 700}, true},
        {"29 pt below the top edge", {500, 129}, true},
        {"near the left and the top edge: a corner", {110, 110}, false},
        {"near the right and the bottom edge: a corner", {890, 690}, false},
        {"in the middle", {500, 400}, false},
        {"31 pt outside the left edge", {69, 400}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Monitor::pointIsOnSingleEdge(F, c.p), c.onEdge) << c.name;
}

// The defaults describe a refusal, so a refused case names only what differs. The title bar case
// lies 10 pt below the top edge, nearer than the 29 pt that arms, so closeness to an edge is not
// enough there.
TEST_F(NativeCouplingTest, OnlyAPressOnAnEdgeOfAWatchableWindowArms) {
    struct Case {
        const char* name;
        Point p;
        std::string bundle = "com.example.editor";
        bool couplingOn = true;
        bool snapOn = true;
        bool armed = false;
    } cases[] = {
        {"20 pt inside the left edge", {120, 400}, "com.example.editor", true, true, true},
        {"29 pt below the top edge", {500, 129}, "com.example.editor", true, true, true},
        {"10 pt below the top edge: the title bar", {500, 110}},
        {"a corner", {105, 105}},
        {"an excluded application", {120, 400}, "com.example.excluded"},
        {"coupling switched off", {120, 400}, "com.example.editor", false, true},
        {"smart snapping switched off", {120, 400}, "com.example.editor", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window of the previous case has the same frame, so it must be gone before the next
        // one is added.
        for (int32_t pid : desktop.appPids())
            if (pid != 999) desktop.quitApp(pid);
        loop.runUntilIdle();
        addWindow(Rect(100, 100, 800, 600), c.bundle);
        settings.nativeResizeCouplingEnabled = c.couplingOn;
        settings.smartWindowSnapEnabled = c.snapOn;
        // Armed without a mouse event on the desktop, so only the decision is tested and nothing
        // is resized.
        monitor().arm(c.p);
        EXPECT_EQ(monitor().isArmed(), c.armed);
        EXPECT_EQ(monitor().isPolling(), c.armed);
        // Disarms the monitor so that the next case does not inherit its state.
        monitor().stop();
    }
}

TEST_F(NativeCouplingTest, APressOffEveryEdgeAsksNothingOfAccessibility) {
    addWindow(Rect(100, 100, 800, 600), "com.example.editor");
    // Built before the counters are reset, so that accessibility calls made while setting up are
    // not counted.
    monitor();
    desktop.resetAXRecords();
    monitor().arm(Point{500, 400});
    EXPECT_FALSE(monitor().isArmed());
    EXPECT_EQ(desktop.axCounts().total(), 0) << "the window server's list decides alone";
}

// The two neighbours split the main window's right edge at x = 700 between them, the upper from y
// 100 to 400 and the lower from 400 to 700, so one edge has to carry several windows.
TEST_F(NativeCouplingTest, TwoNeighboursFollowTheDraggedEdgeAndComeBackWithIt) {
    const uint32_t main = addWindow(Rect(100, 100, 600, 600), "com.example.editor");
    const uint32_t upper = addWindow(Rect(700, 100, 500, 300), "com.example.upper");
    const uint32_t lower = addWindow(Rect(700, 400, 500, 300), "com.example.lower");
    desktop.raiseWindow(main);

    press({699, 400});  // on the main window's right edge, inside its grip
    dragTo({749, 400});
    // The pointer went 50 to the right, so the shared edge goes from 700 to 750. The neighbours
    // keep their far edge at 1200, which leaves them 1200 - 750 = 450 wide.
    EXPECT_EQ(frameOf(main), Rect(100, 100, 650, 600));
    EXPECT_EQ(frameOf(upper), Rect(750, 100, 450, 300));
    EXPECT_EQ(frameOf(lower), Rect(750, 400, 450, 300));
    // The edge follows the whole distance from the press, 799 - 699 = 100, and not a sum of steps:
    // the neighbour starts at 800 and is 400 wide.
    dragTo({799, 400});
    EXPECT_EQ(frameOf(upper), Rect(800, 100, 400, 300));

    dragTo({699, 400});  // back to where it started
    EXPECT_EQ(frameOf(main), Rect(100, 100, 600, 600));
    EXPECT_EQ(frameOf(upper), Rect(700, 100, 500, 300)) << "no gap left between the window and its neighbour";
    EXPECT_EQ(frameOf(lower), Rect(700, 400, 500, 300));
    release();
    EXPECT_FALSE(monitor().isArmed());
    // The release writes no other frame over the one the drag ended with.
    EXPECT_EQ(frameOf(upper), Rect(700, 100, 500, 300));
}

// With the preview on, a drag only replaces the pending frame, and the neighbour keeps its real
// one until the release applies the last. At x = 759 that frame is 760 with width 1200 - 760 =
// 440; at 729 it is 730 with width 470.
TEST_F(NativeCouplingTest, WithThePreviewTheNeighboursMoveOnceAtTheRelease) {
    settings.coupledResizePreviewEnabled = true;
    const uint32_t main = addWindow(Rect(100, 100, 600, 600), "com.example.editor");
    const uint32_t right = addWindow(Rect(700, 100, 500, 600), "com.example.right");
    desktop.raiseWindow(main);

    press({699, 400});
    dragTo({759, 400});
    EXPECT_EQ(frameOf(right), Rect(700, 100, 500, 600));
    ASSERT_EQ(monitor().pendingFrames().size(), 1u);
    EXPECT_EQ(monitor().pendingFrames()[0].frame, Rect(760, 100, 440, 600));
    EXPECT_TRUE(previews.isActive());
    dragTo({729, 400});
    EXPECT_EQ(monitor().pendingFrames()[0].frame, Rect(730, 100, 470, 600));

    // Cleared here so that the counts below hold just the writes of the release.
    desktop.resetAXRecords();
    release();
    EXPECT_EQ(frameOf(right), Rect(730, 100, 470, 600));
    // One write each of position and size shows that the frame for 760 was never applied on the
    // way to 730.
    EXPECT_EQ(desktop.axCounts().writes.at(ax::kPosition), 1);
    EXPECT_EQ(desktop.axCounts().writes.at(ax::kSize), 1);
    EXPECT_FALSE(previews.isActive());
}

// A neighbour back at its start stays in the pending list with its original frame. If the entry
// for x = 760 were kept instead, the release would apply it and leave a gap.
TEST_F(NativeCouplingTest, APreviewedNeighbourDraggedBackToItsStartIsShownAndLeftThere) {
    settings.coupledResizePreviewEnabled = true;
    const uint32_t main = addWindow(Rect(100, 100, 600, 600), "com.example.editor");
    const uint32_t right = addWindow(Rect(700, 100, 500, 600), "com.example.right");
    desktop.raiseWindow(main);
    press({699, 400});
    dragTo({759, 400});
    dragTo({699, 400});
    ASSERT_EQ(monitor().pendingFrames().size(), 1u);
    EXPECT_EQ(monitor().pendingFrames()[0].frame, Rect(700, 100, 500, 600));
    release();
    EXPECT_EQ(frameOf(right), Rect(700, 100, 500, 600));
}

TEST_F(NativeCouplingTest, ALostReleaseEndsThePoll) {
    const uint32_t main = addWindow(Rect(100, 100, 600, 600), "com.example.editor");
    addWindow(Rect(700, 100, 500, 600), "com.example.right");
    desktop.raiseWindow(main);
    press({699, 400});
    dragTo({749, 400});
    ASSERT_TRUE(monitor().isPolling());
    // Only the desktop gets this event and stop() is not called, so the monitor has to notice by
    // itself that the button is up.
    desktop.mouse(EventType::leftMouseUp, {749, 400});  // the shell never hears of it
    loop.advance(0.05);
    EXPECT_FALSE(monitor().isArmed());
    EXPECT_FALSE(monitor().isPolling());
    // Ending by itself also drops the couplings, so none is left over for a later press.
    EXPECT_TRUE(monitor().couplings().empty());
}

TEST_F(NativeCouplingTest, PressingAndReleasingWithoutAResizeSearchesForNothing) {
    const uint32_t main = addWindow(Rect(100, 100, 600, 600), "com.example.editor");
    addWindow(Rect(700, 100, 500, 600), "com.example.right");
    desktop.raiseWindow(main);
    press({699, 400});
    // Reset after the press, so that reads made while arming do not count as polling.
    desktop.resetAXRecords();
    loop.advance(0.2);
    release();
    // Looking for neighbours would need their minimum sizes, so no such read means that no search
    // took place.
    EXPECT_EQ(desktop.axCounts().reads.count(ax::kMinimumSize), 0u);
    EXPECT_TRUE(desktop.axCounts().writes.empty());
    // Each poll reads the watched window's position and size, nothing more.
    EXPECT_EQ(desktop.axCounts().reads.at(ax::kPosition), desktop.axCounts().reads.at(ax::kSize));
}

// The neighbour's far edge is at 1200 and it may not be narrower than 300. With the shared edge at
// 850 it still has 350; at 1000 only 200 would be left, so it keeps 300 and its far edge moves out
// to 1300.
TEST_F(NativeCouplingTest, ANeighbourShrinksToItsMinimumThenMovesAlong) {
    const uint32_t main = addWindow(Rect(100, 100, 600, 600), "com.example.editor");
    const uint32_t right = addWindow(Rect(700, 100, 500, 600), "com.example.right", Size{300, 100});
    desktop.raiseWindow(main);
    press({699, 400});
    dragTo({849, 400});
    EXPECT_EQ(frameOf(right), Rect(850, 100, 350, 600));
    dragTo({999, 400});
    EXPECT_EQ(frameOf(right), Rect(1000, 100, 300, 600)) << "its far edge pushed once at its minimum";
    release();
}

// The neighbour starts at 708, 8 pt from the main window's edge. With gaps on it keeps that
// distance: a drag of 40 puts it at 748 with width 1208 - 748 = 460. With gaps off the same 8 pt
// mean that it does not touch the edge, and it stays.
TEST_F(NativeCouplingTest, WindowsAtTheInnerGapAreCoupledOnlyWithGapsOn) {
    for (const bool gaps : {true, false}) {
        SCOPED_TRACE(gaps ? "gaps on" : "gaps off");
        for (int32_t pid : desktop.appPids())
            if (pid != 999) desktop.quitApp(pid);
        loop.runUntilIdle();
        settings.gaps.enabled = gaps;
        // Set in both rounds, so that the switch alone makes the difference.
        settings.gaps.inner = 8;
        const uint32_t main = addWindow(Rect(100, 100, 600, 600), "com.example.editor");
        const uint32_t right = addWindow(Rect(708, 100, 500, 600), "com.example.right");
        desktop.raiseWindow(main);
        press({699, 400});
        dragTo({739, 400});
        EXPECT_EQ(frameOf(right), gaps ? Rect(748, 100, 460, 600) : Rect(708, 100, 500, 600));
        release();
    }
}

// The main window ends at 700 on both axes, so a neighbour starting at 650 shares 50 pt of the
// edge and one starting at 649 shares 51. Exactly 50 is not enough. The first two cases drag the
// right edge, the others the bottom edge.
TEST_F(NativeCouplingTest, ANeighbourFollowsOnlyWhenItRunsAlongTheEdgeForMoreThanFiftyPoints) {
    struct Case {
        const char* name;
        Rect neighbour;
        Point grab, to;
        Rect after;
    };
    const Case cases[] = {
        {"right, 50 pt along", Rect(700, 650, 500, 300), {699, 400}, {739, 400}, Rect(700, 650, 500, 300)},
        {"right, 51 pt along", Rect(700, 649, 500, 300), {699, 400}, {739, 400}, Rect(740, 649, 460, 300)},
        {"below, 50 pt along", Rect(650, 700, 300, 200), {400, 699}, {400, 739}, Rect(650, 700, 300, 200)},
        {"below, 51 pt along", Rect(649, 700, 300, 200), {400, 699}, {400, 739}, Rect(649, 740, 300, 160)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t pid : desktop.appPids())
            if (pid != 999) desktop.quitApp(pid);
        loop.runUntilIdle();
        const uint32_t main = addWindow(Rect(100, 100, 600, 600), "com.example.editor");
        const uint32_t neighbour = addWindow(c.neighbour, "com.example.neighbour");
        desktop.raiseWindow(main);
        press(c.grab);
        dragTo(c.to);
        // Without this check the 50 pt cases would also pass if the drag had resized nothing at
        // all.
        EXPECT_NE(frameOf(main), Rect(100, 100, 600, 600)) << "the window itself was resized";
        EXPECT_EQ(frameOf(neighbour), c.after);
        release();
    }
}

// The first size change triggers the search for neighbours. When it finds none there is nothing
// left to follow, so the poll ends, while the monitor stays armed until the release.
TEST_F(NativeCouplingTest, WithoutNeighboursThePollStopsAtTheFirstSizeChange) {
    const uint32_t main = addWindow(Rect(100, 100, 600, 600), "com.example.editor");
    press({699, 400});
    dragTo({749, 400});
    EXPECT_EQ(frameOf(main), Rect(100, 100, 650, 600));
    EXPECT_TRUE(monitor().isArmed());
    EXPECT_FALSE(monitor().isPolling());
    release();
    EXPECT_FALSE(monitor().isArmed());
    // Cleared by the stop, so the result of this search does not carry over to the next press.
    EXPECT_FALSE(monitor().couplingsResolved());
}

}  // namespace
}  // namespace qv::testing
