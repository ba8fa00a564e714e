/*
 * Checks a menu that lays itself out and draws itself, by opening it with a small item list inside
 * a fixed rectangle and then driving it with pointer moves, presses, key codes, accessibility
 * nodes and direct calls. State is read back from the levels, the highlight path and the record of
 * actions that ran. Frames taken from the levels are fed back as pointer positions, so layout and
 * hit testing are checked against each other. Each test opens the menu before it drives it, and
 * opening again replaces whatever an earlier case left open.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/kit/drawn_menu.h"
#include "platform/keyboard_layout.h"

namespace qv {
namespace {

// The defaults give an enabled item whose action is empty; passing nullptr for the action gives
// the same empty function, as the header rows further down do.
MenuItem item(std::string title, std::function<void()> action = {}, bool enabled = true) {
    MenuItem m;
    m.title = std::move(title);
    m.action = std::move(action);
    m.enabled = enabled;
    return m;
}

// Sets neither an action nor the enabled flag, so the entry keeps the defaults of MenuItem; a test
// that wants a disabled submenu has to clear the flag itself.
MenuItem submenu(std::string title, std::vector<MenuItem> items) {
    MenuItem m;
    m.title = std::move(title);
    m.submenu = std::move(items);
    return m;
}

// The space menus must stay inside. The placement cases are worked out against these numbers: for
// instance, 380 + 109 = 489 is past 400, so that menu has to go above the pointer.
const Rect kBounds(0, 0, 284, 400);

// GoogleTest builds a new fixture for each test, so the menu starts closed and the record empty.
// Cases looped inside one test do share both, and have to reset what they depend on.
class DrawnMenuTest : public ::testing::Test {
protected:
    // English, Deutsch, a separator, a disabled item, and a submenu of two.
    std::vector<MenuItem> items() {
        // Position in this list is the index used in paths and rows, and the separator counts:
        // "More" is 4, not 3. Adding or moving an item changes those paths as well as the 109 pt
        // height the placement test expects.
        return {item("English", [this] { taken.push_back("English"); }),
                item("Deutsch", [this] { taken.push_back("Deutsch"); }), MenuItem::separatorItem(),
                item(
                    "Disabled", [this] { taken.push_back("Disabled"); }, false),
                submenu("More", {item("One", [this] { taken.push_back("One"); }),
                                 item("Two", [this] { taken.push_back("Two"); })})};
    }
    // Aims well inside a row, so that a hit does not depend on which row owns a shared edge.
    static Point middle(const Rect& r) { return {r.midX(), r.midY()}; }

    DrawnMenu menu;
    // Titles in the order their actions ran, so a test sees an action that ran twice as well as
    // one that did not run.
    std::vector<std::string> taken;
};

TEST_F(DrawnMenuTest, APopUpOpensUnderItsControlAndAContextMenuAtThePointerBothKeptInside) {
    struct Case {
        const char* what;
        DrawnMenu::Placement placement;
        Rect anchor;
        Point expectedOrigin;  // of the menu's frame
    };
    // The menu is 5 + 4 × 22 + 11 + 5 = 109 tall; its width is its widest title's plus the two columns.
    const double h = 109;
    // Opened once only to learn the width, which depends on measured text and so cannot be written
    // down as a number here.
    std::vector<MenuItem> probe = items();
    ASSERT_TRUE(menu.open("row", "Language", probe, DrawnMenu::Placement::below, Rect(0, 0, 1, 1), kBounds));
    const double w = menu.levels().front().frame.width();
    ASSERT_GT(w, DrawnMenu::kMinimumWidth - 0.001);
    // The origins follow from the anchor, w and h. Under the first control: right edge 4 + 276 =
    // 280, top 100 + 28 = 128. In the second, 378 + 109 = 487 passes 400, so the top becomes 350 -
    // 109 = 241. In the last, 332 + 109 = 441 is too low and 60 - 2 - 109 = -51 too high, so the
    // menu covers its control, pushed against the bottom margin.
    const Case cases[] = {
        {"under the control, trailing edges aligned",
         DrawnMenu::Placement::below,
         Rect(4, 100, 276, 28),
         {280 - w, 128}},
        {"above the control when it does not fit under it",
         DrawnMenu::Placement::below,
         Rect(4, 350, 276, 28),
         {280 - w, 350 - h}},
        {"at the pointer", DrawnMenu::Placement::atPoint, Rect(20, 30, 0, 0), {20, 30}},
        {"to the left of the pointer near the right edge",
         DrawnMenu::Placement::atPoint,
         Rect(270, 30, 0, 0),
         {270 - w, 30}},
        {"above the pointer near the bottom", DrawnMenu::Placement::atPoint, Rect(20, 380, 0, 0), {20, 380 - h}},
        // From the keyboard a context menu keeps 2 pt apart from its control, so the focus ring shows whole.
        {"under a control from its leading edge", DrawnMenu::Placement::atControl, Rect(30, 100, 60, 20), {30, 122}},
        {"above a control low in the panel", DrawnMenu::Placement::atControl, Rect(30, 350, 60, 20), {30, 348 - h}},
        {"kept inside from a control at the trailing edge",
         DrawnMenu::Placement::atControl,
         Rect(250, 100, 30, 20),
         {284 - DrawnMenu::kMargin - w, 122}},
        {"over a control when it fits neither under nor above it",
         DrawnMenu::Placement::atControl,
         Rect(30, 60, 60, 270),
         {30, kBounds.maxY() - DrawnMenu::kMargin - h}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(menu.open("row", "Language", items(), c.placement, c.anchor, kBounds)) << c.what;
        const Rect f = menu.levels().front().frame;
        EXPECT_DOUBLE_EQ(f.minX(), c.expectedOrigin.x) << c.what;
        EXPECT_DOUBLE_EQ(f.minY(), c.expectedOrigin.y) << c.what;
        EXPECT_DOUBLE_EQ(f.height(), h) << c.what;
        EXPECT_GE(f.minX(), kBounds.minX() + DrawnMenu::kMargin) << c.what;
        // The small allowance takes up rounding, since the right edge is reached by subtracting
        // the width and adding it again.
        EXPECT_LE(f.maxX(), kBounds.maxX() - DrawnMenu::kMargin + 1e-9) << c.what;
    }
}

TEST_F(DrawnMenuTest, AClickOnAChoiceTakesItOnceAndClosesTheMenuFirst) {
    // Starts true so that the check below fails both when the menu is still open during the action
    // and when the action never runs.
    bool openWhileRunning = true;
    std::vector<MenuItem> list = items();
    list[0].action = [&] {
        openWhileRunning = menu.isOpen();
        taken.push_back("English");
    };
    menu.open("row", "Language", list, DrawnMenu::Placement::below, Rect(4, 100, 276, 28), kBounds);
    // A copy, because the press closes the menu and its levels go with it.
    const auto rows = menu.levels().front().rows;
    EXPECT_EQ(menu.press(middle(rows[0].frame)), DrawnMenu::PressResult::chose);
    EXPECT_EQ(taken, std::vector<std::string>{"English"});
    EXPECT_FALSE(openWhileRunning);
    EXPECT_FALSE(menu.isOpen());
}

TEST_F(DrawnMenuTest, SeparatorsDisabledItemsAndTheOutsideTakeNothing) {
    // After the usual rows, a disabled submenu entry.
    std::vector<MenuItem> list = items();
    list.push_back(submenu("Gone", {item("Three", [this] { taken.push_back("Three"); })}));
    list.back().enabled = false;
    menu.open("row", "Language", list, DrawnMenu::Placement::below, Rect(4, 100, 276, 28), kBounds);
    const auto rows = menu.levels().front().rows;
    // Hovered, they light nothing and open nothing: the highlight of the item before goes.
    const auto highlighted = [&] {
        std::vector<size_t> lit;
        // Kept in a local so that the rows looped over stay alive for the whole loop, even if the
        // levels come back as a temporary.
        const auto levels = menu.levels();
        for (const auto& row : levels.front().rows)
            if (row.highlighted) lit.push_back(row.path.back());
        return lit;
    };
    // Row 4 is left out because it is the enabled submenu, which does open when hovered. The first
    // row is lit before each try, so there is a highlight to lose.
    for (const size_t row : {size_t{2}, size_t{3}, size_t{5}}) {
        menu.pointerMoved(middle(rows[0].frame));
        ASSERT_EQ(highlighted(), std::vector<size_t>{0});
        menu.pointerMoved(middle(rows[row].frame));
        EXPECT_EQ(highlighted(), std::vector<size_t>{}) << "row " << row;
        EXPECT_EQ(menu.levels().size(), 1u) << "row " << row << " opened a submenu";
    }
    EXPECT_EQ(menu.press(middle(rows[2].frame)), DrawnMenu::PressResult::inside);  // the separator
    EXPECT_EQ(menu.press(middle(rows[3].frame)), DrawnMenu::PressResult::inside);  // disabled
    EXPECT_EQ(menu.press(middle(rows[5].frame)), DrawnMenu::PressResult::inside);  // a disabled submenu
    EXPECT_EQ(menu.levels().size(), 1u);
    EXPECT_TRUE(menu.isOpen());
    // A path holds one index per level, so {3} is the disabled item of the top level. The refusal
    // is checked here without going through a press.
    EXPECT_FALSE(menu.choose({3}));
    EXPECT_FALSE(menu.choose({4})) << "a submenu's entry is no choice";
    // This point lies above the menu, whose top is at 128. The press closes the menu, and the same
    // press on the closed menu gives the same answer.
    EXPECT_EQ(menu.press(Point{2, 2}), DrawnMenu::PressResult::outside);
    EXPECT_FALSE(menu.isOpen());
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(menu.press(Point{2, 2}), DrawnMenu::PressResult::outside) << "a closed menu takes nothing";
}

TEST_F(DrawnMenuTest, ASubmenuOpensByPointerOrClickBesideItsEntryAndItsItemsCanBeTaken) {
    menu.open("row", "Language", items(), DrawnMenu::Placement::atPoint, Rect(10, 10, 0, 0), kBounds);
    ASSERT_EQ(menu.levels().size(), 1u);
    // Copied while only the top level is open, and used again after the submenu has opened and
    // closed: the top level's rows do not move in between.
    const Rect entry = menu.levels().front().rows[4].frame;
    EXPECT_TRUE(menu.pointerMoved(middle(entry)));
    auto levels = menu.levels();
    ASSERT_EQ(levels.size(), 2u);
    // The entry stays lit while the pointer rests on it, although its submenu is now the deepest
    // level.
    EXPECT_TRUE(levels[0].rows[4].highlighted);
    // Beside its entry, overlapping it by the margin, its first row level with the entry.
    EXPECT_DOUBLE_EQ(levels[1].frame.minX(), entry.maxX() - DrawnMenu::kMargin);
    EXPECT_DOUBLE_EQ(levels[1].rows[0].frame.minY(), entry.minY());
    // Moving back to the top level's other rows closes it again.
    EXPECT_TRUE(menu.pointerMoved(middle(levels[0].rows[0].frame)));
    EXPECT_EQ(menu.levels().size(), 1u);
    // A press opens the submenu without a pointer move onto the entry first, and reports that
    // instead of a choice.
    EXPECT_EQ(menu.press(middle(entry)), DrawnMenu::PressResult::submenu);
    levels = menu.levels();
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(menu.press(middle(levels[1].rows[1].frame)), DrawnMenu::PressResult::chose);
    EXPECT_EQ(taken, std::vector<std::string>{"Two"});
}

TEST_F(DrawnMenuTest, NodesNameTheMenuAndGiveFramesOnlyToWhatShows) {
    menu.open("owner", "Language", items(), DrawnMenu::Placement::below, Rect(4, 100, 276, 28), kBounds);
    std::vector<AccessibleNode> nodes;
    AccessibleNode owner;
    owner.role = "popUpButton";
    owner.name = "Language";
    nodes.push_back(owner);
    // The second argument is the index of the owner's node in the list, which becomes the parent
    // of the menu's node.
    menu.appendNodes(nodes, 0);
    ASSERT_EQ(nodes.size(), 1u + 1u + 4u + 2u);  // the owner, the menu, four entries (no separator), the two of "More"
    EXPECT_EQ(nodes[1].role, "menu");
    EXPECT_EQ(nodes[1].name, "Language");
    EXPECT_EQ(nodes[1].parent, 0);
    EXPECT_EQ(nodes[1].frame, menu.levels().front().frame);
    // Node and row numbers differ, as the owner and the menu come first and the separator has no
    // node: row 1 is node 3, row 3 is node 4 and row 4 is node 5.
    EXPECT_EQ(nodes[2].role, "menuItem");
    EXPECT_EQ(nodes[2].name, "English");
    EXPECT_EQ(nodes[2].frame, menu.levels().front().rows[0].frame);
    EXPECT_FALSE(nodes[4].enabled);
    // A disabled item carries an empty press function, so callers must test it before calling.
    EXPECT_FALSE(nodes[4].press);
    EXPECT_EQ(nodes[5].role, "menu");
    EXPECT_EQ(nodes[6].name, "One");
    EXPECT_EQ(nodes[6].parent, 5);
    EXPECT_EQ(nodes[6].frame.width(), 0) << "the submenu is not open";
    // The nodes were collected while the submenu was closed. Their press functions act on the menu
    // as it is when called, so this one opens "More" and the next still takes "Deutsch".
    nodes[5].press();
    ASSERT_EQ(menu.levels().size(), 2u);
    nodes[3].press();
    EXPECT_EQ(taken, std::vector<std::string>{"Deutsch"});
    EXPECT_FALSE(menu.isOpen());
}

TEST_F(DrawnMenuTest, AChoiceIsFoundByItsTitleThroughTheSubmenusButNeverADisabledOne) {
    // No menu is opened here: the search works on the item list alone and gives a path, {4, 1}
    // being the second item inside the fifth entry. An entry with a submenu is not itself a match.
    const auto list = items();
    EXPECT_EQ(DrawnMenu::findChoice(list, "Deutsch"), (std::vector<size_t>{1}));
    EXPECT_EQ(DrawnMenu::findChoice(list, "Two"), (std::vector<size_t>{4, 1}));
    EXPECT_FALSE(DrawnMenu::findChoice(list, "Disabled"));
    EXPECT_FALSE(DrawnMenu::findChoice(list, "More"));
    EXPECT_FALSE(DrawnMenu::findChoice(list, "Français"));
}

// Titles are measured by the text service: the menu is as wide as its widest title needs; in a space too
// narrow for it a title is elided, drawn so, and its item says so, while a short one stays whole.
TEST_F(DrawnMenuTest, TheMenuFitsItsWidestTitleAndElidesOneThatCannotFit) {
    const std::string wide = "Fensterabstände zwischen benachbarten Fenstern";
    std::vector<MenuItem> list = items();
    list[1].title = wide;
    const double need =
        DrawnMenu::kCheckColumn + drawnMenuTextWidth(wide, DrawnMenu::kFontSize) + DrawnMenu::kArrowColumn;
    // Makes sure the text is really measured by length; with equal widths for both titles, the
    // width checks below would say nothing about the widest one.
    ASSERT_GT(drawnMenuTextWidth(wide, DrawnMenu::kFontSize), 3 * drawnMenuTextWidth("Deutsch", DrawnMenu::kFontSize));
    ASSERT_TRUE(
        menu.open("row", "Language", list, DrawnMenu::Placement::below, Rect(4, 100, 276, 28), Rect(0, 0, 800, 400)));
    // A copy, assigned anew after the second opening. The reference to the cut row taken later
    // points into it, so it must not be assigned again while that is in use.
    DrawnMenu::Level level = menu.levels().front();
    EXPECT_DOUBLE_EQ(level.frame.width(), need);
    EXPECT_EQ(level.rows[1].title, wide);
    EXPECT_FALSE(level.rows[1].truncated);

    const Rect narrow(0, 0, 200, 400);
    ASSERT_TRUE(menu.open("row", "Language", list, DrawnMenu::Placement::below, Rect(4, 100, 190, 28), narrow));
    level = menu.levels().front();
    EXPECT_DOUBLE_EQ(level.frame.width(), narrow.width() - 2 * DrawnMenu::kMargin);
    const DrawnMenu::Row& cut = level.rows[1];
    EXPECT_TRUE(cut.truncated);
    EXPECT_TRUE(cut.title.ends_with("\u2026")) << cut.title;
    // The shortened title, ellipsis included, has to fit between the two side columns.
    EXPECT_LE(drawnMenuTextWidth(cut.title, DrawnMenu::kFontSize),
              level.frame.width() - DrawnMenu::kCheckColumn - DrawnMenu::kArrowColumn);
    EXPECT_EQ(level.rows[0].title, "English");
    EXPECT_FALSE(level.rows[0].truncated);

    DisplayList drawn;
    menu.draw(drawn, false, Color::rgba(0, 0, 1, 1));
    // Looks for the same shortened text among the draw commands, so the row's title and what is
    // painted cannot drift apart.
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const DrawCommand& c) { return c.text == cut.title; }));
    std::vector<AccessibleNode> nodes;
    // The node list is empty here, so there is no owner's index to give, and -1 is passed instead.
    menu.appendNodes(nodes, -1);
    for (const AccessibleNode& n : nodes)
        EXPECT_EQ(n.truncated, n.name == wide) << n.name << ": named in full, marked when cut";
}

// The highlighted row as drawn (the accent fill inside it), or none.
std::optional<std::vector<size_t>> highlightedRow(const DrawnMenu& menu) {
    // Searches from the top level down and stops at the first lit row. If an entry stayed lit
    // while the keyboard highlight was inside its submenu, this would give {4} instead of {4, 0}
    // and the arrow test would fail.
    for (const auto& level : menu.levels())
        for (const auto& row : level.rows)
            if (row.highlighted) return row.path;
    return std::nullopt;
}

TEST_F(DrawnMenuTest, TheArrowsMoveThroughTheItemsPastSeparatorsAndDisabledOnes) {
    using namespace keycodes;
    using Path = std::vector<size_t>;
    using R = DrawnMenu::KeyResult;
    // One key press and the state expected after it. The steps run on a single open menu, each
    // starting where the one before ended, so inserting or removing one shifts what the later ones
    // must expect.
    struct Step {
        uint16_t key;
        R result;
        std::optional<Path> highlighted;
        size_t levels;  // the menu and its open submenus
    };
    // English 0, Deutsch 1, separator 2, Disabled 3, More 4 (One 4/0, Two 4/1).
    const Step steps[] = {
        {kDownArrow, R::moved, Path{0}, 1},  // from no highlight: the first item
        {kDownArrow, R::moved, Path{1}, 1},
        {kDownArrow, R::moved, Path{4}, 1},      // past the separator and the disabled item
        {kDownArrow, R::ignored, Path{4}, 1},    // the last item stays: no wrapping round
        {kRightArrow, R::moved, Path{4, 0}, 2},  // into the submenu, at its first item
        {kDownArrow, R::moved, Path{4, 1}, 2},
        {kUpArrow, R::moved, Path{4, 0}, 2},
        {kUpArrow, R::ignored, Path{4, 0}, 2},
        {kLeftArrow, R::moved, Path{4}, 1},  // back out to its entry, the submenu closed
        {kLeftArrow, R::ignored, Path{4}, 1},
        {kUpArrow, R::moved, Path{1}, 1},  // up past the disabled item and the separator
        {kUpArrow, R::moved, Path{0}, 1},
        {kUpArrow, R::ignored, Path{0}, 1},
        {kRightArrow, R::ignored, Path{0}, 1},  // no submenu here
        {kTab, R::ignored, Path{0}, 1},
    };
    ASSERT_TRUE(menu.open("picker", "Language", items(), DrawnMenu::Placement::below, Rect(100, 40, 80, 20), kBounds));
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(menu.key(s.key), s.result) << "step " << i;
        EXPECT_EQ(menu.highlighted(), s.highlighted) << "step " << i;
        EXPECT_EQ(highlightedRow(menu), s.highlighted) << "step " << i << ": drawn as the pointer's highlight";
        EXPECT_EQ(menu.levels().size(), s.levels) << "step " << i;
    }
    // Moving the highlight, even into and out of a submenu, runs no action.
    EXPECT_TRUE(taken.empty());
}

TEST_F(DrawnMenuTest, UpFromNoHighlightStartsAtTheLastItemAndReturnOrSpaceTakeTheHighlightedOne) {
    using namespace keycodes;
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        std::vector<std::string> taken;
        bool open;
    };
    // In the fifth case, Up lights "More", Return opens it with "One" lit, Down moves on to "Two"
    // and the second Return takes it. This needs a fresh opening to drop the highlight the fourth
    // case left inside the submenu.
    const Case cases[] = {
        {"Return takes the highlighted item", {kDownArrow, kDownArrow, kReturn}, {"Deutsch"}, false},
        {"Space takes it too", {kDownArrow, kSpace}, {"English"}, false},
        {"keypad Enter too", {kDownArrow, kKeypadEnter}, {"English"}, false},
        {"Up from nothing is the last item; Return on a submenu entry opens it", {kUpArrow, kReturn}, {}, true},
        {"then Return takes the submenu's item", {kUpArrow, kReturn, kDownArrow, kReturn}, {"Two"}, false},
        {"Return with nothing highlighted takes nothing", {kReturn}, {}, true},
    };
    for (const Case& c : cases) {
        // The record outlives each case, so it is emptied before the next; otherwise "Deutsch"
        // from the first would show up in the second.
        taken.clear();
        ASSERT_TRUE(
            menu.open("picker", "Language", items(), DrawnMenu::Placement::below, Rect(100, 40, 80, 20), kBounds));
        for (uint16_t k : c.keys) menu.key(k);
        EXPECT_EQ(taken, c.taken) << c.what;
        EXPECT_EQ(menu.isOpen(), c.open) << c.what;
    }
}

TEST_F(DrawnMenuTest, AMenuOpenedFromTheKeyboardStartsOnItsCurrentChoice) {
    auto withChecked = items();
    // The checked item is deliberately not the first, so starting at the top of the list would
    // give {0} and fail.
    withChecked[1].checked = true;
    ASSERT_TRUE(
        menu.open("picker", "Language", withChecked, DrawnMenu::Placement::below, Rect(100, 40, 80, 20), kBounds));
    menu.highlightInitial();
    EXPECT_EQ(menu.highlighted(), (std::vector<size_t>{1}));
    // Without a checked item: the first that can be taken (a disabled first item is passed over).
    auto unchecked = items();
    unchecked[0].enabled = false;
    ASSERT_TRUE(
        menu.open("picker", "Language", unchecked, DrawnMenu::Placement::below, Rect(100, 40, 80, 20), kBounds));
    menu.highlightInitial();
    EXPECT_EQ(menu.highlighted(), (std::vector<size_t>{1}));
}

TEST_F(DrawnMenuTest, AContextMenuOpenedFromTheKeyboardStartsOnItsFirstItemThatCanBeTaken) {
    // A checked item does not draw the highlight to itself, as it does in a picker.
    auto items = this->items();
    items[1].checked = true;
    // The header goes in front after the check mark is set, so every index moves up by one:
    // "English" becomes 1 and the checked "Deutsch" 2.
    items.insert(items.begin(), item("Header", nullptr, false));
    ASSERT_TRUE(menu.open("row", "Row", items, DrawnMenu::Placement::atControl, Rect(30, 40, 80, 20), kBounds));
    // Two presses pass over the header and reach "Deutsch" at 2, so the next call has to move an
    // existing highlight back to 1, not just set a first one.
    menu.key(keycodes::kDownArrow);
    menu.key(keycodes::kDownArrow);
    menu.highlightFirst();
    EXPECT_EQ(menu.highlighted(), (std::vector<size_t>{1}));
    menu.key(keycodes::kReturn);
    EXPECT_EQ(taken, std::vector<std::string>{"English"});
    // With nothing that can be taken, nothing is highlighted.
    ASSERT_TRUE(menu.open("row", "Row", {item("Header", nullptr, false)}, DrawnMenu::Placement::atControl,
                          Rect(30, 40, 80, 20), kBounds));
    menu.highlightFirst();
    EXPECT_FALSE(menu.highlighted().has_value());
}

TEST_F(DrawnMenuTest, AnEmptyMenuDoesNotOpen) {
    // Opening reports failure through its result, and the menu counts as closed afterwards.
    EXPECT_FALSE(menu.open("row", "Nothing", {}, DrawnMenu::Placement::atPoint, Rect(10, 10, 0, 0), kBounds));
    EXPECT_FALSE(menu.isOpen());
}

}  // namespace
}  // namespace qv
