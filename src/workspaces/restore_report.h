#pragma once
// What a finished restore fell short of, and the toast's title and body that tell the user.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::workspaces {

enum class ShortfallReason { notInstalled, onAnotherSpace, timedOut };

struct WindowShortfall {
    std::string bundleID;
    std::string displayName;
    long long expectedCount = 0;
    long long restoredCount = 0;
    ShortfallReason reason = ShortfallReason::timedOut;
    bool operator==(const WindowShortfall&) const = default;
};

struct SkippedRecord {
    std::string bundleID;
    std::string displayName;
    long long count = 0;
    bool operator==(const SkippedRecord&) const = default;
};

struct RestoreReport {
    std::string workspaceName;
    std::vector<std::string> missingBundleIDs;
    std::vector<WindowShortfall> shortfalls;
    std::vector<SkippedRecord> skippedDueToMissingDisplay;
    bool compressedToPrimary = false;
    std::optional<std::string> requestedWorkspaceName;
    bool operator==(const RestoreReport&) const = default;

    // Whether the toast has something to tell.
    bool hasSomethingToTell() const {
        return !shortfalls.empty() || !skippedDueToMissingDisplay.empty() || compressedToPrimary;
    }
};

struct ToastText {
    std::string title;
    std::string body;
    bool operator==(const ToastText&) const = default;
};

// Looked up in the interface language, with the English defaults.
ToastText restoreReportToastText(const RestoreReport& report);

}  // namespace qv::workspaces
