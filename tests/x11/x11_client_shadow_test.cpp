// The shadow a client says it draws inside its own window: taken where it leaves some of the window
// showing, ignored where it would leave none, the frame the model computes from it, and the way a write
// takes where a shadow reaches past the work area.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/x11/x11_client_facts.h"
#include "platform/x11/x11_client_info.h"
#include "platform/x11/x11_client_model.h"

namespace qv::x11 {
namespace {

using Sides = std::array<uint32_t, 4>;  // left, right, top, bottom

ClientGeometry unparented(Rect client, Sides said) {
    ClientGeometry g;
    g.frame = Rect();  // read
    g.parent = 1;      // the root
    g.offset = client.origin;
    g.clientSize = client.size;
    g.margins = said;
    g.drawsOwnFrame = true;
    return g;
}

TEST(ClientShadowTest, AShadowIsTakenOnlyWhereItLeavesSomeOfTheWindowShowing) {
    constexpr uint32_t kMost = 0xFFFFFFFF;
    const struct {
        const char* what;
        Size window;
        Sides said;
        Sides taken;
    } cases[] = {
        {"a toolkit's usual shadow", {522, 422}, {61, 61, 55, 67}, {61, 61, 55, 67}},
        {"none wide, as tiled", {400, 300}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"one pixel left across", {400, 300}, {199, 200, 0, 0}, {199, 200, 0, 0}},
        {"one pixel left down", {400, 300}, {0, 0, 150, 149}, {0, 0, 150, 149}},
        {"as wide as the window", {400, 300}, {200, 200, 0, 0}, {0, 0, 0, 0}},
        {"as tall as the window", {400, 300}, {0, 0, 150, 150}, {0, 0, 0, 0}},
        {"far wider than the window", {400, 300}, {10000, 10000, 10000, 10000}, {0, 0, 0, 0}},
        {"the largest on one side", {400, 300}, {kMost, 0, 0, 0}, {0, 0, 0, 0}},
        {"two sides whose sum wraps", {400, 300}, {kMost, 1, 0, 0}, {0, 0, 0, 0}},
        {"the largest at the bottom", {400, 300}, {0, 0, 0, kMost}, {0, 0, 0, 0}},
        {"a window of no size yet", {0, 0}, {10, 10, 10, 10}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClientGeometry g;
        g.clientSize = c.window;
        g.margins = c.said;
        EXPECT_EQ(g.shadow(), c.taken);
    }
}

TEST(ClientShadowTest, TheFrameIsWhatShowsInsideAShadowAndTheWholeWindowWhereTheShadowIsIgnored) {
    const struct {
        const char* what;
        Sides said;
        Rect frame;
    } cases[] = {
        {"inside the shadow", {61, 61, 55, 67}, Rect(361, 215, 400, 300)},
        {"a shadow wider than the window", {10000, 10000, 10000, 10000}, Rect(300, 160, 522, 422)},
        {"the largest shadow on one side", {0xFFFFFFFF, 0, 0, 0}, Rect(300, 160, 522, 422)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClientGeometry g = unparented(Rect(300, 160, 522, 422), c.said);
        computeFrame(g, 1);
        ASSERT_TRUE(g.frame);
        EXPECT_EQ(*g.frame, c.frame);
    }
}

// Outer frames, the shadow included, on a 1920 × 1080 screen (and one beside it): where one edge stays and the
// other grows past a work area, the write goes a pixel aside first.
TEST(ClientShadowTest, AWriteThatKeepsAnEdgeAndGrowsTheOtherPastTheWorkAreaGoesAPixelAsideFirst) {
    const Rect screen(0, 0, 1920, 1080), beside(1920, 0, 1920, 1080);
    const struct {
        const char* what;
        Rect from, to;
        std::vector<Rect> rooms;
        std::optional<Rect> aside;
    } cases[] = {
        {"maximized from the left half",
         Rect(-20, -20, 1000, 1120),
         Rect(-20, -20, 1960, 1120),
         {screen},
         Rect(-21, -20, 1960, 1120)},
        {"maximized from the right half",
         Rect(940, -20, 1000, 1120),
         Rect(-20, -20, 1960, 1120),
         {screen},
         Rect(-19, -20, 1960, 1120)},
        {"maximized from the top left quarter",
         Rect(-20, -20, 1000, 580),
         Rect(-20, -20, 1960, 1120),
         {screen},
         Rect(-21, -21, 1960, 1120)},
        {"the same beside another monitor",
         Rect(-20, -20, 1000, 1120),
         Rect(-20, -20, 1960, 1120),
         {screen, beside},
         Rect(-21, -20, 1960, 1120)},
        {"restored to the left half", Rect(-20, -20, 1960, 1120), Rect(-20, -20, 1000, 1120), {screen}, std::nullopt},
        {"moved and grown at once", Rect(300, 160, 440, 340), Rect(-20, -20, 1960, 1120), {screen}, std::nullopt},
        {"grown within the work area", Rect(100, 100, 400, 300), Rect(100, 100, 600, 300), {screen}, std::nullopt},
        {"grown to the work area's edge, not past it",
         Rect(100, 100, 400, 300),
         Rect(100, 100, 1820, 300),
         {screen},
         std::nullopt},
        {"no work area known", Rect(-20, -20, 1000, 1120), Rect(-20, -20, 1960, 1120), {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frameOnTheWay(c.from, c.to, c.rooms), c.aside);
    }
}

// Where a manager keeps a window's own shadow inside the work area (marco, a toolkit's usual shadow), the
// window it settles inside the frame asked for stands at that frame: the maximize toggles back.
TEST(ClientShadowTest, AWindowSettledInsideTheFrameAskedByNoMoreThanItsShadowIsAtThatFrame) {
    const Sides usual{61, 61, 55, 67};
    const Rect maximized(0, 26, 1920, 1054);
    const struct {
        const char* what;
        Rect actual;
        Sides shadow;
        bool there;
    } cases[] = {
        {"marco's maximize: inside by the whole shadow", Rect(61, 81, 1798, 932), usual, true},
        {"where it was asked", maximized, usual, true},
        {"inside on the left alone (a tile's edge on the work area's)", Rect(61, 26, 1859, 1054), usual, true},
        {"an edge on half a pixel", Rect(60.5, 81, 1798.5, 932), usual, true},
        {"a pixel further in than the shadow", Rect(63, 81, 1796, 932), usual, false},
        {"moved right by less than the shadow", Rect(10, 26, 1920, 1054), usual, false},
        {"outside on the left", Rect(-30, 26, 1950, 1054), usual, false},
        {"inside without a shadow", Rect(61, 81, 1798, 932), Sides{0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(withinShadow(c.actual, maximized, c.shadow), c.there);
    }
}

}  // namespace
}  // namespace qv::x11
