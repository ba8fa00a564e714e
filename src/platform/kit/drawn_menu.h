#pragma once
// The menu that a panel drawing itself opens over its content: a pop-up button's choices under the button,
// or a control's context menu at the pointer. One kind for all of them, so that each is drawn, hit, named
// for a screen reader and closed the same way. Plain C++: the panel keeps it, draws its display list last
// and routes the pointer to it first while it is open.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/panels.h"

namespace qv {

class DrawnMenu {
public:
    static constexpr double kItemHeight = 22;
    static constexpr double kSeparatorHeight = 11;
    static constexpr double kPadding = 5;       // above the first and below the last item
    static constexpr double kCheckColumn = 20;  // before the titles
    static constexpr double kArrowColumn = 20;  // after them
    static constexpr double kFontSize = 13;
    static constexpr double kMargin = 4;  // kept from the edges of the space the menu opens in
    static constexpr double kMinimumWidth = 96;
    // Between a control and a context menu opened at it from the keyboard: the control's focus ring stays
    // in sight, not drawn over by the menu's edge.
    static constexpr double kControlGap = 2;

    enum class Placement {
        below,      // a pop-up button's: under the anchor, its trailing edge on the anchor's
        atPoint,    // a context menu's: its top-left corner at the pointer
        atControl,  // a context menu opened from the keyboard: under the control from its leading edge, above
                    // it when it does not fit under it, a small gap apart from it either way
    };

    // Opens `items` for the control `owner` (its node's key, or its name) within `bounds` (the panel's own
    // space), replacing any menu open before. Nothing opens for an empty menu.
    bool open(std::string owner, std::string title, std::vector<MenuItem> items, Placement placement,
              const Rect& anchor, const Rect& bounds);
    void close();
    bool isOpen() const { return open_; }
    const std::string& owner() const { return owner_; }
    const std::string& title() const { return title_; }
    const std::vector<MenuItem>& items() const { return items_; }

    // One row of an open level, in the panel's coordinates.
    struct Row {
        Rect frame;
        const MenuItem* item = nullptr;
        std::vector<size_t> path;  // indices from the top level down to this item
        bool highlighted = false;
        // The title as drawn: whole, or elided where the menu is narrower than it (a menu never grows past
        // the space it opens in).
        std::string title;
        bool truncated = false;
    };
    struct Level {
        Rect frame;
        std::vector<Row> rows;
    };
    // The open levels: the menu, then each submenu opened from it.
    std::vector<Level> levels() const;

    // The pointer moved: the row under it highlights, and a submenu entry opens its submenu. Returns whether
    // the look changed.
    bool pointerMoved(Point p);

    enum class PressResult {
        chose,    // an item was taken: its action ran and the menu is closed
        submenu,  // a submenu entry opened its submenu
        inside,   // somewhere in the menu that takes nothing (a separator, a disabled item, the margin)
        outside,  // the menu is closed; the press takes nothing else
    };
    PressResult press(Point p);
    // Takes the item at `path` as a click on it would (closing the menu first); false when it cannot be
    // taken (a separator, a submenu, a disabled item, no such item).
    bool choose(const std::vector<size_t>& path);

    // The keyboard while the menu is open, as a platform menu takes it: Up and Down move the highlight
    // through the items of its level, past separators and disabled items (from no highlight, Down starts at
    // the first item and Up at the last); Right opens the highlighted submenu entry at its first item and
    // Left closes the innermost submenu back to its entry; Return, Enter and Space take the highlighted item
    // (on a submenu entry they open it). Escape is the owner's: it closes the whole menu.
    enum class KeyResult {
        ignored,  // a key the menu does not answer, or nothing to move to
        moved,    // the highlight moved or a submenu opened or closed
        chose,    // an item was taken: its action ran and the menu is closed
    };
    KeyResult key(uint16_t keyCode);
    // A menu opened from the keyboard starts on its current choice (its first checked item that can be
    // taken), or else on the first item that can be taken.
    void highlightInitial();
    // A context menu opened from the keyboard starts on its first item that can be taken.
    void highlightFirst();
    // The highlighted item's path, as the pointer or the keyboard left it.
    const std::optional<std::vector<size_t>>& highlighted() const { return highlighted_; }

    // Draws the open levels; `dark` chooses the scheme, `accent` the highlight.
    void draw(DisplayList& out, bool dark, Color accent) const;

    // The open menu as accessibility nodes under `parent`: one "menu" named by its title, its items as
    // "menuItem" nodes (submenus as "menu" nodes holding theirs), with the frames they have on screen (none
    // for the items of a submenu that is not open). Pressing an item takes it.
    void appendNodes(std::vector<AccessibleNode>& out, int parent);

    // The first item that can be taken whose title is `title`, searched through the submenus.
    static std::optional<std::vector<size_t>> findChoice(const std::vector<MenuItem>& items, const std::string& title);

private:
    const MenuItem* itemAt(const std::vector<size_t>& path) const;
    // The items of the level under `prefix` (the top level for an empty one); none past a missing entry.
    const std::vector<MenuItem>* levelItems(const std::vector<size_t>& prefix) const;
    // Highlights the first item that can be taken in the level under `prefix`, from `from` on in `direction`.
    bool highlightFrom(const std::vector<size_t>& prefix, long from, int direction);
    static double width(const std::vector<MenuItem>& items);
    static double height(const std::vector<MenuItem>& items);
    Level layoutLevel(const std::vector<MenuItem>& items, Point origin, const std::vector<size_t>& prefix) const;

    bool open_ = false;
    std::string owner_;
    std::string title_;
    std::vector<MenuItem> items_;
    Placement placement_ = Placement::below;
    Rect anchor_;
    Rect bounds_;
    std::vector<size_t> openPath_;  // the submenu entries open, level by level
    std::optional<std::vector<size_t>> highlighted_;
};

// The width of a title in the menu's font, measured by the text service.
double drawnMenuTextWidth(const std::string& text, double size);

}  // namespace qv
