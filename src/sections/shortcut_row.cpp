/*
 * Shows keyboard shortcuts in rows and lets the user record new ones. A shared recording state
 * names the one binding being recorded; each row's slot listens to it and creates or drops its
 * recorder to match. A press on a chip only sets that state, the notification brings the recorder
 * up, and the recorder's completion clears the state again. Rows lay themselves out into named
 * parts, and both drawing and accessibility read those parts, so layout has to come first. Actions
 * with adjustable sizes also carry a panel of sliders that a chevron opens.
 */
#include "sections/shortcut_row.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "panel/row_drawing.h"
#include "panel/panel_view.h"
#include "panel/panel_theme.h"
#include "settings/app_settings.h"

namespace qv::sections {

// ------------------------------------------------------------------------------------ recording state

void RecordingState::setAction(std::optional<ShortcutAction> action) {
    // An action and an identified layout or workspace are never held together: setting one drops
    // the other. So this returns early only if no id is held; setAction(nullopt) still ends a
    // layout's recording.
    if (action_ == action && !id_) return;
    id_.reset();
    action_ = action;
    notify();
}

void RecordingState::setIdentified(bool isLayout, std::optional<Uuid> id) {
    const Kind kind = isLayout ? Kind::layout : Kind::workspace;
    // With no id the kind does not matter: setLayout(nullopt) while nothing records returns
    // quietly, even if the last kind was workspace. With an action recording it goes on, and ends
    // that.
    if (id_ == id && (kind_ == kind || !id) && !action_) return;
    action_.reset();
    kind_ = kind;
    id_ = id;
    notify();
}

void RecordingState::setLayout(std::optional<Uuid> layout) { setIdentified(true, layout); }
void RecordingState::setWorkspace(std::optional<Uuid> workspace) { setIdentified(false, workspace); }

bool RecordingState::isRecording(const ShortcutRecorder::Target& target) const {
    // Only what belongs to the target's kind is compared, so an action's target is not matched by
    // a recording layout.
    switch (target.kind) {
        case ShortcutRecorder::Target::Kind::customLayout: return layout() == target.id;
        case ShortcutRecorder::Target::Kind::workspace: return workspace() == target.id;
        case ShortcutRecorder::Target::Kind::action: return action_ == target.action;
    }
    return false;
}

void RecordingState::clear() {
    // Clearing an idle state tells nobody, so it can be called freely. Otherwise both fields are
    // empty before the listeners run, and they see the final state.
    if (!action_ && !id_) return;
    action_.reset();
    id_.reset();
    notify();
}

uint64_t RecordingState::subscribe(std::function<void()> listener) {
    // Tokens count upwards and are not reused, so an old token cannot remove a later listener.
    const uint64_t token = next_++;
    listeners_[token] = std::move(listener);
    return token;
}

void RecordingState::unsubscribe(uint64_t token) { listeners_.erase(token); }

void RecordingState::notify() {
    // A listener may drop other listeners (a recorder's row goes away): walk the tokens, not the map.
    std::vector<uint64_t> tokens;
    // A listener added during the walk has no token in this list and is first called at the next
    // change.
    for (const auto& [token, _] : listeners_) tokens.push_back(token);
    for (uint64_t token : tokens) {
        const auto it = listeners_.find(token);
        if (it == listeners_.end()) continue;
        // Called through a copy: a listener that unsubscribes itself would otherwise destroy the
        // function while it runs.
        const auto listener = it->second;
        listener();
    }
}

// ------------------------------------------------------------------------------------- recorder slot

RecorderSlot::RecorderSlot(const SectionServices& services, ShortcutRecorder::Target target, RecordingStateRef state,
                           SectionHostRef host)
    : services_(services), target_(target), state_(std::move(state)), host_(std::move(host)) {
    // The listener holds `this`, so the destructor has to unsubscribe it. The sync that follows
    // covers a slot built while its binding is already recording, as when a list's rows are
    // rebuilt: no notification would come for that.
    token_ = state_->subscribe([this] { sync(); });
    sync();
}

RecorderSlot::~RecorderSlot() {
    // Unsubscribed before the recorder goes, so that a state change during its destruction no
    // longer reaches this slot.
    state_->unsubscribe(token_);
    recorder_.reset();
}

bool RecorderSlot::isRecording() const { return state_->isRecording(target_); }

void RecorderSlot::start() {
    // Creates no recorder itself: setting the state notifies the slots, and this one's sync builds
    // the recorder while that of the binding recorded before drops its own. Starting a binding
    // that already records changes nothing.
    switch (target_.kind) {
        case ShortcutRecorder::Target::Kind::customLayout: state_->setLayout(target_.id); break;
        case ShortcutRecorder::Target::Kind::workspace: state_->setWorkspace(target_.id); break;
        case ShortcutRecorder::Target::Kind::action: state_->setAction(target_.action); break;
    }
}

void RecorderSlot::sync() {
    const bool recording = isRecording();
    // Each state change reaches every subscribed slot. A recorder exists exactly while its binding
    // records, so slots that are not concerned stop here and cause no new layout.
    if (recording == static_cast<bool>(recorder_)) return;
    if (recording) {
        // A new recording ends the note about the last cancelled one, together with its timer,
        // which would otherwise fire in the middle of the recording.
        if (cancelNotice_) cancelNotice_->cancel();
        cancelNotice_.reset();
        RecordingStateRef state = state_;
        const ShortcutRecorder::Target target = target_;
        // The order inside the completion matters. Clearing the state leads back to sync, which
        // drops the recorder, so whether it stored anything has to be asked first. The check of
        // the target keeps a late completion from ending a recording that has since moved to
        // another binding.
        recorder_ = std::make_unique<ShortcutRecorder>(services_.recorder, target_, [this, state, target] {
            if (recorder_ && !recorder_->hasStored()) noteCancelled();
            // The completion ends only this binding's recording.
            if (state->isRecording(target)) state->clear();
        });
        SectionHostRef host = host_;
        recorder_->onChange = [host] {
            if (host) host->changed();
        };
        // Called last, with recorder_ and its onChange already set, so that a change it reports
        // from here on reaches the host.
        recorder_->appear();
    } else {
        // The note of a cancelled recording is left alone here: the completion sets it just before
        // the state change that leads to this branch.
        recorder_.reset();
    }
    // Told both when the recorder comes and when it goes, because chip and pill differ in size and
    // the row must be laid out again.
    if (host_) host_->changed();
}

void RecorderSlot::noteCancelled() {
    RunLoop* loop = services_.recorder.runLoop;
    // Without a run loop no note is made, since nothing could take it down again.
    if (!loop) return;
    if (cancelNotice_) cancelNotice_->cancel();
    SectionHostRef host = host_;
    // As long as the recorder's own notices show: time for the chip to take the keyboard back and be heard.
    cancelNotice_ = lifetime_.postAfter(*loop, kRecorderNoticeSeconds, [this, host] {
        // Emptied before the host is told, so that the rows refreshed by the change no longer find
        // the note.
        cancelNotice_.reset();
        if (host) host->changed();
    });
}

// --------------------------------------------------------------------------------------- menus, texts

std::vector<MenuNode> shortcutContextMenu(const SectionServices& services, std::optional<ShortcutAction> action) {
    std::vector<MenuNode> menu;
    // Clearing is offered while a shortcut is set, restoring while the default exists and differs
    // from what is set. With the default in place the menu has Clear alone, after clearing it has
    // Restore alone, and with another combination it has both. Without an action or settings it is
    // empty.
    if (!action || !services.settings) return menu;
    AppSettings* settings = services.settings;
    const ShortcutAction a = *action;
    const auto& map = settings->keyboardShortcuts();
    const auto current = map.find(a);
    const auto& defaults = AppSettings::defaultKeyboardShortcuts();
    const auto fallback = defaults.find(a);
    if (current != map.end())
        menu.push_back(MenuNode::item(services.text("shortcut.clear", "Clear Shortcut"),
                                      [settings, a] { settings->setKeyboardShortcut(a, std::nullopt); }));
    if (fallback != defaults.end() && (current == map.end() || current->second != fallback->second)) {
        // Copied out of the map, because the menu's action runs later, when the iterator may no
        // longer be valid.
        const KeyCombo combo = fallback->second;
        menu.push_back(MenuNode::item(services.text("shortcut.restoreDefault", "Restore Default"),
                                      [settings, a, combo] { settings->setKeyboardShortcut(a, combo); }));
    }
    return menu;
}

bool hasShortcutMenuItems(const AppSettings& settings, std::optional<ShortcutAction> action) {
    if (!action) return false;
    // Agrees with the menu above without building it: a set shortcut gives Clear, and an unset one
    // with a default gives Restore. Only an action with neither has no items.
    return settings.keyboardShortcuts().count(*action) || AppSettings::defaultKeyboardShortcuts().count(*action);
}

bool isReservedCombination(const SectionServices& services, const std::optional<KeyCombo>& combo) {
    // No shortcut, or no `refused` callback to ask, counts as not reserved.
    return combo && services.recorder.refused && services.recorder.refused(*combo);
}

std::string reservedLabel(const SectionServices& services) { return services.text("Reserved", "Reserved"); }

std::string reservedHint(const SectionServices& services) {
    return reservedCombinationHint(
        services.recorder.systemHoldsStandardCommands,
        [&services](std::string_view key, std::string_view english) { return services.text(key, english); });
}

std::string shortcutChipText(const std::optional<KeyCombo>& combo, bool hovered) {
    // Layout and drawing both take the chip's text from here with the same hover state, so that
    // the chip is as wide as what is drawn in it.
    if (combo) return combo->displayString();
    return hovered ? "＋" : "–";
}

std::string shortcutChipValue(const SectionServices& services, const std::optional<KeyCombo>& combo) {
    // An unset shortcut is put in words here, where the drawn chip shows only a dash or a plus
    // sign.
    return combo ? combo->displayString() : services.text("shortcut.none", "No shortcut");
}

std::string recordedChipValue(const SectionServices& services, const std::string& value, const RecorderSlot& slot) {
    // The note goes in front so that it is heard first: "Recording cancelled. No shortcut".
    if (!slot.wasCancelled()) return value;
    const std::string cancelled = services.text("shortcut.recordingCancelled", "Recording cancelled");
    return value.empty() ? cancelled : cancelled + ". " + value;
}

std::string sizePercentLabel(const std::string& letter, double fraction) {
    const double percent = fraction * 100;
    // Converting a double outside the range of long long is undefined, and that range ends near
    // 9.22e18, so such values, infinities and NaN show a dash instead. Others lose their fraction
    // without rounding: 0.956 gives 95.6 and shows as "W: 95%".
    if (!std::isfinite(percent) || std::fabs(percent) >= 9.0e18) return letter + ": –%";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(percent));
    return letter + ": " + buffer + "%";
}

std::vector<SizeSetting> sizeSettings(ShortcutAction action) {
    constexpr auto almost = AppSettings::kAlmostMaximizeRange;
    constexpr auto custom = AppSettings::kCustomResizeRange;
    // Each entry carries its range, its step of 0.05 (five points on the label) and its accessors,
    // so the sliders need not know which action they serve. The letter is also used to tell width
    // from height.
    if (action == ShortcutAction::almostMaximize)
        return {
            {"W", almost.lower, almost.upper, 0.05, [](const AppSettings& s) { return s.almostMaximizeWidthPercent(); },
             [](AppSettings& s, double v) { s.setAlmostMaximizeWidthPercent(v); }},
            {"H", almost.lower, almost.upper, 0.05,
             [](const AppSettings& s) { return s.almostMaximizeHeightPercent(); },
             [](AppSettings& s, double v) { s.setAlmostMaximizeHeightPercent(v); }}};
    if (action == ShortcutAction::customResize)
        return {
            {"W", custom.lower, custom.upper, 0.05, [](const AppSettings& s) { return s.customResizeWidthPercent(); },
             [](AppSettings& s, double v) { s.setCustomResizeWidthPercent(v); }},
            {"H", custom.lower, custom.upper, 0.05, [](const AppSettings& s) { return s.customResizeHeightPercent(); },
             [](AppSettings& s, double v) { s.setCustomResizeHeightPercent(v); }}};
    // An empty list tells the row to build no size panel and no chevron.
    return {};
}

void runQuickAction(const SectionServices& services, ShortcutAction action) {
    // The row only posts the request and learns nothing of its outcome; without a notification
    // center the click does nothing.
    if (services.notifications)
        services.notifications->post(kExecuteQuickActionNotification, notice::Action{rawValue(action)});
}

// ------------------------------------------------------------------------------------------ drawing

namespace {

using panel::ThemeColor;
using qv::DisplayList;

// Chips and pills are set in the medium weight.
double textWidth(const std::string& text, double size) {
    return panel::measuredTextWidth(text, size, panel::themeWeightMedium);
}

}  // namespace

// Six points of room on either side of the text and a fixed height of 17: a text 30 wide gives a
// chip of 42 by 17.
Size shortcutChipSize(const std::string& text) { return Size{textWidth(text, 10) + 12, 10 + 4 + 3}; }

Size recorderPillSize(const ShortcutRecorder& recorder) {
    double width = textWidth(recorder.pillText(), 11);
    // Sized for the widest of the texts the recorder wants room for, not only the current one, so
    // the pill keeps its width as it switches between them.
    for (const std::string& text : recorder.pillRoomTexts()) width = std::max(width, textWidth(text, 11));
    return Size{width + 16, 11 + 8 + 2};
}

void drawShortcutChip(DisplayList& out, const Rect& chip, const std::string& text, bool filled, const RowContext& ctx,
                      double opacity, bool reserved) {
    // Reserved wins over filled. A chip that is neither gets no background, only its text in the
    // secondary colour.
    if (reserved)
        out.push_back(
            panel::fillCommand(chip, 5, paletteColor(PaletteRole::systemRed, kLightScheme).withOpacity(0.65), opacity));
    else if (filled)
        out.push_back(panel::fillCommand(chip, 5, panel::separatorColor(ctx.env.scheme).faded(0.35), opacity));
    const ThemeColor ink = reserved ? paletteColor(PaletteRole::onAccent, ctx.env.scheme)
                           : filled ? panel::labelColor(ctx.env.scheme)
                                    : panel::secondaryLabelColor(ctx.env.scheme);
    auto c = panel::textCommand(chip, text, 10, panel::themeWeightMedium, ink, opacity);
    c.alignment = DrawCommand::Alignment::center;
    out.push_back(std::move(c));
}

void drawRecorderPill(DisplayList& out, const Rect& pill, const ShortcutRecorder& recorder, const RowContext& ctx,
                      double opacity) {
    ThemeColor fill;
    // Both refusals share the red of a reserved chip, so a combination looks the same while it is
    // refused and when it is shown as reserved later.
    switch (recorder.mode().kind) {
        case RecorderPillMode::Kind::listening:
            fill = ctx.env.dark() ? ThemeColor{0.65, 0.70, 0.80, 1} : ThemeColor{0.50, 0.57, 0.74, 1};
            break;
        case RecorderPillMode::Kind::inUse:
        case RecorderPillMode::Kind::reserved:
            fill = paletteColor(PaletteRole::systemRed, kLightScheme).withOpacity(0.65);
            break;
        case RecorderPillMode::Kind::systemNotice: fill = ThemeColor{1.0, 0.58, 0.0, 0.9}; break;
    }
    out.push_back(panel::fillCommand(pill, 5, fill, opacity));
    auto c = panel::textCommand(pill, recorder.pillText(), 11, panel::themeWeightMedium,
                                paletteColor(PaletteRole::onAccent, ctx.env.scheme), opacity);
    c.alignment = DrawCommand::Alignment::center;
    out.push_back(std::move(c));
}

PanelElement recorderPillElement(ShortcutRecorder& recorder, const Rect& frame, int parent, const RowContext& ctx,
                                 std::string context) {
    PanelElement e;
    e.role = "button";
    e.name = ctx.localize ? ctx.localize("Shortcut Recorder") : "Shortcut Recorder";
    e.value = recorder.pillText();
    // The reason is joined to the value, so it is read together with the pill's text.
    if (const std::string tip = recorder.pillTooltip(); !tip.empty()) e.value = recorder.pillText() + " — " + tip;
    // The recorder takes every key while it shows, as a field being edited does: it has the keyboard, so a
    // screen reader hears it arrive there, and what it shows ("Type keys").
    e.focused = true;
    // A refused combination ("In use" and who uses it, "Reserved" and why) is news the pill's new text alone
    // would not carry to a reader, whose desktop bridge sends no new name or description: each refusal makes
    // the recorder an element of its own, which the keyboard is heard arriving at with the refusal in its
    // description. Listening again after it stays the same element, so the refusal is not cut short.
    e.key = "recorder:" + context + "#" + std::to_string(recorder.refusals());
    // Moved only now, after the key has been built from it.
    e.context = std::move(context);
    e.frame = frame;
    e.parent = parent;
    // The press holds a bare pointer, so the element must not be used once the recorder is gone.
    // The slot reports a change to its host whenever it drops the recorder.
    ShortcutRecorder* r = &recorder;
    e.press = [r] { r->tap(); };
    return e;
}

// -------------------------------------------------------------------------------------------- the row

namespace {

// The size panel of a sized action: one line of two labelled sliders, width then height.
class SizeControlsItem final : public RowItem {
public:
    static constexpr double kSide = 34, kSpacing = 12, kLabelHeight = 12, kLabelGap = 2, kSliderHeight = 16,
                            kBottom = 8;
    static constexpr double kKnob = panel::kSliderKnob;

    // `owner`: the identity of the action the sizes belong to, which its sliders' identities start with.
    SizeControlsItem(AppSettings* settings, std::vector<SizeSetting> sizes, std::string owner)
        : settings_(settings), sizes_(std::move(sizes)), owner_(std::move(owner)) {}

    // 12 + 2 + 16 + 8 = 38, whatever the width or the number of controls.
    double height(const RowContext&) const override { return kLabelHeight + kLabelGap + kSliderHeight + kBottom; }

    // The frame of control `i` (its label over its slider).
    Rect controlFrame(const Rect& frame, size_t i) const {
        const double n = static_cast<double>(sizes_.size());
        // Controls share what the side margins and gaps leave. Two in a frame 300 wide get (300 -
        // 68 - 12) / 2 = 110 each, starting at 34 and 156. A frame too narrow gives width 0, not a
        // negative one. The division needs `sizes_` not to be empty, which the row checks before
        // it builds this item.
        const double w = std::max(0.0, (frame.width() - 2 * kSide - (n - 1) * kSpacing) / n);
        return Rect(frame.minX() + kSide + static_cast<double>(i) * (w + kSpacing), frame.minY(), w,
                    kLabelHeight + kLabelGap + kSliderHeight);
    }
    Rect sliderFrame(const Rect& control) const {
        return Rect(control.minX(), control.minY() + kLabelHeight + kLabelGap, control.width(), kSliderHeight);
    }
    // Without settings a control stands at the lower end of its range.
    double value(size_t i) const { return settings_ ? sizes_[i].get(*settings_) : sizes_[i].lower; }
    double fraction(size_t i) const {
        const SizeSetting& s = sizes_[i];
        // A stored value outside the range puts the knob at the nearer end, and a range without
        // extent gives 0 instead of a division by zero. In a range from 0.5 to 1, the value 0.75
        // gives 0.5.
        return s.upper > s.lower ? std::clamp((value(i) - s.lower) / (s.upper - s.lower), 0.0, 1.0) : 0.0;
    }

    void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const override {
        const ThemeColor secondary = panel::secondaryLabelColor(ctx.env.scheme);
        for (size_t i = 0; i < sizes_.size(); ++i) {
            const Rect control = controlFrame(frame, i);
            out.push_back(panel::textCommand(Rect(control.minX(), control.minY(), control.width(), kLabelHeight),
                                             sizePercentLabel(sizes_[i].letter, value(i)), 10,
                                             panel::themeWeightRegular, secondary, opacity));
            const Rect slider = sliderFrame(control);
            // The knob's centre travels between points half a knob inside each end, so the knob
            // never sticks out of the slider's frame.
            panel::drawSlider(out, slider.minX() + kKnob / 2, slider.maxX() - kKnob / 2, slider.midY(), fraction(i),
                              ctx.env, opacity);
        }
    }

    void collectElements(std::vector<PanelElement>& out, const Rect& frame, const RowContext& ctx,
                         int parent) const override {
        for (size_t i = 0; i < sizes_.size(); ++i) {
            const SizeSetting& size = sizes_[i];
            PanelElement e;
            e.role = "slider";
            // Both sized actions have a width and a height: the keyboard's focus tells them apart by this.
            e.key = "size:" + owner_ + ":" + size.letter;
            // Relies on the letters given by sizeSettings: "W" is the width and anything else is
            // taken as the height.
            const std::string title = size.letter == "W" ? "Width" : "Height";
            e.name = ctx.localize ? ctx.localize(title) : title;
            // The action's row, which both sized actions' sliders lie under.
            if (parent >= 0 && static_cast<size_t>(parent) < out.size())
                e.context = out[static_cast<size_t>(parent)].name;
            e.value = sizePercentLabel(size.letter, value(i));
            const Rect slider = sliderFrame(controlFrame(frame, i));
            e.frame = slider;
            e.parent = parent;
            // The callbacks copy this pointer and the size entry instead of holding the item, so
            // they do not depend on the item staying alive, only on the settings.
            AppSettings* settings = settings_;
            // Every movement writes the setting at once, the knob dragged or stepped by the keyboard.
            const panel::SliderTrack track{kKnob / 2, slider.width() - kKnob / 2, size.lower, size.upper, size.step,
                                           kKnob};
            // The track is measured from the slider's own left edge, while draw passes positions
            // in the panel. Both leave half a knob at each end, which keeps a drag in step with
            // the drawn knob.
            panel::attachSliderActions(
                e, track, [settings, size] { return settings ? size.get(*settings) : size.lower; },
                [settings, size](double v) {
                    if (settings) size.set(*settings, v);
                },
                ctx.changed, {}, {}, 100);
            out.push_back(std::move(e));
        }
    }

private:
    AppSettings* settings_;
    std::vector<SizeSetting> sizes_;
    std::string owner_;
};

class ShortcutActionRowItem final : public RowItem {
public:
    ShortcutActionRowItem(const SectionServices& services, ShortcutAction action, RecordingStateRef state,
                          SectionHostRef host)
        : services_(services), action_(action),
          slot_(services, ShortcutRecorder::Target::forAction(action), state, host) {
        auto sizes = sizeSettings(action);
        // The panel needs a run loop; without one a sized action is a plain row with no chevron.
        // The panel reads sizeOpen_ through `this`, so the row must stay at its address once
        // built.
        if (!sizes.empty() && services.runLoop) {
            RowItems controls;
            controls.push_back(
                std::make_unique<SizeControlsItem>(services.settings, std::move(sizes), rawValue(action)));
            sizePanel_ = panel::makeRevealGroup(
                *services.runLoop, [this] { return sizeOpen_; }, std::move(controls));
        }
    }

    double height(const RowContext& ctx) const override {
        // Runs the real layout at the panel's content width, so a title of two lines and the size
        // panel are counted just as they will be placed.
        return layout(ctx, Rect(0, 0, panel::PanelView::kContentWidth, 0)).frame.height();
    }
    void update(const RowContext& ctx) override {
        if (sizePanel_) sizePanel_->update(ctx);
    }
    // The row's line with its trailing pieces (the shortcut control, and before it the size chevron of a
    // sized action), and under it the size panel's node while it shows. The title takes what the pieces
    // leave; a title longer than that (a long language's beside a PC's key words) takes a second line and
    // the row grows to hold it.
    RowNode layout(const RowContext& ctx, const Rect& rect) const override {
        panel::noteLaidOut(*this);
        RowNode node;
        node.item = this;
        const double right = rect.maxX() - panel::kRowPadding;
        // The control is measured first, because the title gets only what is left of the line.
        // While recording it is the pill, otherwise the chip, whose text depends on hovering.
        const Size control = slot_.recorder() ? recorderPillSize(*slot_.recorder())
                                              : shortcutChipSize(shortcutChipText(combo(), ctx.isHovered(key())));
        const double titleX = rect.minX() + panel::kThemeRowTitleInset;
        // A sized action gives up 22 more points: 16 for the chevron and a gap of 6 beside the
        // control.
        const double titleWidth = right - control.width - (sizePanel_ ? 6 + 16 : 0) - panel::kThemeRowTitleGap - titleX;
        const panel::ThemeRowTitle title = measuredTitle(ctx, titleWidth);
        node.frame = Rect(rect.minX(), rect.minY(), rect.width(), title.rowHeight);
        node.parts.push_back({kTitle, Rect(titleX, rect.minY(), titleWidth, title.rowHeight)});
        // Centred on the title's height and not on the node's, so the control and chevron stay on
        // the row's line when the size panel opens below.
        const double midY = rect.minY() + title.rowHeight / 2;
        const Rect chip(right - control.width, midY - control.height / 2, control.width, control.height);
        node.parts.push_back({kControl, chip});
        if (sizePanel_) node.parts.push_back({kChevron, Rect(chip.minX() - 6 - 16, midY - 8, 16, 16)});
        if (sizePanel_) {
            node.children.push_back(
                sizePanel_->layout(ctx, Rect(rect.minX(), rect.minY() + title.rowHeight, rect.width(), 0)));
            // Whatever height the panel has at this moment is added, so the rows below follow it.
            node.frame.size.height += node.children.back().frame.height();
        }
        return node;
    }

    std::optional<KeyCombo> combo() const {
        if (!services_.settings) return std::nullopt;
        const auto& map = services_.settings->keyboardShortcuts();
        const auto it = map.find(action_);
        return it == map.end() ? std::nullopt : std::optional(it->second);
    }

    // Identifies the row for hovering as well as for accessibility. Layout and drawing have to ask
    // with the same key, or the chip's width and text would disagree.
    std::string key() const { return std::string("action:") + rawValue(action_); }

    // Left empty because drawing needs the parts that layout placed; drawNode does the work.
    void draw(DisplayList&, const Rect&, const RowContext&, double) const override {}
    void drawNode(DisplayList& out, const RowNode& node, const RowContext& ctx, double opacity) const override {
        // Layout adds the title and control parts to every node, so they are used without a test;
        // the chevron is there only with a size panel and has to be checked.
        const Rect title = *node.part(kTitle);
        const Rect row(node.frame.minX(), node.frame.minY(), node.frame.width(), title.height());
        const Rect control = *node.part(kControl);
        const Rect* chevron = node.part(kChevron);
        panel::ThemeRowSpec s;
        s.title = localizedName(action_);
        // Broken again at the width layout gave the title, so the lines drawn are those the row's
        // height was made for.
        s.titleLines = measuredTitle(ctx, title.width()).lines;
        s.icon = symbolName(action_);
        s.glyph = qv::glyph(action_);
        s.hasAction = true;
        // The title stops short of the trailing pieces.
        s.trailingReserve = row.maxX() - panel::kRowPadding - (chevron ? chevron->minX() : control.minX());
        // Drawn before the trailing pieces, which lie on top of the row's background.
        panel::drawThemeRow(out, row, s, ctx.env, ctx.isHovered(key()), opacity);
        if (ShortcutRecorder* r = slot_.recorder()) {
            drawRecorderPill(out, control, *r, ctx, opacity);
        } else {
            const auto c = combo();
            drawShortcutChip(out, control, shortcutChipText(c, ctx.isHovered(key())), c.has_value(), ctx, opacity,
                             isReservedCombination(services_, c));
        }
        if (chevron)
            out.push_back(panel::symbolCommand(*chevron, sizeOpen_ ? "chevron.down" : "chevron.right", 9,
                                               panel::secondaryLabelColor(ctx.env.scheme), opacity));
        panel::drawNodes(node.children, out, ctx, opacity);
    }

    void collectNode(std::vector<PanelElement>& out, const RowNode& node, const RowContext& ctx,
                     int parent) const override {
        // Only the row's line, not the size panel under it, whose sliders are elements of their
        // own.
        const Rect row(node.frame.minX(), node.frame.minY(), node.frame.width(), node.part(kTitle)->height());
        PanelElement e;
        e.key = key();
        e.role = "button";
        e.name = localizedName(action_);
        e.value = shortcutChipValue(services_, combo());
        // Another program holds it: the shortcut never reaches the program, and the row says so.
        if (isReservedCombination(services_, combo())) {
            e.value = *e.value + " — " + reservedLabel(services_);
            e.help = reservedHint(services_);
        }
        e.frame = row;
        e.parent = parent;
        // The press holds the services, the action and the change callback, but not the row, so it
        // does not depend on the row being alive.
        const SectionServices* services = &services_;
        const ShortcutAction action = action_;
        auto changed = ctx.changed;
        e.press = [services, action, changed] {
            runQuickAction(*services, action);
            if (changed) changed();
        };
        // Taken before the element is added: it is the position the row is about to get, and the
        // chevron, control, menu items and sliders name it as their parent.
        const int index = static_cast<int>(out.size());
        out.push_back(std::move(e));

        if (const Rect* chevronFrame = node.part(kChevron)) {
            PanelElement chevron;
            chevron.role = "button";
            chevron.name = ctx.localize ? ctx.localize("Size") : "Size";
            chevron.context = localizedName(action_);
            chevron.checked = sizeOpen_;
            chevron.frame = *chevronFrame;
            chevron.parent = index;
            // Collecting is const while a press has to flip sizeOpen_, hence the cast. The press
            // therefore works only as long as the row exists.
            auto* self = const_cast<ShortcutActionRowItem*>(this);
            chevron.press = [self, changed] {
                self->sizeOpen_ = !self->sizeOpen_;
                if (changed) changed();
            };
            out.push_back(std::move(chevron));
        }
        const Rect control = *node.part(kControl);
        // The same test as in layout and drawing, so the element matches what is shown in the
        // control's frame.
        if (ShortcutRecorder* r = slot_.recorder()) {
            out.push_back(recorderPillElement(*r, control, index, ctx, localizedName(action_)));
        } else {
            PanelElement chip;
            chip.role = "button";
            chip.name = ctx.localize ? ctx.localize("Record Shortcut") : "Record Shortcut";
            chip.context = localizedName(action_);
            chip.value = recordedChipValue(services_, shortcutChipValue(services_, combo()), slot_);
            chip.frame = control;
            chip.parent = index;
            // The press only starts the recording through the slot; the pill's element replaces
            // this one when the elements are next collected.
            RecorderSlot* slot = const_cast<RecorderSlot*>(&slot_);
            chip.press = [slot, changed] {
                slot->start();
                if (changed) changed();
            };
            out.push_back(std::move(chip));
        }
        appendMenuElements(out, shortcutContextMenu(services_, action_), index, ctx.changed);
        // Has to follow the row's own element, since the sliders read the action's name from the
        // element at their parent's index.
        panel::collectNodes(node.children, out, ctx, index);
    }

    // Only the size panel moves; a row without one is never animating.
    bool isAnimating(double now) const override { return sizePanel_ && sizePanel_->isAnimating(now); }

private:
    // Names under which layout files its frames; drawNode and collectNode find them again by
    // these.
    static inline const std::string kControl = "shortcut", kChevron = "size", kTitle = "title";

    // The title in a box `width` wide, measured in the row's font.
    panel::ThemeRowTitle measuredTitle(const RowContext& ctx, double width) const {
        // Layout and drawing both measure through here, with the same weight and language, so
        // their line breaks agree.
        return panel::themeRowTitle(localizedName(action_), width,
                                    panel::rowTitleStyle(panel::ThemeRowTier::standard, ctx.env.nestingDepth).weight,
                                    ctx.language);
    }

    // Held by reference, and the elements' presses keep its address, so the services must outlive
    // the row.
    const SectionServices& services_;
    ShortcutAction action_;
    RecorderSlot slot_;
    // Belongs to this row object alone and is not stored: a rebuilt row starts with its sizes
    // closed.
    bool sizeOpen_ = false;
    std::unique_ptr<RowItem> sizePanel_;
};

}  // namespace

std::unique_ptr<RowItem> makeShortcutActionRow(const SectionServices& services, ShortcutAction action,
                                               RecordingStateRef state, SectionHostRef host) {
    // Rows given the same state share one recording: starting it in one row ends it in the others.
    return std::make_unique<ShortcutActionRowItem>(services, action, std::move(state), std::move(host));
}

}  // namespace qv::sections
