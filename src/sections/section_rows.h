#pragma once
// The pieces the sections add to the panel's rows: action rows, captions, small group labels, menus
// with submenus, and groups whose rows are rebuilt when the list they show changes. Like the panel's rows,
// they draw into the panel's display list and expose their controls to accessibility.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel/rows.h"
#include "sections/section_services.h"

namespace qv::sections {

using panel::PanelElement;
using panel::RowBase;
using panel::RowContext;
using panel::RowItem;
using panel::RowItems;
using panel::RowNode;

// Tells the panel that a section's own state changed; the body it belongs to is set once it exists.
class SectionHost {
public:
    void changed() const {
        if (!body) return;
        body->invalidate();
        if (body->onChange) body->onChange();
    }
    // Only the section's text field with the keyboard changed, as `edit` says: nothing to lay out again.
    void fieldEdited(const FieldEdit& edit) const {
        if (!body) return;
        if (body->onFieldEdit) body->onFieldEdit(edit);
        else changed();
    }
    panel::SectionBody* body = nullptr;
};
using SectionHostRef = std::shared_ptr<SectionHost>;

// A theme row that runs `action` on a click; dimmed rows show a trailing caption and take no click.
struct ActionRowOptions {
    bool dimmed = false;
    std::optional<std::string> caption;  // already localised
    // What the row's last action came to, shown in a line of its own under it ("Backup saved."): the row's
    // button says it too, so a screen reader hears it where the keyboard comes back after the action (a file
    // panel's window gone). Empty while there is nothing to say.
    std::function<std::string()> outcome;
};
std::unique_ptr<RowItem> makeActionRow(RowBase row, std::function<void()> action, ActionRowOptions options = {});

// A line of small text; nothing (no height) while `text` gives an empty text.
struct CaptionStyle {
    double size = 10;
    bool centred = false;
    bool warning = false;  // orange, with the warning symbol in front
    double top = 0;
    double bottom = 4;
    double inset = 10;
    bool error = false;  // red, without a symbol
};
// The lines a layout broke a text into (by the interface language's rules: Japanese between phrases), drawn
// one command each so that what shows breaks where the layout counted: from the top of `box`, or as a block
// centred in it. A single line is drawn in the whole box.
void drawTextLines(DisplayList& out, const std::vector<std::string>& lines, const Rect& box, double size, int weight,
                   const panel::ThemeColor& color, double opacity, DrawCommand::Alignment alignment, bool fromTop);

std::unique_ptr<RowItem> makeCaption(std::function<std::string()> text, CaptionStyle style = {},
                                     std::function<void()> action = {});

// The small upper-case header of a group of tiles or rows, with an optional count and chevron. `spokenDetail`
// is the count as a screen reader says it, with its noun ("23 layouts" for the "23" shown).
std::unique_ptr<RowItem> makeGridLabel(std::string title, std::function<std::optional<std::string>()> detail,
                                       std::function<std::optional<bool>()> isOpen, std::function<void()> action,
                                       std::function<std::optional<std::string>()> spokenDetail = {});
// A count as a screen reader says it: with its noun, in the form the interface language takes for it.
std::function<std::optional<std::string>()> spokenCount(const SectionServices& services, std::string key,
                                                        std::function<std::optional<long long>()> count,
                                                        std::string englishSingular, std::string englishPlural);

// A menu of a menu row: buttons, dividers and submenus, built when the menu is read.
struct MenuNode {
    std::string title;
    std::function<void()> action;
    bool checked = false;
    bool enabled = true;
    bool divider = false;
    std::vector<MenuNode> submenu;

    static MenuNode item(std::string title, std::function<void()> action, bool checked = false, bool enabled = true) {
        MenuNode n;
        n.title = std::move(title);
        n.action = std::move(action);
        n.checked = checked;
        n.enabled = enabled;
        return n;
    }
    static MenuNode separator() {
        MenuNode n;
        n.divider = true;
        return n;
    }
    static MenuNode group(std::string title, std::vector<MenuNode> items) {
        MenuNode n;
        n.title = std::move(title);
        n.submenu = std::move(items);
        return n;
    }
};
std::unique_ptr<RowItem> makeMenuTreeRow(RowBase row, std::function<std::string()> value,
                                         std::function<std::vector<MenuNode>()> menu);
// The menu as the rows open it; each action is followed by `changed`.
std::vector<MenuItem> menuItems(const std::vector<MenuNode>& menu, const std::function<void()>& changed);
// The menu's items as accessibility elements under `parent` (dividers left out); the menu is also the one
// `parent` opens (a pop-up button's on a press, any other control's as its context menu).
void appendMenuElements(std::vector<PanelElement>& out, const std::vector<MenuNode>& menu, int parent,
                        const std::function<void()>& changed);

// Rows rebuilt from `build` whenever `signature` changes (an added or removed entry of a list).
std::unique_ptr<RowItem> makeDynamicGroup(std::function<std::string()> signature, std::function<RowItems()> build);

// Items whose rows only show while `visible` holds, without an animation.
std::unique_ptr<RowItem> makeConditional(std::function<bool()> visible, RowItems items);

// A kit stack whose items can reach their section's host.
std::unique_ptr<panel::SectionBody> makeSectionBody(RunLoop& runLoop, RowItems items, SectionHostRef host,
                                                    std::function<std::string(const std::string&)> localize);

}  // namespace qv::sections
