/*
 * Pins the exact toast title and body that restoreReportToastText makes from hand-filled reports.
 * No desktop or workspace manager runs: each test sets report fields, partly through shortfall(),
 * and compares whole strings, so wording, plurals, line breaks and the order of the parts all
 * count. A second test covers workspace names that look like format placeholders.
 */
#include <gtest/gtest.h>

#include "workspaces/restore_report.h"

namespace qv::workspaces {
namespace {

// Takes the restored count before the expected one, as the text reads, while WindowShortfall is
// filled expected first. The braces evaluate left to right, so "id." + name is built before name
// is moved from.
WindowShortfall shortfall(std::string name, long long restored, long long expected, ShortfallReason reason) {
    return {"id." + name, std::move(name), expected, restored, reason};
}

TEST(RestoreReportTest, ToastTexts) {
    RestoreReport six;
    six.workspaceName = "Work";
    // Six entries are more than the body lists: four get a line and the other two become "+2
    // more".
    for (int i = 0; i < 6; ++i)
        six.shortfalls.push_back(shortfall("App" + std::to_string(i), 0, 1, ShortfallReason::timedOut));
    six.shortfalls[1].reason = ShortfallReason::onAnotherSpace;
    six.shortfalls[2].reason = ShortfallReason::notInstalled;
    // The plural follows the expected count, not the restored one: 1 of 3 gives "windows", 0 of 1
    // gives "window".
    six.shortfalls[0].restoredCount = 1;
    six.shortfalls[0].expectedCount = 3;

    RestoreReport skipped;
    skipped.workspaceName = "Desk";
    skipped.requestedWorkspaceName = "Desk";
    // Counts run from 1 to 5, so S0 covers the singular. S4 falls past the fourth line and is
    // counted as "+1 more".
    for (int i = 0; i < 5; ++i) skipped.skippedDueToMissingDisplay.push_back({"b", "S" + std::to_string(i), i + 1});

    RestoreReport compressed;
    compressed.workspaceName = "Lap";
    // A requested name that differs from the restored one selects the "instead of" title; equal
    // names, as in skipped, do not.
    compressed.requestedWorkspaceName = "Desk";
    compressed.compressedToPrimary = true;
    RestoreReport compressedWithShortfall = compressed;
    compressedWithShortfall.shortfalls = {shortfall("Mail", 1, 2, ShortfallReason::timedOut)};

    const std::vector<std::pair<RestoreReport, ToastText>> cases = {
        {six,
         {"\"Work\" partially restored",
          "\u2022 App0: 1 of 3 windows (timed out)\n\u2022 App1: 0 of 1 window (in another Space)\n"
          "\u2022 App2: 0 of 1 window (app not installed)\n\u2022 App3: 0 of 1 window (timed out)\n\u2022 +2 more\n"
          "Other windows were restored successfully."}},
        {skipped,
         {"\"Desk\" partially restored",
          "Skipped (display not connected):\n\u2022 S0: 1 window skipped\n\u2022 S1: 2 windows skipped\n"
          "\u2022 S2: 3 windows skipped\n\u2022 S3: 4 windows skipped\n\u2022 +1 more\nOther windows were restored "
          "successfully."}},
        {compressed,
         {"Restored \"Lap\" (instead of \"Desk\")",
          // Only gathered onto the primary display: nothing is listed, so no "other" windows and no tip.
          "Some windows couldn't be restored."}},
        {compressedWithShortfall,
         {"Restored \"Lap\" (instead of \"Desk\")",
          "\u2022 Mail: 1 of 2 windows (timed out)\nOther windows were restored successfully.\n"
          "Tip: switch this workspace to Partial Restore for missing displays."}},
    };
    for (const auto& [report, text] : cases) {
        SCOPED_TRACE(report.workspaceName);
        EXPECT_EQ(restoreReportToastText(report), text);
    }
    // An empty report has nothing to tell, whereas the compressed flag is enough without a single
    // listed window.
    EXPECT_FALSE(RestoreReport{}.hasSomethingToTell());
    EXPECT_TRUE(compressed.hasSomethingToTell());
}

TEST(RestoreReportTest, NamesArePlacedOnceEvenWhenTheyHoldPlaceholders) {
    RestoreReport r;
    // Filling the placeholders one after another would put "Other" into the second %@ of this name
    // instead of its own place.
    r.workspaceName = "%@ and %@";
    r.requestedWorkspaceName = "Other";
    r.compressedToPrimary = true;
    EXPECT_EQ(restoreReportToastText(r).title, "Restored \"%@ and %@\" (instead of \"Other\")");
}

}  // namespace
}  // namespace qv::workspaces
