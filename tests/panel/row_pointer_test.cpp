// The rows' pointer and keyboard paths through the panel, once for every row kind: which press runs what,
// which one opens a menu, what the open menu takes, which row the pointer highlights; a slider's drag,
// which writes every new stepped value while the button is down (also with the pointer far out of the
// panel) and nothing at its release; Tab's focus ring, the keys the focused control takes, a context menu
// opened from the keyboard, and an open menu moving through its items by the arrows. Then the focus order
// (where Tab starts, what it passes over, leaving a text field, the modified Tabs that are not the panel's)
// and which control a secondary press asks for its menu.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "panel/row_drawing.h"
#include "panel/rows.h"
#include "panel/panel_view.h"
#include "platform/keyboard_layout.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::panel {
namespace {

using namespace keycodes;

// A button whose press writes `pressed` to the log.
PanelElement button(std::string key, std::string name, const Rect& frame, int parent, std::vector<std::string>* log,
                    std::string pressed) {
    PanelElement e;
    e.key = std::move(key);
    e.role = "button";
    e.name = std::move(name);
    e.frame = frame;
    e.parent = parent;
    e.press = [log, pressed = std::move(pressed)] { log->push_back(pressed); };
    return e;
}

// A menu item whose action writes `taken` to the log; without a log, one that cannot be taken.
MenuItem loggingItem(std::string title, std::vector<std::string>* log = nullptr, std::string taken = {}) {
    MenuItem item;
    item.title = std::move(title);
    item.enabled = log != nullptr;
    if (log) item.action = [log, taken = std::move(taken)] { log->push_back(taken); };
    return item;
}

// A row that runs an action on a click and offers a context menu of two items, as a window action's row does.
class ContextMenuRow final : public RowItem {
public:
    explicit ContextMenuRow(std::vector<std::string>* log) : log_(log) {}
    double height(const RowContext&) const override { return kRowHeight; }
    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        ThemeRowSpec s;
        s.title = "Center Window";
        s.icon = "circle";
        s.hasAction = true;
        drawThemeRow(out, frame, s, ctx.env, ctx.isHovered("row:center"), opacity);
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext&,
                         int parent) const override {
        auto* log = log_;
        PanelElement e = button("row:center", "Center Window", frame, parent, log, "run");
        e.menu = [log] {
            return std::vector<MenuItem>{loggingItem("Clear Shortcut", log, "clear"), loggingItem("Restore Default")};
        };
        out.push_back(std::move(e));
    }

private:
    std::vector<std::string>* log_;
};

// A tile whose context menu starts with a title that cannot be taken, holding a chip of its own that takes
// the keyboard (as a layout tile holds its shortcut chip) but has no menu.
class TileWithChip final : public RowItem {
public:
    explicit TileWithChip(std::vector<std::string>* log) : log_(log) {}
    double height(const RowContext&) const override { return kRowHeight; }
    void draw(DisplayList&, const Rect&, const RowContext&, double) const override {}
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext&,
                         int parent) const override {
        auto* log = log_;
        PanelElement e = button("tile", "Tile", frame, parent, log, "apply");
        e.menu = [log] {
            return std::vector<MenuItem>{loggingItem("Tile"), MenuItem::separatorItem(),
                                         loggingItem("Add to Favorites", log, "favourite")};
        };
        const int index = static_cast<int>(out.size());
        out.push_back(std::move(e));
        out.push_back(button("tile:chip", "Record Shortcut",
                             Rect(frame.maxX() - 50, frame.minY() + 4, 44, frame.height() - 8), index, log, "record"));
    }

private:
    std::vector<std::string>* log_;
};

class RowPointerTest : public ::testing::Test {
protected:
    RowPointerTest() {
        PanelView::Services v;
        v.runLoop = &loop;
        v.makeSectionBody = [this](PopoverSection) {
            RowItems items;
            items.push_back(makeNavRow({"Edit Custom Layouts", "square"}, nullptr, [this] { log.push_back("nav"); }));
            items.push_back(std::make_unique<ContextMenuRow>(&log));
            items.push_back(
                makeMenuRow({"Language", "globe"}, [this] { return language; },
                            {{"English", [this] { return language == "English"; }, [this] { language = "English"; }},
                             {"Deutsch", [this] { return language == "Deutsch"; }, [this] { language = "Deutsch"; }}}));
            items.push_back(makeToggleRow(
                {"Snap", "rectangle"}, [this] { return snap; }, [this](bool on) { snap = on; }));
            items.push_back(makeSliderRow(
                {"Gap", "square"}, [this] { return gap; },
                [this](double g) {
                    gap = g;
                    writes.push_back(g);
                },
                SliderSpec{0, 20, 1, 10.0, nullptr}));
            items.push_back(std::make_unique<TileWithChip>(&log));
            return std::make_unique<RowStack>(loop, std::move(items));
        };
        view = std::make_unique<PanelView>(std::move(v));
        view->onChange = [this] { ++changes; };
        view->onMenuShown = [this](const Menu& m) { shown.push_back(m); };
        loop.advance(1);
        draw();
    }

    DisplayList draw() {
        DisplayList out;
        view->drawCard(out, loop.mediaTime(), ThemeEnvironment{});
        return out;
    }
    Rect frameOf(const std::string& name) const {
        for (const auto& e : view->elements())
            if (e.name == name) return e.frame;
        ADD_FAILURE() << "no " << name;
        return Rect();
    }
    // The point of the Gap slider's track where the knob's centre stands for value v: the slider runs from
    // 34 pt into the row to 6 pt before its end, its 12-pt knob within it, on the line 35 pt below the row's top.
    Point trackAt(double v) const {
        const Rect r = frameOf("Gap");
        const double x0 = r.minX() + 34 + 6, x1 = r.maxX() - 6 - 6;
        return {x0 + (x1 - x0) * v / 20, r.minY() + 35};
    }
    // Tab until the focus is on the control with this key (at most once round the panel).
    void tabTo(const std::string& key) {
        for (int i = 0; i < 40 && view->focusedControl() != key; ++i) view->keyDown(kTab, 0);
        ASSERT_EQ(view->focusedControl(), key);
    }
    static std::vector<Rect> strokes(const DisplayList& list, double lineWidth) {
        std::vector<Rect> out;
        for (const auto& c : list)
            if (c.kind == DrawCommand::Kind::strokeRoundedRect && c.lineWidth == lineWidth) out.push_back(c.rect);
        return out;
    }

    static Point middle(const Rect& r) { return {r.midX(), r.midY()}; }
    // The hover capsules drawn: the rows' highlight, 2 pt inside a row, with radius 14.
    static std::vector<Rect> highlights(const DisplayList& list) {
        std::vector<Rect> out;
        for (const auto& c : list)
            if (c.kind == DrawCommand::Kind::fillRoundedRect && c.radius == 14 &&
                c.color == themeHoverFill(kLightScheme).toColor())
                out.push_back(c.rect);
        return out;
    }

    sim::VirtualRunLoop loop;
    std::unique_ptr<PanelView> view;
    std::vector<std::string> log;
    std::string language = "English";
    bool snap = false;
    double gap = 10;
    std::vector<double> writes;
    int changes = 0;
    std::vector<Menu> shown;
};

TEST_F(RowPointerTest, ASecondaryPressOpensTheContextMenuAndRunsNothing) {
    struct Case {
        const char* what;
        PointerPress press;
    };
    const Point at = middle(frameOf("Center Window"));
    const Case cases[] = {{"the right button", PointerPress(at, 1)},
                          {"the left button with Control", PointerPress(at, 0, 1, eventflags::kControl)}};
    for (const Case& c : cases) {
        view->mouseDown(c.press);
        ASSERT_TRUE(view->openMenu().isOpen()) << c.what;
        EXPECT_EQ(view->openMenu().title(), "Center Window") << c.what;
        EXPECT_TRUE(log.empty()) << c.what << ": the row's action must not run";
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().items.size(), 2u);
        view->mouseDown(PointerPress(Point{2, 2}));  // outside the menu: closes it, takes nothing
        EXPECT_FALSE(view->openMenu().isOpen()) << c.what;
        EXPECT_TRUE(log.empty()) << c.what;
    }
    // A row without a context menu does nothing on a secondary press; a primary press runs it.
    view->mouseDown(PointerPress(middle(frameOf("Edit Custom Layouts")), 1));
    EXPECT_FALSE(view->openMenu().isOpen());
    EXPECT_TRUE(log.empty());
    view->mouseDown(PointerPress(middle(frameOf("Edit Custom Layouts"))));
    view->mouseDown(PointerPress(middle(frameOf("Center Window"))));
    EXPECT_EQ(log, (std::vector<std::string>{"nav", "run"}));
}

TEST_F(RowPointerTest, AContextMenuItemIsTakenByAClickAndADisabledOneIsNot) {
    view->mouseDown(PointerPress(middle(frameOf("Center Window")), 1));
    const auto rows = view->openMenu().levels().front().rows;
    ASSERT_EQ(rows.size(), 2u);
    view->mouseDown(PointerPress(middle(rows[1].frame)));
    EXPECT_TRUE(view->openMenu().isOpen()) << "a disabled item keeps the menu open";
    view->mouseDown(PointerPress(middle(rows[0].frame)));
    EXPECT_FALSE(view->openMenu().isOpen());
    EXPECT_EQ(log, std::vector<std::string>{"clear"});
}

TEST_F(RowPointerTest, APopUpButtonOpensItsMenuUnderItselfAndTheTreeShowsItInsteadOfTheClosedChoices) {
    const Rect row = frameOf("Language");
    // Closed: the choices are listed without frames.
    auto closed = view->elements();
    size_t choices = 0;
    for (const auto& e : closed)
        if (e.role == "menuItem") {
            ++choices;
            EXPECT_EQ(e.frame.width(), 0);
        }
    EXPECT_EQ(choices, 2u);

    view->mouseDown(PointerPress(middle(row)));
    ASSERT_TRUE(view->openMenu().isOpen());
    EXPECT_TRUE(view->openMenu().levels().front().frame.minY() >= row.maxY()) << "under the row";
    const auto open = view->elements();
    int menuIndex = -1, owner = -1;
    std::vector<const PanelElement*> items;
    for (size_t i = 0; i < open.size(); ++i) {
        if (open[i].name == "Language" && open[i].role == "popUpButton") owner = static_cast<int>(i);
        if (open[i].role == "menu") menuIndex = static_cast<int>(i);
        if (open[i].role == "menuItem") items.push_back(&open[i]);
    }
    ASSERT_GE(menuIndex, 0);
    EXPECT_EQ(open[static_cast<size_t>(menuIndex)].parent, owner);
    EXPECT_EQ(open[static_cast<size_t>(menuIndex)].name, "Language");
    ASSERT_EQ(items.size(), 2u) << "each choice once: the open menu's";
    for (const PanelElement* e : items) {
        EXPECT_EQ(e->parent, menuIndex);
        EXPECT_GT(e->frame.height(), 0);
    }
    EXPECT_EQ(items[0]->checked, true);
    // A click on a choice takes it.
    view->mouseDown(PointerPress(middle(items[1]->frame)));
    EXPECT_EQ(language, "Deutsch");
    EXPECT_FALSE(view->openMenu().isOpen());
}

TEST_F(RowPointerTest, PressingAPopUpButtonThroughAccessibilityOpensItsMenuAndItsItemTakesTheChoice) {
    for (const auto& e : view->elements())
        if (e.name == "Language") e.press();
    ASSERT_TRUE(view->openMenu().isOpen());
    for (const auto& e : view->elements())
        if (e.name == "Deutsch") e.press();
    EXPECT_EQ(language, "Deutsch");
    EXPECT_FALSE(view->openMenu().isOpen());
    EXPECT_GT(changes, 0);
}

TEST_F(RowPointerTest, RowsWithAnActionHighlightUnderThePointerAndOthersNever) {
    struct Case {
        const char* row;
        bool highlights;
    };
    const Case cases[] = {{"Edit Custom Layouts", true}, {"Center Window", true}, {"Language", false}, {"Snap", false}};
    for (const Case& c : cases) {
        const Rect row = frameOf(c.row);
        view->mouseMoved(Point{row.minX() + 100, row.midY()});  // over the gap between title and trailing part
        const auto lit = highlights(draw());
        if (c.highlights) {
            ASSERT_EQ(lit.size(), 1u) << c.row;
            EXPECT_EQ(lit[0], Rect(row.minX() + 2, row.minY(), row.width() - 4, row.height())) << c.row;
        } else {
            EXPECT_TRUE(lit.empty()) << c.row;
        }
    }
    // The footer's gear lights under the pointer and goes dark as it leaves.
    Rect gear;
    for (const auto& e : view->elements())
        if (e.key == "footer:settings") gear = e.frame;
    ASSERT_GT(gear.width(), 0);
    view->mouseMoved(middle(gear));
    EXPECT_EQ(highlights(draw()), std::vector<Rect>{gear}) << "the gear did not light under the pointer";
    view->mouseMoved(middle(frameOf("Language")));
    EXPECT_TRUE(highlights(draw()).empty()) << "the gear stayed lit";
    view->mouseMoved(middle(gear));
    view->mouseExited();
    EXPECT_TRUE(highlights(draw()).empty());
}

TEST_F(RowPointerTest, WhileAMenuIsOpenOnlyTheMenuFollowsThePointer) {
    view->mouseDown(PointerPress(middle(frameOf("Center Window")), 1));
    const auto rows = view->openMenu().levels().front().rows;
    view->mouseMoved(middle(rows[0].frame));
    EXPECT_TRUE(view->openMenu().levels().front().rows[0].highlighted);
    view->mouseMoved(middle(frameOf("Edit Custom Layouts")));
    EXPECT_TRUE(highlights(draw()).empty()) << "rows under an open menu do not highlight";
    view->closeMenu();
    EXPECT_FALSE(view->openMenu().isOpen());
}

TEST_F(RowPointerTest, AMenuClosesWhenItsSectionCloses) {
    view->mouseDown(PointerPress(middle(frameOf("Language"))));
    ASSERT_TRUE(view->openMenu().isOpen());
    view->root().toggleSection(PopoverSection::shortcuts);
    EXPECT_FALSE(view->openMenu().isOpen());
}

TEST_F(RowPointerTest, ADragWritesEveryNewSteppedValueUntilTheRelease) {
    struct Case {
        const char* what;
        Point press;
        std::vector<Point> drags;
        std::vector<double> writes;
    };
    const Case cases[] = {
        {"the knob, dragged a step at a time: one write per new step, none on the way between",
         trackAt(10),
         {trackAt(10.3), trackAt(11), trackAt(11.2), trackAt(14)},
         {11, 14}},
        {"dragged out of the panel, left and up, then far right and down: the ends of the range",
         trackAt(10),
         {Point{-400, -100}, Point{-900, 50}, Point{2000, 900}},
         {0, 20}},
        {"the track away from the knob: a jump there, then the drag goes on", trackAt(4), {trackAt(6)}, {4, 6}},
        {"the title line: neither the press nor the drag moves the slider",
         Point{frameOf("Gap").minX() + 60, frameOf("Gap").minY() + 14},
         {trackAt(2)},
         {}},
    };
    for (const Case& c : cases) {
        gap = 10;
        writes.clear();
        view->mouseDown(PointerPress(c.press));
        for (const Point& p : c.drags) view->mouseDragged(p);
        const auto during = writes;
        view->mouseUp(c.drags.empty() ? c.press : c.drags.back());
        view->mouseDragged(trackAt(17));  // the button is up: the pointer moves nothing
        EXPECT_EQ(during, c.writes) << c.what;
        EXPECT_EQ(writes, c.writes) << c.what << ": the release and what follows it write nothing";
        draw();
    }
}

TEST_F(RowPointerTest, ADragBetweenTwoStepsRedrawsNothing) {
    view->mouseDown(PointerPress(trackAt(10)));
    const int before = changes;
    view->mouseDragged(trackAt(10.2));
    view->mouseDragged(trackAt(9.8));
    EXPECT_EQ(changes, before) << "the knob shows the same step: nothing to draw";
    view->mouseDragged(trackAt(11));
    EXPECT_GT(changes, before);
}

TEST_F(RowPointerTest, TheResetControlTakesItsPressAndTheDragAfterItMovesNothing) {
    gap = 3;
    draw();
    const Rect row = frameOf("Gap");
    const Point reset{row.maxX() - kRowPadding - 7, row.minY() + 14};
    view->mouseDown(PointerPress(reset));
    view->mouseDragged(trackAt(18));
    view->mouseUp(trackAt(18));
    EXPECT_EQ(writes, std::vector<double>{10});
}

TEST_F(RowPointerTest, AFocusedSliderStepsByTheArrowsHomeAndEnd) {
    // A click on the slider gives it the keyboard, without the ring.
    view->mouseDown(PointerPress(trackAt(10)));
    view->mouseUp(trackAt(10));
    ASSERT_EQ(view->focusedControl(), "row:Gap");
    EXPECT_FALSE(view->focusRingShown());
    struct Step {
        uint16_t key;
        double gap;
    };
    const Step steps[] = {{kRightArrow, 11}, {kUpArrow, 12},    {kLeftArrow, 11}, {kDownArrow, 10},
                          {kEnd, 20},        {kRightArrow, 20}, {kHome, 0},       {kDownArrow, 0}};
    for (const Step& s : steps) {
        EXPECT_TRUE(view->keyDown(s.key, 0)) << s.key;
        EXPECT_EQ(gap, s.gap) << s.key;
    }
    EXPECT_EQ(writes, (std::vector<double>{11, 12, 11, 10, 20, 0})) << "a key that moves nothing writes nothing";
    // Keys the slider does not answer are not the panel's, nor a key with Command.
    EXPECT_FALSE(view->keyDown(kA, 0));
    EXPECT_FALSE(view->keyDown(kRightArrow, eventflags::kCommand));
    EXPECT_EQ(gap, 0);
    // A press on nothing that takes the keyboard (the header's top edge) leaves the slider without it.
    view->mouseDown(PointerPress(Point{140, 2}));
    EXPECT_EQ(view->focusedControl(), "");
    EXPECT_FALSE(view->keyDown(kRightArrow, 0));
    EXPECT_EQ(gap, 0);
}

TEST_F(RowPointerTest, TabMovesAFocusRingThroughTheControlsAndSpacePressesTheFocusedOne) {
    tabTo("row:Snap");
    EXPECT_TRUE(view->focusRingShown());
    const Rect snapRow = frameOf("Snap");
    auto rings = strokes(draw(), 2.5);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_TRUE(snapRow.contains(Point{rings[0].midX(), rings[0].midY()})) << "the ring is on the Snap row";
    EXPECT_TRUE(view->keyDown(kSpace, 0));
    EXPECT_TRUE(snap);
    // Tab, then Shift-Tab, in the order the controls stand.
    view->keyDown(kTab, 0);
    EXPECT_EQ(view->focusedControl(), "row:Gap");
    view->keyDown(kTab, eventflags::kShift);
    EXPECT_EQ(view->focusedControl(), "row:Snap");
    view->keyDown(kTab, eventflags::kShift);
    EXPECT_EQ(view->focusedControl(), "row:Language");
    view->keyDown(kTab, eventflags::kShift);
    EXPECT_EQ(view->focusedControl(), "row:center");
    EXPECT_TRUE(view->keyDown(kSpace, 0));
    EXPECT_EQ(log, std::vector<std::string>{"run"});
    tabTo("row:Gap");
    EXPECT_TRUE(view->keyDown(kLeftArrow, 0));
    EXPECT_EQ(gap, 9);
    // The pointer takes the ring away.
    view->mouseDown(PointerPress(trackAt(9)));
    EXPECT_FALSE(view->focusRingShown());
    EXPECT_TRUE(strokes(draw(), 2.5).empty());
}

// How far a round knob stays inside the inner edge of a ring (a rounded rectangle stroked `lineWidth` wide
// on its edge); negative where it reaches into the stroke.
double clearanceInside(const Rect& knob, const DrawCommand& ring, double lineWidth) {
    const Rect inner = ring.rect.insetBy(lineWidth / 2, lineWidth / 2);
    const double radius = std::max(0.0, ring.radius - lineWidth / 2);
    // The signed distance from the knob's centre to the inner edge (negative inside), less the knob's radius.
    const double qx = std::abs(knob.midX() - inner.midX()) - (inner.width() / 2 - radius);
    const double qy = std::abs(knob.midY() - inner.midY()) - (inner.height() / 2 - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    const double distance = outside + std::min(std::max(qx, qy), 0.0) - radius;
    return -distance - knob.width() / 2;
}

TEST_F(RowPointerTest, ASlidersFocusRingKeepsClearOfItsKnobAtEitherEnd) {
    tabTo("row:Gap");
    const Rect row = frameOf("Gap");
    for (const uint16_t end : {kHome, kEnd}) {
        ASSERT_TRUE(view->keyDown(end, 0));
        const DisplayList list = draw();
        std::vector<DrawCommand> ring;
        for (const auto& c : list)
            if (c.kind == DrawCommand::Kind::strokeRoundedRect && c.lineWidth == 2.5) ring.push_back(c);
        ASSERT_EQ(ring.size(), 1u) << end;
        std::optional<Rect> knob;
        for (const auto& c : list)
            if (c.kind == DrawCommand::Kind::fillRoundedRect && c.rect.width() == kSliderKnob &&
                c.rect.height() == kSliderKnob && row.intersects(c.rect))
                knob = c.rect;
        ASSERT_TRUE(knob) << end;
        EXPECT_NEAR(knob->midX(), trackAt(end == kHome ? 0 : 20).x, 1e-9) << end;
        // The ring's stroke, 2.5 wide on its rounded edge, leaves a gap of at least 2 pt all round the knob
        // (at its corners too), as around a row's switch.
        EXPECT_GE(clearanceInside(*knob, ring[0], 2.5), 2.0) << end;
    }
}

TEST_F(RowPointerTest, APickerOpenedFromTheKeyboardStartsOnItsChoiceAndTheArrowsAndReturnChoose) {
    language = "Deutsch";
    tabTo("row:Language");
    for (uint16_t opener : {kSpace, kDownArrow, kUpArrow}) {
        ASSERT_TRUE(view->keyDown(opener, 0)) << opener;
        ASSERT_TRUE(view->openMenu().isOpen()) << opener;
        EXPECT_EQ(view->openMenu().highlighted(), (std::vector<size_t>{1})) << opener << ": the current choice";
        view->closeMenu();
    }
    view->keyDown(kSpace, 0);
    // The open menu has the keyboard: Tab and letters do nothing, and the focus stays.
    EXPECT_TRUE(view->keyDown(kTab, 0));
    EXPECT_TRUE(view->keyDown(kA, 0));
    EXPECT_EQ(view->focusedControl(), "row:Language");
    EXPECT_TRUE(view->keyDown(kUpArrow, 0));
    // The highlighted item is drawn as under the pointer: the accent fill on its row.
    const auto rows = view->openMenu().levels().front().rows;
    ASSERT_EQ(rows.size(), 2u);
    bool lit = false;
    for (const auto& c : draw())
        lit = lit || (c.kind == DrawCommand::Kind::fillRoundedRect && c.color == themeAccent.toColor() &&
                      c.rect == rows[0].frame.insetBy(5, 1));
    EXPECT_TRUE(lit) << "English highlighted";
    EXPECT_TRUE(view->keyDown(kReturn, 0));
    EXPECT_EQ(language, "English");
    EXPECT_FALSE(view->openMenu().isOpen());
}

TEST_F(RowPointerTest, TheMenuKeyOrShiftF10OpensTheFocusedControlsContextMenuAtItOnItsFirstItem) {
    struct Case {
        const char* what;
        std::string focus;
        uint16_t key;
        uint64_t flags;
        const char* menu;  // the menu that opens, none for nothing
        size_t first;      // the item highlighted
    };
    const Case cases[] = {
        {"the Menu key on a row", "row:center", kContextMenu, 0, "Center Window", 0},
        {"Shift-F10 on a row", "row:center", kF10, eventflags::kShift, "Center Window", 0},
        {"a chip: the menu of the tile holding it, past its title", "tile:chip", kContextMenu, 0, "Tile", 2},
        {"the tile itself", "tile", kF10, eventflags::kShift, "Tile", 2},
        {"F10 alone", "row:center", kF10, 0, nullptr, 0},
        {"the Menu key with Control", "row:center", kContextMenu, eventflags::kControl, nullptr, 0},
        {"a picker has choices, no context menu", "row:Language", kContextMenu, 0, nullptr, 0},
        {"a switch without one", "row:Snap", kContextMenu, 0, nullptr, 0},
    };
    // The pointer rests far from every control: a menu from the keyboard opens at the control.
    const Point pointer{10, 10};
    view->mouseMoved(pointer);
    for (const Case& c : cases) {
        tabTo(c.focus);
        const bool took = view->keyDown(c.key, c.flags);
        if (!c.menu) {
            EXPECT_FALSE(took) << c.what;
            EXPECT_FALSE(view->openMenu().isOpen()) << c.what;
            continue;
        }
        EXPECT_TRUE(took) << c.what;
        ASSERT_TRUE(view->openMenu().isOpen()) << c.what;
        EXPECT_EQ(view->openMenu().title(), c.menu) << c.what;
        EXPECT_EQ(view->openMenu().highlighted(), (std::vector<size_t>{c.first})) << c.what;
        Rect control;
        for (const auto& e : view->elements())
            if ((e.key == c.focus) && e.frame.height() > 0) control = e.frame;
        const Rect menu = view->openMenu().levels().front().frame;
        // Just under or over the control, a little apart from the outer edge of its focus ring's stroke,
        // so that the menu draws over none of the ring (a row's runs just inside it, a chip's outside).
        const auto rings = strokes(draw(), 2.5);
        ASSERT_EQ(rings.size(), 1u) << c.what;
        const Rect ring = rings.front().insetBy(-1.25, -1.25);
        const double gap = menu.minY() >= ring.midY() ? menu.minY() - ring.maxY() : ring.minY() - menu.maxY();
        EXPECT_GE(gap, 1) << c.what << ": the menu reaches the ring";
        EXPECT_LE(gap, 4) << c.what << ": the menu stands off from its control";
        EXPECT_LT(menu.minX(), control.maxX()) << c.what;
        EXPECT_GT(menu.maxX(), control.minX()) << c.what;
        EXPECT_FALSE(menu.contains(pointer)) << c.what;
        // The focus stays on the control, its ring shown, while the menu is open and once it is closed.
        EXPECT_EQ(view->focusedControl(), c.focus) << c.what;
        EXPECT_TRUE(view->focusRingShown()) << c.what;
        view->closeMenu();
        EXPECT_EQ(view->focusedControl(), c.focus) << c.what;
        EXPECT_TRUE(view->focusRingShown()) << c.what;
    }
    EXPECT_TRUE(log.empty()) << "opening a menu runs nothing";
    // Taken by Return, the highlighted item runs.
    tabTo("tile:chip");
    view->keyDown(kContextMenu, 0);
    EXPECT_TRUE(view->keyDown(kReturn, 0));
    EXPECT_EQ(log, std::vector<std::string>{"favourite"});
    // Without a focused control the key goes on.
    view->mouseDown(PointerPress(Point{2, 2}));
    EXPECT_EQ(view->focusedControl(), "");
    EXPECT_FALSE(view->keyDown(kContextMenu, 0));
}

TEST_F(RowPointerTest, AMenuOpenedByThePointerStartsWithoutAHighlightAndTheArrowsThenMoveThroughIt) {
    const Rect row = frameOf("Language");
    view->mouseDown(PointerPress(Point{row.maxX() - 20, row.midY()}));
    ASSERT_TRUE(view->openMenu().isOpen());
    EXPECT_FALSE(view->openMenu().highlighted());
    view->keyDown(kUpArrow, 0);  // from nothing, Up starts at the last item
    view->keyDown(kSpace, 0);
    EXPECT_EQ(language, "Deutsch");
}

// ---- the focus order and secondary presses, in a body built to show them

// A row that is one button, whose press writes its name to the log.
class ButtonRow final : public RowItem {
public:
    ButtonRow(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    double height(const RowContext&) const override { return kRowHeight; }
    void draw(DisplayList&, const Rect&, const RowContext&, double) const override {}
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext&,
                         int parent) const override {
        out.push_back(button("row:" + name_, name_, frame, parent, log_, name_));
    }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

// A button listed without a frame, as a control of a part that does not show is: it can be pressed by
// name, but the keyboard never reaches it.
class UnshownButton final : public RowItem {
public:
    explicit UnshownButton(std::vector<std::string>* log) : log_(log) {}
    double height(const RowContext&) const override { return 0; }
    void draw(DisplayList&, const Rect&, const RowContext&, double) const override {}
    void collectElements(std::vector<PanelElement>& out, const Rect&, const RowContext&, int parent) const override {
        out.push_back(button("unshown", "Unshown", Rect(), parent, log_, "unshown"));
    }

private:
    std::vector<std::string>* log_;
};

// A text field being edited, as a name form shows one: it has the keyboard until its editing ends.
class EditedField final : public RowItem {
public:
    explicit EditedField(bool* editing) : editing_(editing) {}
    double height(const RowContext&) const override { return kRowHeight; }
    void draw(DisplayList&, const Rect&, const RowContext&, double) const override {}
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext&,
                         int parent) const override {
        PanelElement e;
        e.role = "textField";
        e.name = "Name";
        e.frame = frame.insetBy(kRowPadding, 8);
        e.parent = parent;
        e.focused = *editing_;
        bool* editing = editing_;
        e.endEditing = [editing] { *editing = false; };
        out.push_back(std::move(e));
    }

private:
    bool* editing_;
};

// A row with a context menu, holding a chip in front of it with a context menu of its own.
class RowWithMenuChip final : public RowItem {
public:
    explicit RowWithMenuChip(std::vector<std::string>* log) : log_(log) {}
    double height(const RowContext&) const override { return kRowHeight; }
    void draw(DisplayList&, const Rect&, const RowContext&, double) const override {}
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext&,
                         int parent) const override {
        PanelElement row = button("arrange", "Arrange", frame, parent, log_, "arrange");
        row.menu = [] { return std::vector<MenuItem>{loggingItem("Row Item")}; };
        const int index = static_cast<int>(out.size());
        out.push_back(std::move(row));
        PanelElement chip =
            button("arrange:chip", "Options", Rect(frame.maxX() - 60, frame.minY() + 6, 48, frame.height() - 12), index,
                   log_, "options");
        chip.menu = [] { return std::vector<MenuItem>{loggingItem("Chip Item")}; };
        out.push_back(std::move(chip));
    }

private:
    std::vector<std::string>* log_;
};

class RowFocusTest : public ::testing::Test {
protected:
    RowFocusTest() {
        PanelView::Services v;
        v.runLoop = &loop;
        v.makeSectionBody = [this](PopoverSection) {
            RowItems items;
            items.push_back(std::make_unique<ButtonRow>("Before", &log));
            items.push_back(std::make_unique<EditedField>(&editing));
            items.push_back(std::make_unique<ButtonRow>("After", &log));
            items.push_back(std::make_unique<UnshownButton>(&log));
            items.push_back(std::make_unique<RowWithMenuChip>(&log));
            items.push_back(
                makeMenuRow({"Language", "globe"}, [this] { return language; },
                            {{"English", [this] { return language == "English"; }, [this] { language = "English"; }},
                             {"Deutsch", [this] { return language == "Deutsch"; }, [this] { language = "Deutsch"; }}}));
            return std::make_unique<RowStack>(loop, std::move(items));
        };
        view = std::make_unique<PanelView>(std::move(v));
        loop.advance(1);
        DisplayList out;
        view->drawCard(out, loop.mediaTime(), ThemeEnvironment{});
    }

    Rect frameOf(const std::string& key) const {
        for (const auto& e : view->elements())
            if (e.key == key) return e.frame;
        ADD_FAILURE() << "no " << key;
        return Rect();
    }
    void tabTo(const std::string& key) {
        for (int i = 0; i < 40 && view->focusedControl() != key; ++i) view->keyDown(kTab, 0);
        ASSERT_EQ(view->focusedControl(), key);
    }
    // Every control Tab reaches, from the first round to it again.
    std::vector<std::string> tabRound() {
        view->mouseDown(PointerPress(Point{2, 2}));  // nothing focused
        std::vector<std::string> seen;
        for (int i = 0; i < 60; ++i) {
            view->keyDown(kTab, 0);
            if (!seen.empty() && view->focusedControl() == seen.front()) break;
            seen.push_back(view->focusedControl());
        }
        return seen;
    }

    sim::VirtualRunLoop loop;
    std::unique_ptr<PanelView> view;
    std::vector<std::string> log;
    bool editing = false;
    std::string language = "English";
};

TEST_F(RowFocusTest, TabNeverReachesAControlWithoutAFrame) {
    const auto round = tabRound();
    ASSERT_THAT(round, ::testing::Contains("row:After")) << "the round went through the body";
    EXPECT_THAT(round, ::testing::Not(::testing::Contains("unshown")));
    // Listed after After, it is passed over: Tab goes from After to the row below it.
    tabTo("row:After");
    view->keyDown(kTab, 0);
    EXPECT_EQ(view->focusedControl(), "arrange");
    view->keyDown(kTab, eventflags::kShift);
    EXPECT_EQ(view->focusedControl(), "row:After");
}

TEST_F(RowFocusTest, FromNothingFocusedTabStartsAtTheFirstControlAndShiftTabAtTheLast) {
    const auto round = tabRound();
    ASSERT_GE(round.size(), 3u);
    view->mouseDown(PointerPress(Point{2, 2}));
    ASSERT_EQ(view->focusedControl(), "");
    ASSERT_TRUE(view->keyDown(kTab, eventflags::kShift));
    EXPECT_EQ(view->focusedControl(), round.back());
    view->mouseDown(PointerPress(Point{2, 2}));
    ASSERT_TRUE(view->keyDown(kTab, 0));
    EXPECT_EQ(view->focusedControl(), round.front());
}

TEST_F(RowFocusTest, TabOutOfAnEditedFieldEndsItsEditingAndReachesTheControlNextToIt) {
    struct Case {
        const char* what;
        uint64_t flags;
        const char* reached;
    };
    const Case cases[] = {{"Tab", 0, "row:After"}, {"Shift-Tab", eventflags::kShift, "row:Before"}};
    for (const Case& c : cases) {
        // The field has the keyboard; a control focused before it took it does not count.
        tabTo("arrange");
        editing = true;
        EXPECT_TRUE(view->keyDown(kTab, c.flags)) << c.what;
        EXPECT_FALSE(editing) << c.what << ": the field's editing ends";
        EXPECT_EQ(view->focusedControl(), c.reached) << c.what;
    }
}

TEST_F(RowFocusTest, TabWithOptionControlOrCommandLeavesTheFocusAndTheFieldAlone) {
    struct Case {
        const char* what;
        uint64_t flags;
    };
    const Case cases[] = {{"Option-Tab", eventflags::kOption},
                          {"Option-Shift-Tab", eventflags::kOption | eventflags::kShift},
                          {"Control-Tab", eventflags::kControl},
                          {"Command-Tab", eventflags::kCommand}};
    for (const Case& c : cases) {
        tabTo("row:Before");
        EXPECT_FALSE(view->keyDown(kTab, c.flags)) << c.what << ": not the panel's key";
        EXPECT_EQ(view->focusedControl(), "row:Before") << c.what;
        editing = true;
        EXPECT_FALSE(view->keyDown(kTab, c.flags)) << c.what;
        EXPECT_TRUE(editing) << c.what << ": the field keeps the keyboard";
        editing = false;
    }
}

TEST_F(RowFocusTest, ASecondaryPressOpensTheMenuOfTheFrontMostControlUnderThePointer) {
    struct Case {
        const char* what;
        Point at;
        const char* menu;
    };
    const Rect row = frameOf("arrange");
    const Rect chip = frameOf("arrange:chip");
    ASSERT_TRUE(row.contains(chip));
    const Case cases[] = {
        {"the chip, in front of its row", Point{chip.midX(), chip.midY()}, "Options"},
        {"the row beside the chip", Point{row.minX() + 40, row.midY()}, "Arrange"},
    };
    for (const Case& c : cases) {
        for (const PointerPress& press : {PointerPress(c.at, 1), PointerPress(c.at, 0, 1, eventflags::kControl)}) {
            view->mouseDown(press);
            ASSERT_TRUE(view->openMenu().isOpen()) << c.what;
            EXPECT_EQ(view->openMenu().title(), c.menu) << c.what;
            view->closeMenu();
        }
    }
    EXPECT_TRUE(log.empty()) << "a secondary press runs nothing";
}

TEST_F(RowFocusTest, ASecondaryPressOnAPopUpButtonOpensNoMenu) {
    const Rect picker = frameOf("row:Language");
    const Point at{picker.midX(), picker.midY()};
    for (const PointerPress& press : {PointerPress(at, 1), PointerPress(at, 0, 1, eventflags::kControl)}) {
        view->mouseDown(press);
        EXPECT_FALSE(view->openMenu().isOpen()) << "its choices open on a primary press only";
        EXPECT_EQ(language, "English");
        view->closeMenu();
    }
    view->mouseDown(PointerPress(at));
    EXPECT_TRUE(view->openMenu().isOpen()) << "a primary press opens the choices";
}

}  // namespace
}  // namespace qv::panel
