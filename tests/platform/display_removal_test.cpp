// Where the windows of a display that went away are put, without a server: which windows belong to the
// display that went, and where on the primary display each lands.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/shared/display_removal.h"

namespace qv {
namespace {

// A primary display with a band along its top, a second one beside it that goes, and a third that stays.
const DisplayPlace kPrimary{1, Rect(0, 0, 1280, 1024), Rect(0, 30, 1280, 994)};
const DisplayPlace kGoing{2, Rect(1280, 0, 1280, 1024), Rect(1280, 0, 1280, 1024)};
const DisplayPlace kStaying{3, Rect(2560, 0, 1920, 1080), Rect(2560, 0, 1920, 1080)};

TEST(DisplayRemoval, TheWindowsOfADisplayThatWentLandWhollyOnThePrimaryOne) {
    const struct {
        const char* what;
        Rect frame;
        std::optional<Rect> after;  // none: it stays where it is
    } cases[] = {
        {"inside the display that went: the same place on the primary one, below its band", Rect(1500, 200, 600, 300),
         Rect(220, 230, 600, 300)},
        {"mostly on it, its corner on the primary one: at the primary one's left edge", Rect(1180, 500, 600, 300),
         Rect(0, 530, 600, 300)},
        {"reaching past the primary one's bottom: lifted to its bottom edge", Rect(1300, 900, 400, 120),
         Rect(20, 904, 400, 120)},
        {"larger than the primary one's visible part: as large as that part", Rect(1280, 0, 1280, 1024),
         Rect(0, 30, 1280, 994)},
        {"half on the primary one, half on the one that went: the first listed keeps it", Rect(980, 100, 600, 200),
         std::nullopt},
        {"mostly on a display that stays", Rect(2400, 100, 600, 200), std::nullopt},
        {"on the primary one", Rect(100, 100, 300, 200), std::nullopt},
        {"on no display", Rect(5000, 100, 300, 200), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto moved = framesForDisplaysGone({kPrimary, kGoing, kStaying}, {kPrimary, kStaying}, {{7u, c.frame}});
        if (!c.after) {
            EXPECT_TRUE(moved.empty());
            continue;
        }
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved.front().first, 7u);
        EXPECT_EQ(moved.front().second, *c.after);
    }
}

TEST(DisplayRemoval, NothingMovesWhenEveryDisplayStaysOrNoneIsLeft) {
    const std::vector<std::pair<uint32_t, Rect>> windows = {{1u, Rect(1500, 200, 600, 300)},
                                                            {2u, Rect(100, 100, 300, 200)}};
    // The same displays, one of them moved: no display went away.
    DisplayPlace moved = kGoing;
    moved.frame = moved.frame.offsetBy(0, 56);
    EXPECT_TRUE(framesForDisplaysGone({kPrimary, kGoing}, {kPrimary, moved}, windows).empty());
    EXPECT_TRUE(framesForDisplaysGone({kPrimary, kGoing}, {}, windows).empty());
}

}  // namespace
}  // namespace qv
