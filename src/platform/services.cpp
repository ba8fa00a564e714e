#include "platform/services.h"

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
