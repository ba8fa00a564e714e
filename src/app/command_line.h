#pragma once
// The program's command line: its own options, and what it needs of the machine before the toolkit starts
// (a display), so that a missing one is told to the user instead of ending in the toolkit's abort.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qv {
struct AlertSpec;
}

namespace qv::app {

inline constexpr int kUsageError = 2;
inline constexpr int kStartError = 1;

struct CommandLineOptions {
    bool headless = false;
    std::optional<std::string> script;
    std::optional<std::string> screenshot;
    bool menuOpen = false;
    bool help = false;
    // The program on the real X11 desktop it is started on, instead of the simulated one.
    bool x11 = false;
    // "-platform NAME" was given for the toolkit: it decides where windows go, not the environment.
    bool toolkitPlatformGiven = false;
};

void printUsage(std::ostream& out);

// Reads our own "--" options. Single-dash options belong to the toolkit (-platform, -style…) and are left
// for it, with the value that follows them. An unknown "--" option, a stray argument or a missing file
// name is reported on `err` and gives nothing.
std::optional<CommandLineOptions> parseCommandLine(int argc, const char* const* argv, std::ostream& err);

// The options a launch at login repeats: those that chose the desktop this run manages, so that the next
// login starts the program on the same desktop ("--x11"). A single run's options (a script, a screenshot)
// and the toolkit's are not repeated.
std::vector<std::string> loginItemArguments(const CommandLineOptions& options);

// Whether the toolkit has somewhere to show windows: an explicit platform (the variable or "-platform"),
// or an X11 or Wayland display in the environment. `getenv` is the environment to look at.
bool hasDisplay(const CommandLineOptions& options, const std::function<const char*(const char*)>& getenv);

// Why `--x11` cannot run in this environment (one line), or nothing when it can try: a Wayland session
// without an X display cannot give it other programs' windows. `getenv` is the environment to look at.
std::optional<std::string> x11SessionProblem(const std::function<const char*(const char*)>& getenv);
// What `--x11` says at start before it goes on in this environment (one line), or nothing: in a Wayland
// session it reaches the windows of X11 programs only.
std::optional<std::string> x11SessionNote(const std::function<const char*(const char*)>& getenv);

// What the program says when it has no display to run on.
std::string noDisplayMessage();
// What a second start says while the program already runs for this user: in the interface language, on
// its error output and in its alert.
std::string alreadyRunningMessage();
AlertSpec alreadyRunningAlert();

}  // namespace qv::app
