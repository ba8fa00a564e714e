// The slot canvas: undo and redo of whole lists, reordering and deletion, the percent grid, the info
// text, drawing with trimming against existing slots, moving with guides and collision refusal, resizing
// that never mirrors, the keys (Tab through the slots, the Menu key for a slot's menu), the context menu and
// the flash on the virtual clock.

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "layouts/slot_canvas.h"
#include "platform/input.h"
#include "platform/keyboard_layout.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv {
namespace {

using Handle = SlotCanvas::ResizeHandle;
using Kind = SlotCanvas::DragMode::Kind;

class SlotCanvasTest : public ::testing::Test {
protected:
    SlotCanvasTest() : canvas(loop) {
        canvas.setBounds(Rect(0, 0, 1000, 800));
        canvas.onSlotsChanged = [this](const std::vector<Rect>& list) { reported.push_back(list); };
        canvas.onCollisionFlash = [this](int64_t i) { flashes.push_back(i); };
    }

    // Presses at `from`, drags in a few steps to `to` and releases there.
    void drag(Point from, Point to, int steps = 4) {
        canvas.mouseDown(from);
        for (int i = 1; i <= steps; ++i)
            canvas.mouseDragged({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        canvas.mouseUp(to);
    }

    sim::VirtualRunLoop loop;
    SlotCanvas canvas;
    std::vector<std::vector<Rect>> reported;
    std::vector<int64_t> flashes;
};

TEST_F(SlotCanvasTest, UndoKeepsAtMostOneHundredListsAndAPushEmptiesRedo) {
    for (int i = 0; i < 101; ++i) {
        canvas.setSlots({Rect(i, 0, 10, 10)});
        canvas.pushUndo();
    }
    ASSERT_EQ(canvas.undoStack().size(), 100u);
    EXPECT_EQ(canvas.undoStack().front(), std::vector<Rect>{Rect(1, 0, 10, 10)}) << "the oldest entry went";

    canvas.setSlots({Rect(500, 0, 10, 10)});
    canvas.setSelectedIndex(0);
    reported.clear();
    ASSERT_TRUE(canvas.undo());
    EXPECT_EQ(canvas.slots(), std::vector<Rect>{Rect(100, 0, 10, 10)});
    EXPECT_FALSE(canvas.selectedIndex().has_value());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported.back(), canvas.slots());
    ASSERT_TRUE(canvas.redo());
    EXPECT_EQ(canvas.slots(), std::vector<Rect>{Rect(500, 0, 10, 10)});
    EXPECT_EQ(canvas.undoStack().size() + canvas.redoStack().size(), 100u);

    ASSERT_TRUE(canvas.undo());
    canvas.pushUndo();
    EXPECT_TRUE(canvas.redoStack().empty());
    EXPECT_FALSE(canvas.redo()) << "nothing to redo after a push";
}

TEST_F(SlotCanvasTest, ReorderingClampsAndIgnoresMovesThatChangeNothing) {
    const std::vector<Rect> three = {Rect(0, 0, 100, 100), Rect(200, 0, 100, 100), Rect(400, 0, 100, 100)};
    struct Case {
        int64_t selected;
        bool absolute;
        int64_t value;
        std::vector<int> order;  // the original indices afterwards
        int64_t selection;
    };
    const Case cases[] = {
        {0, false, -1, {0, 1, 2}, 0}, {2, false, +1, {0, 1, 2}, 2}, {1, true, 1, {0, 1, 2}, 1},
        {0, true, 99, {1, 2, 0}, 2},  {2, true, -5, {2, 0, 1}, 0},  {1, false, -3, {1, 0, 2}, 0},
        {0, false, +1, {1, 0, 2}, 1},
    };
    for (const Case& c : cases) {
        SlotCanvas fresh(loop);
        fresh.setBounds(canvas.bounds());
        fresh.setSlots(three);
        fresh.setSelectedIndex(c.selected);
        if (c.absolute) fresh.moveSelectedSlotTo(c.value);
        else fresh.moveSelectedSlot(c.value);
        std::vector<Rect> expected;
        for (int i : c.order) expected.push_back(three[static_cast<size_t>(i)]);
        EXPECT_EQ(fresh.slots(), expected) << "from " << c.selected << " by " << c.value;
        EXPECT_EQ(fresh.selectedIndex(), c.selection);
        const bool changed = expected != three;
        EXPECT_EQ(fresh.undoStack().size(), changed ? 1u : 0u) << "no undo entry for a move that changes nothing";
    }
}

TEST_F(SlotCanvasTest, DeletingTheOnlySlotLeavesAnEmptyListWithOneUndoEntry) {
    canvas.setSlots({Rect(0, 0, 100, 100)});
    reported.clear();
    canvas.deleteSelectedSlot();
    EXPECT_EQ(canvas.slots().size(), 1u) << "nothing is selected";
    EXPECT_TRUE(reported.empty());
    canvas.setSelectedIndex(0);
    canvas.deleteSelectedSlot();
    EXPECT_TRUE(canvas.slots().empty());
    EXPECT_FALSE(canvas.selectedIndex().has_value());
    EXPECT_EQ(canvas.undoStack().size(), 1u);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported.front().empty());
}

TEST_F(SlotCanvasTest, SnapsToWholePercentsRoundingHalvesAwayFromZero) {
    // Bounds 1000 wide: one percent is 10 points.
    const Rect thin = canvas.snapToGrid(Rect(100, 0, 4, 80), false);
    EXPECT_DOUBLE_EQ(thin.width(), 0);
    EXPECT_DOUBLE_EQ(canvas.snapToGrid(Rect(100, 0, 4, 80), true).width(), 10);
    EXPECT_DOUBLE_EQ(canvas.snapToGrid(Rect(15, 0, 100, 80), false).minX(), 20);
    EXPECT_DOUBLE_EQ(canvas.snapToGrid(Rect(-15, 0, 100, 80), false).minX(), -20);

    SlotCanvas empty(loop);
    EXPECT_EQ(empty.snapToGrid(Rect(3, 3, 7, 7), true), Rect(3, 3, 7, 7)) << "no grid without bounds";
    EXPECT_EQ(empty.infoText(Rect(3, 3, 7, 7)), "");
}

TEST_F(SlotCanvasTest, InfoTextGivesSizeThenPositionFromTheTopLeft) {
    EXPECT_EQ(canvas.infoText(Rect(0, 0, 500, 800)), "50% \u00D7 100%  @ 0%, 0%");
    // A slot in the lower right quarter: 50 % across, 50 % down from the top.
    EXPECT_EQ(canvas.infoText(Rect(500, 0, 500, 400)), "50% \u00D7 50%  @ 50%, 50%");
}

TEST_F(SlotCanvasTest, DrawingAddsASnappedSlotOnlyAfterTheDragThreshold) {
    drag({100, 100}, {103, 100}, 1);
    EXPECT_TRUE(canvas.slots().empty()) << "3 points is a click";
    EXPECT_EQ(canvas.dragMode().kind, Kind::none);

    canvas.mouseDown({100, 100});
    canvas.mouseDragged({104, 100});
    EXPECT_TRUE(canvas.hasDraggedWhileDrawing()) << "exactly 4 points counts as a drag";
    canvas.mouseDragged({303, 297});
    ASSERT_TRUE(canvas.pendingRect().has_value());
    EXPECT_EQ(*canvas.infoLabelText(), canvas.infoText(*canvas.pendingRect())) << "the label follows the pending slot";
    canvas.mouseUp({303, 297});
    ASSERT_EQ(canvas.slots().size(), 1u);
    EXPECT_EQ(canvas.slots()[0], Rect(100, 104, 200, 192))
        << "edges on whole percents (10 by 8 points), 12.5 % rounded up";
    EXPECT_EQ(canvas.selectedIndex(), 0);
    EXPECT_EQ(canvas.undoStack().size(), 1u);
    EXPECT_FALSE(canvas.hasDraggedWhileDrawing());
}

TEST_F(SlotCanvasTest, ADrawnSlotIsTrimmedToTheFreeSpace) {
    canvas.setSlots({Rect(500, 0, 500, 800)});
    // 30 % to 70 % across the full height, over the slot on the right half.
    drag({300, 799}, {700, 0});
    ASSERT_EQ(canvas.slots().size(), 2u);
    EXPECT_EQ(canvas.slots()[1], Rect(300, 0, 200, 800));

    // Inside an existing slot without touching its edges: nothing is added, nothing flashes.
    drag({600, 300}, {700, 400});
    EXPECT_EQ(canvas.slots().size(), 2u);
    EXPECT_TRUE(flashes.empty());
}

TEST_F(SlotCanvasTest, TwelveSlotsIsTheLimit) {
    std::vector<Rect> eleven;
    for (int i = 0; i < 11; ++i) eleven.push_back(Rect(i * 80, 0, 80, 100));
    canvas.setSlots(eleven);
    drag({100, 300}, {300, 500});
    ASSERT_EQ(canvas.slots().size(), 12u) << "the twelfth can be drawn";
    canvas.setSelectedIndex(0);
    drag({100, 600}, {300, 700});
    EXPECT_EQ(canvas.slots().size(), 12u);
    EXPECT_FALSE(canvas.selectedIndex().has_value()) << "the press only cleared the selection";
}

TEST_F(SlotCanvasTest, MovingSnapsToGuidesAndStopsAtACollisionWithOneFlash) {
    canvas.setSlots({Rect(0, 0, 300, 400), Rect(600, 0, 200, 400)});
    // Grab the right slot in its middle and move it left so its left edge comes 5 points from 300.
    canvas.mouseDown({700, 200});
    EXPECT_EQ(canvas.dragMode().kind, Kind::moving);
    EXPECT_EQ(canvas.undoStack().size(), 1u) << "the press pushes";
    canvas.mouseDragged({405, 200});
    EXPECT_EQ(canvas.slots()[1], Rect(300, 0, 200, 400)) << "flush with the other slot";

    // Further left runs into slot 0: refused, the slot stays, one flash for the whole burst.
    canvas.mouseDragged({300, 200});
    canvas.mouseDragged({250, 200});
    EXPECT_EQ(canvas.slots()[1], Rect(300, 0, 200, 400));
    EXPECT_EQ(flashes, std::vector<int64_t>{1});
    EXPECT_TRUE(canvas.collisionFlashIndices().count(1));
    loop.advance(0.19);
    EXPECT_TRUE(canvas.collisionFlashIndices().count(1));
    loop.advance(0.02);
    EXPECT_TRUE(canvas.collisionFlashIndices().empty()) << "the flash lasts 0.2 s";
    canvas.mouseDragged({240, 200});
    EXPECT_EQ(flashes, (std::vector<int64_t>{1, 1})) << "a new refusal after the flash flashes again";
    canvas.mouseUp({240, 200});
    EXPECT_EQ(canvas.dragMode().kind, Kind::none);
}

TEST_F(SlotCanvasTest, GuidesTakeTheNearEdgeAndTheFarEdgeWinsWhenBothAreNear) {
    // Guides within 8 pt: the other slot's edges (x 0 and 300, y 0 and 400) and the canvas's edges and
    // middles (x 0, 500, 1000; y 0, 400, 800).
    canvas.setSlots({Rect(0, 0, 300, 400), Rect(600, 600, 100, 100)});
    struct Case {
        const char* what;
        Rect moved;
        Rect expected;
    } cases[] = {
        {"near edge only", Rect(304, 600, 100, 100), Rect(300, 600, 100, 100)},
        {"far edge only", Rect(410, 600, 85, 100), Rect(415, 600, 85, 100)},
        {"both near: the far edge wins", Rect(304, 600, 195, 100), Rect(305, 600, 195, 100)},
        {"neither", Rect(350, 600, 100, 100), Rect(350, 600, 100, 100)},
        {"both near on the vertical axis", Rect(600, 404, 100, 392), Rect(600, 408, 100, 392)},
    };
    for (const Case& c : cases) EXPECT_EQ(canvas.snapToGuides(c.moved, 1), c.expected) << c.what;
}

TEST_F(SlotCanvasTest, ResizingNeverMirrorsAndHandlesReachBeyondTheSlot) {
    // Right handle point: (maxX − 1.5, midY) = (498.5, 200).
    canvas.setSlots({Rect(200, 0, 300, 400)});
    canvas.setSelectedIndex(0);
    canvas.mouseDown({508.5, 200});
    EXPECT_EQ(canvas.dragMode().kind, Kind::resizing) << "10 points outside still grabs the handle";
    EXPECT_EQ(canvas.dragMode().handle, Handle::right);
    canvas.mouseUp({508.5, 200});
    canvas.mouseDown({510.6, 200});
    EXPECT_NE(canvas.dragMode().kind, Kind::resizing) << "11 points outside does not";
    canvas.mouseUp({510.6, 200});

    // The pure rule: the right edge dragged past the left keeps 40 points on the fixed left edge.
    EXPECT_EQ(SlotCanvas::resizedRect(Rect(200, 0, 300, 400), Handle::right, {50, 200}), Rect(200, 0, 40, 400));
    EXPECT_EQ(SlotCanvas::resizedRect(Rect(200, 0, 300, 400), Handle::topLeft, {900, -50}), Rect(460, 0, 40, 40));
    EXPECT_EQ(SlotCanvas::resizedRect(Rect(200, 0, 300, 30), Handle::left, {150, 0}), Rect(150, 0, 350, 40))
        << "a side handle also lifts a too-low slot to 40";

    // Through the canvas: dragging the right handle far left leaves a slot on the left edge's side.
    canvas.setSelectedIndex(0);
    canvas.mouseDown({498.5, 200});
    canvas.mouseDragged({50, 200});
    canvas.mouseUp({50, 200});
    ASSERT_EQ(canvas.slots().size(), 1u);
    EXPECT_GE(canvas.slots()[0].minX(), 190);
    EXPECT_LE(canvas.slots()[0].width(), 50);
}

TEST_F(SlotCanvasTest, ABadgePressOpensTheMenuBeforeAnyHandle) {
    canvas.setSlots({Rect(0, 0, 100, 800), Rect(100, 0, 300, 800)});
    canvas.setSelectedIndex(0);
    std::vector<Menu> menus;
    canvas.onContextMenu = [&](const Menu& m, Point) { menus.push_back(m); };
    // Slot 1's badge at (101.5 + 22, 798.5 − 22); the press also lies in slot 0's top-right handle square.
    canvas.mouseDown({110, 780});
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(canvas.selectedIndex(), 1);
    EXPECT_EQ(canvas.dragMode().kind, Kind::none);
    EXPECT_EQ(menus[0].items[0].title, "Slot 2");
}

TEST_F(SlotCanvasTest, TheContextMenuGrowsItsReorderGroupFromThreeSlots) {
    canvas.setSlots({Rect(0, 0, 100, 100), Rect(200, 0, 100, 100)});
    Menu two = canvas.contextMenu(0);
    auto titles = [](const Menu& m) {
        std::vector<std::string> out;
        for (const MenuItem& i : m.items) out.push_back(i.separator ? "-" : i.title);
        return out;
    };
    EXPECT_EQ(titles(two), (std::vector<std::string>{"Slot 1", "-", "Move Up  (\u2318[)", "Move Down  (\u2318])", "-",
                                                     "Delete Slot"}));
    EXPECT_FALSE(two.items[2].enabled);
    EXPECT_TRUE(two.items[3].enabled);

    canvas.setSlots({Rect(0, 0, 100, 100), Rect(200, 0, 100, 100), Rect(400, 0, 100, 100)});
    canvas.setSelectedIndex(2);
    Menu three = canvas.contextMenu(2);
    ASSERT_EQ(titles(three).size(), 11u);
    EXPECT_FALSE(three.items[3].enabled) << "move down on the last slot";
    EXPECT_FALSE(three.items[6].enabled) << "move to last on the last slot";
    const MenuItem& position = three.items[8];
    ASSERT_EQ(position.submenu.size(), 3u);
    EXPECT_TRUE(position.submenu[2].checked);
    EXPECT_FALSE(position.submenu[0].checked);
    position.submenu[0].action();
    EXPECT_EQ(canvas.slots()[0], Rect(400, 0, 100, 100)) << "set position 1 moved the slot to the front";
    EXPECT_EQ(canvas.selectedIndex(), 0);
    three.items.back().action();
    EXPECT_EQ(canvas.slots().size(), 2u) << "Delete Slot";
}

TEST_F(SlotCanvasTest, KeysReorderDeleteAndNudge) {
    canvas.setSlots({Rect(0, 0, 100, 80), Rect(500, 400, 100, 80)});
    EXPECT_TRUE(canvas.keyDown(SlotCanvas::kLeftArrow, ""));
    EXPECT_TRUE(canvas.keyDown(SlotCanvas::kDeleteKey, "")) << "used up even without a selection";
    EXPECT_EQ(canvas.slots().size(), 2u);
    EXPECT_FALSE(canvas.keyDown(0, "a")) << "other keys go on";

    canvas.setSelectedIndex(1);
    canvas.pushUndo();
    EXPECT_TRUE(canvas.keyDown(SlotCanvas::kRightArrow, ""));
    EXPECT_TRUE(canvas.keyDown(SlotCanvas::kUpArrow, ""));
    EXPECT_EQ(canvas.slots()[1], Rect(510, 408, 100, 80)) << "1 % of the bounds each";
    EXPECT_EQ(canvas.undoStack().size(), 1u) << "nudges push nothing";
    canvas.undo();
    EXPECT_EQ(canvas.slots()[1], Rect(500, 400, 100, 80)) << "one undo takes back all nudges";

    // At the edge the slot stays, but the list is still reported.
    canvas.setSelectedIndex(0);
    reported.clear();
    canvas.keyDown(SlotCanvas::kLeftArrow, "");
    EXPECT_EQ(canvas.slots()[0], Rect(0, 0, 100, 80));
    EXPECT_EQ(reported.size(), 1u);

    canvas.keyDown(0, "]");
    EXPECT_EQ(canvas.slots()[1], Rect(0, 0, 100, 80));
    EXPECT_EQ(canvas.selectedIndex(), 1);
    canvas.keyDown(SlotCanvas::kForwardDeleteKey, "");
    EXPECT_EQ(canvas.slots().size(), 1u);
}

// Without the pointer: N adds a slot at the first free place from the top left, selected and undoable, and
// Shift with the arrows resizes the selected slot from its bottom-left corner.
TEST_F(SlotCanvasTest, NAddsASlotWhereThereIsRoomAndShiftArrowsResizeIt) {
    EXPECT_TRUE(canvas.keyDown(0, "n"));
    ASSERT_EQ(canvas.slots().size(), 1u);
    EXPECT_EQ(canvas.slots()[0], Rect(0, 400, 250, 400)) << "a quarter wide, half high, at the top left";
    EXPECT_EQ(canvas.selectedIndex(), 0);
    EXPECT_TRUE(canvas.keyDown(0, "N"));
    ASSERT_EQ(canvas.slots().size(), 2u);
    EXPECT_EQ(canvas.slots()[1], Rect(250, 400, 250, 400)) << "beside the first";
    EXPECT_EQ(canvas.selectedIndex(), 1);
    EXPECT_FALSE(canvas.keyDown(0, "n", eventflags::kCommand)) << "with another modifier the key goes on";
    EXPECT_EQ(canvas.slots().size(), 2u);

    const std::vector<Rect> before = canvas.slots();
    const struct {
        uint16_t key;
        Rect after;
    } steps[] = {
        {SlotCanvas::kRightArrow, Rect(250, 400, 260, 400)},
        {SlotCanvas::kUpArrow, Rect(250, 400, 260, 400)},  // the top edge is at the canvas's: refused
        {SlotCanvas::kDownArrow, Rect(250, 400, 260, 392)},
        {SlotCanvas::kLeftArrow, Rect(250, 400, 250, 392)},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(canvas.keyDown(step.key, "", eventflags::kShift));
        EXPECT_EQ(canvas.slots()[1], step.after);
    }
    EXPECT_EQ(canvas.slots()[0], before[0]);
    canvas.undo();
    EXPECT_EQ(canvas.slots().size(), 1u) << "the added slot is undone";

    // Full, or no room left: nothing is added.
    canvas.setSlots({Rect(0, 0, 1000, 800)});
    EXPECT_TRUE(canvas.keyDown(0, "n"));
    EXPECT_EQ(canvas.slots().size(), 1u);
    std::vector<Rect> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(Rect(i * 50, 0, 40, 40));
    canvas.setSlots(twelve);
    EXPECT_FALSE(canvas.addSlotByKeyboard());
    EXPECT_EQ(canvas.slots().size(), 12u);
}

TEST_F(SlotCanvasTest, TabAndShiftTabGoThroughTheSlotsInOrderAndOnPastEitherEnd) {
    canvas.setSlots({Rect(0, 0, 100, 80), Rect(500, 400, 100, 80), Rect(700, 0, 100, 80)});
    struct Step {
        uint64_t flags;
        bool used;  // false: the key goes on past the slots
        std::optional<int64_t> selected;
    };
    const Step steps[] = {
        {0, true, 0},
        {0, true, 1},
        {0, true, 2},
        {0, false, std::nullopt},       // past the last
        {eventflags::kShift, true, 2},  // back in at the last
        {eventflags::kShift, true, 1},
        {eventflags::kShift, true, 0},
        {eventflags::kShift, false, std::nullopt},  // past the first
        {0, true, 0},
        {eventflags::kShift | eventflags::kAlphaShift, false, std::nullopt},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(canvas.keyDown(SlotCanvas::kTabKey, "", steps[i].flags), steps[i].used) << "step " << i;
        EXPECT_EQ(canvas.selectedIndex(), steps[i].selected) << "step " << i;
    }
    // With Control or Command, Tab is not the canvas's; nothing else changes.
    canvas.setSelectedIndex(1);
    EXPECT_FALSE(canvas.keyDown(SlotCanvas::kTabKey, "", eventflags::kControl));
    EXPECT_FALSE(canvas.keyDown(SlotCanvas::kTabKey, "", eventflags::kCommand));
    EXPECT_EQ(canvas.selectedIndex(), 1);
    // The slot reached takes the keys: it moves by the arrows.
    EXPECT_TRUE(canvas.keyDown(SlotCanvas::kTabKey, ""));
    EXPECT_TRUE(canvas.keyDown(SlotCanvas::kUpArrow, ""));
    EXPECT_EQ(canvas.slots()[2], Rect(700, 8, 100, 80));
    // Without slots there is nothing to go through.
    canvas.setSlots({});
    EXPECT_FALSE(canvas.keyDown(SlotCanvas::kTabKey, ""));
    EXPECT_EQ(canvas.validSelection(), std::nullopt);
}

TEST_F(SlotCanvasTest, TheMenuKeyOrShiftF10OpensTheSelectedSlotsMenuAtItsBadge) {
    canvas.setSlots({Rect(0, 0, 100, 100), Rect(200, 0, 300, 400)});
    std::vector<std::pair<Menu, Rect>> opened;
    int byPointer = 0;
    canvas.onKeyboardContextMenu = [&](const Menu& m, const Rect& badge) { opened.emplace_back(m, badge); };
    canvas.onContextMenu = [&](const Menu&, Point) { ++byPointer; };
    EXPECT_FALSE(canvas.keyDown(keycodes::kContextMenu, "")) << "no slot selected: the key goes on";
    EXPECT_TRUE(opened.empty());
    canvas.setSelectedIndex(1);
    struct Case {
        uint16_t key;
        uint64_t flags;
        bool opens;
    };
    const Case cases[] = {{keycodes::kContextMenu, 0, true},
                          {keycodes::kF10, eventflags::kShift, true},
                          {keycodes::kF10, 0, false},
                          {keycodes::kContextMenu, eventflags::kCommand, false}};
    for (const Case& c : cases) {
        opened.clear();
        canvas.keyDown(c.key, "", c.flags);
        ASSERT_EQ(opened.size(), c.opens ? 1u : 0u) << c.key << " " << c.flags;
        if (!c.opens) continue;
        EXPECT_EQ(opened[0].first.items[0].title, "Slot 2");
        // The badge's square, centred where the badge is drawn.
        const Point badge = canvas.badgeCenter(1);
        EXPECT_EQ(opened[0].second, Rect(badge.x - 14, badge.y - 14, 28, 28));
        EXPECT_TRUE(canvas.slots()[1].contains(badge));
    }
    EXPECT_EQ(byPointer, 0);
    EXPECT_EQ(canvas.selectedIndex(), 1) << "the slot stays selected";
}

// Delete, Forward Delete or Undo in mid-drag took the slot from under the gesture, whose next step then
// wrote past the end of the list.
TEST_F(SlotCanvasTest, ADragWhoseSlotIsGoneEndsWithoutWriting) {
    struct Case {
        const char* what;
        std::function<void(SlotCanvas&)> interrupt;
    };
    const Case cases[] = {
        {"delete", [](SlotCanvas& c) { c.keyDown(SlotCanvas::kDeleteKey, ""); }},
        {"forward delete", [](SlotCanvas& c) { c.keyDown(SlotCanvas::kForwardDeleteKey, ""); }},
        {"undo", [](SlotCanvas& c) { c.undo(); }},
    };
    for (const Case& c : cases) {
        SlotCanvas fresh(loop);
        fresh.setBounds(Rect(0, 0, 1000, 800));
        fresh.setSlots({Rect(0, 0, 100, 100)});
        // Draw a second slot (one undo entry with one slot), then grab it.
        fresh.mouseDown({500, 500});
        fresh.mouseDragged({600, 600});
        fresh.mouseUp({600, 600});
        ASSERT_EQ(fresh.slots().size(), 2u);
        fresh.mouseDown({550, 550});
        ASSERT_EQ(fresh.dragMode().kind, Kind::moving);
        if (std::string(c.what) == "undo") fresh.undo();  // the press's own entry: still two slots
        c.interrupt(fresh);
        ASSERT_EQ(fresh.slots().size(), 1u) << c.what;
        fresh.mouseDragged({700, 700});
        EXPECT_EQ(fresh.slots(), std::vector<Rect>{Rect(0, 0, 100, 100)}) << c.what;
        EXPECT_EQ(fresh.dragMode().kind, Kind::none) << c.what << ": the drag ended";
        fresh.mouseUp({700, 700});
    }
}

TEST_F(SlotCanvasTest, ASecondaryPressOnEmptySpaceKeepsTheSelection) {
    canvas.setSlots({Rect(0, 0, 100, 100)});
    canvas.setSelectedIndex(0);
    int menus = 0;
    canvas.onContextMenu = [&](const Menu&, Point) { ++menus; };
    canvas.rightMouseDown({500, 500});
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(canvas.selectedIndex(), 0);
    canvas.rightMouseDown({50, 50});
    EXPECT_EQ(menus, 1);
}

TEST_F(SlotCanvasTest, WarnsAboutSlotsUnderATenthOfTheCanvas) {
    EXPECT_TRUE(canvas.isWarned(Rect(0, 0, 99, 400)));
    EXPECT_FALSE(canvas.isWarned(Rect(0, 0, 100, 400)));
    EXPECT_TRUE(canvas.isWarned(Rect(0, 0, 500, 79)));
}

// The rulers' labels and the info label are as wide and tall as the text service measures them, on their
// pills: the top ruler's under its ticks and the left ruler's beside them (the corner's 0 % once, on the top
// ruler, so that no two labels overlap), the ones at the edges kept 2 points inside the canvas; the info
// label 12 from the right edge under the top ruler's labels, covering none, only while a slot is selected.
TEST_F(SlotCanvasTest, TheLabelsAreMeasuredAndKeptInsideTheCanvas) {
    const Rect b = canvas.bounds();
    const auto labels = canvas.rulerLabels();
    ASSERT_EQ(labels.size(), 11u);
    for (size_t i = 0; i < labels.size(); ++i) {
        const SlotCanvas::Label& l = labels[i];
        SCOPED_TRACE(l.text);
        EXPECT_EQ(l.text, std::to_string(i < 6 ? i * 20 : (i - 5) * 20) + "%");
        EXPECT_DOUBLE_EQ(l.box.width(), textMetrics().advance(l.text, SlotCanvas::kRulerFont));
        EXPECT_DOUBLE_EQ(l.box.height(), textMetrics().lineHeight(l.text, SlotCanvas::kRulerFont));
        EXPECT_EQ(l.pill, l.box.insetBy(-4, -2));
        EXPECT_GE(l.box.minX(), b.minX() + 2);
        EXPECT_LE(l.box.maxX(), b.maxX() - 2 + 1e-9);
        EXPECT_GE(l.box.minY(), b.minY() + 2);
        EXPECT_LE(l.box.maxY(), b.maxY() - 2 + 1e-9);
        const bool top = i < 6;
        EXPECT_DOUBLE_EQ(top ? l.box.maxY() : l.box.minX(), top ? b.maxY() - 12 : b.minX() + 12)
            << "under or beside its ruler";
    }
    EXPECT_DOUBLE_EQ(labels[5].box.maxX(), b.maxX() - 2) << "100 % at the right edge, pulled in";
    EXPECT_DOUBLE_EQ(labels[10].box.minY(), b.minY() + 2) << "100 % at the bottom, pulled in";
    for (size_t i = 0; i < labels.size(); ++i)
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_TRUE(labels[i].box.intersection(labels[j].box).isEmpty())
                << labels[i].text << " on " << labels[j].text;

    EXPECT_FALSE(canvas.infoLabel());
    drag({100, 100}, {400, 500});
    const auto info = canvas.infoLabel();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->text, canvas.infoText(canvas.slots()[0]));
    EXPECT_DOUBLE_EQ(info->box.width(), textMetrics().advance(info->text, SlotCanvas::kInfoFont));
    EXPECT_EQ(info->box, info->pill.insetBy(8, 4));
    EXPECT_DOUBLE_EQ(info->pill.maxX(), b.maxX() - 12);
    for (const SlotCanvas::Label& l : labels)
        EXPECT_TRUE(info->pill.intersection(l.pill).isEmpty()) << "the info label covers " << l.text;
    EXPECT_LE(info->pill.maxY(), labels[5].pill.minY() - 4 + 1e-9) << "it sits under the top ruler's last label";
    canvas.setBounds(Rect(0, 0, 0, 800));
    EXPECT_TRUE(canvas.rulerLabels().empty()) << "no rulers on empty bounds";
    EXPECT_FALSE(canvas.infoLabel());
}

}  // namespace
}  // namespace qv
