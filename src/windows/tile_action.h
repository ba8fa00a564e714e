#pragma once
// The tiling actions of the action catalogue as the tile geometry sees them: the nine zone tiles map to
// their zones and back; every other tiling action (and almost maximize) is an extended or fractional tile.

#include <optional>

#include "settings/shortcut_action.h"
#include "windows/tile_zone.h"

namespace qv {

// The zone of the nine zone-tiling actions; none for every other action.
inline constexpr std::optional<TileZone> tileZoneForAction(ShortcutAction a) {
    switch (a) {
        case ShortcutAction::tileLeft: return TileZone::leftHalf;
        case ShortcutAction::tileRight: return TileZone::rightHalf;
        case ShortcutAction::tileTop: return TileZone::topHalf;
        case ShortcutAction::tileBottom: return TileZone::bottomHalf;
        case ShortcutAction::tileTopLeft: return TileZone::topLeftQuarter;
        case ShortcutAction::tileTopRight: return TileZone::topRightQuarter;
        case ShortcutAction::tileBottomLeft: return TileZone::bottomLeftQuarter;
        case ShortcutAction::tileBottomRight: return TileZone::bottomRightQuarter;
        case ShortcutAction::tileFullScreen: return TileZone::fullScreen;
        default: return std::nullopt;
    }
}

}  // namespace qv
