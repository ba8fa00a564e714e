#pragma once
// Where views that paint their panels themselves register their painters: the desktop window on the
// simulated desktop, the top-level panels' factory on a real one. And the panels that show a Qt view as
// their content (the tour's, the editor's) on either host.

#include <functional>
#include <string>

#include "platform/panels.h"

class QPainter;
class QWidget;

namespace qv::qt {

class PanelPainters {
public:
    // Runs after the panel's display list, in panel coordinates (points, origin top left) at its alpha.
    using PanelPainter = std::function<void(QPainter&, const Panel&)>;
    virtual ~PanelPainters() = default;
    virtual void setPanelPainter(const std::string& identifier, PanelPainter painter) = 0;
};

// A panel whose content is a Qt view, shown over the panel's frame while the panel is shown and given the
// panel's mouse events as a window's content view is. The caller keeps ownership of the view.
class ContentWidgetPanel {
public:
    virtual ~ContentWidgetPanel() = default;
    virtual void setContentWidget(QWidget* widget) = 0;
    virtual QWidget* contentWidget() const = 0;
};

}  // namespace qv::qt
