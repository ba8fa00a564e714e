#pragma once
// Stand-ins for a program built without a panel or cursor facility (one made of its own managers, without
// a host to draw on): the panels keep their state and the cursors their stack, so the overlays that use
// them behave the same, but nothing is shown.

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/panel_state.h"
#include "platform/panels.h"
#include "platform/services.h"

namespace qv {

class NullPanel final : public PanelState {
public:
    explicit NullPanel(const PanelStyle& style) : PanelState(style) {}

    void orderFront() override { setVisible(true); }
    void orderOut() override { setVisible(false); }
    void orderBelow(uint32_t) override { setVisible(true); }
    // Not in the window list: it has no window-server number.
    uint32_t windowNumber() const override { return 0; }

protected:
    void contentChanged() override {}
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
