#pragma once
// The small value types shared about tab groups: the bar side, the minimize behaviour, the disband
// placement (all three stored by the settings as their raw strings) and the edge limit of a grouped window.

#include <array>
#include <optional>
#include <string_view>

#include "foundation/resize_edge.h"

namespace qv {

enum class TabBarPosition { top, bottom, left, right };

inline constexpr std::array<TabBarPosition, 4> kAllTabBarPositions = {TabBarPosition::top, TabBarPosition::bottom,
                                                                      TabBarPosition::left, TabBarPosition::right};

inline constexpr const char* rawValue(TabBarPosition p) {
    switch (p) {
        case TabBarPosition::top: return "top";
        case TabBarPosition::bottom: return "bottom";
        case TabBarPosition::left: return "left";
        case TabBarPosition::right: return "right";
    }
    return "top";
}

// Exact, case-sensitive match of a raw value; nothing otherwise.
inline std::optional<TabBarPosition> tabBarPositionFromRaw(std::string_view raw) {
    for (TabBarPosition p : kAllTabBarPositions)
        if (raw == rawValue(p)) return p;
    return std::nullopt;
}

// The bar runs horizontally (tabs side by side) for top and bottom bars.
inline constexpr bool isHorizontal(TabBarPosition p) { return p == TabBarPosition::top || p == TabBarPosition::bottom; }

enum class TabYellowButtonBehavior { minimizeAndDisband, keepGroupRestoreTogether, keepGroupRestoreIndividually };

inline constexpr std::array<TabYellowButtonBehavior, 3> kAllTabYellowButtonBehaviors = {
    TabYellowButtonBehavior::minimizeAndDisband, TabYellowButtonBehavior::keepGroupRestoreTogether,
    TabYellowButtonBehavior::keepGroupRestoreIndividually};

inline constexpr const char* rawValue(TabYellowButtonBehavior b) {
    switch (b) {
        case TabYellowButtonBehavior::minimizeAndDisband: return "minimizeAndDisband";
        case TabYellowButtonBehavior::keepGroupRestoreTogether: return "keepGroupRestoreTogether";
        case TabYellowButtonBehavior::keepGroupRestoreIndividually: return "keepGroupRestoreIndividually";
    }
    return "minimizeAndDisband";
}

inline std::optional<TabYellowButtonBehavior> tabYellowButtonBehaviorFromRaw(std::string_view raw) {
    for (TabYellowButtonBehavior b : kAllTabYellowButtonBehaviors)
        if (raw == rawValue(b)) return b;
    return std::nullopt;
}

enum class TabDisbandPlacement { stayInPlace, cascade, restoreOriginal };

inline constexpr std::array<TabDisbandPlacement, 3> kAllTabDisbandPlacements = {
    TabDisbandPlacement::stayInPlace, TabDisbandPlacement::cascade, TabDisbandPlacement::restoreOriginal};

inline constexpr const char* rawValue(TabDisbandPlacement p) {
    switch (p) {
        case TabDisbandPlacement::stayInPlace: return "stayInPlace";
        case TabDisbandPlacement::cascade: return "cascade";
        case TabDisbandPlacement::restoreOriginal: return "restoreOriginal";
    }
    return "stayInPlace";
}

inline std::optional<TabDisbandPlacement> tabDisbandPlacementFromRaw(std::string_view raw) {
    for (TabDisbandPlacement p : kAllTabDisbandPlacements)
        if (raw == rawValue(p)) return p;
    return std::nullopt;
}

// The edge of a grouped window that faces its bar, and the coordinate (accessibility space) where that
// edge meets the bar. Equality is exact on both fields.
struct TabBarLimit {
    ResizeEdge edge;
    double position;

    friend bool operator==(const TabBarLimit&, const TabBarLimit&) = default;
};

}  // namespace qv
