/*
 * Builds the custom-layout store and the settings model, which refer to each other, and owns both
 * behind one pointer.
 */
#include "app/script_settings.h"

#include "layouts/custom_layout_store.h"
#include "platform/run_loop.h"
#include "settings/app_settings.h"

namespace qv::app {

struct ProgramSettings::Parts {
    // The store's getter reads `settings` when called, and that member is built after `layouts`:
    // the store must not call it while being constructed.
    Parts(UserDefaults& defaults, LoginItems& loginItems, RunLoop& runLoop)
        : layouts(defaults, [&runLoop] { return runLoop.absoluteTime(); }, [this] { return settings.get(); }),
          settings(std::make_unique<AppSettings>(defaults, loginItems, layouts)) {}

    CustomLayoutStore layouts;
    std::unique_ptr<AppSettings> settings;  // after the store it reads
};

ProgramSettings::ProgramSettings(UserDefaults& defaults, LoginItems& loginItems, RunLoop& runLoop)
    : parts_(std::make_unique<Parts>(defaults, loginItems, runLoop)) {}

// Defined here, where `Parts` is complete, as `unique_ptr` needs to delete it.
ProgramSettings::~ProgramSettings() = default;

AppSettings& ProgramSettings::settings() { return *parts_->settings; }

}  // namespace qv::app
