#include "platform/qt/panel_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPointer>

#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/drawn_menu.h"
#include "platform/qt/accessible_tree.h"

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
    return QAccessible::Grouping;
}

}  // namespace

// One node of the widget's panel, as Qt sees it.
class NodeAccessible final : public QAccessibleInterface,
                             public QAccessibleActionInterface,
                             public QAccessibleValueInterface {
public:
    NodeAccessible(AccessibleNodesWidget* widget, int generation, int index)
        : widget_(widget), generation_(generation), index_(index) {}

    bool isValid() const override { return node() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        if (!widget_ || !node()) return nullptr;
        const int p = widget_->parentOf(index_);
        return p < 0 ? QAccessible::queryAccessibleInterface(widget_.data()) : widget_->interfaceAt(p);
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
        if (t == kTruncatedText && n->truncated) return QStringLiteral("true");
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const AccessibleNode* n = node();
        if (!n || !widget_) return {};
        const double scale = widget_->property("qvScale").toDouble() > 0 ? widget_->property("qvScale").toDouble() : 1.0;
        const QPoint topLeft = widget_->mapToGlobal(QPoint(static_cast<int>(n->frame.minX() * scale),
                                                           static_cast<int>(n->frame.minY() * scale)));
        return QRect(topLeft, QSize(static_cast<int>(n->frame.width() * scale), static_cast<int>(n->frame.height() * scale)));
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
        if (n->checked && (n->role == "switch" || n->role == "checkBox" || n->role == "menuItem" || n->role == "tab")) {
            s.checkable = true;
            s.checked = *n->checked;
        } else if (n->checked) {
            s.expandable = true;
            s.expanded = *n->checked;
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        const AccessibleNode* n = node();
        if (!n) return nullptr;
        if (type == QAccessible::ActionInterface && (n->press || n->pressAt))
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::ValueInterface && n->setNumber) return static_cast<QAccessibleValueInterface*>(this);
        return nullptr;
    }

    // Actions.
    QStringList actionNames() const override {
        const AccessibleNode* n = node();
        if (!n || !(n->press || n->pressAt)) return {};
        if (n->role == "switch" || n->role == "checkBox") return {toggleAction(), pressAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        if (name != pressAction() && name != toggleAction()) return;
        const AccessibleNode* n = node();
        if (!n || !n->enabled) return;
        // A copy: the act may change the panel and with it the nodes.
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
    QVariant currentValue() const override {
        const AccessibleNode* n = node();
        return n && n->value ? QVariant(QString::fromStdString(*n->value)) : QVariant();
    }
    void setCurrentValue(const QVariant& value) override {
        const AccessibleNode* n = node();
        if (!n || !n->setNumber) return;
        const auto set = n->setNumber;
        set(value.toDouble());
    }
    QVariant maximumValue() const override { return {}; }
    QVariant minimumValue() const override { return {}; }
    QVariant minimumStepSize() const override { return {}; }

    const AccessibleNode* node() const {
        if (!widget_ || widget_->generation() != generation_) return nullptr;
        const auto& nodes = widget_->nodes();
        // nodes() may have moved to a new generation.
        if (widget_->generation() != generation_ || index_ >= static_cast<int>(nodes.size())) return nullptr;
        return &nodes[static_cast<size_t>(index_)];
    }
private:
    std::vector<QAccessibleInterface*> kids() const {
        if (!node()) return {};
        return widget_->childrenOf(index_);
    }

    QPointer<AccessibleNodesWidget> widget_;
    int generation_;
    int index_;
};

namespace {

const AccessibleNode* panelNode(QAccessibleInterface* element) {
    auto* n = dynamic_cast<NodeAccessible*>(element);
    return n ? n->node() : nullptr;
}

}  // namespace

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

class RootAccessible final : public QAccessibleWidget {
public:
    explicit RootAccessible(AccessibleNodesWidget* w) : QAccessibleWidget(w, QAccessible::Client), nodes_(w) {}
    int childCount() const override { return nodes_ ? static_cast<int>(nodes_->childrenOf(-1).size()) : 0; }
    QAccessibleInterface* child(int i) const override {
        if (!nodes_) return nullptr;
        const auto children = nodes_->childrenOf(-1);
        return i >= 0 && static_cast<size_t>(i) < children.size() ? children[static_cast<size_t>(i)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        if (!nodes_) return -1;
        const auto children = nodes_->childrenOf(-1);
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i] == c) return static_cast<int>(i);
        return -1;
    }

private:
    QPointer<AccessibleNodesWidget> nodes_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* w = dynamic_cast<AccessibleNodesWidget*>(object)) return new RootAccessible(w);
    return nullptr;
}

std::string signatureOf(const std::vector<AccessibleNode>& nodes) {
    std::ostringstream out;
    for (const AccessibleNode& n : nodes)
        out << n.role << '\x1f' << n.name << '\x1f' << n.help << '\x1f' << n.value.value_or("\x1e") << '\x1f'
            << (n.checked ? (*n.checked ? 1 : 0) : 2) << n.enabled << '\x1f' << n.parent << '\x1f' << n.frame.minX() << ','
            << n.frame.minY() << ',' << n.frame.width() << ',' << n.frame.height() << '\x1d';
    return out.str();
}

}  // namespace

AccessibleNodesWidget::AccessibleNodesWidget(Provider provider, QWidget* parent)
    : QWidget(parent), provider_(std::move(provider)) {
    installPanelAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

AccessibleNodesWidget::~AccessibleNodesWidget() {
    for (auto* list : {&current_, &retired_})
        for (QAccessibleInterface* i : *list) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(i));
}

void AccessibleNodesWidget::refresh() {
    std::vector<AccessibleNode> fresh = provider_ ? provider_() : std::vector<AccessibleNode>{};
    std::string signature = signatureOf(fresh);
    if (generation_ > 0 && signature == signature_) {
        // Same controls: keep the interfaces, take the fresh closures.
        nodes_ = std::move(fresh);
        return;
    }
    retired_.insert(retired_.end(), current_.begin(), current_.end());
    current_.clear();
    ++generation_;
    nodes_ = std::move(fresh);
    signature_ = std::move(signature);
    for (size_t i = 0; i < nodes_.size(); ++i) {
        auto* iface = new NodeAccessible(this, generation_, static_cast<int>(i));
        QAccessible::registerAccessibleInterface(iface);
        current_.push_back(iface);
    }
}

const std::vector<AccessibleNode>& AccessibleNodesWidget::nodes() { return nodes_; }

void AccessibleNodesWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }
void AccessibleNodesWidget::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void AccessibleNodesWidget::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void AccessibleNodesWidget::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

std::vector<QAccessibleInterface*> AccessibleNodesWidget::childrenOf(int parent) {
    if (parent < 0) refresh();
    std::vector<QAccessibleInterface*> out;
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].parent == parent) out.push_back(current_[i]);
    return out;
}

QAccessibleInterface* AccessibleNodesWidget::interfaceAt(int index) {
    return index >= 0 && static_cast<size_t>(index) < current_.size() ? current_[static_cast<size_t>(index)] : nullptr;
}

int AccessibleNodesWidget::parentOf(int index) const {
    return index >= 0 && static_cast<size_t>(index) < nodes_.size() ? nodes_[static_cast<size_t>(index)].parent : -1;
}

void installPanelAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(factory);
}

}  // namespace qv::qt
