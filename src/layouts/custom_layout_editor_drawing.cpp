/*
 * Turns the state of the slot canvas, the slot menu and the toolbar into draw commands and
 * accessibility nodes, and tells which button or warning lies under a point. Canvas geometry goes
 * through flippedWithin to reach panel points, while toolbar frames are used as the layout gives
 * them. Commands are appended to the caller's list and later ones lie over earlier ones, so the
 * order of the pushes is the stacking order. Drawing, hit tests and nodes share helpers for
 * warning squares and enabled states, which keeps them in agreement. No state is kept here between
 * calls; nodes carry callbacks that act on the canvas or the toolbar later.
 */
#include "layouts/custom_layout_editor_drawing.h"

#include <algorithm>
#include <cmath>

#include "layouts/custom_layout_editor.h"
#include "layouts/slot_canvas.h"
#include "platform/kit/display_commands.h"
#include "platform/kit/palette.h"
#include "platform/system_colors.h"
#include "settings/localization.h"

namespace qv {

namespace {

// The editor keeps the dark look in either scheme.
Color color(PaletteRole role) { return paletteColor(role, kDarkScheme).toColor(); }

// Replaces the colour's own alpha rather than scaling it: 0.35 gives lround(89.25) = 89 in the top
// byte, and the lower 24 bits stay. The clamp keeps the byte within 0 to 255, so the shift loses
// nothing.
Color withAlpha(Color c, double alpha) {
    const auto byte = static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    return Color{(byte << 24) | (c.argb & 0x00FFFFFF)};
}
Color white(double a) { return Color::rgba(1, 1, 1, a); }
Color black(double a) { return Color::rgba(0, 0, 0, a); }

Rect circle(Point centre, double diameter) {
    return Rect(centre.x - diameter / 2, centre.y - diameter / 2, diameter, diameter);
}

// A radius is held to half the shorter side, so a radius of 10 on a 12 by 40 rectangle becomes 6.
// The outer max turns the negative half of an inverted rectangle into 0.
double clampedRadius(const Rect& r, double radius) {
    return std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
}

// A line `width` wide centred on the edge of `r`, as a pen strokes a shape's outline.
DrawCommand centredStroke(const Rect& r, double radius, Color c, double width) {
    // The rectangle and its radius both grow by half the line's width, which keeps the corners
    // concentric with those of `r`. The radius is clamped against `r` before it grows.
    const Rect outer = r.insetBy(-width / 2, -width / 2);
    return strokeCommand(outer, clampedRadius(r, radius) + width / 2, c, width);
}

DrawCommand line(Point from, Point to, Color c, double width) {
    DrawCommand d;
    d.kind = DrawCommand::Kind::line;
    // The rectangle carries the start point and the signed distance to the end, not a normalized
    // box: (10, 0) to (10, 50) becomes an origin of (10, 0) with width 0 and height 50.
    d.rect = Rect(from.x, from.y, to.x - from.x, to.y - from.y);
    d.color = c;
    d.secondColor = c;
    d.lineWidth = width;
    return d;
}

// A vertical gradient from `top` to `bottom` over a rounded rectangle.
DrawCommand gradientFill(const Rect& r, double radius, Color top, Color bottom) {
    DrawCommand d = fillCommand(r, clampedRadius(r, radius), top);
    d.secondColor = bottom;
    return d;
}

// The warning icon's square of a slot (panel points, `slot` already there).
Rect warningSquare(const Rect& slot) {
    // A slot too small to survive the inset is used whole, as drawSlotBody does, so the icon
    // follows the body that is drawn. The square is 20 wide and 6 from the top and right edges:
    // with maxX 300 and minY 100 it spans x 274 to 294 and y 106 to 126. Drawing, editorWarningAt
    // and editorWarningNodes all take it from here.
    const Rect r = slot.insetBy(SlotCanvas::kSlotInset, SlotCanvas::kSlotInset);
    const Rect s = r.isNull() ? slot : r;
    return Rect(s.maxX() - 20 - 6, s.minY() + 6, 20, 20);
}

std::string warningText() {
    return localized("editor.smallSlotWarning",
                     "This slot is narrower or lower than a tenth of the screen; few windows fit it.");
}

// A text centred on its dark pill.
void drawPillText(DisplayList& out, const Rect& box, const Rect& pill, const std::string& text, const TextFont& font,
                  double radius, Color c) {
    // The pill goes in first so that the text lies over it; the text is centred in its own box,
    // not in the pill.
    out.push_back(fillCommand(pill, clampedRadius(pill, radius), black(0.55)));
    out.push_back(textCommand(box, text, font.size, font.weight, c, DrawCommand::Alignment::center));
}

// The gradient, the grid of whole percents (every tenth stronger), the border, and the rulers along the top
// and left edges with their labels.
void drawBackdrop(DisplayList& out, const SlotCanvas& canvas, const Rect& b) {
    out.push_back(fillCommand(b, 0, color(PaletteRole::editorBackdrop)));
    out.push_back(gradientFill(b, 0, black(0.1), black(0.28)));
    // An empty canvas keeps its two fills but gets no grid, border or rulers, which would collapse
    // onto one another.
    if (b.width() <= 0 || b.height() <= 0) return;
    // Two passes put every tenth line over all the fine ones, so the stronger lines are unbroken
    // where they cross. The fine pass takes 90 positions and the coarse one 9, each with a
    // vertical and a horizontal line; 0 and 100 are left to the border.
    for (const bool coarse : {false, true}) {
        const Color c = coarse ? white(0.12) : white(0.035);
        const double width = coarse ? 0.75 : 0.5;
        for (int i = 1; i < 100; ++i) {
            if ((i % 10 == 0) != coarse) continue;
            const double x = b.minX() + b.width() * i / 100, y = b.minY() + b.height() * i / 100;
            out.push_back(line({x, b.minY()}, {x, b.maxY()}, c, width));
            out.push_back(line({b.minX(), y}, {b.maxX(), y}, c, width));
        }
    }
    out.push_back(centredStroke(b, 0, white(0.22), 1));
    for (int i = 0; i <= 10; ++i) {
        // Ticks at 0, 50 and 100 percent are 8 long and the others 4. Unlike the grid, the loop
        // includes both ends.
        const double length = i % 5 == 0 ? 8 : 4;
        const double x = b.minX() + b.width() * i / 10, y = b.minY() + b.height() * i / 10;
        out.push_back(line({x, b.minY()}, {x, b.minY() + length}, white(0.55), 1));
        out.push_back(line({b.minX(), y}, {b.minX() + length, y}, white(0.55), 1));
    }
    const double h = canvas.bounds().maxY();
    for (const SlotCanvas::Label& label : canvas.rulerLabels())
        drawPillText(out, flippedWithin(label.box, h), flippedWithin(label.pill, h), label.text, SlotCanvas::kRulerFont,
                     4, white(0.85));
}

// A slot's shadow, body, border and glow.
void drawSlotBody(DisplayList& out, const Rect& slot, bool selected, bool flashing) {
    const Rect inset = slot.insetBy(SlotCanvas::kSlotInset, SlotCanvas::kSlotInset);
    const Rect r = inset.isNull() ? slot : inset;
    // A shadow four points down, soft from three rings round it.
    for (int k = 3; k >= 1; --k) {
        // The rings nest, so the shade deepens inwards. For k = 3 the ring reaches 6 past each
        // side, 1 below the top edge and 13 below the bottom one; for k = 1 those are 2, 3 and 7.
        // The plain copy pushed after the loop is the innermost and darkest.
        const Rect ring = r.offsetBy(0, 4 + k).insetBy(-k * 2, -k * 2);
        out.push_back(fillCommand(ring, clampedRadius(ring, 10 + k * 2), black(0.06)));
    }
    out.push_back(fillCommand(r.offsetBy(0, 4), clampedRadius(r, 10), black(0.22)));
    const Color accent = color(PaletteRole::systemAccent), red = color(PaletteRole::systemRed);
    // Flashing outranks selection here and in the border below, so a selected slot that collides
    // shows red only; the glow is left out for the same reason.
    if (flashing) out.push_back(gradientFill(r, 10, withAlpha(red, 0.35), withAlpha(red, 0.18)));
    else if (selected) out.push_back(gradientFill(r, 10, withAlpha(accent, 0.32), withAlpha(accent, 0.16)));
    else out.push_back(gradientFill(r, 10, white(0.22), white(0.08)));
    // A light line along its top, within its rounded shape.
    DrawCommand top = fillCommand(Rect(r.minX(), r.minY(), r.width(), 2), 0, white(0.1));
    // The strip is a square-cornered rectangle 2 high, so without the clip its ends would stick
    // out past the slot's rounded corners.
    top.clip = DrawCommand::Clip{r, clampedRadius(r, 10)};
    out.push_back(std::move(top));
    if (flashing) out.push_back(centredStroke(r, 10, red, 2.8));
    else if (selected) out.push_back(centredStroke(r, 10, accent, 2.3));
    else out.push_back(centredStroke(r, 10, white(0.55), 1.6));
    if (selected && !flashing) {
        // The glow's radius is the body's 10 plus the same 3.5 it is grown by, which keeps the two
        // outlines parallel round the corners.
        const Rect glow = r.insetBy(-3.5, -3.5);
        out.push_back(centredStroke(glow, 13.5, withAlpha(accent, 0.35), 1));
    }
}

void drawSlot(DisplayList& out, const SlotCanvas& canvas, size_t i, bool selected) {
    const double h = canvas.bounds().maxY();
    // Only the drawing uses this flipped copy. Calls back into the canvas, such as handlePoints
    // and isWarned, take the slot in the canvas's own coordinates.
    const Rect slot = flippedWithin(canvas.slots()[i], h);
    const bool flashing = canvas.collisionFlashIndices().count(static_cast<int64_t>(i)) > 0;
    const Color accent = color(PaletteRole::systemAccent);
    drawSlotBody(out, slot, selected, flashing);
    // The number badge.
    const Rect badge = circle(flippedWithin(canvas.badgeCenter(i), h), 28);
    out.push_back(fillCommand(badge, 14, selected ? accent : black(0.65)));
    out.push_back(centredStroke(badge, 14, white(0.4), 1));
    // Slots are counted from 0 in the canvas and shown from 1.
    out.push_back(textCommand(badge, std::to_string(i + 1), 14, 700, white(1), DrawCommand::Alignment::center));
    if (selected)
        for (const auto& [handle, point] : SlotCanvas::handlePoints(canvas.slots()[i])) {
            // Handle points are worked out from the unflipped slot and then flipped one by one.
            // The white disc of 12 over the accent disc of 16 leaves a rim 2 wide, and the ring
            // sharpens the edge between them.
            const Point c = flippedWithin(point, h);
            out.push_back(fillCommand(circle(c, 16), 8, accent));
            out.push_back(fillCommand(circle(c, 12), 6, white(1)));
            out.push_back(centredStroke(circle(c, 12), 6, accent, 1.5));
        }
    if (canvas.isWarned(canvas.slots()[i])) {
        const Rect square = warningSquare(slot);
        // The 20-point square grows to 24, so a radius of 12 makes its backing a full circle.
        out.push_back(fillCommand(square.insetBy(-2, -2), 12, black(0.55)));
        out.push_back(symbolCommand(square, "exclamationmark.triangle.fill", 16, color(PaletteRole::systemYellow)));
    }
}

}  // namespace

void drawEditorCanvas(DisplayList& out, const SlotCanvas& canvas) {
    const double h = canvas.bounds().maxY();
    const Rect b = flippedWithin(canvas.bounds(), h);
    drawBackdrop(out, canvas, b);
    // The info label is pushed before the slots, so a slot that reaches it covers it.
    if (b.width() > 0 && b.height() > 0)
        if (const auto info = canvas.infoLabel())
            drawPillText(out, flippedWithin(info->box, h), flippedWithin(info->pill, h), info->text,
                         SlotCanvas::kInfoFont, 6, white(1));
    // With no valid selection this is empty, and an empty optional equals no index, so no slot is
    // drawn as selected.
    const auto selected = canvas.validSelection();
    for (size_t i = 0; i < canvas.slots().size(); ++i) drawSlot(out, canvas, i, selected == i);
    if (const auto pending = canvas.pendingRect()) {
        // The inset and its fallback to the whole rectangle match drawSlotBody, so the outline
        // sits where the finished slot's body would for the same rectangle.
        const Rect inset = pending->insetBy(SlotCanvas::kSlotInset, SlotCanvas::kSlotInset);
        const Rect r = flippedWithin(inset.isNull() ? *pending : inset, h);
        const Color accent = color(PaletteRole::systemAccent);
        out.push_back(fillCommand(r, clampedRadius(r, 10), withAlpha(accent, 0.18)));
        DrawCommand dashed = centredStroke(r, 10, accent, 2.25);
        dashed.dashed = true;
        dashed.dash = {6, 4};
        out.push_back(std::move(dashed));
    }
}

void drawEditorSlotMenu(DisplayList& out, const DrawnMenu& menu) {
    if (menu.isOpen()) menu.draw(out, true, color(PaletteRole::systemAccent));
}

std::optional<std::string> editorWarningAt(const SlotCanvas& canvas, Point panelPoint) {
    const double h = canvas.bounds().maxY();
    // The target is the icon's square grown by 4 on each side, 28 by 28, the same frame
    // editorWarningNodes reports; change both together. Where targets overlap the first slot
    // answers, which makes no difference as the text is the same for each.
    for (const Rect& slot : canvas.slots())
        if (canvas.isWarned(slot) && warningSquare(flippedWithin(slot, h)).insetBy(-4, -4).contains(panelPoint))
            return warningText();
    return std::nullopt;
}

std::vector<AccessibleNode> editorWarningNodes(const SlotCanvas& canvas) {
    std::vector<AccessibleNode> nodes;
    const double h = canvas.bounds().maxY();
    for (const Rect& slot : canvas.slots()) {
        if (!canvas.isWarned(slot)) continue;
        AccessibleNode n;
        n.role = "image";
        n.name = n.help = warningText();
        n.frame = warningSquare(flippedWithin(slot, h)).insetBy(-4, -4);
        // Keys count the warnings, not the slots: if only the second and fourth slots are warned,
        // they are "warning:0" and "warning:1".
        n.key = "warning:" + std::to_string(nodes.size());
        nodes.push_back(std::move(n));
    }
    return nodes;
}

std::vector<AccessibleNode> editorSlotNodes(SlotCanvas& canvas, bool toolbarHasKeyboard, uint64_t steps) {
    std::vector<AccessibleNode> nodes;
    const auto& slots = canvas.slots();
    // The selection is read once for the whole list, so at most one slot node is told selected or
    // focused.
    const std::optional<size_t> selected = canvas.validSelection();
    for (size_t i = 0; i < slots.size(); ++i) {
        AccessibleNode n;
        n.role = "button";
        n.name = canvas.slotName(static_cast<int64_t>(i));
        n.value = canvas.infoText(slots[i]);
        n.selected = selected == i;
        n.focused = selected == i && !toolbarHasKeyboard;
        n.frame = flippedWithin(slots[i], canvas.bounds().maxY());
        n.key = "slot:" + n.name + "#" + std::to_string(steps);
        // The callback holds the canvas by reference and the index by value, so it must not run
        // after the canvas is gone, and it selects whichever slot has that index when it runs.
        n.press = [&canvas, i] { canvas.setSelectedIndex(static_cast<int64_t>(i)); };
        nodes.push_back(std::move(n));
    }
    return nodes;
}

// Slots come first and menu nodes after them, an order EditorPanelContent::nodes relies on when it
// splits the list at the slot count.
std::vector<AccessibleNode> editorCanvasNodes(SlotCanvas& canvas, DrawnMenu& menu, bool toolbarHasKeyboard,
                                              uint64_t steps) {
    std::vector<AccessibleNode> nodes = editorSlotNodes(canvas, toolbarHasKeyboard, steps);
    if (!menu.isOpen()) return nodes;
    for (AccessibleNode& n : nodes) n.focused = false;
    // Marks where the menu's nodes begin. They are appended with parent -1, so the menu's top
    // stands beside the slots until the caller hangs it elsewhere.
    const size_t first = nodes.size();
    menu.appendNodes(nodes, -1);
    // A menu that added nothing leaves no node at `first`, so indexing it below would run past the
    // end. The slots stay without focus in that case.
    if (first == nodes.size()) return nodes;
    const bool itemFocused = std::any_of(nodes.begin() + static_cast<long>(first), nodes.end(),
                                         [](const AccessibleNode& n) { return n.focused; });
    if (!itemFocused) nodes[first].focused = true;
    return nodes;
}

namespace {

struct ButtonLook {
    EditorButton button;
    const char* english;  // its name, keyed by its English text
    const char* symbol;   // an icon button's; none for a titled one
};
// The entries must keep the enum's order, since editorToolbarNodes indexes this table by the
// button's value: save is 4 and has to be the fifth row.
constexpr ButtonLook kButtons[] = {{EditorButton::undo, "Undo", "arrow.uturn.backward"},
                                   {EditorButton::redo, "Redo", "arrow.uturn.forward"},
                                   {EditorButton::clear, "Clear All", nullptr},
                                   {EditorButton::cancel, "Cancel", nullptr},
                                   {EditorButton::save, "Save Layout", nullptr}};

// Null stands for the icon buttons, whose layout is a bare frame without text. drawEditorToolbar
// dereferences the result unchecked, so each button without a symbol in kButtons needs a case
// here.
const EditorText* titled(const EditorLayout& l, EditorButton button) {
    switch (button) {
        case EditorButton::clear: return &l.clear;
        case EditorButton::cancel: return &l.cancel;
        case EditorButton::save: return &l.save;
        default: return nullptr;
    }
}

// Names come from the toolbar and not from the layout's text, so a title cut short on screen is
// still read whole.
std::string buttonName(const EditorToolbar& t, EditorButton button) {
    switch (button) {
        case EditorButton::undo: return t.text("Undo");
        case EditorButton::redo: return t.text("Redo");
        case EditorButton::clear: return t.text("Clear All");
        case EditorButton::cancel: return t.text("Cancel");
        case EditorButton::save: return t.saveTitle();
    }
    return {};
}

}  // namespace

std::vector<EditorButtonPlace> editorButtons(const EditorLayout& l) {
    return {{EditorButton::undo, l.undo},
            {EditorButton::redo, l.redo},
            {EditorButton::clear, l.clear.frame},
            {EditorButton::cancel, l.cancel.frame},
            {EditorButton::save, l.save.frame}};
}

// Cancel and Save fall to the default and are always enabled. Painting, nodes, presses and Tab
// order in the panel all ask here, so a button that looks dimmed is also skipped and inert.
bool editorButtonEnabled(const EditorToolbar& t, EditorButton button) {
    switch (button) {
        case EditorButton::undo: return t.canUndo();
        case EditorButton::redo: return t.canRedo();
        case EditorButton::clear: return t.canClear();
        default: return true;
    }
}

// Disabled buttons are returned too; a caller that means to act must also ask editorButtonEnabled,
// as EditorPanelContent::mouseDown does.
std::optional<EditorButton> editorButtonAt(const EditorLayout& l, Point p) {
    for (const EditorButtonPlace& b : editorButtons(l))
        if (b.frame.contains(p)) return b.button;
    return std::nullopt;
}

void drawEditorToolbar(DisplayList& out, const EditorLayout& l, const EditorToolbar& t,
                       std::optional<EditorButton> pressed) {
    // Half a point in on each side, so that the 1-wide centred border grows back exactly to the
    // toolbar's frame and does not spill over it.
    const Rect bar = l.toolbar.insetBy(0.5, 0.5);
    const double corner = CustomLayoutEditorWindow::kToolbarCornerRadius;
    out.push_back(fillCommand(bar, clampedRadius(bar, corner), color(PaletteRole::editorToolbar)));
    out.push_back(centredStroke(bar, corner, white(0.18), 1));
    out.push_back(textCommand(l.count.frame, l.count.text, EditorLayout::kCountFont.size,
                              EditorLayout::kCountFont.weight, color(PaletteRole::materialSecondaryLabel)));
    for (const ButtonLook& look : kButtons) {
        const bool enabled = editorButtonEnabled(t, look.button);
        // An empty `pressed` equals no button, so nothing shows as held down then.
        const bool down = pressed == look.button;
        if (look.symbol) {
            // Any button with a symbol that is not Undo takes Redo's frame, so a third icon button
            // would need a frame of its own here.
            const Rect r = look.button == EditorButton::undo ? l.undo : l.redo;
            if (down) out.push_back(fillCommand(r, clampedRadius(r, 6), white(0.15)));
            out.push_back(symbolCommand(r, look.symbol, 16, enabled ? white(0.9) : white(0.3)));
            continue;
        }
        const EditorText& button = *titled(l, look.button);
        // The background is inset for its border, while the text below is centred in the full
        // frame; both have the same centre.
        const Rect shape = button.frame.insetBy(0.5, 0.5);
        const bool prominent = look.button == EditorButton::save;
        if (prominent) {
            out.push_back(
                fillCommand(shape, clampedRadius(shape, 6),
                            down ? Color::rgba(0, 110 / 255.0, 230 / 255.0) : color(PaletteRole::systemAccent)));
        } else {
            out.push_back(fillCommand(shape, clampedRadius(shape, 6), white(down ? 0.22 : 0.12)));
            out.push_back(centredStroke(shape, 6, white(0.16), EditorLayout::kButtonBorder));
        }
        const TextFont& font = prominent ? EditorLayout::kSaveButtonFont : EditorLayout::kButtonFont;
        out.push_back(textCommand(button.frame, button.text, font.size, font.weight, enabled ? white(1) : white(0.3),
                                  DrawCommand::Alignment::center));
    }
}

void drawEditorHints(DisplayList& out, const EditorLayout& l) {
    for (const EditorText& line : l.hints)
        out.push_back(textCommand(line.frame, line.text, EditorLayout::kHintFont.size, EditorLayout::kHintFont.weight,
                                  color(PaletteRole::materialSecondaryLabel)));
}

std::vector<AccessibleNode> editorToolbarNodes(const EditorLayout& l, const EditorToolbar& t,
                                               std::optional<EditorButton> focused) {
    std::vector<AccessibleNode> nodes;
    AccessibleNode count;
    count.role = "text";
    // The full text comes from the toolbar, while the frame and the truncated flag describe the
    // count as it was laid out.
    count.name = t.slotCountText();
    count.frame = l.count.frame;
    count.truncated = l.count.truncated;
    // A count that changed is a text of its own: the canvas tells it, with the slot it tells of, and a reader
    // does not hear it twice.
    count.key = "count:" + count.name;
    nodes.push_back(std::move(count));
    for (const EditorButtonPlace& place : editorButtons(l)) {
        AccessibleNode n;
        n.role = "button";
        n.name = buttonName(t, place.button);
        n.frame = place.frame;
        n.enabled = editorButtonEnabled(t, place.button);
        n.focused = focused == place.button;
        // The English name keeps the key the same when the interface language or the Save button's
        // title changes.
        n.key = std::string("button:") + kButtons[static_cast<size_t>(place.button)].english;
        if (place.button == EditorButton::undo) n.help = t.undoHelp();
        if (place.button == EditorButton::redo) n.help = t.redoHelp();
        if (const EditorText* title = titled(l, place.button)) n.truncated = title->truncated;
        // Picks which of the toolbar's callbacks belongs to the button without reading it yet.
        // Each enumerator needs a case, as a null member pointer must not be applied to `t`. A
        // disabled button, or one whose callback is empty, gets no press at all.
        std::function<void()> EditorToolbar::*action = nullptr;
        switch (place.button) {
            case EditorButton::undo: action = &EditorToolbar::onUndo; break;
            case EditorButton::redo: action = &EditorToolbar::onRedo; break;
            case EditorButton::clear: action = &EditorToolbar::onClear; break;
            case EditorButton::cancel: action = &EditorToolbar::onCancel; break;
            case EditorButton::save: action = &EditorToolbar::onSave; break;
        }
        // The action's own copy: the toolbar may go with the editor while it runs.
        if (n.enabled && t.*action) n.press = t.*action;
        nodes.push_back(std::move(n));
    }
    return nodes;
}

AccessibleNode editorHintsNode(const EditorLayout& l, const std::string& hints) {
    AccessibleNode n;
    n.role = "text";
    n.name = hints;
    // The first line's frame seeds the union, so an empty rectangle is never joined into the
    // block. Without hints the frame stays a default Rect, and the node is still returned with its
    // name.
    Rect block = l.hints.empty() ? Rect() : l.hints.front().frame;
    for (const EditorText& line : l.hints) block = block.unionWith(line.frame);
    n.frame = block;
    n.key = "hints";
    return n;
}

}  // namespace qv
