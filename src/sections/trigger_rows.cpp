/*
 * Draws and describes the row of modifier chips that chooses a trigger, and builds the menu row
 * for a trackpad trigger. Painting and element collection each work out the chips and their frames
 * anew from the settings, with the same two helpers, so a chip is pressed where it is drawn and
 * nothing cached can go stale. A press toggles the key in the settings and then calls the
 * context's changed callback. The trackpad row knows its option only through the closures it is
 * given.
 */
#include "sections/trigger_rows.h"

#include <algorithm>
#include <cmath>

#include "panel/row_drawing.h"
#include "panel/panel_theme.h"
#include "settings/app_settings.h"

namespace qv::sections {

namespace {

// The keys that act, which the chips show: a stored key the desktop never sees is not among them.
std::set<ModifierKey> ownKeys(const AppSettings& s, TriggerTarget t) {
    return t == TriggerTarget::moveResize ? s.activeModifierKeys() : s.activeLayoutPickerModifierKeys();
}
// The mirror of ownKeys: for the move and resize trigger it gives the layout picker's keys.
// modifierChips needs both sets to tell when a click would make the triggers equal.
std::set<ModifierKey> otherKeys(const AppSettings& s, TriggerTarget t) {
    return t == TriggerTarget::moveResize ? s.activeLayoutPickerModifierKeys() : s.activeModifierKeys();
}

constexpr double kChipWidth = 24, kChipHeight = 22, kChipSpacing = 2, kChipTextPadding = 6, kChipFontSize = 11;

// A chip is as wide as its label needs ("Umschalt" on a German X11 desktop), never narrower than a symbol's.
double chipWidth(ModifierKey key) {
    if (key == ModifierKey::fn) return kChipWidth;  // the globe symbol
    // The measured width is rounded up and padded on both sides. A label of 30.2 pt gives 31 + 12
    // = 43; one of 8 pt gives 20 and is raised to 24.
    return std::max(kChipWidth, std::ceil(panel::measuredTextWidth(modifierKeyLabel(key), kChipFontSize,
                                                                   panel::themeWeightMedium)) +
                                    2 * kChipTextPadding);
}

// Keeps a reference to the services, which must outlive the row, and tolerates services without
// settings by showing the title alone.
class TriggerRowItem final : public RowItem {
public:
    TriggerRowItem(const SectionServices& services, TriggerTarget target) : services_(services), target_(target) {}
    double height(const RowContext&) const override { return panel::kRowHeight; }

    // The chips' frames, in their order, ending at the row's trailing padding.
    static std::vector<Rect> chipFrames(const Rect& row, const std::vector<ModifierChip>& chips) {
        std::vector<double> widths;
        // Each chip adds its width and one spacing, so the sum starts one spacing short. Three
        // chips of 24 give -2 + 3 * 26 = 76, which is three widths and two gaps. Without chips it
        // stays 0.
        double total = chips.empty() ? 0 : -kChipSpacing;
        for (const ModifierChip& c : chips) {
            widths.push_back(chipWidth(c.key));
            total += widths.back() + kChipSpacing;
        }
        std::vector<Rect> frames;
        double x = row.maxX() - panel::kRowPadding - total;
        for (double w : widths) {
            frames.push_back(Rect(x, row.midY() - kChipHeight / 2, w, kChipHeight));
            x += w + kChipSpacing;
        }
        return frames;
    }

    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        panel::ThemeRowSpec s;
        s.title = ctx.localize ? ctx.localize("Trigger") : "Trigger";
        s.icon = target_ == TriggerTarget::moveResize ? "command" : "hand.draw";
        panel::drawThemeRow(out, frame, s, ctx.env, false, opacity);
        if (!services_.settings) return;
        const std::vector<ModifierChip> chips = triggerChips(*services_.settings, target_);
        const std::vector<Rect> frames = chipFrames(frame, chips);
        for (size_t i = 0; i < chips.size(); ++i) {
            const ModifierKey key = chips[i].key;
            const Rect& chip = frames[i];
            // The chip's own opacity multiplies the row's, so a faded chip fades further along
            // with a row that is being revealed.
            const double o = opacity * chips[i].opacity();
            const bool dark = ctx.env.dark();
            const bool selected = chips[i].isSelected;
            out.push_back(panel::fillCommand(
                chip, 6, selected ? panel::themeAccent : paletteColor(PaletteRole::raisedFill, ctx.env.scheme), o));
            if (!selected) {
                DrawCommand ring;
                ring.kind = DrawCommand::Kind::strokeRoundedRect;
                // Half a point in on each side, so that the 1 pt line falls inside the chip's edge
                // and is not drawn across it.
                ring.rect = Rect(chip.minX() + 0.5, chip.minY() + 0.5, chip.width() - 1, chip.height() - 1);
                ring.radius = 6;
                ring.lineWidth = 1;
                ring.color = panel::separatorColor(ctx.env.scheme).faded((dark ? 0.8 : 0.72) * o).toColor();
                out.push_back(ring);
            }
            const panel::ThemeColor fg = selected ? paletteColor(PaletteRole::onAccent, ctx.env.scheme)
                                                  : panel::secondaryLabelColor(ctx.env.scheme);
            if (key == ModifierKey::fn) {
                // The globe is centred in the chip as a 12 pt square; every other key is written
                // as centred text.
                out.push_back(panel::symbolCommand(Rect(chip.midX() - 6, chip.midY() - 6, 12, 12), "globe", 11, fg, o));
            } else {
                auto c = panel::textCommand(chip, modifierSymbol(key), kChipFontSize, panel::themeWeightMedium, fg, o);
                c.alignment = DrawCommand::Alignment::center;
                out.push_back(std::move(c));
            }
        }
    }

    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext& ctx,
                         int parent) const override {
        PanelElement row;
        row.role = "group";
        row.name = ctx.localize ? ctx.localize("Trigger") : "Trigger";
        row.value = services_.settings ? modifierSummary(ownKeys(*services_.settings, target_)) : std::string();
        row.frame = frame;
        row.parent = parent;
        // Taken before the group is pushed, so it is the group's place in the list. The title and
        // each chip name it as their parent.
        const int index = static_cast<int>(out.size());
        // Copied now because the row is moved into the list on the next line and its name is
        // needed again for the title.
        const std::string title = row.name;
        out.push_back(std::move(row));
        // Without settings the group stands alone, with an empty value and no children.
        if (!services_.settings) return;
        AppSettings* settings = services_.settings;
        const TriggerTarget target = target_;
        const std::vector<ModifierChip> chips = triggerChips(*settings, target);
        const std::vector<Rect> frames = chipFrames(frame, chips);
        // The title drawn before the chips, a text of the line as a reader's review meets it there: a group's
        // name is said as the focus enters it, never read as a line's text.
        PanelElement label;
        label.role = "text";
        label.name = title;
        const double titleX = frame.minX() + panel::kThemeRowTitleInset;
        // The title's frame ends a gap before the first chip, or at the row's padding when there
        // are no chips. In a narrow row the width stops at 0 instead of going negative.
        const double chipsX = frames.empty() ? frame.maxX() - panel::kRowPadding : frames.front().minX();
        label.frame =
            Rect(titleX, frame.minY(), std::max(0.0, chipsX - panel::kThemeRowTitleGap - titleX), frame.height());
        label.parent = index;
        out.push_back(std::move(label));
        const SectionServices& services = services_;
        const auto text = [&services](std::string_view key, std::string_view english) {
            return services.text(key, english);
        };
        for (size_t i = 0; i < chips.size(); ++i) {
            const ModifierKey key = chips[i].key;
            PanelElement chip;
            chip.role = "switch";
            chip.name = modifierKeyWord(key);
            chip.checked = chips[i].isSelected;
            // A press that changes nothing is told why, as the tour's chips tell it. Drawn faded, the chip takes
            // no click at all, and its tooltip says why too.
            chip.refusal = chips[i].refusal(text);
            // isEnabled and the refusal are separate: a chip can be enabled and still carry a
            // refusal, and only a disabled one repeats it as its tooltip.
            if (!chips[i].isEnabled()) {
                chip.enabled = false;
                chip.help = chip.refusal;
            }
            chip.frame = frames[i];
            chip.parent = index;
            // The press runs after this call has returned, so it takes copies of the callback, the
            // target and the key and does not touch the context or this row.
            auto changed = ctx.changed;
            chip.press = [settings, target, key, changed] {
                if (target == TriggerTarget::moveResize) settings->toggleModifierKey(key);
                else settings->toggleLayoutPickerModifierKey(key);
                if (changed) changed();
            };
            out.push_back(std::move(chip));
        }
    }

private:
    const SectionServices& services_;
    TriggerTarget target_;
};

}  // namespace

std::vector<ModifierChip> triggerChips(const AppSettings& settings, TriggerTarget target) {
    return modifierChips(ownKeys(settings, target), otherKeys(settings, target));
}

std::string modifierSymbol(ModifierKey key) { return modifierKeyLabel(key); }

std::string modifierSummary(const std::set<ModifierKey>& keys) { return modifierKeysText(keys); }

std::unique_ptr<RowItem> makeTriggerRow(const SectionServices& services, TriggerTarget target) {
    return std::make_unique<TriggerRowItem>(services, target);
}

std::unique_ptr<RowItem> makeTrackpadTriggerRow(const SectionServices& services, std::string title,
                                                std::function<bool()> isOn, std::function<void(bool)> setOn,
                                                std::function<TrackpadTriggerMode()> mode,
                                                std::function<void(TrackpadTriggerMode)> setMode) {
    // Read when the section is built: a trackpad that comes or goes shows at the next opening.
    if (!services.trackpadAvailable || !services.trackpadAvailable()) {
        // Without a trackpad the row has no action and is dimmed, and its caption says why. None
        // of the four closures is called or kept.
        ActionRowOptions dimmed;
        dimmed.dimmed = true;
        dimmed.caption = services.text("No Trackpad", "No Trackpad");
        return makeActionRow(RowBase{std::move(title), "hand.tap"}, nullptr, dimmed);
    }
    const SectionServices* s = &services;
    // The value shows the mode's name only while the trigger is on. The menu's contents come from
    // a closure, so they are put together when it is asked for.
    return makeMenuTreeRow(
        RowBase{std::move(title), "hand.tap"},
        [s, isOn, mode] { return isOn() ? localizedName(mode()) : s->text("common.off", "Off"); },
        [s, setOn, setMode] {
            std::vector<MenuNode> menu;
            // Off only clears the switch and leaves the stored mode alone.
            menu.push_back(MenuNode::item(s->text("common.off", "Off"), [setOn] { setOn(false); }));
            menu.push_back(MenuNode::separator());
            for (TrackpadTriggerMode m : kAllTrackpadTriggerModes)
                menu.push_back(MenuNode::item(localizedName(m), [setOn, setMode, m] {
                    // The mode is set before the trigger is switched on, so the trigger is not on
                    // for a moment with the mode chosen earlier.
                    setMode(m);
                    setOn(true);
                }));
            return menu;
        });
}

}  // namespace qv::sections
