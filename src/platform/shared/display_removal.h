#pragma once
// Where the windows of a display that went away go. The window server of the desktop the program was made
// for leaves no window on a display that is gone. The simulated desktop plays that server; under X it is up
// to the window manager, and managers differ: some leave such windows where no monitor shows them, others
// push them in until a part shows, across two monitors, so the X11 backend plans their places here and
// writes them as the system would. A tab group takes the same rule for its frame as a whole, so that its
// bar comes along inside the visible frame.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/geometry.h"

namespace qv {

// Where a window of `size` gathered from a display that went lands on `visible` (the part the docks leave
// of the display it goes to): `offset` from that part's top-left corner, its place on its own display, as far
// as that fits; wholly inside, shrunk only where it is larger.
Rect gatheredFrame(const Rect& visible, Point offset, Size size);

// A display in root coordinates: its whole frame and the part the docks leave.
struct DisplayPlace {
    uint64_t identity = 0;
    Rect frame;
    Rect visible;
};

// The new frames of the windows (number, outer frame in root coordinates) whose display is gone from
// `after`: a window belongs to the display of `before` that holds the larger part of it, the first listed
// on a tie. Each goes onto the first display of `after` (the primary one) as gatheredFrame places it.
std::vector<std::pair<uint32_t, Rect>> framesForDisplaysGone(const std::vector<DisplayPlace>& before,
                                                             const std::vector<DisplayPlace>& after,
                                                             const std::vector<std::pair<uint32_t, Rect>>& windows);

}  // namespace qv
