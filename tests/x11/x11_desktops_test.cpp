// What full desktops do that the suite's plain managers show only in part: a manager that gives a window any
// size it is asked but rounds a terminal to whole cells as it frames it (xfwm4 replacing itself), and work
// areas whose halves fall on half pixels (a panel of an odd height, as XFCE's is).

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

std::string describe(const std::optional<Rect>& r) {
    if (!r) return "none";
    return "(" + std::to_string(r->minX()) + ", " + std::to_string(r->minY()) + ", " + std::to_string(r->width()) +
           " x " + std::to_string(r->height()) + ")";
}

// The program's write of a whole frame to the window, found where it shows, as a layout writes it: position,
// then size.
void writeFrame(World& world, Probe& probe, xcb_window_t w, const Rect& frame) {
    Accessibility& ax = *world.services().accessibility;
    world.settle();
    const Rect at = *probe.frame(w);
    AXElement element;
    ASSERT_EQ(ax.copyElementAtPosition(ax.systemWide(), float(at.midX()), float(at.midY()), element), ax::kSuccess);
    uint32_t number = 0;
    ASSERT_TRUE(ax.windowNumber(element, number) == ax::kSuccess && number == w) << "another window shows there";
    ASSERT_EQ(ax.setAttributeValue(element, ax::kPosition, AXValue{frame.origin}), ax::kSuccess);
    ASSERT_EQ(ax.setAttributeValue(element, ax::kSize, AXValue{frame.size}), ax::kSuccess);
}

// fluxbox gives a terminal any size it is asked, between its cells too, as xfwm4 does; and as each frames a
// window anew (a new fluxbox, `xfwm4 --replace`) it gives a terminal whole cells, the ones nearest below its
// size. The terminal is made sure to have them before the program hears of the hand-over. The program gives
// it back the frame it had to the pixel, not one within a cell of it.
class X11AnySizeHandOverTest : public X11Test {
protected:
    X11AnySizeHandOverTest() { windowManager_ = WindowManager::fluxbox; }

    // The client's size rounded down to whole resize increments above its base, as its hints have them.
    std::pair<uint32_t, uint32_t> wholeCells(xcb_window_t w) {
        xcb_connection_t* c = probe_->connection();
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        xcb_size_hints_t hints{};
        const bool hinted =
            xcb_icccm_get_wm_normal_hints_reply(c, xcb_icccm_get_wm_normal_hints(c, w), &hints, nullptr);
        const uint32_t width = g ? g->width : 0, height = g ? g->height : 0;
        free(g);
        if (!hinted || !(hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC)) return {width, height};
        const auto round = [](uint32_t v, int32_t base, int32_t inc) {
            return inc > 1 && v > uint32_t(base) ? uint32_t(base) + (v - uint32_t(base)) / uint32_t(inc) * uint32_t(inc)
                                                 : v;
        };
        return {round(width, hints.base_width, hints.width_inc), round(height, hints.base_height, hints.height_inc)};
    }
};

TEST_F(X11AnySizeHandOverTest, ATerminalSizedBetweenItsCellsComesBackToThePixel) {
    const xcb_window_t term = launch({"xterm", "-name", "between", "-geometry", "40x10+120+120"}, "between");
    ASSERT_NE(term, 0u);
    const Rect f = *probe_->frame(term);
    const Size inc = probe_->resizeIncrements(term);
    ASSERT_GT(inc.width, 2) << "the terminal has no cells to show it";
    const Rect asked(300, 200, f.width() + 3 * inc.width + std::floor(inc.width / 2),
                     f.height() + 2 * inc.height + std::floor(inc.height / 2));
    writeFrame(*world_, *probe_, term, asked);
    ASSERT_TRUE(world_->runUntil([&] { return probe_->frame(term) == asked; }, 10))
        << "the manager did not give the size asked: " << describe(probe_->frame(term));

    ASSERT_TRUE(server_->replaceWindowManager(WindowManager::fluxbox));
    // The program is not pumped until the new manager has the terminal in whole cells.
    ASSERT_TRUE(waitForServer([&] { return takenBack({term}); }, 15)) << "the window manager did not take it back";
    const auto [width, height] = wholeCells(term);
    const uint32_t size[2] = {width, height};
    xcb_configure_window(probe_->connection(), term, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    ASSERT_TRUE(waitForServer(
        [&] {
            const auto now = probe_->frame(term);
            return now && now->width() < asked.width() && now->height() < asked.height();
        },
        10))
        << "the terminal did not take whole cells: " << describe(probe_->frame(term));

    EXPECT_TRUE(world_->runUntil([&] { return probe_->frame(term) == asked && listedFrame(term) == asked; }, 10))
        << "the terminal is at " << describe(probe_->frame(term)) << ", listed at " << describe(listedFrame(term))
        << ", instead of " << describe(asked);
}

// A frame on half pixels (a layout's rows in a work area of an odd height) ends where its edges round to:
// rows laid one below the other meet without a gap or an overlap, and the last ends at the work area's edge,
// not a pixel past it.
TEST_F(X11Test, AFrameOnHalfPixelsEndsWhereItsEdgesRoundTo) {
    std::vector<xcb_window_t> windows;
    for (const auto& [name, at] : {std::pair{"rowA", "+100+100"}, std::pair{"rowB", "+500+300"}}) {
        windows.push_back(launch({"xlogo", "-name", name, "-geometry", std::string("300x200") + at}, name));
        ASSERT_NE(windows.back(), 0u);
    }
    const xcb_window_t top = windows[0], bottom = windows[1];
    const Rect area = probe_->workArea();
    const double rows = 2;
    const double odd = area.height() - 1;  // one pixel less: each row is a whole and a half pixels tall
    const double rowHeight = odd / rows;
    const std::vector<std::pair<xcb_window_t, Rect>> asked{
        {top, Rect(area.minX(), area.minY() + 1, area.width() / 2 + 0.5, rowHeight)},
        {bottom, Rect(area.minX(), area.minY() + 1 + rowHeight, area.width() / 2 + 0.5, rowHeight)},
    };
    for (const auto& [w, frame] : asked) writeFrame(*world_, *probe_, w, frame);
    const double meeting = std::lround(area.minY() + 1 + rowHeight);
    const auto placed = [&] {
        const auto a = probe_->frame(top), b = probe_->frame(bottom);
        return a && b && a->minY() == area.minY() + 1 && a->maxY() == meeting && b->minY() == meeting &&
               b->maxY() == area.maxY() && a->maxX() == std::lround(area.minX() + area.width() / 2 + 0.5) &&
               b->maxX() == a->maxX();
    };
    EXPECT_TRUE(world_->runUntil(placed, 10))
        << "the rows are at " << describe(probe_->frame(top)) << " and " << describe(probe_->frame(bottom))
        << " in the work area " << describe(area);
}

}  // namespace
}  // namespace qv::x11test
