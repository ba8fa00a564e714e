#include "platform/services.h"

#include "platform/panels.h"

namespace qv {

const AccessibleNode* toolTipNodeAt(const std::vector<AccessibleNode>& nodes, Point p) {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const Rect& f = it->frame;
        const bool inside = p.x >= f.minX() && p.x < f.maxX() && p.y >= f.minY() && p.y < f.maxY();
        if (inside && !it->help.empty()) return &*it;
    }
    return nullptr;
}

}  // namespace qv
