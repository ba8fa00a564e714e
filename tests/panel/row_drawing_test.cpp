#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qv::panel
