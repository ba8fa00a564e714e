/*
 * Shows layouts as grids of tiles that can be run, bound to a shortcut, made favorites or edited.
 * makeLayoutsSection gives each grid a closure that lists its layouts; the grid's update calls it
 * and rebuilds the tiles when the list differs, so a grid is empty until its first update. A
 * tile's layout fixes the frames of its parts, and drawNode and collectNode then work from that
 * node. Names and shortcuts are not kept in the tiles but read from the custom layout store or the
 * settings each time. The grids share one RecordingState and one SectionHost.
 */
#include "sections/layouts_section.h"

#include <algorithm>

#include "layouts/custom_layout_store.h"
#include "layouts/slot_glyph.h"
#include "panel/row_drawing.h"
#include "panel/panel_theme.h"
#include "platform/kit/animation.h"
#include "platform/kit/text_metrics.h"
#include "sections/shortcut_row.h"
#include "settings/app_settings.h"
#include "settings/localization.h"

namespace qv::sections {

namespace {

// Translates a tile's reference into the form the favorites list stores, so that it can be
// searched for there. The return after the switch only serves a value outside the three kinds.
FavoriteLayoutRef favoriteRef(const LayoutReference& r) {
    switch (r.kind) {
        case LayoutReference::Kind::builtin: return FavoriteLayoutRef::builtin(r.layout);
        case LayoutReference::Kind::custom: return FavoriteLayoutRef::custom(r.id);
        case LayoutReference::Kind::automatic: return FavoriteLayoutRef::automatic();
    }
    return FavoriteLayoutRef::automatic();
}

// None for a builtin or automatic reference and when there is no store. Callers must also expect
// none for a custom id, since a layout can be deleted while a reference to it still exists.
std::optional<CustomLayout> record(const SectionServices& s, const LayoutReference& r) {
    if (r.kind != LayoutReference::Kind::custom || !s.customLayouts) return std::nullopt;
    return s.customLayouts->layout(r.id);
}

// Shortcuts live in two places: a custom layout carries its own in its record, while the others
// are bound to an action in the settings.
std::optional<KeyCombo> tileCombo(const SectionServices& s, const LayoutReference& r) {
    if (r.kind == LayoutReference::Kind::custom) {
        const auto rec = record(s, r);
        return rec ? rec->hotkey : std::nullopt;
    }
    const auto action = layoutTileAction(r);
    const auto& map = s.settings->keyboardShortcuts();
    // A reference without an action takes the end iterator, so the single test below covers both a
    // missing action and an unbound one.
    const auto it = action ? map.find(*action) : map.end();
    return it == map.end() ? std::nullopt : std::optional(it->second);
}

std::string tileName(const SectionServices& s, const LayoutReference& r) {
    if (r.kind == LayoutReference::Kind::custom) {
        const auto rec = record(s, r);
        // Stands in for the name when the record is gone.
        return rec ? rec->name : s.text("layout.customFallback", "Custom Layout");
    }
    return s.customLayouts ? r.shortDisplayName(*s.customLayouts) : r.shortDisplayName();
}

// Asks first and deletes only on the Delete button. Without dialogs nothing is deleted, because
// the question could not be asked.
void deleteWithAlert(const SectionServices& s, const CustomLayout& r) {
    if (!s.dialogs || !s.customLayouts) return;
    AlertSpec alert;
    alert.style = AlertStyle::warning;
    std::string title = s.text("customLayout.deleteTitle", "Delete \"%@\"?");
    // A translation that lacks the placeholder is shown as it is, without the name.
    if (const size_t at = title.find("%@"); at != std::string::npos) title.replace(at, 2, r.name);
    alert.messageText = title;
    const std::string undo = s.text("customLayout.deleteUndoable", "This action cannot be undone.");
    if (r.hotkey) {
        std::string text = s.text("customLayout.deleteWithHotkey",
                                  "This layout has a hotkey assigned (%1$@). Deleting will unbind it.\n\n%2$@");
        // The placeholders are numbered, so a translation may put them in either order. Each is
        // searched by its own key: "(%1$@)" receives the hotkey's display text and "%2$@" the
        // sentence about undoing. Only the first occurrence of each is replaced.
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"%1$@", r.hotkey->displayString()}, {"%2$@", undo}})
            if (const size_t at = text.find(key); at != std::string::npos) text.replace(at, key.size(), value);
        alert.informativeText = text;
    } else {
        alert.informativeText = undo;
    }
    // The order matters twice: cancelButton is the index of Cancel in this list, and the first
    // button's return code is what allows the deletion below.
    alert.buttons = {s.text("common.delete", "Delete"), s.text("common.cancel", "Cancel")};
    alert.cancelButton = 1;
    if (s.dialogs->runAlert(alert) == kAlertFirstButtonReturn) s.customLayouts->deleteLayout(r.id);
}

// The tile height is the sum of what is stacked in it: inset 5, miniature 28, gap 3, name 24, gap
// 3, shortcut row 14 and inset 5 make 82. A change to one of those sizes has to be carried over
// here.
constexpr double kTileHeight = 82, kColumns = 3, kSpacing = 5, kMargin = 6;
// Inside a tile: the miniature, the name and the shortcut row, stacked 3 pt apart inside the tile's insets.
constexpr double kTileInsetX = 4, kTileInsetY = 5, kGlyphHeight = 28, kNameHeight = 24, kShortcutRowHeight = 14,
                 kTileRowGap = 3;
// The placeholder a tile without a shortcut shows under the pointer, where a click records one.
constexpr double kPlaceholderWidth = 22, kPlaceholderHeight = 13;
// Its outline: a fine line in short dashes, as long as the gaps between them.
constexpr double kPlaceholderDash = 2;

// The identity of a layout within its group (the same layout may stand in two groups).
std::string tileKey(const std::string& group, const LayoutReference& r) {
    // The group is part of the key, so the automatic layout among the favorites is
    // "tile:favorites:auto". The tile's shortcut chip appends ":shortcut" to this key.
    switch (r.kind) {
        case LayoutReference::Kind::builtin: return "tile:" + group + ":" + rawValue(r.layout);
        case LayoutReference::Kind::custom: return "tile:" + group + ":" + r.id.uuidString();
        case LayoutReference::Kind::automatic: break;
    }
    return "tile:" + group + ":auto";
}

// One layout of a grid: its miniature, short name and shortcut row. Under the pointer (or with the keyboard
// on it) it shows its background, its miniature brightens and, without a shortcut, the placeholder that
// records one appears. The shortcut row's piece (the chip, the placeholder or the recorder's pill) is laid
// out once, and drawing, the pointer and accessibility read that frame.
class LayoutTileItem final : public RowItem {
public:
    // The recorder's target follows the same split as tileCombo: a custom layout is addressed by
    // its id, the others by their action.
    LayoutTileItem(const SectionServices& services, LayoutReference reference, bool inFavorites, std::string group,
                   RecordingStateRef state, SectionHostRef host)
        : services_(services), reference_(reference), inFavorites_(inFavorites), key_(tileKey(group, reference)),
          slot_(services,
                reference.kind == LayoutReference::Kind::custom
                    ? ShortcutRecorder::Target::forCustomLayout(reference.id)
                    : ShortcutRecorder::Target::forAction(
                          layoutTileAction(reference).value_or(ShortcutAction::layoutAuto)),
                std::move(state), std::move(host)) {}

    // Fixed whatever the content, which lets the grid work out its rows without asking the tiles.
    double height(const RowContext&) const override { return kTileHeight; }

    // The spring, the placeholder and the background all ask here, so pointer and keyboard focus
    // have the same effect on each of them.
    bool isActive(const RowContext& ctx) const { return ctx.isHoveredWithin(key_) || ctx.hasFocusWithin(key_); }

    // The miniature brightens and dims with the quick spring as the pointer comes and goes.
    void update(const RowContext& ctx) override {
        const double target = isActive(ctx) ? 1 : 0;
        // update runs repeatedly while the target stays the same. Without this test each run would
        // plan the spring anew from the current moment.
        if (glyphActive_.target() == target) return;
        // With reduced motion the value jumps to its target and no animation is planned.
        if (ctx.env.system.reduceMotion) glyphActive_.set(target);
        else glyphActive_.animateAt(ctx.now, target, Animation::spring(panel::themeQuickSpring));
    }
    bool isAnimating(double now) const override { return glyphActive_.isAnimatingAt(now); }

    RowNode layout(const RowContext& ctx, const Rect& rect) const override {
        panel::noteLaidOut(*this);
        RowNode node;
        node.item = this;
        // The height of the incoming rectangle is ignored; the grid passes 0.
        node.frame = Rect(rect.minX(), rect.minY(), rect.width(), kTileHeight);
        const Rect& f = node.frame;
        const Rect glyph(f.minX() + kTileInsetX, f.minY() + kTileInsetY, f.width() - 2 * kTileInsetX, kGlyphHeight);
        const Rect name(glyph.minX(), glyph.maxY() + kTileRowGap, glyph.width(), kNameHeight);
        const Rect row(glyph.minX(), name.maxY() + kTileRowGap, glyph.width(), kShortcutRowHeight);
        node.parts.push_back({kGlyph, glyph});
        node.parts.push_back({kName, name});
        // At most one piece fills the shortcut row: the running recorder first, then the existing
        // shortcut, then the placeholder if the tile is active. drawNode and collectNode must test
        // in this same order, or they would treat a frame sized for one piece as another.
        std::optional<Size> badge;
        if (ShortcutRecorder* r = slot_.recorder()) badge = recorderPillSize(*r);
        else if (const auto combo = tileCombo(services_, reference_)) badge = shortcutChipSize(combo->displayString());
        else if (isActive(ctx)) badge = Size{kPlaceholderWidth, kPlaceholderHeight};
        // The piece is centered in the row. The placeholder, 13 high in a row of 14, starts half a
        // point below the row's top. A tile at rest without a shortcut has no such part at all.
        if (badge)
            node.parts.push_back({kBadge, Rect(row.midX() - badge->width / 2, row.midY() - badge->height / 2,
                                               badge->width, badge->height)});
        return node;
    }

    // Left empty because drawing needs the frames of the parts, which only drawNode receives.
    void draw(DisplayList&, const Rect&, const RowContext&, double) const override {}
    void drawNode(DisplayList& out, const RowNode& node, const RowContext& ctx, double opacity) const override {
        const Rect& f = node.frame;
        const bool dark = ctx.env.dark();
        // The background stays during a recording even after the pointer has left the tile.
        if (slot_.isRecording() || isActive(ctx))
            out.push_back(panel::fillCommand(f, 12, panel::themeHoverFill(ctx.env.scheme), opacity));
        const bool automatic = reference_.kind == LayoutReference::Kind::automatic;
        const panel::ThemeColor tint = automatic ? panel::themeAccent : panel::labelColor(ctx.env.scheme);
        // Dimmed at rest, bright while active; the accented miniature is always bright.
        const double active = automatic ? 1 : std::clamp(glyphActive_.valueAt(ctx.now), 0.0, 1.0);
        const double glyphOpacity = opacity * (0.68 + (0.95 - 0.68) * active);
        // layout always adds the miniature and name parts, so these two may be dereferenced
        // without a test. The shortcut part may be missing and is tested further down.
        const Rect glyphBox = *node.part(kGlyph);
        if (automatic) {
            out.push_back(panel::symbolCommand(Rect(glyphBox.midX() - 10, glyphBox.midY() - 10, 20, 20), "sparkles",
                                               19.516, tint, glyphOpacity));
        } else {
            const Rect outline = SlotGlyph::outlineFrame(Size{glyphBox.width(), glyphBox.height()});
            // outlineFrame is given only a size, so its result is relative to the miniature's box
            // and has to be moved to the box's origin.
            const Rect frame(glyphBox.minX() + outline.minX(), glyphBox.minY() + outline.minY(), outline.width(),
                             outline.height());
            if (frame.width() > 0) {
                const auto slots =
                    services_.customLayouts ? reference_.slots(*services_.customLayouts) : reference_.slots();
                // The outline shows even for a layout whose slots cannot be read.
                SlotGlyph::draw(out, frame, SlotGlyph::Content::layout(slots.value_or(std::vector<Rect>{})),
                                tint.faded(glyphOpacity).toColor());
            }
        }
        const Rect nameBox = *node.part(kName);
        const ShownName shown = shownName(ctx, nameBox.width());
        // Two lines are drawn exactly as shownName broke and cut them, which keeps the picture in
        // step with the truncated flag that collectNode reports. A name that fits on one line goes
        // out as a single text command.
        if (shown.lines.size() > 1) {
            drawTextLines(out, shown.lines, nameBox, kNameFont.size, kNameFont.weight,
                          panel::secondaryLabelColor(ctx.env.scheme), opacity, DrawCommand::Alignment::center, false);
        } else {
            auto name = panel::textCommand(nameBox, tileName(services_, reference_), kNameFont.size, kNameFont.weight,
                                           panel::secondaryLabelColor(ctx.env.scheme), opacity);
            name.alignment = DrawCommand::Alignment::center;
            name.maxLines = 2;
            out.push_back(std::move(name));
        }
        const Rect* badge = node.part(kBadge);
        if (!badge) return;
        if (ShortcutRecorder* r = slot_.recorder()) {
            drawRecorderPill(out, *badge, *r, ctx, opacity);
        } else if (const auto combo = tileCombo(services_, reference_)) {
            drawShortcutChip(out, *badge, combo->displayString(), true, ctx, opacity,
                             isReservedCombination(services_, combo));
        } else {
            // Reached only when layout reserved the frame for an active tile that has neither a
            // recorder nor a shortcut.
            DrawCommand dashes;
            dashes.kind = DrawCommand::Kind::strokeRoundedRect;
            dashes.rect = *badge;
            dashes.radius = 5;
            dashes.lineWidth = 0.75;
            dashes.dashed = true;
            dashes.dash = {kPlaceholderDash, kPlaceholderDash};
            // The factors multiply: 0.8 × 0.55 = 0.44 in the dark scheme and 0.72 × 0.55 = 0.396
            // in the light one, each times the row's own opacity.
            dashes.color = panel::separatorColor(ctx.env.scheme).faded((dark ? 0.8 : 0.72) * 0.55 * opacity).toColor();
            out.push_back(std::move(dashes));
            auto plus = panel::symbolCommand(*badge, "plus", 8, panel::secondaryLabelColor(ctx.env.scheme), opacity);
            plus.fontWeight = panel::themeWeightSemibold;
            out.push_back(std::move(plus));
        }
    }

    // Adds the tile as a button, then the shortcut piece and the menu entries as its children. The
    // press closures point into this tile's slot, so they may be used only while the tile exists.
    void collectNode(std::vector<PanelElement>& out, const RowNode& node, const RowContext& ctx,
                     int parent) const override {
        PanelElement tile;
        tile.key = key_;
        tile.role = "button";
        tile.name = tileName(services_, reference_);
        tile.truncated = shownName(ctx, node.part(kName)->width()).truncated;
        const auto combo = tileCombo(services_, reference_);
        if (combo) tile.value = combo->displayString();
        tile.frame = node.frame;
        tile.parent = parent;
        const SectionServices* s = &services_;
        const LayoutReference ref = reference_;
        const RecorderSlot* slot = &slot_;
        auto changed = ctx.changed;
        // A press during a recording does nothing, so the layout is not applied while keys are
        // being recorded. A custom layout is run by posting its id as a notification, the others
        // as a quick action.
        tile.press = [s, ref, slot, changed] {
            if (slot->isRecording()) return;
            if (ref.kind == LayoutReference::Kind::custom) {
                if (s->notifications)
                    s->notifications->post(kExecuteCustomLayoutNotification, notice::Layout{ref.id.uuidString()});
            } else if (const auto action = layoutTileAction(ref)) {
                runQuickAction(*s, *action);
            }
            if (changed) changed();
        };
        // The index is taken before the push because the children name their parent by it. The
        // tile's name is later read back through the index: the local element has been moved from,
        // and a reference into the vector could dangle after another push.
        const int index = static_cast<int>(out.size());
        out.push_back(std::move(tile));
        // The shortcut row takes a click only where it shows something: the chip, the placeholder or the pill.
        if (const Rect* badge = node.part(kBadge)) {
            // The recorder is tested first, as in layout, since the frame then has the pill's
            // size.
            if (ShortcutRecorder* r = slot_.recorder()) {
                out.push_back(recorderPillElement(*r, *badge, index, ctx, out[static_cast<size_t>(index)].name));
            } else {
                PanelElement chip;
                chip.key = key_ + ":shortcut";
                chip.role = "button";
                chip.name = ctx.localize ? ctx.localize("Record Shortcut") : "Record Shortcut";
                chip.context = out[static_cast<size_t>(index)].name;
                chip.value = recordedChipValue(services_, shortcutChipValue(services_, combo), slot_);
                // For a reserved combination the label is appended to the value after a dash, and
                // the hint becomes the help text.
                if (isReservedCombination(services_, combo)) {
                    chip.value = *chip.value + " — " + reservedLabel(services_);
                    chip.help = reservedHint(services_);
                }
                chip.frame = *badge;
                chip.parent = index;
                // collectNode is const, but starting a recording changes the slot. The cast is
                // well defined because the grid creates its tiles as non-const objects.
                RecorderSlot* mutableSlot = const_cast<RecorderSlot*>(&slot_);
                chip.press = [mutableSlot, changed] {
                    mutableSlot->start();
                    if (changed) changed();
                };
                out.push_back(std::move(chip));
            }
        }
        // The menu is built anew on each collection, so its entries match the favorites and the
        // shortcut of that moment.
        appendMenuElements(out, layoutTileMenu(services_, reference_, inFavorites_), index, ctx.changed);
    }

private:
    // The names under which layout files the parts and the other methods find them. One name
    // covers chip, placeholder and pill because a tile shows only one of them at a time.
    static inline const std::string kGlyph = "glyph", kName = "name", kBadge = "shortcut";
    static constexpr TextFont kNameFont{9.5, panel::themeWeightRegular, false};

    // The name on at most two lines, broken by the interface language's rules; a longer one is cut at the
    // tail of its second line.
    struct ShownName {
        std::vector<std::string> lines;
        bool truncated = false;
    };
    // Depends on the width, so drawing and collecting must both pass the width of the name part to
    // get the same lines.
    ShownName shownName(const RowContext& ctx, double width) const {
        const std::string name = tileName(services_, reference_);
        ShownName shown;
        shown.lines = textMetrics().breakLines(name, kNameFont, width, ctx.language);
        if (shown.lines.size() <= 2) return shown;
        // The second line is cut from the rest of the full name, not from the part that already
        // fits, otherwise the cut would leave no sign of the missing words. If "alpha beta gamma"
        // breaks into three lines, the rest is "beta gamma" and that is shortened to the width. If
        // the broken line is not found literally in the name, the line itself is used.
        const size_t second = name.find(shown.lines[1]);
        const std::string rest = second == std::string::npos ? shown.lines[1] : name.substr(second);
        shown.lines.resize(2);
        shown.lines[1] = textMetrics().elide(rest, kNameFont, width).text;
        shown.truncated = true;
        return shown;
    }

    // Held by reference, and the closures made from it keep its address, so the services must
    // outlive the tile.
    const SectionServices& services_;
    LayoutReference reference_;
    bool inFavorites_;
    std::string key_;
    RecorderSlot slot_;
    AnimatedValue glyphActive_;  // 0 dimmed … 1 bright, planned on the frame's clock
};

// One group's tiles in three columns, rebuilt when the list of layouts changes.
class LayoutGridItem final : public RowItem {
public:
    // The closure is stored and not called here; the first update builds the tiles.
    LayoutGridItem(const SectionServices& services, std::string group,
                   std::function<std::vector<LayoutReference>()> references, bool inFavorites, RecordingStateRef state,
                   SectionHostRef host)
        : services_(services), group_(std::move(group)), references_(std::move(references)), inFavorites_(inFavorites),
          state_(std::move(state)), host_(std::move(host)) {}

    // The height depends only on the number of tiles, so laying out in an empty rectangle gives
    // the right value. The positions computed along the way are thrown away.
    double height(const RowContext& ctx) const override { return layout(ctx, Rect()).frame.height(); }
    void draw(DisplayList&, const Rect&, const RowContext&, double) const override {}

    // The tiles placed row by row from the top left, three to a row.
    RowNode layout(const RowContext& ctx, const Rect& rect) const override {
        panel::noteLaidOut(*this);
        RowNode node;
        node.item = this;
        const size_t n = tiles_.size();
        // Rounds up to whole rows: 23 tiles give (23 + 2) / 3 = 8 rows, hence 8 × 82 + 7 × 5 + 4 =
        // 695. The test for zero keeps rows - 1 from wrapping around, as it is unsigned. The 3
        // written out here and in the loop must agree with kColumns.
        const size_t rows = (n + 2) / 3;
        const double height =
            n == 0 ? 0 : static_cast<double>(rows) * kTileHeight + static_cast<double>(rows - 1) * kSpacing + 4;
        node.frame = Rect(rect.minX(), rect.minY(), rect.width(), height);
        // What remains after two margins and two gaps is divided by three. A width of 322 leaves
        // 322 - 12 - 10 = 300, so each tile is 100 wide and the second column starts at 6 + 105 =
        // 111.
        const double w = (rect.width() - 2 * kMargin - (kColumns - 1) * kSpacing) / kColumns;
        for (size_t i = 0; i < n; ++i) {
            const double col = static_cast<double>(i % 3), row = static_cast<double>(i / 3);
            node.children.push_back(tiles_[i]->layout(ctx, Rect(rect.minX() + kMargin + col * (w + kSpacing),
                                                                rect.minY() + row * (kTileHeight + kSpacing), w, 0)));
        }
        return node;
    }

    // The grid has nothing of its own to draw. This, collectNode and hoverNode pass on the child
    // nodes that layout placed, so all three use the same frames.
    void drawNode(DisplayList& out, const RowNode& node, const RowContext& ctx, double opacity) const override {
        panel::drawNodes(node.children, out, ctx, opacity);
    }
    void collectNode(std::vector<PanelElement>& out, const RowNode& node, const RowContext& ctx,
                     int parent) const override {
        panel::collectNodes(node.children, out, ctx, parent);
    }
    void hoverNode(const RowNode& node, std::optional<Point> point, const RowContext& ctx) override {
        panel::hoverNodes(node.children, point, ctx);
    }

    // The tiles are rebuilt when the list of layouts changed.
    void update(const RowContext& ctx) override {
        std::vector<LayoutReference> refs = references_ ? references_() : std::vector<LayoutReference>{};
        // Tiles are kept while the list is equal, because each holds its spring and its recorder
        // slot, and rebuilding would reset the spring. A new name or shortcut needs no rebuild,
        // since the tiles look those up themselves.
        if (!built_ || refs != refs_) {
            tiles_.clear();
            for (const LayoutReference& r : refs)
                tiles_.push_back(std::make_unique<LayoutTileItem>(services_, r, inFavorites_, group_, state_, host_));
            // Moved only after the loop, which still reads the list.
            refs_ = std::move(refs);
            built_ = true;
        }
        // Comes after the rebuilding, so new tiles are updated in the same pass.
        panel::updateStack(tiles_, ctx);
    }
    bool isAnimating(double now) const override { return panel::stackAnimating(tiles_, now); }

private:
    const SectionServices& services_;
    std::string group_;
    std::function<std::vector<LayoutReference>()> references_;
    bool inFavorites_;
    RecordingStateRef state_;
    SectionHostRef host_;
    // The list that tiles_ was built from, in the same order; update compares against it.
    std::vector<LayoutReference> refs_;
    RowItems tiles_;
    bool built_ = false;
};

}  // namespace

// None for a custom layout, which is known by its id and has no action of its own. Callers use
// that to tell the two ways of running and binding apart.
std::optional<ShortcutAction> layoutTileAction(const LayoutReference& r) {
    if (r.kind == LayoutReference::Kind::builtin) return layoutAction(r.layout);
    if (r.kind == LayoutReference::Kind::automatic) return ShortcutAction::layoutAuto;
    return std::nullopt;
}

// Keeps the order of the favorites. A custom favorite is left out when there is no store or the
// store no longer has it, so the result can be shorter than the stored list.
std::vector<LayoutReference> favoriteReferences(const SectionServices& s) {
    std::vector<LayoutReference> out;
    for (const FavoriteLayoutRef& f : s.settings->unifiedFavorites()) {
        switch (f.kind) {
            case FavoriteLayoutRef::Kind::builtin: out.push_back(LayoutReference::builtin(f.layout)); break;
            case FavoriteLayoutRef::Kind::automatic: out.push_back(LayoutReference::automatic()); break;
            case FavoriteLayoutRef::Kind::custom:
                if (s.customLayouts && s.customLayouts->layout(f.id)) out.push_back(LayoutReference::custom(f.id));
                break;
        }
    }
    return out;
}

// Builds the menu in the order of editing, favorites, shortcut and deletion. A custom reference
// whose record is gone gets only the favorites part, as there is nothing left to edit or delete.
std::vector<MenuNode> layoutTileMenu(const SectionServices& s, const LayoutReference& ref, bool inFavorites) {
    std::vector<MenuNode> menu;
    AppSettings* settings = s.settings;
    const auto rec = record(s, ref);
    const SectionServices* sv = &s;
    if (rec) {
        // The record is a local of this call while the entries run later, so their closures take
        // copies.
        const CustomLayout r = *rec;
        menu.push_back(MenuNode::item(s.text("Edit Layout", "Edit Layout"), [sv, r] {
            if (sv->presentLayoutEditor) sv->presentLayoutEditor(r);
        }));
        menu.push_back(MenuNode::item(s.text("Duplicate", "Duplicate"), [sv, r] {
            if (sv->customLayouts) sv->customLayouts->duplicate(r.id);
        }));
        menu.push_back(MenuNode::separator());
    }
    const FavoriteLayoutRef fav = favoriteRef(ref);
    const auto& list = settings->unifiedFavorites();
    const auto at = std::find(list.begin(), list.end(), fav);
    if (at != list.end()) {
        // The automatic layout gets no entry for removal; among the favorites it can only be
        // moved.
        if (ref.kind != LayoutReference::Kind::automatic)
            menu.push_back(MenuNode::item(s.text("Remove from Favorites", "Remove from Favorites"),
                                          [settings, fav] { settings->removeFavorite(fav); }));
        // Moving is offered only in the favorites grid, where the order can be seen. With three
        // favorites, position 0 disables Move Up, and position 2 disables Move Down because 2 + 1
        // < 3 fails.
        if (inFavorites) {
            const size_t pos = static_cast<size_t>(at - list.begin());
            menu.push_back(MenuNode::item(
                s.text("Move Up", "Move Up"), [settings, fav] { settings->moveFavoriteUp(fav); }, false, pos > 0));
            menu.push_back(MenuNode::item(
                s.text("Move Down", "Move Down"), [settings, fav] { settings->moveFavoriteDown(fav); }, false,
                pos + 1 < list.size()));
        }
    } else {
        // At the limit the entry stays in place but is disabled, and its text gives the limit as
        // the reason.
        const bool full = list.size() >= AppSettings::kFavoriteLimit;
        menu.push_back(MenuNode::item(
            full ? formatIntegers(s.text("Favorites are full (max %lld)", "Favorites are full (max %lld)"),
                                  {static_cast<long long>(AppSettings::kFavoriteLimit)})
                 : s.text("Add to Favorites", "Add to Favorites"),
            [settings, fav] { settings->addFavorite(fav); }, false, !full));
    }
    if (rec) {
        // A custom layout's shortcut is cleared in its record through the store, so it does not go
        // through the shortcut menu that serves the action-bound layouts.
        if (rec->hotkey) {
            menu.push_back(MenuNode::separator());
            const Uuid id = rec->id;
            menu.push_back(MenuNode::item(s.text("shortcut.clear", "Clear Shortcut"), [sv, id] {
                if (sv->customLayouts) sv->customLayouts->setHotkey(std::nullopt, id);
            }));
        }
        menu.push_back(MenuNode::separator());
        const CustomLayout r = *rec;
        menu.push_back(MenuNode::item(s.text("Delete", "Delete"), [sv, r] { deleteWithAlert(*sv, r); }));
    } else if (ref.kind != LayoutReference::Kind::custom) {
        const auto action = layoutTileAction(ref);
        // The separator is added only if entries will follow it, so the menu does not end in a
        // stray line.
        if (hasShortcutMenuItems(*settings, action)) menu.push_back(MenuNode::separator());
        for (MenuNode& n : shortcutContextMenu(s, action)) menu.push_back(std::move(n));
    }
    return menu;
}

// The open flags come from the caller in a shared object, so they can outlast this body and be
// handed to the next one. The services must have non-null settings and runLoop, while the custom
// layout store may be null.
std::unique_ptr<panel::SectionBody> makeLayoutsSection(const SectionServices& services,
                                                       std::shared_ptr<LayoutsDisclosure> disclosure) {
    auto recording = std::make_shared<RecordingState>();
    auto host = std::make_shared<SectionHost>();
    const SectionServices* sv = &services;
    AppSettings* s = services.settings;
    CustomLayoutStore* store = services.customLayouts;
    RunLoop& loop = *services.runLoop;
    RowItems items;

    RowItems favorites;
    // The label carries two forms of the count: a compact one such as "3/" followed by the limit,
    // and a full phrase with the same two numbers.
    favorites.push_back(makeGridLabel(
        "Favorites",
        [s]() -> std::optional<std::string> {
            return std::to_string(s->unifiedFavorites().size()) + "/" + std::to_string(AppSettings::kFavoriteLimit);
        },
        nullptr, nullptr,
        [sv, s]() -> std::optional<std::string> {
            return formatIntegers(sv->text("count.favorites", "%lld of %lld favorites"),
                                  {static_cast<long long>(s->unifiedFavorites().size()),
                                   static_cast<long long>(AppSettings::kFavoriteLimit)});
        }));
    favorites.push_back(std::make_unique<LayoutGridItem>(
        services, "favorites", [sv] { return favoriteReferences(*sv); }, true, recording, host));
    favorites.push_back(panel::makeHairline());
    // Tests the filtered list, not the stored one, so the group also disappears when its only
    // favorites are custom layouts that no longer exist.
    items.push_back(makeConditional([sv] { return !favoriteReferences(*sv).empty(); }, std::move(favorites)));

    // The count is written out here and again for the spoken form, while the tiles below come from
    // allWindowLayouts(). A change in the number of layouts has to be made in both places.
    items.push_back(makeGridLabel(
        "All Layouts", []() -> std::optional<std::string> { return "23"; },
        [disclosure]() -> std::optional<bool> { return disclosure->allOpen; },
        [disclosure] { disclosure->allOpen = !disclosure->allOpen; },
        spokenCount(
            services, "count.layouts", [] { return std::optional(23LL); }, "%lld layout", "%lld layouts")));
    RowItems all;
    all.push_back(std::make_unique<LayoutGridItem>(
        services, "all",
        [] {
            std::vector<LayoutReference> refs;
            for (WindowLayout l : allWindowLayouts()) refs.push_back(LayoutReference::builtin(l));
            return refs;
        },
        false, recording, host));
    // The label above stays outside the reveal, since it is the control that opens it again.
    items.push_back(panel::makeRevealGroup(
        loop, [disclosure] { return disclosure->allOpen; }, std::move(all)));

    RowItems custom;
    custom.push_back(panel::makeHairline());
    custom.push_back(makeGridLabel(
        "Custom Layouts",
        [store]() -> std::optional<std::string> { return std::to_string(store ? store->all().size() : 0); },
        [disclosure]() -> std::optional<bool> { return disclosure->customOpen; },
        [disclosure] { disclosure->customOpen = !disclosure->customOpen; },
        spokenCount(
            services, "count.layouts",
            [store]() -> std::optional<long long> { return static_cast<long long>(store ? store->all().size() : 0); },
            "%lld layout", "%lld layouts")));
    RowItems customGrid;
    // The closure lists only ids, and each tile looks up its own record. Adding or deleting a
    // layout therefore changes the list and rebuilds the grid at its next update.
    customGrid.push_back(std::make_unique<LayoutGridItem>(
        services, "custom",
        [store] {
            std::vector<LayoutReference> refs;
            if (store)
                for (const CustomLayout& l : store->all()) refs.push_back(LayoutReference::custom(l.id));
            return refs;
        },
        false, recording, host));
    custom.push_back(panel::makeRevealGroup(
        loop, [disclosure] { return disclosure->customOpen; }, std::move(customGrid)));
    // Two conditions are nested: the label needs at least one custom layout, and the grid beneath
    // it also needs customOpen. With a null store neither is shown.
    items.push_back(makeConditional([store] { return store && !store->all().empty(); }, std::move(custom)));

    items.push_back(panel::makeHairline());
    // Opens the editor without a layout, whereas the tile menu's Edit Layout passes the record of
    // its tile.
    items.push_back(panel::makeNavRow(RowBase{"Edit Custom Layouts", "square.dashed"}, nullptr, [sv] {
        if (sv->presentLayoutEditor) sv->presentLayoutEditor(std::nullopt);
    }));
    // The body receives the same host that was given to the grids, so that the tiles' recorders
    // and the body work with one object.
    return makeSectionBody(loop, std::move(items), host, [sv](const std::string& key) { return sv->text(key, key); });
}

}  // namespace qv::sections
