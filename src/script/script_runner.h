#pragma once
// The headless script runner: builds a simulated desktop on a virtual clock from a script, starts the
// program on it, feeds it the script's steps and prints one JSON line per dump. Malformed scripts and
// steps naming what does not exist end the run with exit status 2 and a one-line message naming the step.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "script/script_model.h"
#include "script/script_views.h"
#include "onboarding/onboarding_tour.h"
#include "platform/environment.h"
#include "platform/keyboard_layout.h"
#include "platform/log.h"
#include "platform/notification_center.h"
#include "platform/panels.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/shared/single_instance.h"
#include "platform/shared/user_defaults.h"

namespace qv {
class AppSettings;
}

namespace qv::app {

inline constexpr int kScriptOk = 0;
inline constexpr int kScriptFailed = 1;   // the program itself threw while a step ran
inline constexpr int kScriptInvalid = 2;  // the file or a step is malformed or names what does not exist

// A step that the program could not carry out (an exception escaped it); names the step.
class ScriptFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Virtual time each input step (key, flags, mouse, drag) takes once its events are injected.
inline constexpr double kInputStepSeconds = 0.01;

// Everything the program runs against during a script: the virtual clock, the simulated desktop and the
// services it fills, the user defaults and the capture of the program's log lines.
struct ScriptWorld {
    // `defaultsFile`: the user defaults live in that file, as the program keeps its own (read at start,
    // rewritten after each change, an unreadable one set aside); without it, in memory. Throws ScriptError
    // when another run holds the file.
    explicit ScriptWorld(const std::optional<std::filesystem::path>& defaultsFile = std::nullopt);
    ~ScriptWorld();
    ScriptWorld(const ScriptWorld&) = delete;
    ScriptWorld& operator=(const ScriptWorld&) = delete;

    sim::VirtualRunLoop runLoop;
    NotificationCenter notifications;  // the program's default centre
    // Held while the run writes a defaults file: two runs (or the program and a run) never write one in turn.
    std::optional<SingleInstanceLock> defaultsLock;
    std::unique_ptr<InMemoryUserDefaults> storage;
    InMemoryUserDefaults& defaults;
    UsKeyboardLayout keyboardLayout;
    sim::SimLoginItems loginItems;
    // Other domains' preferences (the system's gesture settings), as the script gives them.
    sim::SimPreferencesReader preferences;
    sim::SimDesktop desktop;
    // The built-in trackpad that `trackpad` steps touch (there when the script has such a step).
    MTDeviceRef trackpad{};
    // Bounded: a script that never dumps its log must not grow without end.
    static constexpr size_t kLogCapacity = 10000;
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>(kLogCapacity);
    PlatformServices services;     // what the program is given (also installed as qv::platform() during a run)
    std::optional<uint64_t> seed;  // the script's seed for the program's random sources
    double zoom = 1.0;             // the desktop window's zoom when the run shows the program's windows
    // The views that show the tour in its window, when the run has the program's windows.
    OnboardingSurfaceMaker makeOnboardingSurface;
};

// The program as the runner drives it. The application shell attaches here: it starts on the built world
// before the first step, and contributes what the dumps report about it.
class ProgramHost {
public:
    virtual ~ProgramHost() = default;
    // The program's start-up sequence; work it posts to the main queue runs before the first step.
    virtual void start(ScriptWorld& world) = 0;
    // Called after the last step (or the failing one) while the world still exists.
    virtual void stop() {}
    // The program's settings model: the settings dump reads it, and `defaults` steps assign options
    // through it so the program hears of the change. Nullptr when the program keeps none.
    virtual AppSettings* settings() { return nullptr; }
    // Sets the system's appearance and accessibility display options the program reads.
    virtual void setAppearance(const step::Appearance& appearance) { (void)appearance; }
    // Queues the answer of the program's next dialog of that kind. A message when the program has no
    // dialogs to answer.
    virtual std::optional<std::string> answerDialog(const step::Answer& answer) {
        (void)answer;
        return std::string("the program shows no dialogs");
    }
    // Adds the program's own fields (overlays, panel, groups…) to the status dump.
    virtual void describeStatus(nlohmann::ordered_json& status) const { (void)status; }
    // Releases the program's status button with that mouse button and those modifier flags; with `choose`,
    // the menu the click opens picks the item at that title path. A message when the program has no status
    // item, the click opens no menu to choose from, or the path names no item that can be chosen.
    virtual std::optional<std::string> clickStatusItem(MouseButton button, uint64_t flags,
                                                       const std::optional<std::vector<std::string>>& choose) {
        (void)button, (void)flags, (void)choose;
        return std::string("the program has no status item");
    }
};

using ProgramFactory = std::function<std::unique_ptr<ProgramHost>(ScriptWorld& world)>;

// The program the command-line runs attach: Quorvane itself, started on the script's world.
std::unique_ptr<ProgramHost> makeDefaultProgram(ScriptWorld& world);

class ScriptRunner {
public:
    // `out` receives the dump lines, `err` the program's log lines.
    // With `views`, the program's windows are real (the Qt host); without, `shot`, `ui` and `dump ui` stop
    // the run.
    ScriptRunner(Script script, std::ostream& out, std::ostream& err, ProgramFactory program = makeDefaultProgram,
                 ViewsFactory views = {});
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Builds the world, starts the program and runs every step. Throws ScriptError (malformed, or naming
    // what does not exist) or ScriptFailure (the program threw), naming the step; the world stays
    // available either way.
    void run();

    ScriptWorld& world() { return *world_; }
    ProgramHost* program() { return program_.get(); }
    ScriptViews* views() { return views_.get(); }

private:
    void buildWorld();
    struct StepActions;
    void runStep(const Step& step);
    void afterInput();
    nlohmann::ordered_json dump(step::DumpKind kind);

    Script script_;
    std::ostream& out_;
    std::ostream& err_;
    ProgramFactory programFactory_;
    ViewsFactory viewsFactory_;
    std::unique_ptr<ScriptWorld> world_;
    std::unique_ptr<ScriptViews> views_;
    std::unique_ptr<ProgramHost> program_;
};

// Runs a parsed document / a script file. Exit status: kScriptOk when every step ran, kScriptInvalid when
// the file or a step is malformed or names something that does not exist, kScriptFailed when the program
// threw; the one-line message goes to `err`.
int runScript(const nlohmann::json& script, std::ostream& out, std::ostream& err);
int runScript(const nlohmann::json& script, std::ostream& out, std::ostream& err, const ProgramFactory& program);
int runScriptFile(const std::string& path, std::ostream& out, std::ostream& err);
int runScriptFile(const std::string& path, std::ostream& out, std::ostream& err, const ProgramFactory& program);
int runScriptFile(const std::string& path, std::ostream& out, std::ostream& err, const ProgramFactory& program,
                  const ViewsFactory& views);
int runScript(const nlohmann::json& script, std::ostream& out, std::ostream& err, const ProgramFactory& program,
              const ViewsFactory& views);

// A JSON number for a coordinate: an integer when the value is whole, so frames read [[100,100],[800,600]].
nlohmann::ordered_json coordinateJson(double value);
nlohmann::ordered_json rectJson(const Rect& rect);

}  // namespace qv::app
