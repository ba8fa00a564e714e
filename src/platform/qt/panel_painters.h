#pragma once
// Where views that paint their panels themselves register their painters: the desktop window on the
// simulated desktop, the top-level panels' factory on a real one.

#include <functional>
#include <string>

#include "platform/panels.h"

class QPainter;

namespace qv::qt {

class PanelPainters {
public:
    // Runs after the panel's display list, in panel coordinates (points, origin top left) at its alpha.
    using PanelPainter = std::function<void(QPainter&, const Panel&)>;
    virtual ~PanelPainters() = default;
    virtual void setPanelPainter(const std::string& identifier, PanelPainter painter) = 0;
};

}  // namespace qv::qt
