/*
 * Works out whether the program looks dark from its own override and the system's setting, and
 * finds which accessible node sits under a point. The three searches share nodeTakesPointer for
 * the shape test and walk the list from its end, so where nodes overlap the later one wins.
 */
#include "platform/services.h"

#include "platform/node_hit_test.h"

namespace qv {

void AppearanceState::setApplicationAppearance(AppearanceName name) {
    // Stored before the hook runs, so a host that asks effectiveIsDark() from inside it gets the
    // new answer.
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

bool nodeTakesPointer(const AccessibleNode& node, Point p) {
    if (!node.frame.contains(p)) return false;
    switch (node.pointerArea) {
        case AccessibleNode::PointerArea::frame: return true;
        case AccessibleNode::PointerArea::none: return false;
        case AccessibleNode::PointerArea::inscribedEllipse: {
            const double rx = node.frame.width() / 2, ry = node.frame.height() / 2;
            // Dividing by the half axes turns the ellipse into a unit circle. In a 20 by 10 frame,
            // a point 5 across and 3 down from the centre gives 0.25 + 0.36 = 0.61, inside; a
            // corner gives 2, outside.
            const double dx = (p.x - node.frame.midX()) / rx, dy = (p.y - node.frame.midY()) / ry;
            return dx * dx + dy * dy <= 1;
        }
    }
    return false;
}

const AccessibleNode* toolTipNodeAt(const std::vector<AccessibleNode>& nodes, Point p) {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if (!it->help.empty() && nodeTakesPointer(*it, p)) return &*it;
    return nullptr;
}

const AccessibleNode* pressableNodeAt(const std::vector<AccessibleNode>& nodes, Point p) {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if (it->enabled && (it->press || it->pressAt) && nodeTakesPointer(*it, p)) return &*it;
    return nullptr;
}

const AccessibleNode* frontNodeAt(const std::vector<AccessibleNode>& nodes, Point p) {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if (nodeTakesPointer(*it, p)) return &*it;
    return nullptr;
}

}  // namespace qv
