/*
 * Checks how a finished throw is planned: planThrowCommit gives either a shortcut action to run or
 * a frame to set. The table pairs a throw result with the visible frame it lands on and the gaps,
 * and one loop compares both halves of the plan. A zone becomes an action on the window's own
 * display or when the window's frame is unknown; on another display it becomes a gapped frame
 * there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "windows/throw_commit.h"

namespace qv {
namespace {

// Two calls with one identity give distinct records, which lets a case tell comparing identities
// from comparing pointers.
ScreenRef throwDisplay(uint64_t identity) {
    auto s = std::make_shared<Screen>();
    s->identity = identity;
    return s;
}

WindowGaps throwGaps(double inner, double outer, bool enabled = true) { return WindowGaps{enabled, inner, outer}; }

TEST(ThrowCommit, PlansTheActionOrTheFrameWithTheTilesGaps) {
    const ScreenRef main = throwDisplay(1), side = throwDisplay(2), mainAgain = throwDisplay(1);
    const Rect mainVisible(0, 25, 1440, 875), sideVisible(1440, 0, 1920, 1080);
    // An edge on the visible frame takes the outer gap, another edge half the inner one: a left
    // half of 960 x 1080 on the side display becomes 960 - 20 - 5 = 935 by 1080 - 40 = 1040. With
    // the outer gap held at 436.5 the height left is 875 - 873 = 2, so a floor of 100 applies.
    struct Case {
        const char* name;
        ThrowResult result;
        std::optional<Rect> landing;
        WindowGaps gaps;
        std::optional<ShortcutAction> action;
        std::optional<Rect> frame;
    } cases[] = {
        {"a zone on the window's own display runs as the action", ZoneThrow{ShortcutAction::tileLeft, main, main},
         mainVisible, throwGaps(10, 20), ShortcutAction::tileLeft, std::nullopt},
        {"a zone on the same display under another record runs as the action",
         ZoneThrow{ShortcutAction::tileLeft, main, mainAgain}, mainVisible, throwGaps(10, 20), ShortcutAction::tileLeft,
         std::nullopt},
        {"a zone for a window of unknown frame runs as the action", ZoneThrow{ShortcutAction::tileLeft, side, nullptr},
         sideVisible, throwGaps(10, 20), ShortcutAction::tileLeft, std::nullopt},
        {"a zone on another display is the zone's frame there, gapped", ZoneThrow{ShortcutAction::tileLeft, side, main},
         sideVisible, throwGaps(10, 20), std::nullopt, Rect(1460, 20, 935, 1040)},
        {"a frame on another display is gapped on it", DisplayThrow{Rect(1440, 0, 960, 540)}, sideVisible,
         throwGaps(10, 20), std::nullopt, Rect(1460, 20, 935, 515)},
        {"gaps switched off leave the frame", DisplayThrow{Rect(1440, 0, 960, 540)}, sideVisible,
         throwGaps(10, 20, false), std::nullopt, Rect(1440, 0, 960, 540)},
        {"a display not known leaves the frame", DisplayThrow{Rect(1440, 0, 960, 540)}, std::nullopt, throwGaps(10, 20),
         std::nullopt, Rect(1440, 0, 960, 540)},
        {"a direct frame is given as it stands", DirectFrameThrow{Rect(100, 125, 700, 500)}, mainVisible,
         throwGaps(10, 20), std::nullopt, Rect(100, 125, 700, 500)},
        // The gaps are held below half the shorter side (436.5 of 875), as tiles hold them: unheld, the inner
        // gap of 1000 would leave the half 220 wide, the outer gap of 600 would start the frame at 600.
        {"an inner gap too large for the display is held as tiles hold it", DisplayThrow{Rect(0, 25, 720, 875)},
         mainVisible, throwGaps(1000, 0), std::nullopt, Rect(0, 25, 501.75, 875)},
        {"an outer gap too large for the display is held as tiles hold it", DisplayThrow{mainVisible}, mainVisible,
         throwGaps(0, 600), std::nullopt, Rect(436.5, 461.5, 567, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ThrowCommitPlan plan = planThrowCommit({c.result, c.landing, c.gaps, AlmostMaximizeFractions{}});
        // Both fields are compared in each case, so a plan that fills the wrong one besides the
        // right one fails.
        EXPECT_EQ(plan.action, c.action);
        EXPECT_EQ(plan.frame, c.frame);
    }
}

}  // namespace
}  // namespace qv
