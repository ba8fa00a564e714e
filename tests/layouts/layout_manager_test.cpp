// Applying layouts on the simulated desktop: dealing, rotation on repeat, gaps and minimum sizes, the
// orientation fit, the automatic layout, tab groups, refused writes, and the preview as a dry run.

#include <gtest/gtest.h>

#include "layout_test_support.h"

namespace qv {
namespace {

using testing::LayoutWorld;
using testing::windowSpec;

// Exercises the layout manager end to end: a test builds a LayoutWorld, adds windows, applies a
// layout and compares the resulting frames with numbers worked out by hand. The manager remembers
// its last placement, and that memory decides whether the next call deals afresh or rotates, so
// the order of calls within a test matters. Record and log resets sit just before the call under
// test, so that setup traffic is not counted. Previews are checked against the state that the
// following apply leaves behind. The rectangle here is the 1440 × 900 screen without its top 25
// pt, the area most expected frames divide up.
const Rect kManagerVisible(0, 25, 1440, 875);

// Slots are fractions of the visible area, not points. The id is random, so two calls with equal
// slots give different layouts; a test has to keep the returned object, or read the layout back
// from the store, to refer to it.
CustomLayout customLayout(std::vector<Rect> slots, std::string name = "Mine") {
    return CustomLayout{Uuid::random(), std::move(name), std::move(slots), false, std::nullopt, Date{1}, Date{1}};
}

// Left is added second yet gets slot 0, because its corner (50, 60) is nearest to (0, 25):
// position decides the deal, not the order of creation. With two windows the rotation index wraps
// after two calls, 0, 1, 0, so the third call restores the first placement.
TEST(LayoutApply, DealsByNearestCornerThenRotatesOnEveryRepeat) {
    LayoutWorld w;
    const uint32_t right = w.addWindow("Right", Rect(800, 100, 500, 500));
    const uint32_t left = w.addWindow("Left", Rect(50, 60, 500, 500));

    w.apply(WindowLayout::twoHorizontal);
    EXPECT_EQ(w.frameOf(left), Rect(0, 25, 720, 875));
    EXPECT_EQ(w.frameOf(right), Rect(720, 25, 720, 875));
    EXPECT_TRUE(w.logged("Applied layout 'Layout: 2 Columns' to 2 windows (rotation 0)."));

    w.apply(WindowLayout::twoHorizontal);
    EXPECT_EQ(w.frameOf(left), Rect(720, 25, 720, 875));
    EXPECT_EQ(w.frameOf(right), Rect(0, 25, 720, 875));
    EXPECT_TRUE(w.logged("Applied layout 'Layout: 2 Columns' to 2 windows (rotation 1)."));

    w.apply(WindowLayout::twoHorizontal);
    EXPECT_EQ(w.frameOf(left), Rect(0, 25, 720, 875));
    ASSERT_TRUE(w.layouts().lastLayoutState());
    EXPECT_EQ(w.layouts().lastLayoutState()->rotationIndex, 0);
    EXPECT_EQ(w.layouts().lastLayoutState()->layoutRef, LayoutReference::builtin(WindowLayout::twoHorizontal));
}

// Writes go in slot order and raises in reverse slot order. Each raise puts its window on top, so
// the one in slot 0 has to be raised last to end in front. B starts nearer the left and therefore
// holds slot 0.
TEST(LayoutApply, WritesPositionThenSizeAndRaisesSoThatSlotZeroEndsInFront) {
    LayoutWorld w;
    const uint32_t a = w.addWindow("A", Rect(800, 100, 500, 500));
    const uint32_t b = w.addWindow("B", Rect(50, 60, 500, 500));
    // Clears what adding the windows recorded; the exact comparison of the log below would
    // otherwise depend on setup.
    w.desktop.resetAXRecords();
    w.apply(WindowLayout::twoHorizontal);
    std::vector<std::pair<uint32_t, std::string>> log;
    for (const auto& e : w.desktop.axLog()) log.emplace_back(e.windowNumber, e.name);
    const std::vector<std::pair<uint32_t, std::string>> expected{{b, "AXPosition"}, {b, "AXSize"},  {a, "AXPosition"},
                                                                 {a, "AXSize"},     {a, "AXRaise"}, {b, "AXRaise"}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(w.desktop.describeWindows().front().number, b);
}

TEST(LayoutApply, RotationFollowsTheSlotOrderOverTheSlotsInUse) {
    LayoutWorld w;
    // Three windows on fourGrid: slot 3 stays empty and the windows cycle through 0 → 1 → 2 (the clockwise
    // order 0, 1, 3, 2 without 3).
    const uint32_t c = w.addWindow("C", Rect(0, 500, 300, 300));
    const uint32_t b = w.addWindow("B", Rect(800, 30, 300, 300));
    const uint32_t a = w.addWindow("A", Rect(0, 30, 300, 300));
    // Half of 875 is 437.5, so the lower row starts at 25 + 437.5 = 462.5. The starting corners of
    // A, B and C lie close to slots 0, 1 and 2, which makes the first deal unambiguous.
    const Rect s0(0, 25, 720, 437.5), s1(720, 25, 720, 437.5), s2(0, 462.5, 720, 437.5);
    w.apply(WindowLayout::fourGrid);
    EXPECT_EQ((std::vector<Rect>{w.frameOf(a), w.frameOf(b), w.frameOf(c)}), (std::vector<Rect>{s0, s1, s2}));
    w.apply(WindowLayout::fourGrid);
    EXPECT_EQ((std::vector<Rect>{w.frameOf(a), w.frameOf(b), w.frameOf(c)}), (std::vector<Rect>{s1, s2, s0}));
    w.apply(WindowLayout::fourGrid);
    EXPECT_EQ((std::vector<Rect>{w.frameOf(a), w.frameOf(b), w.frameOf(c)}), (std::vector<Rect>{s2, s0, s1}));
    w.apply(WindowLayout::fourGrid);
    EXPECT_EQ((std::vector<Rect>{w.frameOf(a), w.frameOf(b), w.frameOf(c)}), (std::vector<Rect>{s0, s1, s2}))
        << "the third rotation brings every window back";
}

// A repeat has to pass three checks together: same layout, same windows, and windows still near
// the slots they were given. Each case after the first changes one condition, and a failed check
// shows as rotation index 0 instead of 1.
TEST(LayoutApply, ARepeatNeedsTheSameLayoutTheSameWindowsAndWindowsStillInPlace) {
    struct Case {
        const char* name;
        double moveBy;     // how far the first window moves between the two calls
        bool otherLayout;  // another layout applied in between
        bool newWindows;   // new windows come to the front in between
        bool repeat;
    };
    for (const Case& c :
         {Case{"untouched", 0, false, false, true}, Case{"moved by t", 120, false, false, true},
          Case{"moved beyond t", 121, false, false, false}, Case{"another layout in between", 0, true, false, false},
          Case{"other windows in front", 0, false, true, false}}) {
        SCOPED_TRACE(c.name);
        LayoutWorld w;
        // With outer gap 20 and inner gap 10 the left half becomes x = 20, y = 25 + 20 = 45, width
        // 720 − 20 − 5 = 695 and height 875 − 40 = 835. The shorter side of 695 puts the tolerance
        // t at its upper bound of 120.
        w.settings.gaps = {true, 10, 20};
        w.addWindow("B", Rect(800, 100, 500, 500));
        const uint32_t a = w.addWindow("A", Rect(50, 60, 500, 500));
        w.apply(WindowLayout::twoHorizontal);
        ASSERT_EQ(w.frameOf(a), Rect(20, 45, 695, 835));
        // Only x changes, so the distance from the slot is exactly moveBy. 120 still counts as in
        // place and 121 does not: the bound is inclusive.
        if (c.moveBy != 0) w.desktop.userMoveWindow(a, Point{20 + c.moveBy, 45});
        if (c.otherLayout) w.apply(WindowLayout::twoVertical);
        if (c.newWindows) {
            // C and D are focused so that they come in front of A and B. Two slots take two
            // windows, so the set of windows differs from the remembered one although A and B have
            // not moved.
            w.focus(w.addWindow("C", Rect(100, 100, 300, 300)));
            w.focus(w.addWindow("D", Rect(900, 100, 300, 300)));
        }
        w.loop.runUntilIdle();
        w.apply(WindowLayout::twoHorizontal);
        EXPECT_EQ(w.layouts().lastLayoutState()->rotationIndex, c.repeat ? 1 : 0);
    }
}

// A shorter side of 200 gives 60, a factor of 0.3. At that factor 100 gives 30, which is raised to
// the lower bound of 40, and 695 gives 208.5, which is cut to the upper bound of 120.
TEST(LayoutApply, RepeatToleranceIsAThirdOfTheSlotsShorterSideWithinBounds) {
    EXPECT_EQ(LayoutManager::repeatTolerance(Rect(0, 0, 695, 835)), 120);
    EXPECT_EQ(LayoutManager::repeatTolerance(Rect(0, 0, 100, 100)), 40);
    EXPECT_EQ(LayoutManager::repeatTolerance(Rect(0, 0, 300, 200)), 60);
}

// Each column is 480 wide before gaps. The outer two lose 20 at the screen edge and 5 at the inner
// edge, leaving 455; the middle one loses 5 on both sides, leaving 470. Neighbours thus end up 10
// apart, as in 20 + 455 = 475 and 485.
TEST(LayoutApply, GapsTakeTheOuterGapAtScreenEdgesAndHalfTheInnerGapBetweenSlots) {
    LayoutWorld w;
    w.settings.gaps = {true, 10, 20};
    const auto ids = w.addApp("Three", {Rect(0, 30, 300, 300), Rect(500, 30, 300, 300), Rect(1000, 30, 300, 300)});
    w.apply(WindowLayout::threeColumns);
    EXPECT_EQ(w.frameOf(ids[0]), Rect(20, 45, 455, 835));
    EXPECT_EQ(w.frameOf(ids[1]), Rect(485, 45, 470, 835));
    EXPECT_EQ(w.frameOf(ids[2]), Rect(965, 45, 455, 835));

    // Gaps switched off leave the frames whole.
    w.settings.gaps.enabled = false;
    w.apply(WindowLayout::threeColumns);
    // Reads the frame by slot, not by window, so the check holds whether or not this second call
    // rotates the windows.
    EXPECT_EQ(w.layouts().lastLayoutState()->slotFrames[0], Rect(0, 25, 480, 875));
}

// The slots would come out as 720 − 436.5 − 218.25 = 65.25 wide and 875 − 873 = 2 high, and both
// sides are raised to 100. The second slot starts at 720 + 218.25, half the held inner gap past
// the middle. Holding the gaps below half the shorter side keeps the origins on the screen.
TEST(LayoutApply, HugeStoredGapsAreHeldBelowHalfTheScreen) {
    LayoutWorld w;
    w.settings.gaps = {true, 5000, 5000};
    const auto ids = w.addApp("Two", {Rect(0, 30, 300, 300), Rect(900, 30, 300, 300)});
    w.apply(WindowLayout::twoHorizontal);
    // Both gaps are held at 875 / 2 − 1 = 436.5 (half of it between the slots); the slots are then too
    // narrow and keep the minimum of 100.
    EXPECT_EQ(w.frameOf(ids[0]), Rect(436.5, 461.5, 100, 100));
    EXPECT_EQ(w.frameOf(ids[1]), Rect(720 + 218.25, 461.5, 100, 100));
    for (const uint32_t id : ids) EXPECT_TRUE(kManagerVisible.contains(w.frameOf(id))) << describe(w.frameOf(id));
}

TEST(LayoutApply, BrokenStoredSlotsPlaceWindowsOnTheScreen) {
    LayoutWorld w;
    // The first slot has an x far outside the range of fractions and the second has no size at
    // all. Loading keeps the layout all the same, so the geometry has to be brought into range by
    // the time windows are placed.
    const std::string stored = R"([{"id": "3F2504E0-4F89-41D3-9A0C-0305E82C3301", "name": "Broken",
        "slots": [[[1.4e303, 0], [0.5, 1]], [[0, 0], [0, 0]]], "isFavorite": false,
        "createdAt": 1, "updatedAt": 1}])";
    w.defaults.set(CustomLayoutStore::kDefaultsKey, Data(stored.begin(), stored.end()));
    // The stored data is written after the world was built, so the store has to be told to read
    // it.
    w.store.load();
    ASSERT_EQ(w.store.all().size(), 1u);
    const auto ids = w.addApp("Two", {Rect(0, 30, 300, 300), Rect(900, 30, 300, 300)});
    w.apply(LayoutReference::custom(w.store.all().front().id));
    for (const uint32_t id : ids) {
        const Rect f = w.frameOf(id);
        // On the screen, give or take the rounding of fractions of its width.
        EXPECT_GE(f.minX(), kManagerVisible.minX() - 1e-6) << describe(f);
        EXPECT_GE(f.minY(), kManagerVisible.minY() - 1e-6) << describe(f);
        EXPECT_LE(f.maxX(), kManagerVisible.maxX() + 1e-6) << describe(f);
        EXPECT_LE(f.maxY(), kManagerVisible.maxY() + 1e-6) << describe(f);
        EXPECT_GE(f.width(), 1);
        EXPECT_GE(f.height(), 1);
    }
}

// The arguments are slot, whole frame, inner gap and outer gap. The minimum for a side is the
// smaller of 100 and the slot's own side, so a gap never makes a narrow slot wider than it was.
// The origin keeps its inset even when the size is raised: the 90 pt slot ends at 510, past its
// own edge at 490.
TEST(LayoutApply, AGappedSideStaysAtLeast100UnlessTheSlotIsSmaller) {
    const Rect F(0, 0, 1000, 1000);
    // A 120 pt slot between two others with inner gap 40: 80 is raised to 100.
    EXPECT_EQ(LayoutManager::gappedFrame(Rect(400, 0, 120, 1000), F, 40, 0), Rect(420, 0, 100, 1000));
    // A 90 pt slot stays 90.
    EXPECT_EQ(LayoutManager::gappedFrame(Rect(400, 0, 90, 1000), F, 40, 0), Rect(420, 0, 90, 1000));
    // Insets larger than the slot floor at zero before the minimum applies.
    EXPECT_EQ(LayoutManager::gappedFrame(Rect(400, 0, 30, 1000), F, 80, 0), Rect(440, 0, 30, 1000));
    // An edge within 0.5 pt of the frame's edge takes the outer gap.
    EXPECT_EQ(LayoutManager::gappedFrame(Rect(0.5, 0, 500, 1000), F, 10, 20), Rect(20.5, 20, 475, 960));
    // At 0.6 the left edge counts as an inner edge: x = 0.6 + 5 and width 500 − 5 − 5 = 490. At
    // 0.5 it took the outer gap, giving 500 − 20 − 5 = 475. Top and bottom touch the frame in both
    // cases and lose 20 each.
    EXPECT_EQ(LayoutManager::gappedFrame(Rect(0.6, 0, 500, 1000), F, 10, 20), Rect(5.6, 20, 490, 960));
}

// Five columns on a width of 1080 would be 216 pt each, so the layout turns into rows of 1895 / 5
// = 379 pt.
TEST(LayoutApply, AFewColumnsOnAPortraitScreenTurnIntoRows) {
    LayoutWorld w;
    w.portrait();
    w.loop.runUntilIdle();
    std::vector<Rect> frames;
    // The windows are stacked in the order of the rows they should take. The one at y = 940 is
    // nearer to the row at 783 than to its own at 1162, but that row goes to the window at 640,
    // which is nearer still.
    for (int i = 0; i < 5; ++i) frames.push_back(Rect(10, 40 + 300.0 * i, 800, 250));
    const auto ids = w.addApp("Five", frames);
    w.apply(WindowLayout::fiveColumns);
    for (int i = 0; i < 5; ++i) {
        // The fourth row starts at 0.6000000000000001 of the height, a hair below 3 × 379.
        const Rect f = w.frameOf(ids[i]);
        EXPECT_EQ(f.size, (Size{1080, 379})) << i;
        EXPECT_EQ(f.origin.x, 0) << i;
        EXPECT_NEAR(f.origin.y, 25 + 379.0 * i, 1e-9) << i;
    }

    // Two columns of 540 pt are wide enough to stay columns.
    w.apply(WindowLayout::twoHorizontal);
    EXPECT_EQ(w.layouts().lastLayoutState()->slotFrames,
              (std::vector<Rect>{Rect(0, 25, 540, 1895), Rect(540, 25, 540, 1895)}));
}

// On the repeat each window moves to the next slot in the order 1, 2, 0, wrapping at the end: A
// goes from 0 to 1, B from 1 to 2 and C from 2 to 0. Stepping by slot number would give the same
// cycle, since only the starting point differs.
TEST(LayoutApply, ACustomLayoutUsesItsSlotsAndAnglesAndAMissingOneDoesNothing) {
    LayoutWorld w;
    const CustomLayout mine = customLayout({Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 0.5), Rect(0.5, 0.5, 0.5, 0.5)});
    w.store.add(mine);
    const uint32_t c = w.addWindow("C", Rect(800, 500, 300, 300));
    const uint32_t b = w.addWindow("B", Rect(800, 30, 300, 300));
    const uint32_t a = w.addWindow("A", Rect(0, 30, 300, 300));
    w.apply(LayoutReference::custom(mine.id));
    EXPECT_EQ(w.frameOf(a), Rect(0, 25, 720, 875));
    EXPECT_EQ(w.frameOf(b), Rect(720, 25, 720, 437.5));
    EXPECT_EQ(w.frameOf(c), Rect(720, 462.5, 720, 437.5));
    // The angle order of these slots is 1, 2, 0: the tall left slot comes last.
    w.apply(LayoutReference::custom(mine.id));
    EXPECT_EQ(w.frameOf(a), Rect(720, 25, 720, 437.5));
    EXPECT_EQ(w.frameOf(b), Rect(720, 462.5, 720, 437.5));
    EXPECT_EQ(w.frameOf(c), Rect(0, 25, 720, 875));

    // Both an unknown id and a layout without slots must return before touching anything. The
    // count of zero covers reads as well as writes, and the remembered state has to stay equal so
    // that a later repeat still works.
    const auto before = w.layouts().lastLayoutState();
    w.logs->clear();
    w.desktop.resetAXRecords();
    w.apply(LayoutReference::custom(Uuid::random()));
    w.store.add(customLayout({}, "Empty"));
    w.apply(LayoutReference::custom(w.store.all().back().id));
    EXPECT_EQ(w.desktop.axCounts().total(), 0);
    EXPECT_TRUE(w.windowLines().empty());
    EXPECT_EQ(w.layouts().lastLayoutState(), before);
}

TEST(LayoutApply, WithoutAScreenItTakesTheFocusedWindowsScreen) {
    LayoutWorld w;
    // The second screen's rectangle is measured from the bottom, while window frames are measured
    // from the top. An 800 pt screen beside a 900 pt one therefore starts 100 pt down, and its
    // visible area starts at 125 with a height of 775.
    w.desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1280, 800), 2)});
    w.loop.runUntilIdle();
    const uint32_t there = w.addWindow("There", Rect(1500, 100, 500, 400));
    const uint32_t here = w.addWindow("Here", Rect(100, 100, 500, 400));
    // Here was added last, so There has to be focused explicitly for its screen to be chosen. Only
    // windows on that screen are dealt, so the second slot stays empty and Here is not moved.
    w.focus(there);
    w.layouts().apply(LayoutReference::builtin(WindowLayout::twoHorizontal), w.windows(), nullptr);
    EXPECT_EQ(w.frameOf(there), Rect(1440, 125, 640, 775));
    EXPECT_EQ(w.frameOf(here), Rect(100, 100, 500, 400));

    // No frontmost application: nothing happens but the log line.
    LayoutWorld empty;
    empty.layouts().apply(LayoutReference::builtin(WindowLayout::twoHorizontal), empty.windows(), nullptr);
    empty.layouts().apply(LayoutReference::automatic(), empty.windows(), nullptr);
    EXPECT_TRUE(empty.logged("Layout skipped — no focused window."));
    EXPECT_TRUE(empty.logged("Auto layout skipped — no focused window."));
}

// A minimized window is no candidate. With nothing to place, the call returns without replacing
// the remembered layout and, for a named layout, without a log line; the automatic one does log
// why it stopped.
TEST(LayoutApply, NoCandidateLeavesTheMemoryAlone) {
    LayoutWorld w;
    const uint32_t a = w.addWindow("A", Rect(0, 30, 300, 300));
    w.apply(WindowLayout::twoHorizontal);
    const auto before = w.layouts().lastLayoutState();
    w.desktop.setMinimized(a, true);
    w.loop.runUntilIdle();
    w.logs->clear();
    w.apply(WindowLayout::threeColumns);
    EXPECT_EQ(w.layouts().lastLayoutState(), before);
    EXPECT_TRUE(w.windowLines().empty());
    w.apply(LayoutReference::automatic());
    EXPECT_TRUE(w.logged("Auto layout: no visible windows on active screen."));
}

// The aspect is width divided by height. Pairs such as 0.79 and 0.8, or 1.6 and 1440 / 875 (about
// 1.646), sit on either side of a switch between layouts. Counts without a layout of their own
// size fall back to a smaller one: 7 windows get six slots, so not all of them are placed.
TEST(LayoutApply, AutomaticChoiceByWindowCountAndAspect) {
    using L = WindowLayout;
    struct Case {
        size_t windows;
        double aspect;
        AutoLayoutChoice choice;
    };
    for (const Case& c :
         {Case{0, 1.5, AutoLayoutChoice::none()}, Case{1, 0.5, AutoLayoutChoice::single()},
          Case{2, 0.79, AutoLayoutChoice::of(L::twoVertical)}, Case{2, 0.8, AutoLayoutChoice::of(L::twoHorizontal)},
          Case{3, 0.57, AutoLayoutChoice::of(L::threeRows)}, Case{3, 1.6, AutoLayoutChoice::of(L::threeLeftWide)},
          Case{3, 1440.0 / 875, AutoLayoutChoice::of(L::threeColumns)}, Case{4, 1.5, AutoLayoutChoice::of(L::fourGrid)},
          Case{4, 1.61, AutoLayoutChoice::of(L::fourColumns)}, Case{5, 0.7, AutoLayoutChoice::of(L::fiveRows)},
          Case{5, 1.2, AutoLayoutChoice::of(L::fiveColumns)}, Case{6, 0.7, AutoLayoutChoice::of(L::sixGridVertical)},
          Case{6, 2.0, AutoLayoutChoice::of(L::sixGrid)}, Case{7, 0.7, AutoLayoutChoice::of(L::sixGridVertical)},
          Case{12, 1.0, AutoLayoutChoice::of(L::sixGrid)}, Case{9, 1.7, AutoLayoutChoice::of(L::nineGrid)}}) {
        EXPECT_EQ(LayoutManager::autoLayoutChoice(c.windows, c.aspect), c.choice) << c.windows << " @ " << c.aspect;
    }
}

TEST(LayoutApply, AutomaticRemembersTheLayoutItChoseSoASecondCallRotates) {
    LayoutWorld w;
    // The default screen's aspect of about 1.646 would choose four columns; 1.5 gives the grid.
    w.desktop.setScreens({sim::makeScreen(Rect(0, 0, 1500, 1025), 1)});  // visible 1500 × 1000: aspect 1.5
    w.loop.runUntilIdle();
    w.addApp("Four",
             {Rect(0, 30, 300, 300), Rect(800, 30, 300, 300), Rect(0, 600, 300, 300), Rect(800, 600, 300, 300)});
    w.apply(LayoutReference::automatic());
    ASSERT_TRUE(w.layouts().lastLayoutState());
    // The memory holds the concrete grid, not the automatic reference. The second automatic call
    // resolves to the same grid, matches it and rotates.
    EXPECT_EQ(w.layouts().lastLayoutState()->layoutRef, LayoutReference::builtin(WindowLayout::fourGrid));
    EXPECT_EQ(w.layouts().lastLayoutState()->rotationIndex, 0);
    w.apply(LayoutReference::automatic());
    EXPECT_EQ(w.layouts().lastLayoutState()->rotationIndex, 1);
}

// A single window gets 80 % of each side, centred: 1440 × 0.8 = 1152 and 875 × 0.8 = 700, with x =
// 288 / 2 = 144 and y = 25 + 175 / 2 = 112.5. This placement is no layout, so the earlier
// two-column state is dropped and cannot be taken for a repeat later.
TEST(LayoutApply, AutomaticAlmostMaximizesTheOnlyWindowAndForgetsTheLastLayout) {
    LayoutWorld w;
    const uint32_t a = w.addWindow("A", Rect(0, 30, 300, 300));
    w.apply(WindowLayout::twoHorizontal);
    ASSERT_TRUE(w.layouts().lastLayoutState());
    w.desktop.resetAXRecords();
    w.apply(LayoutReference::automatic());
    EXPECT_EQ(w.frameOf(a), Rect(144, 112.5, 1152, 700));
    EXPECT_FALSE(w.layouts().lastLayoutState());
    EXPECT_EQ(w.desktop.axCounts().actions.at(ax::kActionRaise), 1);
    EXPECT_TRUE(w.logged("Auto layout applied almostMaximize to topmost window."));
    EXPECT_EQ(w.windows().memory().history({w.desktop.window(a)->pid, a}).recent, Rect(144, 112.5, 1152, 700));
}

// The history is keyed by process and window number together. Its recent frame is the one the
// layout gave, not the frame the window had before.
TEST(LayoutApply, EveryPlacedWindowIsRecordedForRestoring) {
    LayoutWorld w;
    const uint32_t a = w.addWindow("A", Rect(0, 30, 300, 300));
    const int32_t pid = w.desktop.window(a)->pid;
    w.apply(WindowLayout::twoHorizontal);
    const auto history = w.windows().memory().history({pid, a});
    EXPECT_EQ(history.recent, Rect(0, 25, 720, 875));
}

TEST(LayoutApply, ATabGroupMovesAsOneCandidate) {
    LayoutWorld w;
    const auto members =
        w.addApp("Tabs", {Rect(100, 128, 600, 400), Rect(100, 128, 600, 400), Rect(100, 128, 600, 400)});
    const uint32_t loose = w.addWindow("Loose", Rect(800, 100, 400, 300));
    const int32_t pid = w.desktop.window(members[0])->pid;
    const Uuid group = Uuid::random();
    // The group's frame starts 28 pt above its members' windows and is 28 pt taller, so it differs
    // from any member's own frame.
    Rect groupFrame(100, 100, 600, 428);
    std::vector<std::pair<uint32_t, Rect>> placed;
    auto& hooks = w.layouts().tabGroups;
    // Any member resolves to the same group and the same representative window. That is how three
    // windows collapse into one candidate.
    hooks.groupOfWindow =
        [&](const WindowManager::WindowIdentifier& id) -> std::optional<LayoutManager::TabGroupHooks::Group> {
        if (id.pid != pid) return std::nullopt;
        return LayoutManager::TabGroupHooks::Group{group, WindowManager::WindowIdentifier{pid, members[0]}, groupFrame};
    };
    // Returning true means the group has been placed through the hook; false leaves the window to
    // the ordinary write, as for Loose. Updating groupFrame makes later queries report the new
    // place. The lambdas capture locals by reference, so those must stay alive while layouts are
    // applied.
    hooks.placeGroup = [&](const WindowManager::WindowIdentifier& id, const Rect& frame) {
        if (id.pid != pid) return false;
        placed.emplace_back(id.windowID, frame);
        groupFrame = frame;
        return true;
    };
    w.apply(WindowLayout::twoHorizontal);
    EXPECT_EQ(placed, (std::vector<std::pair<uint32_t, Rect>>{{members[0], Rect(0, 25, 720, 875)}}));
    EXPECT_EQ(w.frameOf(loose), Rect(720, 25, 720, 875));
    // Two ids, not four: only the representative stands for the group when a later call compares
    // window sets.
    EXPECT_EQ(w.layouts().lastLayoutState()->windowIDSet, (std::set<uint32_t>{members[0], loose}));
}

// The state stores the frame each slot was meant to have, not what the window really took. B's
// centre stays at (900, 200) while its slot's is (1080, 462.5), far beyond the tolerance of 120,
// so the second call is no repeat and A keeps slot 0.
TEST(LayoutApply, ARefusedWriteStillCountsAsMeantSoTheNextCallDealsAfresh) {
    LayoutWorld w;
    const uint32_t b = w.addWindow("B", Rect(800, 100, 200, 200));
    const uint32_t a = w.addWindow("A", Rect(50, 60, 500, 500));
    w.desktop.windowFaults(b).refusedWrites[ax::kPosition] = ax::kFailure;
    w.desktop.windowFaults(b).refusedWrites[ax::kSize] = ax::kFailure;
    w.apply(WindowLayout::twoHorizontal);
    EXPECT_EQ(w.frameOf(b), Rect(800, 100, 200, 200));
    EXPECT_EQ(w.layouts().lastLayoutState()->slotFrames[1], Rect(720, 25, 720, 875));
    w.apply(WindowLayout::twoHorizontal);
    EXPECT_EQ(w.layouts().lastLayoutState()->rotationIndex, 0) << "B is far from its slot: a fresh deal";
    EXPECT_EQ(w.frameOf(a), Rect(0, 25, 720, 875));
}

// The in-place check compares centres and ignores size. A window that cannot shrink to its slot
// would otherwise never count as in place, and its layout would never rotate.
TEST(LayoutApply, AWindowThatKeepsItsLargerSizeStillCountsWhenItsCentreStaysNear) {
    LayoutWorld w;
    sim::AppSpec app;
    app.bundleIdentifier = "com.example.big";
    app.name = "Big";
    sim::WindowSpec big = windowSpec("Big", Rect(0, 30, 800, 800));
    big.minSize = Size{760, 875};
    app.windows = {big};
    w.desktop.addApp(app);
    w.addWindow("Other", Rect(900, 30, 300, 300));
    w.loop.runUntilIdle();
    w.apply(WindowLayout::twoHorizontal);
    // Big sits at (0, 25) with 760 × 875: its centre is 20 pt right of its slot's, within t = 120.
    w.apply(WindowLayout::twoHorizontal);
    EXPECT_EQ(w.layouts().lastLayoutState()->rotationIndex, 1);
}

// The preview of a layout shows, slot by slot, the application that applying it would put there: after
// any number of applications, including the rotated placement of a repeat.
TEST(LayoutPreview, EqualsADryRunOfTheApply) {
    // Three windows leave one slot of the four-grid and six of the nine-grid empty, while the
    // automatic choice here is three columns. Both the filled and the empty branch below are
    // therefore reached.
    for (const LayoutReference& reference :
         {LayoutReference::builtin(WindowLayout::fourGrid), LayoutReference::builtin(WindowLayout::threeRowsTopWide),
          LayoutReference::builtin(WindowLayout::nineGrid), LayoutReference::automatic()}) {
        LayoutWorld w;
        SCOPED_TRACE(reference.displayName(w.store));
        std::map<uint32_t, std::string> bundleOf;
        const char* names[] = {"Notes", "Mail", "Terminal"};
        const Rect frames[] = {Rect(900, 500, 300, 300), Rect(40, 40, 300, 300), Rect(700, 60, 300, 300)};
        for (int i = 0; i < 3; ++i) {
            const uint32_t id = w.addWindow(names[i], frames[i]);
            bundleOf[id] = std::string("com.example.") + names[i];
        }
        // Four rounds cover the first deal, two rotations and the return to the start.
        for (int round = 0; round < 4; ++round) {
            w.desktop.resetAXRecords();
            // The preview has to be taken before the apply, because it predicts the next call from
            // the current memory. Reads are allowed; writes and actions are not.
            const auto preview = w.layouts().previewAssignments({reference}, w.screen());
            EXPECT_EQ(w.desktop.axCounts().writes.size(), 0u);
            EXPECT_EQ(w.desktop.axCounts().actions.size(), 0u);
            ASSERT_EQ(preview.size(), 1u);
            w.apply(reference);
            const auto& state = *w.layouts().lastLayoutState();
            // The state lists only the slots that received a window, while the preview lists all
            // slots of the layout, so it may be longer.
            ASSERT_GE(preview[0].size(), state.slotWindowIDs.size());
            for (size_t i = 0; i < preview[0].size(); ++i) {
                if (i < state.slotWindowIDs.size()) {
                    EXPECT_EQ(preview[0][i].bundleID, bundleOf[state.slotWindowIDs[i]]) << "slot " << i;
                    EXPECT_TRUE(preview[0][i].appIcon.has_value());
                    // The applied frame only has to lie inside the previewed slot; the two need
                    // not be equal.
                    EXPECT_TRUE(preview[0][i].slotFrame.contains(state.slotFrames[i])) << "slot " << i;
                } else {
                    EXPECT_FALSE(preview[0][i].bundleID) << "an empty slot shows no application";
                    EXPECT_FALSE(preview[0][i].appIcon);
                }
            }
        }
    }
}

// The cost depends on the windows, not on the number of references: one window list for each of
// the two applications, then one number query and one combined read for each window, 2 + 2 × 2 = 6
// calls. Collecting anew for each of the nine references would take 54.
TEST(LayoutPreview, ComesFromOneCollectionForAllReferences) {
    LayoutWorld w;
    w.addWindow("Notes", Rect(100, 100, 300, 300));
    w.addWindow("Mail", Rect(500, 100, 300, 300));
    std::vector<LayoutReference> nine;
    for (size_t i = 0; i < 8; ++i) nine.push_back(LayoutReference::builtin(allWindowLayouts()[i]));
    nine.push_back(LayoutReference::automatic());
    w.desktop.resetAXRecords();
    const auto preview = w.layouts().previewAssignments(nine, w.screen());
    const sim::AXCallCounts& c = w.desktop.axCounts();
    EXPECT_EQ(c.reads.at(ax::kWindows), 2);
    EXPECT_EQ(c.windowNumberQueries, 2);
    EXPECT_EQ(c.multipleReads, 2);
    EXPECT_EQ(c.total(), 2 + 2 * 2);
    ASSERT_EQ(preview.size(), 9u);
    EXPECT_EQ(preview[8].size(), 2u) << "auto with two windows is two columns";
}

// Without windows the automatic entry is an empty list. With one window it shows a single slot
// with the same 80 % frame that applying it gives, and the icon carries the application's colour
// and first letter.
TEST(LayoutPreview, AutomaticShowsTheAlmostMaximizedWindowOrNothing) {
    LayoutWorld w;
    EXPECT_TRUE(w.layouts().previewAssignments({LayoutReference::automatic()}, w.screen())[0].empty());
    w.addApp("Notes", {Rect(100, 100, 300, 300)}, 0xFFF2C94C);
    const auto preview = w.layouts().previewAssignments({LayoutReference::automatic()}, w.screen());
    ASSERT_EQ(preview[0].size(), 1u);
    EXPECT_EQ(preview[0][0].slotFrame, Rect(144, 112.5, 1152, 700));
    ASSERT_TRUE(preview[0][0].appIcon);
    EXPECT_EQ(preview[0][0].appIcon->color, 0xFFF2C94Cu);
    EXPECT_EQ(preview[0][0].appIcon->initial, "N");
    EXPECT_EQ(preview[0][0].bundleID, "com.example.Notes");
}

// The result has one list per reference, in the same order, so a missing layout leaves an empty
// list at its index and does not shift the others. Two columns still give two entries with one
// window. A null screen also gives an empty list for the reference, not an empty result.
TEST(LayoutPreview, AMissingCustomLayoutOrNoScreenGivesEmptyLists) {
    LayoutWorld w;
    w.addWindow("Notes", Rect(100, 100, 300, 300));
    const auto preview = w.layouts().previewAssignments(
        {LayoutReference::custom(Uuid::random()), LayoutReference::builtin(WindowLayout::twoHorizontal)}, w.screen());
    EXPECT_TRUE(preview[0].empty());
    EXPECT_EQ(preview[1].size(), 2u);
    EXPECT_TRUE(w.layouts().previewAssignments({LayoutReference::automatic()}, nullptr)[0].empty());
}

}  // namespace
}  // namespace qv
