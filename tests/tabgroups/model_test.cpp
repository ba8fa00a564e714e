// The group model's frame rules, the stored record, the cascade and the slot resolver.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/json_coding.h"
#include "tabgroups/cascade_placement.h"
#include "tabgroups/tab_geometry.h"
#include "tabgroups/tab_group.h"
#include "tabgroups/tab_group_record.h"
#include "tabgroups/tab_group_slot_resolver.h"

namespace qv {
namespace {

// One side of the frame table. The limit pairs the edge the bar lies on with the coordinate of the
// bar's inner edge, where the content starts or stops: a top bar on an outer frame starting at y
// 200 gives 200 + 28 = 228, and a right bar gives 100 + 800 - 28 = 872.
struct FrameCase {
    TabBarPosition position;
    Rect bar, content;
    TabBarLimit limit;
};

TEST(TabGroupFrames, BarContentOuterAndLimitPerSide) {
    const Rect outer(100, 200, 800, 600);
    const FrameCase cases[] = {
        {TabBarPosition::top, Rect(100, 200, 800, 28), Rect(100, 228, 800, 572), {ResizeEdge::top, 228}},
        {TabBarPosition::bottom, Rect(100, 772, 800, 28), Rect(100, 200, 800, 572), {ResizeEdge::bottom, 772}},
        {TabBarPosition::left, Rect(100, 200, 28, 600), Rect(128, 200, 772, 600), {ResizeEdge::left, 128}},
        {TabBarPosition::right, Rect(872, 200, 28, 600), Rect(100, 200, 772, 600), {ResizeEdge::right, 872}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(rawValue(c.position));
        // The member list is empty on purpose: the frames come from the outer frame, the position
        // and the thickness of 28 alone.
        TabGroup g(Uuid::random(), {}, 0, outer, 1, c.position, 28);
        EXPECT_EQ(g.barFrame(), c.bar);
        EXPECT_EQ(g.contentFrame(), c.content);
        // outerFrameForWindow has to undo contentFrame. For the left bar, (128, 200, 772, 600)
        // must grow back by 28 on its left to (100, 200, 800, 600).
        EXPECT_EQ(g.outerFrameForWindow(g.contentFrame()), outer);
        EXPECT_EQ(g.tabBarLimit(), c.limit);
    }
}

TEST(TabGroupFrames, ContentOfAFrameShallowerThanTheBarHasNoDepth) {
    // The frame is 20 high and the bar 28. For a top bar 20 - 28 is held at 0 instead of going
    // negative, while the origin still moves the full 28, to y 78. A left bar takes its 28 from
    // the width, so the height of 20 is left alone.
    const Rect shallow(0, 50, 300, 20);
    EXPECT_EQ(TabGroup::contentFrame(shallow, TabBarPosition::top, 28), Rect(0, 78, 300, 0));
    EXPECT_EQ(TabGroup::contentFrame(shallow, TabBarPosition::left, 28), Rect(28, 50, 272, 20));
}

TEST(TabGroupModel, ActiveMemberOnlyInsideTheMembers) {
    auto m = [](uint32_t n) {
        return std::make_shared<TabMember>(WindowIdentifier{1, n}, AXElement{n}, std::nullopt, "");
    };
    TabGroup g(Uuid::random(), {m(1), m(2)}, 0, Rect(0, 0, 10, 10), 1, TabBarPosition::top, 28);
    // With two members, -1 and 2 are the nearest indexes outside the list. The setter accepts them
    // and activeMember answers null, so a caller has to test the pointer before using it.
    for (int index : {-1, 2}) {
        g.setActiveIndex(index);
        EXPECT_EQ(g.activeMember(), nullptr) << index;
    }
    g.setActiveIndex(1);
    EXPECT_EQ(g.activeMember()->id().windowID, 2u);
    // Limits are compared without rounding: half a point makes two of them different.
    EXPECT_NE(TabBarLimit({ResizeEdge::top, 100.0}), TabBarLimit({ResizeEdge::top, 100.5}));
}

TEST(TabGroupModel, SettingNamesFallBackToEnglish) {
    EXPECT_EQ(displayName(TabBarPosition::bottom), "Bottom");
    EXPECT_EQ(displayName(TabYellowButtonBehavior::keepGroupRestoreTogether), "Restore Together");
    EXPECT_EQ(displayName(TabDisbandPlacement::restoreOriginal), "Restore Positions");
    // Stored names are lower case, like "left" in the record below, and are matched as written, so
    // a capitalised display form is not accepted in their place.
    EXPECT_FALSE(tabBarPositionFromRaw("Top"));
    EXPECT_FALSE(tabBarPositionFromRaw(""));
}

// ------------------------------------------------------------------------------------------ record

nlohmann::json recordJson() {
    // A valid record that the tests below copy and then damage. The frame is stored as [[x, y],
    // [width, height]], an identifier may be null, and the display ID is 4294967295, the largest
    // value 32 unsigned bits can hold.
    return nlohmann::json::parse(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","memberBundleIDs":["a",""],
        "memberTitles":["One","Two"],"memberAXIdentifiers":[null,"doc-2"],"activeIndex":1,
        "frame":[[10,20],[800,600]],"displayID":4294967295,"barPosition":"left","barThickness":28})");
}

TEST(TabGroupRecordCoding, DecodesAndRoundTrips) {
    const TabGroupRecord r = recordJson().get<TabGroupRecord>();
    // A null identifier keeps its place in the list as an empty optional. Dropping it would move
    // "doc-2" from the second member to the first.
    EXPECT_EQ(r.memberAXIdentifiers, (std::vector<std::optional<std::string>>{std::nullopt, "doc-2"}));
    EXPECT_EQ(r.frame, Rect(10, 20, 800, 600));
    EXPECT_EQ(r.displayID, 4294967295u);
    EXPECT_EQ(r.barPosition, TabBarPosition::left);
    EXPECT_EQ(nlohmann::json(r).get<TabGroupRecord>(), r);
    TabGroupRecord swapped = r;
    std::swap(swapped.memberTitles[0], swapped.memberTitles[1]);
    EXPECT_NE(swapped, r);
}

TEST(TabGroupRecordCoding, RejectsEachMalformedKey) {
    // Each pair replaces one key of the valid record, so a throw can be blamed on that key. The
    // number cases matter because the JSON library's plain conversion would turn -1 into
    // 4294967295 and 1.5 into 1 without an error; 4294967296 is one past the range.
    const std::vector<std::pair<std::string, nlohmann::json>> bad = {
        {"barPosition", "TOP"},
        {"displayID", -1},
        {"displayID", 4294967296LL},
        {"activeIndex", 1.5},
        {"frame", nlohmann::json::parse(R"({"x":1,"y":2,"width":3,"height":4})")},
        {"memberTitles", nullptr},
    };
    for (const auto& [key, value] : bad) {
        nlohmann::json j = recordJson();
        j[key] = value;
        EXPECT_THROW(j.get<TabGroupRecord>(), DecodingError) << key << " " << value.dump();
    }
    nlohmann::json j = recordJson();
    j.erase("barThickness");
    EXPECT_THROW(j.get<TabGroupRecord>(), DecodingError);
}

// ----------------------------------------------------------------------------------------- cascade

TEST(CascadePlacement, ChoosesTheSideWithMoreRoom) {
    // The base spans x 100 to 700. In a frame 1000 wide there are 300 points free on its right and
    // 100 on its left, so the steps go right; at 750 wide the right has just 50 and they go left:
    // 100 - 30 = 70, then 40, then 10. The first frame already lies one step off the base.
    const Rect base(100, 100, 600, 400);
    auto origins = [](const std::vector<Rect>& frames) {
        std::vector<Point> out;
        for (const Rect& f : frames) out.push_back(f.origin);
        return out;
    };
    EXPECT_EQ(origins(cascadeFrames(3, base, Rect(0, 0, 1000, 800))),
              (std::vector<Point>{{130, 130}, {160, 160}, {190, 190}}));
    EXPECT_EQ(origins(cascadeFrames(3, base, Rect(0, 0, 750, 800))),
              (std::vector<Point>{{70, 130}, {40, 160}, {10, 190}}));
    EXPECT_TRUE(cascadeFrames(0, base, Rect(0, 0, 1000, 800)).empty());
    EXPECT_TRUE(cascadeFrames(2, Rect(0, 0, 0, 100), Rect(0, 0, 1000, 800)).empty());
    // Wholly outside the visible frame: nothing to keep visible, the first step is taken.
    EXPECT_EQ(cascadeFrames(1, Rect(2000, 0, 100, 100), Rect(0, 0, 1000, 800)).front().origin, (Point{1970, 30}));
}

TEST(CascadePlacement, StepShrinksUntilEveryFrameKeepsItsShare) {
    const Rect v(0, 0, 1000, 800), base(0, 500, 1000, 300);
    // The base already touches the bottom and both sides, so each step pushes frames off the
    // screen. Three windows at 24 put the last one 72 off, leaving 928 × 228 of 1000 × 300, about
    // 70 percent; 25 would leave 69. Eight windows stay at 12 although the last then keeps about
    // 61 percent, so the step does not shrink further there.
    const std::pair<int, double> expected[] = {{2, 30}, {3, 24}, {4, 18}, {5, 14}, {6, 12}, {8, 12}};
    for (auto [n, step] : expected) {
        const std::vector<Rect> frames = cascadeFrames(n, base, v);
        // The size has to be asserted first, because front() on an empty vector is undefined.
        ASSERT_EQ(frames.size(), size_t(n));
        EXPECT_EQ(frames.front().origin, (Point{step, 500 + step})) << n;
    }
}

// --------------------------------------------------------------------------------------- resolver

TEST(SlotResolver, PicksTheBestOverlapAndAvoidsOccupiedZones) {
    const Rect v(0, 25, 1440, 875);
    // A window on the left half goes there.
    auto left = TabGroupSlotResolver::resolve({}, TabBarPosition::top, Rect(10, 40, 700, 800), v, 28, 0, 0);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->zone, TileZone::leftHalf);
    EXPECT_EQ(left->frame, Rect(0, 25, 720, 875));
    // A window in the middle ties both halves; the right one is free of other windows.
    const Rect middle(420, 200, 600, 500);
    auto free = TabGroupSlotResolver::resolve({Rect(0, 25, 700, 875)}, TabBarPosition::top, middle, v, 28, 0, 0);
    ASSERT_TRUE(free);
    EXPECT_EQ(free->zone, TileZone::rightHalf);
    // Nearly the whole screen: the full screen zone joins the candidates and wins.
    auto full = TabGroupSlotResolver::resolve({}, TabBarPosition::top, Rect(0, 25, 1440, 860), v, 28, 0, 0);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->zone, TileZone::fullScreen);
    // Too small for any zone's content.
    EXPECT_FALSE(TabGroupSlotResolver::resolve({}, TabBarPosition::top, middle, Rect(0, 0, 700, 500), 28, 0, 0));
    EXPECT_FALSE(TabGroupSlotResolver::resolve({}, TabBarPosition::top, Rect(0, 0, 0, 10), v, 28, 0, 0));
}

TEST(SlotResolver, ZoneMatchToleranceIsSixPoints) {
    const Rect v(0, 25, 1440, 875);
    // Against the left half (0, 25, 720, 875) the origin and the size are each off by exactly 6,
    // which still matches. In the next check 6.5 on x alone is enough to fail.
    EXPECT_TRUE(TabGroupSlotResolver::matchesAnyZone(Rect(6, 31, 714, 869), v, 0, 0));
    EXPECT_FALSE(TabGroupSlotResolver::matchesAnyZone(Rect(6.5, 25, 720, 875), v, 0, 0));
    // With gaps of 10 the left half is (1440 - 3 × 10) / 2 = 705 wide and 875 - 20 = 855 high,
    // starting 10 in from the corner.
    EXPECT_TRUE(TabGroupSlotResolver::matchesAnyZone(Rect(10, 35, 705, 855), v, 10, 10));
}

TEST(TabGeometry, OverlapAndScreenLookups) {
    // The shared 50 × 100 is divided by the area of the small rectangle, 10000, and not by the
    // 40000 of the larger one.
    EXPECT_DOUBLE_EQ(tabgeo::overlapRatio(Rect(0, 0, 100, 100), Rect(50, 0, 200, 200)), 0.5);
    EXPECT_EQ(tabgeo::overlapRatio(Rect(0, 0, 100, 100), Rect(100, 0, 10, 10)), 0);
    auto screen = [](Rect frame, uint32_t n) {
        auto s = std::make_shared<Screen>();
        s->frame = frame;
        s->visibleFrame = frame;
        s->displayNumber = n;
        return ScreenRef(s);
    };
    const std::vector<ScreenRef> screens = {screen(Rect(0, 0, 1000, 800), 1), screen(Rect(1000, 0, 1000, 800), 2)};
    const Rect straddling(900, 0, 400, 100);  // 100 on the first, 300 on the second
    // The two lookups are not interchangeable. This one answers the display that holds the frame's
    // origin although 300 of its 400 points lie on the other; the next one goes by the larger
    // share. Off all screens, screenForFrame falls back to the first screen while
    // displayIDForFrame has no answer.
    EXPECT_EQ(tabgeo::displayIDForFrame(straddling, screens), 1u);
    EXPECT_EQ(tabgeo::screenDisplayIDForFrame(straddling, screens, nullptr), 2u);
    EXPECT_EQ(tabgeo::screenForFrame(Rect(5000, 5000, 10, 10), screens, nullptr), screens.front());
    EXPECT_FALSE(tabgeo::displayIDForFrame(Rect(5000, 5000, 10, 10), screens));
}

}  // namespace
}  // namespace qv
