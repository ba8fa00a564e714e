#include <gtest/gtest.h>

#include <string>

#include "panel/kit_drawing.h"

namespace qv::panel {
namespace {

// What of a 31-point row's 13-point label is left once a scroll edge cuts the row.
struct CutRow {
    const char* name;
    double bottom;       // the scroll edge; the row spans 100–131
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

}  // namespace
}  // namespace qv::panel
