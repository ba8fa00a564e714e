#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "panel/row_drawing.h"

namespace qv::panel {
namespace {

// What of a 31-point row's 13-point label is left once a scroll edge cuts the row.
struct CutRow {
    const char* name;
    double bottom;  // the scroll edge; the row spans 100–131
    bool wraps;
    bool labelStays;
};

class ClipVertically : public ::testing::TestWithParam<CutRow> {};

TEST_P(ClipVertically, ALabelStaysWhileItsLineShowsWhole) {
    const CutRow& cut = GetParam();
    DisplayList list;
    list.push_back(fillCommand(Rect(0, 100, 284, 31), 8, Color::rgba(0.5, 0.5, 0.5)));
    DrawCommand label = textCommand(Rect(12, 100, 200, 31), "Display", 13, 400, Color::rgba(0, 0, 0));
    label.wraps = cut.wraps;
    list.push_back(label);

    clipVertically(list, 0, 0, cut.bottom);

    ASSERT_GE(list.size(), 1u);
    EXPECT_DOUBLE_EQ(list[0].rect.maxY(), std::min(131.0, cut.bottom)) << "the row's fill ends at the edge";
    const bool stays = list.size() == 2;
    ASSERT_EQ(stays, cut.labelStays);
    if (stays) {
        // It is drawn where it was: in the middle of the row, and within the band kept.
        EXPECT_DOUBLE_EQ(list[1].rect.midY(), 115.5);
        EXPECT_LE(list[1].rect.maxY(), cut.bottom + 0.5);
        EXPECT_EQ(list[1].text, "Display");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ClipVertically,
                         ::testing::Values(CutRow{"Whole", 140, false, true},
                                           CutRow{"CutBySixPoints", 125, false, true},
                                           CutRow{"CutIntoTheLine", 118, false, false},
                                           CutRow{"WrappedTextCutBySix", 125, true, false}),
                         [](const ::testing::TestParamInfo<CutRow>& info) { return std::string(info.param.name); });

// A chooser's 28-point row (the application's icon, its name on one line, the ⊕ that adds it) under a scroll
// edge at every half point across it, from below and from above: the ⊕ and the icon show only with the name.
TEST(ClipVerticallyRow, AButtonAndAnIconShowOnlyWithTheNameOfTheirRow) {
    int whole = 0, none = 0;
    for (const bool edgeAbove : {false, true})
        for (double edge = 100; edge <= 128; edge += 0.5) {
            SCOPED_TRACE((edgeAbove ? "top edge at " : "bottom edge at ") + std::to_string(edge));
            DisplayList list;
            DrawCommand icon;
            icon.kind = DrawCommand::Kind::image;
            icon.rect = Rect(6, 104, 20, 20);
            icon.text = "/icons/calculator.png";
            list.push_back(icon);
            list.push_back(textCommand(Rect(34, 100, 200, 28), "Calculator", 12.5, 400, Color::rgba(0, 0, 0)));
            list.push_back(symbolCommand(Rect(264, 107, 14, 14), "plus.circle", 12, Color::rgba(0.5, 0.5, 0.5)));

            clipVertically(list, 0, edgeAbove ? edge : 0, edgeAbove ? 1000 : edge);

            bool name = false, button = false, picture = false;
            for (const DrawCommand& c : list) {
                name = name || c.kind == DrawCommand::Kind::text;
                button = button || c.kind == DrawCommand::Kind::symbol;
                picture = picture || c.kind == DrawCommand::Kind::image;
            }
            EXPECT_TRUE(name || !button) << "the button shows without its name";
            EXPECT_TRUE(name || !picture) << "the icon shows without its name";
            whole += name && button && picture;
            none += !name && !button && !picture;
        }
    EXPECT_GT(whole, 0) << "the row never shows";
    EXPECT_GT(none, 0) << "the row never goes";
}

// A settings row of 28 points under the pointer (its highlight, the disc and symbol of its icon, its name, its
// switch's track and knob) under a scroll edge at every half point across it, from below and from above: the
// disc and the switch show only with the name (cut short they would be squashed, and alone say nothing), and
// the highlight ends at the edge.
TEST(ClipVerticallyRow, AnIconsDiscAndASwitchShowOnlyWithTheNameOfTheirRow) {
    const Rect highlight(0, 100, 284, 28);
    int whole = 0, bare = 0;
    for (const bool edgeAbove : {false, true})
        for (double edge = 100.5; edge < 128; edge += 0.5) {
            SCOPED_TRACE((edgeAbove ? "top edge at " : "bottom edge at ") + std::to_string(edge));
            DisplayList list;
            list.push_back(fillCommand(highlight, 14, Color::rgba(0.5, 0.5, 0.5)));
            list.push_back(fillCommand(Rect(10, 104, 20, 20), 10, Color::rgba(0.9, 0.9, 0.9)));
            list.push_back(symbolCommand(Rect(13, 107, 14, 14), "gearshape", 11, Color::rgba(0.2, 0.2, 0.2)));
            list.push_back(
                textCommand(Rect(34, 100, 190, 28), "Snap to Screen Edges", 12.5, 400, Color::rgba(0, 0, 0)));
            list.push_back(fillCommand(Rect(250, 106.5, 26, 15), 7.5, Color::rgba(0, 0.5, 1)));
            list.push_back(fillCommand(Rect(262, 107.5, 13, 13), 6.5, Color::rgba(1, 1, 1)));

            const double top = edgeAbove ? edge : 0, bottom = edgeAbove ? 1000 : edge;
            clipVertically(list, 0, top, bottom);

            ASSERT_FALSE(list.empty());
            EXPECT_EQ(list[0].rect.width(), highlight.width()) << "the highlight goes";
            EXPECT_DOUBLE_EQ(list[0].rect.minY(), std::max(highlight.minY(), top));
            EXPECT_DOUBLE_EQ(list[0].rect.maxY(), std::min(highlight.maxY(), bottom));
            const bool name =
                std::ranges::any_of(list, [](const DrawCommand& c) { return c.kind == DrawCommand::Kind::text; });
            EXPECT_TRUE(name || list.size() == 1) << "a shape or the symbol shows without the name";
            whole += list.size() == 6;
            bare += list.size() == 1;
        }
    EXPECT_GT(whole, 0) << "the row never shows whole";
    EXPECT_GT(bare, 0) << "the row never goes";
}

}  // namespace
}  // namespace qv::panel
