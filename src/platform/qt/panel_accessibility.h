#pragma once
// The controls of a view that draws itself, as Qt accessibility elements. The view lists its controls as
// `AccessibleNode`s (roles, names, values, states, frames and the acts a screen reader performs: press,
// toggle, set a value); an `AccessibleNodeTree` on the view's widget makes them the widget's accessible
// children, so a screen reader, scripts' `ui` steps and `dump ui` read and drive them like any widget's.
//
// A node keeps its interface for as long as it is listed: the interface belongs to the node's identity
// (its `key`, else its place: its parent's identity, role, name and rank among siblings alike in those),
// not to its index, so a frame that moves or relabels a control hands the same element the new data, and a
// path found by one query can be acted on right after. The interface of a node no longer listed stops
// answering at once and is deleted when control is back in the event loop, so the interfaces alive never
// outnumber one listing's nodes and the ones just dropped.

#include <QAccessible>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/panels.h"

class QAccessibleInterface;

namespace qv::qt {

class NodeAccessible;

class AccessibleNodeTree {
public:
    using Provider = std::function<std::vector<AccessibleNode>()>;
    // Where a node's frame (the view's points) lies in the widget's pixels (the toolkit's units, fractions
    // kept).
    using Placement = std::function<QRectF(const Rect&)>;

    // `host` shows the nodes with `role`; without a placement a frame scales by the widget's "qvScale"
    // property (1 when unset). Made before anything asks Qt about the host (naming a widget does), which
    // keeps the element it was first given.
    AccessibleNodeTree(QWidget* host, Provider provider, QAccessible::Role role = QAccessible::Client,
                       Placement placement = {});
    ~AccessibleNodeTree();
    AccessibleNodeTree(const AccessibleNodeTree&) = delete;
    AccessibleNodeTree& operator=(const AccessibleNodeTree&) = delete;

    // Lists the nodes anew: interfaces of identities still listed take their node's new data, new
    // identities get an interface, the others stop answering and are released at the next turn of the
    // event loop.
    void refresh();
    // What the host's accessible children ask for on every query. Without a screen reader (scripts' `ui`
    // steps, `dump ui`) the nodes are listed anew each time, as the view is now. A screen reader asks
    // dozens of questions about each change it is told of, each one listing the whole view; it reads
    // the nodes of the last announcement instead, which told it of everything that changed since, until
    // an act of its own changes the view (a press, a value, a text) or the view never announced.
    void refreshForQuery();
    // An act through one of the nodes is about to change the view.
    void listAnewAtNextQuery() { listedSinceChange_ = false; }
    // What the view shows changed: with a screen reader listening, lists the nodes anew and tells it how
    // each text field changed since the last time (focus, text, caret, selection), that the keyboard focus
    // came to another control (the one a focus ring moved to), and that it went back to the view when no
    // node has it any more and no other widget of the window took it.
    void announceChanges();
    // Only the text field with the keyboard changed, as `edit` says: with a screen reader listening, its node
    // takes the edit and tells it, and no node is listed anew; where no field has the keyboard, as
    // announceChanges.
    void announceFieldEdit(const FieldEdit& edit);
    // The keyboard came into the view without a screen reader hearing it (with its window): the next
    // announcement tells where it is, the view itself when none of its nodes has it.
    void keyboardArrivedUnheard();
    // The view's window took the keyboard, which a screen reader hears arrive at the window: the control the
    // view's focus is on, where one is, is told after it, as a window's focused control is heard as the
    // window opens (the layout picker's entry the keyboard starts from). Nothing more where none is.
    void windowTookKeyboard();
    const std::vector<AccessibleNode>& nodes() const { return nodes_; }
    // The interfaces of the nodes under `parent` (-1: the top level), from the listing as it is now.
    std::vector<QAccessibleInterface*> childrenOf(int parent) const;
    QAccessibleInterface* interfaceAt(int index) const;
    int parentOf(int index) const;
    QRectF placed(const Rect& frame) const;
    QWidget* host() const { return host_; }
    QAccessible::Role role() const { return role_; }
    // Interfaces alive now, the ones awaiting release included.
    size_t interfaceCount() const { return byIdentity_.size() + released_.size(); }

    // The tree shown by `widget`, if any.
    static AccessibleNodeTree* of(const QObject* widget);

private:
    void releaseDropped();

    QPointer<QWidget> host_;
    Provider provider_;
    QAccessible::Role role_;
    Placement placement_;
    std::vector<AccessibleNode> nodes_;
    std::vector<NodeAccessible*> current_;  // by index into nodes_
    std::vector<std::string> ids_;          // each node's identity, by index into nodes_
    std::unordered_map<std::string, NodeAccessible*> byIdentity_;
    std::vector<QAccessible::Id> released_;
    // Context of the queued release: gone with the tree, so a release never runs after it.
    std::unique_ptr<QObject> releaseContext_;
    bool releaseQueued_ = false;
    bool announcing_ = false;
    // Whether the nodes were listed since an act through them last changed the view.
    bool listedSinceChange_ = false;
    // Where a screen reader last heard the keyboard focus go: a node's identity, or the view itself; none
    // before it heard of any.
    std::optional<std::string> focusHeard_;
};

// A transparent widget over a panel that draws itself, whose accessible children are the panel's nodes.
class AccessibleNodesWidget final : public QWidget {
public:
    AccessibleNodesWidget(AccessibleNodeTree::Provider provider, QWidget* parent = nullptr);
    ~AccessibleNodesWidget() override;
    AccessibleNodeTree& tree() { return *tree_; }

protected:
    // The panel hands its mouse events to its content view after the pointer reached the panel: taken
    // here so that they do not travel on to the desktop window, which would hand them to the panel again.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<AccessibleNodeTree> tree_;
};

// `nodes` held by one unnamed pane, as a window's one content child. A screen reader walks a window's
// direct children each time it presents anything (it counts the window's alerts and dialogs), a question or
// two each across the bus; one pane is one child to walk. Scripts see through an unnamed pane
// (accessible_tree.h). The pane spans its nodes' frames; nothing listed, no pane.
std::vector<AccessibleNode> inOnePane(std::vector<AccessibleNode> nodes);

// Plain widgets, and the toolkit's push buttons and labels, told in device pixels as the nodes are (see
// toolkit_pixels.h). Installed before the program's own kinds of widget install theirs, which are then
// asked first.
void installPlainWidgetAccessibility();

// Acts on a text field that a view draws itself; false when `element` is no such field.
bool setPanelNodeText(QAccessibleInterface* element, const std::string& text);
bool typeIntoPanelNode(QAccessibleInterface* element, const std::string& text);
// Takes the choice titled `title` (searched through the submenus) of a pop-up button that a view draws:
// none when `element` is no such button, else what went wrong, or an empty text when the choice was taken.
std::optional<std::string> choosePanelNodeChoice(QAccessibleInterface* element, const std::string& title);
bool sendKeyToPanelNode(QAccessibleInterface* element, uint16_t keyCode, uint64_t flags);

}  // namespace qv::qt
