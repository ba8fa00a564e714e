#pragma once
// The game's content: a title row with a close button, the 10 × 20 board in one drawing pass (grid,
// locked tiles, the landing outline and the falling piece), and a side column with the Hold and Next
// boxes, the score, line and level counters and a key hint; a small card with one button lies over the
// board while the game is paused or over. Everything is derived from the game each time it is drawn; the
// view keeps no state and changes the game only through Resume and Play Again. Laid out in card
// coordinates (356 × 518, origin top-left) and drawn as a display list.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/panels.h"
#include "platform/kit/text_metrics.h"
#include "tilefall/tilefall_game.h"

namespace qv {

// The tile colour of a shape, the same in both schemes.
Color tilefallShapeColor(TilefallShape shape);

class TilefallView {
public:
    static constexpr double kWidth = 356;
    static constexpr double kHeight = 518;
    static constexpr double kCellPitch = 22;
    static constexpr double kThumbnailPitch = 11;
    static constexpr Size kThumbnailBox{52, 30};
    static constexpr const char* kTitle = "Tilefall";

    // Looks a text up by key with its English default, in the interface language.
    using Localize = std::function<std::string(std::string_view key, std::string_view english)>;

    TilefallView(std::shared_ptr<TilefallGame> game, std::function<void()> onClose, Localize localize);

    // --- layout (card coordinates)
    static Rect titleFrame();
    static Rect closeButtonFrame();
    static Rect boardFrame();
    static Rect sideColumnFrame();
    static Rect holdThumbnailFrame();
    static Rect nextThumbnailFrame(size_t index);  // 0…2
    static Rect statRowFrame(size_t index);        // 0 score, 1 lines, 2 level
    // The card over the board and its button, while the game is paused or over.
    std::optional<Rect> overlayCardFrame() const;
    std::optional<Rect> overlayButtonFrame() const;
    // The key hint as drawn at the foot of the side column: its lines, each as wide as the column at most,
    // with every hint of it ("↓ soft drop", one of "C hold · P pause") whole on one line where it fits.
    std::vector<std::string> hintLines() const;
    // The board-relative tile of a cell: 20 × 20, 1 pt inside its 22-pt cell.
    static Rect tileRect(const TilefallCell& cell);
    // Where a shape's cells go in a thumbnail box: each 10 × 10 square, centred as a whole.
    static std::vector<Rect> thumbnailTiles(TilefallShape shape, Size box);

    // --- texts
    std::string text(std::string_view key) const;

    // --- drawing and accessibility
    void draw(DisplayList& out, Point origin, bool dark) const;
    // The controls as a screen reader and scripts meet them, placed from `origin`.
    std::vector<AccessibleNode> elements(Point origin) const;

    // --- input (card coordinates): the close button, Resume and Play Again. True when a control took it.
    bool mouseDown(Point point);

    TilefallGame& game() const { return *game_; }

private:
    void drawBoard(DisplayList& out, Point origin, bool dark) const;
    void drawSideColumn(DisplayList& out, Point origin, bool dark) const;
    void drawThumbnail(DisplayList& out, Rect box, std::optional<TilefallShape> shape, bool dark) const;
    void drawOverlay(DisplayList& out, Point origin, bool dark) const;
    struct Card {
        std::string title, button;
        std::function<void()> action;
    };
    std::optional<Card> card() const;
    // The card sized around its measured title and button.
    struct CardLayout {
        Rect card, title, button;
        ElidedText titleText, buttonText;
    };
    std::optional<CardLayout> cardLayout() const;

    std::shared_ptr<TilefallGame> game_;
    std::function<void()> onClose_;
    Localize localize_;
};

}  // namespace qv
