// The position history, restore position and the reset on a display change.

#include <algorithm>

#include "windows/window_test_support.h"

namespace qv::testing {
namespace {

using History = WindowManager::PositionHistory;
using Id = WindowManager::WindowIdentifier;

const Rect A(100, 100, 800, 600);
const Rect B(0, 25, 720, 875);
const Rect C(300, 200, 500, 400);

class WindowHistoryTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        useOneScreen();
    }
    Id idOf(uint32_t w) { return *manager().windowIdentifier(desktop.windowElement(w)); }
};

TEST_F(WindowHistoryTest, PushesShiftTheSlotsAndNearlyEqualFramesAreNotPushed) {
    const Id id{42, 7};
    auto& m = manager();
    m.recordPosition(id, A, false);
    EXPECT_EQ(m.positionHistory[id].recent, A);
    EXPECT_FALSE(m.positionHistory[id].previous);
    m.recordPosition(id, B, false);
    EXPECT_EQ(m.positionHistory[id].recent, B);
    EXPECT_EQ(m.positionHistory[id].previous, A);
    m.recordPosition(id, Rect(1, 24, 721, 874), false);  // within 1 pt of recent
    EXPECT_EQ(m.positionHistory[id].recent, B);
    EXPECT_EQ(m.positionHistory[id].previous, A);
    m.recordPosition(id, C, true);  // a cycle step replaces recent and keeps previous
    EXPECT_EQ(m.positionHistory[id].recent, C);
    EXPECT_EQ(m.positionHistory[id].previous, A);
    m.recordPosition(id, B, false);
    EXPECT_EQ(m.positionHistory[id].recent, B);
    EXPECT_EQ(m.positionHistory[id].previous, C);
    // replaceRecent on a window without history still starts with recent only.
    m.recordPosition(Id{42, 8}, C, true);
    EXPECT_EQ(m.positionHistory[(Id{42, 8})].recent, C);
    EXPECT_FALSE(m.positionHistory[(Id{42, 8})].previous);
}

struct DriftCase {
    double drift;
    bool keeps;
};

TEST_F(WindowHistoryTest, RecordingAFrameMoreThanThreePointsFromTheTileDropsTheTileState) {
    const DriftCase cases[] = {{2.5, true}, {3.0, true}, {3.5, false}, {-3.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drift);
        logs->clear();
        const Id id{42, 9};
        auto& m = manager();
        m.tiledWindows[id] = TileState{TileZone::leftHalf, false, B, 0};
        m.positionHistory[id] = History{B, std::nullopt};
        Rect drifted = B;
        drifted.size.height += c.drift;
        m.recordPosition(id, drifted, false);
        EXPECT_EQ(m.tiledWindows.count(id) == 1, c.keeps);
        EXPECT_EQ(logged("Cleared stale tile state for window 9 after frame drift."), !c.keeps);
        EXPECT_EQ(levelOf("Cleared stale tile state for window 9 after frame drift.").value_or(LogLevel::Debug),
                  LogLevel::Debug);
    }
}

TEST_F(WindowHistoryTest, RestorePositionTogglesBetweenTheTwoFrames) {
    const uint32_t w = addWindow(A);
    manager().recordFrame(desktop.windowElement(w), A);
    manager().performTileAction(TileZone::leftHalf, context(w));
    ASSERT_EQ(frameOf(w), B);

    resetRecords();
    manager().restorePosition(context(w));
    EXPECT_EQ(writes(), (std::vector<Write>{pos(100, 100), size(800, 600)}));
    EXPECT_EQ(frameOf(w), A);
    EXPECT_EQ(manager().positionHistory[idOf(w)].recent, A);
    EXPECT_EQ(manager().positionHistory[idOf(w)].previous, B);
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Restored window " + std::to_string(w) +
                                                      " to previous Quorvane frame."});
    manager().restorePosition(context(w));
    EXPECT_EQ(frameOf(w), B);
    manager().restorePosition(context(w));
    EXPECT_EQ(frameOf(w), A);
}

TEST_F(WindowHistoryTest, AWindowAtThePreviousSlotGoesToTheRecentOneAndTheHistoryStays) {
    const uint32_t w = addWindow(A);
    const Id id = idOf(w);
    manager().positionHistory[id] = History{B, A};
    manager().restorePosition(context(w));
    EXPECT_EQ(frameOf(w), B);
    EXPECT_EQ(manager().positionHistory[id].recent, B);
    EXPECT_EQ(manager().positionHistory[id].previous, A);
}

TEST_F(WindowHistoryTest, RestorePositionRefusals) {
    const uint32_t w = addWindow(A);
    const Id id = idOf(w);

    resetRecords();
    manager().restorePosition(context(w));
    manager().recordFrame(desktop.windowElement(w), A);
    manager().restorePosition(context(w));
    EXPECT_EQ(windowLines(), (std::vector<std::string>{"restorePosition ignored — fewer than 2 frames recorded.",
                                                      "restorePosition ignored — fewer than 2 frames recorded."}));

    manager().positionHistory[id] = History{B, C};
    resetRecords();
    manager().restorePosition(context(w));
    EXPECT_EQ(windowLines(),
              std::vector<std::string>{"restorePosition ignored — current frame matches neither history slot (window "
                                       "moved outside Quorvane)."});

    WindowManager::WindowContext noFrame = context(w);
    noFrame.size.reset();
    resetRecords();
    manager().restorePosition(noFrame);
    EXPECT_EQ(windowLines(), std::vector<std::string>{"restorePosition ignored — no origin/size for context."});

    desktop.windowFaults(w).windowNumberZero = true;
    resetRecords();
    manager().restorePosition(context(w));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"restorePosition ignored — could not identify window."});
    EXPECT_TRUE(writes().empty());
}

TEST_F(WindowHistoryTest, AFailedRestoreWriteIsReportedAndKeepsTheHistory) {
    const uint32_t w = addWindow(A);
    const Id id = idOf(w);
    manager().positionHistory[id] = History{A, C};
    desktop.windowFaults(w).refusedWrites[ax::kSize] = ax::kFailure;
    resetRecords();
    manager().restorePosition(context(w));
    EXPECT_EQ(writes().size(), 2u);  // both writes were sent
    EXPECT_EQ(levelOf("Restore write failed: position AXError 0, size AXError -25200."), LogLevel::Error);
    EXPECT_EQ(manager().positionHistory[id].recent, A);
    EXPECT_EQ(manager().positionHistory[id].previous, C);
}

TEST_F(WindowHistoryTest, AClampedWindowIsRecordedAtTheFrameTheActionMeantToSet) {
    // The recorded frame is the requested one, not what the application took; restore then refuses.
    sim::AppSpec app;
    app.bundleIdentifier = "com.example.fixed";
    sim::WindowSpec spec;
    spec.frame = A;
    spec.maxSize = Size{800, 600};
    app.windows.push_back(spec);
    const int32_t pid = desktop.addApp(app);
    const uint32_t w = desktop.windowsOf(pid).front();
    manager().recordFrame(desktop.windowElement(w), A);
    manager().applyTileAction(ShortcutAction::tileMaximizeHeight, context(w));
    EXPECT_EQ(frameOf(w), Rect(100, 25, 800, 600));
    EXPECT_EQ(manager().positionHistory[idOf(w)].recent, Rect(100, 25, 800, 875));
    resetRecords();
    manager().restorePosition(context(w));
    EXPECT_TRUE(writes().empty());
}

TEST_F(WindowHistoryTest, RecordFrameWithoutIdentityRecordsNothing) {
    const uint32_t w = addWindow(A);
    desktop.setWindowNumberLookup(sim::WindowNumberLookup::absent);
    manager().recordFrame(desktop.windowElement(w), A);
    manager().recordFrame(desktop.windowElement(w), B);
    EXPECT_TRUE(manager().positionHistory.empty());
}

// ----- display reconfiguration

TEST_F(WindowHistoryTest, ADisplayChangeForgetsEveryFrameButKeepsTheBulkToggles) {
    const uint32_t w = addWindow(A);
    const uint32_t other = addWindow(C, "Other", "com.example.other");
    const Id id = idOf(w);
    manager().toggleMaximize(context(w), {0, 0});
    manager().performTileAction(TileZone::rightHalf, context(other));
    manager().toggleMinimizeAllOnAllDisplays();
    manager().cachedPreviewWindowFrames.push_back({1, A});
    manager().cachedPreviewAXWindows.push_back({desktop.windowElement(w), 1, A});
    manager().lastPreviewMousePosition = Point{3, 4};
    int forgotten = 0;
    manager().onForgetPreGroupFrames = [&] { ++forgotten; };

    resetRecords();
    manager().handleDisplayReconfiguration();
    EXPECT_TRUE(manager().positionHistory.empty());
    EXPECT_TRUE(manager().maximizeSessions.empty());
    EXPECT_TRUE(manager().tiledWindows.empty());
    EXPECT_TRUE(manager().savedFrames.empty());
    EXPECT_TRUE(manager().cachedPreviewWindowFrames.empty());
    EXPECT_TRUE(manager().cachedPreviewAXWindows.empty());
    EXPECT_FALSE(manager().lastPreviewMousePosition);
    EXPECT_EQ(forgotten, 1);
    EXPECT_TRUE(manager().allDisplaysMinimizeSession.has_value());
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Display reconfigured — frame-dependent state cleared."});
    EXPECT_TRUE(desktop.axLog().empty());

    resetRecords();
    manager().handleDisplayReconfiguration();
    EXPECT_EQ(windowLines(),
              std::vector<std::string>{"Display reconfigured — frame-dependent state was already empty."});

    // Only saved frames: cleared, but reported as already empty.
    manager().savedFrames[id] = A;
    resetRecords();
    manager().handleDisplayReconfiguration();
    EXPECT_TRUE(manager().savedFrames.empty());
    EXPECT_EQ(windowLines(),
              std::vector<std::string>{"Display reconfigured — frame-dependent state was already empty."});
}

TEST_F(WindowHistoryTest, AfterADisplayChangeActionsStartAfresh) {
    const uint32_t w = addWindow(A);
    manager().toggleMaximize(context(w), {0, 0});
    manager().handleDisplayReconfiguration();
    manager().toggleMaximize(context(w), {0, 0});  // no session: maximizes again
    EXPECT_EQ(frameOf(w), Rect(0, 25, 1440, 875));
    EXPECT_EQ(manager().maximizeSessions[idOf(w)].restoreFrame, Rect(0, 25, 1440, 875));

    manager().performTileAction(TileZone::leftHalf, context(w));
    manager().handleDisplayReconfiguration();
    manager().performTileAction(TileZone::leftHalf, context(w));  // fresh, not the next cycle step
    EXPECT_EQ(frameOf(w), Rect(0, 25, 720, 875));
    resetRecords();
    manager().restorePosition(context(w));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"restorePosition ignored — fewer than 2 frames recorded."});
}

struct RefreshCase {
    const char* name;
    std::vector<double> intervals;
    double expected;
};

TEST_F(WindowHistoryTest, TheRefreshIntervalIsTheShortestPositiveOneCappedAt60Hz) {
    const RefreshCase cases[] = {
        {"60 and 120 Hz", {1.0 / 60, 1.0 / 120}, 1.0 / 120},
        {"a 30 Hz display alone", {1.0 / 30}, 1.0 / 60},
        {"a display reporting 0 is ignored", {1.0 / 60, 0.0}, 1.0 / 60},
        {"a negative interval is ignored", {-1.0, 1.0 / 144}, 1.0 / 144},
        {"no screens", {}, 1.0 / 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Screen> screens;
        for (size_t i = 0; i < c.intervals.size(); ++i)
            screens.push_back(screenAt(Rect(1440.0 * static_cast<double>(i), 0, 1440, 900),
                                       static_cast<uint32_t>(i + 1), 0, sim::DockEdge::bottom, c.intervals[i]));
        desktop.setScreens(screens);
        loop.runUntilIdle();
        manager().handleDisplayReconfiguration();
        EXPECT_DOUBLE_EQ(manager().minRefreshInterval(), c.expected);
    }
}

TEST_F(WindowHistoryTest, TheRefreshIntervalIsComputedOnceUntilTheNextDisplayChange) {
    EXPECT_DOUBLE_EQ(manager().minRefreshInterval(), 1.0 / 60);
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1, 0, sim::DockEdge::bottom, 1.0 / 120)});
    loop.runUntilIdle();
    EXPECT_DOUBLE_EQ(manager().minRefreshInterval(), 1.0 / 60);  // kept
    manager().handleDisplayReconfiguration();
    EXPECT_DOUBLE_EQ(manager().minRefreshInterval(), 1.0 / 120);
}

TEST_F(WindowHistoryTest, APerDisplayPaceFallsBackWhenTheDisplayReportsNone) {
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1, 0, sim::DockEdge::bottom, 1.0 / 120),
                        screenAt(Rect(1440, 0, 1440, 900), 2, 0, sim::DockEdge::bottom, 0.0)});
    loop.runUntilIdle();
    const auto screens = desktop.screens().screens();
    EXPECT_DOUBLE_EQ(manager().pacingInterval(screens[0]), 1.0 / 120);
    EXPECT_DOUBLE_EQ(manager().pacingInterval(screens[1]), 1.0 / 120);  // the shortest positive interval
    EXPECT_DOUBLE_EQ(manager().pacingInterval(nullptr), 1.0 / 120);
}

TEST_F(WindowHistoryTest, ARunningMoveKeepsSnappingToItsNeighboursAcrossADisplayChange) {
    const uint32_t moving = addWindow(A);
    addWindow(C, "Left", "com.example.left");
    const uint32_t right = addWindow(Rect(900, 400, 400, 300), "Right", "com.example.right");
    auto& m = manager();
    // The move took its neighbours' frames when it started.
    m.targetWindow = desktop.windowElement(moving);
    for (const auto& other : m.standardWindows(desktop.windowElement(moving))) m.cachedOtherWindows.push_back(other.frame);
    ASSERT_EQ(m.cachedOtherWindows.size(), 2u);
    // A display is added and the system moves one neighbour meanwhile.
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    desktop.userMoveWindow(right, {1000, 400});
    loop.runUntilIdle();

    m.handleDisplayReconfiguration();
    ASSERT_EQ(m.cachedOtherWindows.size(), 2u);
    EXPECT_EQ(std::count(m.cachedOtherWindows.begin(), m.cachedOtherWindows.end(), C), 1);
    EXPECT_EQ(std::count(m.cachedOtherWindows.begin(), m.cachedOtherWindows.end(), Rect(1000, 400, 400, 300)), 1);

    // Without a running move the cache is dropped.
    m.targetWindow.reset();
    m.handleDisplayReconfiguration();
    EXPECT_TRUE(m.cachedOtherWindows.empty());
}

}  // namespace
}  // namespace qv::testing
