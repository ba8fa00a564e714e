#pragma once
// The window actions whose frames the tile geometry computes: the nine zone tiles, the thirty-eight
// extended tiles and almost maximize. Each raw value is the name the action catalogue uses for the same
// action, so a catalogue action converts to and from this type through its raw value.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "windows/tile_zone.h"

namespace qv {

enum class TileAction {
    almostMaximize,
    tileLeft,
    tileRight,
    tileTop,
    tileBottom,
    tileCenterHalf,
    tileTopLeft,
    tileTopRight,
    tileBottomLeft,
    tileBottomRight,
    tileFullScreen,
    tileFirstThird,
    tileCenterThird,
    tileLastThird,
    tileFirstTwoThirds,
    tileCenterTwoThirds,
    tileLastTwoThirds,
    tileFirstFourth,
    tileSecondFourth,
    tileThirdFourth,
    tileLastFourth,
    tileFirstThreeFourths,
    tileCenterThreeFourths,
    tileLastThreeFourths,
    tileTopLeftSixth,
    tileTopCenterSixth,
    tileTopRightSixth,
    tileBottomLeftSixth,
    tileBottomCenterSixth,
    tileBottomRightSixth,
    tileTopLeftNinth,
    tileTopCenterNinth,
    tileTopRightNinth,
    tileMiddleLeftNinth,
    tileCenterNinth,
    tileMiddleRightNinth,
    tileBottomLeftNinth,
    tileBottomCenterNinth,
    tileBottomRightNinth,
    tileTopLeftBlock,
    tileTopRightBlock,
    tileBottomLeftBlock,
    tileBottomRightBlock,
    tileTopRowThird,
    tileMiddleRowThird,
    tileBottomRowThird,
    tileMaximizeHeight,
    tileMaximizeWidth,
};

inline constexpr std::size_t kTileActionCount = 48;

namespace detail {
inline constexpr std::array<std::string_view, kTileActionCount> kTileActionNames = {
    "almostMaximize",        "tileLeft",              "tileRight",              "tileTop",
    "tileBottom",            "tileCenterHalf",        "tileTopLeft",            "tileTopRight",
    "tileBottomLeft",        "tileBottomRight",       "tileFullScreen",         "tileFirstThird",
    "tileCenterThird",       "tileLastThird",         "tileFirstTwoThirds",     "tileCenterTwoThirds",
    "tileLastTwoThirds",     "tileFirstFourth",       "tileSecondFourth",       "tileThirdFourth",
    "tileLastFourth",        "tileFirstThreeFourths", "tileCenterThreeFourths", "tileLastThreeFourths",
    "tileTopLeftSixth",      "tileTopCenterSixth",    "tileTopRightSixth",      "tileBottomLeftSixth",
    "tileBottomCenterSixth", "tileBottomRightSixth",  "tileTopLeftNinth",       "tileTopCenterNinth",
    "tileTopRightNinth",     "tileMiddleLeftNinth",   "tileCenterNinth",        "tileMiddleRightNinth",
    "tileBottomLeftNinth",   "tileBottomCenterNinth", "tileBottomRightNinth",   "tileTopLeftBlock",
    "tileTopRightBlock",     "tileBottomLeftBlock",   "tileBottomRightBlock",   "tileTopRowThird",
    "tileMiddleRowThird",    "tileBottomRowThird",    "tileMaximizeHeight",     "tileMaximizeWidth",
};
}  // namespace detail

inline constexpr std::string_view rawValue(TileAction a) {
    return detail::kTileActionNames[static_cast<std::size_t>(a)];
}

// Exact, case-sensitive match of the raw value; any other text gives none.
inline std::optional<TileAction> tileActionFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < kTileActionCount; ++i)
        if (detail::kTileActionNames[i] == raw) return static_cast<TileAction>(i);
    return std::nullopt;
}

// The zone of the nine zone-tiling actions; none for every other action.
inline constexpr std::optional<TileZone> tileZoneForAction(TileAction a) {
    switch (a) {
        case TileAction::tileLeft: return TileZone::leftHalf;
        case TileAction::tileRight: return TileZone::rightHalf;
        case TileAction::tileTop: return TileZone::topHalf;
        case TileAction::tileBottom: return TileZone::bottomHalf;
        case TileAction::tileTopLeft: return TileZone::topLeftQuarter;
        case TileAction::tileTopRight: return TileZone::topRightQuarter;
        case TileAction::tileBottomLeft: return TileZone::bottomLeftQuarter;
        case TileAction::tileBottomRight: return TileZone::bottomRightQuarter;
        case TileAction::tileFullScreen: return TileZone::fullScreen;
        default: return std::nullopt;
    }
}

// The zone action of a zone.
inline constexpr TileAction tileActionForZone(TileZone z) {
    switch (z) {
        case TileZone::leftHalf: return TileAction::tileLeft;
        case TileZone::rightHalf: return TileAction::tileRight;
        case TileZone::topHalf: return TileAction::tileTop;
        case TileZone::bottomHalf: return TileAction::tileBottom;
        case TileZone::topLeftQuarter: return TileAction::tileTopLeft;
        case TileZone::topRightQuarter: return TileAction::tileTopRight;
        case TileZone::bottomLeftQuarter: return TileAction::tileBottomLeft;
        case TileZone::bottomRightQuarter: return TileAction::tileBottomRight;
        case TileZone::fullScreen: return TileAction::tileFullScreen;
    }
    return TileAction::tileFullScreen;
}

}  // namespace qv
