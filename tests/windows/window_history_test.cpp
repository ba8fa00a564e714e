// The position history, restore position and the reset on a display change.

#include <algorithm>

#include "windows/window_test_support.h"

namespace qv::testing {
namespace {

using History = WindowManager::PositionHistory;
using Id = WindowManager::WindowIdentifier;

// B is the left half of the single screen's visible frame, so it doubles as the expected result of
// a leftHalf tile. A and C differ from it and from each other by far more than the 1 point within
// which frames count as equal.
const Rect A(100, 100, 800, 600);
const Rect B(0, 25, 720, 875);
const Rect C(300, 200, 500, 400);

class WindowHistoryTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        useOneScreen();
    }
    // Valid only while the window can be identified; the tests that break identification take the
    // id beforehand or do without it.
    Id idOf(uint32_t w) { return *manager().windowIdentifier(desktop.windowElement(w)); }
};

TEST_F(WindowHistoryTest, PushesShiftTheSlotsAndNearlyEqualFramesAreNotPushed) {
    // No window with this id exists on the desktop: the history is keyed by the identifier alone.
    const Id id{42, 7};
    auto& m = manager();
    m.recordPosition(id, A, false);
    EXPECT_EQ(m.memory().history(id).recent, A);
    EXPECT_FALSE(m.memory().history(id).previous);
    m.recordPosition(id, B, false);
    EXPECT_EQ(m.memory().history(id).recent, B);
    EXPECT_EQ(m.memory().history(id).previous, A);
    // Each of the four values is off by exactly 1 from B, so the limit itself still counts as
    // equal.
    m.recordPosition(id, Rect(1, 24, 721, 874), false);  // within 1 pt of recent
    EXPECT_EQ(m.memory().history(id).recent, B);
    EXPECT_EQ(m.memory().history(id).previous, A);
    m.recordPosition(id, C, true);  // a cycle step replaces recent and keeps previous
    EXPECT_EQ(m.memory().history(id).recent, C);
    EXPECT_EQ(m.memory().history(id).previous, A);
    // There are two slots only: C moves to previous and A is lost.
    m.recordPosition(id, B, false);
    EXPECT_EQ(m.memory().history(id).recent, B);
    EXPECT_EQ(m.memory().history(id).previous, C);
    // replaceRecent on a window without history still starts with recent only.
    m.recordPosition(Id{42, 8}, C, true);
    EXPECT_EQ(m.memory().history((Id{42, 8})).recent, C);
    EXPECT_FALSE(m.memory().history((Id{42, 8})).previous);
}

struct DriftCase {
    double drift;
    bool keeps;
};

TEST_F(WindowHistoryTest, RecordingAFrameMoreThanThreePointsFromTheTileDropsTheTileState) {
    // The limit is inclusive and works in both directions: 3.0 keeps the tile, 3.5 and -3.5 drop
    // it. All four drifts exceed the 1 point of the history check, so each frame counts as a new
    // one.
    const DriftCase cases[] = {{2.5, true}, {3.0, true}, {3.5, false}, {-3.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drift);
        // Without this the line logged for 3.5 would also satisfy the check for -3.5.
        logs->clear();
        const Id id{42, 9};
        auto& m = manager();
        m.memory().setTileState(id, TileState{TileZone::leftHalf, false, B, 0});
        // Goes straight to the memory, so the starting frame is stored without passing through the
        // manager's recordPosition, which is the call under test.
        m.memory().recordPosition(id, B, false);
        Rect drifted = B;
        drifted.size.height += c.drift;
        m.recordPosition(id, drifted, false);
        EXPECT_EQ(m.memory().tileState(id).has_value(), c.keeps);
        EXPECT_EQ(logged("Cleared stale tile state for window 9 after frame drift."), !c.keeps);
        // In the cases that keep the tile there is no such line, and the default lets the check
        // pass; where the line exists it must be at debug level.
        EXPECT_EQ(levelOf("Cleared stale tile state for window 9 after frame drift.").value_or(LogLevel::Debug),
                  LogLevel::Debug);
    }
}

TEST_F(WindowHistoryTest, RestorePositionTogglesBetweenTheTwoFrames) {
    const uint32_t w = addWindow(A);
    // A tile action records only the frame it sets, so the starting frame has to be recorded
    // first. Otherwise the history would hold one frame and the restore would be refused.
    manager().recordFrame(desktop.windowElement(w), A);
    manager().performTileAction(TileZone::leftHalf, context(w));
    ASSERT_EQ(frameOf(w), B);

    resetRecords();
    manager().restorePosition(context(w));
    EXPECT_EQ(writes(), (std::vector<Write>{pos(100, 100), size(800, 600)}));
    EXPECT_EQ(frameOf(w), A);
    // The slots are swapped along with the move, so recent names the frame the window now has.
    // That is what lets the next call go back to B.
    EXPECT_EQ(manager().memory().history(idOf(w)).recent, A);
    EXPECT_EQ(manager().memory().history(idOf(w)).previous, B);
    EXPECT_EQ(windowLines(),
              std::vector<std::string>{"Restored window " + std::to_string(w) + " to previous Quorvane frame."});
    manager().restorePosition(context(w));
    EXPECT_EQ(frameOf(w), B);
    manager().restorePosition(context(w));
    EXPECT_EQ(frameOf(w), A);
}

TEST_F(WindowHistoryTest, AWindowAtThePreviousSlotGoesToTheRecentOneAndTheHistoryStays) {
    const uint32_t w = addWindow(A);
    const Id id = idOf(w);
    // The history as restore position leaves it: B recent, A before it.
    manager().memory().recordPosition(id, A, false);
    manager().memory().recordPosition(id, B, false);
    // The window still sits at A, since filling the memory moves nothing. A window at the recent
    // slot goes to the previous one and swaps them; here it is at the previous slot, so it goes to
    // recent and no swap is needed.
    manager().restorePosition(context(w));
    EXPECT_EQ(frameOf(w), B);
    EXPECT_EQ(manager().memory().history(id).recent, B);
    EXPECT_EQ(manager().memory().history(id).previous, A);
}

TEST_F(WindowHistoryTest, RestorePositionRefusals) {
    const uint32_t w = addWindow(A);
    const Id id = idOf(w);

    resetRecords();
    manager().restorePosition(context(w));
    // One recorded frame is still too few, so the same refusal is expected a second time.
    manager().recordFrame(desktop.windowElement(w), A);
    manager().restorePosition(context(w));
    EXPECT_EQ(windowLines(), (std::vector<std::string>{"restorePosition ignored — fewer than 2 frames recorded.",
                                                       "restorePosition ignored — fewer than 2 frames recorded."}));

    // The history as restore position leaves it: B recent, C before it.
    manager().memory().recordPosition(id, C, false);
    // Two pushes drop the A recorded earlier, leaving B and C. The window is still at A and so
    // matches neither slot.
    manager().memory().recordPosition(id, B, false);
    resetRecords();
    manager().restorePosition(context(w));
    EXPECT_EQ(windowLines(),
              std::vector<std::string>{"restorePosition ignored — current frame matches neither history slot (window "
                                       "moved outside Quorvane)."});

    WindowManager::WindowContext noFrame = context(w);
    // The history has two frames by now, so the missing size is what causes this refusal.
    noFrame.size.reset();
    resetRecords();
    manager().restorePosition(noFrame);
    EXPECT_EQ(windowLines(), std::vector<std::string>{"restorePosition ignored — no origin/size for context."});

    // A window number of zero counts as no identity, although the window and its geometry can
    // still be read.
    desktop.windowFaults(w).windowNumberZero = true;
    resetRecords();
    manager().restorePosition(context(w));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"restorePosition ignored — could not identify window."});
    EXPECT_TRUE(writes().empty());
}

TEST_F(WindowHistoryTest, AFailedRestoreWriteIsReportedAndKeepsTheHistory) {
    const uint32_t w = addWindow(A);
    const Id id = idOf(w);
    // The history as restore position leaves it: A recent, C before it.
    manager().memory().recordPosition(id, C, false);
    manager().memory().recordPosition(id, A, false);
    // The position write succeeds with code 0 and the size write fails. The slots must not be
    // swapped in that case, or recent would name a frame the window never reached.
    desktop.windowFaults(w).refusedWrites[ax::kSize] = ax::kFailure;
    resetRecords();
    manager().restorePosition(context(w));
    EXPECT_EQ(writes().size(), 2u);  // both writes were sent
    EXPECT_EQ(levelOf("Restore write failed with position AXError 0 and size AXError -25200."), LogLevel::Error);
    EXPECT_EQ(manager().memory().history(id).recent, A);
    EXPECT_EQ(manager().memory().history(id).previous, C);
}

TEST_F(WindowHistoryTest, AClampedWindowIsRecordedAtTheFrameTheActionMeantToSet) {
    // The recorded frame is the requested one, not what the application took; restore then refuses.
    sim::AppSpec app;
    app.bundleIdentifier = "com.example.fixed";
    sim::WindowSpec spec;
    spec.frame = A;
    // The maximum equals the starting size, so the request for a height of 875 moves the window up
    // to y 25 but leaves it 600 high.
    spec.maxSize = Size{800, 600};
    app.windows.push_back(spec);
    const int32_t pid = desktop.addApp(app);
    const uint32_t w = desktop.windowsOf(pid).front();
    // Supplies the second frame, so that the later refusal comes from the mismatch and not from a
    // history that is too short.
    manager().recordFrame(desktop.windowElement(w), A);
    manager().applyTileAction(ShortcutAction::tileMaximizeHeight, context(w));
    EXPECT_EQ(frameOf(w), Rect(100, 25, 800, 600));
    EXPECT_EQ(manager().memory().history(idOf(w)).recent, Rect(100, 25, 800, 875));
    resetRecords();
    // The window is 275 points shorter than the recent slot and 75 points above the previous one,
    // so it matches neither and nothing is written.
    manager().restorePosition(context(w));
    EXPECT_TRUE(writes().empty());
}

TEST_F(WindowHistoryTest, RecordFrameWithoutIdentityRecordsNothing) {
    const uint32_t w = addWindow(A);
    desktop.setWindowNumberLookup(sim::WindowNumberLookup::absent);
    manager().recordFrame(desktop.windowElement(w), A);
    manager().recordFrame(desktop.windowElement(w), B);
    // Asks about the whole memory, so a frame stored under some placeholder identifier would be
    // noticed as well.
    EXPECT_FALSE(manager().memory().hasHistory());
}

// ----- display reconfiguration

TEST_F(WindowHistoryTest, ADisplayChangeForgetsEveryFrameButKeepsTheBulkToggles) {
    const uint32_t w = addWindow(A);
    const uint32_t other = addWindow(C, "Other", "com.example.other");
    const Id id = idOf(w);
    // The calls up to the bulk minimize fill the different kinds of state: a maximize session, a
    // tile, recorded frames, a coupling preview and a bulk session. The checks below then tell
    // which of them survive.
    manager().toggleMaximize(context(w), {0, 0});
    manager().performTileAction(TileZone::rightHalf, context(other));
    manager().startCouplingPreview();
    ASSERT_TRUE(manager().couplingPreview().hasWindows());
    manager().toggleMinimizeAllOnAllDisplays();
    int forgotten = 0;
    manager().onDisplaysChanged = [&] { ++forgotten; };

    resetRecords();
    manager().handleDisplayReconfiguration();
    EXPECT_FALSE(manager().memory().hasHistory());
    EXPECT_FALSE(manager().memory().hasMaximizeSessions());
    EXPECT_FALSE(manager().memory().hasTiles());
    EXPECT_FALSE(manager().memory().hasSavedFrames());
    EXPECT_FALSE(manager().couplingPreview().hasWindows());
    EXPECT_EQ(forgotten, 1);
    EXPECT_TRUE(manager().bulk().allDisplaysMinimizeSession().has_value());
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Display reconfigured — frame-dependent state cleared."});
    // Only remembered state is cleared; no window is moved or resized.
    EXPECT_TRUE(desktop.axLog().empty());

    resetRecords();
    manager().handleDisplayReconfiguration();
    EXPECT_EQ(windowLines(),
              std::vector<std::string>{"Display reconfigured — frame-dependent state was already empty."});

    // Only saved frames: cleared, but reported as already empty.
    manager().memory().saveFrame(id, A);
    resetRecords();
    manager().handleDisplayReconfiguration();
    EXPECT_FALSE(manager().memory().hasSavedFrames());
    EXPECT_EQ(windowLines(),
              std::vector<std::string>{"Display reconfigured — frame-dependent state was already empty."});
}

TEST_F(WindowHistoryTest, AfterADisplayChangeActionsStartAfresh) {
    const uint32_t w = addWindow(A);
    manager().toggleMaximize(context(w), {0, 0});
    manager().handleDisplayReconfiguration();
    manager().toggleMaximize(context(w), {0, 0});  // no session: maximizes again
    EXPECT_EQ(frameOf(w), Rect(0, 25, 1440, 875));
    // The window was already maximized when the new session began, so its restore frame is the
    // maximized one. The original A was forgotten with the display change.
    EXPECT_EQ(manager().memory().maximizeSession(idOf(w))->restoreFrame, Rect(0, 25, 1440, 875));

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

// The cap means 1/60 second is the longest interval returned: 1/30 becomes 1/60, while 1/120 is
// kept. With no positive interval to choose from, 1/60 is also the result.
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
        // The interval is cached, so changing the screens is not enough; without this call the
        // later cases would see the value of an earlier one.
        manager().handleDisplayReconfiguration();
        EXPECT_DOUBLE_EQ(manager().minRefreshInterval(), c.expected);
    }
}

TEST_F(WindowHistoryTest, TheRefreshIntervalIsComputedOnceUntilTheNextDisplayChange) {
    // This first query stores the value, which is what makes the unchanged result below
    // meaningful.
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
    // No reconfiguration call is needed here, because nothing in this test has asked for the
    // interval before the screens were set.
    loop.runUntilIdle();
    const auto screens = desktop.screens().screens();
    EXPECT_DOUBLE_EQ(manager().pacingInterval(screens[0]), 1.0 / 120);
    EXPECT_DOUBLE_EQ(manager().pacingInterval(screens[1]), 1.0 / 120);  // the shortest positive interval
    // A null display is accepted and gets the same fallback as one that reports 0.
    EXPECT_DOUBLE_EQ(manager().pacingInterval(nullptr), 1.0 / 120);
}

}  // namespace
}  // namespace qv::testing
