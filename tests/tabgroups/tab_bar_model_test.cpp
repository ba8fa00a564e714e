// The plain parts of the tab bars: rectangle measures and flips, the bar's sizes, the pill strip's drag
// model, the drop verdicts and the frame of a window taken out of its bar.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tabgroups/pill_drop_geometry.h"
#include "tabgroups/pill_strip_drag.h"
#include "tabgroups/tab_bar_metrics.h"
#include "tabgroups/tab_geometry.h"

namespace qv {
namespace {

// The visible frame is passed separately so that a screen can have a strip at its top that windows
// must stay out of, as the 900-high screen with 875 usable points does in the detach test.
ScreenRef makeScreen(Rect frame, Rect visible) {
    auto s = std::make_shared<Screen>();
    s->frame = frame;
    s->visibleFrame = visible;
    return s;
}

TEST(TabBarRects, OverlapMeasures) {
    struct Case {
        Rect a, b;
        double overlap, iou;
    };
    // The overlap is the share of the first rectangle that is covered, so the inner rectangle goes
    // first to get 1; its intersection over union is 10000 / 40000 = 0.25. For the half case the
    // union is 20000 - 5000, giving 1/3. Rectangles without area must yield 0 and not the result
    // of a division by zero.
    const Case cases[] = {
        {Rect(0, 0, 100, 100), Rect(300, 300, 50, 50), 0, 0},         // disjoint
        {Rect(0, 0, 100, 100), Rect(100, 0, 100, 100), 0, 0},         // sharing an edge
        {Rect(0, 0, 100, 100), Rect(0, 0, 100, 100), 1, 1},           // identical
        {Rect(50, 50, 100, 100), Rect(0, 0, 200, 200), 1, 0.25},      // inside
        {Rect(0, 0, 100, 100), Rect(50, 0, 100, 100), 0.5, 1.0 / 3},  // half
        {Rect(10, 10, 0, 50), Rect(0, 0, 200, 200), 0, 0},            // zero width
        {Rect(0, 0, 200, 200), Rect(10, 10, 50, 0), 0, 0},            // zero height
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(tabgeo::overlapRatio(c.a, c.b), c.overlap) << c.overlap << " " << c.iou;
        EXPECT_DOUBLE_EQ(tabgeo::intersectionOverUnion(c.a, c.b), c.iou) << c.overlap << " " << c.iou;
    }
}

// Shared edges count as held, which the tight rectangles below depend on: they touch the core's
// edges exactly.
bool holds(const Rect& outer, const Rect& inner) {
    return outer.minX() <= inner.minX() && outer.maxX() >= inner.maxX() && outer.minY() <= inner.minY() &&
           outer.maxY() >= inner.maxY();
}

// Every rectangle that lies almost exactly on a frame covers its core, so a listing may leave out the
// windows that do not; the core is no bigger than that guarantee allows.
TEST(TabBarRects, OverlapCoreIsHeldByEveryCloseRectangle) {
    const Rect frame(100, 50, 1000, 800);
    const double t = 0.92;
    // A rectangle that reaches 0.92 shares at least 920 of the 1000 points of width and 736 of the
    // 800 of height. Its left edge therefore cannot lie beyond x 180 nor its right edge before
    // 1020, and vertically the bounds are 114 and 786. The area between those bounds is common to
    // all such rectangles. At a threshold of one half the opposite bounds would meet in the
    // middle.
    const auto core = tabgeo::intersectionOverUnionCore(frame, t);
    ASSERT_TRUE(core);
    // Rectangles that reach the threshold exactly, each edge pulled in as far as it can go.
    const Rect tight[] = {Rect(180, 50, 920, 800), Rect(100, 50, 920, 800), Rect(100, 114, 1000, 736),
                          Rect(100, 50, 1000, 736)};
    for (const Rect& r : tight) {
        // The tight rectangles reach 0.92 exactly on paper, so the small allowance keeps
        // floating-point rounding from failing them.
        EXPECT_GE(tabgeo::intersectionOverUnion(frame, r), t - 1e-12) << describe(r);
        EXPECT_TRUE(holds(r, *core)) << describe(r);
    }
    // Pulling an edge in a point further leaves the core uncovered: the core is not needlessly small.
    EXPECT_FALSE(holds(Rect(181, 50, 919, 800), *core));
    EXPECT_FALSE(holds(Rect(100, 115, 1000, 735), *core));

    // Every edge moved on a grid, in and out: whatever reaches the threshold covers the core.
    int reaching = 0;
    // Thirteen offsets for each of four edges make 28561 rectangles, from pulled in to pushed out,
    // so combinations of moved edges are covered as well as single ones.
    for (double l = -90; l <= 90; l += 15)
        for (double r = -90; r <= 90; r += 15)
            for (double top = -72; top <= 72; top += 12)
                for (double bottom = -72; bottom <= 72; bottom += 12) {
                    // Subtracting the left offset from the width keeps the right edge independent
                    // of the left one: l = 15 and r = 0 gives x 115 and width 985, with the right
                    // edge still at 1100. The top and bottom work the same way.
                    const Rect o(frame.minX() + l, frame.minY() + top, frame.width() - l + r,
                                 frame.height() - top + bottom);
                    // Below the threshold the core promises nothing, so these rectangles are
                    // skipped and not counted.
                    if (tabgeo::intersectionOverUnion(frame, o) < t) continue;
                    ++reaching;
                    EXPECT_TRUE(holds(o, *core)) << describe(o);
                }
    EXPECT_GT(reaching, 100) << "the grid reaches the threshold often enough to mean something";

    // Nothing is left to hold at a threshold of one half or below, or for a frame without area.
    EXPECT_FALSE(tabgeo::intersectionOverUnionCore(frame, 0.5));
    // A frame without area has no core, whatever the threshold, and the null rectangle is treated
    // alike.
    EXPECT_FALSE(tabgeo::intersectionOverUnionCore(Rect(10, 10, 0, 300), t));
    EXPECT_FALSE(tabgeo::intersectionOverUnionCore(Rect::null(), t));
}

TEST(TabBarMetrics, SizesAtSeveralThicknesses) {
    struct Case {
        double t;
        double scale, light, buttonH, buttonV, iconH, iconV, pill, padding, appIcon, title, glyph, close;
    };
    // The scale is the thickness over 28, held between 0.6 and 1.8: 14 would give 0.5 and 60 would
    // give 2.14. Icons, fonts and paddings are the sizes at 28 times the scale, rounded, so the
    // app icon at 14 is 16 × 0.6 = 9.6, hence 10. The light stops at 9 where 12 × 0.6 would round
    // to 7.
    const Case cases[] = {
        {28, 1, 12, 24, 20, 13, 12, 22, 4, 16, 12, 9, 14},
        {14, 0.6, 9, 18, 14, 8, 7, 18, 2, 10, 7, 5, 8},
        {60, 1.8, 22, 56, 52, 23, 22, 54, 7, 29, 22, 16, 25},
        {42, 1.5, 18, 38, 34, 20, 19, 36, 6, 24, 18, 14, 21},  // halves round away from zero (19.5, 13.5)
        {50.4, 1.8, 22, 46.4, 42.4, 23, 22, 44.4, 7, 29, 22, 16, 25},
    };
    for (const Case& c : cases) {
        const TabBarMetrics m(c.t);
        SCOPED_TRACE("thickness " + std::to_string(c.t));
        EXPECT_DOUBLE_EQ(m.scale(), c.scale);
        EXPECT_EQ(m.trafficLightDiameter(), c.light);
        // Buttons and pills follow the thickness itself and not the scale: at 60 they are 56, 52
        // and 54, which is 4, 8 and 6 less than the bar. At 14 they stop at 18, 14 and 18. These
        // sizes are not rounded, and 50.4 - 4 need not be exactly 46.4 in binary, hence the
        // tolerant comparison.
        EXPECT_DOUBLE_EQ(m.barButtonSide(TabBarPosition::top), c.buttonH);
        EXPECT_DOUBLE_EQ(m.barButtonSide(TabBarPosition::bottom), c.buttonH);
        EXPECT_DOUBLE_EQ(m.barButtonSide(TabBarPosition::left), c.buttonV);
        EXPECT_DOUBLE_EQ(m.barButtonSide(TabBarPosition::right), c.buttonV);
        EXPECT_EQ(m.barIconSize(TabBarPosition::top), c.iconH);
        EXPECT_EQ(m.barIconSize(TabBarPosition::right), c.iconV);
        EXPECT_DOUBLE_EQ(m.pillHeight(), c.pill);
        EXPECT_EQ(m.pillVerticalPadding(), c.padding);
        EXPECT_EQ(m.appIconSide(), c.appIcon);
        EXPECT_EQ(m.titleFontSize(), c.title);
        EXPECT_EQ(m.closeGlyphSize(), c.glyph);
        EXPECT_EQ(m.closeButtonSide(), c.close);
    }
}

TEST(PillDragDisposition, EqualityCarriesTheTarget) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    // Equality covers the target group as well as the kind. The verdict tables further down rely
    // on this to tell a drop on the wrong bar from one on the right bar.
    EXPECT_EQ(PillDragDisposition::crossBar(a), PillDragDisposition::crossBar(a));
    EXPECT_NE(PillDragDisposition::crossBar(a), PillDragDisposition::crossBar(b));
    EXPECT_EQ(PillDragDisposition::reorder(), PillDragDisposition::reorder());
    EXPECT_NE(PillDragDisposition::reorder(), PillDragDisposition::detach());
    EXPECT_NE(PillDragDisposition::detach(), PillDragDisposition::cancelled());
}

// An owner that answers with a scripted verdict and records what the strip told it.
class FakeOwner final : public PillStripOwner {
public:
    // The scripted verdict is returned for each move whatever the pointer's position, so the
    // strip's reactions can be tested without any bar geometry.
    PillDragDisposition answer = PillDragDisposition::reorder();
    bool commitAnswer = false;
    // The order of the entries matters as much as their content: a commit has to come before the
    // move it may lead to. Frame reports are left out, so measuring the pills does not disturb the
    // expected lists.
    std::vector<std::string> calls;
    std::map<int, Rect> lastFrames;

    void pillDragBegan(int index) override { calls.push_back("begin " + std::to_string(index)); }
    PillDragDisposition pillDragMoved(int index, Point) override {
        calls.push_back("update " + std::to_string(index));
        return answer;
    }
    bool pillDragCommitted(int index, Point) override {
        calls.push_back("commit " + std::to_string(index));
        return commitAnswer;
    }
    void pillMoved(int from, int to) override {
        calls.push_back("move " + std::to_string(from) + "→" + std::to_string(to));
    }
    // Overwritten by each report, so it shows the strip's whole merged map and not just the latest
    // additions.
    void pillFramesChanged(const std::map<int, Rect>& frames) override { lastFrames = frames; }
};

PillStripDrag fourPillStrip(FakeOwner& owner, double width = 100) {
    PillStripDrag strip(TabBarPosition::top, 4, TabBarMetrics(28));
    std::map<int, Rect> frames;
    // Pills are laid 4 points apart, so with the usual width of 100 they start at 0, 104, 208 and
    // 312. That step of width plus gap is what the drag thresholds below are built on.
    for (int i = 0; i < 4; ++i) frames[i] = Rect(i * (width + 4), 3, width, 22);
    strip.framesReported(frames, owner);
    return strip;
}

TEST(PillStripDrag, ProposedIndexFromTranslation) {
    FakeOwner owner;
    const PillStripDrag strip = fourPillStrip(owner);
    struct Case {
        double translation;
        int index;
        int proposed;
    };
    // One place is 100 + 4 = 104 points, and the index changes once half of it is covered: at 52,
    // at 156, and likewise to the left at -52. A translation of 156 is 1.5 places and counts as 2.
    // Far drags stop at the ends, so 1000 from pill 0 gives 3 and -1000 from pill 2 gives 0.
    const Case cases[] = {
        {0, 1, 1},   {51.9, 0, 0},  {52, 0, 1},    {155.9, 0, 1}, {156, 0, 2}, {1000, 0, 3},
        {-52, 3, 2}, {-51.9, 3, 3}, {-1000, 2, 0}, {30, 3, 3},    {-30, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strip.computeProposedIndex(c.translation, c.index), c.proposed)
            << c.translation << " from " << c.index;
    // An empty strip must answer 0; limiting the index to the last pill must not produce -1.
    EXPECT_EQ(PillStripDrag(TabBarPosition::top, 0, TabBarMetrics(28)).computeProposedIndex(80, 0), 0);
}

TEST(PillStripDrag, UnmeasuredPillsUseDefaultExtents) {
    const PillStripDrag row(TabBarPosition::bottom, 3, TabBarMetrics(28));
    // Until frames are reported, a pill counts as 100 long in a row and 22 in a column. With the
    // gap of 4 the halfway points are then 52 and 13.
    EXPECT_EQ(row.pillExtent(1), 100);
    EXPECT_EQ(row.computeProposedIndex(52, 0), 1);
    const PillStripDrag column(TabBarPosition::left, 3, TabBarMetrics(28));
    EXPECT_EQ(column.pillExtent(1), 22);
    EXPECT_EQ(column.computeProposedIndex(12.9, 0), 0);
    EXPECT_EQ(column.computeProposedIndex(13, 0), 1);
}

TEST(PillStripDrag, NeighboursMakeRoomWhileReordering) {
    FakeOwner owner;
    PillStripDrag strip = fourPillStrip(owner);
    // The dragged pill follows the pointer by the full 156 while the two pills it has passed each
    // shift back by one place of 104; the last pill stays. The 3 points of vertical movement have
    // no effect on a horizontal strip.
    strip.dragChanged(0, Point{156, 3}, Point{}, owner);
    EXPECT_EQ(strip.proposedIndex(), 2);
    const double expected[] = {156, -104, -104, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(strip.pillOffset(i), expected[i]) << i;

    FakeOwner left;
    PillStripDrag back = fourPillStrip(left, 60);
    // With pills 60 wide a place is 64, so -32 is exactly half and takes pill 3 to index 2. The
    // pill it passes makes room the other way, by +64.
    back.dragChanged(3, Point{-32, 0}, Point{}, left);
    EXPECT_EQ(back.proposedIndex(), 2);
    EXPECT_EQ(back.pillOffset(2), 64);
    EXPECT_EQ(back.pillOffset(1), 0);

    // A vertical strip moves along y only.
    FakeOwner vowner;
    PillStripDrag column(TabBarPosition::right, 3, TabBarMetrics(28));
    // The 500 points sideways must be ignored. Downwards, 13 is half of 22 + 4, so the next pill
    // moves up by 26.
    column.dragChanged(0, Point{500, 13}, Point{}, vowner);
    EXPECT_EQ(column.dragTranslation(), 13);
    EXPECT_EQ(column.proposedIndex(), 1);
    EXPECT_EQ(column.pillOffset(1), -26);
}

TEST(PillStripDrag, OtherVerdictsPutPillsBackAndFadeTheDraggedOne) {
    FakeOwner owner;
    PillStripDrag strip = fourPillStrip(owner);
    // 120 lies between the halfway points 52 and 156, so the pill moves one place on. The loop
    // below has to start from a displaced strip to show that the other verdicts put it back.
    strip.dragChanged(1, Point{120, 0}, Point{}, owner);
    EXPECT_EQ(strip.proposedIndex(), 2);
    for (const auto& verdict : {PillDragDisposition::detach(), PillDragDisposition::crossBar(Uuid::random())}) {
        owner.answer = verdict;
        strip.dragChanged(1, Point{130, 0}, Point{}, owner);
        // While the pill is away from its bar its own index is the proposed one, and even its own
        // offset is 0 although the translation is 130. It stays in its place, faded, and is not
        // hidden.
        EXPECT_EQ(strip.proposedIndex(), 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(strip.pillOffset(i), 0);
        EXPECT_EQ(strip.pillOpacity(1), 0.35);
        EXPECT_EQ(strip.pillOpacity(0), 1);
    }
    owner.answer = PillDragDisposition::cancelled();
    strip.dragChanged(1, Point{130, 0}, Point{}, owner);
    // A cancelled drag also puts the pills back, but the dragged one gets its full opacity again
    // at once, before the button is released.
    EXPECT_EQ(strip.pillOpacity(1), 1);
    EXPECT_EQ(strip.pillOffset(1), 0);
    // Back near the own bar the reorder display resumes from the current translation.
    owner.answer = PillDragDisposition::reorder();
    strip.dragChanged(1, Point{130, 0}, Point{}, owner);
    EXPECT_EQ(strip.pillOffset(1), 130);
    EXPECT_EQ(strip.proposedIndex(), 2);
}

TEST(PillStripDrag, EndOfDragDecisions) {
    struct Case {
        const char* name;
        PillDragDisposition verdict;
        // The owner's answer to the commit: true means it has dealt with the drop. The strip then
        // reports no move of its own.
        bool commit;
        double translation;
        std::vector<std::string> calls;
        PillStripDrag::ResetStyle reset;
    };
    // Each drag is committed to the owner first. A move follows only where the owner answered
    // false to a reorder and the index changed: 110 passes 52 and goes to 1, 300 passes 260 and
    // goes to 3, and 20 stays at 0. Only those moves reset at once; the other endings spring back.
    const Case cases[] = {
        {"reorder elsewhere",
         PillDragDisposition::reorder(),
         false,
         110,
         {"begin 0", "update 0", "commit 0", "move 0→1"},
         PillStripDrag::ResetStyle::immediate},
        {"reorder in place",
         PillDragDisposition::reorder(),
         false,
         20,
         {"begin 0", "update 0", "commit 0"},
         PillStripDrag::ResetStyle::spring},
        {"cross bar",
         PillDragDisposition::crossBar(Uuid::random()),
         true,
         110,
         {"begin 0", "update 0", "commit 0"},
         PillStripDrag::ResetStyle::spring},
        {"detach",
         PillDragDisposition::detach(),
         true,
         110,
         {"begin 0", "update 0", "commit 0"},
         PillStripDrag::ResetStyle::spring},
        {"cancelled",
         PillDragDisposition::cancelled(),
         true,
         110,
         {"begin 0", "update 0", "commit 0"},
         PillStripDrag::ResetStyle::spring},
        // An owner that recorded no drag answers reorder and false: a plain local reorder.
        {"owner without drag",
         PillDragDisposition::reorder(),
         false,
         300,
         {"begin 0", "update 0", "commit 0", "move 0→3"},
         PillStripDrag::ResetStyle::immediate},
    };
    for (const Case& c : cases) {
        FakeOwner owner;
        PillStripDrag strip = fourPillStrip(owner);
        owner.answer = c.verdict;
        owner.commitAnswer = c.commit;
        // One change is enough to start a drag: the first call for a pill reports both the
        // beginning and the first update.
        strip.dragChanged(0, Point{c.translation, 0}, Point{}, owner);
        EXPECT_EQ(strip.dragEnded(0, Point{}, owner), c.reset) << c.name;
        EXPECT_EQ(owner.calls, c.calls) << c.name;
        // However the drag ended, no trace of it may remain, or the next one would start with an
        // old index or verdict.
        EXPECT_FALSE(strip.draggingIndex()) << c.name;
        EXPECT_EQ(strip.disposition(), PillDragDisposition::reorder()) << c.name;
        EXPECT_EQ(strip.frames().size(), 4u) << c.name;  // frames survive the reset
    }
}

TEST(PillStripDrag, FramesMergeAndAreNeverPruned) {
    FakeOwner owner;
    PillStripDrag strip(TabBarPosition::top, 2, TabBarMetrics(28));
    // Index 5 does not exist on this strip of two pills, yet its frame is kept. The second report
    // replaces the frame of pill 0 and adds pill 1, which leaves the three entries 0, 1 and 5.
    strip.framesReported({{0, Rect(0, 0, 90, 22)}, {5, Rect(1, 1, 1, 1)}}, owner);
    strip.framesReported({{0, Rect(0, 0, 120, 22)}, {1, Rect(124, 0, 80, 22)}}, owner);
    EXPECT_EQ(owner.lastFrames.size(), 3u);
    EXPECT_EQ(strip.pillExtent(0), 120);
    EXPECT_EQ(strip.pillExtent(1), 80);
}

TEST(PillDrop, VerdictMargins) {
    const Uuid source = Uuid::random(), other = Uuid::random(), hidden = Uuid::random();
    const Rect sourceBar(100, 500, 400, 28);
    // The flag says whether the bar is on the screen. The third bar has it cleared, so a point
    // inside its frame still counts as outside every bar.
    const std::vector<pilldrop::BarFrame> bars = {
        {source, sourceBar, true}, {other, Rect(100, 400, 400, 28), true}, {hidden, Rect(700, 500, 300, 28), false}};
    struct Case {
        Point p;
        PillDragDisposition expected;
    };
    // The source bar reaches 40 points further on each side, x 60 to 540 and y 460 to 568, with
    // the low edges inside and the high ones outside. Other bars reach only 6 further, so the
    // second one covers y 394 to 434. The wide margin keeps a slightly careless reorder from
    // tearing the tab off.
    const Case cases[] = {
        {{300, 510}, PillDragDisposition::reorder()},
        {{300, 567.9}, PillDragDisposition::reorder()},  // 39.9 above the bar
        {{300, 568}, PillDragDisposition::detach()},     // 40 above: outside the half-open frame
        {{60, 510}, PillDragDisposition::reorder()},     // 40 left
        {{59.9, 510}, PillDragDisposition::detach()},
        {{300, 433.9}, PillDragDisposition::crossBar(other)},  // within the other bar's 6-point margin
        {{300, 460}, PillDragDisposition::reorder()},          // 40 of the source, past the other's margin
        {{300, 470}, PillDragDisposition::reorder()},
        {{300, 300}, PillDragDisposition::detach()},
        {{800, 510}, PillDragDisposition::detach()},  // over a bar that is ordered out
    };
    for (const Case& c : cases)
        EXPECT_EQ(pilldrop::verdict(c.p, source, sourceBar, bars), c.expected) << c.p.x << "," << c.p.y;
    // Another bar within the source bar's margin wins.
    const std::vector<pilldrop::BarFrame> near = {{source, sourceBar, true}, {other, Rect(100, 470, 400, 28), true}};
    // y 490 is inside both the source's range of 460 to 568 and the other bar's of 464 to 504.
    // Were the source asked first, a bar this close could not be reached.
    EXPECT_EQ(pilldrop::verdict({300, 490}, source, sourceBar, near), PillDragDisposition::crossBar(other));
    // Without a bar of its own the drag stays a reorder.
    EXPECT_EQ(pilldrop::verdict({3000, 3000}, source, std::nullopt, bars), PillDragDisposition::reorder());
}

TEST(PillDrop, InsertionIndex) {
    const Rect horizontalBar(200, 600, 400, 28);
    // The pills are in the bar's own coordinates while the pointer is in screen space, so the
    // bar's x of 200 comes off first. The middles lie at 60, 170 and 280: a pointer at 369.9 is
    // 169.9 along the bar and goes before the second pill, and at 370 it goes after it.
    const std::map<int, Rect> pills = {
        {0, Rect(10, 3, 100, 22)}, {1, Rect(120, 3, 100, 22)}, {2, Rect(230, 3, 100, 22)}};
    struct Case {
        double x;
        int expected;
    };
    for (const Case& c : {Case{200, 0}, Case{300, 1}, Case{369.9, 1}, Case{370, 2}, Case{500, 3}})
        EXPECT_EQ(pilldrop::insertionIndex({c.x, 610}, horizontalBar, true, pills, 3), c.expected) << c.x;
    // Without measured pills there are no middles to compare with, so the tab goes to the end,
    // index 3.
    EXPECT_EQ(pilldrop::insertionIndex({300, 610}, horizontalBar, true, {}, 3), 3);
    // A vertical bar measures down from its top edge.
    const Rect verticalBar(0, 200, 28, 400);
    // Screen y grows upwards, so the bar's top edge is at 200 + 400 = 600. The icons' middles lie
    // 21 and 47 below it, which places pointers 15, 30 and 60 down at indexes 0, 1 and 2.
    const std::map<int, Rect> icons = {{0, Rect(3, 10, 22, 22)}, {1, Rect(3, 36, 22, 22)}};
    EXPECT_EQ(pilldrop::insertionIndex({10, 600 - 15}, verticalBar, false, icons, 2), 0);
    EXPECT_EQ(pilldrop::insertionIndex({10, 600 - 30}, verticalBar, false, icons, 2), 1);
    EXPECT_EQ(pilldrop::insertionIndex({10, 600 - 60}, verticalBar, false, icons, 2), 2);
}

TEST(PillDrop, DetachFrameClampsIntoTheVisibleFrame) {
    const std::vector<ScreenRef> screens = {makeScreen(Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875)),
                                            makeScreen(Rect(1440, 0, 1000, 800), Rect(1440, 0, 1000, 800))};
    struct Case {
        const char* name;
        Point p;
        Size size;
        Rect expected;
    };
    // The window hangs from the pointer by the middle of its top edge: (1000, 700) with 800 × 600
    // gives x 1000 - 400 and y 700 - 600. It is then pushed into the visible frame without being
    // resized, so at 1400 the x of 1000 becomes 1440 - 800 = 640. A window too large for the frame
    // is aligned with its left or lower edge.
    const Case cases[] = {
        {"centred and hanging", {1000, 700}, {800, 600}, Rect(600, 100, 800, 600)},
        {"right edge", {1400, 700}, {800, 600}, Rect(640, 100, 800, 600)},
        {"left edge", {100, 700}, {800, 600}, Rect(0, 100, 800, 600)},
        {"bottom edge", {700, 100}, {800, 600}, Rect(300, 0, 800, 600)},
        {"top edge", {700, 899}, {800, 100}, Rect(300, 775, 800, 100)},
        {"taller than the screen", {700, 800}, {800, 1000}, Rect(300, 0, 800, 1000)},
        {"wider than the screen", {700, 800}, {2000, 100}, Rect(0, 700, 2000, 100)},
        {"second screen", {1500, 700}, {400, 300}, Rect(1440, 400, 400, 300)},
    };
    // The second screen is passed as the main one throughout, so the results on the first screen
    // show that the pointer's position chose the screen and not the fallback.
    for (const Case& c : cases)
        EXPECT_EQ(pilldrop::detachFrame(c.p, c.size, screens, screens[1]), c.expected) << c.name;
    // Under no screen: the main screen clamps; without any screen nothing does.
    EXPECT_EQ(pilldrop::detachFrame({5000, 5000}, {400, 300}, screens, screens[1]), Rect(2040, 500, 400, 300));
    // The unclamped place: 5000 - 200 and 5000 - 300.
    EXPECT_EQ(pilldrop::detachFrame({5000, 5000}, {400, 300}, {}, nullptr), Rect(4800, 4700, 400, 300));
    // The accessibility frame written for the first case.
    EXPECT_EQ(ScreenSpace::of(screens)
                  .toAccessibility(ScreenRect(pilldrop::detachFrame({1000, 700}, {800, 600}, screens, nullptr)))
                  .rect,
              Rect(600, 200, 800, 600));
}

TEST(PillDrop, PointerTestTakesTheTopEdgeNotTheBottom) {
    const Rect r(0, 0, 100, 100);
    // With y growing upwards, the top edge is y 100 and counts as inside while y 0 does not. This
    // is the opposite of the bar margins in the verdict test, where the lower edge is in and the
    // upper one out, so the two tests cannot replace each other.
    EXPECT_TRUE(pilldrop::pointerInRect({0, 100}, r));
    EXPECT_FALSE(pilldrop::pointerInRect({0, 0}, r));
    EXPECT_FALSE(pilldrop::pointerInRect({100, 50}, r));
}

}  // namespace
}  // namespace qv
