/*
 * Builds the title and body of the toast that reports a finished restore. The title depends on
 * whether the restored workspace is the one that was asked for. The body is gathered as separate
 * lines, either one general sentence or capped bullet lists with closing sentences, and joined at
 * the end. Wording is looked up by key with an English default, and the result depends only on the
 * report and that lookup.
 */
#include "workspaces/restore_report.h"

#include "settings/localization.h"

namespace qv::workspaces {

namespace {

constexpr size_t kListedEntries = 4;
const char* const kBullet = "\u2022 ";

// Fills "%@" placeholders with texts, in order.
std::string withTexts(std::string format, const std::vector<std::string>& texts) {
    // The search resumes behind each inserted text, so a workspace name that itself contains "%@"
    // is not filled again. In `Restored "%@" (instead of "%@")` the first placeholder is at 10; a
    // one-letter name moves `from` to 11.
    size_t from = 0;
    for (const auto& t : texts) {
        const size_t at = format.find("%@", from);
        // Surplus texts are dropped; surplus placeholders would stay in the result as they are.
        if (at == std::string::npos) break;
        format.replace(at, 2, t);
        from = at + t.size();
    }
    return format;
}

std::string reasonText(ShortfallReason reason) {
    switch (reason) {
        case ShortfallReason::notInstalled: return localized("toast.reason.notInstalled", " (app not installed)");
        case ShortfallReason::onAnotherSpace: return localized("toast.reason.onAnotherSpace", " (in another Space)");
        case ShortfallReason::timedOut: return localized("toast.reason.timedOut", " (timed out)");
    }
    // Each enumerator returns above, so only a value outside them gets here and adds no reason.
    return {};
}

std::string moreLine(size_t more) {
    return kBullet + formatIntegers(localized("toast.moreCount", "+%lld more"), {static_cast<long long>(more)});
}

}  // namespace

ToastText restoreReportToastText(const RestoreReport& report) {
    ToastText text;
    // A requested name equal to the restored one counts as no substitution and gets the "partially
    // restored" title.
    if (report.requestedWorkspaceName && *report.requestedWorkspaceName != report.workspaceName)
        text.title = withTexts(localized("toast.restoredInstead", "Restored \"%@\" (instead of \"%@\")"),
                               {report.workspaceName, *report.requestedWorkspaceName});
    else
        text.title =
            withTexts(localized("toast.partiallyRestored", "\"%@\" partially restored"), {report.workspaceName});

    std::vector<std::string> lines;
    if (report.shortfalls.empty() && report.skippedDueToMissingDisplay.empty()) {
        // Nothing is listed, so no "other" windows can follow a list: one line, without the tip.
        lines.push_back(localized("toast.someWindowsFailed", "Some windows couldn't be restored."));
    } else {
        // With six shortfalls this gives four bullets, and the line after the loop reads "+2
        // more".
        for (size_t i = 0; i < report.shortfalls.size() && i < kListedEntries; ++i) {
            const auto& s = report.shortfalls[i];
            // The expected count selects the singular or plural wording, while the numbers are
            // filled in as restored, then expected: "0 of 1 window", "1 of 3 windows".
            lines.push_back(kBullet + s.displayName + ": " +
                            formatIntegers(localizedCount("toast.windowsCount", s.expectedCount, "%lld of %lld window",
                                                          "%lld of %lld windows"),
                                           {s.restoredCount, s.expectedCount}) +
                            reasonText(s.reason));
        }
        if (report.shortfalls.size() > kListedEntries)
            lines.push_back(moreLine(report.shortfalls.size() - kListedEntries));
        // The cap applies to this list on its own. The longest body has 13 lines: five for
        // shortfalls, six for skipped records with their header, the closing sentence and the tip.
        if (!report.skippedDueToMissingDisplay.empty()) {
            lines.push_back(localized("toast.skippedHeader", "Skipped (display not connected):"));
            const auto& skipped = report.skippedDueToMissingDisplay;
            for (size_t i = 0; i < skipped.size() && i < kListedEntries; ++i)
                lines.push_back(kBullet + skipped[i].displayName + ": " +
                                formatIntegers(localizedCount("toast.windowsSkipped", skipped[i].count,
                                                              "%lld window skipped", "%lld windows skipped"),
                                               {skipped[i].count}));
            if (skipped.size() > kListedEntries) lines.push_back(moreLine(skipped.size() - kListedEntries));
        }
        lines.push_back(localized("toast.othersRestored", "Other windows were restored successfully."));
        if (report.compressedToPrimary)
            lines.push_back(
                localized("toast.partialTip", "Tip: switch this workspace to Partial Restore for missing displays."));
    }
    // The break goes before each line but the first, so the body has no trailing newline.
    for (size_t i = 0; i < lines.size(); ++i) text.body += (i ? "\n" : "") + lines[i];
    return text;
}

}  // namespace qv::workspaces
