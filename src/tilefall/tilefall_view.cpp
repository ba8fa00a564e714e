/*
 * Lays out the falling-tiles card, draws it into a display list, lists its accessible elements and
 * answers clicks. The frame functions work in the view's own coordinates, the side column's boxes
 * stacked each from the one above, and drawing and elements shift them by an origin. Board, score
 * and phase are read from the shared game on every call, and the phase decides whether a card lies
 * over the board. Drawing and elements take that card from the same layout, and a click is looked
 * up among the elements, so a change to a frame reaches all three.
 */
#include "tilefall/tilefall_view.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/node_hit_test.h"
#include "platform/kit/display_commands.h"
#include "platform/kit/palette.h"
#include "platform/kit/text_metrics.h"
#include "settings/localization.h"

namespace qv {

namespace {

// The content column: 324 pt wide, 16 pt in from the card's sides, the title row and the main row
// (16 + 10 + 440 pt) centred vertically.
constexpr double kContentX = 16;
constexpr double kContentWidth = 324;
constexpr double kTitleRowY = 26;
constexpr double kTitleRowHeight = 16;
constexpr double kMainRowY = kTitleRowY + kTitleRowHeight + 10;
// Ten columns in 220 pt and twenty rows in 440 pt both come to 22 pt a cell; a change to one size
// has to keep the cells square.
constexpr double kBoardWidth = 220;
constexpr double kBoardHeight = 440;
// 16 + 220 + 12 = 248; with the 92 pt side column this ends at 340, the right edge of the content
// column.
constexpr double kSideX = kContentX + kBoardWidth + 12;
constexpr double kSideWidth = 92;
constexpr double kCaptionHeight = 11;
constexpr double kStatRowHeight = 14;
constexpr double kHintLineHeight = 12;

constexpr Color kThemeAccent = kAccentColor.toColor();

// The game reads its labels at standard contrast.
Color color(PaletteRole role, bool dark) { return paletteColor(role, ColorScheme{dark, false}).toColor(); }
Color labelColor(bool dark) { return color(PaletteRole::label, dark); }
Color secondaryLabelColor(bool dark) { return color(PaletteRole::secondaryLabel, dark); }
Color boardBackground(bool dark) { return color(PaletteRole::gameBoard, dark); }
Color gridColor(bool dark) { return color(PaletteRole::gameGrid, dark); }
Color cardColor(bool dark) { return color(PaletteRole::gameCard, dark); }

// Replaces the alpha byte and keeps the colour. Adding 0.5 rounds to the nearest step: 0.34 × 255
// + 0.5 is 87.2, which is stored as 87.
Color withAlpha(Color c, double alpha) {
    const auto a = static_cast<uint32_t>(std::clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
    return Color{(c.argb & 0x00FFFFFF) | (a << 24)};
}

Rect offset(const Rect& r, Point by) { return Rect(r.origin.x + by.x, r.origin.y + by.y, r.size.width, r.size.height); }

// The card over the board: its title and button, each measured, with room around them.
const TextFont kCardTitleFont{15, 600, false};
const TextFont kCardButtonFont{11, 500, false};
const TextFont kCaptionFont{9, 500, false};
const TextFont kHintFont{9, 400, false};
constexpr double kCardPadding = 20;
constexpr double kCardButtonPadding = 12;
constexpr double kCardTitleTop = 16, kCardTitleHeight = 18, kCardGap = 10, kCardButtonHeight = 23, kCardBottom = 16;

// Without a localization manager the code is empty, and is passed on as such to the upper-casing
// and the line breaking.
std::string interfaceLanguage() {
    const LocalizationManager* languages = LocalizationManager::sharedIfAvailable();
    return languages ? languages->effectiveLanguageCode() : std::string();
}

// Captions are upper case by the rules of the interface language ("NÄCHSTER", Turkish "SONRAKİ").
std::string upper(const std::string& s) { return upperCased(s, interfaceLanguage()); }

// Between two hints written on one line of the key hint ("C hold · P pause").
constexpr std::string_view kHintSeparator = " · ";

// Empty parts are kept and a text without the separator comes back whole, so there is at least one
// part. The parts point into the text, which has to outlive them.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> out;
    for (size_t from = 0;;) {
        const size_t at = text.find(separator, from);
        out.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return out;
        from = at + separator.size();
    }
}

struct TextEntry {
    const char* key;
    const char* english;
};
// The keys that text() knows, with the English it hands to the localizer, or uses by itself when
// there is none. Any other key comes back as it was given, without asking the localizer.
constexpr TextEntry kTexts[] = {
    {"tilefall.close", "Close"},
    {"tilefall.hold", "Hold"},
    {"tilefall.next", "Next"},
    {"tilefall.score", "Score"},
    {"tilefall.lines", "Lines"},
    {"tilefall.level", "Level"},
    {"tilefall.hint", "↑ rotate\n↓ soft drop\nSpace drop\nC hold · P pause"},
    {"tilefall.paused", "Paused"},
    {"tilefall.resume", "Resume"},
    {"tilefall.gameOver", "Game Over"},
    {"tilefall.playAgain", "Play Again"},
};

}  // namespace

Color tilefallShapeColor(TilefallShape shape) {
    switch (shape) {
        case TilefallShape::i: return Color::rgba(0.30, 0.76, 0.85);
        case TilefallShape::j: return Color::rgba(0.33, 0.51, 0.88);
        case TilefallShape::l: return Color::rgba(0.92, 0.60, 0.28);
        case TilefallShape::o: return Color::rgba(0.90, 0.78, 0.32);
        case TilefallShape::s: return Color::rgba(0.44, 0.76, 0.44);
        case TilefallShape::t: return Color::rgba(0.68, 0.48, 0.86);
        case TilefallShape::z: return Color::rgba(0.87, 0.44, 0.46);
    }
    return Color::rgba(0.5, 0.5, 0.5);
}

TilefallView::TilefallView(std::shared_ptr<TilefallGame> game, std::function<void()> onClose, Localize localize)
    : game_(std::move(game)), onClose_(std::move(onClose)), localize_(std::move(localize)) {}

std::string TilefallView::text(std::string_view key) const {
    for (const TextEntry& e : kTexts)
        if (key == e.key) return localize_ ? localize_(e.key, e.english) : std::string(e.english);
    return std::string(key);
}

// ---------------------------------------------------------------------------------------------- layout

Rect TilefallView::titleFrame() { return Rect(kContentX, kTitleRowY, kContentWidth - 16 - 6, kTitleRowHeight); }
// The button takes the last 16 pt of the row, from x = 324, and the title ends 6 pt before it, at
// 318.
Rect TilefallView::closeButtonFrame() { return Rect(kContentX + kContentWidth - 16, kTitleRowY, 16, kTitleRowHeight); }
Rect TilefallView::boardFrame() { return Rect(kContentX, kMainRowY, kBoardWidth, kBoardHeight); }
Rect TilefallView::sideColumnFrame() { return Rect(kSideX, kMainRowY, kSideWidth, kBoardHeight); }
Rect TilefallView::holdThumbnailFrame() {
    // Leaves room above for the caption, which drawSideColumn places by stepping back the same 4
    // pt and caption height; the two must change together.
    return Rect(kSideX, kMainRowY + kCaptionHeight + 4, kThumbnailBox.width, kThumbnailBox.height);
}
Rect TilefallView::nextThumbnailFrame(size_t index) {
    const double top = holdThumbnailFrame().maxY() + 12 + kCaptionHeight + 4;
    return Rect(kSideX, top + index * (kThumbnailBox.height + 4), kThumbnailBox.width, kThumbnailBox.height);
}
Rect TilefallView::statRowFrame(size_t index) {
    // Starts under the third preview box, so a fourth box would run into the rows, which are 20 pt
    // apart.
    const double top = nextThumbnailFrame(2).maxY() + 12;
    return Rect(kSideX, top + index * (kStatRowHeight + 6), kSideWidth, kStatRowHeight);
}

// In the board's coordinates, not the view's. The 1 pt inset keeps the tile clear of the grid line
// on the cell's edge, which reaches 0.25 pt into the cell.
Rect TilefallView::tileRect(const TilefallCell& cell) {
    return Rect(kCellPitch * cell.column + 1, kCellPitch * cell.row + 1, 20, 20);
}

// Centres the cells the shape really fills rather than its box. The bar fills only row 1 of its
// box, so minR and maxR are both 1, h is 1 and w is 4, and its tiles sit in the middle of the
// thumbnail.
std::vector<Rect> TilefallView::thumbnailTiles(TilefallShape shape, Size box) {
    const TilefallCells cells = baseCells(shape);
    int64_t minC = cells[0].column, maxC = minC, minR = cells[0].row, maxR = minR;
    for (const auto& c : cells) {
        minC = std::min(minC, c.column);
        maxC = std::max(maxC, c.column);
        minR = std::min(minR, c.row);
        maxR = std::max(maxR, c.row);
    }
    const double w = static_cast<double>(maxC - minC + 1), h = static_cast<double>(maxR - minR + 1);
    const double x0 = (box.width - kThumbnailPitch * w) / 2, y0 = (box.height - kThumbnailPitch * h) / 2;
    std::vector<Rect> out;
    for (const auto& c : cells)
        out.emplace_back(x0 + kThumbnailPitch * (c.column - minC) + 0.5, y0 + kThumbnailPitch * (c.row - minR) + 0.5,
                         10, 10);
    return out;
}

// What lies over the board in the current phase: title, button label and what the button does;
// nothing during play. The actions hold the game, not the view, so they do not depend on the view
// living on.
std::optional<TilefallView::Card> TilefallView::card() const {
    switch (game_->phase()) {
        case TilefallGame::Phase::playing: return std::nullopt;
        case TilefallGame::Phase::paused:
            return Card{text("tilefall.paused"), text("tilefall.resume"), [g = game_] { g->togglePause(); }};
        case TilefallGame::Phase::gameOver:
            return Card{text("tilefall.gameOver"), text("tilefall.playAgain"), [g = game_] { g->restart(); }};
    }
    return std::nullopt;
}

std::optional<TilefallView::CardLayout> TilefallView::cardLayout() const {
    const auto c = card();
    if (!c) return std::nullopt;
    // The card fits its title and button, as wide as the board at most; what does not fit then is elided.
    const double maxInner = kBoardWidth - 2 * kCardPadding;
    const ElidedText title = textMetrics().elide(c->title, kCardTitleFont, maxInner);
    // The button's own padding comes off as well: 220 - 40 leaves 180 pt for the title, and 180 -
    // 24 = 156 pt for the button's label.
    const ElidedText button = textMetrics().elide(c->button, kCardButtonFont, maxInner - 2 * kCardButtonPadding);
    // Rounded up so that the frame is not narrower than the measured text. A label of 50.2 pt
    // gives a button of 51 + 24 = 75 pt; with a title of 52.3 pt the card is 75 + 40 = 115 pt
    // wide.
    const double buttonWidth = std::ceil(button.width) + 2 * kCardButtonPadding;
    const double width = std::max(std::ceil(title.width), buttonWidth) + 2 * kCardPadding;
    // 16 + 18 + 10 + 23 + 16 = 83 pt, whatever the texts.
    const double height = kCardTitleTop + kCardTitleHeight + kCardGap + kCardButtonHeight + kCardBottom;
    const Rect board = boardFrame();
    CardLayout l;
    l.card = Rect(board.midX() - width / 2, board.midY() - height / 2, width, height);
    l.title =
        Rect(l.card.minX() + kCardPadding, l.card.minY() + kCardTitleTop, width - 2 * kCardPadding, kCardTitleHeight);
    l.button = Rect(l.card.midX() - buttonWidth / 2, l.title.maxY() + kCardGap, buttonWidth, kCardButtonHeight);
    l.titleText = title;
    l.buttonText = button;
    return l;
}

std::optional<Rect> TilefallView::overlayCardFrame() const {
    const auto l = cardLayout();
    return l ? std::optional<Rect>(l->card) : std::nullopt;
}

std::optional<Rect> TilefallView::overlayButtonFrame() const {
    const auto l = cardLayout();
    return l ? std::optional<Rect>(l->button) : std::nullopt;
}

std::vector<std::string> TilefallView::hintLines() const {
    // Each hint shows whole: a written line too wide for the column goes on to the next line between two of
    // its hints, and only a hint wider than the column on its own is broken, where its language allows (a
    // Japanese hint between phrases, never inside "ハードドロップ"). The hint after one that was broken
    // starts a line of its own, so that no line holds the end of one hint and the start of the next.
    const TextMetrics& metrics = textMetrics();
    const std::string language = interfaceLanguage();
    // Kept in a variable because the parts from split() point into it.
    const std::string hint = text("tilefall.hint");
    std::vector<std::string> out;
    for (const std::string_view written : split(hint, "\n")) {
        std::string line;
        bool first = true;
        bool open = false;  // `line` holds whole hints and may take another
        // With "C hold · P pause" the first hint becomes the line; the second is joined to it if
        // both fit in 92 pt, otherwise "C hold" is put out and "P pause" starts the next line.
        for (const std::string_view one : split(written, kHintSeparator)) {
            if (!first) {
                if (open) {
                    std::string joined = line + std::string(kHintSeparator) + std::string(one);
                    if (metrics.advance(joined, kHintFont) <= kSideWidth) {
                        line = std::move(joined);
                        continue;
                    }
                }
                // The line is finished: either the joined text was too wide, or the line holds the
                // tail of a broken hint. It is filled anew below.
                out.push_back(std::move(line));
            }
            first = false;
            std::vector<std::string> pieces = metrics.breakLines(one, kHintFont, kSideWidth, language);
            // Two or more pieces mean the hint was broken, which closes the line to the next hint.
            open = pieces.size() <= 1;
            // The last piece becomes the current line; the earlier ones are complete and go out at
            // once, in order.
            line = pieces.empty() ? std::string() : std::move(pieces.back());
            if (!pieces.empty()) pieces.pop_back();
            out.insert(out.end(), std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
        }
        // Puts out what is left of each written line, so an empty written line stays as a blank
        // one.
        out.push_back(std::move(line));
    }
    return out;
}

// -------------------------------------------------------------------------------------------- drawing

void TilefallView::draw(DisplayList& out, Point origin, bool dark) const {
    out.push_back(textCommand(offset(titleFrame(), origin), kTitle, 13, 600, labelColor(dark)));
    DrawCommand close;
    close.kind = DrawCommand::Kind::symbol;
    close.rect = offset(closeButtonFrame(), origin);
    close.text = "xmark.circle.fill";
    close.fontSize = 13;
    close.color = secondaryLabelColor(dark);
    out.push_back(close);
    // Later commands lie over earlier ones, so the overlay has to come after the board it covers.
    drawBoard(out, origin, dark);
    drawSideColumn(out, origin, dark);
    drawOverlay(out, origin, dark);
}

void TilefallView::drawBoard(DisplayList& out, Point origin, bool dark) const {
    const Rect frame = offset(boardFrame(), origin);
    const Point at = frame.origin;
    out.push_back(fillCommand(frame, 10, boardBackground(dark)));
    const Color grid = gridColor(dark);
    // Nine lines part ten columns; the outer edges get none. Taking off 0.25 centres the 0.5 pt
    // line on the boundary between two cells.
    for (int k = 1; k <= 9; ++k)
        out.push_back(fillCommand(Rect(at.x + kCellPitch * k - 0.25, at.y, 0.5, kBoardHeight), 0, grid));
    for (int k = 1; k <= 19; ++k)
        out.push_back(fillCommand(Rect(at.x, at.y + kCellPitch * k - 0.25, kBoardWidth, 0.5), 0, grid));

    const TilefallBoard& board = game_->board();
    for (int64_t row = 0; row < TilefallBoard::kRows; ++row)
        for (int64_t column = 0; column < TilefallBoard::kColumns; ++column)
            if (const auto& shape = board.grid[row][column])
                out.push_back(fillCommand(offset(tileRect({column, row}), at), 4, tilefallShapeColor(*shape)));
    // Once the game is over only the settled tiles are shown; a paused game still shows its
    // falling piece and landing outline.
    if (game_->phase() == TilefallGame::Phase::gameOver) return;

    // The landing outline first, so that a piece already resting there covers all but its outer half.
    const TilefallPiece ghost = game_->ghostPiece();
    for (const TilefallCell& cell : ghost.cells()) {
        // A cell above the board would be drawn outside the board's frame, towards the title row.
        if (cell.row < 0) continue;
        DrawCommand c;
        c.kind = DrawCommand::Kind::strokeRoundedRect;
        c.rect = offset(tileRect(cell), at);
        c.radius = 4;
        c.lineWidth = 1.5;
        c.color = withAlpha(tilefallShapeColor(ghost.shape), 0.34);
        out.push_back(c);
    }
    const TilefallPiece& piece = game_->piece();
    for (const TilefallCell& cell : piece.cells())
        if (cell.row >= 0) out.push_back(fillCommand(offset(tileRect(cell), at), 4, tilefallShapeColor(piece.shape)));
}

// The box is drawn even without a shape, so the hold place stays visible while nothing is held.
void TilefallView::drawThumbnail(DisplayList& out, Rect box, std::optional<TilefallShape> shape, bool dark) const {
    out.push_back(fillCommand(box, 6, boardBackground(dark)));
    if (!shape) return;
    for (const Rect& tile : thumbnailTiles(*shape, box.size))
        out.push_back(fillCommand(offset(tile, box.origin), 2, tilefallShapeColor(*shape)));
}

void TilefallView::drawSideColumn(DisplayList& out, Point origin, bool dark) const {
    const Color secondary = secondaryLabelColor(dark);
    const Rect hold = offset(holdThumbnailFrame(), origin);
    // Upper-cased before it is measured, since capitals take a different width and the cut has to
    // fit what is drawn.
    out.push_back(textCommand(Rect(hold.minX(), hold.minY() - 4 - kCaptionHeight, kSideWidth, kCaptionHeight),
                              textMetrics().elide(upper(text("tilefall.hold")), kCaptionFont, kSideWidth).text, 9, 500,
                              secondary));
    drawThumbnail(out, hold, game_->held(), dark);

    const Rect firstNext = offset(nextThumbnailFrame(0), origin);
    out.push_back(textCommand(Rect(firstNext.minX(), firstNext.minY() - 4 - kCaptionHeight, kSideWidth, kCaptionHeight),
                              textMetrics().elide(upper(text("tilefall.next")), kCaptionFont, kSideWidth).text, 9, 500,
                              secondary));
    const auto& preview = game_->preview();
    // The layout has room for three boxes; a shorter preview leaves the others undrawn.
    for (size_t k = 0; k < std::min<size_t>(3, preview.size()); ++k)
        drawThumbnail(out, offset(nextThumbnailFrame(k), origin), preview[k], dark);

    const std::pair<const char*, int64_t> stats[] = {{"tilefall.score", game_->score()},
                                                     {"tilefall.lines", game_->rowsCleared()},
                                                     {"tilefall.level", game_->level()}};
    // Label and number share one row frame, with the number set at its trailing end.
    for (size_t k = 0; k < 3; ++k) {
        const Rect row = offset(statRowFrame(k), origin);
        out.push_back(textCommand(row, text(stats[k].first), 9, 400, secondary));
        out.push_back(textCommand(row, std::to_string(stats[k].second), 11, 600, labelColor(dark),
                                  DrawCommand::Alignment::trailing));
    }

    const std::vector<std::string> hint = hintLines();
    const Rect column = offset(sideColumnFrame(), origin);
    // Counted up from the bottom so that the last hint line ends level with the board: the column
    // ends at 492, so four lines of 12 pt start at 444.
    double y = column.maxY() - kHintLineHeight * static_cast<double>(hint.size());
    for (const std::string& line : hint) {
        out.push_back(textCommand(Rect(column.minX(), y, kSideWidth, kHintLineHeight), line, 9, 400, secondary));
        y += kHintLineHeight;
    }
}

void TilefallView::drawOverlay(DisplayList& out, Point origin, bool dark) const {
    // The same layout that elements() reports, so the drawn button and the one that can be pressed
    // coincide.
    const auto l = cardLayout();
    if (!l) return;
    out.push_back(fillCommand(offset(l->card, origin), 14, cardColor(dark)));
    out.push_back(textCommand(offset(l->title, origin), l->titleText.text, kCardTitleFont.size, kCardTitleFont.weight,
                              labelColor(dark), DrawCommand::Alignment::center));
    const Rect button = offset(l->button, origin);
    out.push_back(fillCommand(button, 6, kThemeAccent));
    out.push_back(textCommand(button, l->buttonText.text, kCardButtonFont.size, kCardButtonFont.weight,
                              Color::rgba(1, 1, 1), DrawCommand::Alignment::center));
}

// ----------------------------------------------------------------------------------- accessibility, input

std::vector<AccessibleNode> TilefallView::elements(Point origin) const {
    std::vector<AccessibleNode> out;
    // The returned reference points into the list and holds only until the next add, which may
    // move the nodes; further fields have to be set before that.
    const auto add = [&](const char* role, std::string name, std::optional<std::string> value,
                         const Rect& frame) -> AccessibleNode& {
        AccessibleNode n;
        n.role = role;
        n.name = std::move(name);
        n.value = std::move(value);
        n.frame = offset(frame, origin);
        out.push_back(std::move(n));
        return out.back();
    };
    add("text", kTitle, std::nullopt, titleFrame());
    add("button", text("tilefall.close"), std::nullopt, closeButtonFrame()).press = onClose_;
    const auto shapeName = [](std::optional<TilefallShape> s) { return s ? std::string(rawName(*s)) : std::string(); };
    add("image", text("tilefall.hold"), shapeName(game_->held()), holdThumbnailFrame());
    std::string next;
    const auto& preview = game_->preview();
    for (size_t k = 0; k < std::min<size_t>(3, preview.size()); ++k) next += (k ? " " : "") + shapeName(preview[k]);
    // One element stands for all the preview boxes, from the top of the first to the bottom of the
    // third, even when fewer are filled.
    const Rect nextFrame = nextThumbnailFrame(0);
    add("image", text("tilefall.next"), next,
        Rect(nextFrame.origin, Size{nextFrame.width(), nextThumbnailFrame(2).maxY() - nextThumbnailFrame(0).minY()}));
    const std::pair<const char*, int64_t> stats[] = {{"tilefall.score", game_->score()},
                                                     {"tilefall.lines", game_->rowsCleared()},
                                                     {"tilefall.level", game_->level()}};
    for (size_t k = 0; k < 3; ++k) add("text", text(stats[k].first), std::to_string(stats[k].second), statRowFrame(k));
    if (const auto c = card()) {
        // cardLayout() is empty exactly when card() is, so there is a layout here.
        const CardLayout l = *cardLayout();
        // The index the group is about to get: after title, close, hold, next and three stats it
        // is 7. The button names it as its parent.
        const int parent = static_cast<int>(out.size());
        add("group", c->title, std::nullopt, l.card).truncated = l.titleText.truncated;
        AccessibleNode& button = add("button", c->button, std::nullopt, l.button);
        button.parent = parent;
        button.press = c->action;
        button.truncated = l.buttonText.truncated;
    }
    return out;
}

// Takes a point in the view's own coordinates, as the elements are listed at origin zero. Returns
// whether a control was hit, after running its action.
bool TilefallView::mouseDown(Point point) {
    // Where a screen reader's press goes: the controls the view lists, front-most first.
    const std::vector<AccessibleNode> nodes = elements(Point{0, 0});
    const AccessibleNode* hit = pressableNodeAt(nodes, point);
    if (!hit) return false;
    // A copy: what it does may drop the view (closing) or change what it lists.
    const std::function<void()> press = hit->press;
    // Calling an empty function would throw; a control without an action still counts as hit.
    if (press) press();
    return true;
}

}  // namespace qv
