// What an action costs on a real desktop: every accessibility call is a round trip to another process, so
// each action is held to a budget of calls on the simulated desktop, with a few windows and with a
// thousand over three displays. Each action may spend a fixed number of calls plus so many per window on the
// display it works on, its own allowance, set close above what it spends, so that a change that reads a
// window once more shows here; windows on the other displays must cost nothing, and a drag event at most two.
// A tile, a move and a resize read each neighbour they weigh once, its subrole and frame together.
//
// Packing a point or size into a value happens in the program's own process and is not counted; a batched
// read of several attributes of one element is one round trip and counts once.

#include <map>

#include "app_test_support.h"
#include "workspaces/workspace_manager.h"

namespace qv::apptest {
namespace {

constexpr int kApps = 10;
// Calls an action may spend whatever the number of windows, and per window on the display it works on.
struct Allowance {
    int fixed;
    int perWindow;
};
constexpr Allowance kTile{30, 1};         // adaptive tiling weighs the windows around the tile
constexpr Allowance kNextDisplay{20, 0};  // a window moved to the next display weighs no neighbour
constexpr Allowance kGesture{50, 1};      // a whole move or resize, its drag events aside
constexpr Allowance kMinimizeAll{40, 4};  // each window read, minimized and remembered; the undo brings it back
constexpr int kFixed = 40;                // the actions below that place or record many windows at once
constexpr int kPerDragEvent = 2;
constexpr int kDragEvents = 20;
constexpr uint16_t kKeyN = 45, kKeyM = 46, kKeyK = 40;
// Actions that place or record many windows at once, per window they concern.
constexpr int kPerLayoutWindow = 3;    // per window on the display the layout is applied to
constexpr int kPerCapturedWindow = 2;  // per window a workspace capture records
constexpr int kPerRestoredWindow = 3;  // per window a workspace restore moves

int roundTrips(const sim::AXCallCounts& c) { return c.total() - c.valueCreations; }

// Three 1440 × 900 displays side by side and `windows` windows of ten applications, spread over the
// displays in turn (every application has windows on every display once there are enough of them). The
// first window, on the first display, is focused.
struct BudgetWorld {
    AppWorld w;
    std::vector<uint32_t> numbers;
    int32_t targetPid = 0;
    uint32_t target = 0;

    explicit BudgetWorld(int windows) {
        w.useScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1440, 900), 2),
                      sim::makeScreen(Rect(2880, 0, 1440, 900), 3)});
        w.defaults.set(settings_keys::kHasCompletedOnboarding, true);
        std::vector<sim::AppSpec> apps(kApps);
        for (int a = 0; a < kApps; ++a) {
            apps[a].bundleIdentifier = "com.example.app" + std::to_string(a);
            apps[a].name = "App " + std::to_string(a);
        }
        for (int k = 0; k < windows; ++k) {
            const int display = k % 3, slot = k / 3;
            sim::WindowSpec spec;
            spec.title = "W" + std::to_string(k);
            // A cascade inside the display's visible frame (menu bar 25 pt), clear of its edges.
            spec.frame = Rect(display * 1440 + 40 + (slot % 20) * 25, 60 + (slot / 20 % 12) * 20, 600, 400);
            apps[k % kApps].windows.push_back(spec);
        }
        for (const sim::AppSpec& a : apps) {
            const int32_t pid = w.desktop.addApp(a);
            if (!targetPid) targetPid = pid;
        }
        target = w.desktop.windowsOf(targetPid).back();  // "W0", the first of its application's list
        w.desktop.focusWindow(targetPid, target);
        w.loop.runUntilIdle();
        w.startAndSettle();
        w.settings().setKeyboardShortcuts({
            {ShortcutAction::tileLeft, KeyCombo{kLeftArrow, carbon::kControl | carbon::kOption}},
            {ShortcutAction::tileRight, KeyCombo{kRightArrow, carbon::kControl | carbon::kOption}},
            {ShortcutAction::moveToNextDisplay, KeyCombo{kKeyN, carbon::kControl | carbon::kOption}},
            {ShortcutAction::minimizeAllWindows, KeyCombo{kKeyM, carbon::kControl | carbon::kOption}},
            {ShortcutAction::layoutFourGrid, KeyCombo{kKeyL, carbon::kControl | carbon::kOption}},
            {ShortcutAction::layoutAuto, KeyCombo{kKeyK, carbon::kControl | carbon::kOption}},
        });
        w.loop.runUntilIdle();
        // The program has met these windows once (as it has after any earlier action): what it keeps
        // of that is part of the steady cost measured below. The window is on the left half now.
        w.press(kLeftArrow);
        w.loop.advance(1.0);
    }

    // Windows whose frame meets a display's frame (accessibility coordinates), minimized ones excluded.
    int windowsOn(int display) const {
        const Rect frame(display * 1440.0, 0, 1440, 900);
        int n = 0;
        for (const auto& s : w.desktop.describeWindows())
            if (!s.minimized && s.frame.intersects(frame)) ++n;
        return n;
    }
    int budget(Allowance allowance, int display) const {
        return allowance.fixed + allowance.perWindow * windowsOn(display);
    }
    // A whole modifier drag: the press and the release as one action, and each drag event its own share.
    int gestureBudget(int display) const { return budget(kGesture, display) + kPerDragEvent * kDragEvents; }

    int windowsOnAnyDisplay() const {
        int n = 0;
        for (const auto& s : w.desktop.describeWindows())
            if (!s.minimized) ++n;
        return n;
    }

    void reset() { w.desktop.resetAXRecords(); }
    int spent() const { return roundTrips(w.desktop.axCounts()); }

    void mouse(EventType type, Point at, uint64_t flags = kOpt) {
        w.desktop.mouse(type, at, flags);
        w.loop.runUntilIdle();
        w.loop.advance(kFrame);
    }
    // Press, 20 drag events a display frame apart, release; the most any one drag event cost.
    int drag(bool right, Point from, Point to) {
        w.desktop.flagsChanged(kOpt);
        w.loop.advance(0.1);  // the coupling preview's first steps
        mouse(right ? EventType::rightMouseDown : EventType::leftMouseDown, from);
        int most = 0;
        for (int i = 1; i <= kDragEvents; ++i) {
            const double t = static_cast<double>(i) / kDragEvents;
            const int before = spent();
            mouse(right ? EventType::rightMouseDragged : EventType::leftMouseDragged,
                  {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
            most = std::max(most, spent() - before);
        }
        mouse(right ? EventType::rightMouseUp : EventType::leftMouseUp, to);
        w.desktop.flagsChanged(0);
        w.loop.advance(0.2);
        return most;
    }
};

class CallBudget : public ::testing::TestWithParam<int> {};

TEST_P(CallBudget, HotKeyTile) {
    BudgetWorld b(GetParam());
    b.reset();
    b.w.press(kRightArrow);
    EXPECT_EQ(b.w.frameOf(b.target).origin, Point(720, 25)) << "the tile took effect";
    EXPECT_LE(b.spent(), b.budget(kTile, 0));
}

TEST_P(CallBudget, NextDisplay) {
    BudgetWorld b(GetParam());
    b.reset();
    b.w.press(kKeyN);
    EXPECT_GE(b.w.frameOf(b.target).minX(), 1440) << "the window went to the second display";
    EXPECT_LE(b.spent(), b.budget(kNextDisplay, 1));
}

TEST_P(CallBudget, ModifierMove) {
    BudgetWorld b(GetParam());
    const Rect before = b.w.frameOf(b.target);
    b.reset();
    const Point from = before.center();
    const int most = b.drag(false, from, {from.x + 60, from.y + 40});
    EXPECT_EQ(b.w.frameOf(b.target).origin, Point(before.minX() + 60, before.minY() + 40)) << "the window followed";
    EXPECT_LE(most, kPerDragEvent);
}

TEST_P(CallBudget, InteractiveResize) {
    BudgetWorld b(GetParam());
    const Rect before = b.w.frameOf(b.target);
    b.reset();
    const Point from{before.maxX() - 20, before.maxY() - 20};  // the bottom-right quarter
    const int most = b.drag(true, from, {from.x + 100, from.y - 60});
    EXPECT_GT(b.w.frameOf(b.target).width(), before.width()) << "the window grew";
    EXPECT_LE(most, kPerDragEvent);
}

// The whole gesture, press to release: the preview at the modifier press, the start, the drag events, the
// drop with its follow-ups (record, auto-tab on overlap).
TEST_P(CallBudget, ModifierMoveGesture) {
    BudgetWorld b(GetParam());
    const Rect before = b.w.frameOf(b.target);
    const int budget = b.gestureBudget(0);
    b.reset();
    const Point from = before.center();
    b.drag(false, from, {from.x + 60, from.y + 40});
    EXPECT_EQ(b.w.frameOf(b.target).origin, Point(before.minX() + 60, before.minY() + 40)) << "the window followed";
    EXPECT_LE(b.spent(), budget);
}

TEST_P(CallBudget, InteractiveResizeGesture) {
    BudgetWorld b(GetParam());
    const Rect before = b.w.frameOf(b.target);
    const int budget = b.gestureBudget(0);
    b.reset();
    const Point from{before.maxX() - 20, before.maxY() - 20};
    b.drag(true, from, {from.x + 100, from.y - 60});
    // The corner followed the pointer, up to a snap to a neighbour's edge on the way.
    const Rect after = b.w.frameOf(b.target);
    EXPECT_EQ(after.origin, before.origin);
    EXPECT_NEAR(after.width(), before.width() + 100, 8);
    EXPECT_NEAR(after.height(), before.height() - 60, 8);
    EXPECT_LE(b.spent(), budget);
}

TEST_P(CallBudget, MinimizeAllAndUndo) {
    BudgetWorld b(GetParam());
    const int shown = b.windowsOn(0);
    const int budget = b.budget(kMinimizeAll, 0);
    b.reset();
    b.w.press(kKeyM);
    EXPECT_EQ(b.windowsOn(0), 0) << "every window of the display was minimized";
    EXPECT_LE(b.spent(), budget);

    b.reset();
    b.w.press(kKeyM);
    EXPECT_EQ(b.windowsOn(0), shown) << "and brought back";
    EXPECT_LE(b.spent(), budget);
}

// A layout reads only the windows of the display it is applied to, each once (twice for the automatic
// layout, which counts them before it applies the layout it chose), and writes and raises the few it places.
TEST_P(CallBudget, LayoutApply) {
    struct Case {
        const char* name;
        uint16_t key;
        WindowLayout placedBy;  // at 10 windows (4 on the display) / more (a display full of them)
        WindowLayout placedByWhenCrowded;
    };
    for (const Case& c : {Case{"four grid", kKeyL, WindowLayout::fourGrid, WindowLayout::fourGrid},
                          Case{"automatic", kKeyK, WindowLayout::fourColumns, WindowLayout::nineGrid}}) {
        SCOPED_TRACE(c.name);
        BudgetWorld b(GetParam());
        const int shown = b.windowsOn(0);
        const int budget = kFixed + kPerLayoutWindow * shown;
        b.reset();
        b.w.press(c.key);
        const WindowLayout expected = shown > 4 ? c.placedByWhenCrowded : c.placedBy;
        EXPECT_EQ(b.w.lastLayout(), LayoutReference::builtin(expected));
        ASSERT_TRUE(b.w.layouts().lastLayoutState().has_value());
        EXPECT_EQ(b.w.layouts().lastLayoutState()->slotWindowIDs.size(),
                  std::min(qv::slots(expected).size(), static_cast<size_t>(shown)));
        EXPECT_TRUE(b.w.lastLayoutOn(b.w.desktop.screens().screens().at(0)));
        EXPECT_LE(b.spent(), budget) << shown << " windows on the display";
    }
}

// A capture reads every window of every application once, in one round trip (and the window's number
// the first time the program meets it).
TEST_P(CallBudget, WorkspaceCapture) {
    BudgetWorld b(GetParam());
    b.w.delegate().windowManager().access().forgetWindowNumbers();
    const int all = b.windowsOnAnyDisplay();
    b.reset();
    const workspaces::CaptureResult captured = b.w.workspaces().manager->captureWorkspace();
    EXPECT_EQ(static_cast<int>(captured.windows.size()), all) << "every window recorded";
    EXPECT_EQ(captured.capturedTopology.displays.size(), 3u);
    EXPECT_LE(b.spent(), kFixed + kPerCapturedWindow * all);
}

// A restore reads each window of the workspace's applications once to pair it with its record, and
// moves it with one position and one size write (a window that is not minimized has nothing to undo).
TEST_P(CallBudget, WorkspaceRestore) {
    BudgetWorld b(GetParam());
    workspaces::Workspace workspace;
    workspace.id = Uuid::random();
    workspace.name = "Desk";
    const workspaces::CaptureResult captured = b.w.workspaces().manager->captureWorkspace();
    workspace.windows = captured.windows;
    workspace.capturedTopology = captured.capturedTopology;
    // Every window somewhere else, so that the restore has every one of them to move back.
    std::map<uint32_t, Rect> before;
    for (const auto& s : b.w.desktop.describeWindows()) {
        before[s.number] = s.frame;
        b.w.desktop.userMoveWindow(s.number, {s.frame.minX() + 13, s.frame.minY() + 17});
    }
    b.w.loop.runUntilIdle();
    std::map<uint32_t, Rect> displaced;
    for (const auto& s : b.w.desktop.describeWindows()) displaced[s.number] = s.frame;
    b.reset();
    b.w.workspaces().manager->restoreWorkspace(workspace);
    b.w.loop.advance(1.0);
    // Where a window lands is the plan's to say (its edges may snap to its neighbours'): close to where it
    // was captured, and away from where it was put.
    int moved = 0;
    for (const auto& [number, frame] : before) {
        const Rect now = b.w.frameOf(number);
        if (now == displaced[number]) continue;
        ++moved;
        EXPECT_NEAR(now.minX(), frame.minX(), 12) << number;
        EXPECT_NEAR(now.minY(), frame.minY(), 12) << number;
    }
    EXPECT_EQ(moved, static_cast<int>(before.size())) << "every window was moved back";
    ASSERT_TRUE(b.w.workspaces().manager->lastRestoreReport().has_value());
    EXPECT_TRUE(b.w.workspaces().manager->lastRestoreReport()->shortfalls.empty());
    EXPECT_EQ(b.w.desktop.axCounts().writes.count(ax::kMinimized), 0u) << "no window was minimized";
    EXPECT_LE(b.spent(), kFixed + kPerRestoredWindow * moved);
}

// Before the program has met a window it learns its number once; windows elsewhere cost that and nothing
// more.
TEST_P(CallBudget, AFirstListingLearnsEachWindowOnce) {
    BudgetWorld b(GetParam());
    b.w.delegate().windowManager().access().forgetWindowNumbers();
    b.reset();
    b.w.press(kRightArrow);
    const int all = static_cast<int>(b.w.desktop.describeWindows().size());
    // Besides each window once: the identity of the tiled window itself, asked a few times by the action.
    EXPECT_LE(b.w.desktop.axCounts().windowNumberQueries, all + 4);
    EXPECT_LE(b.spent(), b.budget(kTile, 0) + all);
}

INSTANTIATE_TEST_SUITE_P(Windows, CallBudget, ::testing::Values(10, 100, 1000),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace qv::apptest
