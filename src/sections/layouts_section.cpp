#include "sections/layouts_section.h"

#include <algorithm>

#include "layouts/custom_layout_store.h"
#include "layouts/slot_glyph.h"
#include "panel/kit_drawing.h"
#include "panel/theme_kit.h"
#include "sections/shortcut_row.h"
#include "settings/app_settings.h"

namespace qv::sections {

namespace {

FavoriteLayoutRef favoriteRef(const LayoutReference& r) {
    switch (r.kind) {
        case LayoutReference::Kind::builtin: return FavoriteLayoutRef::builtin(r.layout);
        case LayoutReference::Kind::custom: return FavoriteLayoutRef::custom(r.id);
        case LayoutReference::Kind::automatic: return FavoriteLayoutRef::automatic();
    }
    return FavoriteLayoutRef::automatic();
}

std::optional<CustomLayout> record(const SectionServices& s, const LayoutReference& r) {
    if (r.kind != LayoutReference::Kind::custom || !s.customLayouts) return std::nullopt;
    return s.customLayouts->layout(r.id);
}

std::optional<KeyCombo> tileCombo(const SectionServices& s, const LayoutReference& r) {
    if (r.kind == LayoutReference::Kind::custom) {
        const auto rec = record(s, r);
        return rec ? rec->hotkey : std::nullopt;
    }
    const auto action = layoutTileAction(r);
    const auto& map = s.settings->keyboardShortcuts();
    const auto it = action ? map.find(*action) : map.end();
    return it == map.end() ? std::nullopt : std::optional(it->second);
}

std::string tileName(const SectionServices& s, const LayoutReference& r) {
    if (r.kind == LayoutReference::Kind::custom) {
        const auto rec = record(s, r);
        return rec ? rec->name : s.text("layout.customFallback", "Custom Layout");
    }
    return s.customLayouts ? r.shortDisplayName(*s.customLayouts) : r.shortDisplayName();
}

void deleteWithAlert(const SectionServices& s, const CustomLayout& r) {
    if (!s.dialogs || !s.customLayouts) return;
    AlertSpec alert;
    alert.style = AlertStyle::warning;
    std::string title = s.text("customLayout.deleteTitle", "Delete \"%@\"?");
    if (const size_t at = title.find("%@"); at != std::string::npos) title.replace(at, 2, r.name);
    alert.messageText = title;
    const std::string undo = s.text("customLayout.deleteUndoable", "This action cannot be undone.");
    if (r.hotkey) {
        std::string text = s.text("customLayout.deleteWithHotkey",
                                  "This layout has a hotkey assigned (%1$@). Deleting will unbind it.\n\n%2$@");
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"%1$@", r.hotkey->displayString()}, {"%2$@", undo}})
            if (const size_t at = text.find(key); at != std::string::npos) text.replace(at, key.size(), value);
        alert.informativeText = text;
    } else {
        alert.informativeText = undo;
    }
    alert.buttons = {s.text("common.delete", "Delete"), s.text("common.cancel", "Cancel")};
    alert.cancelButton = 1;
    if (s.dialogs->runAlert(alert) == kAlertFirstButtonReturn) s.customLayouts->deleteLayout(r.id);
}

constexpr double kTileHeight = 82, kColumns = 3, kSpacing = 5, kMargin = 6;

class LayoutTileItem {
public:
    LayoutTileItem(const SectionServices& services, LayoutReference reference, bool inFavorites, RecordingStateRef state,
                   SectionHostRef host)
        : services_(services), reference_(reference), inFavorites_(inFavorites),
          slot_(services,
                reference.kind == LayoutReference::Kind::custom
                    ? ShortcutRecorder::Target::forCustomLayout(reference.id)
                    : ShortcutRecorder::Target::forAction(layoutTileAction(reference).value_or(ShortcutAction::layoutAuto)),
                std::move(state), std::move(host)) {}

    void draw(DisplayList& out, const Rect& f, const KitContext& ctx, double opacity) const {
        if (slot_.isRecording())
            out.push_back(panel::fillCommand(f, 12, panel::themeHoverFill(ctx.env.scheme), opacity));
        const bool automatic = reference_.kind == LayoutReference::Kind::automatic;
        const panel::ThemeColor tint = automatic ? panel::themeAccent : panel::labelColor(ctx.env.scheme);
        const double glyphOpacity = opacity * (automatic ? 0.95 : 0.68);
        const Rect glyphBox(f.minX() + 4, f.minY() + 5, f.width() - 8, 28);
        if (automatic) {
            auto c = panel::symbolCommand(Rect(glyphBox.midX() - 10, glyphBox.midY() - 10, 20, 20), "sparkles", 19.516, tint,
                                          glyphOpacity);
            out.push_back(std::move(c));
        } else {
            const Rect outline = SlotGlyph::outlineFrame(Size{glyphBox.width(), glyphBox.height()});
            const Rect frame(glyphBox.minX() + outline.minX(), glyphBox.minY() + outline.minY(), outline.width(), outline.height());
            if (frame.width() > 0) {
                const auto slots = services_.customLayouts ? reference_.slots(*services_.customLayouts) : reference_.slots();
                // The outline shows even for a layout whose slots cannot be read.
                SlotGlyph::draw(out, frame, SlotGlyph::Content::layout(slots.value_or(std::vector<Rect>{})),
                                tint.faded(glyphOpacity).toColor());
            }
        }
        auto name = panel::textCommand(Rect(f.minX() + 4, glyphBox.maxY() + 3, f.width() - 8, 24), tileName(services_, reference_),
                                       9.5, panel::themeWeightRegular, panel::secondaryLabelColor(ctx.env.scheme), opacity);
        name.alignment = DrawCommand::Alignment::center;
        name.maxLines = 2;
        out.push_back(std::move(name));
        const double badgeMid = glyphBox.maxY() + 3 + 24 + 3 + 7;
        if (ShortcutRecorder* r = slot_.recorder()) {
            DisplayList pill;
            const Rect p = drawRecorderPill(pill, f.maxX(), badgeMid, *r, ctx, opacity);
            const double shift = (f.maxX() - p.maxX()) + (f.width() - p.width()) / 2 - (f.maxX() - p.maxX());
            for (DrawCommand& c : pill) c.rect.origin.x -= shift;
            out.insert(out.end(), pill.begin(), pill.end());
        } else if (const auto combo = tileCombo(services_, reference_)) {
            const std::string text = combo->displayString();
            DisplayList chip;
            const Rect c = drawShortcutChip(chip, f.maxX(), badgeMid, text, true, ctx, opacity);
            const double shift = (f.width() - c.width()) / 2;
            for (DrawCommand& d : chip) d.rect.origin.x -= shift;
            out.insert(out.end(), chip.begin(), chip.end());
        }
    }

    void collect(std::vector<PanelElement>& out, const Rect& f, const KitContext& ctx, int parent) const {
        PanelElement tile;
        tile.role = "button";
        tile.name = tileName(services_, reference_);
        if (const auto combo = tileCombo(services_, reference_)) tile.value = combo->displayString();
        tile.frame = f;
        tile.parent = parent;
        const SectionServices* s = &services_;
        const LayoutReference ref = reference_;
        const RecorderSlot* slot = &slot_;
        auto changed = ctx.changed;
        tile.press = [s, ref, slot, changed] {
            if (slot->isRecording()) return;
            if (ref.kind == LayoutReference::Kind::custom) {
                if (s->notifications) s->notifications->post(kExecuteCustomLayoutNotification, nlohmann::json{{"layoutID", ref.id.uuidString()}});
            } else if (const auto action = layoutTileAction(ref)) {
                runQuickAction(*s, *action);
            }
            if (changed) changed();
        };
        const int index = static_cast<int>(out.size());
        out.push_back(std::move(tile));
        const Rect badge(f.minX() + f.width() / 2 - 22, f.maxY() - 5 - 14, 44, 14);
        if (ShortcutRecorder* r = slot_.recorder()) {
            out.push_back(recorderPillElement(*r, badge, index));
        } else {
            PanelElement chip;
            chip.role = "button";
            chip.name = "Record Shortcut";
            chip.value = tileCombo(services_, reference_).has_value() ? tileCombo(services_, reference_)->displayString() : "";
            chip.frame = badge;
            chip.parent = index;
            RecorderSlot* mutableSlot = const_cast<RecorderSlot*>(&slot_);
            chip.press = [mutableSlot, changed] {
                mutableSlot->start();
                if (changed) changed();
            };
            out.push_back(std::move(chip));
        }
        appendMenuElements(out, layoutTileMenu(services_, reference_, inFavorites_), index, ctx.changed);
    }

private:
    const SectionServices& services_;
    LayoutReference reference_;
    bool inFavorites_;
    RecorderSlot slot_;
};

// One group's tiles in three columns, rebuilt when the list of layouts changes.
class LayoutGridItem final : public KitItem {
public:
    LayoutGridItem(const SectionServices& services, std::function<std::vector<LayoutReference>()> references, bool inFavorites,
                   RecordingStateRef state, SectionHostRef host)
        : services_(services), references_(std::move(references)), inFavorites_(inFavorites), state_(std::move(state)),
          host_(std::move(host)) {}

    double height(const KitContext&) const override {
        const size_t n = tiles().size();
        if (n == 0) return 0;
        const size_t rows = (n + 2) / 3;
        return static_cast<double>(rows) * kTileHeight + static_cast<double>(rows - 1) * kSpacing + 4;
    }
    Rect tileFrame(const Rect& f, size_t i) const {
        const double w = (f.width() - 2 * kMargin - (kColumns - 1) * kSpacing) / kColumns;
        const double col = static_cast<double>(i % 3), row = static_cast<double>(i / 3);
        return Rect(f.minX() + kMargin + col * (w + kSpacing), f.minY() + row * (kTileHeight + kSpacing), w, kTileHeight);
    }
    void draw(DisplayList& out, const Rect& f, const KitContext& ctx, double opacity) const override {
        const auto& t = tiles();
        for (size_t i = 0; i < t.size(); ++i) t[i]->draw(out, tileFrame(f, i), ctx, opacity);
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& f, const KitContext& ctx, int parent) const override {
        const auto& t = tiles();
        for (size_t i = 0; i < t.size(); ++i) t[i]->collect(out, tileFrame(f, i), ctx, parent);
    }

    // The tiles are rebuilt when the list of layouts changed.
    void update(const KitContext&) override {
        std::vector<LayoutReference> refs = references_ ? references_() : std::vector<LayoutReference>{};
        if (built_ && refs == refs_) return;
        tiles_.clear();
        for (const LayoutReference& r : refs)
            tiles_.push_back(std::make_unique<LayoutTileItem>(services_, r, inFavorites_, state_, host_));
        refs_ = std::move(refs);
        built_ = true;
    }

private:
    const std::vector<std::unique_ptr<LayoutTileItem>>& tiles() const { return tiles_; }

    const SectionServices& services_;
    std::function<std::vector<LayoutReference>()> references_;
    bool inFavorites_;
    RecordingStateRef state_;
    SectionHostRef host_;
    std::vector<LayoutReference> refs_;
    std::vector<std::unique_ptr<LayoutTileItem>> tiles_;
    bool built_ = false;
};

}  // namespace

std::optional<ShortcutAction> layoutTileAction(const LayoutReference& r) {
    if (r.kind == LayoutReference::Kind::builtin) return layoutAction(r.layout);
    if (r.kind == LayoutReference::Kind::automatic) return ShortcutAction::layoutAuto;
    return std::nullopt;
}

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

std::vector<MenuNode> layoutTileMenu(const SectionServices& s, const LayoutReference& ref, bool inFavorites) {
    std::vector<MenuNode> menu;
    AppSettings* settings = s.settings;
    const auto rec = record(s, ref);
    const SectionServices* sv = &s;
    if (rec) {
        const CustomLayout r = *rec;
        menu.push_back(MenuNode::item("Edit Layout", [sv, r] {
            if (sv->presentLayoutEditor) sv->presentLayoutEditor(r);
        }));
        menu.push_back(MenuNode::item("Duplicate", [sv, r] {
            if (sv->customLayouts) sv->customLayouts->duplicate(r.id);
        }));
        menu.push_back(MenuNode::separator());
    }
    const FavoriteLayoutRef fav = favoriteRef(ref);
    const auto& list = settings->unifiedFavorites();
    const auto at = std::find(list.begin(), list.end(), fav);
    if (at != list.end()) {
        if (ref.kind != LayoutReference::Kind::automatic)
            menu.push_back(MenuNode::item("Remove from Favorites", [settings, fav] { settings->removeFavorite(fav); }));
        if (inFavorites) {
            const size_t pos = static_cast<size_t>(at - list.begin());
            menu.push_back(MenuNode::item("Move Up", [settings, fav] { settings->moveFavoriteUp(fav); }, false, pos > 0));
            menu.push_back(MenuNode::item("Move Down", [settings, fav] { settings->moveFavoriteDown(fav); }, false,
                                          pos + 1 < list.size()));
        }
    } else {
        const bool full = list.size() >= AppSettings::kFavoriteLimit;
        menu.push_back(MenuNode::item(full ? "Favorites are full (max " + std::to_string(AppSettings::kFavoriteLimit) + ")"
                                           : std::string("Add to Favorites"),
                                      [settings, fav] { settings->addFavorite(fav); }, false, !full));
    }
    if (rec) {
        if (rec->hotkey) {
            menu.push_back(MenuNode::separator());
            const Uuid id = rec->id;
            menu.push_back(MenuNode::item(s.text("shortcut.clear", "Clear Shortcut"), [sv, id] {
                if (sv->customLayouts) sv->customLayouts->setHotkey(std::nullopt, id);
            }));
        }
        menu.push_back(MenuNode::separator());
        const CustomLayout r = *rec;
        menu.push_back(MenuNode::item("Delete", [sv, r] { deleteWithAlert(*sv, r); }));
    } else if (ref.kind != LayoutReference::Kind::custom) {
        const auto action = layoutTileAction(ref);
        if (hasShortcutMenuItems(*settings, action)) menu.push_back(MenuNode::separator());
        for (MenuNode& n : shortcutContextMenu(s, action)) menu.push_back(std::move(n));
    }
    return menu;
}

std::unique_ptr<panel::SectionBody> makeLayoutsSection(const SectionServices& services,
                                                      std::shared_ptr<LayoutsDisclosure> disclosure) {
    auto recording = std::make_shared<RecordingState>();
    auto host = std::make_shared<SectionHost>();
    const SectionServices* sv = &services;
    AppSettings* s = services.settings;
    CustomLayoutStore* store = services.customLayouts;
    RunLoop& loop = *services.runLoop;
    KitItems items;

    KitItems favorites;
    favorites.push_back(makeGridLabel("Favorites",
                                      [s]() -> std::optional<std::string> {
                                          return std::to_string(s->unifiedFavorites().size()) + "/" +
                                                 std::to_string(AppSettings::kFavoriteLimit);
                                      },
                                      nullptr, nullptr));
    favorites.push_back(std::make_unique<LayoutGridItem>(services, [sv] { return favoriteReferences(*sv); }, true, recording, host));
    favorites.push_back(panel::makeHairline());
    items.push_back(makeConditional([sv] { return !favoriteReferences(*sv).empty(); }, std::move(favorites)));

    items.push_back(makeGridLabel("All Layouts", []() -> std::optional<std::string> { return "23"; },
                                  [disclosure]() -> std::optional<bool> { return disclosure->allOpen; },
                                  [disclosure] { disclosure->allOpen = !disclosure->allOpen; }));
    KitItems all;
    all.push_back(std::make_unique<LayoutGridItem>(
        services,
        [] {
            std::vector<LayoutReference> refs;
            for (WindowLayout l : allWindowLayouts()) refs.push_back(LayoutReference::builtin(l));
            return refs;
        },
        false, recording, host));
    items.push_back(panel::makeRevealGroup(loop, [disclosure] { return disclosure->allOpen; }, std::move(all)));

    KitItems custom;
    custom.push_back(panel::makeHairline());
    custom.push_back(makeGridLabel("Custom Layouts",
                                   [store]() -> std::optional<std::string> { return std::to_string(store ? store->all().size() : 0); },
                                   [disclosure]() -> std::optional<bool> { return disclosure->customOpen; },
                                   [disclosure] { disclosure->customOpen = !disclosure->customOpen; }));
    KitItems customGrid;
    customGrid.push_back(std::make_unique<LayoutGridItem>(
        services,
        [store] {
            std::vector<LayoutReference> refs;
            if (store)
                for (const CustomLayout& l : store->all()) refs.push_back(LayoutReference::custom(l.id));
            return refs;
        },
        false, recording, host));
    custom.push_back(panel::makeRevealGroup(loop, [disclosure] { return disclosure->customOpen; }, std::move(customGrid)));
    items.push_back(makeConditional([store] { return store && !store->all().empty(); }, std::move(custom)));

    items.push_back(panel::makeHairline());
    items.push_back(panel::makeNavRow(RowBase{"Edit Custom Layouts", "square.dashed"}, nullptr, [sv] {
        if (sv->presentLayoutEditor) sv->presentLayoutEditor(std::nullopt);
    }));
    return makeSectionBody(loop, std::move(items), host, [sv](const std::string& key) { return sv->text(key, key); });
}

}  // namespace qv::sections
