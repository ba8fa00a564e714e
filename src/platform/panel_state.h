#pragma once
// The state every host's panel keeps the same way: its style, frame, level, alpha, whether it takes the
// mouse, its shadow, whether it shows, and what it draws. A host hears of each change through the hooks
// below and does what the change means for its windows; the ordering calls are the host's own.

#include <optional>

#include "platform/panels.h"

namespace qv {

class PanelState : public Panel {
public:
    // Frames are kept standardized (no negative sizes), as every host places them.
    void setFrame(const Rect& screenFrame, bool display = true) final;
    Rect frame() const final { return frame_; }
    void setLevel(int level) final;
    int level() const final { return level_; }
    // Clamped to 0…1.
    void setAlpha(double alpha) final;
    double alpha() const final { return alpha_; }
    void setIgnoresMouseEvents(bool ignores) final;
    bool ignoresMouseEvents() const final { return ignoresMouse_; }
    void setHasShadow(bool shadow) final;
    bool hasShadow() const { return hasShadow_; }
    void setTitle(const std::string& title) final;
    bool isVisible() const final { return visible_; }
    // Kept above 0.
    void setContentScale(double scale) final;
    double contentScale() const final { return contentScale_; }
    void setContent(DisplayList content) final;
    const DisplayList& content() const final { return content_; }
    const PanelStyle& style() const final { return style_; }
    void setBackdrop(const std::optional<PanelBackdrop>& backdrop) final;
    const std::optional<PanelBackdrop>& backdrop() const final { return backdrop_; }
    // Where the host places a window at once, so that each drag's point is counted from where the last one
    // put it: the frame follows the pointer by the drags and the release the host hands to `followPointer`.
    void moveWithPointer(Point pressedAt) override { pointerMoveFrom_ = pressedAt; }

protected:
    explicit PanelState(const PanelStyle& style);

    // A drag (or, `released`, the release) of the press under way, in panel coordinates: true when it moved
    // the window, and then it is no one else's.
    bool followPointer(Point at, bool released);
    // The window is where the window system says the user put it: the frame takes that place without
    // placing the window again.
    void takeFrame(const Rect& screenFrame) { frame_ = screenFrame.standardized(); }

    DisplayList& mutableContent() final { return content_; }
    // Shown (ordered front or below a window) or not; the host's ordering calls say which.
    void setVisible(bool visible) { visible_ = visible; }

    // Told after each change took effect here. `display`: whether the frame's caller asks for a redraw.
    virtual void frameChanged(bool /*display*/) {}
    virtual void levelChanged() {}
    virtual void alphaChanged() {}
    // Only when it changed.
    virtual void mouseHandlingChanged() {}
    virtual void shadowChanged() {}
    // Only when it changed; `old` is the title it had.
    virtual void titleChanged(const std::string& /*old*/) {}
    // Only when it changed.
    virtual void contentScaleChanged() {}
    // Only when it changed.
    virtual void backdropChanged() {}
    // (The content's change is Panel::contentChanged, told after setContent and redrawContent alike.)

private:
    PanelStyle style_;
    Rect frame_;
    int level_;
    double alpha_ = 1.0;
    bool ignoresMouse_;
    bool hasShadow_;
    bool visible_ = false;
    double contentScale_ = 1;
    DisplayList content_;
    std::optional<PanelBackdrop> backdrop_;
    std::optional<Point> pointerMoveFrom_;
};

}  // namespace qv
