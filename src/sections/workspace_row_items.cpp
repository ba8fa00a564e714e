/*
 * Lays out, paints and describes the rows of the workspace list: a main line per workspace with a
 * settings pane and an apps pane under it, and the small lines and fields they are made of.
 * Painting and element collection take their rectangles from shared geometry helpers, so a layout
 * change belongs in the helper. Items keep a workspace's id and look it up in the store on each
 * call, so each has to cope with one that is gone. Focus, renaming, hover over a row, open panes
 * and pending confirmations live in the shared WorkspacesSectionModel. A press changes the model
 * or the store first and then calls the context's changed callback.
 */
#include "sections/workspace_row_items.h"

#include <algorithm>
#include <cmath>

#include "panel/row_drawing.h"
#include "panel/panel_theme.h"
#include "platform/kit/app_icon_drawing.h"
#include "platform/kit/text_metrics.h"
#include "settings/settings_enums.h"
#include "workspaces/workspace_store.h"

namespace qv::sections {

namespace {

using panel::ThemeColor;
using workspaces::WorkspaceStore;

// The callback may be empty, and calling an empty std::function throws, so the callers here go
// through this check.
void notify(const std::function<void()>& changed) {
    if (changed) changed();
}

// A single-line text's width as the host sets it.
double textWidth(const std::string& s, double size, int weight) { return panel::measuredTextWidth(s, size, weight); }

// How many lines a text takes when broken to fit `width`, by the same rules the painter breaks it with.
int wrappedLineCount(const std::string& text, double size, int weight, double width, const std::string& language) {
    // Never less than one line, so that an empty text still takes up height.
    return std::max(
        1, static_cast<int>(textMetrics().breakLines(text, TextFont{size, weight, false}, width, language).size()));
}

// A text that wraps from the top of its box, broken where its layout counted the lines (by the interface
// language's rules).
void drawWrapped(DisplayList& out, const Rect& box, const std::string& text, double size, int weight,
                 const ThemeColor& color, double opacity, DrawCommand::Alignment alignment,
                 const std::string& language) {
    const auto lines = textMetrics().breakLines(text, TextFont{size, weight, false}, box.width(), language);
    // Text that was broken here is handed over as finished lines, so the painter cannot break it
    // elsewhere than the layout counted. Text that fits on one line goes out as a single command.
    if (lines.size() > 1) {
        drawTextLines(out, lines, box, size, weight, color, opacity, alignment, true);
        return;
    }
    auto c = panel::textCommand(box, text, size, weight, color, opacity);
    c.alignment = alignment;
    c.wraps = true;
    out.push_back(std::move(c));
}

PanelElement element(std::string role, std::string name, const Rect& frame, int parent) {
    PanelElement e;
    e.role = std::move(role);
    e.name = std::move(name);
    e.frame = frame;
    e.parent = parent;
    return e;
}

// Wraps an action so that the change is announced after it has run; a redraw that follows then
// reads the new state. With no action it still announces. Both callables are owned by the result,
// so it can outlive the row that made it.
std::function<void()> pressing(std::function<void()> action, std::function<void()> changed) {
    return [action = std::move(action), changed = std::move(changed)] {
        if (action) action();
        notify(changed);
    };
}

// ------------------------------------------------------------------------------------ inline buttons

constexpr double kButtonHeight = 11 + 4 + 4 + 2;

// The caption is centred, so the 16 pt make 8 on each side: a caption of 40 pt gives a button of
// 56.
double buttonWidth(const std::string& caption) { return textWidth(caption, 11, panel::themeWeightSemibold) + 16; }

void drawInlineButton(DisplayList& out, const Rect& r, const std::string& caption, bool prominent, bool destructive,
                      const RowContext& ctx, double opacity) {
    // A prominent button gets a fill and no outline, the others an outline and no fill. The
    // transparent one of the two is skipped below instead of being drawn invisibly.
    const InlineButtonLook look = inlineButtonLook(prominent, destructive, ctx.env.scheme);
    if (look.fill.opacity > 0) out.push_back(panel::fillCommand(r, 6, look.fill, opacity));
    auto t = panel::textCommand(r, caption, 11, panel::themeWeightSemibold, look.caption, opacity);
    t.alignment = DrawCommand::Alignment::center;
    out.push_back(std::move(t));
    if (look.outline.opacity > 0)
        out.push_back(strokeCommand(r.insetBy(0.5, 0.5), 6, look.outline.faded(opacity).toColor()));
}

// A line of buttons side by side, either centred or ending at an inset from the right edge.
class InlineButtonLine final : public RowItem {
public:
    InlineButtonLine(std::vector<InlineButtonSpec> buttons, double inset, bool centred)
        : buttons_(std::move(buttons)), inset_(inset), centred_(centred) {}
    // 4 pt above the buttons, where frames puts them, and 4 below.
    double height(const RowContext&) const override { return kButtonHeight + 8; }
    // Widths come from the localized titles, so they are measured anew for the context at hand.
    // The result has one rectangle per button, in the same order, and the callers index both lists
    // together.
    std::vector<Rect> frames(const Rect& f, const RowContext& ctx) const {
        std::vector<double> widths;
        double total = 0;
        for (const auto& b : buttons_) {
            widths.push_back(buttonWidth(localized(ctx, b.title)));
            total += widths.back();
        }
        // The empty case is handled apart because size() - 1 would wrap around on an unsigned
        // zero.
        total += 8 * static_cast<double>(buttons_.empty() ? 0 : buttons_.size() - 1);
        // Widths of 50 and 60 make a total of 118. In a row from 0 to 300 the centred line starts
        // at 150 - 59 = 91; the other, with an inset of 6, starts at 300 - 6 - 118 = 176.
        double x = centred_ ? f.midX() - total / 2 : f.maxX() - inset_ - total;
        std::vector<Rect> out;
        for (double w : widths) {
            out.emplace_back(x, f.minY() + 4, w, kButtonHeight);
            x += w + 8;
        }
        return out;
    }
    void draw(DisplayList& out, const Rect& f, const RowContext& ctx, double opacity) const override {
        const auto rects = frames(f, ctx);
        for (size_t i = 0; i < buttons_.size(); ++i)
            drawInlineButton(out, rects[i], localized(ctx, buttons_[i].title), buttons_[i].prominent,
                             buttons_[i].destructive, ctx, opacity);
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& f, const RowContext& ctx,
                         int parent) const override {
        const auto rects = frames(f, ctx);
        for (size_t i = 0; i < buttons_.size(); ++i) {
            PanelElement e = element("button", localized(ctx, buttons_[i].title), rects[i], parent);
            e.press = pressing(buttons_[i].action, ctx.changed);
            out.push_back(std::move(e));
        }
    }

private:
    std::vector<InlineButtonSpec> buttons_;
    double inset_;
    bool centred_;
};

// ----------------------------------------------------------------------------------------- name field

// The field's text is 10 pt medium; a click lands on the grapheme boundary nearest to it, in the text as
// it is drawn (moved left when the caret would leave the box).
constexpr double kFieldTextSize = 10;
// The same inset is used to draw the text, to compute its shift and to turn a click into a text
// position. If they differed, the caret would land beside the pointer.
constexpr double kFieldTextInset = 8;
const TextFont kFieldFont{kFieldTextSize, panel::themeWeightMedium, false};

// Here x counts from the box's left edge. A click at 50 with the text shifted by 20 lies 50 - 8 +
// 20 = 62 pt into the text.
size_t caretPositionAt(const TextField& editor, bool focused, double x, double boxWidth) {
    const TextField::Display d = editor.display();
    // Only a focused field draws its text shifted to keep the caret in view, so an unfocused one
    // is measured from the start of its text.
    const double shift = focused ? editedTextShift(d.text, d.caret, kFieldFont, boxWidth - 2 * kFieldTextInset) : 0;
    return textPositionAt(editor.text(), x - kFieldTextInset + shift, kFieldFont);
}

// The field's text, caret, selection and composition, as it draws them (while it has the keyboard) and tells
// them: a whole frame and an edit alone (fieldEditOf) take them from here.
FieldEdit editingOf(const TextField& editor) {
    const TextField::Display d = editor.display();
    FieldEdit e;
    // The offsets into the displayed text become code point indices here. The value's own caret
    // and anchor, further down, are passed on as the editor gives them.
    e.caret = codePointIndex(d.text, d.caret);
    e.selectionStart = codePointIndex(d.text, d.selectionStart);
    e.selectionEnd = codePointIndex(d.text, d.selectionEnd);
    e.markedStart = codePointIndex(d.text, d.compositionStart);
    e.markedEnd = codePointIndex(d.text, d.compositionEnd);
    // The drawn text is the one the composition marks refer to; the value is the editor's own
    // text. They are kept apart because the two carets count in different strings.
    e.drawnText = d.text;
    e.value = editor.text();
    e.valueCaret = editor.caret();
    e.valueAnchor = editor.anchor();
    return e;
}

// Fills a text field's element with its current editing state and its actions. The element's frame
// must be set beforehand, since the click and drag actions copy its width. Each action holds the
// model by shared pointer, changes it and then announces the change, so it does not depend on the
// row or the context still being there.
void fieldElementActions(PanelElement& e, const std::shared_ptr<WorkspacesSectionModel>& model, TextFieldID field,
                         const std::function<void()>& changed) {
    editingOf(model->editor(field)).tellInto(e);
    e.focused = model->focusedField() == field;
    e.select = [model, field, changed](size_t anchor, size_t caret) {
        model->selectInField(field, anchor, caret);
        notify(changed);
    };
    e.replaceText = [model, field, changed](size_t from, size_t to, const std::string& with) {
        model->replaceInField(field, from, to, with);
        notify(changed);
    };
    // A press without a point only moves the focus to the field; pressAt is the one that also
    // places the caret.
    e.press = [model, field, changed] {
        model->focus(field);
        notify(changed);
    };
    e.pressAt = [model, field, changed, width = e.frame.width()](Point p) {
        // Read before the click is passed on. The click belongs to the text as it was drawn until
        // then, and an unfocused field was drawn without a shift.
        const bool focused = model->focusedField() == field;
        model->clickInField(field, caretPositionAt(model->editor(field), focused, p.x, width));
        notify(changed);
    };
    // A drag is measured as in a focused field, with the shift. The shift is worked out for each
    // point, since the caret moves as the selection grows.
    e.dragTo = [model, field, changed, width = e.frame.width()](Point p) {
        model->dragInField(field, caretPositionAt(model->editor(field), true, p.x, width));
        notify(changed);
    };
    e.endEditing = [model, field, changed] {
        model->endEditing(field);
        notify(changed);
    };
    // Takes the focus before the text is set, while typing, keys and the input method go to the
    // model without that step.
    e.setText = [model, field, changed](const std::string& text) {
        model->focus(field);
        model->setFieldText(field, text);
        notify(changed);
    };
    e.typeText = [model, field, changed](const std::string& text) {
        model->typeIntoField(field, text);
        notify(changed);
    };
    e.sendKey = [model, field, changed](uint16_t keyCode, uint64_t flags) {
        std::string characters;
        // Key code 49 is sent with a space as its characters, every other key with an empty
        // string, which leaves the key code and the flags to say what was pressed.
        if (keyCode == 49) characters = " ";
        model->sendKeyToField(field, keyCode, flags, characters);
        notify(changed);
    };
    e.inputMethod = [model, field, changed](const std::string& commit, const std::string& preedit, size_t caret) {
        model->inputMethodToField(field, commit, preedit, caret);
        notify(changed);
    };
}

// The field's box, its text and, while it has the focus, the caret, the selection and what an input
// method is composing.
void drawFieldBox(DisplayList& out, const Rect& box, const TextField& editor, bool focused, const RowContext& ctx,
                  double opacity) {
    const bool dark = ctx.env.dark();
    // The corners are round up to a radius of 14 and never beyond half the height: a name field 28
    // pt tall gets 14, the rename box of 20 gets 10. The outline below uses the same rule so that
    // it follows the fill.
    out.push_back(panel::fillCommand(box, std::min(14.0, box.height() / 2),
                                     paletteColor(PaletteRole::raisedFill, ctx.env.scheme), opacity));
    out.push_back(strokeCommand(box.insetBy(0.5, 0.5), std::min(14.0, box.height() / 2),
                                panel::separatorColor(ctx.env.scheme).faded((dark ? 0.8 : 0.72) * opacity).toColor()));
    // Inset on both sides by the amount caretPositionAt subtracts again.
    const Rect inner(box.minX() + kFieldTextInset, box.minY(), box.width() - 2 * kFieldTextInset, box.height());
    const FieldEdit editing = editingOf(editor);
    if (editing.drawnText.empty()) {
        // The placeholder shows whenever the field is empty, with the caret at its start.
        out.push_back(panel::textCommand(inner, localized(ctx, "Name"), kFieldTextSize, panel::themeWeightMedium,
                                         panel::secondaryLabelColor(ctx.env.scheme).faded(0.6), opacity));
    }
    // Pushed even when the text is empty, because this command also carries the caret of a
    // focused, empty field.
    auto text = panel::textCommand(inner, editing.drawnText, kFieldTextSize, panel::themeWeightMedium,
                                   panel::labelColor(ctx.env.scheme), opacity);
    if (focused) {
        // Caret, selection and composition go into the command only while the field has the
        // keyboard; otherwise it stays plain text.
        editing.drawInto(text);
        text.selectionColor = panel::themeAccent.withOpacity(dark ? 0.45 : 0.3).faded(opacity).toColor();
    }
    out.push_back(std::move(text));
}

// A rounded name field on a line of its own, bound to one of the model's editors. The text and the
// caret are in the model, so rebuilding the row loses neither.
class NameField final : public RowItem {
public:
    NameField(std::shared_ptr<WorkspacesSectionModel> model, TextFieldID field, std::string name, double inset)
        : model_(std::move(model)), field_(field), name_(std::move(name)), inset_(inset) {}
    // The box of 28 pt with 4 above and 4 below it.
    double height(const RowContext&) const override { return 16 + 12 + 8; }
    Rect box(const Rect& f) const { return Rect(f.minX() + inset_, f.minY() + 4, f.width() - 2 * inset_, 28); }
    void draw(DisplayList& out, const Rect& f, const RowContext& ctx, double opacity) const override {
        drawFieldBox(out, box(f), model_->editor(field_), model_->focusedField() == field_, ctx, opacity);
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& f, const RowContext& ctx,
                         int parent) const override {
        PanelElement e = element("textField", localized(ctx, name_), box(f), parent);
        fieldElementActions(e, model_, field_, ctx.changed);
        out.push_back(std::move(e));
    }

private:
    std::shared_ptr<WorkspacesSectionModel> model_;
    TextFieldID field_;
    std::string name_;
    double inset_;
};

// ---------------------------------------------------------------------------------------- hot-key line

class HotkeyLine final : public RowItem {
public:
    // The recorder slot is bound to this workspace and uses the model's recording state, so the
    // line follows a recording that is kept outside the row.
    HotkeyLine(const SectionServices& services, std::shared_ptr<WorkspacesSectionModel> model, const Uuid& id,
               SectionHostRef host)
        : services_(services), model_(std::move(model)), id_(id),
          slot_(services, ShortcutRecorder::Target::forWorkspace(id), model_->recording(), std::move(host)) {}
    double height(const RowContext&) const override { return 28; }

    struct Geometry {
        Rect box;  // the chip, or the recorder's pill while it records
        std::optional<Rect> clear;
    };
    // Works out one of three shapes from the right edge inward: the recorder's pill, a chip with
    // its clear button, or a small mark when no hot key is set. It needs the combination passed in
    // because the line does not store the workspace.
    Geometry geometry(const Rect& f, const std::optional<KeyCombo>& combo) const {
        Geometry g;
        double right = f.maxX() - 6;
        // While recording, the pill takes the place of the chip and clear stays empty, so no clear
        // button is offered.
        if (ShortcutRecorder* r = slot_.recorder()) {
            const Size pill = recorderPillSize(*r);
            g.box = Rect(right - pill.width, f.midY() - pill.height / 2, pill.width, pill.height);
            return g;
        }
        if (combo) {
            // With a row ending at 300 the clear button spans 280 to 294 and the chip ends at 276.
            // A combination of 30 pt makes the chip 42 wide, from 234.
            g.clear = Rect(right - 14, f.midY() - 7, 14, 14);
            right = g.clear->minX() - 4;
        }
        // Without a hot key the mark's box is 22 by 16 and takes the right end itself, as there is
        // no clear button to make room for.
        const double w = combo ? textWidth(combo->displayString(), 10, 700) + 12 : 10 + 12;
        g.box = Rect(right - w, f.midY() - (combo ? 9 : 8), w, combo ? 18 : 16);
        return g;
    }
    void draw(DisplayList& out, const Rect& f, const RowContext& ctx, double opacity) const override {
        const auto w = services_.workspaces->workspace(id_);
        if (!w) return;
        panel::drawBadge(out, Point{f.minX() + 6 + 10, f.midY()}, "keyboard",
                         panel::badgeLook(false, 1.0, std::nullopt, ctx.env), opacity);
        out.push_back(panel::textCommand(Rect(f.minX() + 6 + 20 + 8, f.minY(), 120, f.height()),
                                         localized(ctx, "Hotkey"), 12.5, panel::themeWeightRegular,
                                         panel::nestedTitleTint(ctx.env), opacity));
        const Geometry g = geometry(f, w->hotkey);
        if (ShortcutRecorder* r = slot_.recorder()) {
            drawRecorderPill(out, g.box, *r, ctx, opacity);
            return;
        }
        // clear is certain to be set in this branch: geometry was given the same hot key, and a
        // running recorder has returned already.
        if (w->hotkey) {
            auto t = panel::textCommand(g.box, w->hotkey->displayString(), 10, 700, panel::themeAccent, opacity);
            t.alignment = DrawCommand::Alignment::center;
            out.push_back(std::move(t));
            out.push_back(strokeCommand(g.box.insetBy(0.5, 0.5), 5, panel::themeAccent.faded(opacity).toColor()));
            out.push_back(panel::symbolCommand(*g.clear, "xmark.circle.fill", 10,
                                               panel::secondaryLabelColor(ctx.env.scheme), opacity));
        } else {
            const double o = hovered_ ? 0.9 : 0.45;
            // On a dark scheme the mark fades less. At rest 0.45 becomes 1 - 0.35 * 0.55 = 0.8075,
            // and under the pointer 0.9 becomes 0.965.
            const double shown = ctx.env.dark() ? 1 - 0.35 * (1 - o) : o;
            // A full-width plus sign while the pointer is over the line, an en dash otherwise.
            auto t = panel::textCommand(g.box, hovered_ ? "\uFF0B" : "\u2013", 10, panel::themeWeightMedium,
                                        panel::secondaryLabelColor(ctx.env.scheme).faded(shown), opacity);
            t.alignment = DrawCommand::Alignment::center;
            out.push_back(std::move(t));
        }
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& f, const RowContext& ctx,
                         int parent) const override {
        const auto w = services_.workspaces->workspace(id_);
        if (!w) return;
        // The line's own place in the list, taken before it is pushed; the pill, the chip and the
        // clear button hang under it.
        const int index = static_cast<int>(out.size());
        PanelElement line = element("row", localized(ctx, "Hotkey"), f, parent);
        if (w->hotkey) line.value = w->hotkey->displayString();
        out.push_back(std::move(line));
        const Geometry g = geometry(f, w->hotkey);
        if (ShortcutRecorder* r = slot_.recorder()) {
            out.push_back(recorderPillElement(*r, g.box, index, ctx, w->name));
            return;
        }
        PanelElement chip = element("button", localized(ctx, "Record Shortcut"), g.box, index);
        chip.context = w->name;
        chip.value = recordedChipValue(services_, w->hotkey ? w->hotkey->displayString() : std::string(), slot_);
        // Starting a recording changes the slot, while elements are collected from a const row.
        // The press keeps a plain pointer to this member, so it may run only as long as the row
        // exists.
        RecorderSlot* slot = const_cast<RecorderSlot*>(&slot_);
        chip.press = pressing([slot] { slot->start(); }, ctx.changed);
        out.push_back(std::move(chip));
        if (g.clear) {
            PanelElement clear = element("button", services_.text("shortcut.clear", "Clear Shortcut"), *g.clear, index);
            workspaces::WorkspaceStore* store = services_.workspaces;
            const Uuid id = id_;
            // Works on the store by id and not through the row. Passing no combination removes the
            // hot key.
            clear.press = pressing([store, id] { store->setHotkey(std::nullopt, id); }, ctx.changed);
            out.push_back(std::move(clear));
        }
    }
    // No point means that the pointer has left. The change is announced only when the state flips,
    // so moving within the line causes no redraws.
    void hover(const Rect& f, std::optional<Point> p, const RowContext& ctx) override {
        const bool now = p && f.contains(*p);
        if (now == hovered_) return;
        hovered_ = now;
        notify(ctx.changed);
    }
    bool isHovered() const { return hovered_; }

private:
    const SectionServices& services_;
    std::shared_ptr<WorkspacesSectionModel> model_;
    Uuid id_;
    RecorderSlot slot_;
    bool hovered_ = false;
};

// ------------------------------------------------------------------------------------ fallback editor

class FallbackEditor final : public RowItem {
public:
    // Edits the ordered list of workspaces to fall back on. From top to bottom it has a title with
    // an add button beside it, then either a hint or one line per entry.
    FallbackEditor(const SectionServices& services, const Uuid& id) : services_(services), id_(id) {}
    // 34 pt on each side, as the pane's other content; a title that does not fit beside the menu wraps.
    static constexpr double kLine = 22, kGap = 4, kSide = 34, kTitleSize = 11, kTitleLine = 14, kHintSize = 10,
                            kHintLine = 13;

    // The label's width plus 13: 10 for the plus sign and 3 between them. The button keeps to the
    // right edge and grows leftwards with a longer translation.
    Rect addFrame(const Rect& f, const RowContext& ctx) const {
        const double w = textWidth(localized(ctx, "Add fallback"), 10, panel::themeWeightMedium) + 13;
        return Rect(f.maxX() - kSide - w, f.minY() + 2, w, 16);
    }
    Rect titleFrame(const Rect& f, const RowContext& ctx) const {
        // The title ends 6 pt before the add button, so a long translation of that button can push
        // the title onto a second line.
        const double width = addFrame(f, ctx).minX() - 6 - f.minX() - kSide;
        const int lines = wrappedLineCount(localized(ctx, "Fallback workspaces (in order)"), kTitleSize,
                                           panel::themeWeightMedium, width, ctx.language);
        // At least 16 pt, the height of the add button beside it: one line of 14 is raised to 16,
        // and two take 28.
        return Rect(f.minX() + kSide, f.minY() + 2, width, std::max(16.0, lines * kTitleLine));
    }
    // Everything beneath the title is placed from here, so a title that wraps moves the hint and
    // the entries down with it.
    double listTop(const Rect& f, const RowContext& ctx) const { return titleFrame(f, ctx).maxY() + 6; }
    Rect hintFrame(const Rect& f, const RowContext& ctx) const {
        const double width = f.width() - 2 * kSide;
        const int lines =
            wrappedLineCount(localized(ctx, "Add workspaces to try when this layout's topology doesn't match."),
                             kHintSize, panel::themeWeightRegular, width, ctx.language);
        return Rect(f.minX() + kSide, listTop(f, ctx), width, lines * kHintLine);
    }
    double height(const RowContext& ctx) const override {
        const auto w = services_.workspaces->workspace(id_);
        if (!w) return 0;
        // There is no frame yet when the height is asked for, so the panel's content width stands
        // in. The lines are counted for that width, and the row must be laid out as wide for the
        // count to hold when it is drawn.
        const Rect f(0, 0, panel::PanelView::kContentWidth, 0);
        const size_t n = w->fallbackWorkspaceIDs.size();
        // Three entries take 3 * 22 + 2 * 4 = 74. The empty list is handled first because n - 1
        // would wrap around.
        const double list =
            n == 0 ? hintFrame(f, ctx).height() : static_cast<double>(n) * kLine + static_cast<double>(n - 1) * kGap;
        return listTop(f, ctx) + list + 4;
    }
    Rect lineFrame(const Rect& f, size_t i, const RowContext& ctx) const {
        return Rect(f.minX() + kSide, listTop(f, ctx) + static_cast<double>(i) * (kLine + kGap), f.width() - 2 * kSide,
                    kLine);
    }
    // The three controls at the end of an entry's line, shared by painting and element collection.
    struct LineButtons {
        Rect up, down, remove;
    };
    static LineButtons buttons(const Rect& line) {
        // Placed from the right edge inward, 16 pt each with 6 between. In a line ending at 300,
        // remove spans 278 to 294, down 256 to 272 and up 234 to 250.
        const Rect remove(line.maxX() - 6 - 16, line.midY() - 8, 16, 16);
        const Rect down(remove.minX() - 6 - 16, remove.minY(), 16, 16);
        const Rect up(down.minX() - 6 - 16, remove.minY(), 16, 16);
        return {up, down, remove};
    }
    void draw(DisplayList& out, const Rect& f, const RowContext& ctx, double opacity) const override {
        const auto w = services_.workspaces->workspace(id_);
        if (!w) return;
        const bool dark = ctx.env.dark();
        const ThemeColor secondary = panel::secondaryLabelColor(ctx.env.scheme);
        const Rect add = addFrame(f, ctx);
        drawWrapped(out, titleFrame(f, ctx), localized(ctx, "Fallback workspaces (in order)"), kTitleSize,
                    panel::themeWeightMedium, secondary, opacity, DrawCommand::Alignment::leading, ctx.language);
        // With no workspace left to add, the button is drawn faded, and collectElements disables
        // it by the same test.
        const bool canAdd = !fallbackCandidates(*services_.workspaces, *w).empty();
        const double addOpacity = opacity * (canAdd ? 1.0 : 0.4);
        out.push_back(
            panel::symbolCommand(Rect(add.minX(), add.minY() + 3, 10, 10), "plus", 10, panel::themeAccent, addOpacity));
        out.push_back(panel::textCommand(Rect(add.minX() + 13, add.minY(), add.width() - 13, add.height()),
                                         localized(ctx, "Add fallback"), 10, panel::themeWeightMedium,
                                         panel::themeAccent, addOpacity));
        const auto entries = fallbackEntries(*services_.workspaces, *w);
        if (entries.empty()) {
            drawWrapped(out, hintFrame(f, ctx),
                        localized(ctx, "Add workspaces to try when this layout's topology doesn't match."), kHintSize,
                        panel::themeWeightRegular, secondary.faded(dark ? 0.93 : 0.8), opacity,
                        DrawCommand::Alignment::leading, ctx.language);
            return;
        }
        for (const auto& entry : entries) {
            // The entry's index is its position in the chain. It places the line, gives the number
            // (index + 1) and says which arrows apply.
            const Rect line = lineFrame(f, entry.index, ctx);
            out.push_back(panel::fillCommand(line, 5, panel::themeWellFill(ctx.env.scheme, false), opacity));
            auto number = panel::textCommand(Rect(line.minX() + 6, line.minY(), 16, line.height()),
                                             std::to_string(entry.index + 1) + ".", 10, panel::themeWeightMedium,
                                             secondary.faded(dark ? 0.93 : 0.8), opacity);
            number.alignment = DrawCommand::Alignment::trailing;
            out.push_back(std::move(number));
            const LineButtons b = buttons(line);
            // The name starts after the number's column (6 + 16 + 6 = 28) and stops 6 pt before
            // the up arrow.
            out.push_back(panel::textCommand(
                Rect(line.minX() + 28, line.minY(), b.up.minX() - 6 - line.minX() - 28, line.height()),
                entryName(entry, ctx), 11, panel::themeWeightRegular,
                entry.workspace ? panel::labelColor(ctx.env.scheme) : secondary, opacity));
            // The list is not empty at this point, so subtracting one is sound. The arrows that
            // lead nowhere, up on the first entry and down on the last, are drawn faded.
            const size_t last = entries.size() - 1;
            out.push_back(
                panel::symbolCommand(b.up, "chevron.up", 9, secondary, opacity * (entry.index == 0 ? 0.35 : 1)));
            out.push_back(
                panel::symbolCommand(b.down, "chevron.down", 9, secondary, opacity * (entry.index == last ? 0.35 : 1)));
            out.push_back(panel::symbolCommand(b.remove, "xmark", 9, kSystemRed.faded(0.85), opacity));
        }
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& f, const RowContext& ctx,
                         int parent) const override {
        const auto w = services_.workspaces->workspace(id_);
        if (!w) return;
        WorkspaceStore* store = services_.workspaces;
        const workspaces::Workspace edited = *w;  // the actions build the chain from the value drawn
        out.push_back(element("text", localized(ctx, "Fallback workspaces (in order)"), titleFrame(f, ctx), parent));
        const auto candidates = fallbackCandidates(*store, edited);
        PanelElement add = element("popUpButton", localized(ctx, "Add fallback"), addFrame(f, ctx), parent);
        add.enabled = !candidates.empty();
        // The picker's menu: a click on it opens it, a choice adds that workspace.
        std::vector<MenuItem> choices;
        // Each choice copies the candidate's id, because the candidates are gone by the time the
        // menu is used.
        for (const auto& c : candidates) {
            MenuItem choice;
            choice.title = c.name;
            const Uuid cid = c.id;
            choice.action = pressing([store, edited, cid] { addFallback(*store, edited, cid); }, ctx.changed);
            choices.push_back(std::move(choice));
        }
        // The menu is attached only when it has something in it, in step with the button being
        // enabled.
        if (!choices.empty()) add.menu = [choices] { return choices; };
        const int addIndex = static_cast<int>(out.size());
        out.push_back(std::move(add));
        // The same choices are listed again as children of the button, so one can be picked
        // without opening the menu. They are not drawn in the panel, hence the empty frame.
        if (!candidates.empty())
            for (const auto& c : candidates) {
                PanelElement item = element("menuItem", c.name, Rect(), addIndex);
                const Uuid cid = c.id;
                item.press = pressing([store, edited, cid] { addFallback(*store, edited, cid); }, ctx.changed);
                out.push_back(std::move(item));
            }
        const auto entries = fallbackEntries(*store, edited);
        if (entries.empty()) {
            out.push_back(element("text",
                                  localized(ctx, "Add workspaces to try when this layout's topology doesn't match."),
                                  hintFrame(f, ctx), parent));
            return;
        }
        for (const auto& entry : entries) {
            const Rect line = lineFrame(f, entry.index, ctx);
            const int lineIndex = static_cast<int>(out.size());
            PanelElement row = element("row", entryName(entry, ctx), line, parent);
            row.value = std::to_string(entry.index + 1) + ".";
            out.push_back(std::move(row));
            const LineButtons b = buttons(line);
            // The index is captured together with the copy of the workspace it was counted in, so
            // the two agree even if the store has changed before the press.
            const size_t i = entry.index;
            PanelElement up = element("button", localized(ctx, "Move Up"), b.up, lineIndex);
            // The first entry cannot move up and the last cannot move down. Such a button stays in
            // the list, disabled and without a press, so each line keeps the same three controls.
            up.enabled = i > 0;
            if (up.enabled) up.press = pressing([store, edited, i] { moveFallbackUp(*store, edited, i); }, ctx.changed);
            out.push_back(std::move(up));
            PanelElement down = element("button", localized(ctx, "Move Down"), b.down, lineIndex);
            down.enabled = i + 1 < entries.size();
            if (down.enabled)
                down.press = pressing([store, edited, i] { moveFallbackDown(*store, edited, i); }, ctx.changed);
            out.push_back(std::move(down));
            PanelElement remove = element("button", localized(ctx, "Remove Fallback"), b.remove, lineIndex);
            remove.press = pressing([store, edited, i] { removeFallback(*store, edited, i); }, ctx.changed);
            out.push_back(std::move(remove));
        }
    }

private:
    static std::string entryName(const FallbackEntry& entry, const RowContext& ctx) {
        // An entry whose workspace cannot be found still gets a line with this name, so it can be
        // moved or removed like the others.
        return entry.workspace ? entry.workspace->name : localized(ctx, "Unknown workspace");
    }
    const SectionServices& services_;
    Uuid id_;
};

// ----------------------------------------------------------------------------- re-record and delete

class RowActionLine final : public RowItem {
public:
    // Shows Re-record and Delete, and once one of them is pressed, a card that asks for
    // confirmation in their place. Which of the two is seen depends on the model alone.
    RowActionLine(const SectionServices& services, std::shared_ptr<WorkspacesSectionModel> model, const Uuid& id)
        : services_(services), model_(std::move(model)), id_(id) {}
    static constexpr double kSide = 34;

    // The model holds at most one pending action for the whole list, so it counts here only if its
    // id is this row's. Other rows keep showing their plain buttons.
    std::optional<RowAction> pending() const {
        const auto p = model_->pendingRowAction();
        if (p && p->first == id_) return p->second;
        return std::nullopt;
    }
    std::string question(RowAction action, const std::string& name) const {
        if (action == RowAction::rerecord)
            return services_.text("Replace this workspace with your current setup?",
                                  "Replace this workspace with your current setup?");
        std::string format = services_.text("Delete \"%@\"?", "Delete \"%@\"?");
        // Puts the name into the translated format: a workspace called Desk gives Delete "Desk"?.
        // A translation without the placeholder is used as it is.
        if (const size_t at = format.find("%@"); at != std::string::npos) format.replace(at, 2, name);
        return format;
    }
    int questionLines(const std::string& q, double width, const RowContext& ctx) const {
        // The text has 8 pt of padding on each side of the card. draw wraps it at the same reduced
        // width; with another one, the counted lines and the drawn lines would part.
        return wrappedLineCount(q, 10, panel::themeWeightMedium, width - 16, ctx.language);
    }
    double height(const RowContext& ctx) const override {
        const auto w = services_.workspaces->workspace(id_);
        const auto p = pending();
        // With nothing to confirm, and also when the workspace is gone, the line keeps the height
        // of its plain buttons: 21 + 12 = 33.
        if (!w || !p) return kButtonHeight + 12;
        const int lines = questionLines(question(*p, w->name), panel::PanelView::kContentWidth - 2 * kSide, ctx);
        return 8 + lines * 14 + 10 + kButtonHeight + 8 + 4;
    }
    // Returns each button with its rectangle, so that painting and element collection cannot pair
    // them differently.
    std::vector<std::pair<InlineButtonSpec, Rect>> buttons(const Rect& f, const RowContext& ctx) const {
        std::vector<std::pair<InlineButtonSpec, Rect>> out;
        auto model = model_;
        const Uuid id = id_;
        const auto p = pending();
        if (!p) {
            // Both buttons only ask the model for the action. The change itself waits for
            // confirmRowAction.
            InlineButtonSpec rerecord{"Re-record", false, false, [model, id] { model->requestRerecord(id); }};
            InlineButtonSpec remove{"Delete", false, true, [model, id] { model->requestDelete(id); }};
            const double top = f.minY() + 6;
            out.emplace_back(rerecord,
                             Rect(f.minX() + kSide, top, buttonWidth(localized(ctx, "Re-record")), kButtonHeight));
            const double dw = buttonWidth(localized(ctx, "Delete"));
            out.emplace_back(remove, Rect(f.maxX() - kSide - dw, top, dw, kButtonHeight));
            return out;
        }
        InlineButtonSpec cancel{"Cancel", false, false, [model] { model->cancelRowAction(); }};
        const bool isDelete = *p == RowAction::remove;
        // The confirming button is filled, and red only for a deletion; overwriting uses the
        // accent colour.
        InlineButtonSpec confirm{isDelete ? "Delete" : "Overwrite", true, isDelete,
                                 [model] { model->confirmRowAction(); }};
        const double cw = buttonWidth(localized(ctx, cancel.title)), ow = buttonWidth(localized(ctx, confirm.title));
        // Counted up from the bottom in the amounts height adds there. In a line of 65 the buttons
        // start at 65 - 4 - 8 - 21 = 32, just past the question's 8 + 14 + 10.
        const double top = f.maxY() - 4 - 8 - kButtonHeight;
        // The two buttons and the 8 pt between them are centred as one block.
        const double left = f.midX() - (cw + 8 + ow) / 2;
        out.emplace_back(cancel, Rect(left, top, cw, kButtonHeight));
        out.emplace_back(confirm, Rect(left + cw + 8, top, ow, kButtonHeight));
        return out;
    }
    Rect card(const Rect& f) const { return Rect(f.minX() + kSide, f.minY(), f.width() - 2 * kSide, f.height() - 4); }
    void draw(DisplayList& out, const Rect& f, const RowContext& ctx, double opacity) const override {
        const auto w = services_.workspaces->workspace(id_);
        if (!w) return;
        if (const auto p = pending()) {
            // The card goes out before the question and the buttons, since later commands are
            // painted over earlier ones.
            const Rect c = card(f);
            out.push_back(panel::fillCommand(c, 8, panel::themeWellFill(ctx.env.scheme, false), opacity));
            const std::string q = question(*p, w->name);
            const int lines = questionLines(q, c.width(), ctx);
            drawWrapped(out, Rect(c.minX() + 8, c.minY() + 8, c.width() - 16, lines * 14), q, 10,
                        panel::themeWeightMedium,
                        *p == RowAction::remove ? kSystemRed : panel::labelColor(ctx.env.scheme), opacity,
                        DrawCommand::Alignment::center, ctx.language);
        }
        for (const auto& [spec, r] : buttons(f, ctx))
            drawInlineButton(out, r, localized(ctx, spec.title), spec.prominent, spec.destructive, ctx, opacity);
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& f, const RowContext& ctx,
                         int parent) const override {
        const auto w = services_.workspaces->workspace(id_);
        if (!w) return;
        // While a question is pending the buttons belong to the card's group, whose name is the
        // question; otherwise they hang under the row's own parent.
        int into = parent;
        if (const auto p = pending()) {
            into = static_cast<int>(out.size());
            out.push_back(element("group", question(*p, w->name), card(f), parent));
        }
        for (const auto& [spec, r] : buttons(f, ctx)) {
            PanelElement e = element("button", localized(ctx, spec.title), r, into);
            e.press = pressing(spec.action, ctx.changed);
            out.push_back(std::move(e));
        }
    }

private:
    const SectionServices& services_;
    std::shared_ptr<WorkspacesSectionModel> model_;
    Uuid id_;
};

// --------------------------------------------------------------------------------------- apps pane

class AppsList final : public RowItem {
public:
    // Lists the workspace's applications, one line each, with a confirmation inside the line
    // before one is removed.
    AppsList(const SectionServices& services, std::shared_ptr<WorkspacesSectionModel> model, const Uuid& id)
        : services_(services), model_(std::move(model)), id_(id) {}
    static constexpr double kLine = 28, kGap = 4, kLeft = 28;

    // Built anew on each call from the stored workspace and the platform. A workspace that is gone
    // gives an empty list, which the callers show as having no apps.
    std::vector<AppLine> lines() const {
        const auto w = services_.workspaces->workspace(id_);
        return w ? workspaceAppLines(*w, services_.workspace) : std::vector<AppLine>{};
    }
    double height(const RowContext&) const override {
        const size_t n = lines().size();
        // The empty list has a fixed height for its one sentence. Returning here also keeps n - 1
        // below from wrapping around.
        if (n == 0) return 6 + 30;
        // Three applications take 6 + 3 * 28 + 2 * 4 = 98.
        return 6 + static_cast<double>(n) * kLine + static_cast<double>(n - 1) * kGap;
    }
    Rect lineFrame(const Rect& f, size_t i) const {
        return Rect(f.minX() + kLeft, f.minY() + 6 + static_cast<double>(i) * (kLine + kGap), f.width() - kLeft - 4,
                    kLine);
    }
    static Rect iconFrame(const Rect& line) { return Rect(line.minX(), line.midY() - 9, 18, 18); }
    // The model's pending removal names a workspace and an application. Both must match, since the
    // same application can be in several workspaces.
    bool isPending(const AppLine& line) const {
        const auto& p = model_->pendingRemoval();
        return p && p->first == id_ && p->second == line.bundleID;
    }
    // Placed from the line's right edge inward: Remove ends there and Cancel ends 6 pt before it.
    // The model already knows which application is meant, so the actions carry no id.
    std::vector<std::pair<InlineButtonSpec, Rect>> confirmButtons(const Rect& line, const RowContext& ctx) const {
        auto model = model_;
        InlineButtonSpec cancel{"Cancel", false, false, [model] { model->cancelAppRemoval(); }};
        InlineButtonSpec remove{"Remove", true, true, [model] { model->confirmAppRemoval(); }};
        const double rw = buttonWidth(localized(ctx, "Remove")), cw = buttonWidth(localized(ctx, "Cancel"));
        const Rect r(line.maxX() - rw, line.midY() - kButtonHeight / 2, rw, kButtonHeight);
        const Rect c(r.minX() - 6 - cw, r.minY(), cw, kButtonHeight);
        return {{cancel, c}, {remove, r}};
    }
    void draw(DisplayList& out, const Rect& f, const RowContext& ctx, double opacity) const override {
        const bool dark = ctx.env.dark();
        const ThemeColor secondary = panel::secondaryLabelColor(ctx.env.scheme);
        const auto all = lines();
        if (all.empty()) {
            out.push_back(panel::textCommand(Rect(f.minX() + kLeft, f.minY() + 6 + 8, f.width() - kLeft - 4, 14),
                                             localized(ctx, "No apps in this workspace"), 10, panel::themeWeightRegular,
                                             secondary.faded(dark ? 0.9475 : 0.85), opacity));
            return;
        }
        for (size_t i = 0; i < all.size(); ++i) {
            const AppLine& a = all[i];
            const Rect line = lineFrame(f, i);
            const Rect icon = iconFrame(line);
            if (a.icon) drawAppIcon(out, icon, *a.icon, opacity);
            else out.push_back(panel::symbolCommand(icon, "questionmark.app.dashed", 16, secondary, opacity));
            const double x = icon.maxX() + 8;
            if (isPending(a)) {
                // The question and its two buttons replace the name, the window count and the
                // remove button; only the icon stays.
                out.push_back(panel::textCommand(Rect(x, line.minY(), 60, line.height()), localized(ctx, "Remove?"), 10,
                                                 panel::themeWeightMedium, secondary, opacity));
                for (const auto& [spec, r] : confirmButtons(line, ctx))
                    drawInlineButton(out, r, localized(ctx, spec.title), spec.prominent, spec.destructive, ctx,
                                     opacity);
                continue;
            }
            const Rect remove(line.maxX() - 14, line.midY() - 7, 14, 14);
            const std::string count = services_.countedText(
                "workspace.windowCount", static_cast<long long>(a.windowCount), "%lld window", "%lld windows");
            // The count is measured in its own translation, and the 12 pt leave 6 on either side
            // of the centred text.
            const double bw = textWidth(count, 9, panel::themeWeightMedium) + 12;
            const Rect badge(remove.minX() - 8 - bw, line.midY() - 8, bw, 16);
            // The name gets what lies between the icon and the badge. In a line from 28 to 296
            // with a count of 40 pt, the name starts at 54, the badge spans 222 to 274, and the
            // name has 214 - 54 = 160.
            const double nameWidth = badge.minX() - 8 - x;
            if (a.isInstalled) {
                out.push_back(panel::textCommand(Rect(x, line.minY(), nameWidth, line.height()), a.displayName, 10,
                                                 panel::themeWeightMedium, panel::labelColor(ctx.env.scheme), opacity));
            } else {
                // An application that is not installed has two lines in the same 28 pt: its name
                // in italics above and the note below it.
                auto name = panel::textCommand(Rect(x, line.minY() + 1, nameWidth, 14), a.displayName, 10,
                                               panel::themeWeightMedium, secondary, opacity);
                name.italic = true;
                out.push_back(std::move(name));
                out.push_back(panel::textCommand(Rect(x, line.minY() + 14, nameWidth, 12),
                                                 localized(ctx, "Not installed"), 9, panel::themeWeightRegular,
                                                 secondary.faded(dark ? 0.93 : 0.8), opacity));
            }
            auto t = panel::textCommand(badge, count, 9, panel::themeWeightMedium, secondary, opacity);
            t.alignment = DrawCommand::Alignment::center;
            out.push_back(std::move(t));
            out.push_back(
                strokeCommand(badge.insetBy(0.5, 0.5), 5,
                              panel::separatorColor(ctx.env.scheme).faded((dark ? 0.8 : 0.72) * opacity).toColor()));
            out.push_back(panel::symbolCommand(remove, "xmark.circle.fill", 10, secondary, opacity));
        }
    }
    void collectElements(std::vector<PanelElement>& out, const Rect& f, const RowContext& ctx,
                         int parent) const override {
        const auto all = lines();
        if (all.empty()) {
            out.push_back(element("text", localized(ctx, "No apps in this workspace"),
                                  Rect(f.minX() + kLeft, f.minY() + 6 + 8, f.width() - kLeft - 4, 14), parent));
            return;
        }
        auto model = model_;
        const Uuid id = id_;
        for (size_t i = 0; i < all.size(); ++i) {
            const AppLine& a = all[i];
            const Rect line = lineFrame(f, i);
            const int index = static_cast<int>(out.size());
            PanelElement row = element("row", a.displayName, line, parent);
            row.value = services_.countedText("workspace.windowCount", static_cast<long long>(a.windowCount),
                                              "%lld window", "%lld windows");
            // The note is appended to the window count, so the spoken row also says what the
            // italics show. The value was set just above, so it can be dereferenced.
            if (!a.isInstalled) *row.value += ", " + localized(ctx, "Not installed");
            out.push_back(std::move(row));
            if (isPending(a)) {
                // The 26 pt are the icon's 18 and the gap of 8, which put the text's frame where
                // draw writes it.
                out.push_back(element("text", localized(ctx, "Remove?"),
                                      Rect(line.minX() + 26, line.minY(), 60, line.height()), index));
                for (const auto& [spec, r] : confirmButtons(line, ctx)) {
                    PanelElement e = element("button", localized(ctx, spec.title), r, index);
                    e.press = pressing(spec.action, ctx.changed);
                    out.push_back(std::move(e));
                }
                continue;
            }
            PanelElement remove =
                element("button", localized(ctx, "Remove App"), Rect(line.maxX() - 14, line.midY() - 7, 14, 14), index);
            // Copied because the list of lines ends with this call, while the press is kept.
            const std::string bundle = a.bundleID;
            remove.press = pressing([model, id, bundle] { model->requestAppRemoval(id, bundle); }, ctx.changed);
            out.push_back(std::move(remove));
        }
    }

private:
    const SectionServices& services_;
    std::shared_ptr<WorkspacesSectionModel> model_;
    Uuid id_;
};

// ------------------------------------------------------------------------------------------ the row

class WorkspaceRowItem final : public RowItem {
public:
    // Builds both panes once. What changes later is read through closures, which hold the store,
    // the model and the id by value, so the panes follow the stored workspace without being
    // rebuilt.
    WorkspaceRowItem(const SectionServices& services, std::shared_ptr<WorkspacesSectionModel> model, const Uuid& id,
                     SectionHostRef host)
        : services_(services), model_(std::move(model)), id_(id) {
        RunLoop& loop = *services.runLoop;
        auto m = model_;
        const Uuid wid = id;
        WorkspaceStore* store = services.workspaces;

        RowItems settings;
        settings.push_back(panel::makeHairline());
        settings.push_back(std::make_unique<HotkeyLine>(services, model_, id, host));
        settings.push_back(panel::makeHairline());
        // Falls back to a default workspace when the id is no longer in the store, so the menus
        // have something to read until the row goes away.
        auto read = [store, wid] { return store->workspace(wid).value_or(workspaces::Workspace{}); };
        std::vector<panel::MenuChoice> restore, preview, others, adaptation;
        // Each choice writes its setting through the store by id and compares against a fresh
        // read, so the check mark moves as soon as the store has changed.
        for (auto mode : workspaces::kAllWorkspaceRestoreModes)
            restore.push_back({workspaces::displayName(mode), [read, mode] { return read().restoreMode == mode; },
                               [store, wid, mode] { store->setRestoreMode(mode, wid); }});
        for (auto mode : workspaces::kAllWorkspaceHoverPreviewModes)
            preview.push_back({workspaces::displayName(mode), [read, mode] { return read().hoverPreviewMode == mode; },
                               [store, wid, mode] { store->setHoverPreviewMode(mode, wid); }});
        for (auto b : kAllOtherWindowsBehaviors)
            others.push_back({localizedName(b), [read, b] { return read().otherWindowsBehavior == b; },
                              [store, wid, b] { store->setOtherWindowsBehavior(b, wid); }});
        for (auto mode : workspaces::kAllAdaptationModes)
            adaptation.push_back({workspaces::displayName(mode), [read, mode] { return read().adaptationMode == mode; },
                                  [store, wid, mode] { store->setAdaptationMode(mode, wid); }});
        settings.push_back(panel::makeMenuRow(
            RowBase{"Restore", "rectangle.on.rectangle"},
            [read] { return workspaces::displayName(read().restoreMode); }, std::move(restore)));
        settings.push_back(panel::makeMenuRow(
            RowBase{"Hover preview", "eye"}, [read] { return workspaces::displayName(read().hoverPreviewMode); },
            std::move(preview)));
        settings.push_back(panel::makeMenuRow(
            RowBase{"Other windows", "square.stack"}, [read] { return localizedName(read().otherWindowsBehavior); },
            std::move(others)));
        settings.push_back(panel::makeMenuRow(
            RowBase{"Adaptation", "arrow.triangle.branch"},
            [read] { return workspaces::displayName(read().adaptationMode); }, std::move(adaptation)));
        RowItems chain;
        chain.push_back(std::make_unique<FallbackEditor>(services, id));
        // The fallback editor has a use only in the fallback chain mode, so it is revealed by that
        // mode. The stored chain is not touched when another mode hides it.
        settings.push_back(panel::makeRevealGroup(
            loop, [read] { return read().adaptationMode == workspaces::AdaptationMode::fallbackChain; },
            std::move(chain)));
        settings.push_back(panel::makeHairline());
        settings.push_back(std::make_unique<RowActionLine>(services, model_, id));
        RowItems settingsNest;
        settingsNest.push_back(panel::makeNestedGroup(std::move(settings)));
        // Nested first and revealed outside, so that the hairlines, the indentation and the rows
        // open and close as one pane.
        panes_.push_back(panel::makeRevealGroup(
            loop, [m, wid] { return m->isDetailOpen(DetailKind::settings, wid); }, std::move(settingsNest)));

        RowItems apps;
        apps.push_back(panel::makeHairline());
        apps.push_back(std::make_unique<AppsList>(services, model_, id));
        RowItems appsNest;
        appsNest.push_back(panel::makeNestedGroup(std::move(apps)));
        // The second pane, for the applications. Its open state is asked for separately from that
        // of the settings pane.
        panes_.push_back(panel::makeRevealGroup(
            loop, [m, wid] { return m->isDetailOpen(DetailKind::apps, wid); }, std::move(appsNest)));
    }

    // Margin, name line, gap, summary line, margin: 43 pt in all. geometry places the name 6 pt
    // down and the summary 17 below it, so these numbers have to change together.
    static constexpr double kMainLine = 6 + 16 + 1 + 14 + 6;

    // Taken from a layout at the origin, so the height includes the panes as far as they are open
    // at this moment.
    double height(const RowContext& ctx) const override { return layout(ctx, Rect()).frame.height(); }
    void update(const RowContext& ctx) override { panel::updateStack(panes_, ctx); }
    // The main line is the row's own; the panes stack under it.
    RowNode layout(const RowContext& ctx, const Rect& rect) const override {
        panel::noteLaidOut(*this);
        // The stack is given a height of 0 and reports its own; the row's frame is then the main
        // line plus that height.
        RowNode panes = panel::layoutStack(panes_, ctx, Rect(rect.minX(), rect.minY() + kMainLine, rect.width(), 0));
        RowNode node;
        node.item = this;
        node.frame = Rect(rect.minX(), rect.minY(), rect.width(), kMainLine + panes.frame.height());
        // The panes' nodes become direct children of this row. The stack has no item of its own to
        // keep.
        node.children = std::move(panes.children);
        return node;
    }

    // The main line's places. rename and duplicate are set together, and only while the settings
    // pane is open.
    struct Geometry {
        Rect line, badge, name, nameText, summary, chevron, gear;
        std::optional<Rect> rename, duplicate;
        // The name and the summary as they fit their places (elided, and marked so, when they do not).
        ElidedText shownName, shownSummary;
    };
    // Takes the workspace as an argument so that one lookup serves the whole call, and works from
    // the two ends of the line towards the text.
    Geometry geometry(const Rect& f, const workspaces::Workspace& w) const {
        Geometry g;
        g.line = Rect(f.minX(), f.minY(), f.width(), kMainLine);
        const double x0 = f.minX() + 6;
        g.badge = Rect(x0, g.line.midY() - 10, 20, 20);
        g.gear = Rect(f.maxX() - 6 - 22, g.line.midY() - 11, 22, 22);
        const double nameX = g.badge.maxX() + 8;
        const double nameTop = f.minY() + 6;
        const bool settingsOpen = model_->isDetailOpen(DetailKind::settings, id_);
        // Each button takes 16 pt and the 6 before it, 44 for both. With 200 pt available, a very
        // long name is cut at 156, and duplicate then ends exactly at 200.
        const double buttons = settingsOpen ? 2 * (16 + 6) : 0;
        const double available = g.gear.minX() - 6 - nameX;
        g.name = Rect(nameX, nameTop, available, 16);
        // The name takes the line; with the pane open the two buttons follow its end.
        const double textW = settingsOpen
                                 ? std::min(available - buttons, textWidth(w.name, 12.5, panel::themeWeightMedium) + 4)
                                 : available;
        // With the pane open the box hugs the name: a name of 90 pt gives 94, which puts rename at
        // 100 and duplicate at 122. The lower bound keeps a box of 10 pt to press even for an
        // empty name.
        g.nameText = Rect(nameX, nameTop, std::max(10.0, textW), 16);
        if (settingsOpen) {
            g.rename = Rect(g.nameText.maxX() + 6, nameTop, 16, 16);
            g.duplicate = Rect(g.rename->maxX() + 6, nameTop, 16, 16);
        }
        // Elided to the box just worked out. The result also says whether anything was cut, which
        // collectNode passes on.
        g.shownName = textMetrics().elide(w.name, TextFont{12.5, panel::themeWeightMedium, false}, g.nameText.width());
        const std::string summary = workspaceSummaryText(w, services_);
        // The summary keeps 14 pt free at its end for the chevron and the 4 pt before it, so the
        // chevron follows a short summary and still fits after a long one.
        g.summary = Rect(nameX, nameTop + 17,
                         std::min(available - 14, textWidth(summary, 10, panel::themeWeightRegular) + 2), 14);
        g.shownSummary =
            textMetrics().elide(summary, TextFont{10, panel::themeWeightRegular, false}, g.summary.width());
        g.chevron = Rect(g.summary.maxX() + 4, g.summary.midY() - 5, 10, 10);
        return g;
    }

    // Left empty because this row paints through drawNode, which receives the nodes of the open
    // panes as well.
    void draw(DisplayList&, const Rect&, const RowContext&, double) const override {}
    void drawNode(DisplayList& out, const RowNode& node, const RowContext& ctx, double opacity) const override {
        const Rect& f = node.frame;
        const auto w = services_.workspaces->workspace(id_);
        if (!w) return;
        const Geometry g = geometry(f, *w);
        const bool dark = ctx.env.dark();
        const ThemeColor secondary = panel::secondaryLabelColor(ctx.env.scheme);
        // The hover fill covers the main line only and goes out first, so that the badge and the
        // texts lie on top of it.
        if (model_->hoveredID() == id_)
            out.push_back(
                panel::fillCommand(Rect(g.line.minX() + 2, g.line.minY(), g.line.width() - 4, g.line.height()), 14,
                                   panel::themeHoverFill(ctx.env.scheme), opacity));
        panel::drawBadge(out, Point{g.badge.midX(), g.badge.midY()}, "macwindow.on.rectangle",
                         panel::badgeLook(false, 1.0, std::nullopt, ctx.env), opacity);
        // While renaming, a field takes the full width of the name line, and the name and its two
        // buttons are not drawn. The box is 20 pt tall and starts 2 higher, which centres it on
        // the 16 pt line.
        if (model_->renamingID() == id_) {
            drawFieldBox(out, Rect(g.name.minX(), g.name.minY() - 2, g.name.width(), 20),
                         model_->editor(TextFieldID::rename), model_->focusedField() == TextFieldID::rename, ctx,
                         opacity);
        } else {
            out.push_back(panel::textCommand(g.nameText, g.shownName.text, 12.5, panel::themeWeightMedium,
                                             panel::labelColor(ctx.env.scheme), opacity));
            if (g.rename) {
                out.push_back(panel::symbolCommand(*g.rename, "pencil", 10, secondary, opacity));
                // duplicate is dereferenced on the strength of rename, as geometry sets both or
                // neither.
                out.push_back(panel::symbolCommand(*g.duplicate, "square.on.square", 10, secondary, opacity));
            }
        }
        out.push_back(
            panel::textCommand(g.summary, g.shownSummary.text, 10, panel::themeWeightRegular, secondary, opacity));
        const bool appsOpen = model_->isDetailOpen(DetailKind::apps, id_);
        out.push_back(panel::symbolCommand(g.chevron, appsOpen ? "chevron.up" : "chevron.down", 9,
                                           secondary.faded(dark ? 0.895 : 0.7), opacity));
        const bool settingsOpen = model_->isDetailOpen(DetailKind::settings, id_);
        // The gear takes the accent colour while its pane is open, in step with the checked state
        // reported for it.
        out.push_back(
            panel::symbolCommand(g.gear, "gearshape", 12, settingsOpen ? panel::themeAccent : secondary, opacity));
        panel::drawNodes(node.children, out, ctx, opacity);
    }

    void collectNode(std::vector<PanelElement>& out, const RowNode& node, const RowContext& ctx,
                     int parent) const override {
        const Rect& f = node.frame;
        const auto w = services_.workspaces->workspace(id_);
        if (!w) return;
        const Geometry g = geometry(f, *w);
        auto model = model_;
        const Uuid id = id_;
        const auto changed = ctx.changed;
        // The row's place in the list, taken before it is pushed. Its controls and the elements of
        // its panes all use it as their parent.
        const int index = static_cast<int>(out.size());
        // The row's controls keep their identity by the workspace's, not its name: the keyboard stays on the
        // one it was on (Rename) when a rename changes the name.
        const std::string key = "workspace:" + id_.uuidString();
        PanelElement row = element("row", w->name, g.line, parent);
        row.key = key;
        row.value = workspaceSummaryText(*w, services_);
        // A press on the line itself runs the workspace; the controls on it have actions of their
        // own.
        row.press = pressing([model, id] { model->runWorkspace(id); }, changed);
        out.push_back(std::move(row));
        if (model_->renamingID() == id_) {
            // The width is that of the box drawn for renaming, which the click and drag actions
            // copy to find the caret's position.
            PanelElement field = element("textField", localized(ctx, "Name"), g.name, index);
            fieldElementActions(field, model_, TextFieldID::rename, changed);
            out.push_back(std::move(field));
        } else {
            // What a press does, which the name it shows does not say (and the row around it says already).
            std::string restore = services_.text("workspace.restoreNamed", "Restore %@");
            // A translation that lacks the placeholder is used unchanged, without the name.
            if (const size_t at = restore.find("%@"); at != std::string::npos) restore.replace(at, 2, w->name);
            PanelElement name = element("button", restore, g.nameText, index);
            name.key = key + ":name";
            name.truncated = g.shownName.truncated;
            name.press = pressing([model, id] { model->nameClicked(id); }, changed);
            out.push_back(std::move(name));
            if (g.rename) {
                PanelElement rename = element("button", localized(ctx, "Rename"), *g.rename, index);
                rename.key = key + ":rename";
                // Each row has a button of this name, so the workspace's name goes along as
                // context to tell them apart.
                rename.context = w->name;
                rename.press = pressing([model, id] { model->beginRename(id); }, changed);
                out.push_back(std::move(rename));
                PanelElement duplicate = element("button", localized(ctx, "Duplicate"), *g.duplicate, index);
                duplicate.key = key + ":duplicate";
                duplicate.context = w->name;
                duplicate.press = pressing([model, id] { model->duplicate(id); }, changed);
                out.push_back(std::move(duplicate));
            }
        }
        PanelElement summary = element("text", workspaceSummaryText(*w, services_), g.summary, index);
        // Carries the cut over from the layout, while the element's name holds the whole summary.
        summary.truncated = g.shownSummary.truncated;
        out.push_back(std::move(summary));
        PanelElement apps = element("button", localized(ctx, "Apps"), g.chevron, index);
        apps.key = key + ":apps";
        apps.context = w->name;
        // The chevron and the gear are buttons with a checked state, which is how an open pane is
        // told.
        apps.checked = model_->isDetailOpen(DetailKind::apps, id_);
        apps.press = pressing([model, id] { model->toggleDetail(DetailKind::apps, id); }, changed);
        out.push_back(std::move(apps));
        PanelElement gear = element("button", localized(ctx, "Settings"), g.gear, index);
        gear.key = key + ":settings";
        gear.context = w->name;
        gear.checked = model_->isDetailOpen(DetailKind::settings, id_);
        gear.press = pressing([model, id] { model->toggleDetail(DetailKind::settings, id); }, changed);
        out.push_back(std::move(gear));
        panel::collectNodes(node.children, out, ctx, index);
    }

    bool isAnimating(double now) const override {
        // The main line does not move by itself, so the row is animating exactly as long as one of
        // its panes is.
        return std::any_of(panes_.begin(), panes_.end(), [now](const auto& i) { return i->isAnimating(now); });
    }

    void hoverNode(const RowNode& node, std::optional<Point> p, const RowContext& ctx) override {
        const Rect& f = node.frame;
        // Only the main line counts as this row for hovering. With the pointer in an open pane the
        // row loses its highlight.
        const bool over = p && Rect(f.minX(), f.minY(), f.width(), kMainLine).contains(*p);
        const bool was = model_->hoveredID() == id_;
        // The model is told only when the answer changes. Without this test each movement of the
        // pointer would ask for a redraw.
        if (over != was) {
            model_->hover(id_, over);
            notify(ctx.changed);
        }
        // The panes are told whatever happened above, and with no point too, so that their rows
        // can end their own hover.
        panel::hoverNodes(node.children, p, ctx);
    }

private:
    const SectionServices& services_;
    std::shared_ptr<WorkspacesSectionModel> model_;
    Uuid id_;
    // The settings pane and then the apps pane, in the order in which they stack under the main
    // line.
    RowItems panes_;
};

}  // namespace

// Prominent is tested first in all three colours, so destructive only picks the tint: a red fill
// when prominent, a red caption with a faint red outline when not.
InlineButtonLook inlineButtonLook(bool prominent, bool destructive, ColorScheme scheme) {
    InlineButtonLook look;
    look.caption = prominent ? ThemeColor::white(1) : destructive ? kSystemRed : panel::secondaryLabelColor(scheme);
    look.fill = !prominent ? ThemeColor::clear() : destructive ? kSystemRed : panel::themeAccent;
    look.outline = prominent     ? ThemeColor::clear()
                   : destructive ? kSystemRed.withOpacity(0.45)
                                 : panel::separatorColor(scheme).faded(scheme.dark ? 0.8 : 0.72);
    return look;
}

std::unique_ptr<RowItem> makeInlineButtonLine(std::vector<InlineButtonSpec> buttons, double inset, bool centred) {
    return std::make_unique<InlineButtonLine>(std::move(buttons), inset, centred);
}

std::unique_ptr<RowItem> makeNameField(std::shared_ptr<WorkspacesSectionModel> model, TextFieldID field,
                                       std::string accessibleName, double inset) {
    return std::make_unique<NameField>(std::move(model), field, std::move(accessibleName), inset);
}

// Gives the change in a field alone, for callers that would otherwise build a whole frame. Going
// from "a" to "ab" returns an edit.
std::optional<FieldEdit> fieldEditOf(const TextField& editor, const TextField::Display& before) {
    FieldEdit edit = editingOf(editor);
    // When the text becomes empty or stops being empty, the placeholder comes or goes as a drawing
    // command of its own. An edit of the text cannot express that, so nothing is returned.
    if (edit.drawnText.empty() != before.text.empty()) return std::nullopt;
    return edit;
}

namespace {

// A form around a name field: its controls keep the field's keyboard focus.
class FieldFormItem final : public RowItem {
public:
    // Owns the wrapped form and passes measuring, painting, hovering and animation on to it; its
    // own part is in collectNode.
    explicit FieldFormItem(std::unique_ptr<RowItem> form) : form_(std::move(form)) {}
    double height(const RowContext& ctx) const override { return layout(ctx, Rect()).frame.height(); }
    void draw(DisplayList&, const Rect&, const RowContext&, double) const override {}
    void update(const RowContext& ctx) override { form_->update(ctx); }
    RowNode layout(const RowContext& ctx, const Rect& rect) const override {
        RowNode node;
        node.item = this;
        // The form's node becomes the only child and lends its frame, so the wrapper adds no
        // space.
        node.children.push_back(form_->layout(ctx, rect));
        node.frame = node.children.back().frame;
        return node;
    }
    void drawNode(DisplayList& out, const RowNode& node, const RowContext& ctx, double opacity) const override {
        drawNodes(node.children, out, ctx, opacity);
    }
    void collectNode(std::vector<PanelElement>& out, const RowNode& node, const RowContext& ctx,
                     int parent) const override {
        // The list may already hold elements of earlier rows. Remembering its length confines the
        // marking to what this form adds.
        const size_t first = out.size();
        collectNodes(node.children, out, ctx, parent);
        // Everything but the text fields is marked, so pressing a button of the form does not take
        // the keyboard away from the field.
        for (size_t i = first; i < out.size(); ++i)
            if (out[i].role != "textField") out[i].keepsFocus = true;
    }
    bool isAnimating(double now) const override { return form_->isAnimating(now); }
    void hoverNode(const RowNode& node, std::optional<Point> point, const RowContext& ctx) override {
        hoverNodes(node.children, point, ctx);
    }

private:
    std::unique_ptr<RowItem> form_;
};

}  // namespace

std::unique_ptr<RowItem> makeFieldForm(std::unique_ptr<RowItem> form) {
    return std::make_unique<FieldFormItem>(std::move(form));
}

std::unique_ptr<RowItem> makeWorkspaceRow(const SectionServices& services,
                                          std::shared_ptr<WorkspacesSectionModel> model, const Uuid& id,
                                          SectionHostRef host) {
    return std::make_unique<WorkspaceRowItem>(services, std::move(model), id, std::move(host));
}

// Counts the applications and, where the number differs, the windows too.
std::string workspaceSummaryText(const workspaces::Workspace& workspace, const SectionServices& services) {
    const size_t apps = workspace.appCount();
    const size_t windows = workspace.windows.size();
    std::string text =
        services.countedText("workspace.appCount", static_cast<long long>(apps), "%lld app", "%lld apps");
    // With one window per application the second number would say nothing new: 3 and 3 read "3
    // apps", while 3 and 5 read "3 apps · 5 windows".
    if (apps != windows)
        text += " \u00b7 " + services.countedText("workspace.windowCount", static_cast<long long>(windows),
                                                  "%lld window", "%lld windows");
    return text;
}

// Turns the workspace's entries into lines for display. The platform may be null; the lines then
// keep the bundle id as their name, count as not installed and have no icon.
std::vector<AppLine> workspaceAppLines(const workspaces::Workspace& workspace, const Workspace* platform) {
    std::vector<AppLine> out;
    for (const auto& entry : workspaceAppEntries(workspace)) {
        AppLine line;
        line.bundleID = entry.bundleID;
        // The bundle id stands in as the name until the platform offers a better one.
        line.displayName = entry.bundleID;
        line.windowCount = entry.windowCount;
        if (platform)
            if (const auto path = platform->urlForApplication(entry.bundleID)) {
                // Finding a path is enough to count as installed, even when the platform has
                // nothing more to say about the application.
                line.isInstalled = true;
                const auto app = platform->installedApplication(*path);
                // An application without a name is treated like an unknown one, and the name is
                // taken from its path.
                if (app && !app->name.empty()) {
                    line.displayName = app->name;
                } else {
                    // The file's display name: the last path component without its extension.
                    std::string name = path->substr(path->find_last_of('/') + 1);
                    // The extension goes only when it ends the name: "Editor.app" becomes
                    // "Editor", while "Editor.app.old" stays whole. A path without a slash is used
                    // from its start, because npos + 1 is 0.
                    if (const size_t dot = name.rfind(".app"); dot != std::string::npos && dot + 4 == name.size())
                        name.erase(dot);
                    line.displayName = name;
                }
                // The icon of the application's file; one the platform tells nothing about is a plain tile.
                line.icon = app ? app->icon() : InstalledApplication{entry.bundleID, line.displayName, *path}.icon();
            }
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace qv::sections
