#pragma once
// The controls of a panel that draws itself (a display list), as Qt accessibility elements: a transparent
// widget over the panel whose accessible children are the panel's `AccessibleNode`s, with their roles,
// names, values, states and frames, and the acts a screen reader performs (press, toggle, set a value).
// Scripts' `ui` steps and `dump ui` read and drive the panel through it like any widget.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/panels.h"

class QAccessibleInterface;

namespace qv::qt {

class NodeAccessible;

class AccessibleNodesWidget final : public QWidget {
public:
    using Provider = std::function<std::vector<AccessibleNode>()>;
    AccessibleNodesWidget(Provider provider, QWidget* parent = nullptr);
    ~AccessibleNodesWidget() override;

    // The nodes as they are now. The interfaces of one state of the panel stay the same objects while the
    // nodes do not change, so a path found by one query can be acted on; older ones live as long as the
    // widget, so a stale one never dangles.
    const std::vector<AccessibleNode>& nodes();
    std::vector<QAccessibleInterface*> childrenOf(int parent);
    QAccessibleInterface* interfaceAt(int index);
    int parentOf(int index) const;
    int generation() const { return generation_; }

protected:
    // The panel hands its mouse events to its content view after the pointer reached the panel: taken
    // here so that they do not travel on to the desktop window, which would hand them to the panel again.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void refresh();

    Provider provider_;
    std::vector<AccessibleNode> nodes_;
    std::vector<QAccessibleInterface*> current_;
    std::vector<QAccessibleInterface*> retired_;
    std::string signature_;
    int generation_ = 0;
};

// Acts on a text field that a panel draws itself; false when `element` is no such field.
bool setPanelNodeText(QAccessibleInterface* element, const std::string& text);
bool typeIntoPanelNode(QAccessibleInterface* element, const std::string& text);
// Takes the choice titled `title` (searched through the submenus) of a pop-up button that a panel draws:
// none when `element` is no such button, else what went wrong, or an empty text when the choice was taken.
std::optional<std::string> choosePanelNodeChoice(QAccessibleInterface* element, const std::string& title);
bool sendKeyToPanelNode(QAccessibleInterface* element, uint16_t keyCode, uint64_t flags);

// Lets Qt find the nodes of an `AccessibleNodesWidget`; safe to call more than once.
void installPanelAccessibility();

}  // namespace qv::qt
