#pragma once
// The panel header's logic: the status line and the series of quick logo taps that opens the game.

#include <optional>
#include <string>

namespace qv::panel {

// Counts quick taps on the logo: a gap of more than 0.6 s starts a new series, and the fifth tap of a
// series fires (and starts over).
class LogoTapSeries {
public:
    static constexpr double kMaximumGap = 0.6;
    static constexpr int kTapsToFire = 5;

    // A tap at `now` (seconds); true when it completes a series.
    bool tap(double now);
    int count() const { return count_; }
    const std::optional<double>& lastTap() const { return lastTap_; }

private:
    int count_ = 0;
    std::optional<double> lastTap_;
};

struct HeaderStatus {
    std::string key;
    std::string englishDefault;
    bool permissionMissing = false;
};
HeaderStatus headerStatus(bool accessibilityGranted, bool enabled);

inline constexpr char kAccessibilitySettingsURL[] =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
inline constexpr double kHeaderHeight = 46;
inline constexpr double kLogoSize = 26;
inline constexpr double kPausedOpacity = 0.45;

}  // namespace qv::panel
