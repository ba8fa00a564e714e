/*
 * Implements the rows that sections are assembled from: action rows, captions, grid labels, menu
 * rows and columns that hold other rows. A row reports its height, draws itself into a display
 * list and describes itself as PanelElements, reading its texts and state through callbacks when
 * asked. Columns are updated first and then laid out into a tree of nodes, and drawing, hovering
 * and describing walk that tree. A press runs the row's action and then the context's changed
 * callback.
 */
#include "sections/section_rows.h"

#include <algorithm>
#include <cmath>

#include "panel/row_drawing.h"
#include "panel/panel_view.h"
#include "panel/panel_theme.h"
#include "platform/kit/text_metrics.h"

namespace qv::sections {

namespace {

using panel::stackAnimating;
using panel::ThemeRowSpec;
using qv::DisplayList;

// The action comes first so that whatever changed refreshes already sees the new state. Either
// function may be empty.
void run(const std::function<void()>& action, const std::function<void()>& changed) {
    if (action) action();
    if (changed) changed();
}

// A row with an icon, a title and an optional caption. The key made from the unlocalized title
// links the described element with the hover test in draw, so both must use key(), and two rows
// with the same title would share their hover.
class ActionRow final : public RowItem {
public:
    ActionRow(RowBase base, std::function<void()> action, ActionRowOptions options)
        : base_(std::move(base)), action_(std::move(action)), options_(std::move(options)) {}
    double height(const RowContext&) const override { return panel::kRowHeight; }
    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        ThemeRowSpec s;
        s.title = localized(ctx, base_.title);
        s.icon = base_.icon;
        s.dimmed = options_.dimmed;
        // A dimmed row, or one built without an action, is drawn as a row that cannot be pressed.
        s.hasAction = !options_.dimmed && action_;
        s.value = options_.caption;
        panel::drawThemeRow(out, frame, s, ctx.env, ctx.isHovered(key()), opacity);
    }
    std::string key() const { return "row:" + base_.title; }
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext& ctx,
                         int parent) const override {
        PanelElement e;
        e.key = key();
        e.role = "button";
        e.name = localized(ctx, base_.title);
        e.value = options_.caption;
        // The outcome is asked for on each description and replaces the caption in the element's
        // value only when it is not empty. The drawn caption stays as it was.
        if (const std::string outcome = options_.outcome ? options_.outcome() : std::string(); !outcome.empty())
            e.value = outcome;
        e.frame = frame;
        e.parent = parent;
        e.enabled = !options_.dimmed;
        if (!options_.dimmed) {
            // The press captures copies instead of this row, so the closure itself does not depend
            // on the row still existing when it is called.
            auto action = action_;
            auto changed = ctx.changed;
            e.press = [action, changed] { run(action, changed); };
        }
        out.push_back(std::move(e));
    }

private:
    RowBase base_;
    std::function<void()> action_;
    ActionRowOptions options_;
};

// Text that is fetched anew on each call. An empty text makes the caption vanish: height 0,
// nothing drawn and no element. The height, the line breaks and the drawing must therefore all
// work from the same text.
class Caption final : public RowItem {
public:
    Caption(std::function<std::string()> text, CaptionStyle style, std::function<void()> action)
        : text_(std::move(text)), style_(style), action_(std::move(action)) {}
    std::string text() const { return text_ ? text_() : std::string(); }
    std::vector<std::string> brokenLines(const std::string& t, const RowContext& ctx) const {
        // The chamber is narrow: warnings take two or three lines.
        const double width = panel::PanelView::kContentWidth - 2 * style_.inset - (style_.warning ? 16 : 0);
        // The width leaves out the inset on both sides and, for a warning, the 16 by which draw
        // moves the text past the symbol. If the two differ, lines are broken for another width
        // than the one they are drawn in.
        return textMetrics().breakLines(t, TextFont{style_.size, panel::themeWeightRegular, false}, width,
                                        ctx.language);
    }
    int lines(const std::string& t, const RowContext& ctx) const {
        // A text that is not empty takes at least one line, even if the breaker returns none.
        return std::max(1, static_cast<int>(brokenLines(t, ctx).size()));
    }
    double height(const RowContext& ctx) const override {
        const std::string t = text();
        if (t.empty()) return 0;
        // Each line takes the font size plus 4. With size 10, top 2, bottom 4 and two lines the
        // height is 2 + 2 * 14 + 4 = 34.
        return style_.top + lines(t, ctx) * (style_.size + 4) + style_.bottom;
    }
    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        const std::string t = text();
        if (t.empty()) return;
        // Error wins over warning for the colour, but the symbol and its indent below depend on
        // warning alone.
        const panel::ThemeColor color = style_.error     ? paletteColor(PaletteRole::systemRed, kLightScheme)
                                        : style_.warning ? panel::ThemeColor{1.0, 0.58, 0.0, 1.0}
                                                         : panel::secondaryLabelColor(ctx.env.scheme);
        double x = frame.minX() + style_.inset;
        const double top = frame.minY() + style_.top;
        if (style_.warning) {
            out.push_back(
                panel::symbolCommand(Rect(x, top + 1, 12, 12), "exclamationmark.triangle.fill", 10, color, opacity));
            x += 16;
        }
        const std::vector<std::string> broken = brokenLines(t, ctx);
        const int n = std::max(1, static_cast<int>(broken.size()));
        const Rect box(x, top, frame.maxX() - style_.inset - x, n * (style_.size + 4));
        const auto alignment = style_.centred ? DrawCommand::Alignment::center : DrawCommand::Alignment::leading;
        // A single line is drawn from the text itself, which also covers an empty result of the
        // breaker.
        if (n == 1) {
            auto c = panel::textCommand(box, t, style_.size, panel::themeWeightRegular, color, opacity);
            c.alignment = alignment;
            out.push_back(std::move(c));
        } else {
            drawTextLines(out, broken, box, style_.size, panel::themeWeightRegular, color, opacity, alignment, false);
        }
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext& ctx,
                         int parent) const override {
        const std::string t = text();
        if (t.empty()) return;
        PanelElement e;
        // Only a caption with an action is described as a button and gets a press; otherwise it is
        // plain text.
        e.role = action_ ? "button" : "text";
        e.name = t;
        e.frame = frame;
        e.parent = parent;
        if (action_) {
            auto action = action_;
            auto changed = ctx.changed;
            e.press = [action, changed] { run(action, changed); };
        }
        out.push_back(std::move(e));
    }

private:
    std::function<std::string()> text_;
    CaptionStyle style_;
    std::function<void()> action_;
};

// The heading above a grid. It is filled from the right: the chevron, then the detail, and the
// title gets what is left. A callback that is missing or returns nothing leaves its part out, and
// its space goes to the title.
class GridLabel final : public RowItem {
public:
    GridLabel(std::string title, std::function<std::optional<std::string>()> detail,
              std::function<std::optional<bool>()> isOpen, std::function<void()> action,
              std::function<std::optional<std::string>()> spokenDetail)
        : title_(std::move(title)), detail_(std::move(detail)), isOpen_(std::move(isOpen)), action_(std::move(action)),
          spokenDetail_(std::move(spokenDetail)) {}
    // 4 above, 13 for the text and 3 below, 20 in all. The inner rectangle in draw uses the same 4
    // and 13.
    static constexpr double kHeight = 4 + 13 + 3;
    double height(const RowContext&) const override { return kHeight; }
    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        const bool dark = ctx.env.dark();
        const panel::ThemeColor secondary = panel::secondaryLabelColor(ctx.env.scheme);
        const Rect inner(frame.minX() + 8, frame.minY() + 4, frame.width() - 16, 13);
        double right = inner.maxX();
        // Nothing means the label has no disclosure and so no chevron, while false means a closed
        // group and a chevron pointing right.
        if (const auto open = isOpen_ ? isOpen_() : std::nullopt) {
            const Rect box(right - 9, inner.minY() + 2, 9, 9);
            out.push_back(panel::symbolCommand(box, *open ? "chevron.down" : "chevron.right", 8,
                                               secondary.faded(dark ? 0.895 : 0.7), opacity));
            // The right edge moves past the chevron and a gap of 6. In a frame from 0 to 300 the
            // inner edge is 292, the chevron takes 283 to 292 and the next part ends at 277.
            right = box.minX() - 6;
        }
        if (const auto detail = detail_ ? detail_() : std::nullopt) {
            // The width is estimated from the string's length, not measured. A detail of two
            // digits gets 5.5 * 2 + 2 = 13, so with the edge at 277 it starts at 264 and the title
            // must end at 258.
            const double w = 5.5 * static_cast<double>(detail->size()) + 2;
            auto c = panel::textCommand(Rect(right - w, inner.minY(), w, inner.height()), *detail, 9,
                                        panel::themeWeightRegular, secondary.faded(dark ? 0.86 : 0.6), opacity);
            c.alignment = DrawCommand::Alignment::trailing;
            out.push_back(std::move(c));
            right -= w + 6;
        }
        // The title is localized before it is upper-cased, because the casing follows the
        // language. The width stops at 0 when the parts on the right have used up the row.
        out.push_back(
            panel::textCommand(Rect(inner.minX(), inner.minY(), std::max(0.0, right - inner.minX()), inner.height()),
                               upperCased(localized(ctx, title_), ctx.language), 9, panel::themeWeightSemibold,
                               secondary.faded(dark ? 0.9475 : 0.85), opacity));
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext& ctx,
                         int parent) const override {
        PanelElement e;
        e.role = "button";
        e.name = localized(ctx, title_);
        e.value = detail_ ? detail_() : std::nullopt;
        // The spoken form stands in only where a detail is shown. Its result is taken as it is, so
        // nothing returned here clears the value.
        if (e.value && spokenDetail_) e.value = spokenDetail_();
        // The open state is passed on as checked, which stays unset for a label without a
        // disclosure.
        if (const auto open = isOpen_ ? isOpen_() : std::nullopt) e.checked = *open;
        e.frame = frame;
        e.parent = parent;
        auto action = action_;
        auto changed = ctx.changed;
        e.press = [action, changed] { run(action, changed); };
        out.push_back(std::move(e));
    }

private:
    std::string title_;
    std::function<std::optional<std::string>()> detail_;
    std::function<std::optional<bool>()> isOpen_;
    std::function<void()> action_;
    std::function<std::optional<std::string>()> spokenDetail_;
};

// A row that shows its current value and opens a menu. The menu is built when the row is
// described, not when it is drawn, so its check marks and enabled flags date from the last
// collectElements.
class MenuTreeRow final : public RowItem {
public:
    MenuTreeRow(RowBase base, std::function<std::string()> value, std::function<std::vector<MenuNode>()> menu)
        : base_(std::move(base)), value_(std::move(value)), menu_(std::move(menu)) {}
    double height(const RowContext&) const override { return panel::kRowHeight; }
    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        ThemeRowSpec s;
        s.title = localized(ctx, base_.title);
        s.icon = base_.icon;
        const std::string text = value_ ? value_() : std::string();
        // The reserve is computed from the same text that drawMenuTrailing draws below, which
        // keeps the title clear of the value.
        s.trailingReserve = panel::menuTrailingWidth(text);
        panel::drawThemeRow(out, frame, s, ctx.env, ctx.isHovered("row:" + base_.title), opacity);
        panel::drawMenuTrailing(out, frame, text, ctx.env, opacity);
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext& ctx,
                         int parent) const override {
        PanelElement e;
        e.key = "row:" + base_.title;
        e.role = "popUpButton";
        e.name = localized(ctx, base_.title);
        e.value = value_ ? value_() : std::string();
        e.truncated = panel::menuValueTruncated(*e.value);
        e.frame = frame;
        e.parent = parent;
        // The index is taken before the push because it is the place this row is about to get. The
        // menu's elements name their parent by that index.
        const int index = static_cast<int>(out.size());
        out.push_back(std::move(e));
        if (menu_) appendMenuElements(out, menu_(), index, ctx.changed);
    }

private:
    RowBase base_;
    std::function<std::string()> value_;
    std::function<std::vector<MenuNode>()> menu_;
};

// A column of row items laid out, drawn, hovered and described as one; what differs between its kinds is
// where the items come from and whether the column shows.
class ItemColumn : public RowItem {
public:
    // The height comes from a trial layout in an empty rectangle, so the height of a layout must
    // not depend on the rectangle it is given.
    double height(const RowContext& ctx) const override { return layout(ctx, Rect()).frame.height(); }
    // The column draws nothing of its own. Its items need their own frames, which only the
    // laid-out nodes have, so the work is done in drawNode.
    void draw(DisplayList&, const Rect&, const RowContext&, double) const override {}
    void drawNode(DisplayList& out, const RowNode& node, const RowContext& ctx, double opacity) const override {
        panel::drawNodes(node.children, out, ctx, opacity);
    }
    void collectNode(std::vector<PanelElement>& out, const RowNode& node, const RowContext& ctx,
                     int parent) const override {
        panel::collectNodes(node.children, out, ctx, parent);
    }
    bool isAnimating(double now) const override { return stackAnimating(items_, now); }
    void hoverNode(const RowNode& node, std::optional<Point> point, const RowContext& ctx) override {
        panel::hoverNodes(node.children, point, ctx);
    }

protected:
    explicit ItemColumn(RowItems items = {}) : items_(std::move(items)) {}
    RowNode layoutItems(const RowContext& ctx, const Rect& rect) const {
        RowNode node = panel::layoutStack(items_, ctx, rect);
        // The node points back to this column without owning it, so it must not be used after the
        // column is gone.
        node.item = this;
        return node;
    }

    RowItems items_;
};

// A column whose items are built again when its signature changes. It has no items until the first
// update, so update must come before the first layout.
class DynamicGroup final : public ItemColumn {
public:
    DynamicGroup(std::function<std::string()> signature, std::function<RowItems()> build)
        : signature_(std::move(signature)), build_(std::move(build)) {}
    void update(const RowContext& ctx) override {
        const std::string now = signature_ ? signature_() : std::string();
        // The flag is needed for a first signature that is empty: it equals the initial
        // lastSignature_, and without the flag nothing would be built. Later, "a,b" followed by
        // "a,b" keeps the items, while "a,b,c" builds a new set.
        if (!built_ || now != lastSignature_) {
            lastSignature_ = now;
            // The previous items are dropped here together with any state they held, so nodes laid
            // out earlier must be replaced by a new layout.
            items_ = build_ ? build_() : RowItems{};
            built_ = true;
        }
        // The items are updated on each pass, also when they were kept.
        panel::updateStack(items_, ctx);
    }
    RowNode layout(const RowContext& ctx, const Rect& rect) const override { return layoutItems(ctx, rect); }

private:
    std::function<std::string()> signature_;
    std::function<RowItems()> build_;
    std::string lastSignature_;
    bool built_ = false;
};

// A column that can be hidden. Its items are made once and stay while hidden, and they keep
// getting updates, so they are current when the column shows again.
class Stack final : public ItemColumn {
public:
    Stack(std::function<bool()> visible, RowItems items) : ItemColumn(std::move(items)), visible_(std::move(visible)) {}
    void update(const RowContext& ctx) override { panel::updateStack(items_, ctx); }
    RowNode layout(const RowContext& ctx, const Rect& rect) const override {
        // Without a visible function the column is always shown.
        if (!visible_ || visible_()) return layoutItems(ctx, rect);
        RowNode node;
        // Hidden, it keeps its place and width but has height 0 and no children, so the walks for
        // drawing and describing find nothing.
        node.frame = Rect(rect.minX(), rect.minY(), rect.width(), 0);
        node.item = this;
        return node;
    }
    void hoverNode(const RowNode& node, std::optional<Point> point, const RowContext& ctx) override {
        // Hidden items (no nodes) hear that the pointer left.
        if (node.children.empty())
            for (const auto& item : items_) item->hover(Rect(), std::nullopt, ctx);
        ItemColumn::hoverNode(node, point, ctx);
    }

private:
    std::function<bool()> visible_;
};

}  // namespace

std::unique_ptr<RowItem> makeActionRow(RowBase row, std::function<void()> action, ActionRowOptions options) {
    return std::make_unique<ActionRow>(std::move(row), std::move(action), std::move(options));
}

std::unique_ptr<RowItem> makeCaption(std::function<std::string()> text, CaptionStyle style,
                                     std::function<void()> action) {
    return std::make_unique<Caption>(std::move(text), style, std::move(action));
}

std::unique_ptr<RowItem> makeGridLabel(std::string title, std::function<std::optional<std::string>()> detail,
                                       std::function<std::optional<bool>()> isOpen, std::function<void()> action,
                                       std::function<std::optional<std::string>()> spokenDetail) {
    return std::make_unique<GridLabel>(std::move(title), std::move(detail), std::move(isOpen), std::move(action),
                                       std::move(spokenDetail));
}

// The count is read each time the returned function is called, and a missing count gives no text.
// Only the address of services is kept, so services must outlive the function.
std::function<std::optional<std::string>()> spokenCount(const SectionServices& services, std::string key,
                                                        std::function<std::optional<long long>()> count,
                                                        std::string englishSingular, std::string englishPlural) {
    const SectionServices* s = &services;
    return [s, key = std::move(key), count = std::move(count), one = std::move(englishSingular),
            other = std::move(englishPlural)]() -> std::optional<std::string> {
        const auto n = count ? count() : std::nullopt;
        if (!n) return std::nullopt;
        return s->countedText(key, *n, one, other);
    };
}

std::unique_ptr<RowItem> makeMenuTreeRow(RowBase row, std::function<std::string()> value,
                                         std::function<std::vector<MenuNode>()> menu) {
    return std::make_unique<MenuTreeRow>(std::move(row), std::move(value), std::move(menu));
}

// Converts the tree level by level, keeping its order and dividers. Only leaves get an action; an
// entry with a submenu just opens it. The actions hold copies of the callbacks, so the result does
// not refer back to the nodes.
std::vector<MenuItem> menuItems(const std::vector<MenuNode>& menu, const std::function<void()>& changed) {
    std::vector<MenuItem> items;
    for (const MenuNode& node : menu) {
        MenuItem item;
        item.separator = node.divider;
        item.title = node.title;
        item.enabled = node.enabled;
        item.checked = node.checked;
        item.submenu = menuItems(node.submenu, changed);
        if (!node.divider && node.submenu.empty())
            item.action = [action = node.action, changed] { run(action, changed); };
        items.push_back(std::move(item));
    }
    return items;
}

// Appends the menu depth first, with each element naming its parent by its index in out. For a row
// at 5 with the entries A and B, where B holds C, A lands at 6 and B at 7, both with parent 5, and
// C at 8 with parent 7. Dividers get no element.
void appendMenuElements(std::vector<PanelElement>& out, const std::vector<MenuNode>& menu, int parent,
                        const std::function<void()>& changed) {
    // The element that opens the menu also gets the whole tree as one function. The test on the
    // role keeps nested calls, whose parent is a "menu" element, from doing this again for each
    // submenu, and a menu set earlier is kept.
    if (parent >= 0 && out[static_cast<size_t>(parent)].role != "menu" && !out[static_cast<size_t>(parent)].menu &&
        !menu.empty())
        out[static_cast<size_t>(parent)].menu = [items = menuItems(menu, changed)] { return items; };
    for (const MenuNode& node : menu) {
        if (node.divider) continue;
        PanelElement item;
        item.parent = parent;
        item.name = node.title;
        item.enabled = node.enabled;
        if (!node.submenu.empty()) {
            item.role = "menu";
            // Taken before the push, as the recursion needs the place of this entry as its parent.
            const int index = static_cast<int>(out.size());
            out.push_back(std::move(item));
            appendMenuElements(out, node.submenu, index, changed);
            continue;
        }
        item.role = "menuItem";
        item.checked = node.checked;
        // A disabled entry is still listed, but without a press.
        if (node.enabled) {
            auto action = node.action;
            item.press = [action, changed] { run(action, changed); };
        }
        out.push_back(std::move(item));
    }
}

std::unique_ptr<RowItem> makeDynamicGroup(std::function<std::string()> signature, std::function<RowItems()> build) {
    return std::make_unique<DynamicGroup>(std::move(signature), std::move(build));
}

std::unique_ptr<RowItem> makeConditional(std::function<bool()> visible, RowItems items) {
    return std::make_unique<Stack>(std::move(visible), std::move(items));
}

// Draws lines that were already broken, one command per line. With fromTop they start at the top
// of the box, otherwise the block is centred on its middle.
void drawTextLines(DisplayList& out, const std::vector<std::string>& lines, const Rect& box, double size, int weight,
                   const panel::ThemeColor& color, double opacity, DrawCommand::Alignment alignment, bool fromTop) {
    if (lines.size() <= 1) {
        // No lines at all are treated as one empty line, so one command is still added, using the
        // full box.
        auto c = panel::textCommand(box, lines.empty() ? std::string() : lines.front(), size, weight, color, opacity);
        c.alignment = alignment;
        out.push_back(std::move(c));
        return;
    }
    // The height is measured over all lines joined together, so they share one step whatever
    // characters each line holds.
    std::string whole;
    for (const std::string& line : lines) whole += line;
    const double height = textMetrics().lineHeight(whole, TextFont{size, weight, false});
    // Three lines of height 12 around a middle of 20 start at 20 - 18 = 2 and then follow at 14
    // and 26. A block taller than the box begins above it.
    double y = fromTop ? box.minY() : box.midY() - height * static_cast<double>(lines.size()) / 2;
    for (const std::string& line : lines) {
        auto c = panel::textCommand(Rect(box.minX(), y, box.width(), height), line, size, weight, color, opacity);
        c.alignment = alignment;
        out.push_back(std::move(c));
        y += height;
    }
}

// The caller owns the returned body, while the host, which may be null, gets only a plain pointer
// to it. That pointer is valid only as long as the body lives.
std::unique_ptr<panel::SectionBody> makeSectionBody(RunLoop& runLoop, RowItems items, SectionHostRef host,
                                                    std::function<std::string(const std::string&)> localize) {
    auto body = std::make_unique<panel::RowStack>(runLoop, std::move(items), std::move(localize));
    if (host) host->body = body.get();
    return body;
}

}  // namespace qv::sections
