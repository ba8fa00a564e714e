#pragma once
// Turns the offset of a throw (the pointer's offset from where throw-to-zone began) into a zone action and
// its frame, or into a neighbouring display and the window's frame there. The distance picks the tier:
// up to 45 pt full screen (upwards) or almost maximize, up to 120 pt a half or quarter by angle, beyond
// that a third or sixth by direction, and beyond 225 pt the display lying in the throw's direction.
// Stateless and allocation-free; accessibility coordinates (y grows downwards, so dy > 0 is down).

#include <optional>
#include <span>

#include "platform/geometry.h"
#include "platform/screens.h"
#include "windows/tile_action.h"
#include "windows/window_gaps.h"

namespace qv {

struct ThrowZoneResolver {
    // The throw's snapshot of one display, taken when the throw begins.
    struct ScreenDescriptor {
        ScreenRef screen;  // the display; two descriptors describe the same display when these are equal
        Rect fullAX;       // the whole frame, accessibility coordinates
        Rect visibleAX;    // the visible frame (no menu bar, no Dock), accessibility coordinates
        bool operator==(const ScreenDescriptor&) const = default;
    };

    struct ResolvedThrow {
        int tier = 0;                           // 0 short, 1 inner ring, 2 outer ring, 3 cross-display
        std::optional<ShortcutAction> action;   // absent for tier 3
        Rect previewFrame;                      // the frame the action or move would give the window
        ScreenRef targetScreen;                 // tier 3: the display to move to; null otherwise
        std::optional<Rect> crossDisplayFrame;  // tier 3: the window's frame there (= previewFrame)
        bool isInnerTier1 = false;              // tier 1 at a distance of at most 75 pt
        bool operator==(const ResolvedThrow&) const = default;
    };

    enum class NeighborDirection { left, right, up, down };

    using Fractions = AlmostMaximizeFractions;

    static constexpr double kShortThrow = 45;     // tier 0 up to here
    static constexpr double kInnerRing = 120;     // tier 1 up to here
    static constexpr double kInnerTier1 = 75;     // inner part of tier 1
    static constexpr double kCrossDisplay = 225;  // tier 3 only beyond here
    static constexpr double kOuterRatio = 0.38;   // a component counts in tier 2 from this ratio
    static constexpr double kNeighborTolerance = 10;
    static constexpr double kNeighborMinimumOverlap = 50;

    // Tier selection. `visible` is the visible frame of the display where the throw began, `current` its
    // descriptor (absent when it was not found in `all`), `window` the thrown window's frame (the zero
    // rectangle when unreadable).
    static ResolvedThrow resolve(double dx, double dy, const Rect& visible, const ScreenDescriptor* current,
                                 std::span<const ScreenDescriptor> all, const Rect& window,
                                 const Fractions& almostMaximize = {});

    // Sector of a throw: 0 right, 1 up-right, 2 up, … 7 down-right, counter-clockwise; a border angle
    // belongs to the sector counter-clockwise of it.
    static int sector(double dx, double dy);

    static Rect almostMaximizeFrame(const Rect& frame, const Fractions& fractions = {});
    // One cell of the sixths grid (three columns by two rows, transposed on a portrait frame).
    static Rect sixthFrame(const Rect& frame, int column, int row);
    // The frame of a zone action inside a visible frame; any other action gives the frame unchanged.
    static Rect frameForAction(const Rect& frame, ShortcutAction action, const Fractions& almostMaximize = {});
    static ResolvedThrow resolveOuterTier(double dx, double dy, double distance, const Rect& visible);
    static std::optional<ResolvedThrow> resolveCrossDisplay(double dx, double dy, const Rect& window,
                                                            const ScreenDescriptor& current,
                                                            std::span<const ScreenDescriptor> all);
    static std::optional<ScreenDescriptor> neighborScreen(NeighborDirection direction, const ScreenDescriptor& current,
                                                          std::span<const ScreenDescriptor> candidates);
    static ResolvedThrow frameOnNeighbor(const Rect& window, const ScreenDescriptor& target,
                                         const ScreenDescriptor& current);
};

}  // namespace qv
