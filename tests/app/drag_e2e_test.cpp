// The live drags end to end: modifier drags through the event tap of the simulated desktop, handed by the
// shell to the window service, with the overlays it draws, and the same drags from a script.

#include <sstream>

#include "script/script_runner.h"
#include "app/window_drag_adapter.h"
#include "app_test_support.h"

namespace qv::apptest {
namespace {

// Drives whole drags through the simulated desktop's event tap and checks what the user would see:
// window frames, icon, cursor and overlay panels. A test builds the world with one focused window,
// adds neighbours or moves windows, calls start(), and then sends mouse events, each followed by a
// display frame of simulated time. A drag can be left unreleased so that the state in the middle
// of the gesture can be checked. The last part sends similar drags through the script runner and
// compares the frames it dumps. Windows use accessibility coordinates, y growing downwards, while
// panels use screen coordinates, y growing upwards.
struct DragWorld {
    AppWorld w;
    uint32_t window = 0;
    int32_t pid = 0;

    explicit DragWorld(bool enhancedUI = false) {
        sim::AppSpec a;
        a.bundleIdentifier = "com.example.editor";
        a.name = "Editor";
        a.hasEnhancedUserInterface = true;
        a.enhancedUserInterface = enhancedUI;
        sim::WindowSpec windowSpec;
        windowSpec.title = "A";
        windowSpec.frame = Rect(100, 100, 800, 600);
        a.windows.push_back(windowSpec);
        pid = w.desktop.addApp(a);
        window = w.desktop.windowsOf(pid).front();
        w.desktop.focusWindow(pid, window);
        w.loop.runUntilIdle();
    }
    // Kept apart from the constructor so that a test can add neighbours and move windows first,
    // and the program finds them in place when it starts.
    void start() {
        w.startAndSettle();
        w.settings().setWindowTilingEnabled(true);
    }
    // One event through the tap, then a display frame's worth of time.
    void mouse(EventType type, Point at, uint64_t flags = kOpt) {
        w.desktop.mouse(type, at, flags);
        w.loop.runUntilIdle();
        // A resize position waits for a display frame before it is applied, so without this step
        // an event could be overtaken by the next one or dropped at the release.
        w.loop.advance(kFrame);
    }
    // Presses the modifier, then the button, and moves in equal steps, the last exactly on the end
    // point: from x 400 to 8 in 8 steps the pointer goes 49 pt at a time. With release false the
    // button stays down and the caller ends the gesture. The modifier is not let go in either
    // case.
    void drag(bool right, Point from, Point to, int steps = 8, bool release = true) {
        w.desktop.flagsChanged(kOpt);
        mouse(right ? EventType::rightMouseDown : EventType::leftMouseDown, from);
        for (int i = 1; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            mouse(right ? EventType::rightMouseDragged : EventType::leftMouseDragged,
                  {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
        if (release) mouse(right ? EventType::rightMouseUp : EventType::leftMouseUp, to);
    }
    // Gives nothing when the attribute cannot be read as a boolean, so comparing the result with
    // false fails for a missing attribute instead of taking it for switched off.
    std::optional<bool> enhancedUI() {
        std::optional<AXValue> v;
        auto& ax = w.desktop.accessibility();
        // The local variable does not hide the namespace of the same name: a name before :: is
        // looked up among namespaces and types only.
        ax.copyAttributeValue(ax.application(pid), ax::kEnhancedUserInterface, v);
        if (const bool* b = axValueAs<bool>(v)) return *b;
        return std::nullopt;
    }
    // The pointer is not checked here, so the adapter must exist by the time of the call; the
    // tests call this after start().
    app::WindowDragAdapter& drags() { return *w.pending().windowDrag; }
};

TEST(DragEndToEnd, AMoveSnapsToTheScreenEdgeAndToANeighbour) {
    DragWorld g;
    g.w.addWindow(Rect(1000, 150, 300, 500), "Neighbour", "com.example.neighbour");
    // The fixture focused its window before the neighbour was added, so the focus is set again,
    // whatever adding a window did to it.
    g.w.desktop.focusWindow(g.pid, g.window);
    g.start();

    // The pointer goes 95 left and 120 down, which would put the window at (5, 220). Only x is
    // near an edge, so x snaps to 0 and y stays 220.
    g.drag(false, {400, 300}, {305, 420});  // the left edge ends 5 pt right of the screen's
    EXPECT_EQ(g.w.frameOf(g.window), Rect(0, 220, 800, 600));
    EXPECT_EQ(g.w.statusItem().icon(), StatusIcon::enabled);

    g.drag(false, {400, 300}, {594, 300});  // the right edge ends 6 pt short of the neighbour
    EXPECT_EQ(g.w.frameOf(g.window).maxX(), 1000);
}

// The settings panel lies over the window; a modifier drag that starts on the panel leaves the window alone.
TEST(DragEndToEnd, AModifierDragStartingOnTheProgramsPanelDoesNotMoveTheWindowBehindIt) {
    DragWorld g;
    g.w.desktop.userMoveWindow(g.window, {600, 100});  // under the panel at the right end of the menu bar
    g.start();
    g.w.statusItem().click(MouseButton::left);
    g.w.loop.runUntilIdle();
    g.w.loop.advance(0.5);
    const sim::SimPanel* panel = g.w.shownPanel("popoverPanel");
    ASSERT_NE(panel, nullptr);
    // The panel's frame is in screen coordinates and the mouse events are in accessibility ones;
    // without the conversion the press would land at the wrong height.
    const Rect onScreen = ScreenSpace::of(g.w.desktop.screens()).toAccessibility(ScreenRect(panel->frame())).rect;
    const Rect before = g.w.frameOf(g.window);
    const Point from{onScreen.midX(), onScreen.midY()};
    ASSERT_TRUE(before.contains(from)) << "the window must lie under the panel for the drag to show anything";
    g.drag(false, from, {from.x - 200, from.y + 100});
    EXPECT_EQ(g.w.frameOf(g.window), before);
}

TEST(DragEndToEnd, TheIconShowsTheGestureAndTheOverlayTheZoneUntilTheDrop) {
    DragWorld g;
    g.start();
    // The button stays down 8 pt from the screen's left edge, so the icon, the overlay and the
    // cursor can be checked while the window has not been dropped yet.
    g.drag(false, {400, 300}, {8, 450}, 8, false);
    EXPECT_EQ(g.w.statusItem().icon(), StatusIcon::moving);
    sim::SimPanel* overlay = g.w.shownPanel(TileOverlayManager::kPanelIdentifier);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->frame(), Rect(6, 6, 708, 863));  // the left half, 6 pt inside, screen coordinates
    EXPECT_EQ(g.w.cursors.current(), CursorKind::closedHand);

    g.mouse(EventType::leftMouseUp, {8, 450});
    // The window takes the whole left half, not the overlay's inset frame: 720 wide and 900 - 25 =
    // 875 high, below the menu bar.
    EXPECT_EQ(g.w.frameOf(g.window), Rect(0, 25, 720, 875));
    EXPECT_EQ(g.w.statusItem().icon(), StatusIcon::enabled);
    EXPECT_EQ(g.w.cursors.current(), CursorKind::arrow);
    g.w.loop.advance(0.3);
    EXPECT_EQ(g.w.shownPanel(TileOverlayManager::kPanelIdentifier), nullptr);
}

TEST(DragEndToEnd, ARightDragResizesFromTheGrabbedCornerOncePerDisplayFrame) {
    DragWorld g;
    // The neighbour's left edge touches the window's right edge, 100 + 800 = 900, which is what
    // couples the two in the resize.
    const uint32_t neighbour = g.w.addWindow(Rect(900, 100, 400, 600), "Neighbour", "com.example.neighbour");
    g.w.desktop.focusWindow(g.pid, g.window);
    g.start();
    g.w.settings().setCoupledResizePreviewEnabled(false);  // it starts on at every launch

    g.w.desktop.resetAXRecords();
    // The pointer goes 60 left at the same height, so the width falls from 800 to 740 and the
    // height stays. The neighbour's left edge moves from 900 to 840 and its width grows from 400
    // to 460, which leaves its right edge at 1300.
    g.drag(true, {890, 650}, {830, 650}, 6, false);
    EXPECT_EQ(g.w.statusItem().icon(), StatusIcon::resizing);
    EXPECT_EQ(g.w.frameOf(g.window), Rect(100, 100, 740, 600));
    EXPECT_EQ(g.w.frameOf(neighbour), Rect(840, 100, 460, 600));  // it follows the shared edge live
    EXPECT_EQ(g.w.cursors.current(), CursorKind::resizeNorthWestSouthEast);
    g.mouse(EventType::rightMouseUp, {830, 650});
    EXPECT_EQ(g.w.statusItem().icon(), StatusIcon::enabled);
    // Six drag events, six display frames: no more than one size write each.
    EXPECT_LE(g.w.desktop.axCounts().writes.at(ax::kSize), 6 * 2);
}

TEST(DragEndToEnd, WithPreviewsTheNeighbourIsShownAndMovedOnlyAtTheRelease) {
    DragWorld g;
    const uint32_t neighbour = g.w.addWindow(Rect(900, 100, 400, 600), "Neighbour", "com.example.neighbour");
    g.w.desktop.focusWindow(g.pid, g.window);
    g.start();
    // With the setting off the neighbour would follow live, and the checks before the release
    // would be about another behaviour.
    ASSERT_TRUE(g.w.settings().coupledResizePreviewEnabled());

    g.drag(true, {890, 650}, {830, 650}, 6, false);
    EXPECT_EQ(g.w.frameOf(neighbour), Rect(900, 100, 400, 600));
    sim::SimPanel* preview = g.w.shownPanel(CoupledResizePreviewManager::kPanelIdentifier);
    ASSERT_NE(preview, nullptr);
    // The expected frame is the neighbour's future one, turned into screen coordinates: on a
    // screen 900 high the bottom at 700 becomes y 200, so the panel lies at (840, 200).
    EXPECT_EQ(preview->frame(), ScreenSpace::of(g.w.desktop.screens()).toScreen(AXRect(Rect(840, 100, 460, 600))).rect);
    g.mouse(EventType::rightMouseUp, {830, 650});
    EXPECT_EQ(g.w.frameOf(neighbour), Rect(840, 100, 460, 600));
    g.w.loop.advance(0.3);
    EXPECT_EQ(g.w.shownPanel(CoupledResizePreviewManager::kPanelIdentifier), nullptr);
}

TEST(DragEndToEnd, TheEnhancedInterfaceComesBackAtTheReleaseAndWhenTheGestureIsDropped) {
    // Each gesture is ended both by its button release and by the tap being disabled, in which
    // case no release event arrives. The world is built with the attribute on, so there is
    // something to bring back.
    struct Case {
        const char* name;
        bool right;
        std::function<void(DragWorld&)> finish;
    } cases[] = {
        {"move released", false,
         [](DragWorld& g) {
             g.mouse(EventType::leftMouseUp, {450, 350});
         }},
        {"resize released", true,
         [](DragWorld& g) {
             g.mouse(EventType::rightMouseUp, {850, 650});
         }},
        {"move dropped by a tap time-out", false, [](DragWorld& g) { g.w.desktop.disableTapsByTimeout(); }},
        {"resize dropped by a tap time-out", true, [](DragWorld& g) { g.w.desktop.disableTapsByTimeout(); }},
    };
    for (const auto& c : cases) {
        DragWorld g(true);
        g.start();
        g.drag(c.right, c.right ? Point{880, 680} : Point{400, 300}, c.right ? Point{850, 650} : Point{450, 350}, 3,
               false);
        // Proves that the gesture switched the attribute off; otherwise finding it on afterwards
        // would say nothing about its being restored.
        EXPECT_EQ(g.enhancedUI(), false) << c.name;
        c.finish(g);
        g.w.loop.runUntilIdle();
        g.w.loop.advance(0.1);
        EXPECT_EQ(g.enhancedUI(), true) << c.name;
        EXPECT_FALSE(g.drags().isMoving()) << c.name;
        EXPECT_FALSE(g.drags().isResizing()) << c.name;
        // Rules out only the gesture's own icon, because the cases end in different ways and this
        // test does not settle which icon follows.
        EXPECT_NE(g.w.statusItem().icon(), c.right ? StatusIcon::resizing : StatusIcon::moving) << c.name;
    }
}

TEST(DragEndToEnd, HoldingTheModifierShowsTheCouplingLinesUntilItIsReleased) {
    DragWorld g;
    g.w.addWindow(Rect(900, 100, 400, 600), "Neighbour", "com.example.neighbour");
    g.w.desktop.focusWindow(g.pid, g.window);
    g.start();
    // The pointer is placed 10 pt left of the shared edge before the modifier goes down, and no
    // button is pressed: the modifier alone must bring up the lines.
    g.w.desktop.setPointer({890, 300});
    g.w.desktop.flagsChanged(kOpt);
    g.w.loop.runUntilIdle();
    g.w.loop.advance(0.3);
    sim::SimPanel* lines = g.w.shownPanel(CouplingPreviewManager::kPanelIdentifier);
    ASSERT_NE(lines, nullptr);
    // One line along the shared edge at x 900. Both windows span y 100 to 700 in accessibility
    // coordinates, which become 800 and 200 in screen ones.
    EXPECT_EQ(g.drags().couplingLines().activeLines(),
              (std::vector<CouplingPreviewManager::CouplingLine>{{{900, 800}, {900, 200}, true}}));
    g.w.desktop.flagsChanged(0);
    g.w.loop.runUntilIdle();
    g.w.loop.advance(0.3);
    EXPECT_EQ(g.w.shownPanel(CouplingPreviewManager::kPanelIdentifier), nullptr);
    EXPECT_FALSE(g.drags().isCouplingPreviewActive());
}

// ----- from a script

std::vector<nlohmann::json> runScript(const std::string& text) {
    std::ostringstream out, err;
    const int status = app::runScript(nlohmann::json::parse(text), out, err);
    EXPECT_EQ(status, app::kScriptOk) << err.str();
    std::vector<nlohmann::json> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// Returns a JSON null for an unknown title, so the comparison fails with a readable message. The
// first window with the title wins, and the dump must have a "windows" entry, which a const object
// cannot add.
nlohmann::json frameOf(const nlohmann::json& dump, const std::string& title) {
    for (const auto& w : dump["windows"])
        if (w["title"] == title) return w["frame"];
    return nullptr;
}

TEST(DragEndToEnd, ScriptedDragsMoveSnapTileAndResize) {
    // The window starts at (100, 100), 800 by 600. Against the neighbour the pointer goes 93
    // right, leaving the right edge at 993, and the snap to 1000 puts x at 200. In the top-left
    // corner half of 875 is 437.5, and the height comes out as 437.
    struct Case {
        const char* name;
        // One or more JSON steps, spliced as text into the list of steps: several are separated by
        // commas, with no comma at either end.
        const char* step;
        // Written as origin, then size, and compared as parsed JSON, so spacing and 800 against
        // 800.0 make no difference.
        const char* frame;
    } cases[] = {
        {"move snapped to the left edge",
         R"({"do": "drag", "button": "left", "from": [400, 300], "to": [305, 300], "modifiers": ["option"]})",
         "[[0,100],[800,600]]"},
        {"move snapped against the neighbour",
         R"({"do": "drag", "button": "left", "from": [400, 300], "to": [493, 300], "modifiers": ["option"]})",
         "[[200,100],[800,600]]"},
        {"dropped into the right half",
         R"({"do": "drag", "button": "left", "from": [400, 300], "to": [1435, 450], "modifiers": ["option"]})",
         "[[720,25],[720,875]]"},
        {"dropped into the top-left corner",
         R"({"do": "drag", "button": "left", "from": [400, 300], "to": [5, 30], "modifiers": ["option"]})",
         "[[0,25],[720,437]]"},
        // The release applies no position of its own: the last one a display frame applied stands, here
        // 6 pt short of the visible frame's bottom, where it snaps.
        {"resized to the screen's bottom edge",
         R"({"do": "drag", "button": "right", "from": [850, 600], "to": [850, 799], "steps": 40, "seconds": 0.4,
             "modifiers": ["option"]})",
         "[[100,100],[800,800]]"},
        {"resized: the hand rests at the end of a drag, so its last position is applied",
         R"({"do": "drag", "button": "right", "from": [850, 600], "to": [850, 700], "modifiers": ["option"]})",
         "[[100,100],[800,700]]"},
        {"resized: a position still waiting for a display frame at the release is dropped",
         R"({"do": "mouse", "event": "rightDown", "at": [850, 600], "modifiers": ["option"]},
            {"do": "advance", "seconds": 0.1},
            {"do": "mouse", "event": "rightDragged", "at": [850, 650], "modifiers": ["option"]},
            {"do": "advance", "seconds": 0.1},
            {"do": "mouse", "event": "rightDragged", "at": [850, 700], "modifiers": ["option"]},
            {"do": "mouse", "event": "rightUp", "at": [850, 700], "modifiers": ["option"]})",
         "[[100,100],[800,650]]"},
        {"without the modifier nothing moves",
         R"({"do": "drag", "button": "left", "from": [400, 300], "to": [600, 400]})", "[[100,100],[800,600]]"},
    };
    // Each case runs a new script with its own windows, so no case starts from where another left
    // them. The resize preview is switched off by a step, not in the defaults, because it is on
    // again at every launch.
    for (const auto& c : cases) {
        // A returning user: the first launch's tour would lie over the window where the drags begin.
        const std::string script = std::string(R"({
            "defaults": {"hasCompletedOnboarding": true},
            "apps": [{"pid": 101, "bundleID": "com.example.notes", "name": "Notes",
                      "windows": [{"title": "Draft", "frame": [[100,100],[800,600]]}]},
                     {"pid": 102, "bundleID": "com.example.other", "name": "Other",
                      "windows": [{"title": "Side", "frame": [[1000,500],[300,300]]}]}],
            "steps": [{"do": "defaults", "set": {"coupledResizePreviewEnabled": false}},
                      {"do": "advance", "seconds": 1.0},)") +
                                   c.step +
                                   R"(, {"do": "advance", "seconds": 0.5}, {"do": "dump", "what": "windows"}]})";
        const auto lines = runScript(script);
        // The script has a single dump step, so one line is expected; stopping here keeps lines[0]
        // from being read when there is none.
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(frameOf(lines[0], "Draft"), nlohmann::json::parse(c.frame)) << c.name;
    }
}

}  // namespace
}  // namespace qv::apptest
