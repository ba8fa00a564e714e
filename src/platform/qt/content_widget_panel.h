#pragma once
// The panels that show a Qt view as their content (the layout editor's) on either host.

#include "platform/panels.h"

class QWidget;

namespace qv::qt {

// A panel whose content is a Qt view, shown over the panel's frame while the panel is shown and given the
// panel's mouse events as a window's content view is. The caller keeps ownership of the view.
class ContentWidgetPanel {
public:
    virtual ~ContentWidgetPanel() = default;
    virtual void setContentWidget(QWidget* widget) = 0;
    virtual QWidget* contentWidget() const = 0;
};

}  // namespace qv::qt
