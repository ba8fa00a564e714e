// The rows' layout pass, as the panel runs it frame by frame: each row is laid out once per frame while a
// section opens and its rows reveal, the layout is reused by whatever else the frame does, nothing mounts
// while measuring, and a change lays out again.

#include <gtest/gtest.h>

#include <map>

#include "panel/rows.h"
#include "panel/panel_view.h"
#include "panel/popover_panel_controller.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::panel {
namespace {

class RowLayoutTest : public ::testing::Test {
protected:
    RowLayoutTest() : panels(1), appearance(nullptr) {
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        PanelView::Services v;
        v.runLoop = &loop;
        v.screens = &desktop.screens();
        v.makeSectionBody = [this](PopoverSection) {
            RowItems items;
            items.push_back(makeToggleRow(
                {"Snap", "rectangle"}, [this] { return snap; }, [this](bool on) { snap = on; }));
            RowItems revealed;
            revealed.push_back(makeSliderRow(
                {"Gap", "square"}, [this] { return gap; }, [this](double g) { gap = g; },
                SliderSpec{0, 20, 1, std::nullopt, nullptr}));
            revealed.push_back(makeNavRow({"Edit Zones", "square"}, nullptr, nullptr));
            items.push_back(makeRevealGroup(
                loop, [this] { return snap; }, std::move(revealed)));
            items.push_back(makeHairline());
            items.push_back(makeNavRow({"Last", "circle"}, nullptr, nullptr));
            return std::make_unique<RowStack>(loop, std::move(items));
        };
        auto card = std::make_unique<PanelView>(std::move(v));
        view = card.get();
        controller = std::make_unique<PopoverPanelController>(
            PopoverPanelController::Services{&panels, &loop, &desktop.screens(), &appearance, "Settings"},
            std::move(card));
        controller->showPanel(Rect(700, 878, 22, 22), AppearanceName::aqua);
        loop.advance(1);
    }

    int frames() const { return static_cast<sim::SimPanel&>(*controller->panel()).contentChangeCount(); }

    // Runs the clock in frame steps for `seconds`; in every step, each row is laid out as often as a frame
    // was drawn (a row that shows is laid out exactly once per frame). Returns the frames drawn.
    int runFrames(double seconds, bool touchBetween = false) {
        int total = 0;
        for (double t = 0; t < seconds; t += FrameTicker::kInterval) {
            std::map<const RowItem*, int> laidOut;
            RowLayoutObserver observer([&](const RowItem& item) { ++laidOut[&item]; });
            const int before = frames();
            loop.advance(FrameTicker::kInterval);
            if (touchBetween)
                view->mouseMoved(Point{150, 120 + t * 60});  // hit testing and hover read the frame's layout
            const int drawn = frames() - before;
            total += drawn;
            for (const auto& [item, count] : laidOut)
                EXPECT_LE(count, std::max(drawn, 1))
                    << "a row laid out " << count << " times in " << drawn << " frames";
        }
        return total;
    }

    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    sim::SimPanelFactory panels;
    sim::SimAppearance appearance;
    PanelView* view = nullptr;
    std::unique_ptr<PopoverPanelController> controller;
    bool snap = false;
    double gap = 8;
};

TEST_F(RowLayoutTest, OpeningASectionLaysEachRowOutOncePerFrame) {
    if (const auto open = view->root().openSection()) view->root().toggleSection(*open);
    runFrames(1.0);
    std::map<const RowItem*, int> laidOut;
    int drawn = 0;
    {
        RowLayoutObserver observer([&](const RowItem& item) { ++laidOut[&item]; });
        const int before = frames();
        ASSERT_FALSE(view->root().openSection());
        view->root().toggleSection(PopoverSection::shortcuts);
        drawn = frames() - before;
        drawn += runFrames(1.0);
    }
    ASSERT_EQ(view->root().openSection(), PopoverSection::shortcuts);
    ASSERT_GT(drawn, 10) << "the section's reveal runs over frames";
    // The toggle row, the hairline and the last row show from the start; the reveal group is closed.
    ASSERT_EQ(laidOut.size(), 3u);
    for (const auto& [item, count] : laidOut) EXPECT_EQ(count, drawn);
    // Settled: no frames, no layouts.
    laidOut.clear();
    RowLayoutObserver idle([&](const RowItem& item) { ++laidOut[&item]; });
    EXPECT_EQ(runFrames(0.5), 0);
    EXPECT_TRUE(laidOut.empty());
}

TEST_F(RowLayoutTest, ARevealLaysItsRowsOutOncePerFrameWhateverElseTheFrameDoes) {
    view->root().toggleSection(PopoverSection::shortcuts);
    runFrames(1.0);
    std::function<void()> press;
    for (const auto& e : view->elements())
        if (e.name == "Snap") press = e.press;
    ASSERT_TRUE(press);
    std::map<const RowItem*, int> laidOut;
    int drawn = 0;
    {
        RowLayoutObserver observer([&](const RowItem& item) { ++laidOut[&item]; });
        const int before = frames();
        press();
        drawn = frames() - before;
        drawn += runFrames(1.0, true);
    }
    ASSERT_TRUE(snap);
    ASSERT_GT(drawn, 10);
    // The two revealed rows join the three, mounted by the frame after the press: every row once per frame.
    EXPECT_EQ(laidOut.size(), 5u);
    for (const auto& [item, count] : laidOut) EXPECT_EQ(count, drawn);
}

TEST(RowLayoutPass, MeasuringMountsNothingAndAChangeLaysOutAgain) {
    sim::VirtualRunLoop loop;
    bool open = false;
    RowItems revealed;
    revealed.push_back(makeNavRow({"Inside", "square"}, nullptr, nullptr));
    RowItems items;
    items.push_back(makeToggleRow(
        {"Open", "square"}, [&] { return open; }, [&](bool on) { open = on; }));
    items.push_back(makeRevealGroup(
        loop, [&] { return open; }, std::move(revealed)));
    RowStack stack(loop, std::move(items));
    int changes = 0;
    stack.onChange = [&] { ++changes; };
    stack.beginFrame(loop.mediaTime());
    EXPECT_EQ(stack.height(), kRowHeight);

    // Opened from outside: the layout of the frame stands until the next frame (or a change the body hears of).
    open = true;
    EXPECT_EQ(stack.height(), kRowHeight);
    EXPECT_EQ(changes, 0);
    // The next frame's update step mounts the group (collapsed) and its reveal starts on the next turn.
    stack.beginFrame(loop.mediaTime());
    EXPECT_EQ(stack.height(), kRowHeight);
    EXPECT_EQ(changes, 0) << "mounting in the update step is part of the frame, not a change of its own";
    loop.advance(1);
    stack.beginFrame(loop.mediaTime());
    EXPECT_EQ(stack.height(), 2 * kRowHeight);
    EXPECT_GT(changes, 0) << "the reveal's start is a change the panel hears of";

    // A press in the stack changes it: the next read lays out again, within the same frame.
    int laidOut = 0;
    RowLayoutObserver observer([&](const RowItem&) { ++laidOut; });
    std::vector<PanelElement> list;
    stack.collectElements(list, Point{0, 0}, -1);
    EXPECT_EQ(laidOut, 0) << "the frame's layout is reused";
    for (const auto& e : list)
        if (e.name == "Open") e.press();
    EXPECT_FALSE(open);
    (void)stack.height();
    EXPECT_EQ(laidOut, 2) << "both rows, once";
    (void)stack.height();
    EXPECT_EQ(laidOut, 2);
}

}  // namespace
}  // namespace qv::panel
