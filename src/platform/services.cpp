#include "platform/services.h"

#include "platform/node_hit_test.h"

namespace qv {

void AppearanceState::setApplicationAppearance(AppearanceName name) {
    appAppearance_ = name;
    applicationAppearanceSet();
}

bool AppearanceState::effectiveIsDark() const {
    switch (appAppearance_) {
        case AppearanceName::aqua: return false;
        case AppearanceName::darkAqua: return true;
        case AppearanceName::system: return systemIsDark();
    }
    return systemIsDark();
}

}  // namespace qv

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

const AccessibleNode* pressableNodeAt(const std::vector<AccessibleNode>& nodes, Point p) {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if (it->enabled && it->frame.contains(p) && (it->press || it->pressAt)) return &*it;
    return nullptr;
}

}  // namespace qv
