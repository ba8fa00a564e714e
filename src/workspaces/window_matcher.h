#pragma once
// Pairs stored window descriptions with live windows of one application by text alone: a unique
// accessibility identifier, then a unique exact title, then a unique normalised title, and whatever is
// left by order. Keys are compared under Unicode canonical equivalence; an absent and an empty key are
// alike and never match. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accessibility.h"

namespace qv::workspaces::window_matcher {

// One stored tab-group member as the matcher sees it.
struct TabMatchableMember {
    std::optional<std::string> axIdentifier;
    std::optional<std::string> windowTitle;
};

struct LiveWindow {
    AXElement element;
    std::optional<std::string> identifier;  // "AXIdentifier", absent rather than empty
    std::optional<std::string> title;       // "AXTitle", absent rather than empty
};

struct Pair {
    size_t recordIndex = 0;
    size_t liveIndex = 0;
    bool operator==(const Pair&) const = default;
};

struct MatchResult {
    std::vector<Pair> pairs;        // in the order made
    std::vector<size_t> unmatched;  // ascending record indices
};

// Trimmed, cut before the last " — " (else the last " - "), lower-cased.
std::string normalizedWindowTitle(std::string_view title);

// The two keys of one record.
struct RecordKeys {
    const std::optional<std::string>* axIdentifier = nullptr;
    const std::optional<std::string>* windowTitle = nullptr;
};
MatchResult matchKeysToWindows(const std::vector<RecordKeys>& records, const std::vector<LiveWindow>& windows);

// Any record type with `axIdentifier` and `windowTitle` (workspace window records, tab members).
template <typename Record>
MatchResult matchRecordsToWindows(const std::vector<Record>& records, const std::vector<LiveWindow>& windows) {
    std::vector<RecordKeys> keys;
    keys.reserve(records.size());
    for (const Record& r : records) keys.push_back({&r.axIdentifier, &r.windowTitle});
    return matchKeysToWindows(keys, windows);
}

}  // namespace qv::workspaces::window_matcher
