/*
 * Turns pointer, key and menu input into edits of a list of slot rectangles, and works out from
 * that list what the view has to paint. A press sets a drag mode; each drag step builds a
 * candidate from the rectangle the gesture began with and passes it through guides, grid, bounds
 * and a collision test before it replaces the slot. The history holds whole lists, so a snapshot
 * has to be taken before the list changes. The selection is a bare index that can outlive its
 * slot, which is why edits check its range first. A changed list is stored before the callbacks
 * run, so a listener reads the new state.
 */
#include "layouts/slot_canvas.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/input.h"
#include "platform/key_convention.h"
#include "platform/keyboard_layout.h"

namespace qv {

namespace {

// Halves away from zero, as the percent grid and the info text round.
double roundHalfAway(double v) { return std::round(v); }

// Rounds before the cast because the cast alone would cut the fraction off: 33.6 becomes "34", not
// "33".
std::string percentText(double v) { return std::to_string(static_cast<long long>(roundHalfAway(v))); }

// Left squared to spare the root, so callers compare it with the square of their reach: 14 points
// of badge reach means at most 196 here.
double squaredDistance(Point a, Point b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The rectangle spanned by two points after both are clamped into `bounds`.
Rect spanned(Point a, Point b, const Rect& bounds) {
    // std::clamp requires a lower limit that is not above the upper one, so the bounds must not
    // have a negative size.
    auto clampPoint = [&](Point p) {
        return Point{std::clamp(p.x, bounds.minX(), bounds.maxX()), std::clamp(p.y, bounds.minY(), bounds.maxY())};
    };
    // Taking the smaller coordinate and the absolute difference makes the direction of the drag
    // irrelevant: from (300, 200) to (100, 50) gives origin (100, 50) and size 200 by 150.
    const Point p = clampPoint(a), q = clampPoint(b);
    return Rect(std::min(p.x, q.x), std::min(p.y, q.y), std::fabs(p.x - q.x), std::fabs(p.y - q.y));
}

// A slot menu item's title with the key that does the same in its "%@": the bracket key, which moves the
// selected slot with or without modifiers. The simulated desktop writes it as its menus do ("⌘["); a PC
// desktop names the key alone, as its keyboard prints it.
std::string withKey(std::string format, uint16_t keyCode, const char* character) {
    const KeyConvention& convention = keyConvention();
    const std::string key = convention.writesSymbols() ? convention.modifierName(eventflags::kCommand) + character
                                                       : convention.combinationText(0, keyCode, character);
    // Only the first placeholder is replaced; a translated title without one is returned as it is.
    if (const size_t at = format.find("%@"); at != std::string::npos) format.replace(at, 2, key);
    return format;
}

}  // namespace

SlotCanvas::SlotCanvas(RunLoop& runLoop, Localize localize) : runLoop_(runLoop), localize_(std::move(localize)) {}

// The slots are kept in canvas points and are not rescaled here, so their percentages change with
// the bounds until a new list is set.
void SlotCanvas::setBounds(const Rect& bounds) {
    bounds_ = bounds;
    needsDisplay();
}

// The index is stored without a range check. Readers that need a real slot go through
// validSelection, which treats a stale index as no selection.
void SlotCanvas::setSelectedIndex(std::optional<int64_t> index) {
    selectedIndex_ = index;
    needsDisplay();
}

// The gate in front of edits of the selected slot. The list can shrink or be replaced while the
// index stays, so the range is tested at the time of use, not when the selection is set.
std::optional<size_t> SlotCanvas::validSelection() const {
    if (!selectedIndex_ || *selectedIndex_ < 0 || static_cast<size_t>(*selectedIndex_) >= slots_.size())
        return std::nullopt;
    return static_cast<size_t>(*selectedIndex_);
}

void SlotCanvas::needsDisplay() const {
    if (onNeedsDisplay) onNeedsDisplay();
}

// Hands out the live list by reference, so it must run after the change is complete.
void SlotCanvas::report() {
    if (onSlotsChanged) onSlotsChanged(slots_);
}

// Without a localizer the English text passed along with the key is used, so the menu has titles
// either way.
std::string SlotCanvas::text(std::string_view key, std::string_view english) const {
    return localize_ ? localize_(key, english) : std::string(english);
}

// ------------------------------------------------------------------------------------------ slot list

void SlotCanvas::setSlots(std::vector<Rect> slots) {
    // The list is in place before either callback runs; a listener that reads slots() gets the
    // same list it is handed.
    slots_ = std::move(slots);
    needsDisplay();
    report();
}

// Must be called before the list is changed, since it copies the current one. At 100 entries the
// oldest makes room, so the stack stays at 100. A new edit also drops the redo lists, because they
// belong to a course of edits that has just been left.
void SlotCanvas::pushUndo() {
    if (undoStack_.size() >= kUndoLimit) undoStack_.erase(undoStack_.begin());
    undoStack_.push_back(slots_);
    redoStack_.clear();
}

// Undo and redo are the same exchange with the stacks swapped: the newest list of the source
// becomes current and the current one goes onto the destination. The destination needs no limit of
// its own, because each call moves one entry across and pushUndo empties the redo stack, so both
// stacks together never exceed 100.
bool SlotCanvas::restoreSnapshot(std::vector<std::vector<Rect>>& source, std::vector<std::vector<Rect>>& destination) {
    if (source.empty()) return false;
    // Moved out before pop_back destroys the stack's last element.
    std::vector<Rect> restored = std::move(source.back());
    source.pop_back();
    // The current list has to be saved before setSlots overwrites it, or the step could not be
    // reversed.
    destination.push_back(slots_);
    // One display of the restored list with nothing selected (setSlots shows it): none in between.
    selectedIndex_.reset();
    setSlots(std::move(restored));
    return true;
}

bool SlotCanvas::undo() { return restoreSnapshot(undoStack_, redoStack_); }

bool SlotCanvas::redo() { return restoreSnapshot(redoStack_, undoStack_); }

void SlotCanvas::deleteSelectedSlot() {
    const auto s = validSelection();
    if (!s) return;
    // Taken after the selection check, so a delete with nothing selected leaves no empty step in
    // the history.
    pushUndo();
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(*s));
    // Never shown with the selection on the slot that moved into the deleted one's place.
    selectedIndex_.reset();
    // The slot was erased in place rather than through setSlots, so display and report have to be
    // triggered here.
    needsDisplay();
    report();
}

// Moves by a relative offset and stops at the ends. In a list of three, index 2 with +1 is cut to
// 2 and nothing happens; index 1 with -3 gives -2 and becomes 0. Returning when the place stays
// the same keeps such presses out of the undo history.
void SlotCanvas::moveSelectedSlot(int64_t offset) {
    const auto sel = validSelection();
    if (!sel) return;
    const int64_t s = static_cast<int64_t>(*sel);
    const int64_t n = static_cast<int64_t>(slots_.size());
    int64_t t = std::min(s + offset, n - 1);
    if (t < 0) {
        if (s == 0) return;
        t = 0;
    }
    if (t == s) return;
    moveSelectedSlotTo(t);
}

// The index is the place the slot has after the move, not a gap between the old places. Values
// outside the list are brought to its nearest end.
void SlotCanvas::moveSelectedSlotTo(int64_t index) {
    const auto sel = validSelection();
    if (!sel) return;
    const int64_t s = static_cast<int64_t>(*sel);
    const int64_t n = static_cast<int64_t>(slots_.size());
    const int64_t t = std::max<int64_t>(std::min(index, n - 1), 0);
    if (t == s) return;
    pushUndo();
    std::vector<Rect> copy = slots_;
    const Rect moved = copy[static_cast<size_t>(s)];
    // Erasing first makes the target index right for both directions. Moving index 0 to 2 in A B C
    // D leaves B C D after the erase, and inserting at 2 gives B C A D, with A at index 2.
    copy.erase(copy.begin() + s);
    copy.insert(copy.begin() + t, moved);
    setSlots(std::move(copy));
    // The selection follows the moved slot. It changes after setSlots has already asked for a
    // display, hence the second request.
    selectedIndex_ = t;
    needsDisplay();
}

// ------------------------------------------------------------------------------------------- geometry

Rect SlotCanvas::snapToGrid(const Rect& rect, bool minimum) const {
    const Rect b = bounds_;
    // Written as a negated comparison so that NaN counts as empty too. Without a usable size there
    // is no grid step to divide by, and the rectangle comes back untouched.
    if (!(b.width() > 0) || !(b.height() > 0)) return rect;
    const double sx = 0.01 * b.width(), sy = 0.01 * b.height();
    // The four edges are rounded, not origin and size, so slots that share an edge still share it
    // afterwards. With bounds 1000 wide from 0 the step is 10, and edges at 123 and 247 go to 120
    // and 250.
    const double x0 = roundHalfAway((rect.minX() - b.minX()) / sx) * sx;
    double x1 = roundHalfAway((rect.maxX() - b.minX()) / sx) * sx;
    const double y0 = roundHalfAway((rect.minY() - b.minY()) / sy) * sy;
    double y1 = roundHalfAway((rect.maxY() - b.minY()) / sy) * sy;
    if (minimum) {
        // The minimum grows to the right, and below to the top, from the rounded left and bottom
        // edges. At the canvas's far edge this can reach past the bounds, which is why
        // applySlotRect clamps after snapping.
        if (x1 - x0 < sx) x1 = x0 + sx;
        if (y1 - y0 < sy) y1 = y0 + sy;
    } else {
        x1 = std::max(x1, x0);
        y1 = std::max(y1, y0);
    }
    return Rect(b.minX() + x0, b.minY() + y0, x1 - x0, y1 - y0);
}

std::string SlotCanvas::infoText(const Rect& rect) const {
    const Rect b = bounds_;
    if (!(b.width() > 0) || !(b.height() > 0)) return {};
    const double x = (rect.minX() - b.minX()) / b.width() * 100;
    // The canvas counts y upwards but the text counts from the top, so the slot's upper edge is
    // measured down from the upper bound. In bounds of 1000 by 500 at the origin, a slot at (250,
    // 0) sized 500 by 250 reads 50% by 50% at 25%, 50%.
    const double y = (b.maxY() - rect.maxY()) / b.height() * 100;
    const double w = rect.width() / b.width() * 100;
    const double h = rect.height() / b.height() * 100;
    return percentText(w) + "% \u00D7 " + percentText(h) + "%  @ " + percentText(x) + "%, " + percentText(y) + "%";
}

std::vector<std::pair<SlotCanvas::ResizeHandle, Point>> SlotCanvas::handlePoints(const Rect& rect) {
    const Rect r = rect.insetBy(kSlotInset, kSlotInset);
    // A slot thinner than the inset keeps its handles on its own centre line.
    const Rect s = r.isNull() ? Rect(rect.midX(), rect.midY(), 0, 0) : r;
    // The order matters: mouseDown takes the first handle whose hit square holds the press, so on
    // a small slot with overlapping squares the earlier entry wins.
    return {{ResizeHandle::topLeft, {s.minX(), s.maxY()}},  {ResizeHandle::top, {s.midX(), s.maxY()}},
            {ResizeHandle::topRight, {s.maxX(), s.maxY()}}, {ResizeHandle::left, {s.minX(), s.midY()}},
            {ResizeHandle::right, {s.maxX(), s.midY()}},    {ResizeHandle::bottomLeft, {s.minX(), s.minY()}},
            {ResizeHandle::bottom, {s.midX(), s.minY()}},   {ResizeHandle::bottomRight, {s.maxX(), s.minY()}}};
}

// Works from the rectangle at the start of the gesture and the current pointer, never from the
// previous step, so errors cannot add up. Edges the handle does not control keep their starting
// values.
Rect SlotCanvas::resizedRect(const Rect& start, ResizeHandle handle, Point p) {
    double L = start.minX(), B = start.minY(), R = start.maxX(), T = start.maxY();
    switch (handle) {
        case ResizeHandle::topLeft: L = p.x, T = p.y; break;
        case ResizeHandle::top: T = p.y; break;
        case ResizeHandle::topRight: R = p.x, T = p.y; break;
        case ResizeHandle::left: L = p.x; break;
        case ResizeHandle::right: R = p.x; break;
        case ResizeHandle::bottomLeft: L = p.x, B = p.y; break;
        case ResizeHandle::bottom: B = p.y; break;
        case ResizeHandle::bottomRight: R = p.x, B = p.y; break;
    }
    // The fixed edge holds: a slot dragged across itself stays the minimum on that side, never mirrored.
    if (R - L < kMinResizeExtent) {
        const bool movesLeft =
            handle == ResizeHandle::topLeft || handle == ResizeHandle::left || handle == ResizeHandle::bottomLeft;
        // With edges at 100 and 300, dragging the left handle to 290 leaves 10 points; the left
        // edge is put back to 260 and the right one stays at 300.
        if (movesLeft) L = R - kMinResizeExtent;
        else R = L + kMinResizeExtent;
    }
    if (T - B < kMinResizeExtent) {
        const bool movesBottom =
            handle == ResizeHandle::bottomLeft || handle == ResizeHandle::bottom || handle == ResizeHandle::bottomRight;
        if (movesBottom) B = T - kMinResizeExtent;
        else T = B + kMinResizeExtent;
    }
    return Rect(L, B, R - L, T - B);
}

std::vector<double> SlotCanvas::otherSlotEdges(int64_t index, bool xAxis) const {
    std::vector<double> edges;
    for (size_t j = 0; j < slots_.size(); ++j) {
        // The slot's own edges are left out, because they would lie at or near the place it is
        // moving from and hold it there.
        if (static_cast<int64_t>(j) == index) continue;
        edges.push_back(xAxis ? slots_[j].minX() : slots_[j].minY());
        edges.push_back(xAxis ? slots_[j].maxX() : slots_[j].maxY());
    }
    return edges;
}

// Moves the rectangle to nearby guides, each axis on its own, without changing its size. The
// result need not lie on the percent grid or within the bounds; applySlotRect sees to both
// afterwards.
Rect SlotCanvas::snapToGuides(const Rect& r, int64_t index) const {
    auto snapAxis = [&](double start, double extent, bool xAxis) {
        std::vector<double> guides = otherSlotEdges(index, xAxis);
        if (xAxis) guides.insert(guides.end(), {bounds_.minX(), bounds_.midX(), bounds_.maxX()});
        else guides.insert(guides.end(), {bounds_.minY(), bounds_.midY(), bounds_.maxY()});
        double v = start;
        for (double g : guides)
            if (std::fabs(start - g) <= kGuideReach) {
                // The first guide within reach wins, not the nearest. Edges of other slots come
                // first, in slot order, and the canvas's edges and middle come last.
                v = g;
                break;
            }
        // The far edge has the last word when both are near a guide.
        for (double g : guides)
            if (std::fabs(v + extent - g) <= kGuideReach) {
                // The far edge is tested after the near edge has snapped. With start 97, extent
                // 210 and guides at 100 and 304, the start first goes to 100; the far edge is then
                // at 310, within 8 of 304, so the start ends at 94.
                v = g - extent;
                break;
            }
        return v;
    };
    const double x = snapAxis(r.minX(), r.width(), true);
    const double y = snapAxis(r.minY(), r.height(), false);
    return Rect(x, y, r.width(), r.height());
}

Rect SlotCanvas::clampToBounds(Rect r) const {
    const Rect b = bounds_;
    r = r.standardized();
    // Size is cut before position. Once the slot fits, pulling it back from the right or top edge
    // cannot push it out at the left or bottom: at x 950 and width 100 in bounds 0 to 1000 it
    // lands at 900.
    if (r.size.width > b.width()) r.size.width = b.width();
    if (r.size.height > b.height()) r.size.height = b.height();
    if (r.origin.x < b.minX()) r.origin.x = b.minX();
    if (r.origin.y < b.minY()) r.origin.y = b.minY();
    if (r.origin.x + r.size.width > b.maxX()) r.origin.x = b.maxX() - r.size.width;
    if (r.origin.y + r.size.height > b.maxY()) r.origin.y = b.maxY() - r.size.height;
    return r;
}

std::optional<Rect> SlotCanvas::pendingRect() const {
    if (dragMode_.kind != DragMode::Kind::drawing || !hasDraggedWhileDrawing_) return std::nullopt;
    // Without the minimum the preview can be flat, with a width or height of zero, while the slot
    // made from the same drag in addDrawnSlot is at least one percent each way.
    return snapToGrid(spanned(dragMode_.origin, currentMouseLocation_, bounds_), false);
}

bool SlotCanvas::isWarned(const Rect& rect) const {
    if (!(bounds_.width() > 0) || !(bounds_.height() > 0)) return false;
    return rect.width() / bounds_.width() < kWarningFraction || rect.height() / bounds_.height() < kWarningFraction;
}

Point SlotCanvas::badgeCenter(size_t index) const {
    if (index >= slots_.size()) return {};
    const Rect& rect = slots_[index];
    // The badge sits inside the slot's inset outline, whatever the slot's size.
    const double minX = rect.minX() + kSlotInset, maxY = rect.maxY() - kSlotInset;
    // The centre is 23.5 points right of and below the slot's top-left corner: the 1.5 inset plus
    // 22. A slot at minX 100 and maxY 500 has its badge at (123.5, 476.5), and mouseDown tests
    // presses against this same point.
    return {minX + kBadgeOffset, maxY - kBadgeOffset};
}

std::optional<std::string> SlotCanvas::infoLabelText() const {
    if (!(bounds_.width() > 0) || !(bounds_.height() > 0)) return std::nullopt;
    // A slot being drawn takes precedence over the selected one.
    if (const auto pending = pendingRect()) return infoText(*pending);
    if (const auto s = validSelection()) return infoText(slots_[*s]);
    return std::nullopt;
}

std::vector<SlotCanvas::Label> SlotCanvas::rulerLabels() const {
    const Rect b = bounds_;
    if (!(b.width() > 0) || !(b.height() > 0)) return {};
    const TextMetrics& metrics = textMetrics();
    // The negative inset grows the text box into its pill, by 4 on the left and right and 2 above
    // and below.
    const auto label = [](std::string text, const Rect& box) {
        return Label{std::move(text), box, box.insetBy(-4, -2)};
    };
    std::vector<Label> top, left;
    for (int i = 0; i <= 10; i += 2) {
        const std::string text = std::to_string(i * 10) + "%";
        const double tw = metrics.advance(text, kRulerFont), th = metrics.lineHeight(text, kRulerFont);
        // Below the top ruler's tick, centred on it and kept inside the canvas.
        const double x = b.minX() + b.width() * i / 10;
        // The outer labels cannot be centred on their ticks without leaving the canvas. With width
        // 1000 and a text 24 wide, the 100% label would start at 988 and is pulled back to 974,
        // which leaves 2 points at the edge.
        const double l = std::min(std::max(x - tw / 2, b.minX() + 2), b.maxX() - tw - 2);
        top.push_back(label(text, Rect(l, b.maxY() - th - 12, tw, th)));
        // Beside the left ruler's tick, likewise kept inside. Its 0 % would lie on the top ruler's, in the
        // corner both rulers share: that one label marks the corner for both.
        if (i == 0) continue;
        // The left ruler counts downwards from the top edge, as the info text does, so y falls as
        // the percentage rises.
        const double y = b.maxY() - b.height() * i / 10;
        const double bottom = std::min(std::max(y - th / 2, b.minY() + 2), b.maxY() - th - 2);
        left.push_back(label(text, Rect(b.minX() + 12, bottom, tw, th)));
    }
    top.insert(top.end(), left.begin(), left.end());
    return top;
}

std::optional<SlotCanvas::Label> SlotCanvas::infoLabel() const {
    const auto text = infoLabelText();
    if (!text) return std::nullopt;
    const TextMetrics& metrics = textMetrics();
    const double tw = metrics.advance(*text, kInfoFont), th = metrics.lineHeight(*text, kInfoFont);
    // 12 in from the right edge and below the top ruler's labels: 12 down from the top edge it would cover
    // the last of them.
    const double rulerBottom = bounds_.maxY() - 12 - metrics.lineHeight("100%", kRulerFont) - 2;
    // The pill is the text plus 8 at each side and 4 above and below, and the inset in the return
    // line gives the text box back. For a text 100 wide and a right edge at 1000 it runs from 872
    // to 988. Vertically it starts 4 points below the ruler pills.
    const Rect pill(bounds_.maxX() - tw - 16 - 12, rulerBottom - 4 - th - 8, tw + 16, th + 8);
    return Label{*text, pill.insetBy(8, 4), pill};
}

// ----------------------------------------------------------------------------------- edits of a slot

bool SlotCanvas::collides(const Rect& rect, std::optional<size_t> except) const {
    // Half a point comes off each side, so slots that merely touch do not collide, nor do those
    // with a slight rounding overlap. Slots from 0 to 100 and 100 to 200 are compared as 0.5 to
    // 99.5 and 100.5 to 199.5.
    const Rect shrunk = rect.insetBy(kCollisionShrink, kCollisionShrink);
    if (shrunk.isNull()) return false;
    for (size_t j = 0; j < slots_.size(); ++j) {
        // An edited slot must not be compared with its own old place, which its candidate usually
        // overlaps.
        if (except && j == *except) continue;
        const Rect other = slots_[j].insetBy(kCollisionShrink, kCollisionShrink);
        if (!other.isNull() && shrunk.intersects(other)) return true;
    }
    return false;
}

void SlotCanvas::flashCollision(int64_t index) {
    // A drag held against a neighbour asks for a flash at each step. While one is running the
    // request is dropped, so there is a single timer per index and the flash is not prolonged.
    if (collisionFlashIndices_.count(index)) return;
    collisionFlashIndices_.insert(index);
    needsDisplay();
    if (onCollisionFlash) onCollisionFlash(index);
    lifetime_.postAfter(runLoop_, kFlashDuration, [this, index] {
        collisionFlashIndices_.erase(index);
        needsDisplay();
    });
}

// Drags, resizes and arrow steps all end here, where a candidate is either made to fit and stored
// or refused with the list untouched. It takes no undo snapshot itself, because a drag calls it
// many times and already has one from mouseDown.
void SlotCanvas::applySlotRect(int64_t index, const Rect& candidate) {
    // A step for a slot that is gone (the list shrank under the gesture) has nothing to act on.
    if (index < 0 || static_cast<size_t>(index) >= slots_.size()) return;
    if (selectedIndex_ == index) ++selectedSlotSteps_;
    // Snapping comes first because its one percent minimum can carry an edge past the bounds;
    // clamping then brings the slot back.
    const Rect r = clampToBounds(snapToGrid(candidate, true));
    if (r.width() < 0.01 * bounds_.width() || r.height() < 0.01 * bounds_.height()) {
        flashCollision(index);
        return;
    }
    // A refused step leaves the slot where the last accepted one put it. The drag goes on, and a
    // later pointer position can be accepted again.
    if (collides(r, static_cast<size_t>(index))) {
        flashCollision(index);
        return;
    }
    std::vector<Rect> copy = slots_;
    copy[static_cast<size_t>(index)] = r;
    setSlots(std::move(copy));
}

// Makes a slot from a finished drag, cutting away what overlaps existing slots. The limit on the
// number of slots is checked in mouseDown before drawing starts, not here.
void SlotCanvas::addDrawnSlot(Point origin, Point p) {
    const double minW = 0.01 * bounds_.width(), minH = 0.01 * bounds_.height();
    Rect r = snapToGrid(spanned(origin, p, bounds_), true);
    if (r.width() < minW || r.height() < minH) return;
    r = clampToBounds(r);
    // The cuts build on one another: each slot is compared with what the earlier ones have left of
    // the new rectangle.
    for (const Rect& slot : slots_) {
        const Rect o = r.intersection(slot);
        if (o.isNull() || !(o.width() > 0) || !(o.height() > 0)) continue;
        // The cut goes along the overlap's shorter side, so as little as possible is lost. Drawn
        // from 200 to 600 over a slot from 0 to 250 of the same height 500, the overlap is 50 by
        // 500; the slot's middle, 125, is not right of 400, so the new left edge moves to 250 and
        // the width becomes 350.
        if (o.height() > o.width()) {
            if (!(slot.midX() > r.midX())) r.origin.x += o.width();
            r.size.width -= o.width();
        } else {
            if (!(slot.midY() > r.midY())) r.origin.y += o.height();
            r.size.height -= o.height();
        }
    }
    // Existing slots may have edges off the grid, and a cut takes over such an edge, so the result
    // is snapped again. That can grow it back into a neighbour, which the collision test below
    // catches.
    r = snapToGrid(r, true);
    if (r.width() < minW || r.height() < minH) return;
    if (collides(r, std::nullopt)) return;
    // Taken only once nothing can refuse the slot any more, so a failed drawing leaves no undo
    // step and keeps the redo lists.
    pushUndo();
    std::vector<Rect> copy = slots_;
    copy.push_back(r);
    // Selected as it comes: the list is never shown with the new slot in it and nothing selected.
    selectedIndex_ = static_cast<int64_t>(copy.size()) - 1;
    setSlots(std::move(copy));
}

// -------------------------------------------------------------------------------------------- input

void SlotCanvas::mouseDown(Point p) {
    currentMouseLocation_ = p;
    // The order of the tests decides what a press means: number badges first, then the handles of
    // the selected slot, then the slots themselves, and last the empty canvas. Badges and handles
    // lie over slot areas and could not be reached if the slots were tested first.
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (squaredDistance(badgeCenter(i), p) > kBadgeReach * kBadgeReach) continue;
        // The selection has to be set before the menu opens, because the menu's actions work on
        // the selected slot.
        setSelectedIndex(static_cast<int64_t>(i));
        if (onContextMenu) onContextMenu(contextMenu(static_cast<int64_t>(i)), p);
        return;
    }
    if (const auto s = validSelection()) {
        for (const auto& [handle, point] : handlePoints(slots_[*s])) {
            const Rect square(point.x - kHandleHitSize / 2, point.y - kHandleHitSize / 2, kHandleHitSize,
                              kHandleHitSize);
            if (!square.contains(p)) continue;
            // One snapshot at the press covers the whole gesture, so a single undo takes back the
            // complete resize however many steps it had.
            pushUndo();
            dragMode_ = DragMode{};
            dragMode_.kind = DragMode::Kind::resizing;
            dragMode_.index = static_cast<int64_t>(*s);
            dragMode_.handle = handle;
            dragMode_.originalRect = slots_[*s];
            return;
        }
    }
    // Searched from the end, so where slots overlap the one later in the list is taken.
    // rightMouseDown uses the same order.
    for (size_t k = slots_.size(); k-- > 0;) {
        if (!slots_[k].contains(p)) continue;
        setSelectedIndex(static_cast<int64_t>(k));
        pushUndo();
        dragMode_ = DragMode{};
        dragMode_.kind = DragMode::Kind::moving;
        dragMode_.index = static_cast<int64_t>(k);
        // Remembers where inside the slot it was gripped; otherwise its corner would jump to the
        // pointer on the first step.
        dragMode_.dragOffset = Size{p.x - slots_[k].minX(), p.y - slots_[k].minY()};
        dragMode_.originalRect = slots_[k];
        return;
    }
    selectedIndex_.reset();
    dragMode_ = DragMode{};
    // With 12 slots in the list, or for a press outside the bounds, the mode stays none and the
    // drag that follows does nothing.
    if (slots_.size() < kMaxSlots && bounds_.contains(p)) {
        hasDraggedWhileDrawing_ = false;
        dragMode_.kind = DragMode::Kind::drawing;
        dragMode_.origin = p;
    }
    // Shown with the gesture it starts: a slot being drawn has let the selection go for now.
    needsDisplay();
}

void SlotCanvas::mouseDragged(Point p) {
    currentMouseLocation_ = p;
    switch (dragMode_.kind) {
        case DragMode::Kind::drawing:
            // Once the pointer has moved 4 points the flag stays set for the gesture, even if the
            // pointer returns to its origin.
            if (!hasDraggedWhileDrawing_ && squaredDistance(p, dragMode_.origin) >= kDragThreshold * kDragThreshold)
                hasDraggedWhileDrawing_ = true;
            needsDisplay();
            break;
        case DragMode::Kind::moving:
        case DragMode::Kind::resizing: {
            // Delete or undo in mid-gesture can take the slot away: the gesture ends there.
            if (dragMode_.index < 0 || static_cast<size_t>(dragMode_.index) >= slots_.size()) {
                endGesture();
                return;
            }
            // Built from the original rectangle and the pointer. Were it built from the slot's
            // current place, each snap or refusal would shift the slot away from the pointer for
            // good.
            const Rect candidate = dragMode_.kind == DragMode::Kind::moving
                                       ? Rect(p.x - dragMode_.dragOffset.width, p.y - dragMode_.dragOffset.height,
                                              dragMode_.originalRect.width(), dragMode_.originalRect.height())
                                       : resizedRect(dragMode_.originalRect, dragMode_.handle, p);
            applySlotRect(dragMode_.index, snapToGuides(candidate, dragMode_.index));
            break;
        }
        case DragMode::Kind::none: break;
    }
}

// Also resets the drawing flag, so pendingRect has nothing to show once a gesture is over.
void SlotCanvas::endGesture() {
    dragMode_ = DragMode{};
    hasDraggedWhileDrawing_ = false;
}

void SlotCanvas::mouseUp(Point p) {
    currentMouseLocation_ = p;
    if (dragMode_.kind == DragMode::Kind::drawing) {
        // Origin and flag are copied because endGesture clears them. The gesture ends before the
        // slot is added so that the new list is not shown together with the preview of the same
        // slot.
        const Point origin = dragMode_.origin;
        const bool drew = hasDraggedWhileDrawing_;
        endGesture();
        if (drew) addDrawnSlot(origin, p);
        needsDisplay();
        return;
    }
    endGesture();
}

void SlotCanvas::mouseMoved(Point p) {
    currentMouseLocation_ = p;
    // Only a slot being drawn depends on the pointer's position here; otherwise a move needs no
    // repaint.
    if (dragMode_.kind == DragMode::Kind::drawing) needsDisplay();
}

// A press outside the slots opens no menu and leaves the selection as it was.
void SlotCanvas::rightMouseDown(Point p) {
    for (size_t k = slots_.size(); k-- > 0;) {
        if (!slots_[k].contains(p)) continue;
        setSelectedIndex(static_cast<int64_t>(k));
        if (onContextMenu) onContextMenu(contextMenu(static_cast<int64_t>(k)), p);
        return;
    }
}

std::optional<int64_t> SlotCanvas::nextSlot(int direction) const {
    const auto n = static_cast<int64_t>(slots_.size());
    const auto s = validSelection();
    // Without a selection the walk starts at the end it comes from: 0 going forwards, n - 1 going
    // backwards. In an empty list these are 0 and -1, and the range check turns both into nothing.
    const int64_t next = s ? static_cast<int64_t>(*s) + direction : direction > 0 ? 0 : n - 1;
    if (next < 0 || next >= n) return std::nullopt;
    return next;
}

bool SlotCanvas::selectNextSlot(int direction) {
    const std::optional<int64_t> next = nextSlot(direction);
    if (!next) {
        // Tests the raw index rather than validSelection, so an index that no longer names a slot
        // is cleared too.
        if (selectedIndex_) setSelectedIndex(std::nullopt);
        return false;
    }
    setSelectedIndex(*next);
    return true;
}

// Special keys are tested first, then characters, then key codes. Brackets go by character, so
// they follow the keyboard layout, while the arrows and the delete keys go by their code.
bool SlotCanvas::keyDown(uint16_t keyCode, const std::string& characters, uint64_t flags) {
    constexpr uint64_t kOtherModifiers = eventflags::kControl | eventflags::kOption | eventflags::kCommand;
    // Tab with Control, Option or Command is not a step through the slots; it matches nothing
    // below either, unless it opens the context menu.
    if (keyCode == kTabKey && !(flags & kOtherModifiers)) return selectNextSlot((flags & eventflags::kShift) ? -1 : 1);
    if (opensContextMenu(keyCode, flags)) {
        // The menu of the selected slot, as a press on its badge opens it; without one the key goes on.
        const auto s = validSelection();
        if (!s) return false;
        const Point badge = badgeCenter(*s);
        const Rect square(badge.x - kBadgeReach, badge.y - kBadgeReach, 2 * kBadgeReach, 2 * kBadgeReach);
        if (onKeyboardContextMenu) onKeyboardContextMenu(contextMenu(static_cast<int64_t>(*s)), square);
        return true;
    }
    if (characters == "[") {
        // The key is used up even when nothing is selected or the slot is already first.
        moveSelectedSlot(-1);
        return true;
    }
    if (characters == "]") {
        moveSelectedSlot(+1);
        return true;
    }
    if ((characters == "n" || characters == "N") && !(flags & kOtherModifiers)) {
        addSlotByKeyboard();
        return true;
    }
    double dx = 0, dy = 0;
    switch (keyCode) {
        case kDeleteKey:
        case kForwardDeleteKey: deleteSelectedSlot(); return true;
        // One step is one percent of the canvas along that axis, the same as the grid, so snapping
        // does not swallow it. Down is negative because y counts upwards.
        case kLeftArrow: dx = -0.01 * bounds_.width(); break;
        case kRightArrow: dx = 0.01 * bounds_.width(); break;
        case kDownArrow: dy = -0.01 * bounds_.height(); break;
        case kUpArrow: dy = 0.01 * bounds_.height(); break;
        default: return false;
    }
    const auto s = validSelection();
    // An arrow without a selected slot still counts as handled and does not go on to another
    // control.
    if (!s) return true;
    // Refers into the list that applySlotRect replaces, so it may be read only to build the new
    // rectangle, not after that call.
    const Rect& slot = slots_[*s];
    const auto index = static_cast<int64_t>(*s);
    if (!(flags & eventflags::kShift)) {
        applySlotRect(index, slot.offsetBy(dx, dy));
        return true;
    }
    // Shift resizes from the bottom-left corner, which stays: the right edge follows ← →, the top ↑ ↓. An
    // edge at the canvas's goes no further (kept in bounds, the slot would move instead).
    const Rect next(slot.minX(), slot.minY(), slot.width() + dx, slot.height() + dy);
    if (bounds_.contains(next)) applySlotRect(index, next);
    else flashCollision(index);
    return true;
}

bool SlotCanvas::addSlotByKeyboard() {
    if (slots_.size() >= kMaxSlots || !(bounds_.width() > 0) || !(bounds_.height() > 0)) return false;
    // Sizes and places in whole percent of the canvas, places in steps of 5 %, rows from the top.
    constexpr std::array<std::pair<int, int>, 3> kSizes{{{25, 50}, {25, 25}, {10, 10}}};
    // The search tries one size over the whole canvas before it goes to the next smaller one, row
    // by row from the top and left to right. On an empty canvas the first slot takes 0 to 25%
    // across and the upper half; the next call finds 25 to 50% beside it, since touching slots do
    // not collide.
    for (const auto& [w, h] : kSizes)
        for (int top = 100; top - h >= 0; top -= 5)
            for (int left = 0; left + w <= 100; left += 5) {
                const Rect r(bounds_.minX() + left * bounds_.width() / 100,
                             bounds_.minY() + (top - h) * bounds_.height() / 100, w * bounds_.width() / 100,
                             h * bounds_.height() / 100);
                if (collides(r, std::nullopt)) continue;
                // Reached only when a free place was found, so a search without success leaves the
                // history alone.
                pushUndo();
                std::vector<Rect> copy = slots_;
                copy.push_back(r);
                selectedIndex_ = static_cast<int64_t>(copy.size()) - 1;
                setSlots(std::move(copy));
                return true;
            }
    return false;
}

// ----------------------------------------------------------------------------------------- the menu

std::string SlotCanvas::slotName(int64_t index) const {
    std::string name = text("slot.header", "Slot %lld");
    if (const auto at = name.find("%lld"); at != std::string::npos) name.replace(at, 4, std::to_string(index + 1));
    return name;
}

// The index decides the header, what is enabled and which position is checked, but the actions
// move or delete the selected slot. The slot must therefore be selected before its menu is shown,
// as the callers in the pointer and key handlers do.
Menu SlotCanvas::contextMenu(int64_t index) {
    const int64_t n = static_cast<int64_t>(slots_.size());
    SlotCanvas* self = this;
    // The actions run after this function has returned, so each keeps its own copy of the work to
    // do and reaches the canvas through the lifetime scope, not through locals.
    auto act = [self, this](std::function<void(SlotCanvas&)> f) {
        return std::function<void()>(lifetime_.bind([self, f] { f(*self); }));
    };
    auto item = [](std::string title, bool enabled, std::function<void()> action) {
        MenuItem m;
        m.title = std::move(title);
        m.enabled = enabled;
        m.action = std::move(action);
        return m;
    };
    Menu menu;
    MenuItem headerItem = item(slotName(index), false, nullptr);
    headerItem.isHeader = true;
    menu.items.push_back(headerItem);
    menu.items.push_back(MenuItem::separatorItem());
    menu.items.push_back(item(withKey(text("slot.moveUp", "Move Up  (%@)"), keycodes::kLeftBracket, "["), index > 0,
                              act([](SlotCanvas& c) { c.moveSelectedSlot(-1); })));
    menu.items.push_back(item(withKey(text("slot.moveDown", "Move Down  (%@)"), keycodes::kRightBracket, "]"),
                              index < n - 1, act([](SlotCanvas& c) { c.moveSelectedSlot(+1); })));
    // With two slots, Move Up and Move Down already reach both places; direct jumps are offered
    // from three slots on.
    if (slots_.size() >= kReorderGroupMinimum) {
        menu.items.push_back(MenuItem::separatorItem());
        menu.items.push_back(item(text("slot.moveToFirst", "Move to First"), index != 0,
                                  act([](SlotCanvas& c) { c.moveSelectedSlotTo(0); })));
        menu.items.push_back(item(text("slot.moveToLast", "Move to Last"), index != n - 1, act([](SlotCanvas& c) {
                                      // The last place is worked out when the item is chosen, from
                                      // the list as it is then, not from the count taken when the
                                      // menu was built.
                                      c.moveSelectedSlotTo(static_cast<int64_t>(c.slots().size()) - 1);
                                  })));
        menu.items.push_back(MenuItem::separatorItem());
        MenuItem position = item(text("slot.setPosition", "Set Position"), true, nullptr);
        for (int64_t k = 0; k < n; ++k) {
            // Titles count from 1 and places from 0: the entry "3" moves the slot to index 2. The
            // checked entry names the slot's present place, and moveSelectedSlotTo returns there
            // without adding an undo step.
            MenuItem entry = item(std::to_string(k + 1), true, act([k](SlotCanvas& c) { c.moveSelectedSlotTo(k); }));
            entry.checked = k == index;
            position.submenu.push_back(std::move(entry));
        }
        menu.items.push_back(std::move(position));
    }
    menu.items.push_back(MenuItem::separatorItem());
    menu.items.push_back(
        item(text("slot.deleteSlot", "Delete Slot"), true, act([](SlotCanvas& c) { c.deleteSelectedSlot(); })));
    return menu;
}

}  // namespace qv
