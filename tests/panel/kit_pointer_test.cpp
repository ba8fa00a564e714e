// The kit's pointer path through the panel, once for every row kind: which press runs what, which one opens
// a menu, what the open menu takes, and which row the pointer highlights.

#include <gtest/gtest.h>

#include "panel/kit_drawing.h"
#include "panel/kit_rows.h"
#include "panel/panel_view.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::panel {
namespace {

// A row that runs an action on a click and offers a context menu of two items, as a window action's row does.
class ContextMenuRow final : public KitItem {
public:
    // The row only borrows the log: the closures it hands out write through this pointer, so the
    // vector must still exist whenever one of them runs.
    explicit ContextMenuRow(std::vector<std::string>* log) : log_(log) {}
    double height(const KitContext&) const override { return kRowHeight; }
    void draw(DisplayList& out, const Rect& frame, const KitContext& ctx, double opacity) const override {
        ThemeRowSpec s;
        s.title = "Center Window";
        s.icon = "circle";
        s.hasAction = true;
        // The key asked about here has to be the string collectElements gives its element;
        // otherwise the row would ask for the hover state of a key it never published.
        drawThemeRow(out, frame, s, ctx.env, ctx.isHovered("row:center"), opacity);
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const KitContext&, int parent) const override {
        PanelElement e;
        e.key = "row:center";
        e.role = "button";
        e.name = "Center Window";
        e.frame = frame;
        e.parent = parent;
        auto* log = log_;
        e.press = [log] { log->push_back("run"); };
        // The items are built when the menu is asked for. The first logs "clear"; the second is
        // disabled and has no action, which gives the tests an item that must refuse a press.
        e.menu = [log] {
            MenuItem clear;
            clear.title = "Clear Shortcut";
            clear.action = [log] { log->push_back("clear"); };
            MenuItem restore;
            restore.title = "Restore Default";
            restore.enabled = false;
            return std::vector<MenuItem>{clear, restore};
        };
        out.push_back(std::move(e));
    }

private:
    std::vector<std::string>* log_;
};

// Builds a view whose section holds four rows: one that navigates, one with a context menu, a
// pop-up and a switch. Their actions write to members of the fixture, so a test presses through
// the view and reads the outcome from log or language.
class KitPointerTest : public ::testing::Test {
protected:
    KitPointerTest() {
        PanelView::Services v;
        v.runLoop = &loop;
        v.makeSectionBody = [this](PopoverSection) {
            KitItems items;
            items.push_back(makeNavRow({"Edit Custom Layouts", "square"}, nullptr, [this] { log.push_back("nav"); }));
            items.push_back(std::make_unique<ContextMenuRow>(&log));
            items.push_back(makeMenuRow({"Language", "globe"}, [this] { return language; },
                                        {{"English", [this] { return language == "English"; }, [this] { language = "English"; }},
                                         {"Deutsch", [this] { return language == "Deutsch"; }, [this] { language = "Deutsch"; }}}));
            items.push_back(makeToggleRow({"Snap", "rectangle"}, [this] { return snap; }, [this](bool on) { snap = on; }));
            return std::make_unique<KitStack>(loop, std::move(items));
        };
        view = std::make_unique<PanelView>(std::move(v));
        view->onChange = [this] { ++changes; };
        view->onMenuShown = [this](const Menu& m) { shown.push_back(m); };
        loop.advance(1);
        draw();
    }

    DisplayList draw() {
        DisplayList out;
        // The time comes from the loop that also runs the view. The default environment has to
        // match the light scheme, whose hover colour highlights() looks for.
        view->drawCard(out, loop.mediaTime(), ThemeEnvironment{});
        return out;
    }
    Rect frameOf(const std::string& name) const {
        for (const auto& e : view->elements())
            if (e.name == name) return e.frame;
        // ADD_FAILURE marks the test as failed but does not stop it, and the fatal macros cannot
        // be used in a function that returns a value. An empty rectangle goes back so that the
        // caller can run on.
        ADD_FAILURE() << "no " << name;
        return Rect();
    }
    static Point middle(const Rect& r) { return {r.midX(), r.midY()}; }
    // The hover capsules drawn: the kit's highlight, 2 pt inside a row, with radius 14.
    static std::vector<Rect> highlights(const DisplayList& list) {
        std::vector<Rect> out;
        // Kind, radius and colour must match exactly. A changed capsule would give an empty list,
        // so a check for no highlight means something only beside one that finds a highlight.
        for (const auto& c : list)
            if (c.kind == DrawCommand::Kind::fillRoundedRect && c.radius == 14 && c.color == themeHoverFill(kLightScheme).toColor())
                out.push_back(c.rect);
        return out;
    }

    // Declared before view, and so destroyed after it: the view and its rows are built on this
    // loop.
    sim::VirtualRunLoop loop;
    std::unique_ptr<PanelView> view;
    std::vector<std::string> log;
    std::string language = "English";
    bool snap = false;
    int changes = 0;
    std::vector<Menu> shown;
};

TEST_F(KitPointerTest, ASecondaryPressOpensTheContextMenuAndRunsNothing) {
    struct Case {
        const char* what;
        PointerPress press;
    };
    const Point at = middle(frameOf("Center Window"));
    // Two forms of the same gesture: button 1, or button 0 with the Control flag. Each round ends
    // with the menu closed, so the second starts from the same state as the first.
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
    // The whole log is compared, so this also proves that the secondary presses above added
    // nothing and that the two rows ran in the order pressed.
    EXPECT_EQ(log, (std::vector<std::string>{"nav", "run"}));
}

TEST_F(KitPointerTest, AContextMenuItemIsTakenByAClickAndADisabledOneIsNot) {
    view->mouseDown(PointerPress(middle(frameOf("Center Window")), 1));
    // auto makes a copy, so both frames remain readable after a press has closed the menu they
    // came from.
    const auto rows = view->openMenu().levels().front().rows;
    ASSERT_EQ(rows.size(), 2u);
    // The disabled item comes first because taking the enabled one closes the menu and would leave
    // nothing to press.
    view->mouseDown(PointerPress(middle(rows[1].frame)));
    EXPECT_TRUE(view->openMenu().isOpen()) << "a disabled item keeps the menu open";
    view->mouseDown(PointerPress(middle(rows[0].frame)));
    EXPECT_FALSE(view->openMenu().isOpen());
    EXPECT_EQ(log, std::vector<std::string>{"clear"});
}

TEST_F(KitPointerTest, APopUpButtonOpensItsMenuUnderItselfAndTheTreeShowsItInsteadOfTheClosedChoices) {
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
    // A copy held to the end of the test: items keeps pointers into it, and a parent value is a
    // position in this very list, so the indexes below must come from the same copy.
    const auto open = view->elements();
    int menuIndex = -1, owner = -1;
    std::vector<const PanelElement*> items;
    for (size_t i = 0; i < open.size(); ++i) {
        // The name alone is not enough, because the open menu's element is called "Language" too.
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

// No pointer position is involved: the elements' own press closures are run. The list is fetched
// again for the second press, since the open menu puts its own items in place of the closed
// choices.
TEST_F(KitPointerTest, PressingAPopUpButtonThroughAccessibilityOpensItsMenuAndItsItemTakesTheChoice) {
    for (const auto& e : view->elements())
        if (e.name == "Language") e.press();
    ASSERT_TRUE(view->openMenu().isOpen());
    for (const auto& e : view->elements())
        if (e.name == "Deutsch") e.press();
    EXPECT_EQ(language, "Deutsch");
    EXPECT_FALSE(view->openMenu().isOpen());
    EXPECT_GT(changes, 0);
}

TEST_F(KitPointerTest, RowsWithAnActionHighlightUnderThePointerAndOthersNever) {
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
            // The capsule is 2 pt in from each side at full height: a row at x = 10 and 260 wide
            // gives x = 12 and a width of 256.
            EXPECT_EQ(lit[0], Rect(row.minX() + 2, row.minY(), row.width() - 4, row.height())) << c.row;
        } else {
            EXPECT_TRUE(lit.empty()) << c.row;
        }
    }
    view->mouseExited();
    EXPECT_TRUE(highlights(draw()).empty());
}

TEST_F(KitPointerTest, WhileAMenuIsOpenOnlyTheMenuFollowsThePointer) {
    view->mouseDown(PointerPress(middle(frameOf("Center Window")), 1));
    const auto rows = view->openMenu().levels().front().rows;
    view->mouseMoved(middle(rows[0].frame));
    // The levels are read anew, because the rows copied above were taken before the pointer moved
    // and keep their old highlighted flag.
    EXPECT_TRUE(view->openMenu().levels().front().rows[0].highlighted);
    view->mouseMoved(middle(frameOf("Edit Custom Layouts")));
    EXPECT_TRUE(highlights(draw()).empty()) << "rows under an open menu do not highlight";
    view->closeMenu();
    EXPECT_FALSE(view->openMenu().isOpen());
}

TEST_F(KitPointerTest, AMenuClosesWhenItsSectionCloses) {
    view->mouseDown(PointerPress(middle(frameOf("Language"))));
    ASSERT_TRUE(view->openMenu().isOpen());
    // The toggle has to act as a close here, so the test relies on shortcuts being the section
    // that is open after the fixture's setup.
    view->root().toggleSection(PopoverSection::shortcuts);
    EXPECT_FALSE(view->openMenu().isOpen());
}

}  // namespace
}  // namespace qv::panel
