#pragma once
// The program's one point of contact with the update framework. The program owns it; the updater is
// started on first use (the menu's update item or the general settings), never at launch, and kept until
// the program quits. Header-only, so that the settings sections can use it without linking the
// application shell.

#include <string>

#include "foundation/app_log.h"
#include "foundation/program_wide.h"
#include "platform/services.h"

namespace qv {

class UpdaterManager {
public:
    // The running program's manager (see `ProgramWide`).
    static UpdaterManager& shared() { return ProgramWide<UpdaterManager>::get("UpdaterManager"); }

    // Leaves `updater` alone until the first use.
    explicit UpdaterManager(Updater& updater) : controller_(updater) {}
    UpdaterManager(const UpdaterManager&) = delete;
    UpdaterManager& operator=(const UpdaterManager&) = delete;

    // Check for updates now, the automatic-check setting and the last check date go through it; the first
    // call starts the updater.
    Updater& controller() {
        if (!startAttempted_) {
            startAttempted_ = true;
            std::string error;
            started_ = controller_.start(error);
            if (!started_) AppLog::app().error("Updater could not be started: %s", error);
        }
        return controller_;
    }
    bool isStarted() const { return started_; }

private:
    Updater& controller_;
    bool startAttempted_ = false;
    bool started_ = false;
};

}  // namespace qv
