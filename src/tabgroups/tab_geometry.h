#pragma once
// The rectangle and screen functions of the tab groups. Rectangles are in accessibility coordinates (the
// flip to the screens' space is ScreenSpace's). Pure apart from the screen list they are handed.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/screens.h"

namespace qv::tabgeo {

double area(const Rect& r);
// The area of the intersection; 0 when it is null.
double intersectionArea(const Rect& a, const Rect& b);

// Intersection area over the smaller of the two areas; 0 for a null or empty intersection or a smaller
// area that is not above 0.
double overlapRatio(const Rect& a, const Rect& b);
// Intersection over union; 0 for a null or empty intersection or a union that is not above 0.
double intersectionOverUnion(const Rect& a, const Rect& b);
// The part of `frame` that every rectangle whose intersection over union with it reaches `threshold`
// holds whole, so that a list of windows can leave out at sight every window that does not cover it. None
// when the threshold is too low to leave such a part (one half and below) or the frame has no area.
std::optional<Rect> intersectionOverUnionCore(const Rect& frame, double threshold);

// The screen sharing the largest area with an accessibility rectangle (the first screen wins ties and
// rectangles that touch no screen); `mainScreen` without screens.
ScreenRef screenForFrame(const Rect& ax, const std::vector<ScreenRef>& screens, const ScreenRef& mainScreen);
// Its display number, when it has one.
std::optional<uint32_t> screenDisplayIDForFrame(const Rect& ax, const std::vector<ScreenRef>& screens,
                                                const ScreenRef& mainScreen);
// The display number of the first screen in list order that intersects the rectangle and has a number.
std::optional<uint32_t> displayIDForFrame(const Rect& ax, const std::vector<ScreenRef>& screens);

}  // namespace qv::tabgeo
