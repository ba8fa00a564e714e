#pragma once
// The tour's page in the drawn kit: what its window draws (the material, the page dots, the texts, the
// step's card, the primary button, the top bar and the focus ring) as a display list at the run loop's
// moment, and its controls as the accessible nodes a screen reader, a script and the pointer all meet.
// The step's media is no part of it: a clip is a video, which the host shows in a view of its own over
// the media's band, between the material and what lies over the media.

#include <cstddef>
#include <vector>

#include "platform/panels.h"

namespace qv {

class OnboardingTour;

// The page's commands that lie under the media (the material and its faint gradient, with its rim): the
// first ones of every page.
inline constexpr size_t kTourCommandsUnderMedia = 4;

// The page now. `opaque`: the material is drawn without translucency, for a desktop that blurs nothing
// behind the window (Panel::backdropBlurred).
DisplayList drawTourPage(const OnboardingTour& tour, bool opaque);

// The page's controls now, front-most last (page points). A press goes to the tour, which tells its
// change (`onChange`).
std::vector<AccessibleNode> tourControls(OnboardingTour& tour);

}  // namespace qv
