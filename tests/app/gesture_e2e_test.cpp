// Pointer input that runs window actions and drags neighbours, end to end on the simulated desktop: swipes
// from the trackpad's contact frames and mouse gestures through the event tap reaching their bound actions
// through the dispatcher, and the user's own edge drag of a window carrying its coupled neighbours.

#include "script/script_model.h"
#include "app_test_support.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/throw_zone_resolver.h"

namespace qv::apptest {
namespace {

// Drives simulated pointer input through the running program and checks where windows end up.
// PointerWorld holds one window and a trackpad: its helpers send an event or touch frame, run the
// loop and move the virtual clock, and the tests then read the window's frame. EdgeWorld holds
// three windows sharing one edge and drags that edge with no modifier held. Both build their
// windows before the program starts and change settings afterwards, letting the loop go idle
// before the first input.
const Rect kStart(100, 100, 800, 600);

struct PointerWorld {
    AppWorld w;
    uint32_t window = 0;
    int32_t pid = 0;
    MTDeviceRef pad = 0;

    PointerWorld() {
        window = w.addWindow(kStart, "Draft", "com.example.notes", &pid);
        pad = w.desktop.addTrackpad();
        // The system's App Exposé gesture would take the vertical swipes.
        w.preferences.set("com.apple.dock", "showAppExposeGestureEnabled", false);
        w.startAndSettle();
    }
    // `clicks` is the click count the event carries; the count is not worked out from timing here,
    // so a double click must pass 2 itself.
    void mouse(EventType type, Point at, uint64_t flags, int64_t clicks = 1) {
        w.desktop.mouse(type, at, flags, clicks);
        w.loop.runUntilIdle();
        w.loop.advance(kFrame);
    }
    // Plays a named gesture's frames as the script step does, the clock moving between frames.
    void gesture(const std::string& name, int fingers) {
        // The point lies inside kStart, which spans x 100 to 900 and y 100 to 700, so the window
        // under test is the one beneath the pointer.
        w.desktop.setPointer({500, 400});
        const auto frames = app::step::namedTrackpadGesture(name, fingers);
        // A failed ASSERT leaves only this helper. The calling test carries on, already marked as
        // failed, so its frame check after an unknown gesture name means nothing.
        ASSERT_TRUE(frames.has_value());
        for (const app::step::TouchFrame& f : *frames) {
            std::vector<sim::Touch> touches;
            for (const Point& p : f.fingers) touches.push_back({static_cast<float>(p.x), static_cast<float>(p.y), 4});
            w.desktop.sendTouches(pad, touches);
            // Each contact frame is delivered before the clock moves on by its own duration, so
            // the frames arrive one by one with the gesture's timing.
            w.desktop.flushTouches();
            w.loop.advance(f.seconds);
        }
        w.loop.runUntilIdle();
        w.loop.advance(0.2);
    }
};

TEST(GestureEndToEnd, EachSwipeReachesItsBoundActionThroughTheDispatcher) {
    struct Case {
        const char* name;
        const char* gesture;
        int fingers;
        Rect expected;
    } cases[] = {
        {"three fingers down: left half", "swipeDown", 3, Rect(0, 25, 720, 875)},
        {"four fingers down: maximize", "swipeDown", 4, kVisible},
        {"three fingers up: nothing is bound to it", "swipeUp", 3, kStart},
        {"three fingers left: nothing", "swipeLeft", 3, kStart},
        {"four fingers right: nothing", "swipeRight", 4, kStart},
        {"five fingers down: not a swipe the program takes", "swipeDown", 5, kStart},
    };
    // A fresh world for each case keeps a window moved by one swipe from being the starting point
    // of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerWorld g;
        // Three and four fingers have separate bindings. Giving them different actions shows that
        // the finger count picks the binding, and the five-finger case that neither one is used as
        // a fallback.
        g.w.settings().setTrackpadSwipeDownAction(ShortcutAction::tileLeft);
        g.w.settings().setTrackpadFourFingerSwipeDownAction(ShortcutAction::maximizeRestore);
        g.w.loop.runUntilIdle();
        g.gesture(c.gesture, c.fingers);
        EXPECT_EQ(g.w.frameOf(g.window), c.expected);
    }
}

TEST(GestureEndToEnd, AnUnboundSwipeOrOneTheSystemTakesDoesNothing) {
    {
        PointerWorld g;
        g.w.settings().setTrackpadSwipeDownAction(std::nullopt);
        g.w.loop.runUntilIdle();
        g.gesture("swipeDown", 3);
        EXPECT_EQ(g.w.frameOf(g.window), kStart);
    }
    {
        PointerWorld g;
        g.w.settings().setTrackpadSwipeDownAction(ShortcutAction::tileLeft);
        g.w.preferences.set("com.apple.dock", "showAppExposeGestureEnabled", true);
        g.w.loop.advance(1.1);  // the probe's answer is kept for a second
        g.gesture("swipeDown", 3);
        EXPECT_EQ(g.w.frameOf(g.window), kStart);
        // The unmoved frame alone would also fit a swipe that was never recognised; the log line
        // shows it was recognised and then dropped because of the system's gesture.
        EXPECT_TRUE(g.w.logged("3-finger swipe ignored: App Exposé is bound to the same gesture."));
    }
}

TEST(GestureEndToEnd, TheMouseGesturesRunTheirDefaultActions) {
    {
        PointerWorld g;  // double right click: maximize
        g.w.desktop.flagsChanged(kOpt);
        g.mouse(EventType::rightMouseDown, {500, 400}, kOpt, 1);
        g.mouse(EventType::rightMouseUp, {500, 400}, kOpt, 1);
        // The second press carries click count 2, which makes the pair a double click.
        g.mouse(EventType::rightMouseDown, {500, 400}, kOpt, 2);
        g.mouse(EventType::rightMouseUp, {500, 400}, kOpt, 2);
        g.w.loop.advance(0.3);
        EXPECT_EQ(g.w.frameOf(g.window), kVisible);
    }
    {
        PointerWorld g;  // left and right together (the right within 0.35 s of the left): almost maximize
        g.w.desktop.flagsChanged(kOpt);
        g.mouse(EventType::leftMouseDown, {500, 400}, kOpt);
        g.mouse(EventType::leftMouseUp, {500, 400}, kOpt);
        g.mouse(EventType::rightMouseDown, {500, 400}, kOpt);
        g.mouse(EventType::rightMouseUp, {500, 400}, kOpt);
        g.w.loop.advance(0.3);
        const Rect expected = ThrowZoneResolver::almostMaximizeFrame(kVisible);  // 80 % of it, centred
        const Rect landed = g.w.frameOf(g.window);
        // The size must match exactly, while the origin may differ by up to half a point.
        EXPECT_EQ(landed.size, expected.size);
        EXPECT_NEAR(landed.minX(), expected.minX(), 0.5);
        EXPECT_NEAR(landed.minY(), expected.minY(), 0.5);
    }
}

// ---- a native resize by the window's own edge ------------------------------------------------------

struct EdgeWorld {
    AppWorld w;
    uint32_t main = 0, upper = 0, lower = 0;

    explicit EdgeWorld(bool preview) {
        // The main window's right edge is at x = 100 + 600 = 700, where both neighbours begin.
        // Upper covers y 100 to 400 and lower y 400 to 700, so together they line the whole edge.
        main = w.addWindow(Rect(100, 100, 600, 600), "Main", "com.example.main");
        upper = w.addWindow(Rect(700, 100, 500, 300), "Upper", "com.example.upper");
        lower = w.addWindow(Rect(700, 400, 500, 300), "Lower", "com.example.lower");
        // The last window added is not the one to be dragged, so focus goes to the main window
        // explicitly, before the program starts.
        w.desktop.focusWindow(w.desktop.window(main)->pid, main);
        w.loop.runUntilIdle();
        w.startAndSettle();
        w.settings().setCoupledResizePreviewEnabled(preview);
        w.loop.runUntilIdle();
    }
    void mouse(EventType type, Point at) {
        w.desktop.mouse(type, at, 0);
        w.loop.runUntilIdle();
        w.loop.advance(0.02);
    }
};

TEST(GestureEndToEnd, AnEdgeDragCarriesBothNeighboursAndReturnsWithoutGapOrOverlap) {
    EdgeWorld e(false);
    // x = 699 is one point inside the main window's right edge at 700, so the press takes hold of
    // that edge.
    e.mouse(EventType::leftMouseDown, {699, 500});
    for (double x = 699; x <= 819; x += 20) e.mouse(EventType::leftMouseDragged, {x, 500});
    // The pointer went from 699 to 819, which is 120 points: the main window grows from 600 to 720
    // and its edge moves to 820. The neighbours start there and shrink from 500 to 380, so their
    // right edge stays at 1200.
    EXPECT_EQ(e.w.frameOf(e.main), Rect(100, 100, 720, 600));
    EXPECT_EQ(e.w.frameOf(e.upper), Rect(820, 100, 380, 300));
    EXPECT_EQ(e.w.frameOf(e.lower), Rect(820, 400, 380, 300));
    // The way back runs within the same press. Landing on the exact starting frames shows that the
    // steps leave no accumulated error.
    for (double x = 799; x >= 699; x -= 20) e.mouse(EventType::leftMouseDragged, {x, 500});
    e.mouse(EventType::leftMouseUp, {699, 500});
    e.w.loop.advance(0.3);
    EXPECT_EQ(e.w.frameOf(e.main), Rect(100, 100, 600, 600));
    EXPECT_EQ(e.w.frameOf(e.upper), Rect(700, 100, 500, 300));
    EXPECT_EQ(e.w.frameOf(e.lower), Rect(700, 400, 500, 300));
    EXPECT_FALSE(e.w.pending().nativeResizeCoupling->isArmed());
}

TEST(GestureEndToEnd, WithThePreviewAnEdgeDragShowsTheNeighboursAndMovesThemAtTheRelease) {
    EdgeWorld e(true);
    e.mouse(EventType::leftMouseDown, {699, 500});
    for (double x = 699; x <= 759; x += 20) e.mouse(EventType::leftMouseDragged, {x, 500});
    // The pointer has already moved 60 points, yet the neighbour keeps its frame; until the
    // release only the panel shows what will happen.
    EXPECT_EQ(e.w.frameOf(e.upper), Rect(700, 100, 500, 300));
    EXPECT_NE(e.w.shownPanel(CoupledResizePreviewManager::kPanelIdentifier), nullptr);
    e.mouse(EventType::leftMouseUp, {759, 500});
    // 60 points of travel put the shared edge at 760 and leave the neighbours 500 - 60 = 440 wide.
    // This is checked before the longer wait, which only the panel's disappearance is given.
    EXPECT_EQ(e.w.frameOf(e.upper), Rect(760, 100, 440, 300));
    EXPECT_EQ(e.w.frameOf(e.lower), Rect(760, 400, 440, 300));
    e.w.loop.advance(0.3);
    EXPECT_EQ(e.w.shownPanel(CoupledResizePreviewManager::kPanelIdentifier), nullptr);
}

TEST(GestureEndToEnd, AReleaseTheMonitorNeverSawStillEndsTheCoupling) {
    EdgeWorld e(false);
    e.mouse(EventType::leftMouseDown, {699, 500});
    e.mouse(EventType::leftMouseDragged, {739, 500});
    // Without this check the test could pass on a coupling that was never armed.
    ASSERT_TRUE(e.w.pending().nativeResizeCoupling->isArmed());
    e.w.delegate().eventMonitor().setPaused(true);  // a modal panel runs: the release passes unseen
    e.mouse(EventType::leftMouseUp, {739, 500});
    e.w.delegate().eventMonitor().setPaused(false);
    // No further mouse event is sent after the monitor resumes, so the coupling has to end through
    // the passing of time alone.
    e.w.loop.advance(0.1);
    EXPECT_FALSE(e.w.pending().nativeResizeCoupling->isArmed());
    EXPECT_FALSE(e.w.pending().nativeResizeCoupling->monitor().isPolling());
}

}  // namespace
}  // namespace qv::apptest
