#include "platform/qt/panel_accessibility.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/kit/drawn_menu.h"
#include "platform/keyboard_layout.h"
#include "platform/qt/accessible_text.h"
#include "platform/qt/accessible_tree.h"
#include "platform/qt/reader_bus.h"
#include "platform/qt/toolkit_pixels.h"

namespace qv::qt {

namespace {

QAccessible::Role roleOf(const std::string& role) {
    if (role == "button") return QAccessible::Button;
    if (role == "switch" || role == "checkBox") return QAccessible::CheckBox;
    if (role == "popUpButton") return QAccessible::ComboBox;
    if (role == "menuItem") return QAccessible::MenuItem;
    if (role == "menu") return QAccessible::PopupMenu;
    if (role == "slider") return QAccessible::Slider;
    if (role == "text") return QAccessible::StaticText;
    if (role == "image") return QAccessible::Graphic;
    if (role == "row") return QAccessible::Row;
    if (role == "heading") return QAccessible::Heading;
    if (role == "textField") return QAccessible::EditableText;
    if (role == "scrollBar") return QAccessible::ScrollBar;
    if (role == "tab") return QAccessible::PageTab;
    if (role == "tabGroup") return QAccessible::PageTabList;
    if (role == "filler") return QAccessible::Client;
    if (role == "canvas") return QAccessible::Canvas;
    return QAccessible::Grouping;
}

}  // namespace

// One node of a tree, as Qt sees it: the node listed now under its identity, or nothing once the node is
// gone (then it waits for its release).
class NodeAccessible final : public QAccessibleInterface,
                             public QAccessibleActionInterface,
                             public QAccessibleValueInterface,
                             public AccessibleFieldText {
public:
    explicit NodeAccessible(AccessibleNodeTree* tree) : tree_(tree) {}

    void setIndex(int index) { index_ = index; }
    void drop() {
        tree_ = nullptr;
        index_ = -1;
    }
    // An act on the view is about to change it: the next query lists its nodes anew. Before the act, which
    // may end the tree.
    void actsOnView() const {
        if (tree_) tree_->listAnewAtNextQuery();
    }
    const AccessibleNode* node() const {
        if (!tree_ || index_ < 0 || static_cast<size_t>(index_) >= tree_->nodes().size()) return nullptr;
        return &tree_->nodes()[static_cast<size_t>(index_)];
    }
    // A field's node as listed now, told to a screen reader as a change since the last listing told.
    void announce() {
        const AccessibleNode* n = node();
        if (!n || !isField(*n)) return;
        announcer_.announce(this, FieldHeard{n->value.value_or(std::string()), n->caret, n->anchor, n->focused});
    }
    void forgetAnnounced() {
        announcer_.forget();
        numberHeard_.reset();
        nameHeard_.reset();
        stateHeard_.reset();
        selectionHeard_.reset();
    }

    bool isValid() const override { return node() != nullptr && tree_->host() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        QWidget* host = tree_ ? tree_->host() : nullptr;
        return host ? host->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const auto children = kids();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->rect().contains(x, y)) return *it;
        return nullptr;
    }
    QAccessibleInterface* parent() const override {
        if (!isValid()) return nullptr;
        const int p = tree_->parentOf(index_);
        return p < 0 ? QAccessible::queryAccessibleInterface(tree_->host()) : tree_->interfaceAt(p);
    }
    QAccessibleInterface* child(int i) const override {
        const auto children = kids();
        return i >= 0 && static_cast<size_t>(i) < children.size() ? children[static_cast<size_t>(i)] : nullptr;
    }
    int childCount() const override { return static_cast<int>(kids().size()); }
    int indexOfChild(const QAccessibleInterface* c) const override {
        const auto children = kids();
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i] == c) return static_cast<int>(i);
        return -1;
    }
    QString text(QAccessible::Text t) const override {
        const AccessibleNode* n = node();
        if (!n) return {};
        if (t == QAccessible::Name) return QString::fromStdString(n->name);
        if (t == QAccessible::Value && n->value) return QString::fromStdString(*n->value);
        if (t == QAccessible::Help && !n->help.empty()) return QString::fromStdString(n->help);
        if (t == QAccessible::Description) return description(*n);
        if (t == kTruncatedText && n->truncated) return QStringLiteral("true");
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    // A reader takes a value only from a field's text or a slider's number, so a button's value is said in
    // its description.
    static QString description(const AccessibleNode& n) { return QString::fromStdString(accessibleDescription(n)); }
    // In the screen's device pixels, as the window system shows the window (toolkit_pixels.h).
    QRect rect() const override {
        if (!isValid()) return {};
        return devicePixelsOf(*tree_->host(), tree_->placed(node()->frame));
    }
    QAccessible::Role role() const override {
        const AccessibleNode* n = node();
        return n ? roleOf(n->role) : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const AccessibleNode* n = node();
        if (!n) {
            s.invisible = true;
            return s;
        }
        s.disabled = !n->enabled;
        if (n->checked && checkable(*n)) {
            s.checkable = true;
            s.checked = *n->checked;
        } else if (n->checked) {
            s.expandable = true;
            s.expanded = *n->checked;
        }
        if (n->selected) {
            s.selectable = true;
            s.selected = *n->selected;
        }
        if (isField(*n)) {
            addFieldStates(s, n->focused);
        } else {
            // What takes a press or a value is a stop of its view's focus ring.
            s.focusable = n->focused || n->press || n->pressAt || n->setNumber;
            s.focused = n->focused;
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        const AccessibleNode* n = node();
        if (!n) return nullptr;
        if (type == QAccessible::ActionInterface && (n->press || n->pressAt || steps(*n)))
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::ValueInterface && n->setNumber) return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::TextInterface && isField(*n)) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface && isField(*n) && n->replaceText)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return nullptr;
    }
    using AccessibleFieldText::text;

    // Actions.
    QStringList actionNames() const override {
        const AccessibleNode* n = node();
        if (!n) return {};
        QStringList names;
        if (steps(*n)) names << increaseAction() << decreaseAction();
        if (!(n->press || n->pressAt)) return names;
        if (n->role == "switch" || n->role == "checkBox") return names << toggleAction() << pressAction();
        return names << pressAction();
    }
    void doAction(const QString& name) override {
        const AccessibleNode* n = node();
        if (!n || !n->enabled) return;
        actsOnView();
        // A slider steps as its arrow keys step it.
        if ((name == increaseAction() || name == decreaseAction()) && steps(*n)) {
            const auto send = n->sendKey;
            send(name == increaseAction() ? keycodes::kRightArrow : keycodes::kLeftArrow, 0);
            return;
        }
        if (name != pressAction() && name != toggleAction()) return;
        // A copy: the act may change the view and with it the nodes.
        if (n->press) {
            const auto press = n->press;
            press();
        } else if (n->pressAt) {
            const auto pressAt = n->pressAt;
            pressAt(Point{n->frame.width() / 2, n->frame.height() / 2});
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Values.
    // In the unit the slider's value is shown in.
    QVariant currentValue() const override {
        const AccessibleNode* n = node();
        if (n && !n->number && n->value) return QString::fromStdString(*n->value);
        return numberPart(&AccessibleNode::NumberRange::current);
    }
    void setCurrentValue(const QVariant& value) override {
        const AccessibleNode* n = node();
        if (!n || !n->setNumber || !n->enabled) return;
        const double perValue = n->number && n->number->perValue > 0 ? n->number->perValue : 1.0;
        actsOnView();
        const auto set = n->setNumber;
        set(value.toDouble() / perValue);
    }
    QVariant maximumValue() const override { return numberPart(&AccessibleNode::NumberRange::maximum); }
    QVariant minimumValue() const override { return numberPart(&AccessibleNode::NumberRange::minimum); }
    QVariant minimumStepSize() const override { return numberPart(&AccessibleNode::NumberRange::step); }
    // A control's name as a screen reader last heard it, and a change since told to it (a button that
    // reads "Close" on one page of a tour and "Back" on the next, a page's title).
    void announceName() {
        const AccessibleNode* n = node();
        if (!n) return;
        if (const auto before = std::exchange(nameHeard_, n->name); !before || *before == n->name) return;
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    // A switch's checked state, or a section's expanded one, as a screen reader last heard it, and a change
    // since told to it: a switch toggled by the keyboard says what it became.
    void announceState() {
        const AccessibleNode* n = node();
        // A tab, checked as the selected one of its bar, is heard by its selection.
        if (!n || !n->checked || n->selected) return;
        const bool now = *n->checked;
        if (const auto before = std::exchange(stateHeard_, now); !before || *before == now) return;
        QAccessible::State changed;
        (checkable(*n) ? changed.checked : changed.expanded) = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
        // The desktop's bridge passes a checked change on, an expanded one not: told on its bus here.
        if (!checkable(*n)) tellExpandedOnReaderBus(this, now);
    }
    // Whether a control of a set (a tab, a slot of the layout editor) is the selected one, as a screen reader
    // last heard it, and a change since told to it: the desktop's bridge tells a selection event, not a
    // state change, as the selected state.
    void announceSelection() {
        const AccessibleNode* n = node();
        if (!n || !n->selected) return;
        const bool now = *n->selected;
        if (const auto before = std::exchange(selectionHeard_, now); !before || *before == now) return;
        QAccessibleEvent event(this, QAccessible::Selection);
        QAccessible::updateAccessibility(&event);
    }
    // A slider's number as a screen reader last heard it, and a change since told to it.
    void announceNumber() {
        const AccessibleNode* n = node();
        if (!n || !n->number) return;
        const double now = n->number->current;
        if (const auto before = std::exchange(numberHeard_, now); !before || *before == now) return;
        QAccessibleValueChangeEvent event(this, now);
        QAccessible::updateAccessibility(&event);
    }

protected:
    // A field's text. Its acts are copied before they run: they may change the view and with it the nodes.
    std::string fieldText() const override {
        const AccessibleNode* n = node();
        return n && n->value ? *n->value : std::string();
    }
    size_t fieldCaret() const override {
        const AccessibleNode* n = node();
        return n ? n->caret : 0;
    }
    size_t fieldAnchor() const override {
        const AccessibleNode* n = node();
        return n ? n->anchor : 0;
    }
    void selectInField(size_t anchor, size_t caret) override {
        const AccessibleNode* n = node();
        if (!n || !n->select) return;
        actsOnView();
        const auto select = n->select;
        select(anchor, caret);
    }
    void replaceInField(size_t from, size_t to, const std::string& with) override {
        const AccessibleNode* n = node();
        if (!n || !n->replaceText || !n->enabled) return;
        actsOnView();
        const auto replace = n->replaceText;
        replace(from, to, with);
    }

private:
    static bool isField(const AccessibleNode& n) { return n.role == "textField"; }
    // Whether its `checked` is checked or not; on any other role it is expanded or collapsed.
    static bool checkable(const AccessibleNode& n) {
        return n.role == "switch" || n.role == "checkBox" || n.role == "menuItem" || n.role == "tab";
    }
    static bool steps(const AccessibleNode& n) { return n.role == "slider" && n.sendKey; }
    std::vector<QAccessibleInterface*> kids() const {
        if (!node()) return {};
        return tree_->childrenOf(index_);
    }

    QVariant numberPart(double AccessibleNode::NumberRange::*part) const {
        const AccessibleNode* n = node();
        return n && n->number ? QVariant((*n->number).*part) : QVariant();
    }

    AccessibleNodeTree* tree_;
    int index_ = -1;
    FieldAnnouncer announcer_{true};
    std::optional<double> numberHeard_;
    std::optional<std::string> nameHeard_;
    std::optional<bool> stateHeard_;
    std::optional<bool> selectionHeard_;
};

namespace {

// The node `element` shows, if it shows one. Asked for before an act on it: its view is told that it is
// about to change.
const AccessibleNode* panelNode(QAccessibleInterface* element) {
    auto* n = dynamic_cast<NodeAccessible*>(element);
    if (!n || !n->node()) return nullptr;
    n->actsOnView();
    return n->node();
}

}  // namespace

std::vector<AccessibleNode> inOnePane(std::vector<AccessibleNode> nodes) {
    if (nodes.empty()) return nodes;
    double left = std::numeric_limits<double>::infinity(), top = left;
    double right = -left, bottom = -left;
    for (AccessibleNode& n : nodes) {
        if (n.parent < 0) {
            left = std::min(left, n.frame.minX());
            top = std::min(top, n.frame.minY());
            right = std::max(right, n.frame.maxX());
            bottom = std::max(bottom, n.frame.maxY());
        }
        // Every node moves one place down, below the pane.
        ++n.parent;
    }
    AccessibleNode pane;
    pane.role = "filler";
    // A key no view gives a node of its own (theirs are words), so the pane keeps one element.
    pane.key = "\x1fpane";
    pane.frame = Rect(left, top, right - left, bottom - top);
    nodes.insert(nodes.begin(), std::move(pane));
    return nodes;
}

bool setPanelNodeText(QAccessibleInterface* element, const std::string& text) {
    const AccessibleNode* n = panelNode(element);
    if (!n || !n->setText) return false;
    const auto set = n->setText;  // the act may replace the nodes
    set(text);
    return true;
}

std::optional<std::string> choosePanelNodeChoice(QAccessibleInterface* element, const std::string& title) {
    const AccessibleNode* n = panelNode(element);
    if (!n || n->role != "popUpButton" || !n->menu) return std::nullopt;
    const std::vector<MenuItem> items = n->menu();
    const auto path = DrawnMenu::findChoice(items, title);
    if (!path) return "has no choice " + nlohmann::json(title).dump();
    const std::vector<MenuItem>* level = &items;
    const MenuItem* item = nullptr;
    for (size_t index : *path) {
        item = &(*level)[index];
        level = &item->submenu;
    }
    const auto action = item->action;  // the act may replace the nodes
    if (action) action();
    return std::string();
}

bool typeIntoPanelNode(QAccessibleInterface* element, const std::string& text) {
    const AccessibleNode* n = panelNode(element);
    if (!n || !n->typeText) return false;
    const auto type = n->typeText;
    type(text);
    return true;
}

bool sendKeyToPanelNode(QAccessibleInterface* element, uint16_t keyCode, uint64_t flags) {
    const AccessibleNode* n = panelNode(element);
    if (!n || !n->sendKey) return false;
    const auto send = n->sendKey;
    send(keyCode, flags);
    return true;
}

namespace {

std::unordered_map<const QObject*, AccessibleNodeTree*>& trees() {
    static std::unordered_map<const QObject*, AccessibleNodeTree*> map;
    return map;
}

// The host widget as Qt sees it: its accessible children are its child widgets, then its tree's top-level
// nodes.
class RootAccessible final : public QAccessibleWidget {
public:
    RootAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
    // In the screen's device pixels, as its nodes are.
    QRect rect() const override { return widget()->isVisible() ? devicePixelsOf(*widget()) : QRect(); }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!rect().contains(x, y)) return nullptr;
        for (int i = childCount() - 1; i >= 0; --i)
            if (QAccessibleInterface* c = child(i);
                c && c->isValid() && !c->state().invisible && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    int childCount() const override { return QAccessibleWidget::childCount() + static_cast<int>(topLevel().size()); }
    QAccessibleInterface* child(int i) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (i < widgets) return QAccessibleWidget::child(i);
        const auto nodes = topLevel();
        const size_t n = static_cast<size_t>(i - widgets);
        return n < nodes.size() ? nodes[n] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        if (const int widget = QAccessibleWidget::indexOfChild(c); widget >= 0) return widget;
        const auto nodes = topLevel();
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == c) return QAccessibleWidget::childCount() + static_cast<int>(i);
        return -1;
    }

private:
    // Every query starts from the root, so the root lists the nodes when they may have changed.
    std::vector<QAccessibleInterface*> topLevel() const {
        AccessibleNodeTree* tree = AccessibleNodeTree::of(object());
        if (!tree) return {};
        tree->refreshForQuery();
        return tree->childrenOf(-1);
    }
};

// A push button of the toolkit's (the layout editor's toolbar), as the toolkit tells one: named by its
// accessible name, else by its title without the mark of its mnemonic; its tooltip describing it; pressed
// (or toggled, where it toggles) by its action. In device pixels, as every element of the program's windows.
class ButtonAccessible final : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, button->isCheckable() ? QAccessible::CheckBox : QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            // "&&" shows an ampersand; a single one marks the mnemonic.
            QString title = button()->text();
            title.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
            return title.replace(QLatin1Char('\x01'), QLatin1Char('&'));
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (button()->isCheckable()) {
            s.checkable = true;
            s.checked = button()->isChecked();
        }
        s.pressed = button()->isDown();
        // A view that moves the keyboard through its buttons itself (the layout editor's toolbar) gives them
        // no focus policy of their own; one with the keyboard is a stop of that order all the same.
        s.focusable = s.focusable || button()->hasFocus();
        return s;
    }
    QRect rect() const override { return widget()->isVisible() ? devicePixelsOf(*widget()) : QRect(); }
    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if ((name == pressAction() || name == toggleAction()) && widget()->isEnabled()) button()->click();
        else QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A label of the toolkit's (the editor's slot count and hints): static text named by its accessible name,
// else by its text, in device pixels.
class LabelAccessible final : public QAccessibleWidget {
public:
    explicit LabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QRect rect() const override { return widget()->isVisible() ? devicePixelsOf(*widget()) : QRect(); }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (AccessibleNodeTree* tree = AccessibleNodeTree::of(object))
        return new RootAccessible(tree->host(), tree->role());
    return nullptr;
}

// A plain widget (a view's container, a window without a tree of nodes), a push button or a label: what the
// toolkit makes of it, told in device pixels as the nodes are. A widget of a kind of its own is asked for by that kind's name first
// and keeps the toolkit's interface; the program's own kinds are answered by factories installed after
// this one, which are asked before it.
QAccessibleInterface* plainWidgetFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("QWidget"))
        return new RootAccessible(static_cast<QWidget*>(object), QAccessible::Client);
    // The toolkit's own kinds the program's windows hold, which the toolkit would tell in its units.
    if (className == QLatin1String("QPushButton")) return new ButtonAccessible(static_cast<QAbstractButton*>(object));
    if (className == QLatin1String("QLabel")) return new LabelAccessible(static_cast<QLabel*>(object));
    return nullptr;
}

// Each node's identity: its key, else its parent's identity, role and name; then its rank among the nodes
// of the same identity so far, so that twins stay apart and keep their order.
std::vector<std::string> identities(const std::vector<AccessibleNode>& nodes) {
    std::vector<std::string> ids(nodes.size());
    std::unordered_map<std::string, int> seen;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const AccessibleNode& n = nodes[i];
        std::string base;
        if (!n.key.empty()) {
            base = "k\x1f" + n.key;
        } else {
            if (n.parent >= 0 && static_cast<size_t>(n.parent) < i) base = ids[static_cast<size_t>(n.parent)];
            else if (n.parent >= 0) base = "?" + std::to_string(n.parent);
            base += '\x1d' + n.role + '\x1f' + n.name;
        }
        const int rank = seen[base]++;
        ids[i] = base + '\x1e' + std::to_string(rank);
    }
    return ids;
}

}  // namespace

void installPlainWidgetAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(plainWidgetFactory);
        return true;
    }();
    (void)installed;
}

AccessibleNodeTree::AccessibleNodeTree(QWidget* host, Provider provider, QAccessible::Role role, Placement placement)
    : host_(host), provider_(std::move(provider)), role_(role), placement_(std::move(placement)),
      releaseContext_(std::make_unique<QObject>()) {
    static const bool installed = [] {
        installPlainWidgetAccessibility();
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
    trees()[host] = this;
}

AccessibleNodeTree::~AccessibleNodeTree() {
    // Found by its entry even when the host is already being destroyed.
    std::erase_if(trees(), [this](const auto& entry) { return entry.second == this; });
    for (NodeAccessible* i : current_) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(i));
    for (QAccessible::Id id : released_) QAccessible::deleteAccessibleInterface(id);
}

AccessibleNodeTree* AccessibleNodeTree::of(const QObject* widget) {
    const auto it = trees().find(widget);
    return it == trees().end() ? nullptr : it->second;
}

void AccessibleNodeTree::refresh() {
    std::vector<AccessibleNode> fresh = provider_ ? provider_() : std::vector<AccessibleNode>{};
    std::vector<std::string> ids = identities(fresh);
    std::unordered_map<std::string, NodeAccessible*> next;
    next.reserve(fresh.size());
    std::vector<NodeAccessible*> current(fresh.size(), nullptr);
    for (size_t i = 0; i < fresh.size(); ++i) {
        NodeAccessible* iface = nullptr;
        if (auto it = byIdentity_.find(ids[i]); it != byIdentity_.end()) {
            iface = it->second;
            byIdentity_.erase(it);
        } else {
            iface = new NodeAccessible(this);
            QAccessible::registerAccessibleInterface(iface);
        }
        iface->setIndex(static_cast<int>(i));
        current[i] = iface;
        next.emplace(ids[i], iface);
    }
    // What is left was not listed again: it answers nothing from now on, and goes once the query that may
    // still hold it is over.
    for (auto& [id, iface] : byIdentity_) {
        iface->drop();
        released_.push_back(QAccessible::uniqueId(iface));
    }
    byIdentity_ = std::move(next);
    ids_ = std::move(ids);
    current_ = std::move(current);
    nodes_ = std::move(fresh);
    listedSinceChange_ = true;
    if (!released_.empty() && !releaseQueued_) {
        releaseQueued_ = true;
        QMetaObject::invokeMethod(
            releaseContext_.get(), [this] { releaseDropped(); }, Qt::QueuedConnection);
    }
}

void AccessibleNodeTree::refreshForQuery() {
    if (!listedSinceChange_ || !screenReaderListens()) refresh();
}

void AccessibleNodeTree::announceChanges() {
    if (!screenReaderListens()) {
        for (NodeAccessible* iface : current_) iface->forgetAnnounced();
        focusHeard_.reset();
        return;
    }
    if (announcing_) return;
    announcing_ = true;
    refresh();
    // Where the keyboard focus is now: a field with the keyboard (which tells of itself below), else the
    // control the view's focus ring is on, else the view itself once something in it had the focus (a
    // field that closed with it, by Return or Escape, is listed no more and can tell nothing itself).
    std::optional<size_t> field, control;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (!nodes_[i].focused) continue;
        if (nodes_[i].role == "textField") {
            if (!field) field = i;
        } else if (!control) {
            control = i;
        }
    }
    const std::optional<std::string> focusedId = field     ? ids_[*field]
                                                 : control ? ids_[*control]
                                                           : std::optional<std::string>();
    // A copy: a screen reader told of a change may ask again, and every query lists the nodes anew.
    const std::vector<NodeAccessible*> listed = current_;
    for (NodeAccessible* iface : listed) {
        iface->announce();
        iface->announceName();
        iface->announceNumber();
        iface->announceState();
        iface->announceSelection();
    }
    // A view that does not show (the layout picker gone by Escape) has the focus no more: whatever the
    // window system gives it to tells of itself, and the view's focus is told anew when it shows again.
    if (!host_ || !host_->isVisible()) {
        focusHeard_.reset();
        announcing_ = false;
        return;
    }
    const std::string kView = "\x01view";
    QAccessibleInterface* tell = nullptr;
    // What has the focus now, as the id it was told by; none where nothing keeps it.
    std::string now;
    bool focusKept = true;
    if (field || control) {
        now = *focusedId;
        if (!field && (!focusHeard_ || *focusHeard_ != now)) tell = listed[*control];
    } else if (focusHeard_ && *focusHeard_ != kView && host_) {
        // Back to the view only while the keyboard is still in it: a widget of the window beside the view
        // that took it tells of itself.
        const QWidget* has = host_->window()->focusWidget();
        const bool elsewhere = has && has != host_ && !has->isAncestorOf(host_) && !host_->isAncestorOf(has);
        focusKept = !elsewhere;
        now = kView;
        if (!elsewhere) tell = QAccessible::queryAccessibleInterface(host_.data());
    } else {
        focusKept = focusHeard_.has_value();
        if (focusKept) now = *focusHeard_;
    }
    focusHeard_.reset();
    if (focusKept) focusHeard_.emplace(std::move(now));
    if (tell) {
        QAccessibleEvent event(tell, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
    announcing_ = false;
}

void AccessibleNodeTree::announceFieldEdit(const FieldEdit& edit) {
    if (!screenReaderListens() || announcing_ || !listedSinceChange_) return announceChanges();
    const auto field = std::find_if(nodes_.begin(), nodes_.end(),
                                    [](const AccessibleNode& n) { return n.focused && n.role == "textField"; });
    if (field == nodes_.end()) return announceChanges();
    edit.tellInto(*field);
    announcing_ = true;
    current_[static_cast<size_t>(field - nodes_.begin())]->announce();
    announcing_ = false;
}

void AccessibleNodeTree::keyboardArrivedUnheard() {
    // Neither a node nor the view: whatever has the keyboard at the next announcement differs from it.
    focusHeard_ = std::string("\x01arriving");
}

void AccessibleNodeTree::windowTookKeyboard() {
    if (!screenReaderListens()) return;
    refresh();
    const bool controlFocused = std::any_of(nodes_.begin(), nodes_.end(),
                                            [](const AccessibleNode& n) { return n.focused && n.role != "textField"; });
    if (!controlFocused) return;
    keyboardArrivedUnheard();
    // After the window, which the toolkit tells as this returns.
    QMetaObject::invokeMethod(
        releaseContext_.get(), [this] { announceChanges(); }, Qt::QueuedConnection);
}

void AccessibleNodeTree::releaseDropped() {
    releaseQueued_ = false;
    for (QAccessible::Id id : std::exchange(released_, {})) QAccessible::deleteAccessibleInterface(id);
}

std::vector<QAccessibleInterface*> AccessibleNodeTree::childrenOf(int parent) const {
    std::vector<QAccessibleInterface*> out;
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].parent == parent) out.push_back(current_[i]);
    return out;
}

QAccessibleInterface* AccessibleNodeTree::interfaceAt(int index) const {
    return index >= 0 && static_cast<size_t>(index) < current_.size() ? current_[static_cast<size_t>(index)] : nullptr;
}

int AccessibleNodeTree::parentOf(int index) const {
    return index >= 0 && static_cast<size_t>(index) < nodes_.size() ? nodes_[static_cast<size_t>(index)].parent : -1;
}

QRectF AccessibleNodeTree::placed(const Rect& frame) const {
    if (placement_) return placement_(frame);
    const double property = host_ ? host_->property("qvScale").toDouble() : 0.0;
    const double scale = property > 0 ? property : 1.0;
    return QRectF(frame.minX() * scale, frame.minY() * scale, frame.width() * scale, frame.height() * scale);
}

AccessibleNodesWidget::AccessibleNodesWidget(AccessibleNodeTree::Provider provider, QWidget* parent)
    : QWidget(parent), tree_(std::make_unique<AccessibleNodeTree>(this, std::move(provider))) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

AccessibleNodesWidget::~AccessibleNodesWidget() = default;

void AccessibleNodesWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }
void AccessibleNodesWidget::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void AccessibleNodesWidget::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void AccessibleNodesWidget::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace qv::qt
