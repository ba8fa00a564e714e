/*
 * Pairs saved window records with live windows in stages, from the strictest key to none:
 * identifier, full title, shortened title, then plain order. The keyed stages accept only keys
 * that are unique on both sides, and each stage sees just what earlier ones left over. Two shared
 * lists of flags record what is still free, so a record or window is used at most once.
 */
#include "workspaces/window_matcher.h"

#include <algorithm>
#include <unordered_map>

#include "workspaces/text_compare.h"

namespace qv::workspaces::window_matcher {

std::string normalizedWindowTitle(std::string_view title) {
    std::string t = text::trimmed(title);
    static constexpr std::string_view kEmDash = " \u2014 ";
    static constexpr std::string_view kHyphen = " - ";
    // Only the last part is cut, and an em dash takes precedence over a hyphen: "Notes - Draft —
    // Editor" becomes "notes - draft", and "A - B - Editor" becomes "a - b".
    if (const size_t at = t.rfind(kEmDash); at != std::string::npos) {
        t.resize(at);
    } else if (const size_t at2 = t.rfind(kHyphen); at2 != std::string::npos) {
        t.resize(at2);
    }
    return text::lowercased(t);
}

namespace {

using Key = std::optional<std::string>;

// One stage: pairs each remaining record whose key is unique among the records and among the windows
// taking part with the window carrying that key.
void uniqueKeyStage(const std::vector<Key>& recordKeys, const std::vector<Key>& windowKeys,
                    std::vector<bool>& recordLeft, std::vector<bool>& windowLeft, std::vector<Pair>& pairs) {
    // The maps hold views into the key vectors, which must therefore stay unchanged while this
    // stage runs.
    std::unordered_map<std::string_view, size_t> recordCount, windowCount;
    std::unordered_map<std::string_view, size_t> windowByKey;
    for (size_t i = 0; i < recordKeys.size(); ++i)
        if (recordLeft[i] && recordKeys[i]) ++recordCount[*recordKeys[i]];
    for (size_t j = 0; j < windowKeys.size(); ++j)
        if (windowLeft[j] && windowKeys[j]) {
            ++windowCount[*windowKeys[j]];
            // A repeated key overwrites the index, which does no harm because the index is read
            // only for a count of one.
            windowByKey[*windowKeys[j]] = j;
        }
    for (size_t i = 0; i < recordKeys.size(); ++i) {
        if (!recordLeft[i] || !recordKeys[i]) continue;
        const std::string_view key = *recordKeys[i];
        // Ambiguous keys are left for later stages: with two records titled "Untitled", neither is
        // paired here, even if just one window has that title.
        if (recordCount[key] != 1) continue;
        const auto w = windowCount.find(key);
        if (w == windowCount.end() || w->second != 1) continue;
        const size_t j = windowByKey[key];
        if (!windowLeft[j]) continue;
        pairs.push_back({i, j});
        recordLeft[i] = false;
        windowLeft[j] = false;
    }
}

// Present (not absent, not empty) keys in canonical form, through `transform`.
template <typename F>
Key presentKey(const std::optional<std::string>* value, F transform) {
    // A null pointer, an absent value and an empty string all mean no key, so windows without an
    // identifier never match each other on that.
    if (!value || !*value || (*value)->empty()) return std::nullopt;
    return transform(**value);
}

}  // namespace

MatchResult matchKeysToWindows(const std::vector<RecordKeys>& records, const std::vector<LiveWindow>& windows) {
    MatchResult result;
    std::vector<bool> recordLeft(records.size(), true), windowLeft(windows.size(), true);
    const auto canonical = [](const std::string& s) { return text::canonical(s); };
    const auto normalized = [](const std::string& s) { return text::canonical(normalizedWindowTitle(s)); };

    std::vector<Key> recordKeys(records.size()), windowKeys(windows.size());
    // Both key vectors are refilled for each stage, while the flags and pairs carry over. The
    // order of the calls below is thus the order of preference.
    const auto runStage = [&](auto recordField, auto windowField, auto transform) {
        for (size_t i = 0; i < records.size(); ++i) recordKeys[i] = presentKey(recordField(records[i]), transform);
        for (size_t j = 0; j < windows.size(); ++j) windowKeys[j] = presentKey(windowField(windows[j]), transform);
        uniqueKeyStage(recordKeys, windowKeys, recordLeft, windowLeft, result.pairs);
    };
    runStage([](const RecordKeys& r) { return r.axIdentifier; }, [](const LiveWindow& w) { return &w.identifier; },
             canonical);
    runStage([](const RecordKeys& r) { return r.windowTitle; }, [](const LiveWindow& w) { return &w.title; },
             canonical);
    // This catches titles whose last part changed: "Report - Editor" and "Report - Viewer" both
    // give "report".
    runStage([](const RecordKeys& r) { return r.windowTitle; }, [](const LiveWindow& w) { return &w.title; },
             normalized);

    // What is left is paired in order. The window index only moves forward, as windows passed over
    // are already taken. With three records and two windows left, the third record is unmatched.
    size_t j = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (!recordLeft[i]) continue;
        while (j < windows.size() && !windowLeft[j]) ++j;
        if (j == windows.size()) {
            result.unmatched.push_back(i);
            continue;
        }
        // Pairs stand in the order the stages found them, so their record indices need not ascend;
        // those in `unmatched` do.
        result.pairs.push_back({i, j});
        recordLeft[i] = false;
        windowLeft[j] = false;
    }
    return result;
}

}  // namespace qv::workspaces::window_matcher
