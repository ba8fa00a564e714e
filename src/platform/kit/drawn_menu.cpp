/*
 * Keeps the state of one pop-up menu with nested submenus and derives everything else from it. The
 * state is the item tree, the open submenus (openPath_) and the highlight, the latter two held as
 * paths of indices from the top level. levels() turns these into placed rows, which drawing,
 * pointer hit-testing and accessibility nodes share, so they agree on geometry. Pointer, keyboard
 * and accessibility input change the two paths or end in choose(), which closes the menu before it
 * runs the item's action. open() must come first; while closed, input is refused and nothing is
 * drawn.
 */
#include "platform/kit/drawn_menu.h"

#include <algorithm>

#include "platform/kit/display_commands.h"
#include "platform/keyboard_layout.h"
#include "platform/kit/text_metrics.h"

namespace qv {

// Measures with the same weight that layoutLevel() elides with and draw() uses; if they differed,
// titles could be cut in a menu sized to fit them.
double drawnMenuTextWidth(const std::string& text, double size) {
    return textMetrics().advance(text, TextFont{size, 400, false});
}

// Closes the menu already open even when the new list is empty, in which case it returns false and
// stays closed. It highlights nothing itself.
bool DrawnMenu::open(std::string owner, std::string title, std::vector<MenuItem> items, Placement placement,
                     const Rect& anchor, const Rect& bounds) {
    close();
    if (items.empty()) return false;
    open_ = true;
    owner_ = std::move(owner);
    title_ = std::move(title);
    items_ = std::move(items);
    placement_ = placement;
    anchor_ = anchor;
    bounds_ = bounds;
    return true;
}

// Destroys the items, so item pointers taken from rows or itemAt() dangle afterwards. Owner, title
// and placement keep their old values until the next open().
void DrawnMenu::close() {
    open_ = false;
    items_.clear();
    openPath_.clear();
    highlighted_.reset();
}

// The widest title decides, with the check and arrow columns added whether or not an item uses
// them, so titles line up on every row.
double DrawnMenu::width(const std::vector<MenuItem>& items) {
    double w = kMinimumWidth;
    for (const MenuItem& item : items)
        if (!item.separator) w = std::max(w, kCheckColumn + drawnMenuTextWidth(item.title, kFontSize) + kArrowColumn);
    return w;
}

double DrawnMenu::height(const std::vector<MenuItem>& items) {
    double h = 2 * kPadding;
    for (const MenuItem& item : items) h += item.separator ? kSeparatorHeight : kItemHeight;
    return h;
}

// Lays out one list of items from its top left corner. `prefix` is the path of the entry that
// opened it, empty for the top level, and each row's path is that prefix plus its own index,
// separators included.
DrawnMenu::Level DrawnMenu::layoutLevel(const std::vector<MenuItem>& items, Point origin,
                                        const std::vector<size_t>& prefix) const {
    Level level;
    // Wide menus shrink to the bounds less a margin on both sides; the inner max keeps the width
    // from going negative in tiny bounds.
    const double w = std::min(width(items), std::max(0.0, bounds_.width() - 2 * kMargin));
    level.frame = Rect(origin.x, origin.y, w, height(items));
    double y = origin.y + kPadding;
    for (size_t i = 0; i < items.size(); ++i) {
        const double h = items[i].separator ? kSeparatorHeight : kItemHeight;
        Row row;
        row.frame = Rect(origin.x, y, w, h);
        // Points into the item tree, so rows must not be used after the menu closes or its items
        // are replaced.
        row.item = &items[i];
        row.path = prefix;
        row.path.push_back(i);
        row.highlighted = highlighted_ && *highlighted_ == row.path && !items[i].separator && items[i].enabled;
        if (!items[i].separator) {
            // The title gets what the two side columns leave over. Whether it was cut is kept for
            // the accessibility node.
            const ElidedText title = textMetrics().elide(items[i].title, TextFont{kFontSize, 400, false},
                                                         std::max(0.0, w - kCheckColumn - kArrowColumn));
            row.title = title.text;
            row.truncated = title.truncated;
        }
        level.rows.push_back(std::move(row));
        y += h;
    }
    return level;
}

// Computed afresh on each call, not cached. The result runs from the top level to the deepest
// submenu, and level l is the list reached by the first l indices of openPath_, a rule that
// pointerMoved() and press() rely on.
std::vector<DrawnMenu::Level> DrawnMenu::levels() const {
    std::vector<Level> out;
    if (!open_) return out;
    // The same width formula as in layoutLevel(), needed here beforehand because the position
    // depends on it.
    const double w = std::min(width(items_), std::max(0.0, bounds_.width() - 2 * kMargin));
    const double h = height(items_);
    const double minX = bounds_.minX() + kMargin, maxX = bounds_.maxX() - kMargin;
    const double minY = bounds_.minY() + kMargin, maxY = bounds_.maxY() - kMargin;
    Point origin;
    if (placement_ == Placement::below || placement_ == Placement::atControl) {
        const double gap = placement_ == Placement::atControl ? kControlGap : 0;
        // `below` lines up the right edges of menu and anchor, `atControl` the left edges with a
        // gap between them.
        origin = Point{placement_ == Placement::below ? anchor_.maxX() - w : anchor_.minX(), anchor_.maxY() + gap};
        // Above the control when it does not fit under it, and over it when it fits neither way.
        if (origin.y + h > maxY) origin.y = anchor_.minY() - gap - h >= minY ? anchor_.minY() - gap - h : maxY - h;
    } else {
        // Opens from the anchor's origin and flips to the other side of that point on overflow: at
        // x 300 with width 120 and maxX 400 the menu would end at 420, so it moves to 180.
        origin = anchor_.origin;
        if (origin.x + w > maxX) origin.x -= w;
        if (origin.y + h > maxY) origin.y -= h;
    }
    // The inner max keeps the upper limit from dropping below the lower one, for which std::clamp
    // is undefined. With minY 8, maxY 208 and a height of 300 the upper limit would be -92; it
    // becomes 8, and the menu starts at the top and runs over the bottom.
    origin.x = std::clamp(origin.x, minX, std::max(minX, maxX - w));
    origin.y = std::clamp(origin.y, minY, std::max(minY, maxY - h));
    out.push_back(layoutLevel(items_, origin, {}));
    const std::vector<MenuItem>* items = &items_;
    std::vector<size_t> prefix;
    for (size_t index : openPath_) {
        // Stops at the first index that no longer names an entry with a submenu; the levels before
        // it still show.
        if (index >= items->size() || (*items)[index].submenu.empty()) break;
        // Refers to a row held in `out`, so it is used only before the push_back below, which may
        // reallocate.
        const Row& entry = out.back().rows[index];
        const std::vector<MenuItem>& sub = (*items)[index].submenu;
        const double sw = std::min(width(sub), std::max(0.0, bounds_.width() - 2 * kMargin));
        const double sh = height(sub);
        // To the right of its entry, overlapping a little; to the left where the right has no room.
        Point at{entry.frame.maxX() - kMargin, entry.frame.minY() - kPadding};
        if (at.x + sw > maxX) at.x = entry.frame.minX() - sw + kMargin;
        at.x = std::clamp(at.x, minX, std::max(minX, maxX - sw));
        // The submenu starts kPadding above its entry, which puts its first row level with the
        // entry unless this clamp shifts it.
        at.y = std::clamp(at.y, minY, std::max(minY, maxY - sh));
        prefix.push_back(index);
        out.push_back(layoutLevel(sub, at, prefix));
        items = &sub;
    }
    return out;
}

// Follows the indices down the tree. Null for an index out of range and also for the empty path,
// which names the top level rather than an item.
const MenuItem* DrawnMenu::itemAt(const std::vector<size_t>& path) const {
    const std::vector<MenuItem>* items = &items_;
    const MenuItem* item = nullptr;
    for (size_t index : path) {
        if (index >= items->size()) return nullptr;
        item = &(*items)[index];
        items = &item->submenu;
    }
    return item;
}

// Returns whether the highlight or the open submenus changed, which tells the caller if a redraw
// is needed.
bool DrawnMenu::pointerMoved(Point p) {
    if (!open_) return false;
    const auto before = highlighted_;
    const auto beforePath = openPath_;
    // Laid out before the paths change, so the hit test runs against the menu as it stood when the
    // pointer moved.
    const auto ls = levels();
    highlighted_.reset();
    // The front-most level under the pointer; off the menu the highlight goes and the submenus stay.
    for (size_t l = ls.size(); l-- > 0;) {
        if (!ls[l].frame.contains(p)) continue;
        for (const Row& row : ls[l].rows) {
            if (!row.frame.contains(p) || row.item->separator || !row.item->enabled) continue;
            highlighted_ = row.path;
            // Hovering an entry of this level opens its submenu and closes deeper ones.
            openPath_.resize(l);
            // With openPath_ {2, 0} and the pointer on row 3 of level 1, the path is first cut to
            // {2}, then becomes {2, 3} if that row has a submenu.
            if (!row.item->submenu.empty()) openPath_.push_back(row.path.back());
        }
        // Stops even when no row took the pointer, as on padding, a separator or a disabled item,
        // so levels covered by this one do not react.
        break;
    }
    return before != highlighted_ || beforePath != openPath_;
}

// Resolves a press against the front-most level that contains it. A press off the menu closes it
// and reports `outside`, the same answer as from a closed menu.
DrawnMenu::PressResult DrawnMenu::press(Point p) {
    if (!open_) return PressResult::outside;
    const auto ls = levels();
    for (size_t l = ls.size(); l-- > 0;) {
        if (!ls[l].frame.contains(p)) continue;
        for (const Row& row : ls[l].rows) {
            if (!row.frame.contains(p)) continue;
            // Pressing something that cannot be chosen is swallowed and leaves the menu open.
            if (row.item->separator || !row.item->enabled) return PressResult::inside;
            if (!row.item->submenu.empty()) {
                openPath_.resize(l);
                openPath_.push_back(row.path.back());
                highlighted_ = row.path;
                return PressResult::submenu;
            }
            // From choose() on, row.item may dangle, as the items are destroyed there.
            const std::vector<size_t> path = row.path;
            return choose(path) ? PressResult::chose : PressResult::inside;
        }
        return PressResult::inside;
    }
    close();
    return PressResult::outside;
}

// The common end of pointer, keyboard and accessibility choices. It checks the path anew and
// returns false, changing nothing, for a closed menu, a path that leads nowhere, a separator, a
// disabled item or a submenu entry.
bool DrawnMenu::choose(const std::vector<size_t>& path) {
    const MenuItem* item = open_ ? itemAt(path) : nullptr;
    if (!item || item->separator || !item->enabled || !item->submenu.empty()) return false;
    // Closed before the action runs: the action may open another menu or take the panel away.
    const auto action = item->action;
    // `item` dangles from here on; the copied action survives.
    close();
    if (action) action();
    return true;
}

// The list whose rows have this prefix. Null when the prefix names no item; an item without a
// submenu gives an empty list.
const std::vector<MenuItem>* DrawnMenu::levelItems(const std::vector<size_t>& prefix) const {
    if (prefix.empty()) return &items_;
    const MenuItem* entry = itemAt(prefix);
    return entry ? &entry->submenu : nullptr;
}

namespace {
// Submenu entries count too: they can be highlighted, though not chosen.
bool canTake(const MenuItem& item) { return !item.separator && item.enabled; }
}  // namespace

// Highlights the first usable item at or after `from` in the given direction. It does not wrap:
// running off either end returns false and leaves the highlight where it was. The index is signed
// so that stepping up from 0 reaches -1 and ends the loop.
bool DrawnMenu::highlightFrom(const std::vector<size_t>& prefix, long from, int direction) {
    const std::vector<MenuItem>* items = levelItems(prefix);
    if (!items) return false;
    for (long i = from; i >= 0 && i < static_cast<long>(items->size()); i += direction) {
        if (!canTake((*items)[static_cast<size_t>(i)])) continue;
        std::vector<size_t> path = prefix;
        path.push_back(static_cast<size_t>(i));
        highlighted_ = std::move(path);
        // Moving within a level closes the submenus opened below it.
        openPath_.resize(std::min(openPath_.size(), prefix.size()));
        return true;
    }
    return false;
}

// Prefers the first checked item of the top level, so the keyboard starts from the current choice,
// and falls back to the first usable one. Checked items inside submenus are not looked for.
void DrawnMenu::highlightInitial() {
    if (!open_) return;
    openPath_.clear();
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].checked && canTake(items_[i]) && items_[i].submenu.empty()) {
            highlighted_ = std::vector<size_t>{i};
            return;
        }
    highlighted_.reset();
    highlightFrom({}, 0, 1);
}

void DrawnMenu::highlightFirst() {
    if (!open_) return;
    openPath_.clear();
    // Cleared first, so that no old highlight remains when no item can take it.
    highlighted_.reset();
    highlightFrom({}, 0, 1);
}

DrawnMenu::KeyResult DrawnMenu::key(uint16_t keyCode) {
    using namespace keycodes;
    if (!open_) return KeyResult::ignored;
    // The highlighted item's level; without a highlight, the top level.
    std::vector<size_t> prefix;
    // With no highlight, -1 makes the down arrow start at row 0, while the up arrow tests for it
    // and starts at the last row.
    long at = -1;
    if (highlighted_ && itemAt(*highlighted_)) {
        prefix = *highlighted_;
        at = static_cast<long>(prefix.back());
        prefix.pop_back();
    }
    // Opens the entry's submenu and moves the highlight to its first usable item: from {2} that is
    // typically {2, 0}, with openPath_ at {2}. If no item inside can take it, the highlight stays
    // on the entry.
    const auto openSubmenu = [this](const std::vector<size_t>& entry) {
        const MenuItem* item = itemAt(entry);
        if (!item || !canTake(*item) || item->submenu.empty()) return KeyResult::ignored;
        openPath_ = entry;
        highlighted_ = entry;
        highlightFrom(entry, 0, 1);
        return KeyResult::moved;
    };
    switch (keyCode) {
        case kDownArrow: return highlightFrom(prefix, at + 1, 1) ? KeyResult::moved : KeyResult::ignored;
        case kUpArrow: {
            const std::vector<MenuItem>* items = levelItems(prefix);
            const long from = at >= 0 ? at - 1 : (items ? static_cast<long>(items->size()) - 1 : -1);
            return highlightFrom(prefix, from, -1) ? KeyResult::moved : KeyResult::ignored;
        }
        case kRightArrow: return highlighted_ ? openSubmenu(*highlighted_) : KeyResult::ignored;
        case kLeftArrow:
            if (prefix.empty()) return KeyResult::ignored;
            // Closes the level being left and returns to its entry: from {2, 1} the prefix is {2},
            // openPath_ becomes empty and the highlight {2}.
            openPath_.resize(prefix.size() - 1);
            highlighted_ = prefix;
            return KeyResult::moved;
        case kReturn:
        case kKeypadEnter:
        case kSpace: {
            if (!highlighted_) return KeyResult::ignored;
            const MenuItem* item = itemAt(*highlighted_);
            // On a submenu entry these keys act like the right arrow, since choose() refuses such
            // entries.
            if (item && !item->submenu.empty()) return openSubmenu(*highlighted_);
            // Copied because choose() takes a reference and resets highlighted_ when it closes the
            // menu.
            const std::vector<size_t> path = *highlighted_;
            return choose(path) ? KeyResult::chose : KeyResult::ignored;
        }
        default: return KeyResult::ignored;
    }
}

// Searches depth first and returns the path of the first enabled item with this title. Entries
// that have a submenu are searched, but their own titles do not match.
std::optional<std::vector<size_t>> DrawnMenu::findChoice(const std::vector<MenuItem>& items, const std::string& title) {
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        if (item.separator) continue;
        if (!item.submenu.empty()) {
            if (auto inner = findChoice(item.submenu, title)) {
                // The inner path is relative to the submenu, so this entry's index goes in front:
                // {1} found under item 3 becomes {3, 1}.
                inner->insert(inner->begin(), i);
                return inner;
            }
            continue;
        }
        if (item.enabled && item.title == title) return std::vector<size_t>{i};
    }
    return std::nullopt;
}

void DrawnMenu::draw(DisplayList& out, bool dark, Color accent) const {
    const Color background = dark ? Color::rgba(0.17, 0.17, 0.18, 0.98) : Color::rgba(0.97, 0.97, 0.97, 0.98);
    const Color border = dark ? Color::rgba(1, 1, 1, 0.14) : Color::rgba(0, 0, 0, 0.14);
    const Color label = dark ? Color::rgba(1, 1, 1, 0.88) : Color::rgba(0, 0, 0, 0.88);
    const Color disabled = dark ? Color::rgba(1, 1, 1, 0.3) : Color::rgba(0, 0, 0, 0.3);
    const Color separator = dark ? Color::rgba(1, 1, 1, 0.12) : Color::rgba(0, 0, 0, 0.1);
    const Color onAccent = Color::rgba(1, 1, 1, 1);
    // Painted from the top level to the deepest, so submenus cover their parents; the hit tests
    // walk the levels backwards to match.
    for (const Level& level : levels()) {
        out.push_back(shadowCommand(level.frame, 6, 1, Color::rgba(0, 0, 0, dark ? 0.5 : 0.25)));
        out.push_back(fillCommand(level.frame, 6, background));
        out.push_back(strokeCommand(level.frame, 6, border, 0.5));
        for (const Row& row : level.rows) {
            const MenuItem& item = *row.item;
            if (item.separator) {
                out.push_back(fillCommand(
                    Rect(row.frame.minX() + 10, row.frame.midY() - 0.5, row.frame.width() - 20, 1), 0, separator));
                continue;
            }
            // Goes in before the check, title and arrow, which would otherwise lie under the
            // accent fill.
            if (row.highlighted) out.push_back(fillCommand(row.frame.insetBy(5, 1), 4, accent));
            const Color color = !item.enabled ? disabled : row.highlighted ? onAccent : label;
            if (item.checked) {
                DrawCommand check =
                    symbolCommand(Rect(row.frame.minX() + 5, row.frame.minY(), kCheckColumn - 5, row.frame.height()),
                                  "checkmark", 11, color);
                check.fontWeight = 600;
                check.alignment = DrawCommand::Alignment::center;
                out.push_back(check);
            }
            out.push_back(
                textCommand(Rect(row.frame.minX() + kCheckColumn, row.frame.minY(),
                                 std::max(0.0, row.frame.width() - kCheckColumn - kArrowColumn), row.frame.height()),
                            row.title, kFontSize, 400, color));
            if (!item.submenu.empty()) {
                DrawCommand arrow = symbolCommand(
                    Rect(row.frame.maxX() - kArrowColumn, row.frame.minY(), kArrowColumn - 6, row.frame.height()),
                    "chevron.right", 10, color);
                arrow.fontWeight = 600;
                arrow.alignment = DrawCommand::Alignment::center;
                out.push_back(arrow);
            }
        }
    }
}

// Appends the whole item tree, closed submenus included, so that assistive tools can reach items
// not on screen. `parent` and the links between nodes are indices into `out`, so nodes must keep
// their positions.
void DrawnMenu::appendNodes(std::vector<AccessibleNode>& out, int parent) {
    if (!open_) return;
    const auto ls = levels();
    AccessibleNode menu;
    menu.role = "menu";
    menu.name = title_;
    menu.frame = ls.front().frame;
    menu.parent = parent;
    const std::string key = "menu:" + owner_;
    menu.key = key;
    const int top = static_cast<int>(out.size());
    out.push_back(std::move(menu));
    // The rows on screen, by their path.
    auto rowOf = [&ls](const std::vector<size_t>& path) -> const Row* {
        for (const Level& level : ls)
            for (const Row& row : level.rows)
                if (row.path == path) return &row;
        return nullptr;
    };
    // Finds the panel opened by the entry at `path` by dropping the last index of each submenu's
    // first row. An empty rectangle means that the submenu is closed.
    auto levelFrameOf = [&ls](const std::vector<size_t>& path) -> Rect {
        for (size_t l = 1; l < ls.size(); ++l)
            if (!ls[l].rows.empty()) {
                std::vector<size_t> prefix = ls[l].rows.front().path;
                prefix.pop_back();
                if (prefix == path) return ls[l].frame;
            }
        return Rect();
    };
    // The press handlers keep this pointer and must not outlive the menu object. They hold paths
    // instead of item pointers, because closing destroys the items.
    DrawnMenu* self = this;
    // A lambda cannot name itself, so it receives itself as addRef in order to recurse into
    // submenus.
    auto add = [&](auto&& addRef, const std::vector<MenuItem>& items, int at,
                   const std::vector<size_t>& prefix) -> void {
        for (size_t i = 0; i < items.size(); ++i) {
            const MenuItem& item = items[i];
            if (item.separator) continue;
            std::vector<size_t> path = prefix;
            path.push_back(i);
            AccessibleNode node;
            node.parent = at;
            node.name = item.title;
            node.enabled = item.enabled;
            // Items in closed submenus have no row, so their nodes keep the default frame.
            if (const Row* row = rowOf(path)) {
                node.frame = row->frame;
                node.truncated = row->truncated;
            }
            node.key = key + "/" + item.title;
            // The highlighted row has the keyboard while the menu is open: a screen reader follows it.
            node.focused = highlighted_ && *highlighted_ == path;
            if (!item.submenu.empty()) {
                // A submenu is a menu: its entry opens it, and its items are its children.
                node.role = "menu";
                // While its submenu is open, the entry's node takes the frame of the opened panel,
                // which encloses its children, in place of its row's.
                if (const Rect f = levelFrameOf(path); f.width() > 0) node.frame = f;
                node.press = [self, path] {
                    if (!self->open_) return;
                    self->openPath_.assign(path.begin(), path.end());
                    self->highlighted_ = path;
                };
                // Taken before the push_back, so it is the index this node gets and the one its
                // children name as parent.
                const int index = static_cast<int>(out.size());
                out.push_back(std::move(node));
                addRef(addRef, item.submenu, index, path);
                continue;
            }
            node.role = "menuItem";
            node.checked = item.checked;
            // Disabled items stay listed but get no press handler.
            if (item.enabled) node.press = [self, path] { self->choose(path); };
            out.push_back(std::move(node));
        }
    };
    add(add, items_, top, {});
}

}  // namespace qv
