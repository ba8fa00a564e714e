/*
 * Reads a window's accessible elements as one flattened tree and acts on them.
 * accessibleChildren() is the base: the dump, the descendant walk and the path search all see
 * elements through it, so hidden elements and unnamed containers drop out of each in the same way.
 * A script usually finds an element with findByPath() and hands it to one of the acts, which
 * return nothing on success and a message otherwise. The acts try the panel's own drawn nodes, Qt
 * widgets and the plain accessibility interfaces, in an order that differs by act and matters.
 */
#include "platform/qt/accessible_tree.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/input.h"
#include "platform/qt/key_mapping.h"
#include "platform/qt/panel_accessibility.h"
#include "platform/qt/widget_input.h"

namespace qv::qt {

namespace {

using nlohmann::ordered_json;

// An unnamed container of these roles is replaced by its children. Lists, tables and other roles
// stay elements even without a name, and a name alone is enough to keep a pane or group.
bool isPlainContainer(QAccessibleInterface* e) {
    const QAccessible::Role r = e->role();
    const bool container = r == QAccessible::Client || r == QAccessible::Pane || r == QAccessible::Grouping ||
                           r == QAccessible::NoRole || r == QAccessible::Section || r == QAccessible::Form;
    return container && accessibleName(e).empty();
}

ordered_json numberJson(double v) {
    if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.0e15) return static_cast<int64_t>(v);
    return v;
}

// A numeric value wins over text. A value interface whose current value does not convert to a
// number falls through to the text. An empty text counts as no value, except for an editable
// field, where "" tells the reader that the field is empty.
std::optional<ordered_json> valueOf(QAccessibleInterface* e) {
    if (QAccessibleValueInterface* v = e->valueInterface()) {
        const QVariant current = v->currentValue();
        bool ok = false;
        const double d = current.toDouble(&ok);
        if (ok) return numberJson(d);
    }
    const QString text = e->text(QAccessible::Value);
    if (!text.isEmpty() || e->role() == QAccessible::EditableText) return ordered_json(text.toStdString());
    return std::nullopt;
}

// The role is asked too, so a check box or radio button counts even when its state does not carry
// the checkable flag.
bool isCheckable(QAccessibleInterface* e) {
    const QAccessible::State s = e->state();
    return s.checkable || e->role() == QAccessible::CheckBox || e->role() == QAccessible::RadioButton;
}

// A widget of the element, when the element is a widget's own.
QWidget* widgetOf(QAccessibleInterface* e) { return qobject_cast<QWidget*>(e->object()); }

// The one control inside a row that its value belongs to.
QAccessibleInterface* rowControl(QAccessibleInterface* row) {
    std::vector<QAccessibleInterface*> all;
    accessibleDescendants(row, all);
    // Gives a control only when there is exactly one. A second one makes the choice ambiguous and
    // yields null, just as none does; a control nested inside another control counts as a second.
    QAccessibleInterface* found = nullptr;
    for (QAccessibleInterface* d : all) {
        const QAccessible::Role r = d->role();
        const bool control =
            isCheckable(d) || d->valueInterface() || r == QAccessible::EditableText || r == QAccessible::ComboBox;
        if (!control) continue;
        if (found) return nullptr;
        found = d;
    }
    return found;
}

// Walks the raw parent chain, so unnamed containers that accessibleChildren() skips do not break
// the link. An element is not its own ancestor.
bool isAncestor(QAccessibleInterface* outer, QAccessibleInterface* e) {
    for (QAccessibleInterface* up = e->parent(); up; up = up->parent())
        if (up == outer) return true;
    return false;
}

// True means the element offers the action and was asked to do it, not that anything changed.
// Checking the offered names first lets callers try one action after another.
bool doNamedAction(QAccessibleInterface* e, const QString& action) {
    QAccessibleActionInterface* a = e->actionInterface();
    if (!a || !a->actionNames().contains(action)) return false;
    a->doAction(action);
    return true;
}

}  // namespace

// Several roles share a name: a dialog is a "window", a table row and a tree item are both "row".
// The name therefore cannot be turned back into one role, and roles not listed here read
// "unknown".
const char* accessibleRoleName(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button: return "button";
        case QAccessible::CheckBox: return "checkBox";
        case QAccessible::RadioButton: return "radioButton";
        case QAccessible::ComboBox: return "popUpButton";
        case QAccessible::Slider: return "slider";
        case QAccessible::SpinBox: return "stepper";
        case QAccessible::EditableText: return "textField";
        case QAccessible::StaticText: return "staticText";
        case QAccessible::Heading: return "heading";
        case QAccessible::Window:
        case QAccessible::Dialog: return "window";
        case QAccessible::Grouping:
        case QAccessible::Pane:
        case QAccessible::Client:
        case QAccessible::Section:
        case QAccessible::Form: return "group";
        case QAccessible::List: return "list";
        case QAccessible::ListItem:
        case QAccessible::Row:
        case QAccessible::TreeItem: return "row";
        case QAccessible::Table: return "table";
        case QAccessible::Cell: return "cell";
        case QAccessible::MenuItem: return "menuItem";
        case QAccessible::PopupMenu: return "menu";
        case QAccessible::Graphic: return "image";
        case QAccessible::Link: return "link";
        case QAccessible::ProgressBar: return "progressIndicator";
        case QAccessible::ScrollBar: return "scrollBar";
        case QAccessible::PageTab: return "tab";
        case QAccessible::PageTabList: return "tabGroup";
        case QAccessible::Separator: return "separator";
        case QAccessible::ToolBar: return "toolbar";
        case QAccessible::Canvas: return "canvas";
        case QAccessible::AlertMessage: return "alert";
        case QAccessible::Note: return "note";
        default: return "unknown";
    }
}

std::string accessibleName(QAccessibleInterface* element) {
    return element ? element->text(QAccessible::Name).toStdString() : std::string();
}

// The widget is asked as well as the state, since a widget inside a hidden parent is not visible
// either. Null and invalid elements count as hidden, so callers may pass the result of child()
// straight in.
bool isShownElement(QAccessibleInterface* element) {
    if (!element || !element->isValid()) return false;
    if (element->state().invisible) return false;
    if (QWidget* w = widgetOf(element); w && !w->isVisible()) return false;
    return true;
}

std::vector<QAccessibleInterface*> accessibleChildren(QAccessibleInterface* element) {
    std::vector<QAccessibleInterface*> out;
    if (!element) return out;
    for (int i = 0; i < element->childCount(); ++i) {
        QAccessibleInterface* c = element->child(i);
        // The test for hidden comes before the flattening, so a hidden container takes its whole
        // content with it.
        if (!isShownElement(c)) continue;
        if (isPlainContainer(c)) {
            // The container's children go in at its own place, which keeps the order. With A, an
            // unnamed pane holding B and C, then D, the result is A, B, C, D. Nested panes
            // dissolve through the recursion.
            auto inner = accessibleChildren(c);
            out.insert(out.end(), inner.begin(), inner.end());
        } else out.push_back(c);
    }
    return out;
}

// Appends to `out` without clearing it; findByPath() relies on this to gather the descendants of
// several elements in one list. The element itself is not added.
void accessibleDescendants(QAccessibleInterface* element, std::vector<QAccessibleInterface*>& out) {
    for (QAccessibleInterface* c : accessibleChildren(element)) {
        out.push_back(c);
        accessibleDescendants(c, out);
    }
}

// A drawn control has no widget of its own and answers through the text; a widget without the
// property reads as false.
bool isTruncated(QAccessibleInterface* e) {
    if (e->text(kTruncatedText) == QLatin1String("true")) return true;
    const QWidget* w = widgetOf(e);
    return w && w->property(kTruncatedProperty).toBool();
}

// The keys keep the order in which they are set here. "value", "help", "truncated", "checked" and
// "items" appear only when they apply, so a missing "checked" means the element cannot be checked,
// not that it is off.
ordered_json describeElement(QAccessibleInterface* e, const std::function<ordered_json(const QRect&)>& frameOf) {
    ordered_json entry;
    entry["role"] = accessibleRoleName(e->role());
    entry["name"] = accessibleName(e);
    if (auto v = valueOf(e)) entry["value"] = *v;
    if (const QString help = e->text(QAccessible::Help); !help.isEmpty()) entry["help"] = help.toStdString();
    entry["enabled"] = !e->state().disabled;
    if (isTruncated(e)) entry["truncated"] = true;
    if (isCheckable(e)) entry["checked"] = static_cast<bool>(e->state().checked);
    entry["frame"] = frameOf(e->rect());
    const auto children = accessibleChildren(e);
    if (!children.empty()) {
        ordered_json items = ordered_json::array();
        for (QAccessibleInterface* c : children) items.push_back(describeElement(c, frameOf));
        entry["items"] = std::move(items);
    }
    return entry;
}

// Narrows the matches name by name. For the path "Audio", "Level" the first round collects every
// element called "Audio" among the roots and below them, the second every "Level" below any of
// those, at any depth. Names must match exactly. An empty path gives neither elements nor a failed
// index.
PathMatch findByPath(const std::vector<QAccessibleInterface*>& roots, const std::vector<std::string>& path) {
    PathMatch match;
    std::vector<QAccessibleInterface*> current;
    auto addUnique = [](std::vector<QAccessibleInterface*>& v, QAccessibleInterface* e) {
        // When one match lies inside another, or the roots overlap, the same element turns up in
        // the scope more than once. Without this check it would count as two matches and make the
        // path ambiguous.
        if (std::find(v.begin(), v.end(), e) == v.end()) v.push_back(e);
    };
    for (size_t i = 0; i < path.size(); ++i) {
        std::vector<QAccessibleInterface*> next;
        std::vector<QAccessibleInterface*> scope;
        if (i == 0) {
            for (QAccessibleInterface* r : roots) {
                // Only the first name may match a root itself; later names look strictly below the
                // earlier matches.
                scope.push_back(r);
                accessibleDescendants(r, scope);
            }
        } else {
            for (QAccessibleInterface* c : current) accessibleDescendants(c, scope);
        }
        for (QAccessibleInterface* e : scope)
            if (accessibleName(e) == path[i]) addUnique(next, e);
        if (next.empty()) {
            // The elements stay empty here, which tells a name that matched nothing from an
            // ambiguous end, where the candidates are returned along with the index.
            match.failed = i;
            return match;
        }
        current = std::move(next);
    }
    // A control and the group that stands around it under its name (a section's row and the section) are
    // one thing to the user: a path that ends on both picks the control. A group's title drawn as a text of
    // its own inside it (the Trigger line's) is the group's: the path picks the group.
    if (current.size() > 1)
        std::erase_if(current, [&current](QAccessibleInterface* e) {
            return e->role() == QAccessible::StaticText &&
                   std::any_of(current.begin(), current.end(),
                               [e](QAccessibleInterface* outer) { return outer != e && isAncestor(outer, e); });
        });
    // This step must follow the one above. Take a group and its title text of the same name: the
    // text is already gone, so the group stays. In the reverse order the group would be dropped in
    // favour of its own title.
    if (current.size() > 1)
        std::erase_if(current, [&current](QAccessibleInterface* e) {
            return std::any_of(current.begin(), current.end(), [e](QAccessibleInterface* inner) {
                // Only these two roles give way to a match inside them. Nested matches of other
                // roles remain and leave the path ambiguous.
                const bool group = e->role() == QAccessible::Grouping || e->role() == QAccessible::Client;
                return inner != e && group && isAncestor(e, inner);
            });
        });
    if (current.size() > 1) match.failed = path.size() - 1;
    match.elements = std::move(current);
    return match;
}

// The order of the named actions decides what a press means for an element that offers several:
// press before toggle, and opening a menu last.
std::optional<std::string> pressElement(QAccessibleInterface* e) {
    if (e->state().disabled) return std::string("is disabled");
    // A button's own press action clicks it after a wall-clock delay; a script acts at once.
    if (auto* button = qobject_cast<QAbstractButton*>(e->object())) {
        button->click();
        return std::nullopt;
    }
    if (doNamedAction(e, QAccessibleActionInterface::pressAction())) return std::nullopt;
    if (doNamedAction(e, QAccessibleActionInterface::toggleAction())) return std::nullopt;
    if (doNamedAction(e, QAccessibleActionInterface::showMenuAction())) return std::nullopt;
    return std::string("cannot be pressed");
}

// The JSON type picks the kind of control: a boolean for something checkable, a number for a value
// interface, a string for choices and text. Null, arrays and objects are refused at the end.
std::optional<std::string> setElementValue(QAccessibleInterface* e, const nlohmann::json& value) {
    const QAccessible::Role role = e->role();
    const bool isControl =
        isCheckable(e) || e->valueInterface() || role == QAccessible::EditableText || role == QAccessible::ComboBox;
    // A row stands for the single control inside it, so a script can set a value by the row's
    // name. From here on `e` is that control, and the disabled test below asks the control rather
    // than the row.
    if (!isControl) {
        QAccessibleInterface* control = rowControl(e);
        if (!control) return std::string("has no value to set");
        e = control;
    }
    if (e->state().disabled) return std::string("is disabled");
    if (value.is_boolean()) {
        if (!isCheckable(e)) return std::string("is not a switch");
        // Clicking flips the state, so it must happen only when the state differs; setting true on
        // a checked box does nothing and still succeeds.
        if (static_cast<bool>(e->state().checked) == value.get<bool>()) return std::nullopt;
        if (auto* button = qobject_cast<QAbstractButton*>(e->object())) {
            button->click();
            return std::nullopt;
        }
        if (doNamedAction(e, QAccessibleActionInterface::toggleAction()) ||
            doNamedAction(e, QAccessibleActionInterface::pressAction()))
            return std::nullopt;
        return std::string("cannot be switched");
    }
    if (value.is_number()) {
        if (QAccessibleValueInterface* v = e->valueInterface()) {
            // The number goes on as it is; no range is checked here.
            v->setCurrentValue(value.get<double>());
            return std::nullopt;
        }
        return std::string("takes no number");
    }
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        // Three outcomes: no result means this is no choice of the panel's and the search goes on,
        // an empty message means the choice was made, and any other message is the failure.
        if (const auto failure = choosePanelNodeChoice(e, value.get<std::string>()))
            return failure->empty() ? std::nullopt : failure;
        if (auto* combo = qobject_cast<QComboBox*>(e->object())) {
            // findText() matches the whole text with its case and gives -1 when there is none. The
            // message quotes the wanted text as JSON.
            const int index = combo->findText(text);
            if (index < 0) return "has no choice " + nlohmann::json(value).dump();
            combo->setCurrentIndex(index);
            return std::nullopt;
        }
        if (setPanelNodeText(e, value.get<std::string>())) return std::nullopt;
        if (auto* line = qobject_cast<QLineEdit*>(e->object())) {
            line->setText(text);
            // setText() does not emit editingFinished by itself, so handlers that wait for the end
            // of an edit would otherwise not hear of the new text. That is also why line edits are
            // handled before the general editable interface.
            Q_EMIT line->editingFinished();
            return std::nullopt;
        }
        if (QAccessibleEditableTextInterface* edit = e->editableTextInterface()) {
            // The end of the range comes from the text interface, since both interfaces count
            // UTF-16 units and not the bytes of the UTF-8 string.
            const int length = e->textInterface() ? e->textInterface()->characterCount() : 0;
            edit->replaceText(0, length, text);
            return std::nullopt;
        }
        if (e->role() == QAccessible::EditableText) {
            // The program's own fields take their whole text as their value.
            e->setText(QAccessible::Value, text);
            return std::nullopt;
        }
        return std::string("takes no text");
    }
    return std::string("takes no such value");
}

// The panel's nodes get the first chance. After that the element needs an enabled widget of its
// own, which takes the focus before the text is typed.
std::optional<std::string> typeIntoElement(QAccessibleInterface* e, const QString& text) {
    if (e->state().disabled) return std::string("is disabled");
    if (typeIntoPanelNode(e, text.toStdString())) return std::nullopt;
    QWidget* w = widgetOf(e);
    if (!w) return std::string("takes no typing");
    if (!w->isEnabled()) return std::string("is disabled");
    w->setFocus(Qt::OtherFocusReason);
    typeText(w, text);
    return std::nullopt;
}

std::optional<std::string> sendKeyToElement(QAccessibleInterface* e, int qtKey, Qt::KeyboardModifiers modifiers) {
    if (e->state().disabled) return std::string("is disabled");
    // The panel takes platform key codes and event flags, so a Qt key without a code skips it and
    // goes on to the widget. The flags mirror modifiersForEventFlags().
    if (const auto code = keyCodeForQtKey(qtKey)) {
        uint64_t flags = 0;
        if (modifiers & Qt::ShiftModifier) flags |= eventflags::kShift;
        if (modifiers & Qt::ControlModifier) flags |= eventflags::kControl;
        if (modifiers & Qt::AltModifier) flags |= eventflags::kOption;
        if (modifiers & Qt::MetaModifier) flags |= eventflags::kCommand;
        if (sendKeyToPanelNode(e, *code, flags)) return std::nullopt;
    }
    QWidget* w = widgetOf(e);
    if (!w) return std::string("takes no keys");
    if (!w->isEnabled()) return std::string("is disabled");
    w->setFocus(Qt::OtherFocusReason);
    QString text;
    // A Qt letter key is the upper case character, so Key_A without Shift is lowered to "a" and
    // with Shift stays "A". With Control or Meta the key carries no text and acts as a shortcut
    // rather than as typing.
    if (qtKey >= 0x20 && qtKey < 0x7f && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier)))
        text = (modifiers & Qt::ShiftModifier) ? QString(QChar(qtKey)) : QString(QChar(qtKey)).toLower();
    else if (qtKey == Qt::Key_Return) text = QStringLiteral("\r");
    else if (qtKey == Qt::Key_Escape) text = QString(QChar(0x1b));
    sendKey(w, qtKey, modifiers, text);
    return std::nullopt;
}

// Inverts keyCodeForQtKey() by trying candidates: the printable ASCII keys, then Escape up to F20,
// then Menu, which lies beyond that range. If several Qt keys share a code, the first in this
// order wins.
std::optional<int> qtKeyForKeyCode(uint16_t keyCode) {
    for (int key = 0x20; key < 0x7f; ++key)
        if (keyCodeForQtKey(key) == keyCode) return key;
    for (int key = Qt::Key_Escape; key <= Qt::Key_F20; ++key)
        if (keyCodeForQtKey(key) == keyCode) return key;
    if (keyCodeForQtKey(Qt::Key_Menu) == keyCode) return Qt::Key_Menu;
    return std::nullopt;
}

// Option becomes Alt and Command becomes Meta. Other bits are ignored.
Qt::KeyboardModifiers modifiersForEventFlags(uint64_t flags) {
    Qt::KeyboardModifiers m;
    if (flags & eventflags::kShift) m |= Qt::ShiftModifier;
    if (flags & eventflags::kControl) m |= Qt::ControlModifier;
    if (flags & eventflags::kOption) m |= Qt::AltModifier;
    if (flags & eventflags::kCommand) m |= Qt::MetaModifier;
    return m;
}

}  // namespace qv::qt
