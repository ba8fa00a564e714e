#pragma once
// Quorvane on a script's simulated desktop: the program built with managers of its own on the world the
// runner made, with the simulated status bar, panels, appearance, application object, bundle and the
// other small services the world does not bring, and the program's own fields of the status dump.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "script/script_runner.h"
#include "platform/sim/sim_services.h"

namespace qv::app {

class ShellProgramHost final : public ProgramHost {
public:
    explicit ShellProgramHost(ScriptWorld& world);
    ~ShellProgramHost() override;

    void start(ScriptWorld& world) override;
    void stop() override;
    AppSettings* settings() override;
    void setAppearance(const step::Appearance& appearance) override;
    void describeStatus(nlohmann::ordered_json& status) const override;
    std::optional<std::string> answerDialog(const step::Answer& answer) override;
    std::optional<std::string> clickStatusItem(MouseButton button, uint64_t flags,
                                               const std::optional<std::vector<std::string>>& choose) override;

    Program& program() { return *program_; }
    sim::SimStatusItem* statusItem() const { return statusBar_ ? statusBar_->item() : nullptr; }
    sim::SimPanelFactory& panels() { return *panels_; }
    sim::SimApplication& application() { return *application_; }
    sim::SimAppearance& appearance() { return *appearance_; }
    sim::SimBundle& bundle() { return *bundle_; }

private:
    class MemoryCrashReporter;

    ScriptWorld& world_;
    std::unique_ptr<sim::SimPanelFactory> panels_;
    uint64_t ownWindowSource_ = 0;
    std::unique_ptr<sim::SimStatusBar> statusBar_;
    std::unique_ptr<sim::SimAppearance> appearance_;
    std::unique_ptr<sim::SimApplication> application_;
    std::unique_ptr<sim::SimBundle> bundle_;
    std::unique_ptr<sim::SimSystemLanguages> languages_;
    std::unique_ptr<sim::SimCursors> cursors_;
    std::unique_ptr<sim::SimDialogs> dialogs_;
    std::unique_ptr<sim::SimUpdater> updater_;
    std::unique_ptr<MemoryCrashReporter> crashReporter_;
    ObserverToken activationObserver_;
    std::unique_ptr<Program> program_;
};

// The program the command-line runs attach.
std::unique_ptr<ProgramHost> makeShellProgram(ScriptWorld& world);

}  // namespace qv::app
