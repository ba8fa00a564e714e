#pragma once
// The editing surface of the custom-layout editor as plain state: the slots of one layout as rectangles
// in the canvas's own coordinates (origin bottom-left, y upwards, points), the selection, undo and redo of
// whole slot lists, the snapping to the whole-percent grid and to guides, the collision refusal with its
// short red flash, and the pointer, menu and keyboard state machine that drives all of it. The view paints
// this state and forwards its input; nothing here knows of layouts, stores or screens.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/geometry.h"
#include "platform/lifetime.h"
#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/kit/text_metrics.h"

namespace qv {

class SlotCanvas {
public:
    static constexpr size_t kMaxSlots = 12;
    static constexpr size_t kUndoLimit = 100;
    static constexpr double kBadgeReach = 14;
    static constexpr double kHandleHitSize = 24;
    static constexpr double kDragThreshold = 4;
    static constexpr double kMinResizeExtent = 40;
    static constexpr double kGuideReach = 8;
    static constexpr double kCollisionShrink = 0.5;
    static constexpr double kFlashDuration = 0.2;
    static constexpr size_t kReorderGroupMinimum = 3;
    static constexpr double kSlotInset = 1.5;
    static constexpr double kBadgeOffset = 14 + 8;
    static constexpr double kWarningFraction = 0.1;

    // Virtual key codes the canvas answers.
    static constexpr uint16_t kDeleteKey = 51, kForwardDeleteKey = 117;
    static constexpr uint16_t kLeftArrow = 123, kRightArrow = 124, kDownArrow = 125, kUpArrow = 126;
    static constexpr uint16_t kTabKey = 48;

    enum class ResizeHandle { topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight };

    struct DragMode {
        enum class Kind { none, drawing, moving, resizing };
        Kind kind = Kind::none;
        Point origin;                                 // drawing
        int64_t index = 0;                            // moving, resizing
        Size dragOffset;                              // moving
        ResizeHandle handle = ResizeHandle::topLeft;  // resizing
        Rect originalRect;                            // moving, resizing
    };

    using Localize = std::function<std::string(std::string_view key, std::string_view english)>;

    // `runLoop` times the collision flash; `localize` names the context menu's items (English without it).
    explicit SlotCanvas(RunLoop& runLoop, Localize localize = {});
    SlotCanvas(const SlotCanvas&) = delete;
    SlotCanvas& operator=(const SlotCanvas&) = delete;

    // Called with the whole list after every change through `setSlots` or `deleteSelectedSlot`.
    std::function<void(const std::vector<Rect>&)> onSlotsChanged;
    // A slot's collision flash starts.
    std::function<void(int64_t)> onCollisionFlash;
    // The canvas needs painting again.
    std::function<void()> onNeedsDisplay;
    // A context menu is to be shown for the press at `point` (canvas coordinates).
    std::function<void(const Menu&, Point)> onContextMenu;
    // A context menu asked for from the keyboard is to be shown at the slot's number badge, whose square is
    // given (canvas coordinates).
    std::function<void(const Menu&, const Rect& badge)> onKeyboardContextMenu;

    // --- state
    const Rect& bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    const std::vector<Rect>& slots() const { return slots_; }
    std::optional<int64_t> selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(std::optional<int64_t> index);
    const std::set<int64_t>& collisionFlashIndices() const { return collisionFlashIndices_; }
    const std::vector<std::vector<Rect>>& undoStack() const { return undoStack_; }
    const std::vector<std::vector<Rect>>& redoStack() const { return redoStack_; }
    const DragMode& dragMode() const { return dragMode_; }
    bool hasDraggedWhileDrawing() const { return hasDraggedWhileDrawing_; }
    // The selection when it names an existing slot.
    std::optional<size_t> validSelection() const;

    // --- slot list
    // Replaces the list and reports it; no undo entry, the selection is left alone.
    void setSlots(std::vector<Rect> slots);
    void pushUndo();
    bool undo();
    bool redo();
    void deleteSelectedSlot();
    void moveSelectedSlot(int64_t offset);
    void moveSelectedSlotTo(int64_t index);

    // --- geometry
    // Each edge to the nearest whole percent of the bounds (halves away from zero); with `minimum` every
    // side is at least 1 %.
    Rect snapToGrid(const Rect& rect, bool minimum) const;
    // "W% × H%  @ X%, Y%", measured from the top-left of the bounds; empty for empty bounds.
    std::string infoText(const Rect& rect) const;
    static std::vector<std::pair<ResizeHandle, Point>> handlePoints(const Rect& rect);
    static Rect resizedRect(const Rect& start, ResizeHandle handle, Point p);
    Rect snapToGuides(const Rect& rect, int64_t index) const;
    std::vector<double> otherSlotEdges(int64_t index, bool xAxis) const;
    Rect clampToBounds(Rect rect) const;
    // The slot being drawn, once the pointer has moved far enough: snapped without the minimum.
    std::optional<Rect> pendingRect() const;
    // Whether a slot is narrower or lower than a tenth of the bounds.
    bool isWarned(const Rect& rect) const;
    // Where each slot's number badge sits (as last laid out).
    Point badgeCenter(size_t index) const;
    // The text of the info label now, if one shows.
    std::optional<std::string> infoLabelText() const;

    // A text the canvas draws on a dark pill: the text's box and the pill around it (canvas coordinates),
    // as wide and tall as the text service measures it.
    struct Label {
        std::string text;
        Rect box;
        Rect pill;
    };
    static constexpr TextFont kRulerFont{9, 600, false};
    static constexpr TextFont kInfoFont{11, 600, false};
    // The rulers' percent labels along the top edge and then the left edge, every 20 % (the corner's 0 %
    // once, on the top ruler); none for empty bounds.
    std::vector<Label> rulerLabels() const;
    // The info label in the top-right corner, below the top ruler's labels, when one shows.
    std::optional<Label> infoLabel() const;

    // --- input (canvas coordinates)
    void mouseDown(Point p);
    void mouseDragged(Point p);
    void mouseUp(Point p);
    void mouseMoved(Point p);
    void rightMouseDown(Point p);
    // True when the key was used up; other keys go on to whoever handles them next. The modifiers (event
    // flags) count for Tab, which Shift turns back, for the context-menu keys, for the arrows, which move the
    // selected slot and with Shift resize it (its right and top edges), and for N, which adds a slot alone.
    bool keyDown(uint16_t keyCode, const std::string& charactersIgnoringModifiers, uint64_t flags = 0);
    // A slot drawn without the pointer: the first free place from the top left for a slot of a quarter of the
    // canvas's width and half its height (else a quarter of its height, else a tenth of each), selected as it
    // comes; false, with nothing drawn, when the slots are all there are or no place is free.
    bool addSlotByKeyboard();
    // The keyboard's way through the slots, in slot order: the next one (`direction` 1) or the previous one
    // (-1) is selected, from none the first or the last. Past either end the selection clears and the result
    // is false: the keyboard goes on to the window's other controls.
    bool selectNextSlot(int direction);
    // The slot that selectNextSlot(`direction`) would select now; none past either end.
    std::optional<int64_t> nextSlot(int direction) const;

    // The context menu of slot `index`, its actions bound to this canvas.
    Menu contextMenu(int64_t index);
    // Slot `index` as the user reads it in the interface language: its menu's header ("Slot 3").
    std::string slotName(int64_t index) const;

    // Refusing a step: the slot flashes red for a moment.
    void flashCollision(int64_t index);
    // Puts the candidate in place of the slot, or refuses it with a flash.
    void applySlotRect(int64_t index, const Rect& candidate);
    // How many steps (an arrow, a resize, a drag's step), taken or refused, the selected slot has been given
    // in place so far: each is news to a reader even where the slot stays.
    uint64_t selectedSlotSteps() const { return selectedSlotSteps_; }

private:
    void needsDisplay() const;
    void report();
    bool restoreSnapshot(std::vector<std::vector<Rect>>& source, std::vector<std::vector<Rect>>& destination);
    bool collides(const Rect& rect, std::optional<size_t> except) const;
    void addDrawnSlot(Point origin, Point p);
    void endGesture();
    std::string text(std::string_view key, std::string_view english) const;

    RunLoop& runLoop_;
    Localize localize_;
    Rect bounds_;
    std::vector<Rect> slots_;
    std::optional<int64_t> selectedIndex_;
    std::set<int64_t> collisionFlashIndices_;
    std::vector<std::vector<Rect>> undoStack_;
    std::vector<std::vector<Rect>> redoStack_;
    DragMode dragMode_;
    bool hasDraggedWhileDrawing_ = false;
    uint64_t selectedSlotSteps_ = 0;
    Point currentMouseLocation_;
    LifetimeScope lifetime_;
};

}  // namespace qv
