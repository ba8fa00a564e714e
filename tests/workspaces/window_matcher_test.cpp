/*
 * Checks how saved window records are paired with live windows. Pairing goes from the strongest
 * evidence to the weakest: identifier, title, normalised title, and finally plain order for what
 * is left. A key pairs only when it is unambiguous, and the sequence of the expected pairs shows
 * which stage made them. The title normalisation is tested separately on its own table.
 */
#include <gtest/gtest.h>

#include "workspaces/window_matcher.h"

namespace qv::workspaces::window_matcher {
namespace {

using Opt = std::optional<std::string>;

TabMatchableMember rec(Opt id, Opt title) { return {std::move(id), std::move(title)}; }
LiveWindow win(Opt id, Opt title) {
    // The counter gives each window its own element, so two windows with the same identifier and
    // title remain different windows.
    static uint64_t next = 1;
    return {AXElement{next++}, std::move(id), std::move(title)};
}

TEST(WindowMatcherTest, NormalisedTitles) {
    // Trims the ends, drops the last part after a spaced dash, and lowercases. Only the last part
    // goes, so "A — B — C" keeps "a — b", and "Read-me" stays whole because its hyphen has no
    // spaces. "Doc  — App" keeps one trailing space: the separator takes just one, and trimming is
    // not repeated after the cut.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A — B — C", "a — b"},
        {"x - y — z", "x - y"},
        {"Read-me", "read-me"},
        {"  Notes  ", "notes"},
        {"Doc  — App", "doc "},
        {"Report — Editor", "report"},
        {"report - Viewer", "report"},
        {"\u00A0\tÇA VA — Éditeur\n", "ça va"},
        {"   ", ""},
        {"ΣΟΦΊΑ", "σοφία"},  // the default mapping, whatever the locale
        {"TITLE \u0130", "title i\u0307"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalizedWindowTitle(in), out) << in;
}

struct MatchCase {
    const char* name;
    std::vector<TabMatchableMember> records;
    std::vector<LiveWindow> windows;
    // Each pair is {record index, window index}, listed in the order in which the pairs are found.
    std::vector<Pair> pairs;
    // Indices of records left without a window. Windows left over are not reported.
    std::vector<size_t> unmatched;
};

TEST(WindowMatcherTest, StagesPairUniqueKeysThenOrder) {
    // In identifierOnTwoWindowsPairsNothingInStageOne, "dup" is on both windows and pairs nothing.
    // Title "T" then joins record 1 to window 1, and order joins record 0 to window 0, hence {1,
    // 1} before {0, 0}. In normalisedDuplicatesAreNotPaired both records become "report", so order
    // decides. In canonicalEquivalence, comparing bytes would miss the two spellings of é and
    // order would give {0, 0}, {1, 1}.
    const std::vector<MatchCase> cases = {
        {"noWindows", {rec("a", "A"), rec({}, {})}, {}, {}, {0, 1}},
        {"noRecords", {}, {win("a", "A")}, {}, {}},
        {"moreWindowsThanRecords", {rec({}, "X")}, {win({}, "Y"), win({}, "X"), win({}, "Z")}, {{0, 1}}, {}},
        {"identifierBeatsTitle",
         {rec("id2", "One"), rec("id1", "Two")},
         {win("id1", "One"), win("id2", "Two")},
         {{0, 1}, {1, 0}},
         {}},
        {"duplicateRecordIdentifiersFallToTitles",
         {rec("same", "Left"), rec("same", "Right")},
         {win("same", "Right"), win("other", "Left")},
         {{0, 1}, {1, 0}},
         {}},
        {"identifierOnTwoWindowsPairsNothingInStageOne",
         {rec("dup", {}), rec({}, "T")},
         {win("dup", {}), win("dup", "T")},
         {{1, 1}, {0, 0}},
         {}},
        {"titleThenOrder", {rec({}, "A"), rec({}, "B")}, {win({}, "B"), win({}, "C")}, {{1, 0}, {0, 1}}, {}},
        {"normalisedDuplicatesAreNotPaired",
         {rec({}, "Report — Editor"), rec({}, "report - Viewer")},
         {win({}, "Report"), win({}, "Other")},
         {{0, 0}, {1, 1}},
         {}},
        {"normalisedStage",
         {rec({}, "Other"), rec({}, "Budget")},
         {win({}, "x"), win({}, "Budget — Editor")},
         {{1, 1}, {0, 0}},
         {}},
        {"emptyKeysNeverMatch", {rec("", ""), rec({}, "Z")}, {win("", ""), win({}, "Z")}, {{1, 1}, {0, 0}}, {}},
        {"untitledWindowIsNoTitleCandidate",
         {rec({}, "A"), rec({}, "B")},
         {win({}, {}), win({}, "B")},
         {{1, 1}, {0, 0}},
         {}},
        {"canonicalEquivalence",
         {rec({}, "Caf\u00E9"), rec({}, "Tea")},
         {win({}, "Tea2"), win({}, "Cafe\u0301")},
         {{0, 1}, {1, 0}},
         {}},
        {"whiteSpaceOnlyTitlesMatchAfterNormalising",
         {rec({}, "  "), rec({}, "B")},
         {win({}, "B"), win({}, "\t")},
         {{1, 0}, {0, 1}},
         {}},
        {"leftoverRecordsUnmatched", {rec({}, "A"), rec({}, "B"), rec({}, "C")}, {win({}, "C")}, {{2, 0}}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MatchResult r = matchRecordsToWindows(c.records, c.windows);
        // The vectors are compared in sequence, so a right pairing made in the wrong stage can
        // fail too.
        EXPECT_EQ(r.pairs, c.pairs);
        EXPECT_EQ(r.unmatched, c.unmatched);
    }
}

}  // namespace
}  // namespace qv::workspaces::window_matcher
