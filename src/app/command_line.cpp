/*
 * Turns the argument list into a CommandLineOptions value, then answers from those options and the
 * environment whether windows can be shown and what to tell the user if not. Parsing stops at the
 * first error and yields no options at all. The environment checks read variables only through the
 * lookup function they are given, so they can run against a made-up environment. Usage and parse
 * errors go to the caller's stream, while the other messages are returned for the caller to
 * deliver.
 */
#include "app/command_line.h"

#include <string_view>

#include "platform/services.h"
#include "settings/localization.h"

namespace qv::app {

void printUsage(std::ostream& out) {
    out << "usage: quorvane [--screenshot FILE] [--menu-open]\n"
           "       quorvane --x11\n"
           "       quorvane [--headless] --script FILE\n";
}

std::optional<CommandLineOptions> parseCommandLine(int argc, const char* const* argv, std::ostream& err) {
    CommandLineOptions o;
    // Starts at 1, since argv[0] is by convention the program's own name.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Captures the loop index by reference and advances it, so the file name is not read again
        // as an option. Whatever follows is taken as the name: "--script --x11" gives a script
        // called "--x11" and leaves x11 false.
        auto value = [&](std::string_view name) -> std::optional<std::string> {
            if (i + 1 >= argc) {
                err << "quorvane: " << name << " needs a file\n";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--script") {
            // The test is on the optional, not on the text, so only a missing argument fails. A
            // repeated option replaces the earlier file.
            if (!(o.script = value(a))) return std::nullopt;
        } else if (a == "--screenshot") {
            if (!(o.screenshot = value(a))) return std::nullopt;
        } else if (a == "--x11") {
            o.x11 = true;
        } else if (a == "--menu-open") {
            o.menuOpen = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a.starts_with("--")) {
            // This test comes before the single-dash one because "--foo" also starts with "-" and
            // would otherwise be passed over as a toolkit option.
            err << "quorvane: unknown option " << a << "\n";
            return std::nullopt;
        } else if (a.starts_with("-") && a.size() > 1) {
            // The toolkit's own options; those taking a value take the next argument with them.
            static constexpr std::string_view withValue[] = {
                "-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                "-style",    "-stylesheet",         "-display",       "-geometry",
                "-title",    "-qwindowgeometry",    "-qwindowtitle",  "-qwindowicon"};
            for (std::string_view name : withValue)
                if (a == name) {
                    if (a == "-platform") o.toolkitPlatformGiven = true;
                    // For "-platform xcb" at positions 1 and 2 the index moves to 2 and the loop
                    // goes on at 3. A value missing at the end is no error here.
                    if (i + 1 < argc) ++i;
                    break;
                }
        } else {
            // A lone "-" and an empty argument end up here too.
            err << "quorvane: unexpected argument " << a << "\n";
            return std::nullopt;
        }
    }
    return o;
}

std::vector<std::string> loginItemArguments(const CommandLineOptions& options) {
    if (options.x11) return {"--x11"};
    return {};
}

bool hasDisplay(const CommandLineOptions& options, const std::function<const char*(const char*)>& getenv) {
    const auto set = [&](const char* name) {
        const char* v = getenv(name);
        // A variable set to an empty string counts as unset.
        return v && *v;
    };
    return options.toolkitPlatformGiven || set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

std::optional<std::string> x11SessionProblem(const std::function<const char*(const char*)>& getenv) {
    const auto value = [&](const char* name) {
        const char* v = getenv(name);
        return std::string(v ? v : "");
    };
    // DISPLAY is tested first, so a Wayland session that also offers an X display has no problem
    // to report.
    if (!value("DISPLAY").empty()) return std::nullopt;
    if (value("XDG_SESSION_TYPE") == "wayland" || !value("WAYLAND_DISPLAY").empty())
        return std::string(
            "quorvane: --x11 needs an X11 session; under Wayland it reaches XWayland windows only, and no "
            "X display (DISPLAY) is set");
    return std::string("quorvane: --x11 needs an X display, and DISPLAY is not set");
}

std::optional<std::string> x11SessionNote(const std::function<const char*(const char*)>& getenv) {
    const char* wayland = getenv("WAYLAND_DISPLAY");
    // Nothing is noted when x11SessionProblem already has something to say, so one environment
    // never gives both. With WAYLAND_DISPLAY and DISPLAY both set the note appears; with only
    // WAYLAND_DISPLAY set, the problem does.
    if (!wayland || !*wayland || x11SessionProblem(getenv)) return std::nullopt;
    return std::string(
        "quorvane: in a Wayland session, managing X11 windows only: the Wayland session's own windows "
        "are out of its reach");
}

std::string noDisplayMessage() {
    return "quorvane: needs a display to show its desktop window, and none could be opened.\n"
           "  Run it in a graphical session, or under a virtual display:  xvfb-run quorvane\n"
           "  A picture without any display:  QT_QPA_PLATFORM=offscreen quorvane --screenshot FILE\n"
           "  Scripts need no display:  quorvane --headless --script FILE\n";
}

std::string alreadyRunningMessage() {
    return localized("alreadyRunning.message",
                     "Quorvane is already running for this user. One copy runs at a time, so that two never write "
                     "the same settings.");
}

AlertSpec alreadyRunningAlert() {
    return {AlertStyle::informational,
            localized("alreadyRunning.title", "Quorvane is already running"),
            alreadyRunningMessage(),
            {localized("common.ok", "OK")}};
}

}  // namespace qv::app
