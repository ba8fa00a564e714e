#pragma once
// The program on the real X11 desktop (`quorvane --x11`).

#include <QApplication>

#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "main_host.h"
#include "platform/qt/desktop_loop_binding.h"
#include "platform/shared/user_defaults.h"
#include "platform/x11/host/top_level_host.h"
#include "platform/x11/host/window_names.h"
#include "platform/x11/x11_own_window_system.h"

namespace qv {
class NotificationCenter;
class ScheduledRunLoop;
class UserDefaults;
}  // namespace qv
namespace qv::x11 {
class X11Desktop;
}

namespace qv::app {

// The X11 run's other programs' domains: on this desktop no other program keeps its settings where the
// program could read them, so every value is absent.
class NoOtherDomains final : public PreferencesReader {
public:
    void synchronize(const std::string&) override {}
    std::optional<DefaultsValue> copyValue(const std::string&, const std::string&) override { return std::nullopt; }
};

// Runs until the program quits; exits early with kStartError and one line on standard error where there is
// no X display, no EWMH window manager (after a line saying it waits for one, and the wait), or only a
// Wayland session.
int runOnX11(int argc, char** argv, const CommandLineOptions& options);

// The program as `--x11` assembles it on a desktop opened before the toolkit's `application` (on the same
// display): the run loop bound to the desktop's connection, the program's windows' X side, the top-level
// host, this machine's services and the program on them, started. The X11 suite builds the program this way
// too, so that what it checks is the wiring users run. With `memory`, the settings are that object's and no
// lock is taken (MachineServices).
class X11ProgramRun {
public:
    X11ProgramRun(ScheduledRunLoop& runLoop, NotificationCenter& notifications, x11::X11Desktop& desktop,
                  QApplication& application, const char* argv0, const CommandLineOptions& options,
                  std::unique_ptr<UserDefaults> memory = nullptr);
    ~X11ProgramRun();
    X11ProgramRun(const X11ProgramRun&) = delete;
    X11ProgramRun& operator=(const X11ProgramRun&) = delete;

    // False where another copy of the program holds the settings (it said so): nothing was started.
    bool isOpen() const { return run_.has_value(); }
    Program& program() { return run_->program(); }
    qt::TopLevelHost& host() { return host_; }
    // Runs the event loop; its exit status.
    int exec() { return run_->exec(); }

private:
    // The toolkit prepared for the program, and the program's windows' X side on its connection, installed
    // before the host that shows them.
    struct ToolkitSide {
        ToolkitSide(QApplication& application, x11::X11Desktop& desktop);
        x11::X11OwnWindowSystem ownWindows;
        qt::WindowNames windowNames;
    };

    qt::DesktopLoopBinding loopBinding_;
    ToolkitSide toolkit_;
    qt::TopLevelHost host_;
    NoOtherDomains preferences_;
    MachineServices machine_;
    std::optional<ProgramRun> run_;
};

}  // namespace qv::app
