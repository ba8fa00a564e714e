#pragma once
// The nine standard places of a window on a screen and the geometry every tiling path shares: the zone
// frame cut from a visible frame, the gap rule, the adaptive frame that meets the windows at the screen's
// edges, and the zone under a point. Pure functions over accessibility coordinates (origin top left, y
// down); they read no settings: gaps and bands come in as arguments.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/geometry.h"

namespace qv {

enum class TileZone {
    leftHalf,
    rightHalf,
    topHalf,
    bottomHalf,
    topLeftQuarter,
    topRightQuarter,
    bottomLeftQuarter,
    bottomRightQuarter,
    fullScreen,
};

inline constexpr std::array<TileZone, 9> kAllTileZones = {
    TileZone::leftHalf,          TileZone::rightHalf,          TileZone::topHalf,
    TileZone::bottomHalf,        TileZone::topLeftQuarter,     TileZone::topRightQuarter,
    TileZone::bottomLeftQuarter, TileZone::bottomRightQuarter, TileZone::fullScreen,
};

std::string_view rawValue(TileZone zone);
// Exact, case-sensitive match of the case name; any other text gives none.
std::optional<TileZone> tileZoneFromRaw(std::string_view raw);

// JSON form: the raw value as a single string; decoding a string that names no zone throws.
void to_json(nlohmann::json& j, TileZone zone);
void from_json(const nlohmann::json& j, TileZone& zone);

// The steps repeated tiling walks through; the raw value is what a window's tile state keeps.
enum class TileCycleStep : std::int64_t { half = 0, adaptive = 1, twoThirds = 2, oneThird = 3 };

inline constexpr std::array<TileCycleStep, 4> kAllTileCycleSteps = {TileCycleStep::half, TileCycleStep::adaptive,
                                                                    TileCycleStep::twoThirds, TileCycleStep::oneThird};

inline constexpr std::int64_t rawValue(TileCycleStep s) { return static_cast<std::int64_t>(s); }
// Only 0 to 3 name a step.
inline constexpr std::optional<TileCycleStep> tileCycleStepFromRaw(std::int64_t raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<TileCycleStep>(raw);
}

// An edge of a tile that the adaptive frame may move.
enum class AdaptiveEdge { left, right, top, bottom };

// The edges a zone's adaptive frame moves, in the order they are moved (empty for the full screen).
std::span<const AdaptiveEdge> adaptiveEdges(TileZone zone);

// A display counts as portrait when its height is above 0 and width / height is below 0.8.
inline bool isPortraitFrame(const Rect& visible) {
    const double w = visible.width(), h = visible.height();
    return h > 0 && w / h < 0.8;
}

// The edge and corner bands of the zone hit test.
struct TileZoneBands {
    double edgeX = 0;
    double edgeY = 0;
    double cornerX = 0;
    double cornerY = 0;
};

namespace tile_zone {

// The anchor tolerance and minimum overlap every caller of the adaptive frame passes.
inline constexpr double kAdaptiveAnchorTolerance = 8;
inline constexpr double kAdaptiveMinimumOverlap = 50;

// The zone's rectangle in the visible frame V (halves rounded down, the right and bottom pieces taking the
// remainder), with the gap rule applied.
Rect frame(TileZone zone, const Rect& visible, double innerGap, double outerGap);

// Insets R by the outer gap on each edge within 0.5 pt of V's same edge and by half the inner gap on every
// other edge. A side that falls below 100 pt becomes min(100, its ungapped length); the origin stays
// inset. Both gaps ≤ 0 return R unchanged.
Rect applyGaps(const Rect& r, const Rect& visible, double innerGap, double outerGap);

// The zone frame with its adaptive edges moved to the nearest windows anchored at the screen's edges.
Rect adaptiveFrame(TileZone zone, std::span<const Rect> others, const Rect& visible, double anchorTolerance,
                   double minimumOverlap, double innerGap, double outerGap);

// The zone whose edge or corner band holds P; corner zones are L-shaped. On a landscape screen the top
// band is the full screen and the bottom band has no zone; a portrait screen has four halves.
std::optional<TileZone> zoneAtPoint(Point p, const Rect& visible, double edgeBandX, double edgeBandY,
                                    double cornerBandX, double cornerBandY);
inline std::optional<TileZone> zoneAtPoint(Point p, const Rect& visible, const TileZoneBands& bands) {
    return zoneAtPoint(p, visible, bands.edgeX, bands.edgeY, bands.cornerX, bands.cornerY);
}

// The bands of the live drag move: edges max(70, 4 %), corners max(140, 8 %) of the visible frame.
TileZoneBands dragMoveBands(const Rect& visible);

}  // namespace tile_zone
}  // namespace qv
