/*
 * Checks the geometry of throws: an offset from the origin becomes a tier by its length, a zone by
 * its direction, and a frame taken from the visible frame or, for a long throw, from a
 * neighbouring display. The helpers build display descriptors and offsets. Tables pin the borders
 * between tiers and the frames of zones, the cross-display tests follow a window to its neighbour,
 * and a final sweep checks that the rules hold together. Coordinates count y downwards, so a
 * negative dy is up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "windows/throw_zone_resolver.h"

using qv::Rect;
using qv::ShortcutAction;
using Resolver = qv::ThrowZoneResolver;
using ZoneScreen = Resolver::ScreenDescriptor;
using Direction = Resolver::NeighborDirection;

namespace {

constexpr double kPi = std::numbers::pi;
// The visible frame of a 1440 x 900 display with 25 taken off the top. Its odd height makes the
// halves differ by a point.
const Rect kV(0, 25, 1440, 875);

// Each call makes a new Screen, so comparing the pointers later tells which descriptor was chosen,
// even between displays with equal frames.
ZoneScreen screen(Rect full, Rect visible) {
    auto s = std::make_shared<qv::Screen>();
    s->frame = full;
    s->visibleFrame = visible;
    return ZoneScreen{s, full, visible};
}
ZoneScreen screen(Rect full) { return screen(full, full); }

// An offset of length `d` at `degrees` counter-clockwise from the right (up is positive, so dy < 0).
std::pair<double, double> polar(double d, double degrees) {
    const double a = degrees * kPi / 180;
    return {d * std::cos(a), -d * std::sin(a)};
}

// With no current display and no list of displays even a long throw stays in tier 2, so this shows
// tiers and zones by themselves.
Resolver::ResolvedThrow single(double dx, double dy, const Rect& v = kV) {
    return Resolver::resolve(dx, dy, v, nullptr, {}, Rect(100, 100, 400, 300));
}

}  // namespace

TEST(ThrowZoneResolver, Tiers) {
    struct Case {
        const char* name;
        double dx, dy;
        int tier;
        std::optional<ShortcutAction> action;
        bool inner;
    };
    // The borders belong to the nearer side: 45 is still short, 75 still inner, 120 still tier 1.
    // The offset (27, -36) is exactly 45 long, so that border is met on a slant as well. Within a
    // short throw the sign of dy decides, down to -0.001.
    const Case cases[] = {
        {"45 exactly is short, downwards almost maximize", 0, 45, 0, ShortcutAction::almostMaximize, false},
        {"45 exactly upwards is full screen", 27, -36, 0, ShortcutAction::tileFullScreen, false},
        {"sideways short throw almost maximizes", -30, 0, 0, ShortcutAction::almostMaximize, false},
        {"no movement almost maximizes", 0, 0, 0, ShortcutAction::almostMaximize, false},
        {"any upward component is full screen", 30, -0.001, 0, ShortcutAction::tileFullScreen, false},
        {"just over 45 is the inner ring", 45.01, 0, 1, ShortcutAction::tileRight, true},
        {"75 exactly is inner", 75, 0, 1, ShortcutAction::tileRight, true},
        {"just over 75 is not inner", 75.01, 0, 1, ShortcutAction::tileRight, false},
        {"120 exactly is tier 1", 0, 120, 1, ShortcutAction::tileBottom, false},
        {"over 120 is tier 2", 0, 120.01, 2, ShortcutAction::tileBottomCenterSixth, false},
        {"left", -100, 0, 1, ShortcutAction::tileLeft, false},
        {"up", 0, -100, 1, ShortcutAction::tileTop, false},
        {"up-left", -70, -70, 1, ShortcutAction::tileTopLeft, false},
        {"down-left", -70, 70, 1, ShortcutAction::tileBottomLeft, false},
        {"down-right", 70, 70, 1, ShortcutAction::tileBottomRight, false},
        {"up-right", 70, -70, 1, ShortcutAction::tileTopRight, false},
    };
    for (const auto& c : cases) {
        const auto r = single(c.dx, c.dy);
        EXPECT_EQ(r.tier, c.tier) << c.name;
        EXPECT_EQ(r.action, c.action) << c.name;
        // The inner flag goes with tier 1: a short throw, though nearer to the origin, has it
        // false.
        EXPECT_EQ(r.isInnerTier1, c.inner) << c.name;
        EXPECT_EQ(r.targetScreen, nullptr) << c.name;
        EXPECT_FALSE(r.crossDisplayFrame.has_value()) << c.name;
    }
}

TEST(ThrowZoneResolver, ShortThrowFrames) {
    EXPECT_EQ(single(0, -10).previewFrame, kV);
    EXPECT_EQ(single(0, 10).previewFrame, Resolver::almostMaximizeFrame(kV));
    // Sizes that do not divide evenly show that fractions are dropped: at 0.9 the width 1001 * 0.9
    // = 900.9 gives 900 and the height 703 * 0.9 = 632.7 gives 632.
    const Rect v(100, 50, 1001, 703);
    EXPECT_EQ(Resolver::almostMaximizeFrame(v), Rect(200, 120, 800, 562));
    EXPECT_EQ(Resolver::almostMaximizeFrame(v, {0.5, 1.0}), Rect(350, 50, 500, 703));
    // The fractions have to reach the frame through resolve too, and a short throw needs no window
    // frame, so an empty one is passed.
    const auto r = Resolver::resolve(5, 5, v, nullptr, {}, Rect(), {0.9, 0.9});
    EXPECT_EQ(r.previewFrame, Rect(150, 85, 900, 632));
}

TEST(ThrowZoneResolver, Angles) {
    // 20° lies within the 22.5° that right reaches to each side; the 25° below is past it.
    auto [dx20, dy20] = polar(100, 20);
    EXPECT_EQ(single(dx20, dy20).action, ShortcutAction::tileRight);
    auto [dx25, dy25] = polar(100, 25);
    EXPECT_EQ(single(dx25, dy25).action, ShortcutAction::tileTopRight);

    // An offset whose angle is exactly the border between right and up-right (22.5°) belongs to up-right.
    double dx = 100 * std::cos(kPi / 8), dy = -100 * std::sin(kPi / 8);
    // cos and sin round, so the offset may miss the border by a hair. dy is moved one
    // representable value at a time, upwards while the angle is too small and downwards while it
    // is too large, until atan2 gives kPi / 8 itself.
    bool found = false;
    for (int i = 0; i < 64 && !found; ++i) {
        if (std::atan2(-dy, dx) == kPi / 8) found = true;
        else dy = std::nextafter(dy, std::atan2(-dy, dx) < kPi / 8 ? -1e9 : 1e9);
    }
    // Without an exact hit the checks below would say nothing about which sector owns the border.
    ASSERT_TRUE(found) << "no offset on the exact border";
    EXPECT_EQ(Resolver::sector(dx, dy), 1);
    EXPECT_EQ(single(dx, dy).action, ShortcutAction::tileTopRight);
    EXPECT_EQ(Resolver::sector(dx, dy + 1e-9), 0);  // a hair below the border
    EXPECT_EQ(single(dx, dy + 1e-9).action, ShortcutAction::tileRight);

    // Each sector spans ±22.5° around its direction.
    const int sectors[] = {0, 1, 2, 3, 4, 5, 6, 7, 0};
    // Sectors count counter-clockwise from right, and k = 8 comes round to right again at 338° to
    // 382°. atan2 gives the angles past 180° as negative ones, so the wrap-around is covered. At
    // 22 the offsets stay half a degree inside their sector.
    for (int k = 0; k <= 8; ++k) {
        for (double off : {-22.0, 0.0, 22.0}) {
            auto [x, y] = polar(100, k * 45 + off);
            EXPECT_EQ(Resolver::sector(x, y), sectors[k]) << k * 45 + off;
        }
    }
}

TEST(ThrowZoneResolver, OuterTier) {
    // Portrait means a width below 0.8 of the height: 750 / 1000 = 0.75 is portrait, 800 / 1000 =
    // 0.8 is not.
    const Rect land = kV, portrait(0, 0, 750, 1000), exactly(0, 0, 800, 1000);
    struct Case {
        const char* name;
        // The length d is passed apart from dx and dy, so 76 / 200 is the ratio 0.38 itself,
        // although (76, 185) is really about 200.004 long.
        double dx, dy, d;
        Rect v;
        ShortcutAction action;
    };
    // On a portrait display the sixths lie in two columns of three cells, and the thirds are
    // counted downwards. The action names then no longer match the direction: up-right gives
    // tileBottomLeftSixth, which there is the top cell of the right column.
    const Case cases[] = {
        {"up", 0, -200, 200, land, ShortcutAction::tileTopCenterSixth},
        {"down", 0, 200, 200, land, ShortcutAction::tileBottomCenterSixth},
        {"left", -200, 0, 200, land, ShortcutAction::tileFirstThird},
        {"right", 200, 0, 200, land, ShortcutAction::tileLastThird},
        {"up-left", -150, -150, 212.13, land, ShortcutAction::tileTopLeftSixth},
        {"up-right", 150, -150, 212.13, land, ShortcutAction::tileTopRightSixth},
        {"down-left", -150, 150, 212.13, land, ShortcutAction::tileBottomLeftSixth},
        {"down-right", 150, 150, 212.13, land, ShortcutAction::tileBottomRightSixth},
        {"portrait up", 0, -200, 200, portrait, ShortcutAction::tileFirstThird},
        {"portrait down", 0, 200, 200, portrait, ShortcutAction::tileLastThird},
        {"portrait left", -200, 0, 200, portrait, ShortcutAction::tileCenterThird},
        {"portrait right", 200, 0, 200, portrait, ShortcutAction::tileCenterThird},
        {"portrait up-left", -150, -150, 212.13, portrait, ShortcutAction::tileTopLeftSixth},
        {"portrait up-right", 150, -150, 212.13, portrait, ShortcutAction::tileBottomLeftSixth},
        {"portrait down-left", -150, 150, 212.13, portrait, ShortcutAction::tileTopRightSixth},
        {"portrait down-right", 150, 150, 212.13, portrait, ShortcutAction::tileBottomRightSixth},
        {"exactly 0.8 is landscape", -200, 0, 200, exactly, ShortcutAction::tileFirstThird},
        {"a ratio of exactly 0.38 counts", 76, 185, 200, land, ShortcutAction::tileBottomRightSixth},
        {"a ratio just under 0.38 does not", 75.99, 185, 200, land, ShortcutAction::tileBottomCenterSixth},
        {"dx of 0 counts as left", 0, -200, 200, land, ShortcutAction::tileTopCenterSixth},
    };
    for (const auto& c : cases) {
        const auto r = Resolver::resolveOuterTier(c.dx, c.dy, c.d, c.v);
        EXPECT_EQ(r.tier, 2) << c.name;
        EXPECT_EQ(r.action, c.action) << c.name << " got " << (r.action ? qv::rawValue(*r.action) : "none");
        EXPECT_EQ(r.previewFrame, Resolver::frameForAction(c.v, c.action)) << c.name;
    }
    // Down-left on a portrait display lands in the bottom cell of the left column.
    const auto r = single(-100, 100, portrait);
    EXPECT_EQ(r.tier, 2);
    EXPECT_EQ(r.action, ShortcutAction::tileTopRightSixth);
    // Two thirds of 1000 is 666 with the fraction dropped, and the last cell takes the remaining
    // 334, so the column reaches the bottom edge.
    EXPECT_EQ(r.previewFrame, Rect(0, 666, 375, 334));
}

TEST(ThrowZoneResolver, FramesForActions) {
    // Neither side divides evenly: the halves of 1601 are 800 and 801, its thirds 533, 533 and
    // 535. The last piece takes the rest, so the pieces meet without a hole and end at the frame's
    // edge.
    const Rect v(100, 50, 1601, 997);
    struct Case {
        ShortcutAction action;
        Rect expected;
    };
    const Case cases[] = {
        {ShortcutAction::tileRight, Rect(900, 50, 801, 997)},
        {ShortcutAction::tileLeft, Rect(100, 50, 800, 997)},
        {ShortcutAction::tileTop, Rect(100, 50, 1601, 498)},
        {ShortcutAction::tileBottom, Rect(100, 548, 1601, 499)},
        {ShortcutAction::tileTopLeft, Rect(100, 50, 800, 498)},
        {ShortcutAction::tileBottomRight, Rect(900, 548, 801, 499)},
        {ShortcutAction::tileFirstThird, Rect(100, 50, 533, 997)},
        {ShortcutAction::tileCenterThird, Rect(633, 50, 533, 997)},
        {ShortcutAction::tileLastThird, Rect(1166, 50, 535, 997)},
        {ShortcutAction::tileBottomCenterSixth, Rect(633, 548, 533, 499)},
        {ShortcutAction::tileTopLeftSixth, Rect(100, 50, 533, 498)},
        {ShortcutAction::tileBottomRightSixth, Rect(1166, 548, 535, 499)},
        {ShortcutAction::tileFullScreen, v},
        {ShortcutAction::tileCenterHalf, v},  // any other action: the frame unchanged
        {ShortcutAction::tileMaximizeWidth, v},
        {ShortcutAction::almostMaximize, Resolver::almostMaximizeFrame(v)},
    };
    for (const auto& c : cases) {
        const Rect got = Resolver::frameForAction(v, c.action);
        EXPECT_EQ(got, c.expected) << qv::rawValue(c.action) << " got " << qv::describe(got);
    }
    // Portrait thirds run down the display.
    const Rect p(0, 0, 601, 1003);
    // 1003 gives two thirds of 334 and leaves 335 for the last.
    EXPECT_EQ(Resolver::frameForAction(p, ShortcutAction::tileCenterThird), Rect(0, 334, 601, 334));
    EXPECT_EQ(Resolver::frameForAction(p, ShortcutAction::tileLastThird), Rect(0, 668, 601, 335));
    // Sixth indices clamp.
    EXPECT_EQ(Resolver::sixthFrame(v, -1, -1), Resolver::sixthFrame(v, 0, 0));
    // The first index runs over three thirds and the second over two halves, so (5, 5) is held at
    // (2, 1).
    EXPECT_EQ(Resolver::sixthFrame(v, 5, 5), Resolver::sixthFrame(v, 2, 1));
}

TEST(ThrowZoneResolver, NeighborScreens) {
    const ZoneScreen main = screen(Rect(0, 0, 1440, 900));
    struct Case {
        const char* name;
        Direction dir;
        std::vector<ZoneScreen> candidates;
        // Index into candidates, or -1 when no display qualifies.
        int expected;
    };
    const ZoneScreen right10 = screen(Rect(1430, 0, 1920, 1080));     // 10 pt inside: still on the right
    const ZoneScreen right11 = screen(Rect(1429, 0, 1920, 1080));     // 11 pt inside: not
    const ZoneScreen overlap50 = screen(Rect(1440, 850, 1000, 800));  // vertical overlap exactly 50
    // Starts at 851, so it shares just 900 - 851 = 49 pt of the current display's height.
    const ZoneScreen overlap49 = screen(Rect(1440, 851, 1000, 800));
    // Measured from the right edge at 1440, both of these have a gap of 60; rightNear below has
    // 20.
    const ZoneScreen rightA = screen(Rect(1500, 0, 1000, 900)), rightB = screen(Rect(1500, 100, 1000, 900));
    const ZoneScreen rightNear = screen(Rect(1460, 0, 1000, 900));
    // Up means a smaller y: the display above ends at y 0, where the current one starts, and the
    // one below starts at 900, where it ends.
    const ZoneScreen above = screen(Rect(200, -1080, 1920, 1080)), below = screen(Rect(-300, 900, 1920, 1080));
    const ZoneScreen left = screen(Rect(-1920, 0, 1920, 1080));
    const Case cases[] = {
        {"10 pt overlap counts", Direction::right, {right10}, 0},
        {"11 pt overlap does not", Direction::right, {right11}, -1},
        {"overlap of exactly 50 qualifies", Direction::right, {overlap50}, 0},
        {"overlap of 49 does not", Direction::right, {overlap49}, -1},
        {"same gap: the first listed wins", Direction::right, {rightA, rightB}, 0},
        {"same gap, other order", Direction::right, {rightB, rightA}, 0},
        {"the smallest gap wins", Direction::right, {rightA, rightNear}, 1},
        {"up", Direction::up, {left, above, below}, 1},
        {"down", Direction::down, {left, above, below}, 2},
        {"left", Direction::left, {left, above, below}, 0},
        {"nothing on that side", Direction::right, {left, above, below}, -1},
        {"no candidates", Direction::left, {}, -1},
    };
    for (const auto& c : cases) {
        const auto got = Resolver::neighborScreen(c.dir, main, c.candidates);
        if (c.expected < 0) {
            EXPECT_FALSE(got.has_value()) << c.name;
        } else {
            // An assertion and not an expectation, because the next line reads got and may not do
            // so when it is empty.
            ASSERT_TRUE(got.has_value()) << c.name;
            EXPECT_EQ(got->screen, c.candidates[c.expected].screen) << c.name;
        }
    }
}

TEST(ThrowZoneResolver, CrossDisplay) {
    const ZoneScreen main = screen(Rect(0, 0, 1440, 900), kV);
    const ZoneScreen right = screen(Rect(1440, 0, 1920, 1080), Rect(1440, 25, 1920, 1055));
    const ZoneScreen above = screen(Rect(0, -1080, 1920, 1080), Rect(0, -1055, 1920, 1055));
    // Sits at half the visible width and half the visible height: 720 / 1440 and (462.5 - 25) /
    // 875.
    const Rect window(720, 462.5, 400, 300);
    // The list holds the current display too, and resolve gets a pointer to that entry. A display
    // is not its own neighbour, so a list of this one alone stays in tier 2.
    const std::vector<ZoneScreen> both = {main, right};

    // A long throw to the right moves the window, keeping its relative position.
    auto r = Resolver::resolve(300, 0, kV, &both[0], both, window);
    EXPECT_EQ(r.tier, 3);
    EXPECT_FALSE(r.action.has_value());
    EXPECT_EQ(r.targetScreen, right.screen);
    // Half of 1920 added to 1440 is 2400, and half of 1055 added to 25 is 552.5; the size is kept.
    EXPECT_EQ(r.previewFrame, Rect(2400, 552.5, 400, 300));
    EXPECT_EQ(r.crossDisplayFrame, r.previewFrame);
    EXPECT_FALSE(r.isInnerTier1);

    // 225 exactly stays in tier 2 even with several displays.
    r = Resolver::resolve(225, 0, kV, &both[0], both, window);
    EXPECT_EQ(r.tier, 2);
    EXPECT_EQ(r.action, ShortcutAction::tileLastThird);
    // No current descriptor, an unreadable window or a single display: tier 2.
    EXPECT_EQ(Resolver::resolve(300, 0, kV, nullptr, both, window).tier, 2);
    EXPECT_EQ(Resolver::resolve(300, 0, kV, &both[0], both, Rect()).tier, 2);
    EXPECT_EQ(Resolver::resolve(300, 0, kV, &both[0], std::span(both).first(1), window).tier, 2);
    // Nothing to the left: tier 2.
    EXPECT_EQ(Resolver::resolve(-300, 0, kV, &both[0], both, window).action, ShortcutAction::tileFirstThird);

    // Diagonal up-right without a display on the right falls back to the one above; straight up with
    // nothing above is tier 2.
    const std::vector<ZoneScreen> mainAbove = {main, above};
    auto [ux, uy] = polar(300, 45);
    r = Resolver::resolve(ux, uy, kV, &mainAbove[0], mainAbove, window);
    EXPECT_EQ(r.tier, 3);
    EXPECT_EQ(r.targetScreen, above.screen);
    r = Resolver::resolve(0, -300, kV, &both[0], both, window);
    EXPECT_EQ(r.tier, 2);
    EXPECT_EQ(r.action, ShortcutAction::tileTopCenterSixth);
    // A diagonal prefers the display beside the current one.
    const std::vector<ZoneScreen> all = {main, above, right};
    r = Resolver::resolve(ux, uy, kV, &all[0], all, window);
    EXPECT_EQ(r.targetScreen, right.screen);
}

TEST(ThrowZoneResolver, FrameOnNeighbor) {
    const ZoneScreen main = screen(Rect(0, 0, 1440, 900), kV);
    const ZoneScreen small = screen(Rect(1440, 0, 800, 600), Rect(1440, 0, 800, 600));
    // A window larger than the target's visible frame is cut to it and placed at its origin.
    auto r = Resolver::frameOnNeighbor(Rect(100, 100, 1200, 800), small, main);
    EXPECT_EQ(r.previewFrame, Rect(1440, 0, 800, 600));
    EXPECT_EQ(r.tier, 3);
    // Kept inside the target where it fits.
    r = Resolver::frameOnNeighbor(Rect(1300, 800, 300, 200), small, main);
    // 1300 / 1440 of the target's 800 would put the left edge near 2162, but 2240 - 300 = 1940 is
    // the last place where the window fits. y is held at 600 - 200 = 400 in the same way.
    EXPECT_EQ(r.previewFrame, Rect(1940, 400, 300, 200));
    // A current visible frame without width or height gives the relative position 0 on that axis.
    const ZoneScreen flat = screen(Rect(0, 0, 0, 0), Rect(0, 0, 0, 0));
    // Working out the relative position would divide by the zero width and height; taking 0 puts
    // the window at the target's origin with its size kept.
    r = Resolver::frameOnNeighbor(Rect(100, 100, 200, 100), small, flat);
    EXPECT_EQ(r.previewFrame, Rect(1440, 0, 200, 100));
    // No rounding.
    r = Resolver::frameOnNeighbor(Rect(1, 25, 100, 100), small, main);
    // The window is 1 pt in from the left, so x is 1440 + 1 / 1440 of 800, about 1440.56. Unlike
    // the zone frames, the moved frame keeps its fraction.
    EXPECT_DOUBLE_EQ(r.previewFrame.origin.x, 1440 + 800.0 / 1440);
}

// Property: across a sweep of throws, the tier follows the distance, a zone's preview is that zone's frame
// inside the visible frame, and only a long throw towards a neighbour leaves the display.
TEST(ThrowZoneResolverProperty, TiersFollowTheDistanceAndPreviewsTheirZones) {
    const ZoneScreen main = screen(Rect(0, 0, 1440, 900), kV);
    const ZoneScreen right = screen(Rect(1440, 0, 1920, 1080), Rect(1440, 25, 1920, 1055));
    const std::vector<ZoneScreen> both = {main, right};
    int crossings = 0;
    // The steps do not divide 400, so the sweep passes by dx = 0 and dy = 0 and meets the tiers at
    // uneven distances.
    for (double dx = -400; dx <= 400; dx += 13.7)
        for (double dy = -400; dy <= 400; dy += 17.3) {
            const double distance = std::hypot(dx, dy);
            const auto r = Resolver::resolve(dx, dy, kV, &both[0], both, Rect(10, 30, 500, 400));
            // Taken from the resolver's own constants, so this follows a change to them, while the
            // distances written out in the Tiers table do not. Tier 3 is left out because it
            // depends on the direction as well.
            const int expectedTier = distance <= Resolver::kShortThrow ? 0 : distance <= Resolver::kInnerRing ? 1 : 2;
            SCOPED_TRACE(::testing::Message() << "dx " << dx << " dy " << dy);
            if (r.tier == 3) {
                ++crossings;
                // The distance is needed but not enough: a throw of 300 to the left has no
                // neighbour there and goes on to the tier 2 check below.
                EXPECT_GT(distance, Resolver::kCrossDisplay);
                EXPECT_GT(dx, 0) << "the only neighbour lies to the right";
                EXPECT_EQ(r.targetScreen, right.screen);
                EXPECT_FALSE(r.action);
                ASSERT_TRUE(r.crossDisplayFrame);
                EXPECT_EQ(*r.crossDisplayFrame, r.previewFrame);
                // The window is 500 x 400 and fits the neighbour, so its top-left corner has to
                // lie inside the visible frame there.
                EXPECT_TRUE(right.visibleAX.contains(r.previewFrame.origin));
                continue;
            }
            ASSERT_EQ(r.tier, expectedTier);
            EXPECT_EQ(r.isInnerTier1, r.tier == 1 && distance <= Resolver::kInnerTier1);
            ASSERT_TRUE(r.action);
            EXPECT_EQ(r.previewFrame, Resolver::frameForAction(kV, *r.action));
            // A frame equals its intersection with kV just when no part of it sticks out.
            EXPECT_EQ(r.previewFrame.intersection(kV), r.previewFrame) << "inside the visible frame";
            EXPECT_FALSE(r.targetScreen);
            EXPECT_FALSE(r.crossDisplayFrame);
        }
    // If no throw of the sweep crossed over, the tier 3 checks would pass without having run.
    EXPECT_GT(crossings, 0);
}
