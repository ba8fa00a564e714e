/*
 * Answers an update check without asking any server. A check is accepted only after start, and its
 * end is posted to the run loop, where the time is stored in the user defaults and one fixed
 * message goes to the callback and the dialog, where these are set. Until that turn comes, further
 * checks are turned away.
 */
#include "platform/shared/updater.h"

#include "platform/log.h"
#include "platform/run_loop.h"
#include "platform/shared/user_defaults.h"

namespace qv {

OfflineUpdater::OfflineUpdater(UserDefaults& defaults, RunLoop& runLoop, std::function<double()> clock,
                               Dialogs* dialogs)
    : defaults_(defaults), runLoop_(runLoop), clock_(std::move(clock)), dialogs_(dialogs) {
    // The fallback clock refers to the run loop itself, so the loop must outlive this updater.
    if (!clock_) clock_ = [&loop = runLoop_] { return loop.absoluteTime(); };
}

OfflineUpdater::~OfflineUpdater() = default;

bool OfflineUpdater::start(std::string& error) {
    error.clear();
    started_ = true;
    return true;
}

bool OfflineUpdater::canCheckForUpdates() const { return started_ && !checking_; }

void OfflineUpdater::checkForUpdates() {
    if (!canCheckForUpdates()) {
        Logger("app").debug("Update check ignored: %{public}s", started_ ? "a check is under way" : "not started");
        return;
    }
    // Set before the post, so a second request made before finishCheck runs is ignored.
    checking_ = true;
    Logger("app").info("Checking for updates.");
    // The check ends on a later turn of the main queue, as a network check would; the caller may go away
    // meanwhile.
    lifetime_.post(runLoop_, [this] { finishCheck(); });
}

void OfflineUpdater::finishCheck() {
    // The flag is cleared and the time stored before anyone is told, so a callback can read the
    // new check date or ask for another check.
    checking_ = false;
    defaults_.set(updater::kLastCheckTimeKey, Date{clock_()});
    Logger("app").info("Update check: %{public}s", updater::kNoUpdateFeedMessage);
    // Without a localize function the English text is used as it is.
    const auto text = [this](std::string_view key, std::string_view english) {
        return localize ? localize(key, english) : std::string(english);
    };
    const std::string message = text("updates.noFeed.message", updater::kNoUpdateFeedMessage);
    if (onCheckFinished) onCheckFinished(message);
    if (dialogs_)
        dialogs_->runAlert({AlertStyle::informational,
                            text("updates.noFeed.title", updater::kNoUpdateFeedTitle),
                            message,
                            {text("common.ok", "OK")}});
}

bool OfflineUpdater::automaticallyChecksForUpdates() const {
    return defaults_.boolean(updater::kAutomaticChecksKey).value_or(false);
}

void OfflineUpdater::setAutomaticallyChecksForUpdates(bool on) { defaults_.set(updater::kAutomaticChecksKey, on); }

std::optional<double> OfflineUpdater::lastUpdateCheckDate() const {
    if (auto d = defaults_.date(updater::kLastCheckTimeKey)) return d->secondsSince2001;
    return std::nullopt;
}

}  // namespace qv
