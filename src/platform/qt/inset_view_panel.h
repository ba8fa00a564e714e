#pragma once
// A panel that draws itself (its display list, its accessible nodes) and shows a Qt view over one part of
// it: what the drawn kit does not draw, a video's pictures. The view lies over the display list at its
// area, shows while the panel shows, and takes no input: presses and moves go to the panel's handlers, and
// a screen reader meets the panel's nodes, not the view. The caller keeps ownership of the view.

#include "platform/geometry.h"

class QWidget;

namespace qv::qt {

class InsetViewPanel {
public:
    virtual ~InsetViewPanel() = default;
    // `area` in the content's points (origin top left); none removes the view.
    virtual void setInsetView(QWidget* view, const Rect& area) = 0;
    virtual QWidget* insetView() const = 0;
};

}  // namespace qv::qt
