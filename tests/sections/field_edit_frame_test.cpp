// A key in the settings panel's workspace name field changes the field's own drawing and nothing else: the
// panel shows the edit in the frame it drew last, without laying out or drawing its rows again, and what it
// shows is what a whole frame drawn at that moment shows. A key that changes more of the field (its
// placeholder comes or goes) draws the frame whole.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "panel/popover_panel_controller.h"
#include "panel/rows.h"
#include "platform/keyboard_layout.h"
#include "sections_harness.h"

namespace qv::test {
namespace {

using panel::PopoverPanelController;
using panel::PopoverSection;

class FieldEditFrame : public ::testing::Test {
protected:
    void SetUp() override {
        h.desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1, 0, sim::DockEdge::bottom, 25)});
        h.sections->services().accessibilityGranted = [] { return true; };
        h.sections->services().captureWorkspace = [] { return workspaces::CaptureResult{}; };
        panel::PanelView::Services v;
        v.runLoop = &h.loop;
        v.notifications = &h.desktop.notifications();
        v.screens = &h.desktop.screens();
        v.makeSectionBody = [this](PopoverSection section) { return h.sections->makeBody(section); };
        auto made = std::make_unique<panel::PanelView>(std::move(v));
        view = made.get();
        controller = std::make_unique<PopoverPanelController>(
            PopoverPanelController::Services{&panels, &h.loop, &h.desktop.screens(), &appearance, "Settings"},
            std::move(made));
        controller->showPanel(Rect(1000, 878, 22, 22), AppearanceName::system);
        settle();
        press("Workspaces");
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            h.loop.advance(0.5);
            h.loop.runUntilIdle();
        }
    }
    void press(const std::string& name, bool settled = true) {
        for (const auto& e : view->elements())
            if (e.name == name && e.press) {
                e.press();
                if (settled) settle();
                return;
            }
        FAIL() << "no " << name << " to press";
    }
    const DisplayList& shown() const { return controller->panel()->content(); }
    sim::SimPanel* sim() const { return dynamic_cast<sim::SimPanel*>(controller->panel()); }
    // The panel's one text drawn with a caret: the field with the keyboard.
    const DrawCommand* editedText() const {
        for (const DrawCommand& c : shown())
            if (c.caret >= 0) return &c;
        return nullptr;
    }
    std::optional<panel::PanelElement> field() const {
        for (const auto& e : view->elements())
            if (e.role == "textField") return e;
        return std::nullopt;
    }

    SectionsHarness h;
    sim::SimPanelFactory panels{1, &h.desktop.screens()};
    sim::SimAppearance appearance{nullptr};
    panel::PanelView* view = nullptr;
    std::unique_ptr<PopoverPanelController> controller;
};

TEST_F(FieldEditFrame, AKeyInTheFieldShowsItsEditAloneAndTheFrameAsAWholeFrameWould) {
    press("Capture Current Setup");
    ASSERT_TRUE(field() && field()->focused) << "the capture form opens with its field taking the keyboard";
    ASSERT_EQ(field()->value, "Workspace 1");
    struct Step {
        const char* what;
        uint16_t key;
        uint64_t flags;
        std::string typed;
        std::string text;  // the field's text after it
        int caret;         // code points
        int selectionStart, selectionEnd;
        bool alone;  // only the field's edit: no row laid out or drawn again
    };
    using namespace keycodes;
    const Step steps[] = {
        {"typed over the proposed name", kD, 0, "d", "d", 1, 1, 1, true},
        {"typed at the end", kE, 0, "\xC3\xA9", "d\xC3\xA9", 2, 2, 2, true},
        {"the caret back by one", kLeftArrow, 0, "", "d\xC3\xA9", 1, 1, 1, true},
        {"a selection grown by one", kLeftArrow, eventflags::kShift, "", "d\xC3\xA9", 0, 0, 1, true},
        {"typed over the selection", kX, 0, "x", "x\xC3\xA9", 1, 1, 1, true},
        {"deleted back", kDelete, 0, "", "\xC3\xA9", 0, 0, 0, true},
        {"all selected", kA, eventflags::kCommand, "a", "\xC3\xA9", 1, 0, 1, true},
        // The placeholder shows in an empty field: more than its text changes.
        {"deleted to empty", kDelete, 0, "", "", 0, 0, 0, false},
        {"typed into the empty field", kQ, 0, "q", "q", 1, 1, 1, false},
        {"undone back to empty", kZ, eventflags::kCommand, "z", "", 0, 0, 0, false},
        {"redone", kZ, eventflags::kCommand | eventflags::kShift, "Z", "q", 1, 1, 1, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        std::map<const panel::RowItem*, int> laidOut;
        const int drawnBefore = sim()->contentChangeCount();
        {
            panel::RowLayoutObserver observer([&](const panel::RowItem& item) { ++laidOut[&item]; });
            h.desktop.keyEvent(EventType::keyDown, step.key, step.flags, false, step.typed);
            h.desktop.keyEvent(EventType::keyUp, step.key, step.flags, false, step.typed);
        }
        EXPECT_EQ(laidOut.empty(), step.alone) << laidOut.size() << " rows laid out again";
        EXPECT_EQ(sim()->contentChangeCount(), drawnBefore + 1) << "shown once";
        const DrawCommand* edited = editedText();
        ASSERT_TRUE(edited);
        EXPECT_EQ(edited->text, step.text);
        EXPECT_EQ(edited->caret, step.caret);
        EXPECT_EQ(edited->selectionStart, step.selectionStart);
        EXPECT_EQ(edited->selectionEnd, step.selectionEnd);
        const DisplayList afterKey = shown();
        controller->redraw();
        EXPECT_TRUE(afterKey == shown()) << "the frame a key left differs from a whole frame drawn now";
        EXPECT_EQ(field()->value, step.text);
    }
}

// While the panel moves (the capture form still opening), a key draws the frame whole: the frame drawn last
// is of another moment.
TEST_F(FieldEditFrame, AKeyWhileThePanelMovesDrawsTheFrameWhole) {
    press("Capture Current Setup", false);
    // Once the field shows, between two of the ticker's frames.
    for (int frame = 0; frame < 30 && !editedText(); ++frame) h.loop.advance(1.0 / 60);
    h.loop.advance(0.005);
    ASSERT_TRUE(editedText());
    ASSERT_TRUE(controller->content().isAnimating(h.loop.mediaTime()));
    ASSERT_TRUE(field() && field()->focused);
    std::map<const panel::RowItem*, int> laidOut;
    {
        panel::RowLayoutObserver observer([&](const panel::RowItem& item) { ++laidOut[&item]; });
        h.desktop.keyEvent(EventType::keyDown, keycodes::kD, 0, false, "d");
    }
    EXPECT_FALSE(laidOut.empty());
    ASSERT_TRUE(editedText());
    EXPECT_EQ(editedText()->text, "d");
    const DisplayList afterKey = shown();
    controller->redraw();
    EXPECT_TRUE(afterKey == shown()) << "the frame a key left differs from a whole frame drawn now";
}

}  // namespace
}  // namespace qv::test
