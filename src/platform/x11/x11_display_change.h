#pragma once
// Where the windows of a display that went away go. The window server of the desktop the program was made
// for leaves no window on a display that is gone; under X that is up to the window manager, and managers
// differ: some leave such windows where no monitor shows them, others push them in until a part shows,
// across two monitors. The backend plans their places here and writes them as the system would.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/geometry.h"

namespace qv::x11 {

// A display in root coordinates: its whole frame and the part the docks leave.
struct DisplayPlace {
    uint64_t identity = 0;
    Rect frame;
    Rect visible;
};

// The new frames of the windows (number, outer frame in root coordinates) whose display is gone from
// `after`: a window belongs to the display of `before` that holds the larger part of it, the first listed
// on a tie. Each goes wholly inside the visible part of the first display of `after` (the primary one), at
// the place it had on its own display as far as that fits, shrunk only where it is larger.
std::vector<std::pair<uint32_t, Rect>> framesForDisplaysGone(const std::vector<DisplayPlace>& before,
                                                            const std::vector<DisplayPlace>& after,
                                                            const std::vector<std::pair<uint32_t, Rect>>& windows);

}  // namespace qv::x11
