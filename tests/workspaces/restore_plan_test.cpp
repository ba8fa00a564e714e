/*
 * Checks the calculations behind a restore without a desktop or a clock: which role a display
 * plays, how a window frame is stored as fractions and anchors, and how it is turned back into a
 * frame on the screens at hand. The later tests build on this by sorting the records of a
 * workspace into restorable and skipped ones and planning frames for the former. Screens are given
 * with y pointing up, while window frames use accessibility space, where y points down from the
 * top of the primary display. The first screen in a list is the primary one.
 */
#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"
#include "workspaces/restore_engine.h"

namespace qv::workspaces {
namespace {

using namespace restore_engine;

// A screen from its frame in screen coordinates, with a 25 pt menu bar at the top.
ScreenRef screen(double x, double y, double w, double h, uint32_t number) {
    // Screens are shared pointers, so comparing two of them in an expectation compares identity.
    // Tests that expect kMain or kRight therefore need these very objects and not equal copies.
    return std::make_shared<const Screen>(sim::makeScreen(Rect(x, y, w, h), number));
}

const ScreenRef kMain = screen(0, 0, 1440, 900, 1);
const ScreenRef kRight = screen(1440, 0, 1920, 1080, 2);
const ScreenRef kRight2 = screen(3360, 0, 1920, 1080, 3);
const ScreenRef kAbove = screen(0, 900, 1440, 900, 4);
// Higher than it is wide and placed at negative x, so it serves both as the left-hand neighbour
// and as the portrait display of the orientation tests.
const ScreenRef kLeft = screen(-1200, 0, 1200, 1920, 5);

TEST(DisplayGeometryTest, RolesByPositionAndIndex) {
    // kAbove stands between the two right-hand screens on purpose: the index counts only screens
    // in the same position, so kRight2 still gets right 1.
    const std::vector<ScreenRef> screens = {kMain, kRight, kAbove, kRight2};
    EXPECT_EQ(displayRole(kMain, screens), DisplayRole::primary());
    EXPECT_EQ(displayRole(kRight, screens), DisplayRole::secondary(SecondaryPosition::right, 0));
    EXPECT_EQ(displayRole(kAbove, screens), DisplayRole::secondary(SecondaryPosition::above, 0));
    EXPECT_EQ(displayRole(kRight2, screens), DisplayRole::secondary(SecondaryPosition::right, 1));
    // With no screens there is no primary to compare with, and the role falls back to primary.
    EXPECT_EQ(displayRole(kRight, {}), DisplayRole::primary());
    // The diagonal counts as horizontal; the same centre is right.
    const auto diagonal = screen(1440, 900, 1440, 900, 9);
    EXPECT_EQ(secondaryPosition(*diagonal, *kMain), SecondaryPosition::right);
    EXPECT_EQ(secondaryPosition(*screen(-1440, -900, 1440, 900, 9), *kMain), SecondaryPosition::left);
    EXPECT_EQ(secondaryPosition(*screen(0, 0, 1440, 900, 9), *kMain), SecondaryPosition::right);
    // Measured from centre to centre, kLeft lies 1320 pt to the left and 510 pt up. The larger
    // horizontal distance decides, so it is left and not above.
    EXPECT_EQ(secondaryPosition(*kLeft, *kMain), SecondaryPosition::left);

    const auto descriptors = topologyDescriptors({kMain, kRight});
    // The same two displays in the other order. Matching must not depend on the order in which the
    // system lists them.
    TopologyFingerprint reversed{{descriptors[1], descriptors[0]}};
    EXPECT_TRUE(topologyMatches(descriptors, reversed));
    // One changed width is enough to break the match, and so is a missing display in the check
    // after it.
    reversed.displays[0].size.width = 2560;
    EXPECT_FALSE(topologyMatches(descriptors, reversed));
    EXPECT_FALSE(topologyMatches(descriptors, TopologyFingerprint{{descriptors[0]}}));
}

TEST(DisplayGeometryTest, ScreenForRoleAndClamp) {
    const DisplayRole right = DisplayRole::secondary(SecondaryPosition::right, 0);
    // The second argument is the number of displays at capture and the third forbids the fallback.
    // With fewer screens than captured the role falls back to the primary one; with as many
    // screens as captured, or with none, there is no target.
    EXPECT_EQ(screenForDisplayRole(right, 2, false, {kMain}), kMain);
    EXPECT_EQ(screenForDisplayRole(right, 2, true, {kMain}), nullptr);
    EXPECT_EQ(screenForDisplayRole(right, 2, false, {kMain, kAbove}), nullptr);
    EXPECT_EQ(screenForDisplayRole(right, 2, false, {}), nullptr);

    const Rect bounds(0, 0, 100, 100);
    const Rect inside(10.25, 10.5, 20.125, 30);
    // A frame that already fits comes back unchanged, including its fractions of a point: clamping
    // does not round.
    EXPECT_EQ(clampRectIntoBounds(inside, bounds), inside);
    EXPECT_EQ(clampRectIntoBounds(Rect(-50, -50, 500, 500), bounds), bounds);
    // The size is kept and the frame is moved just far enough. The right edge would be at 110 and
    // the bottom at 105, so x goes back to 80 and y to 90. Only a frame larger than the bounds is
    // shrunk, as in the line before.
    EXPECT_EQ(clampRectIntoBounds(Rect(90, 95, 20, 10), bounds), Rect(80, 90, 20, 10));
}

TEST(DisplayGeometryTest, CaptureAnchorsEdgesToGapsAndNeighbours) {
    const std::vector<ScreenRef> screens = {kMain};
    // Visible frame in accessibility space: (0, 25, 1440, 875).
    EXPECT_EQ(ScreenSpace::of(screens).visibleFrame(*kMain).rect, Rect(0, 25, 1440, 875));

    // Gaps off: within 3 pt of the edge is an outer anchor.
    RelativeFrame rf = captureRelativeFrame(Rect(2, 27, 700, 873), *kMain, {}, screens, {});
    EXPECT_EQ(rf.leftAnchor, GapAnchor::gapOf(GapKind::outer));
    EXPECT_EQ(rf.topAnchor, GapAnchor::gapOf(GapKind::outer));
    EXPECT_EQ(rf.bottomAnchor, GapAnchor::gapOf(GapKind::outer));
    EXPECT_EQ(rf.rightAnchor, GapAnchor::fixed());
    // Anchors do not alter the stored fractions: the 2 pt offset is kept as measured, so a frame
    // can still be resolved without its anchors.
    EXPECT_DOUBLE_EQ(rf.x, 2.0 / 1440);
    EXPECT_DOUBLE_EQ(rf.height, 873.0 / 875);

    // Touching windows are no neighbours; at 2 pt they are.
    const Rect a(0, 25, 700, 875);
    // The neighbour ends at 700. A window starting there has distance 0 and gets no inner anchor,
    // while one starting at 702 does.
    EXPECT_EQ(captureRelativeFrame(Rect(700, 25, 740, 875), *kMain, {a}, screens, {}).leftAnchor, GapAnchor::fixed());
    EXPECT_EQ(captureRelativeFrame(Rect(702, 25, 738, 875), *kMain, {a}, screens, {}).leftAnchor,
              GapAnchor::gapOf(GapKind::inner));
    // A neighbour 20 pt away with an inner gap of 8: fixed, and the display edge is not looked at.
    EXPECT_EQ(captureRelativeFrame(Rect(720, 25, 700, 875), *kMain, {a}, screens, {8, 8}).leftAnchor,
              GapAnchor::fixed());
}

TEST(DisplayGeometryTest, ResolveSnapsCrossesAndAdaptsOrientation) {
    const std::vector<ScreenRef> screens = {kMain, kLeft};
    // The inner gap comes first, the outer gap second. Both are 10 here, so the vertical edges sit
    // at 25 + 10 = 35 and 900 − 10 = 890, which gives the height of 855.
    const EffectiveGaps gaps{10, 10};
    RelativeFrame rf;
    rf.x = 0.5;
    rf.y = 0;
    rf.width = 0.5;
    rf.height = 1;
    rf.leftAnchor = GapAnchor::gapOf(GapKind::inner);
    rf.topAnchor = rf.bottomAnchor = GapAnchor::gapOf(GapKind::outer);
    const Size landscape{1440, 900};
    // A neighbour ending at 700 snaps the left edge to 710.
    EXPECT_EQ(resolveRelativeFrame(rf, *kMain, {Rect(10, 35, 690, 855)}, landscape, screens, gaps),
              Rect(710, 35, 720, 855));
    // Without neighbours the left edge follows the fraction.
    EXPECT_EQ(resolveRelativeFrame(rf, *kMain, {}, landscape, screens, gaps), Rect(720, 35, 720, 855));

    // Crossing edges: width 40, then clamped into the visible frame.
    RelativeFrame crossing = rf;
    crossing.leftAnchor = GapAnchor::gapOf(GapKind::outer);
    crossing.rightAnchor = GapAnchor::gapOf(GapKind::inner);
    crossing.x = 0;
    crossing.width = 0.01;
    // The outer gap of 30 puts the left edge at 30, and the neighbour starting at 20 with no inner
    // gap puts the right edge at 20. As the right edge would lie left of the left one, the width
    // is set to 40 instead of going negative.
    const Rect crossed = resolveRelativeFrame(crossing, *kMain, {Rect(20, 25, 100, 875)}, landscape, screens, {0, 30});
    EXPECT_EQ(crossed, Rect(30, 55, 40, 815));

    // A small landscape window restored on a portrait display is at least 400 × 300.
    RelativeFrame small;
    small.x = 0.1;
    small.y = 0.1;
    small.width = 0.1;
    small.height = 0.1;
    // A tenth of the visible 1200 × 1895 pt would be 120 × 189.5, so both sides are raised. On
    // kMain the orientation stays the same and the plain 144 pt are kept.
    const Rect onPortrait = resolveRelativeFrame(small, *kLeft, {}, landscape, screens, {});
    EXPECT_EQ(onPortrait.width(), 400);
    EXPECT_EQ(onPortrait.height(), 300);
    const Rect onLandscape = resolveRelativeFrame(small, *kMain, {}, landscape, screens, {});
    EXPECT_EQ(onLandscape.width(), 144);
}

TEST(DisplayGeometryTest, AnInnerAnchorReachesFourInnerGapsAndNeverLessThanThirtyTwoPoints) {
    const std::vector<ScreenRef> screens = {kMain};
    const Size landscape{1440, 900};
    RelativeFrame base;
    base.x = 0.5;
    base.y = 0.25;
    base.width = 0.25;
    base.height = 0.5;
    // Worked out as 0.5 × 1440, 25 + 0.25 × 875, 0.25 × 1440 and 0.5 × 875. It is well inside the
    // visible frame, so clamping does not disturb the snapping cases below.
    const Rect P(720, 243.75, 360, 437.5);  // the proportional frame on the visible frame (0, 25, 1440, 875)
    ASSERT_EQ(resolveRelativeFrame(base, *kMain, {}, landscape, screens, {}), P);

    enum class Side { left, right, top, bottom };
    struct Case {
        double inner;  // the reach is max(32, 4 × inner)
        double distance;
        bool snaps;
    };
    // The pairs lie on either side of the limit. An inner gap of 10 reaches 40 pt; 5 would reach
    // only 20 and is raised to 32, as is 0. The limit itself still snaps.
    const Case cases[] = {{10, 40, true}, {10, 41, false}, {5, 32, true},
                          {5, 33, false}, {0, 32, true},   {0, 33, false}};
    for (const Side side : {Side::left, Side::right, Side::top, Side::bottom}) {
        for (const Case& c : cases) {
            RelativeFrame rf = base;
            Rect neighbour;
            Rect snapped = P;
            switch (side) {
                case Side::left:
                    rf.leftAnchor = GapAnchor::gapOf(GapKind::inner);
                    // Starts at x = 100 and ends exactly the given distance left of P. With a
                    // distance of 40 and an inner gap of 10 it ends at 680, and the frame moves
                    // from 720 to 690.
                    neighbour = Rect(100, P.minY(), P.minX() - c.distance - 100, P.height());
                    snapped.origin.x = neighbour.maxX() + c.inner;
                    break;
                case Side::right:
                    rf.rightAnchor = GapAnchor::gapOf(GapKind::inner);
                    neighbour = Rect(P.maxX() + c.distance, P.minY(), 100, P.height());
                    // Only the right edge is anchored, so the frame keeps its width and moves as a
                    // whole. For 40 and 10 the neighbour starts at 1120 and x becomes 1120 − 10 −
                    // 360 = 750.
                    snapped.origin.x = neighbour.minX() - c.inner - P.width();
                    break;
                case Side::top:
                    rf.topAnchor = GapAnchor::gapOf(GapKind::inner);
                    neighbour = Rect(P.minX(), P.minY() - c.distance - 100, P.width(), 100);
                    snapped.origin.y = neighbour.maxY() + c.inner;
                    break;
                case Side::bottom:
                    rf.bottomAnchor = GapAnchor::gapOf(GapKind::inner);
                    neighbour = Rect(P.minX(), P.maxY() + c.distance, P.width(), 100);
                    snapped.origin.y = neighbour.minY() - c.inner - P.height();
                    break;
            }
            // The outer gap is 0 and no outer anchor is set, so the inner gap alone explains a
            // difference from P.
            EXPECT_EQ(resolveRelativeFrame(rf, *kMain, {neighbour}, landscape, screens, {c.inner, 0}),
                      c.snaps ? snapped : P)
                << "side " << static_cast<int>(side) << ", inner gap " << c.inner << ", neighbour " << c.distance
                << " pt away";
        }
    }
}

TEST(DisplayGeometryTest, TheSmallestSizeAppliesWhenTheOrientationChangesEitherWay) {
    const std::vector<ScreenRef> screens = {kMain, kLeft};                        // kLeft: 1200 × 1920, portrait
    const Size landscape{1440, 900}, portrait{1200, 1920}, squareish{800, 1000};  // 0.8 is not portrait
    struct Case {
        const char* name;
        Size captured;
        ScreenRef target;
        double width;  // fraction of the visible frame
        Size expected;
    };
    // The smallest size of 400 × 300 applies only when captured and target orientation differ. The
    // last case shows that it works on each side by itself: 720 is wide enough and kept, while the
    // height of 87.5 is raised to 300.
    const Case cases[] = {
        {"landscape to landscape", landscape, kMain, 0.1, {144, 87.5}},
        {"landscape to portrait", landscape, kLeft, 0.1, {400, 300}},
        {"portrait to landscape", portrait, kMain, 0.1, {400, 300}},
        {"portrait to portrait", portrait, kLeft, 0.1, {120, 189.5}},
        {"a ratio of 0.8 to landscape", squareish, kMain, 0.1, {144, 87.5}},
        {"portrait to landscape, already wide", portrait, kMain, 0.5, {720, 300}},
    };
    for (const Case& c : cases) {
        RelativeFrame small;
        small.x = 0.1;
        small.y = 0.1;
        small.width = c.width;
        small.height = 0.1;
        const Rect r = resolveRelativeFrame(small, *c.target, {}, c.captured, screens, {});
        EXPECT_EQ(r.size, c.expected) << c.name;
    }
}

// Three half-size windows: a and c side by side on the primary display, b on the right half of the
// second one. The tests refer to them by index 0, 1 and 2.
Workspace twoDisplayWorkspace() {
    Workspace w;
    w.capturedTopology.displays = topologyDescriptors({kMain, kRight});
    const auto record = [](std::string bundle, DisplayRole role, double x) {
        WorkspaceWindowRecord r;
        r.bundleID = std::move(bundle);
        r.displayRole = role;
        // Landscape for all records, so the smallest size for a changed orientation plays no part
        // on the landscape screens used with this workspace.
        r.displayLogicalSize = {1440, 900};
        r.relativeFrame.x = x;
        r.relativeFrame.width = 0.5;
        r.relativeFrame.height = 0.5;
        return r;
    };
    w.windows = {record("a", DisplayRole::primary(), 0),
                 record("b", DisplayRole::secondary(SecondaryPosition::right, 0), 0.5),
                 record("c", DisplayRole::primary(), 0.5)};
    return w;
}

// Sorts records by index into restorable and skipped. In this table only partialRestore skips;
// smart and fallbackChain keep all records and report compression when fewer screens are connected
// than were captured.
TEST(RestorePlanTest, MappingByMode) {
    const Workspace w = twoDisplayWorkspace();
    struct Case {
        const char* name;
        AdaptationMode mode;
        std::vector<ScreenRef> screens;
        std::vector<size_t> restorable, skipped;
        bool compressed;
    };
    const std::vector<Case> cases = {
        {"partialDetached", AdaptationMode::partialRestore, {kMain}, {0, 2}, {1}, false},
        {"partialAll", AdaptationMode::partialRestore, {kMain, kRight}, {0, 1, 2}, {}, false},
        {"smartDetached", AdaptationMode::smart, {kMain}, {0, 1, 2}, {}, true},
        {"chainDetached", AdaptationMode::fallbackChain, {kMain}, {0, 1, 2}, {}, true},
        {"smartRearranged", AdaptationMode::smart, {kMain, kAbove}, {0, 1, 2}, {}, false},
        {"smartMore", AdaptationMode::smart, {kMain, kAbove, kRight2}, {0, 1, 2}, {}, false},
        {"smartNoScreens", AdaptationMode::smart, {}, {0, 1, 2}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplayMapping m = mapRecordsToDisplays(w, c.mode, c.screens);
        EXPECT_EQ(m.restorable, c.restorable);
        EXPECT_EQ(m.skipped, c.skipped);
        EXPECT_EQ(m.compressedToPrimary, c.compressed);
    }
    // Without records nothing can be compressed, even though no screen is connected. Compare
    // smartNoScreens above, where the records make it true.
    const DisplayMapping empty = mapRecordsToDisplays(Workspace{}, AdaptationMode::smart, {});
    EXPECT_TRUE(empty.restorable.empty() && empty.skipped.empty() && !empty.compressedToPrimary);
}

TEST(RestorePlanTest, PlansOnTheScreensThatPlayTheRoles) {
    const Workspace w = twoDisplayWorkspace();
    const auto all = std::vector<size_t>{0, 1, 2};
    const auto both = planFrames(w, AdaptationMode::smart, all, {kMain, kRight}, {});
    ASSERT_EQ(both.size(), 3u);
    EXPECT_EQ(both[1].targetScreen, kRight);
    EXPECT_EQ(both[1].bundleID, "b");
    // Visible frame of the right display in accessibility space: (1440, 205, 1920, 875)... its top is
    // 900 − 1055 below the primary's top.
    const Rect v = ScreenSpace::of({kMain, kRight}).visibleFrame(*kRight).rect;
    // kRight has a visible height of 1055 and is taller than the primary display, so its top lies
    // at 900 − 1055 = −155. The frame is thus (2400, −155, 960, 527.5), and the negative y is
    // correct.
    EXPECT_EQ(both[1].targetAXFrame, Rect(v.minX() + v.width() * 0.5, v.minY(), v.width() * 0.5, v.height() * 0.5));

    const auto compressed = planFrames(w, AdaptationMode::smart, all, {kMain}, {});
    ASSERT_EQ(compressed.size(), 3u);
    // With one screen for two captured ones, record 1 falls back to the primary display, so the
    // plan keeps all three entries.
    EXPECT_EQ(compressed[1].targetScreen, kMain);
    EXPECT_EQ(planFrames(w, AdaptationMode::partialRestore, {0, 2}, {kMain}, {}).size(), 2u);
    // As many displays as captured, but the role is played by none: no frame for that record.
    const auto rearranged = planFrames(w, AdaptationMode::smart, all, {kMain, kAbove}, {});
    ASSERT_EQ(rearranged.size(), 2u);
    // The plan has a gap where record 1 was, so a position in the plan is not a record index;
    // recordIndex leads back to the window record.
    EXPECT_EQ(rearranged[0].recordIndex, 0u);
    EXPECT_EQ(rearranged[1].recordIndex, 2u);
    EXPECT_TRUE(planFrames(Workspace{}, AdaptationMode::smart, {}, {kMain}, {}).empty());
}

// Planning first works out frames from the fractions and then resolves them again with the other
// frames on the same screen as neighbours. That way a window can snap to one that the same restore
// is about to place.
TEST(RestorePlanTest, SecondPassSnapsToProvisionalFramesOfTheSameScreenOnly) {
    Workspace w = twoDisplayWorkspace();
    w.windows[2].relativeFrame.leftAnchor = GapAnchor::gapOf(GapKind::inner);
    w.windows[2].relativeFrame.x = 0.51;  // 14.4 pt right of window 0's provisional right edge (720)
    w.windows[2].relativeFrame.width = 0.3;
    const auto plan = planFrames(w, AdaptationMode::smart, {0, 1, 2}, {kMain, kRight}, {8, 0});
    ASSERT_EQ(plan.size(), 3u);
    // By its fraction the left edge would be at 734.4. The inner gap of 8 reaches max(32, 4 × 8) =
    // 32 pt, so the edge at 720 is close enough and gives 720 + 8 = 728.
    EXPECT_EQ(plan[2].targetAXFrame.minX(), 728);
    // Window 0 has no inner anchor and stays where it is: snapping moves only the window whose own
    // edge is anchored.
    EXPECT_EQ(plan[0].targetAXFrame.minX(), 0);
}

}  // namespace
}  // namespace qv::workspaces
