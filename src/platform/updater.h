#pragma once
// The program's updater on this machine. There is no network here, so every check ends by reporting that
// the update feed cannot be reached; the automatic-check switch and the last check date are kept in the
// user defaults, where the settings section reads them back after a restart.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/services.h"

namespace qv {

class RunLoop;
class UserDefaults;

namespace updater {
// The text a failed check reports.
inline constexpr const char* kFeedUnreachableMessage =
    "The update feed could not be reached. Check your internet connection and try again later.";
// User-defaults keys.
inline constexpr const char* kAutomaticChecksKey = "SUEnableAutomaticChecks";
inline constexpr const char* kLastCheckTimeKey = "SULastCheckTime";
}  // namespace updater

class OfflineUpdater final : public Updater {
public:
    // `clock` gives seconds since 2001-01-01; without one the run loop's wall clock is used.
    OfflineUpdater(UserDefaults& defaults, RunLoop& runLoop, std::function<double()> clock = {});
    ~OfflineUpdater() override;

    bool start(std::string& error) override;
    bool canCheckForUpdates() const override;
    // Ignored before start() and while a check is already under way.
    void checkForUpdates() override;
    // Off until the user switches it on (absent key).
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    std::optional<double> lastUpdateCheckDate() const override;

    bool isStarted() const { return started_; }
    bool isChecking() const { return checking_; }

private:
    void finishCheck();

    UserDefaults& defaults_;
    RunLoop& runLoop_;
    std::function<double()> clock_;
    bool started_ = false;
    bool checking_ = false;
    std::shared_ptr<bool> alive_;
};

}  // namespace qv
