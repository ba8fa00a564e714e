#pragma once
// The settings model as the program keeps it (with the custom-layout store its favourites refer to), for
// runs where no application shell provides one.

#include <memory>

namespace qv {
class AppSettings;
class LoginItems;
class RunLoop;
class UserDefaults;
}  // namespace qv

namespace qv::app {

class ProgramSettings {
public:
    // Loads from `defaults` as the program does at start; `runLoop` gives the store its wall clock.
    ProgramSettings(UserDefaults& defaults, LoginItems& loginItems, RunLoop& runLoop);
    ~ProgramSettings();
    ProgramSettings(const ProgramSettings&) = delete;
    ProgramSettings& operator=(const ProgramSettings&) = delete;

    AppSettings& settings();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace qv::app
