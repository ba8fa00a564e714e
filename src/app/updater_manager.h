#pragma once
// The program's one point of contact with the update framework: the updater is created and started on
// first use (the menu's update item or the general settings), never at launch, and kept until the program
// quits. Header-only, so that the settings sections can use it without linking the application shell.

#include <string>

#include "foundation/app_log.h"
#include "platform/environment.h"
#include "platform/services.h"

namespace qv {

class UpdaterManager {
public:
    // Starts the updater the first time it is asked for.
    static UpdaterManager& shared() {
        static UpdaterManager* instance = new UpdaterManager(*platform().updater);
        return *instance;
    }

    // Starts `updater` at once.
    explicit UpdaterManager(Updater& updater) : controller_(updater) {
        std::string error;
        started_ = controller_.start(error);
        if (!started_) AppLog::app().error("Updater could not be started: %s", error);
    }
    UpdaterManager(const UpdaterManager&) = delete;
    UpdaterManager& operator=(const UpdaterManager&) = delete;

    // Check for updates now, the automatic-check setting and the last check date go through it.
    Updater& controller() { return controller_; }
    bool isStarted() const { return started_; }

private:
    Updater& controller_;
    bool started_ = false;
};

}  // namespace qv
