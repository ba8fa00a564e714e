#pragma once
// The 23 built-in multi-window layouts. Each is a list of unit slots: fractions (x, y, width, height) of a
// screen's visible frame with the origin at its top-left corner and y growing downwards. The declaration
// order is fixed: the window actions that apply the layouts follow it one to one.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace qv {

enum class WindowLayout {
    twoHorizontal,
    twoVertical,
    threeLeftWide,
    threeRightWide,
    threeColumns,
    threeRows,
    fourGrid,
    twoThirdsLeft,
    twoThirdsRight,
    fiveColumns,
    fiveRows,
    centerFocus,
    threeRowsTopWide,
    threeRowsBottomWide,
    fourColumns,
    sixGrid,
    sixGridVertical,
    leftHalfRightThirds,
    rightHalfLeftThirds,
    topHalfBottomThirds,
    bottomHalfTopThirds,
    nineGrid,
    leftTwoThirdsRightThirds,
};

inline constexpr size_t kWindowLayoutCount = 23;

// Every built-in layout in declaration order.
const std::array<WindowLayout, kWindowLayoutCount>& allWindowLayouts();

// The position of the layout in declaration order (0 … 22).
constexpr size_t index(WindowLayout layout) { return static_cast<size_t>(layout); }

// The case name.
const char* rawValue(WindowLayout layout);
// Exact, case-sensitive match of a case name; nothing for any other string.
std::optional<WindowLayout> windowLayoutFromRaw(std::string_view raw);

// The layout's slots in slot order (2 to 9 of them).
const std::vector<Rect>& slots(WindowLayout layout);

// A unit slot placed on a visible frame (accessibility coordinates); nothing is rounded.
Rect mapSlot(const Rect& unitSlot, const Rect& visibleFrame);

}  // namespace qv
