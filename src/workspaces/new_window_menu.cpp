/*
 * Opens a new window in another application by pressing the matching item of its menu bar. The
 * press function reads the menu bar and its children, then a depth-first search tests each element
 * by title or shortcut and returns the first match not known to be disabled. The reads are live
 * calls to the other application, so any of them may fail, and a failed read is treated as a
 * missing value.
 */
#include "workspaces/new_window_menu.h"

#include <unordered_set>

#include "workspaces/text_compare.h"

namespace qv::workspaces {

// Titles are compared whole, after trimming and without regard to case, so a title with extra
// words does not match. The array size must equal the number of entries: a larger one would leave
// null pointers that the comparison loop then reads.
const std::array<const char*, 18> kNewWindowMenuTitles = {"New Window",
                                                          "New Main Window",
                                                          "New Browser Window",
                                                          "Yeni Pencere",
                                                          "Yeni Ana Pencere",
                                                          "Nouvelle fenêtre",
                                                          "Nouvelle fenêtre principale",
                                                          "Neues Fenster",
                                                          "Neues Hauptfenster",
                                                          "Nueva ventana",
                                                          "Nueva ventana principal",
                                                          "Nuova finestra",
                                                          "Nuova finestra principale",
                                                          "Nova janela",
                                                          "新建窗口",
                                                          "新規ウインドウ",
                                                          "새 창",
                                                          "Новое окно"};

// An unreadable list gives nothing, while an element without children may give an empty list.
std::optional<std::vector<AXElement>> copyAXChildren(Accessibility& ax, AXElement element) {
    std::optional<AXValue> value;
    if (ax.copyAttributeValue(element, ax::kChildren, value) != ax::kSuccess) return std::nullopt;
    if (const auto* list = axValueAs<std::vector<AXElement>>(value)) return *list;
    return std::nullopt;
}

std::optional<std::string> copyAXStringAttribute(Accessibility& ax, AXElement element, const std::string& attribute) {
    std::optional<AXValue> value;
    if (ax.copyAttributeValue(element, attribute, value) != ax::kSuccess) return std::nullopt;
    if (const auto* text = axValueAs<std::string>(value)) return *text;
    return std::nullopt;
}

// A known title is enough by itself. Otherwise the item needs the key N and a modifier value of 0,
// which in the accessibility API means Command alone; Shift-Command-N is therefore rejected, as is
// an item whose modifiers cannot be read.
bool isNewWindowMenuItem(Accessibility& ax, AXElement element) {
    if (const auto title = copyAXStringAttribute(ax, element, ax::kTitle)) {
        const std::string trimmed = text::trimmed(*title);
        if (!trimmed.empty())
            for (const char* known : kNewWindowMenuTitles)
                if (text::caseInsensitiveEqual(trimmed, known)) return true;
    }
    const auto cmdChar = copyAXStringAttribute(ax, element, ax::kMenuItemCmdChar);
    if (!cmdChar) return false;
    if (*cmdChar != "N" && *cmdChar != "n") return false;
    std::optional<AXValue> modifiers;
    if (ax.copyAttributeValue(element, ax::kMenuItemCmdModifiers, modifiers) != ax::kSuccess) return false;
    const auto* value = axValueAs<int64_t>(modifiers);
    return value && *value == 0;
}

namespace {

// Visits an element before its children and those before its next sibling, so the first match in
// menu order wins.
std::optional<AXElement> search(Accessibility& ax, const std::vector<AXElement>& elements, int depth,
                                std::unordered_set<AXElement>& seen) {
    // Bounds the recursion; the elements of the top list are at depth 0.
    if (depth >= kMaxMenuDepth) return std::nullopt;
    for (AXElement e : elements) {
        // The set is shared by the whole search, so an element reached twice is read once and a
        // cycle in the tree ends.
        if (!seen.insert(e).second) continue;
        if (isNewWindowMenuItem(ax, e)) {
            std::optional<AXValue> enabled;
            const AXError err = ax.copyAttributeValue(e, ax::kEnabled, enabled);
            // A disabled match does not end the search: it goes on into the item's children and
            // then to later items.
            const bool* flag = err == ax::kSuccess ? axValueAs<bool>(enabled) : nullptr;
            // An item whose enabled state cannot be read counts as enabled.
            if (!flag || *flag) return e;
        }
        if (const auto children = copyAXChildren(ax, e))
            if (auto found = search(ax, *children, depth + 1, seen)) return found;
    }
    return std::nullopt;
}

}  // namespace

std::optional<AXElement> findNewWindowMenuItem(Accessibility& ax, const std::vector<AXElement>& elements) {
    std::unordered_set<AXElement> seen;
    return search(ax, elements, 0, seen);
}

// The result pressed means that an item was found and the action sent; the error of the action is
// not reported, nor whether a window appeared.
NewWindowPressResult pressNewWindowMenuItem(Accessibility& ax, int32_t pid) {
    const AXElement app = ax.application(pid);
    std::optional<AXValue> menuBar;
    if (ax.copyAttributeValue(app, ax::kMenuBar, menuBar) != ax::kSuccess) return NewWindowPressResult::noMenuBar;
    const auto* bar = axValueAs<AXElement>(menuBar);
    if (!bar || !*bar) return NewWindowPressResult::noMenuBar;
    const auto items = copyAXChildren(ax, *bar);
    // A menu bar without readable children is reported as no menu bar; noMenuItem is kept for a
    // bar that was searched without a match.
    if (!items || items->empty()) return NewWindowPressResult::noMenuBar;
    const auto item = findNewWindowMenuItem(ax, *items);
    if (!item) return NewWindowPressResult::noMenuItem;
    ax.performAction(*item, ax::kActionPress);
    return NewWindowPressResult::pressed;
}

}  // namespace qv::workspaces
