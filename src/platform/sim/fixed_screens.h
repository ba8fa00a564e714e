#pragma once
// One screen that never changes, for a view, test or benchmark that needs a display of a known size and
// nothing of the simulated desktop behind it.

#include <memory>
#include <vector>

#include "platform/screens.h"

namespace qv::sim {

class FixedScreens final : public Screens {
public:
    // A screen whose visible frame is the whole of it.
    explicit FixedScreens(Rect frame) : FixedScreens(frame, frame) {}
    FixedScreens(Rect frame, Rect visibleFrame) {
        auto s = std::make_shared<Screen>();
        s->frame = frame;
        s->visibleFrame = visibleFrame;
        screen = std::move(s);
    }
    std::vector<ScreenRef> screens() const override { return {screen}; }
    ScreenRef mainScreen() const override { return screen; }
    uint32_t mainDisplayID() const override { return 1; }
    Point mouseLocation() const override { return {}; }

    ScreenRef screen;
};

}  // namespace qv::sim
