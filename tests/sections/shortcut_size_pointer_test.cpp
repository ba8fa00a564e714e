// The shortcut rows' width and height sliders under the panel's pointer and keyboard: a drag writes the
// setting at every stepped value it passes, also with the pointer far out of the panel, and nothing at the
// release; a slider given the keyboard steps by the arrows, and the two sized actions' sliders are told
// apart.

#include <gtest/gtest.h>

#include "panel/panel_view.h"
#include "platform/keyboard_layout.h"
#include "sections_harness.h"

namespace qv::test {
namespace {

using panel::PanelElement;
using panel::PopoverSection;
using namespace keycodes;

class ShortcutSizePointerTest : public ::testing::Test, public SectionsPanel {
protected:
    ShortcutSizePointerTest() {
        open(PopoverSection::shortcuts);
        press("Size & Position");
        settle();
        press("Size");  // the first: Almost Maximize's
        settle();
        observer = h.settings().observation().addObserver([this](std::string_view key, ObservationPhase phase) {
            if (phase == ObservationPhase::didChange && key == settings_keys::kAlmostMaximizeWidthPercent)
                widths.push_back(h.settings().almostMaximizeWidthPercent());
        });
    }
    ~ShortcutSizePointerTest() override { h.settings().observation().removeObserver(observer); }

    void press(const std::string& name) {
        const auto e = find(name);
        ASSERT_TRUE(e && e->press) << name;
        e->press();
    }
    // The point of the Width slider where the knob's centre stands for the fraction f (0.6 … 1.0): the knob
    // travels from half its 12 pt inside one end of the slider's frame to as far inside the other.
    Point widthAt(double f) const {
        const auto e = find("Width");
        EXPECT_TRUE(e);
        if (!e) return {};
        return {e->frame.minX() + 6 + (e->frame.width() - 12) * (f - 0.6) / 0.4, e->frame.midY()};
    }

    uint64_t observer = 0;
    std::vector<double> widths;
};

TEST_F(ShortcutSizePointerTest, ADraggedWidthSliderWritesEveryStepItPassesAndNothingAtTheRelease) {
    ASSERT_DOUBLE_EQ(h.settings().almostMaximizeWidthPercent(), 0.8);
    view->mouseDown(PointerPress(widthAt(0.8)));  // the knob: nothing moves yet
    EXPECT_TRUE(widths.empty());
    for (double f : {0.81, 0.85, 0.86, 0.9, 0.95}) view->mouseDragged(widthAt(f));
    // Out of the panel to the right and below, then far to the left.
    view->mouseDragged(Point{900, 700});
    view->mouseDragged(Point{-300, -40});
    view->mouseUp(Point{-300, -40});
    view->mouseDragged(widthAt(0.9));
    ASSERT_EQ(widths.size(), 5u);
    const double expected[] = {0.85, 0.9, 0.95, 1.0, 0.6};
    for (size_t i = 0; i < widths.size(); ++i) EXPECT_DOUBLE_EQ(widths[i], expected[i]) << i;
    settle();
    EXPECT_EQ(find("Width")->value, "W: 60%");
}

TEST_F(ShortcutSizePointerTest, ASizeSliderGivenTheKeyboardStepsByTheArrows) {
    view->mouseDown(PointerPress(widthAt(0.8)));
    view->mouseUp(widthAt(0.8));
    EXPECT_EQ(view->focusedControl(), "size:almostMaximize:W");
    view->keyDown(kRightArrow, 0);
    view->keyDown(kRightArrow, 0);
    view->keyDown(kLeftArrow, 0);
    view->keyDown(kHome, 0);
    EXPECT_EQ(widths, (std::vector<double>{0.85, 0.9, 0.85, 0.6}));
    EXPECT_DOUBLE_EQ(h.settings().almostMaximizeHeightPercent(), 0.8) << "the height stays";
    // Tab goes on to the height slider of the same action, and the keys then move the height.
    view->keyDown(kTab, 0);
    EXPECT_EQ(view->focusedControl(), "size:almostMaximize:H");
    view->keyDown(kEnd, 0);
    EXPECT_DOUBLE_EQ(h.settings().almostMaximizeHeightPercent(), 1.0);
}

}  // namespace
}  // namespace qv::test
