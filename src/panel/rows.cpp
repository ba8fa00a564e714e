/*
 * Builds the rows of a panel and the stack that measures, draws and hit-tests them. The factories
 * return row items, and a RowStack turns its items into a tree of nodes, each pairing an item with
 * its frame, which the drawing, element and hover passes then walk. Before a new layout the items
 * get an update step, and the resulting tree is reused until the generation, the time or the
 * environment changes. Rows read their values through callbacks instead of storing them, and a
 * control that writes one then calls the context's `changed`, which makes the tree stale and asks
 * the owner for a new pass. Groups are items too: they lay out their own items as child nodes and
 * pass the walks on to them.
 */
#include "panel/rows.h"

#include <algorithm>
#include <cmath>

#include "panel/row_drawing.h"
#include "platform/kit/text_metrics.h"
#include "settings/localization.h"

namespace qv::panel {

// Without a localizer the key itself is the text, so a title doubles as its own fallback.
std::string localized(const RowContext& ctx, const std::string& key) { return ctx.localize ? ctx.localize(key) : key; }

namespace {

using Trailing = ThemeRowSpec::Trailing;

// The slider's reset control and track, in row coordinates.
constexpr double kResetSize = 14;
// Insets of the slider's frame from the row's edges. The knob's centre stays half a knob further
// in: in a row 300 wide it travels from 34 + 6 = 40 to 300 - 6 - 6 = 288.
constexpr double kTrackLeft = 34;
constexpr double kTrackRight = 6;
// Lies below the title line, which is what lets a press be sorted by its y alone: at kRowHeight or
// lower it belongs to the track.
constexpr double kTrackY = kRowHeight + 7;
constexpr double kKnobSize = 12;

// Takes the title line's rectangle. Drawing passes it in panel coordinates and hit testing passes
// the same size at the origin, so one formula keeps the picture and the target together.
Rect resetFrame(const Rect& row) {
    return Rect(row.maxX() - kRowPadding - kResetSize, row.minY() + 7, kResetSize, kResetSize);
}

// Base of the titled rows: turns the RowBase into the spec that drawing needs and into the element
// that input and accessibility need. Subclasses add their trailing part and their actions.
class Row : public RowItem {
public:
    explicit Row(RowBase base) : base_(std::move(base)) {}
    double height(const RowContext&) const override { return kRowHeight; }

protected:
    // Fills in what the titled rows have in common; everything not set here keeps the spec's
    // default until a subclass's draw changes it.
    ThemeRowSpec spec(const RowContext& ctx) const {
        ThemeRowSpec s;
        s.title = localized(ctx, base_.title);
        s.icon = base_.icon;
        s.glyph = base_.glyph;
        return s;
    }
    // The row's identity, which its hover look follows.
    std::string key() const { return "row:" + base_.title; }
    PanelElement element(const Rect& frame, const RowContext& ctx, const char* role, int parent) const {
        PanelElement e;
        // Made from the title before localization, so it survives a change of language. Rows in
        // one stack need different titles for hover to tell them apart.
        e.key = key();
        e.role = role;
        e.name = localized(ctx, base_.title);
        e.frame = frame;
        e.parent = parent;
        return e;
    }
    // The value a screen reader says for `shown`.
    std::optional<std::string> spoken(const std::optional<std::string>& shown) const {
        // With no value shown nothing is spoken, even if a spoken form exists; with no spoken form
        // the shown text is used as it is.
        if (!shown || !base_.spokenValue) return shown;
        return base_.spokenValue();
    }
    // The action comes first, so that whatever `changed` sets off already reads the new state. It
    // is static so that press closures can call it without holding the row.
    static void run(const std::function<void()>& action, const std::function<void()>& changed) {
        if (action) action();
        if (changed) changed();
    }

    RowBase base_;
};

// A row that runs an action on press and shows an optional value before its chevron.
class NavRow final : public Row {
public:
    NavRow(RowBase b, std::function<std::optional<std::string>()> value, std::function<void()> action)
        : Row(std::move(b)), value_(std::move(value)), action_(std::move(action)) {}
    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        ThemeRowSpec s = spec(ctx);
        s.hasAction = true;
        s.trailing = Trailing::navChevron;
        s.value = value_ ? value_() : std::nullopt;
        drawThemeRow(out, frame, s, ctx.env, ctx.isHovered(key()), opacity);
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext& ctx,
                         int parent) const override {
        PanelElement e = element(frame, ctx, "button", parent);
        e.value = value_ ? value_() : std::nullopt;
        // Copied into locals so that the closure captures the callbacks and not `this`; the
        // element then does not depend on the row staying alive. The other rows do the same.
        auto action = action_;
        auto changed = ctx.changed;
        e.press = [action, changed] { run(action, changed); };
        out.push_back(std::move(e));
    }

private:
    std::function<std::optional<std::string>()> value_;
    std::function<void()> action_;
};

// A row that opens something. It keeps no open state: a press runs the action, and the next pass
// asks `isOpen_` again. A missing `isOpen_` counts as closed.
class DisclosureRow final : public Row {
public:
    DisclosureRow(RowBase b, std::function<std::optional<std::string>()> value, std::function<bool()> isOpen,
                  std::function<void()> action)
        : Row(std::move(b)), value_(std::move(value)), isOpen_(std::move(isOpen)), action_(std::move(action)) {}
    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        const bool open = isOpen_ && isOpen_();
        // The last argument is the switch state, which this kind of row does not have.
        const ControlRowConfig config = controlRowConfig(ControlRowKind::disclosure, open, false);
        ThemeRowSpec s = spec(ctx);
        s.tier = config.tier;
        s.featured = config.featured;
        s.featuredStrength = config.featuredStrength;
        s.hasAction = config.hasAction;
        s.trailing = Trailing::disclosureChevron;
        s.isOpen = open;
        s.value = value_ ? value_() : std::nullopt;
        drawThemeRow(out, frame, s, ctx.env, ctx.isHovered(key()), opacity);
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext& ctx,
                         int parent) const override {
        PanelElement e = element(frame, ctx, "button", parent);
        // The element may carry a spoken form where draw shows the plain value.
        e.value = spoken(value_ ? value_() : std::nullopt);
        // The open state travels as `checked`, as it does for the details button of a switch row.
        e.checked = isOpen_ && isOpen_();
        auto action = action_;
        auto changed = ctx.changed;
        e.press = [action, changed] { run(action, changed); };
        out.push_back(std::move(e));
    }

private:
    std::function<std::optional<std::string>()> value_;
    std::function<bool()> isOpen_;
    std::function<void()> action_;
};

// Serves both the plain switch row and the switch row with a disclosure, told apart by
// `disclosure_`. In the second kind the value, the chevron and the extra details element exist
// only while the switch is on.
class ToggleRow final : public Row {
public:
    // The turning chevron before the switch of a switch row with a disclosure.
    static Rect disclosureChevronFrame(const Rect& frame) {
        // A square of 12 that ends 5 before the switch and is centred on the row: with the switch
        // starting at x = 250 it spans 233 to 245.
        const Rect sw = themeRowSwitchFrame(frame);
        return Rect(sw.minX() - 5 - 12, frame.midY() - 6, 12, 12);
    }
    ToggleRow(RowBase b, std::function<std::optional<std::string>()> value, std::function<bool()> isOn,
              std::function<void(bool)> setOn, std::function<bool()> isOpen, std::function<void()> action,
              bool disclosure)
        : Row(std::move(b)), value_(std::move(value)), isOn_(std::move(isOn)), setOn_(std::move(setOn)),
          isOpen_(std::move(isOpen)), action_(std::move(action)), disclosure_(disclosure) {}
    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        const bool on = isOn_ && isOn_();
        const bool open = isOpen_ && isOpen_();
        const ControlRowConfig config =
            controlRowConfig(disclosure_ ? ControlRowKind::toggleDisclosure : ControlRowKind::toggle, open, on);
        ThemeRowSpec s = spec(ctx);
        s.tier = config.tier;
        s.featured = config.featured;
        s.featuredStrength = config.featuredStrength;
        s.hasAction = config.hasAction;
        s.trailing = Trailing::toggle;
        s.isOn = on;
        // The value callback is not run while the switch is off or the row has no disclosure,
        // since nothing would show its result.
        const auto value = disclosure_ && on && value_ ? value_() : std::nullopt;
        // Four more than the measured text, up to the cap. Text measuring 60 gets 64 if the cap
        // allows, and the title then has to leave 12 + 5 + 64 + 5 = 86 free before the switch.
        // Longer text is elided to the capped width below.
        const double valueWidth =
            value ? std::min(kRowValueMaxWidth, measuredTextWidth(*value, 10, themeWeightRegular) + 4) : 0;
        // The value and the turning chevron stand before the switch while it is on.
        if (disclosure_ && on) s.trailingReserve = 12 + 5 + (value ? valueWidth + 5 : 0);
        drawThemeRow(out, frame, s, ctx.env, ctx.isHovered(key()), opacity);
        // Appended after the row itself, in the room that `trailingReserve` kept free of the
        // title.
        if (disclosure_ && on) {
            const Rect chevron = disclosureChevronFrame(frame);
            out.push_back(symbolCommand(chevron, open ? "chevron.down" : "chevron.right", 10,
                                        themeChevronColor(ctx.env.scheme), opacity));
            if (value) {
                DrawCommand text =
                    textCommand(Rect(chevron.minX() - 5 - valueWidth, frame.minY(), valueWidth, frame.height()),
                                textMetrics().elide(*value, TextFont{10, themeWeightRegular, false}, valueWidth).text,
                                10, themeWeightRegular, secondaryLabelColor(ctx.env.scheme), opacity);
                // Puts any slack on the left, so that short or elided text still ends 5 before the
                // chevron.
                text.alignment = DrawCommand::Alignment::trailing;
                out.push_back(std::move(text));
            }
        }
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext& ctx,
                         int parent) const override {
        PanelElement e = element(frame, ctx, "switch", parent);
        const bool on = isOn_ && isOn_();
        e.checked = on;
        if (disclosure_ && on) e.value = spoken(value_ ? value_() : std::nullopt);
        auto isOn = isOn_;
        auto setOn = setOn_;
        auto action = action_;
        auto changed = ctx.changed;
        const bool disclosure = disclosure_;
        // In the row's own coordinates, with the origin at its top left, because that is how
        // `pressAt` tests its point. Anything that needs panel coordinates has to add the frame's
        // origin.
        const Rect sw = themeRowSwitchFrame(Rect(0, 0, frame.width(), frame.height()));
        // Asks for the state at press time instead of using the `on` read above, so two presses on
        // the same element flip the switch twice. A missing `isOn` counts as off, and the press
        // then sets it on.
        auto toggle = [isOn, setOn, changed] {
            if (setOn) setOn(!(isOn && isOn()));
            if (changed) changed();
        };
        // A press without a point has no place to judge by, so it toggles.
        e.press = toggle;
        // Only the switch toggles; elsewhere the row runs its action while the switch is on.
        e.pressAt = [sw, toggle, isOn, action, changed, disclosure](Point p) {
            if (sw.contains(p)) toggle();
            else if (disclosure && isOn && isOn()) run(action, changed);
        };
        // Taken before the push, so it is the position the row's element is about to get; the
        // details element refers to it as its parent.
        const int index = static_cast<int>(out.size());
        out.push_back(std::move(e));
        // While on, the disclosure is a control of its own, so that assistive technology can open the group.
        if (disclosure_ && on) {
            // Left without a key, so the hover search in RowStack::mouseMoved passes over it and
            // finds the row behind it.
            PanelElement details;
            details.role = "button";
            details.name = localized(ctx, "Details");
            // Read back from the list because `e` has been moved from by now.
            details.context = out[static_cast<size_t>(index)].name;
            details.checked = isOpen_ && isOpen_();
            const Rect chevron = disclosureChevronFrame(frame);
            // Reaches from the chevron's left edge to the switch, over the row's full height. `sw`
            // is in row coordinates, hence the added minX: with the row at 10 and the switch at
            // 250 within it, the chevron starts at 243 and the width is 250 + 10 - 243 = 17.
            details.frame =
                Rect(chevron.minX(), frame.minY(), sw.minX() + frame.minX() - chevron.minX(), frame.height());
            details.parent = index;
            details.press = [action, changed] { run(action, changed); };
            out.push_back(std::move(details));
        }
    }

private:
    // Any of these callbacks may be null, and each use checks first; makeToggleRow passes null for
    // the value, the open state and the action.
    std::function<std::optional<std::string>()> value_;
    std::function<bool()> isOn_;
    std::function<void(bool)> setOn_;
    std::function<bool()> isOpen_;
    std::function<void()> action_;
    bool disclosure_;
};

// A row of two lines: the title with the reset control and the value label, and the track below
// it.
class SliderRow final : public Row {
public:
    SliderRow(RowBase b, std::function<double()> value, std::function<void(double)> setValue, SliderSpec spec)
        : Row(std::move(b)), value_(std::move(value)), setValue_(std::move(setValue)), spec_(std::move(spec)) {}
    double height(const RowContext&) const override { return RowStack::kSliderRowHeight; }
    std::string label(double v) const { return spec_.valueLabel ? spec_.valueLabel(v) : defaultSliderValueLabel(v); }
    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        // Without a value callback the slider stands at its lower end, here and in the element.
        const double v = value_ ? value_() : spec_.lower;
        // Only the title line. `frame` also holds the track, so centring the title or the reset
        // control in it would put them too low.
        const Rect row(frame.minX(), frame.minY(), frame.width(), kRowHeight);
        ThemeRowSpec s = spec(ctx);
        s.trailing = Trailing::none;
        drawThemeRow(out, row, s, ctx.env, ctx.isHovered(key()), opacity);
        const ThemeColor secondary = secondaryLabelColor(ctx.env.scheme);
        double right = row.maxX() - kRowPadding;
        if (spec_.defaultValue) {
            const Rect reset = resetFrame(row);
            if (sliderResetVisible(v, spec_.defaultValue))
                out.push_back(
                    symbolCommand(reset, "arrow.counterclockwise", 10, themeChevronColor(ctx.env.scheme), opacity));
            right = reset.minX() - 6;  // the place stays reserved while the control is hidden
        }
        const std::string text = label(v);
        // An estimate, not a measurement: 6.5 for each byte of the label plus 2, so "100%" gets 4
        // × 6.5 + 2 = 28.
        const double width = 6.5 * static_cast<double>(text.size()) + 2;
        out.push_back(textCommand(Rect(right - width, row.minY(), width, row.height()), text, 10, themeWeightRegular,
                                  secondary, opacity));
        // The track under the title, then the filled part and the knob. The knob stays within the slider's
        // frame at either end, as a platform slider's does, so it keeps clear of the row's edge and of the
        // focus ring drawn just inside it.
        const double x0 = frame.minX() + kTrackLeft + kKnobSize / 2, x1 = frame.maxX() - kTrackRight - kKnobSize / 2;
        const double span = spec_.upper - spec_.lower;
        // The filled share of the track. On a range of 0 to 200 a value of 50 gives 0.25 and 250
        // is held at 1; an empty or reversed range gives 0 instead of a division by zero.
        const double f = span > 0 ? std::clamp((v - spec_.lower) / span, 0.0, 1.0) : 0.0;
        drawSlider(out, x0, x1, frame.minY() + kTrackY, f, ctx.env, opacity);
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext& ctx,
                         int parent) const override {
        PanelElement e = element(frame, ctx, "slider", parent);
        const double v = value_ ? value_() : spec_.lower;
        e.value = label(v);
        auto setValue = setValue_;
        auto changed = ctx.changed;
        const std::optional<double> defaultValue = spec_.defaultValue;
        const Rect reset = resetFrame(Rect(0, 0, frame.width(), kRowHeight));
        // Decided when the elements are collected, from the same value as the label, and kept by
        // the closure below: a press is judged by the state the element was built with.
        const bool resetShown = sliderResetVisible(v, spec_.defaultValue);
        // The same ends as in draw, but in row coordinates, so that a pointer position and the
        // drawn knob stand for the same value.
        const SliderTrack track{kTrackLeft + kKnobSize / 2,
                                frame.width() - kTrackRight - kKnobSize / 2,
                                spec_.lower,
                                spec_.upper,
                                spec_.step,
                                kKnobSize};
        // The track is the line under the title; above it only the reset control takes a press.
        attachSliderActions(
            e, track, value_, setValue_, changed, [](Point p) { return p.y >= kRowHeight; },
            [=](Point p) {
                // Presses on the title line arrive here; those beside the reset control, or made
                // while it is hidden, do nothing.
                if (!resetShown || !reset.contains(p)) return;
                // The default goes out as it stands, without being rounded to a step.
                if (setValue) setValue(*defaultValue);
                if (changed) changed();
            });
        out.push_back(std::move(e));
    }

private:
    std::function<double()> value_;
    std::function<void(double)> setValue_;
    SliderSpec spec_;
};

// A row whose value is picked from a menu. Its height depends on the width it is given, so it
// overrides layout, where the rect is known, and not height.
class MenuRow final : public Row {
public:
    MenuRow(RowBase b, std::function<std::string()> value, std::vector<MenuChoice> choices)
        : Row(std::move(b)), value_(std::move(value)), choices_(std::move(choices)) {}
    // A title longer than the value leaves it room for takes a second line, and the row grows to hold it: set
    // at the size of the rows around it, as the shortcut rows' titles are, not shrunk to one line.
    RowNode layout(const RowContext& ctx, const Rect& rect) const override {
        // This override replaces RowItem::layout, which would otherwise have told the observers.
        noteLaidOut(*this);
        RowNode node;
        node.item = this;
        node.frame = Rect(rect.minX(), rect.minY(), rect.width(), measuredTitle(ctx, rect).rowHeight);
        return node;
    }
    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        ThemeRowSpec s = spec(ctx);
        // The same width that `measuredTitle` subtracts; if the two differed, the title would be
        // drawn in other room than it was measured for.
        s.trailingReserve = menuTrailingWidth(valueText());
        // Measured again from the node's frame, which has the left edge and width layout used, so
        // the line count fits the height that layout chose.
        s.titleLines = measuredTitle(ctx, frame).lines;
        drawThemeRow(out, frame, s, ctx.env, ctx.isHovered(key()), opacity);
        drawMenuTrailing(out, frame, valueText(), ctx.env, opacity);
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext& ctx,
                         int parent) const override {
        PanelElement e = element(frame, ctx, "popUpButton", parent);
        e.value = value_ ? value_() : std::string();
        // The items are built when the menu is asked for, so the check marks show the state at
        // that moment. The closure owns a copy of the choices and does not need the row.
        e.menu = [choices = choices_, changed = ctx.changed] {
            std::vector<MenuItem> items;
            for (const MenuChoice& choice : choices) {
                MenuItem item;
                item.title = choice.title;
                item.checked = choice.checked && choice.checked();
                item.action = [action = choice.action, changed] { run(action, changed); };
                items.push_back(std::move(item));
            }
            return items;
        };
        e.truncated = menuValueTruncated(*e.value);
        const int index = static_cast<int>(out.size());
        out.push_back(std::move(e));
        // The choices are listed as child elements as well, so that they can be found without
        // opening the menu. They get no key and so take no part in hover.
        for (const MenuChoice& choice : choices_) {
            PanelElement item;
            item.role = "menuItem";
            item.name = choice.title;
            // A choice without a `checked` callback has no check state at all here, whereas the
            // menu item built above treats it as unchecked.
            item.checked = choice.checked ? std::optional<bool>(choice.checked()) : std::nullopt;
            item.parent = index;
            auto action = choice.action;
            auto changed = ctx.changed;
            item.press = [action, changed] { run(action, changed); };
            out.push_back(std::move(item));
        }
    }

private:
    std::string valueText() const { return value_ ? value_() : std::string(); }
    // The title in the room the row's value and chevron leave it (as the row draws it), measured in its font.
    ThemeRowTitle measuredTitle(const RowContext& ctx, const Rect& row) const {
        const double titleX = row.minX() + kThemeRowTitleInset;
        // What remains of the row between the title's inset on the left and the padding, value,
        // chevron and gap on the right. Only the row's horizontal extent counts, so a rect of
        // height 0, as layoutStack passes, gives the same result.
        const double width = row.maxX() - kRowPadding - menuTrailingWidth(valueText()) - kThemeRowTitleGap - titleX;
        // The font weight follows the nesting depth, so the context must carry the same depth in
        // layout and in drawing.
        return themeRowTitle(localized(ctx, base_.title), width,
                             rowTitleStyle(ThemeRowTier::standard, ctx.env.nestingDepth).weight, ctx.language);
    }
    std::function<std::string()> value_;
    std::vector<MenuChoice> choices_;
};

class Hairline final : public RowItem {
public:
    // The line itself is 1 high, with the padding above and below it.
    double height(const RowContext&) const override { return 2 * kHairlinePadding + 1; }
    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        drawHairline(out, frame.width(), frame.minY(), frame.minX(), ctx.env, opacity);
    }
};

// Items that appear and disappear with an animation. `isOpen_` says what is wanted, and update
// passes that on to `group_`, which knows how far the reveal has come; layout, drawing and input
// ask only `group_`.
class RevealGroupItem final : public RowItem {
public:
    // The group's first state comes from the member `isOpen_`, as the parameter has been moved
    // from by then. `isOpen_` must therefore stay declared before `group_`.
    RevealGroupItem(RunLoop& runLoop, std::function<bool()> isOpen, RowItems items)
        : isOpen_(std::move(isOpen)), items_(std::move(items)), group_(runLoop, isOpen_ && isOpen_()) {}
    // Lays the items out in an empty rect and keeps only the height, so the width is 0 for this
    // measurement.
    double height(const RowContext& ctx) const override { return layout(ctx, Rect()).frame.height(); }
    void draw(DisplayList&, const Rect&, const RowContext&, double) const override {}
    void update(const RowContext& ctx) override {
        const bool open = isOpen_ && isOpen_();
        if (open != group_.isOpen()) {
            // Set before `setOpen`, so that a change reported from within that call already has
            // its receiver.
            group_.onChange = ctx.changed;
            group_.setOpen(open, ctx.env.system.reduceMotion);
        }
        // Runs for a closed group too, so that groups inside it keep up with their own state.
        updateStack(items_, ctx);
    }
    RowNode layout(const RowContext& ctx, const Rect& rect) const override {
        RowNode node;
        node.item = this;
        node.frame = Rect(rect.minX(), rect.minY(), rect.width(), 0);
        // An unmounted group takes no height and has no children, so the walks find nothing in it.
        if (!group_.isMounted()) return node;
        RowNode content = layoutStack(items_, ctx, rect);
        // The content is laid out at full size, and only the group's own height follows the
        // progress. The items below move with the reveal while those inside keep their places and
        // are clipped in drawNode.
        node.frame.size.height = revealHeight(content.frame.height(), group_.progress(ctx.now));
        node.children = std::move(content.children);
        return node;
    }
    void drawNode(DisplayList& out, const RowNode& node, const RowContext& ctx, double opacity) const override {
        if (!group_.isMounted()) return;
        // Marks where this group's commands begin, so that the clip leaves what was drawn before
        // it alone.
        const size_t start = out.size();
        drawNodes(node.children, out, ctx, opacity * revealFadeFactor(group_.progress(ctx.now), kRevealFadeBand));
        clipVertically(out, start, node.frame.minY(), node.frame.maxY());
    }
    void collectNode(std::vector<PanelElement>& out, const RowNode& node, const RowContext& ctx,
                     int parent) const override {
        if (!group_.acceptsInput()) return;  // a collapsing group takes no clicks and is hidden
        collectNodes(node.children, out, ctx, parent);
    }
    bool isAnimating(double now) const override {
        // True while the height is still on its way, for example at progress 0.4 when the target
        // is 1; while the mounted state has yet to catch up with the wanted one; or while
        // something inside animates.
        return (group_.isMounted() && group_.progress(now) != (group_.isRevealed() ? 1.0 : 0.0)) ||
               group_.isMounted() != group_.isOpen() || stackAnimating(items_, now);
    }
    void hoverNode(const RowNode& node, std::optional<Point> point, const RowContext& ctx) override {
        // Without a point the items inside learn that nothing is over them, so hover does not
        // linger in a group that is closing.
        hoverNodes(node.children, group_.acceptsInput() ? point : std::nullopt, ctx);
    }

private:
    std::function<bool()> isOpen_;
    RowItems items_;
    ThemeRevealGroup group_;
};

// Items set one level deeper, closed by a rule below the last one.
class NestedGroupItem final : public RowItem {
public:
    explicit NestedGroupItem(RowItems items) : items_(std::move(items)) {}
    // Works on a copy, so the depth does not leak to the rows after the group. Each walk into the
    // items has to go through it, or the items would be drawn at another depth than they were
    // measured for.
    static RowContext deeper(const RowContext& ctx) {
        RowContext inner = ctx;
        ++inner.env.nestingDepth;
        return inner;
    }
    double height(const RowContext& ctx) const override { return layout(ctx, Rect()).frame.height(); }
    void draw(DisplayList&, const Rect&, const RowContext&, double) const override {}
    void update(const RowContext& ctx) override { updateStack(items_, deeper(ctx)); }
    RowNode layout(const RowContext& ctx, const Rect& rect) const override {
        RowNode content = layoutStack(items_, deeper(ctx), Rect(rect.minX(), rect.minY() + 2, rect.width(), 0));
        RowNode node;
        node.item = this;
        // The items' height plus 2 above them, then the rule's top padding, the rule of 1 and 3
        // below it. Items 60 high give 66 plus that padding.
        node.frame =
            Rect(rect.minX(), rect.minY(), rect.width(), 2 + content.frame.height() + kGroupEndRuleTopPadding + 1 + 3);
        node.children = std::move(content.children);
        return node;
    }
    void drawNode(DisplayList& out, const RowNode& node, const RowContext& ctx, double opacity) const override {
        drawNodes(node.children, out, deeper(ctx), opacity);
        // Taken from the last child, whose bottom is where the items end. An empty group uses the
        // place where its first item would have started.
        const double contentBottom = node.children.empty() ? node.frame.minY() + 2 : node.children.back().frame.maxY();
        Rect rule = groupEndRuleLine(node.frame.width(), contentBottom);
        // The rule is made from a width and a bottom only, so it still has to be moved to the
        // group's left edge.
        rule.origin.x += node.frame.minX();
        out.push_back(fillCommand(rule, 0, separatorColor(ctx.env.scheme).faded(kHairlineOpacity), opacity));
    }
    void collectNode(std::vector<PanelElement>& out, const RowNode& node, const RowContext& ctx,
                     int parent) const override {
        collectNodes(node.children, out, deeper(ctx), parent);
    }
    bool isAnimating(double now) const override { return stackAnimating(items_, now); }
    void hoverNode(const RowNode& node, std::optional<Point> point, const RowContext& ctx) override {
        hoverNodes(node.children, point, deeper(ctx));
    }

private:
    RowItems items_;
};

// The observer of the layout pass, if one watches.
RowLayoutObserver* layoutObserver = nullptr;

}  // namespace

// Observers form a chain: a new one remembers the current head and takes its place.
RowLayoutObserver::RowLayoutObserver(std::function<void(const RowItem&)> observe)
    : observe_(std::move(observe)), previous_(layoutObserver) {
    layoutObserver = this;
}

// Puts back the head found at construction, so observers must be destroyed in the reverse order of
// their creation, as scoped ones are.
RowLayoutObserver::~RowLayoutObserver() { layoutObserver = previous_; }

// Tells the newest observer first and then the older ones, so an inner observer does not hide the
// layout from an outer one.
void noteLaidOut(const RowItem& item) {
    for (RowLayoutObserver* o = layoutObserver; o; o = o->previous_)
        if (o->observe_) o->observe_(item);
}

// The layout of an item whose height does not depend on its rect: position and width are taken
// over, the rect's height is ignored. An override that should be seen by observers has to call
// `noteLaidOut` itself; the two groups leave that to the items within them.
RowNode RowItem::layout(const RowContext& ctx, const Rect& rect) const {
    noteLaidOut(*this);
    RowNode node;
    node.item = this;
    node.frame = Rect(rect.minX(), rect.minY(), rect.width(), height(ctx));
    return node;
}

// Stacks the items from the rect's top without gaps. Each gets a rect of height 0 and answers with
// its own height: heights 30, 0 and 45 from y = 10 give tops 10, 40 and 40 and a total of 75. The
// returned node belongs to no item, so callers use its frame and children only.
RowNode layoutStack(const RowItems& items, const RowContext& ctx, const Rect& rect) {
    RowNode stack;
    stack.children.reserve(items.size());
    double y = rect.minY();
    for (const auto& item : items) {
        stack.children.push_back(item->layout(ctx, Rect(rect.minX(), y, rect.width(), 0)));
        y += stack.children.back().frame.height();
    }
    stack.frame = Rect(rect.minX(), rect.minY(), rect.width(), y - rect.minY());
    return stack;
}

void updateStack(const RowItems& items, const RowContext& ctx) {
    for (const auto& item : items) item->update(ctx);
}

// A node points to its item without owning it, so the items must outlive any tree made from them.
void drawNodes(const std::vector<RowNode>& nodes, DisplayList& out, const RowContext& ctx, double opacity) {
    for (const RowNode& node : nodes) node.item->drawNode(out, node, ctx, opacity);
}

// `parent` is the index in `out` of the element these belong to, or -1 for none. Elements may be
// appended but not reordered, or such indexes would point elsewhere.
void collectNodes(const std::vector<RowNode>& nodes, std::vector<PanelElement>& out, const RowContext& ctx,
                  int parent) {
    for (const RowNode& node : nodes) node.item->collectNode(out, node, ctx, parent);
}

void hoverNodes(const std::vector<RowNode>& nodes, std::optional<Point> point, const RowContext& ctx) {
    // Hover may change what an item shows, never the items: the nodes stay valid while it runs.
    for (const RowNode& node : nodes) const_cast<RowItem*>(node.item)->hoverNode(node, point, ctx);
}

bool stackAnimating(const RowItems& items, double now) {
    return std::any_of(items.begin(), items.end(), [now](const auto& i) { return i->isAnimating(now); });
}

// Gives an element the four ways to move a slider: press, drag, a number set from outside, and
// keys. The closures capture by value and share the drag state through a shared pointer, so they
// work without the row that made them. Points are in the element's coordinates, as the track is.
void attachSliderActions(PanelElement& e, const SliderTrack& track, std::function<double()> value,
                         std::function<void(double)> write, std::function<void()> changed,
                         std::function<bool(Point)> onTrack, std::function<void(Point)> elsewhere,
                         double shownPerValue) {
    // The drag that the last press on this node began; the panel keeps the node's `dragTo` until the release.
    auto drag = std::make_shared<std::optional<SliderDrag>>();
    // Reads the value at the time of each call, so a drag or a key starts from what holds then and
    // not from when the element was built.
    const auto current = [value, track] { return value ? value() : track.lower; };
    // Rid of the binary fraction's error a scaling adds (0.55 × 100 is 55.000000000000007).
    const auto shown = [shownPerValue](double v) { return std::round(v * shownPerValue * 1e9) / 1e9; };
    // Numbers on the scale the user reads: with `shownPerValue` 100, a range of 0 to 1 is told as
    // 0 to 100. `setNumber` below works on the track's own scale.
    e.number = AccessibleNode::NumberRange{shown(current()), shown(track.lower), shown(track.upper), shown(track.step),
                                           shownPerValue};
    const auto set = [write, changed](double v) {
        if (write) write(v);
        if (changed) changed();
    };
    // The old drag is dropped first, so that after a press off the track the `dragTo` calls that
    // follow have nothing to move. Without an `onTrack` test the whole element counts as track.
    e.pressAt = [=](Point p) {
        drag->reset();
        if (onTrack && !onTrack(p)) {
            if (elsewhere) elsewhere(p);
            return;
        }
        drag->emplace(track, current(), p.x);
        // An empty result means the press itself changes nothing; the drag has still begun.
        if (const auto v = (*drag)->pressed()) set(*v);
    };
    e.dragTo = [drag, set](Point p) {
        if (!*drag) return;
        if (const auto v = (*drag)->dragTo(p.x)) set(*v);
    };
    // Turns the number into a fraction of the range before stepping, as in 50 on 0 to 200 giving
    // 0.25. An empty range uses 0 and avoids the division.
    e.setNumber = [track, set](double v) {
        const double span = track.upper - track.lower;
        set(sliderSteppedValue(span > 0 ? (v - track.lower) / span : 0, track.lower, track.upper, track.step));
    };
    e.sendKey = [track, current, set](uint16_t keyCode, uint64_t) {
        const auto key = sliderKeyFor(keyCode);
        if (!key) return;
        const double before = current();
        const double after = sliderKeyedValue(before, *key, track.lower, track.upper, track.step);
        // A key that leaves the value where it was neither writes nor reports a change.
        if (after != before) set(after);
    };
}

std::unique_ptr<RowItem> makeNavRow(RowBase row, std::function<std::optional<std::string>()> value,
                                    std::function<void()> action) {
    return std::make_unique<NavRow>(std::move(row), std::move(value), std::move(action));
}
std::unique_ptr<RowItem> makeDisclosureRow(RowBase row, std::function<std::optional<std::string>()> value,
                                           std::function<bool()> isOpen, std::function<void()> action) {
    return std::make_unique<DisclosureRow>(std::move(row), std::move(value), std::move(isOpen), std::move(action));
}
// The plain switch: no value, no open state and no action, and `disclosure` false, which keeps the
// row from looking for them.
std::unique_ptr<RowItem> makeToggleRow(RowBase row, std::function<bool()> isOn, std::function<void(bool)> setOn) {
    return std::make_unique<ToggleRow>(std::move(row), nullptr, std::move(isOn), std::move(setOn), nullptr, nullptr,
                                       false);
}
std::unique_ptr<RowItem> makeToggleDisclosureRow(RowBase row, std::function<std::optional<std::string>()> value,
                                                 std::function<bool()> isOn, std::function<void(bool)> setOn,
                                                 std::function<bool()> isOpen, std::function<void()> action) {
    return std::make_unique<ToggleRow>(std::move(row), std::move(value), std::move(isOn), std::move(setOn),
                                       std::move(isOpen), std::move(action), true);
}
std::unique_ptr<RowItem> makeSliderRow(RowBase row, std::function<double()> value, std::function<void(double)> setValue,
                                       SliderSpec spec) {
    return std::make_unique<SliderRow>(std::move(row), std::move(value), std::move(setValue), std::move(spec));
}
std::unique_ptr<RowItem> makeMenuRow(RowBase row, std::function<std::string()> value, std::vector<MenuChoice> choices) {
    return std::make_unique<MenuRow>(std::move(row), std::move(value), std::move(choices));
}
std::unique_ptr<RowItem> makeHairline() { return std::make_unique<Hairline>(); }
std::unique_ptr<RowItem> makeRevealGroup(RunLoop& runLoop, std::function<bool()> isOpen, RowItems items) {
    return std::make_unique<RevealGroupItem>(runLoop, std::move(isOpen), std::move(items));
}
std::unique_ptr<RowItem> makeNestedGroup(RowItems items) { return std::make_unique<NestedGroupItem>(std::move(items)); }

// ---------------------------------------------------------------------------------------------- stack

RowStack::RowStack(RunLoop& runLoop, RowItems items, std::function<std::string(const std::string&)> localize)
    : runLoop_(runLoop), items_(std::move(items)), localize_(std::move(localize)) {}

// Gathers what one pass needs. It copies the hovered and focused keys, so a context made before
// they change keeps showing the old ones.
RowContext RowStack::context(const ThemeEnvironment& env) const {
    RowContext ctx;
    ctx.env = env;
    // During a frame every context gets the same instant, so that the heights and fades of one
    // animation agree; before the first beginFrame the clock is read instead.
    ctx.now = frameTime_ ? *frameTime_ : runLoop_.mediaTime();
    ctx.localize = localize_;
    ctx.hovered = hovered_;
    ctx.focused = focused_;
    if (const LocalizationManager* languages = LocalizationManager::sharedIfAvailable())
        ctx.language = languages->effectiveLanguageCode();
    // The passes are const, but a reported change has to reach the stack. The closure keeps a bare
    // pointer, so the stack must outlive the elements and groups that hold `changed`.
    RowStack* self = const_cast<RowStack*>(this);
    ctx.changed = [self] {
        // Happens even during the update step, so the change is counted; only the call to the
        // owner is held back then.
        ++self->generation_;
        if (!self->updating_ && self->onChange) self->onChange();
    };
    return ctx;
}

// Holds the time until the next call. The new generation makes the first pass of the frame lay out
// afresh even if the time is the same as before.
void RowStack::beginFrame(double now) {
    frameTime_ = now;
    ++generation_;
}

namespace {
// Frames are in panel coordinates at every depth, so parts and descendants need the same shift as
// the node itself.
void translate(RowNode& node, double dx, double dy) {
    node.frame.origin.x += dx;
    node.frame.origin.y += dy;
    for (RowPart& part : node.parts) {
        part.frame.origin.x += dx;
        part.frame.origin.y += dy;
    }
    for (RowNode& child : node.children) translate(child, dx, dy);
}
}  // namespace

// Returns the tree for `lastEnv_`, laid out anew or moved to `origin`. The reference points into
// the cache and is good only until the next call that rebuilds or moves it.
const RowNode& RowStack::tree(Point origin) const {
    const double time = frameTime_ ? *frameTime_ : runLoop_.mediaTime();
    // Before the first beginFrame the time comes from the running clock, so the cache then holds
    // only while the clock reads the same.
    if (!cache_ || cache_->generation != generation_ || cache_->time != time || !(cache_->env == lastEnv_)) {
        RowStack* self = const_cast<RowStack*>(this);
        const RowContext ctx = context(lastEnv_);
        // The update step first. What it changes is what this pass lays out: a change it reports does not
        // make the pass stale, and the panel, which asked for the pass, is not told again.
        self->updating_ = true;
        updateStack(self->items_, ctx);
        self->updating_ = false;
        // The generation is read after the update step, so changes reported there are already
        // counted and the next call finds this tree fresh.
        cache_ = Cache{generation_, time, lastEnv_,
                       layoutStack(items_, ctx, Rect(origin.x, origin.y, PanelView::kContentWidth, 0))};
    } else if (cache_->tree.frame.origin.x != origin.x || cache_->tree.frame.origin.y != origin.y) {
        // Scrolled or moved: the same layout, elsewhere.
        translate(cache_->tree, origin.x - cache_->tree.frame.origin.x, origin.y - cache_->tree.frame.origin.y);
    }
    return cache_->tree;
}

// Asks at the last origin, so that measuring does not shift the cached tree. The environment is
// that of the last draw.
double RowStack::height() const { return tree(origin_).frame.height(); }

void RowStack::draw(DisplayList& out, Point origin, const ThemeEnvironment& env, double opacity) {
    // Must come before `tree`, which lays out for `lastEnv_`; otherwise the frames would belong to
    // the previous environment.
    lastEnv_ = env;
    origin_ = origin;
    drawNodes(tree(origin).children, out, context(env), opacity);
}

// Uses the environment of the last draw, so the elements' frames match what is on screen.
void RowStack::collectElements(std::vector<PanelElement>& out, Point origin, int parent) {
    origin_ = origin;
    collectNodes(tree(origin).children, out, context(lastEnv_), parent);
}

bool RowStack::isAnimating(double now) const { return stackAnimating(items_, now); }

// An unchanged key returns early and keeps the cached layout. A new one makes the layout stale but
// does not call `onChange`.
void RowStack::setFocusedControl(const std::string& key) {
    if (key == focused_) return;
    focused_ = key;
    ++generation_;
}

void RowStack::mouseMoved(std::optional<Point> point) {
    // The front-most control under the pointer that keeps an identity is the hovered one.
    std::string hovered;
    // No point means the pointer is elsewhere; the key then stays empty, which clears the hover.
    if (point) {
        std::vector<PanelElement> list;
        collectElements(list, origin_, -1);
        // Backwards, because later elements lie in front of earlier ones.
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (!it->key.empty() && it->frame.contains(*point)) {
                hovered = it->key;
                break;
            }
    }
    // Moving within one control asks for nothing. The generation stays as it is here; beginFrame
    // raises it for the frame that follows.
    if (hovered != hovered_) {
        hovered_ = std::move(hovered);
        // What shows under the pointer (a chip's "＋", a tile's placeholder) is laid out by the frame this
        // asks for.
        if (onChange) onChange();
    }
    // A copy: what hover changes may lay the stack out again while it runs.
    const std::vector<RowNode> nodes = tree(origin_).children;
    // The context is made after `hovered_` was set, so the items see the new hover. They are told
    // of each move, even when the hovered key is the same, since a item may care where in its
    // frame the point is.
    hoverNodes(nodes, point, context(lastEnv_));
}

}  // namespace qv::panel
