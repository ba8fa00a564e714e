#pragma once
// What a committed throw does with its window, planned from plain values: run the zone's action where the
// window already is, or give the window one frame. The frame is gapped as tiles gap theirs on the display it
// lands on (WindowGaps::innerWithin / outerWithin), so a stored gap too large for that display still leaves
// a window. Accessibility coordinates throughout.

#include <optional>
#include <variant>

#include "platform/geometry.h"
#include "platform/screens.h"
#include "settings/shortcut_action.h"
#include "windows/window_gaps.h"

namespace qv {

// The throw ended on a zone of `target`.
struct ZoneThrow {
    ShortcutAction action;
    ScreenRef target;
    ScreenRef windowScreen;  // the display the window mostly lies on; none when its frame is unknown
};

// The throw ended on another display, at `frame` before gaps.
struct DisplayThrow {
    Rect frame;
};

// The throw resolved to a frame of its own, given as it stands.
struct DirectFrameThrow {
    Rect frame;
};

using ThrowResult = std::variant<ZoneThrow, DisplayThrow, DirectFrameThrow>;

// Either the zone's action, run on the window's own display like any other tile, or the frame to write.
struct ThrowCommitPlan {
    std::optional<ShortcutAction> action;
    std::optional<Rect> frame;
};

struct ThrowCommitInput {
    ThrowResult result;
    // The visible frame of the display the throw lands on; none when that display is not known.
    std::optional<Rect> landingVisible;
    WindowGaps gaps;
    AlmostMaximizeFractions almostMaximize;
};

ThrowCommitPlan planThrowCommit(const ThrowCommitInput& input);

// A thrown frame on the display with visible frame `visible`, gapped there (throw_gaps::apply) with the gaps
// as tiles hold them on it. What the preview shows is what the commit writes.
Rect gappedThrowFrame(const Rect& frame, const Rect& visible, const WindowGaps& gaps);

}  // namespace qv
