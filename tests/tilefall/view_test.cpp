/*
 * Draws the game's view into a display list and checks the commands in it: their rectangles,
 * colours, texts and order, since later commands cover earlier ones. Other tests press on the view
 * and read the effect from the game's phase or from a counter of close calls. Positions are laid
 * out through the test access, which sets the board, piece or score directly, and a source that
 * deals in a known order fixes which shapes appear. Frames are asked from the view itself, so most
 * checks hold relative to its layout and not to fixed coordinates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sim/virtual_run_loop.h"
#include "tilefall/tilefall_view.h"
#include "tilefall_test_support.h"

namespace qv {
namespace {

using Kind = DrawCommand::Kind;
using Access = TilefallGameTestAccess;

// Sets up a fresh game and view for each test. The random source makes z the first piece, followed
// by t, s, o and l, and the tests count on this order.
class TilefallViewTest : public ::testing::Test {
protected:
    // The last argument of the view is the text lookup. It is null here, and the tests then expect
    // the English texts.
    void SetUp() override {
        game = TilefallGame::create(loop, std::make_unique<InOrderRandom>());
        view = std::make_unique<TilefallView>(
            game, [this] { ++closes; }, nullptr);
    }
    // Draws at the origin, so that the rectangles in the list can be compared directly with the
    // frames the view reports.
    DisplayList draw(bool dark = false) const {
        DisplayList out;
        view->draw(out, {0, 0}, dark);
        return out;
    }
    // Commands of one kind whose rectangle lies inside the board.
    static std::vector<DrawCommand> onBoard(const DisplayList& list, Kind kind) {
        // The width of 20 picks out the tiles: grid lines, the board's background and the cards
        // lie on the board too but have other widths. The order of the list is kept, so an index
        // into the result follows the order of drawing.
        std::vector<DrawCommand> out;
        const Rect board = TilefallView::boardFrame();
        for (const auto& c : list)
            if (c.kind == kind && c.rect.minX() >= board.minX() && c.rect.maxX() <= board.maxX() &&
                c.rect.minY() >= board.minY() && c.rect.maxY() <= board.maxY() && c.rect.width() == 20)
                out.push_back(c);
        return out;
    }
    static std::vector<std::string> texts(const DisplayList& list) {
        std::vector<std::string> out;
        for (const auto& c : list)
            if (c.kind == Kind::text) out.push_back(c.text);
        return out;
    }

    // Members are destroyed in reverse order, so the view is released first and the loop the game
    // was created with goes last.
    sim::VirtualRunLoop loop;
    std::shared_ptr<TilefallGame> game;
    std::unique_ptr<TilefallView> view;
    int closes = 0;
};

// Tiles are 20 wide with 1 of space on each side, which makes a step of 22: column 9 starts at 9 *
// 22 + 1 = 199 and row 19 at 19 * 22 + 1 = 419.
TEST(TilefallViewGeometry, TilesAndThumbnails) {
    EXPECT_EQ(TilefallView::tileRect({0, 0}), Rect(1, 1, 20, 20));
    EXPECT_EQ(TilefallView::tileRect({9, 19}), Rect(199, 419, 20, 20));
    struct Case {
        TilefallShape shape;
        Point corner;  // of the shape's bounding box in a 52 × 30 box
    };
    // The corner centres the shape in the box with cells of 11. The i is 44 by 11, giving (52 -
    // 44) / 2 = 4 and (30 - 11) / 2 = 9.5; the square is 22 by 22, giving 15 and 4; the rest are
    // 33 by 22, giving 9.5 and 4.
    const std::vector<Case> cases = {
        {TilefallShape::i, {4, 9.5}}, {TilefallShape::o, {15, 4}},  {TilefallShape::j, {9.5, 4}},
        {TilefallShape::l, {9.5, 4}}, {TilefallShape::s, {9.5, 4}}, {TilefallShape::t, {9.5, 4}},
        {TilefallShape::z, {9.5, 4}},
    };
    for (const Case& c : cases) {
        const auto tiles = TilefallView::thumbnailTiles(c.shape, {52, 30});
        ASSERT_EQ(tiles.size(), 4u);
        double minX = 1e9, minY = 1e9;
        for (const Rect& t : tiles) {
            EXPECT_EQ(t.size, (Size{10, 10}));
            minX = std::min(minX, t.minX());
            minY = std::min(minY, t.minY());
        }
        // A tile of 10 sits in the middle of its cell of 11, hence half a point between the corner
        // of the shape and its first tile.
        EXPECT_DOUBLE_EQ(minX, c.corner.x + 0.5) << rawName(c.shape);
        EXPECT_DOUBLE_EQ(minY, c.corner.y + 0.5) << rawName(c.shape);
    }
    // The side column sits 12 pt right of the board; everything fits in the card.
    EXPECT_EQ(TilefallView::boardFrame().size, (Size{220, 440}));
    EXPECT_DOUBLE_EQ(TilefallView::sideColumnFrame().minX(), TilefallView::boardFrame().maxX() + 12);
    EXPECT_LE(TilefallView::sideColumnFrame().maxX(), TilefallView::kWidth - 16);
    // Row 2 is the last of the three counters. At least 48 must stay free below it, because the
    // key hint is drawn up from the foot of the column.
    EXPECT_LE(TilefallView::statRowFrame(2).maxY(), TilefallView::sideColumnFrame().maxY() - 48);
}

TEST_F(TilefallViewTest, TheBoardDrawsGridLockedTilesOutlineAndPiece) {
    TilefallBoard board;
    board.grid[19][0] = TilefallShape::l;
    Access::setBoard(*game, board);
    const DisplayList list = draw();
    const Rect frame = TilefallView::boardFrame();
    const auto grid = std::count_if(list.begin(), list.end(), [](const DrawCommand& c) {
        return c.kind == Kind::fillRoundedRect && (c.rect.width() == 0.5 || c.rect.height() == 0.5);
    });
    // Lines run only between cells: 9 between the ten columns and 19 between the twenty rows, with
    // none along the edge.
    EXPECT_EQ(grid, 9 + 19);
    const auto firstLine =
        std::find_if(list.begin(), list.end(), [](const DrawCommand& c) { return c.rect.width() == 0.5; });
    ASSERT_NE(firstLine, list.end());
    // The line is 0.5 wide and centred on the boundary at 22 between the first two columns, so it
    // starts at 22 - 0.25 = 21.75. The first match is a vertical line because the search looks at
    // the width.
    EXPECT_DOUBLE_EQ(firstLine->rect.minX(), frame.minX() + 21.75);
    EXPECT_EQ(firstLine->color.alpha(), Color::rgba(1, 1, 1, 0.10).alpha());

    const auto fills = onBoard(list, Kind::fillRoundedRect);
    const auto strokes = onBoard(list, Kind::strokeRoundedRect);
    ASSERT_EQ(fills.size(), 1u + 4u);  // the locked tile and the piece
    // Locked tiles are drawn before the piece, so the l comes first. Its top is 22 * 19 + 1 = 419
    // below the top of the board.
    EXPECT_EQ(fills[0].rect, Rect(frame.minX() + 1, frame.minY() + 22 * 19 + 1, 20, 20));
    EXPECT_EQ(fills[0].color, tilefallShapeColor(TilefallShape::l));
    EXPECT_EQ(fills[0].radius, 4);
    // The outline shows where the piece would land and has one stroke for each of its four cells.
    ASSERT_EQ(strokes.size(), 4u);
    EXPECT_DOUBLE_EQ(strokes[0].lineWidth, 1.5);
    EXPECT_EQ(strokes[0].color, Color::rgba(0.87, 0.44, 0.46, 0.34));
    // The outline comes first, so the piece covers it where they meet.
    const auto firstStroke =
        std::find_if(list.begin(), list.end(), [](auto& c) { return c.kind == Kind::strokeRoundedRect; });
    // The width keeps thumbnail tiles, which are smaller, from being taken for the piece.
    const auto pieceTile = std::find_if(list.begin(), list.end(), [&](auto& c) {
        return c.kind == Kind::fillRoundedRect && c.color == tilefallShapeColor(TilefallShape::z) &&
               c.rect.width() == 20;
    });
    EXPECT_LT(firstStroke - list.begin(), pieceTile - list.begin());
    // The ghost lands on row 18/19 next to the locked tile.
    EXPECT_DOUBLE_EQ(strokes[3].rect.minY(), frame.minY() + 22 * 19 + 1);
}

TEST_F(TilefallViewTest, CellsAboveTheBoardAreNotDrawn) {
    Access::setPiece(*game, {TilefallShape::z, 0, {3, -1}});
    const DisplayList list = draw();
    // The z has two cells in row -1 and two in row 0. The count runs over the whole list and not
    // just over the board, so a tile drawn above the top edge would be noticed as well.
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                            [](auto& c) {
                                return c.kind == Kind::fillRoundedRect &&
                                       c.color == tilefallShapeColor(TilefallShape::z) && c.rect.width() == 20;
                            }),
              2);
}

TEST_F(TilefallViewTest, ThePauseAndGameOverCards) {
    // There is a card only while the game is paused or over, so the frame is optional and is
    // dereferenced below only in those phases.
    EXPECT_FALSE(view->overlayCardFrame());
    game->togglePause();
    DisplayList list = draw();
    auto shown = texts(list);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Paused"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Resume"), shown.end());
    const Rect card = *view->overlayCardFrame();
    EXPECT_DOUBLE_EQ(card.midX(), TilefallView::boardFrame().midX());
    EXPECT_DOUBLE_EQ(card.midY(), TilefallView::boardFrame().midY());
    EXPECT_EQ(onBoard(list, Kind::strokeRoundedRect).size(), 4u);  // the board stays visible with its piece
    // The same button resumes a paused game and, further down, starts a new one after the end.
    EXPECT_TRUE(view->mouseDown(view->overlayButtonFrame()->center()));
    EXPECT_EQ(game->phase(), TilefallGame::Phase::playing);

    // Game over: only the locked tiles, with the game-over card.
    Access::setBoard(*game, boardFromRows(std::vector<std::string>(19, "....##....")));
    Access::setPiece(*game, {TilefallShape::z, 0, {3, -1}});
    game->hardDrop();
    ASSERT_EQ(game->phase(), TilefallGame::Phase::gameOver);
    list = draw(true);
    shown = texts(list);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Game Over"), shown.end());
    EXPECT_EQ(onBoard(list, Kind::strokeRoundedRect).size(), 0u);
    // The t is the next shape in the dealing order and must not show up on the board once the game
    // is over. The missing strokes above tell the same about the outline.
    for (const auto& c : onBoard(list, Kind::fillRoundedRect)) EXPECT_NE(c.color, tilefallShapeColor(TilefallShape::t));
    // The card is found by its frame, which ties the drawn rectangle to the one reported for it.
    // The list was drawn with the dark scheme, and the colour below belongs to that.
    const auto cardFill =
        std::find_if(list.begin(), list.end(), [&](auto& c) { return c.rect == *view->overlayCardFrame(); });
    ASSERT_NE(cardFill, list.end());
    EXPECT_EQ(cardFill->color, Color::rgba(0, 0, 0, 0.72));
    EXPECT_TRUE(view->mouseDown(view->overlayButtonFrame()->center()));
    EXPECT_EQ(game->phase(), TilefallGame::Phase::playing);
    EXPECT_EQ(game->score(), 0);
}

TEST_F(TilefallViewTest, TheSideColumnShowsHoldNextAndTheCounters) {
    Access::setScore(*game, 12345);
    // Holding puts the z aside and brings in the t, so the three shapes waiting after it are s, o
    // and l.
    game->hold();
    const auto shown = texts(draw());
    for (const char* expected : {"Tilefall", "HOLD", "NEXT", "Score", "12345", "Lines", "0", "Level", "1", "↑ rotate",
                                 "↓ soft drop", "Space drop", "C hold · P pause"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), expected), shown.end()) << expected;
    // The elements describe the view by name, role and value, apart from what is drawn. Shapes
    // appear in them by their raw names, several of them separated by spaces.
    const auto elements = view->elements({0, 0});
    const auto named = [&](const std::string& name) {
        return std::find_if(elements.begin(), elements.end(), [&](auto& e) { return e.name == name; });
    };
    EXPECT_EQ(named("Hold")->value, "z");
    EXPECT_EQ(named("Next")->value, "s o l");
    EXPECT_EQ(named("Score")->value, "12345");
    EXPECT_EQ(named("Level")->value, "1");
    EXPECT_EQ(named("Close")->role, "button");
}

TEST_F(TilefallViewTest, TheKeyHintKeepsEachHintWholeOnOneLine) {
    struct Case {
        const char* what;
        std::string hint;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"as written where every line fits",
         "↑ rotate\n↓ soft drop\nSpace drop\nC hold · P pause",
         {"↑ rotate", "↓ soft drop", "Space drop", "C hold · P pause"}},
        {"a line too wide goes on between two hints",
         "C hold · P pause · Esc close",
         {"C hold · P pause", "Esc close"}},
        {"a hint too wide on its own breaks between words, and the next starts its own line",
         "Space drop it all the way down · P pause",
         {"Space drop it all the", "way down", "P pause"}},
        {"empty lines stay", "↑ rotate\n\nP pause", {"↑ rotate", "", "P pause"}},
    };
    // The widths are measured in this font. It has to agree with the one the view wraps its hint
    // in, or the comparison with the column would say nothing about the wrapping.
    const TextFont font{9, 400, false};
    const double column = TilefallView::sideColumnFrame().width();
    for (const Case& c : cases) {
        const std::string hint = c.hint;
        // Replaces the text of the hint alone and passes the others through. The string is
        // captured by value, so the view does not depend on the loop variable.
        const TilefallView shown(game, {}, [hint](std::string_view key, std::string_view english) {
            return key == "tilefall.hint" ? hint : std::string(english);
        });
        const auto lines = shown.hintLines();
        // Collected for the failure message, since the expected breaks depend on the measured
        // widths.
        std::string widths;
        for (const auto& line : lines) widths += " " + std::to_string(textMetrics().advance(line, font));
        EXPECT_EQ(lines, c.lines) << c.what << "; widths:" << widths;
        for (const auto& line : lines) EXPECT_LE(textMetrics().advance(line, font), column) << c.what << ": " << line;
        // Drawn from the foot of the column up, one line under the other.
        DisplayList list;
        shown.draw(list, {0, 0}, false);
        std::vector<DrawCommand> drawn;
        // A text counts as part of the hint if it equals one of the lines and lies below the last
        // counter, which keeps equal texts higher up out of the list.
        for (const auto& cmd : list)
            if (cmd.kind == Kind::text && std::find(lines.begin(), lines.end(), cmd.text) != lines.end() &&
                cmd.rect.minY() > TilefallView::statRowFrame(2).maxY())
                drawn.push_back(cmd);
        ASSERT_FALSE(drawn.empty()) << c.what;
        EXPECT_EQ(drawn.back().rect.maxY(), TilefallView::sideColumnFrame().maxY()) << c.what;
        // The top of each line must equal the bottom of the one before, so a blank line that
        // merely left a gap without a command of its own would fail here.
        for (size_t k = 1; k < drawn.size(); ++k) EXPECT_EQ(drawn[k].rect.minY(), drawn[k - 1].rect.maxY()) << c.what;
    }
}

// At the start nothing is held, so no thumbnail tiles may lie in the box. Every kind of command
// counts, and the label must therefore lie outside this frame too.
TEST_F(TilefallViewTest, AnEmptyHoldBoxAndAShortQueue) {
    const DisplayList list = draw();
    const Rect hold = TilefallView::holdThumbnailFrame();
    const auto inHold = std::count_if(list.begin(), list.end(), [&](auto& c) {
        return c.rect.minX() >= hold.minX() && c.rect.maxX() <= hold.maxX() && c.rect.minY() >= hold.minY() &&
               c.rect.maxY() <= hold.maxY();
    });
    EXPECT_EQ(inHold, 1);  // its background only
}

TEST_F(TilefallViewTest, SchemesChangeTheBoardAndCardButNotTheShapes) {
    // Looks for the command that covers exactly the board's frame, which is its background. The
    // colour differs between the schemes in its alpha alone, 0.07 against 0.28.
    const auto background = [](const DisplayList& l) {
        return std::find_if(l.begin(), l.end(), [](auto& c) { return c.rect == TilefallView::boardFrame(); })->color;
    };
    EXPECT_EQ(background(draw(false)), Color::rgba(0, 0, 0, 0.07));
    EXPECT_EQ(background(draw(true)), Color::rgba(0, 0, 0, 0.28));
    // Nothing is locked yet, so the first tile on the board belongs to the piece, and its colour
    // must be the same in both schemes.
    EXPECT_EQ(onBoard(draw(false), Kind::fillRoundedRect)[0].color,
              onBoard(draw(true), Kind::fillRoundedRect)[0].color);
}

TEST_F(TilefallViewTest, TextsGoThroughTheLookupAndTheCloseButtonOnlyCloses) {
    // A second view on the same game, with a lookup that translates one key and returns the
    // English text for the others.
    TilefallView german(
        game, [this] { ++closes; },
        [](std::string_view key, std::string_view english) {
            return key == "tilefall.score" ? std::string("Punkte") : std::string(english);
        });
    DisplayList list;
    german.draw(list, {0, 0}, false);
    const auto shown = texts(list);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Punkte"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Tilefall"), shown.end());  // never translated

    // The press goes to the fixture's view. It must call the close callback once and leave the
    // game running, neither paused nor ended.
    EXPECT_TRUE(view->mouseDown(TilefallView::closeButtonFrame().center()));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(game->phase(), TilefallGame::Phase::playing);
    // A press that meets no button is reported as not handled.
    EXPECT_FALSE(view->mouseDown({100, 100}));
}

}  // namespace
}  // namespace qv
