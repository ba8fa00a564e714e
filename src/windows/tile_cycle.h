#pragma once
// The frame choice of the zone tiling actions with size cycling: what a zone shortcut does to a window
// given what it did last time. A first press puts the window at the zone's adaptive frame (when adaptive
// tiling is on and that frame differs from the plain one) or at the plain frame; a repeat for the same zone
// while the window still stands where it was put walks through half, adaptive, two-thirds and one-third
// (size cycling on) or toggles adaptive and plain (size cycling off); a repeat after the window drifted
// puts it back. Everything here is pure: the window manager reads the window and the settings, calls
// `planTileAction`, and writes, stores and records what the plan says.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/geometry.h"
#include "windows/tile_zone.h"

namespace qv {

// A window's tile state, kept per window by the window manager between two zone actions.
struct TileState {
    TileZone zone = TileZone::fullScreen;
    bool isAdaptive = false;
    Rect lastAppliedFrame;        // the frame last written, as requested
    std::int64_t cycleIndex = 0;  // raw value of the TileCycleStep last applied
    bool operator==(const TileState&) const = default;
};

// The steps of one cycle: half, adaptive (only when the adaptive frame is distinct), two-thirds, one-third.
struct TileCycleSteps {
    std::array<TileCycleStep, 4> steps{};
    std::size_t count = 0;
    std::span<const TileCycleStep> view() const { return {steps.data(), count}; }
};
TileCycleSteps tileCycleSteps(bool adaptiveDistinct);

namespace tile_cycle {

// Tolerances of the tile decisions: a window stands in place within 1.0 pt; an adaptive frame is distinct
// from the plain one beyond 0.5 pt; a step frame equals the window within 1.0 pt.
inline constexpr double kInPlaceTolerance = 1.0;
inline constexpr double kDistinctTolerance = 0.5;

// The frame of a cycle step. `adaptive` and `plain` already carry the gaps; two-thirds and one-third change
// the width of the left and right halves and the quarters (the quarters keep their half height) and the
// height of the top and bottom halves; the full screen always gives its zone frame.
Rect cycleStepFrame(TileCycleStep step, const Rect& adaptive, TileZone zone, const Rect& plain, const Rect& visible,
                    double innerGap, double outerGap);

struct CycleChoice {
    TileCycleStep step = TileCycleStep::half;
    Rect frame;
};

// The step after `lastCycleIndex` (wrapping to half), skipping steps whose frame equals the window's frame
// within 1.0 pt, at most as many times as the cycle has steps.
CycleChoice nextCycleStep(std::int64_t lastCycleIndex, bool adaptiveDistinct, const Rect& adaptive, TileZone zone,
                          const Rect& plain, const Rect& window, const Rect& visible, double innerGap, double outerGap);

}  // namespace tile_cycle

// What a zone action does to the window.
enum class TilePlanKind {
    plain,              // adaptive tiling off: the plain frame, state reset to index 0
    cycleStep,          // size cycling: the next step
    cycleReseat,        // size cycling, but the window drifted: back to the zone's default frame
    toggledToDefault,   // adaptive toggle: back to the plain frame
    toggledToAdaptive,  // adaptive toggle: to the adaptive frame
    unchanged,          // adaptive toggle with no distinct adaptive frame: nothing is written
    reseat,             // adaptive toggle, but the window drifted: back to the zone's default frame
    freshTile,          // first tile for this zone: adaptive when distinct, else plain
};

struct TilePlan {
    TilePlanKind kind = TilePlanKind::unchanged;
    Rect frame;                         // the frame to write (meaningless for `unchanged`)
    TileState newState;                 // the state to store when the window has an identity
    bool adaptiveApplied = false;       // the Boolean the log line reports
    bool storesSavedFrame = false;      // keep the window's frame from before the tile for restoring
    bool keepPreviousPosition = false;  // record the frame keeping the older history entry (cycle steps)
    bool examinesWriteResults = false;  // the fresh tile and the cycle step report write failures
    bool writes() const { return kind != TilePlanKind::unchanged; }
};

struct TilePlanInput {
    TileZone zone = TileZone::fullScreen;
    Rect window;                     // the window's current frame
    Rect visible;                    // the visible frame of its screen
    bool hasIdentity = false;        // without an identity no state is read or kept
    std::optional<TileState> state;  // the window's tile state, if any
    bool adaptiveTilingEnabled = false;
    bool tileSizeCyclingEnabled = false;
    double innerGap = 0;  // 0 when window gaps are off
    double outerGap = 0;
    std::span<const Rect> otherWindows;  // frames of the other standard windows on the screen; read only
                                         // when adaptive tiling is on
};

// The decision of a zone shortcut, in the order the window manager applies the rules.
TilePlan planTileAction(const TilePlanInput& input);

}  // namespace qv
