#pragma once
// The program's updater on this machine. This build is not published through an update feed, so every
// check ends by saying so, to the user as well when it was asked for; the automatic-check switch and the
// last check date are kept in the user defaults, where the settings section reads them back after a restart.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/lifetime.h"
#include "platform/services.h"

namespace qv {

class RunLoop;
class UserDefaults;

namespace updater {
// The answer to every check: there is nothing to ask, and no connection would change that.
inline constexpr const char* kNoUpdateFeedTitle = "Updates Are Not Available";
inline constexpr const char* kNoUpdateFeedMessage =
    "This build of Quorvane has no update feed, so it cannot look for newer versions.";
// User-defaults keys.
inline constexpr const char* kAutomaticChecksKey = "SUEnableAutomaticChecks";
inline constexpr const char* kLastCheckTimeKey = "SULastCheckTime";
}  // namespace updater

class OfflineUpdater final : public Updater {
public:
    // `clock` gives seconds since 2001-01-01; without one the run loop's wall clock is used. A check's
    // answer is shown through `dialogs` when given, as the update framework shows its own.
    OfflineUpdater(UserDefaults& defaults, RunLoop& runLoop, std::function<double()> clock = {},
                   Dialogs* dialogs = nullptr);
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
    Dialogs* dialogs_ = nullptr;
    bool started_ = false;
    bool checking_ = false;
    LifetimeScope lifetime_;  // a check in progress ends with the updater
};

}  // namespace qv
