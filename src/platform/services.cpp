#include "platform/services.h"

#include "platform/node_hit_test.h"

namespace qv {

const char* cursorKindName(CursorKind kind) {
    switch (kind) {
        case CursorKind::arrow: return "arrow";
        case CursorKind::closedHand: return "closedHand";
        case CursorKind::openHand: return "openHand";
        case CursorKind::pointingHand: return "pointingHand";
        case CursorKind::crosshair: return "crosshair";
        case CursorKind::resizeLeftRight: return "resizeLeftRight";
        case CursorKind::resizeUpDown: return "resizeUpDown";
        case CursorKind::resizeNorthWestSouthEast: return "resizeNorthWestSouthEast";
        case CursorKind::resizeNorthEastSouthWest: return "resizeNorthEastSouthWest";
    }
    return "arrow";
}

}  // namespace qv

#include "platform/panels.h"

namespace qv {

const char* statusIconName(StatusIcon icon) {
    switch (icon) {
        case StatusIcon::enabled: return "enabled";
        case StatusIcon::disabled: return "disabled";
        case StatusIcon::moving: return "moving";
        case StatusIcon::resizing: return "resizing";
    }
    return "enabled";
}

}  // namespace qv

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
