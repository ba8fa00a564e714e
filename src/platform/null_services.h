#pragma once
// Stand-ins for a program built without a panel or cursor facility (one made of its own managers, without
// a host to draw on): the panels keep their state and the cursors their stack, so the overlays that use
// them behave the same, but nothing is shown.

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/panels.h"
#include "platform/services.h"

namespace qv {

class NullPanel final : public Panel {
public:
    explicit NullPanel(PanelStyle style) : style_(std::move(style)) {}

    void setFrame(const Rect& screenFrame, bool) override { frame_ = screenFrame; }
    Rect frame() const override { return frame_; }
    void setLevel(int level) override { style_.level = level; }
    int level() const override { return style_.level; }
    void setAlpha(double alpha) override { alpha_ = std::clamp(alpha, 0.0, 1.0); }
    double alpha() const override { return alpha_; }
    void setIgnoresMouseEvents(bool ignores) override { style_.ignoresMouseEvents = ignores; }
    bool ignoresMouseEvents() const override { return style_.ignoresMouseEvents; }
    void setHasShadow(bool shadow) override { style_.hasShadow = shadow; }
    void orderFront() override { visible_ = true; }
    void orderOut() override { visible_ = false; }
    void orderBelow(uint32_t) override { visible_ = true; }
    bool isVisible() const override { return visible_; }
    void setContent(DisplayList content) override { content_ = std::move(content); }
    const DisplayList& content() const override { return content_; }
    // Not in the window list: it has no window-server number.
    uint32_t windowNumber() const override { return 0; }
    const PanelStyle& style() const override { return style_; }

protected:
    DisplayList& mutableContent() override { return content_; }
    void contentChanged() override {}

private:
    PanelStyle style_;
    Rect frame_;
    double alpha_ = 1.0;
    bool visible_ = false;
    DisplayList content_;
};

class NullPanelFactory final : public PanelFactory {
public:
    std::unique_ptr<Panel> makePanel(const PanelStyle& style) override { return std::make_unique<NullPanel>(style); }
};

// The cursor shown is the top of a stack: set() replaces the top, push() covers it, pop() uncovers the one
// below (nothing to uncover: no change).
class NullCursors final : public Cursors {
public:
    void set(CursorKind kind) override { current_ = kind; }
    void push(CursorKind kind) override {
        covered_.push_back(current_);
        current_ = kind;
    }
    void pop() override {
        if (covered_.empty()) return;
        current_ = covered_.back();
        covered_.pop_back();
    }
    CursorKind current() const override { return current_; }

private:
    CursorKind current_ = CursorKind::arrow;
    std::vector<CursorKind> covered_;
};

}  // namespace qv
