// The command line: our options, the toolkit's, the usage error, and what the program needs of the machine.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/command_line.h"
#include "platform/shared/single_instance.h"
#include "test_folder.h"

namespace qv::app {
namespace {

// Checks the program's options in two ways: in this process, by giving argument lists and made-up
// environments to the parsing and display functions, and, where QV_PROGRAM is defined, by running
// the built binary and reading its exit status and output. parse() puts a program name first and
// returns the options, or nothing after a usage error, whose text goes to err. The display tests
// pass a lookup over a map instead of the process environment, so the machine's own variables
// cannot sway them. The binary runs with a test folder as its configuration home and with the
// inherited display variables removed.
std::optional<CommandLineOptions> parse(std::vector<const char*> args, std::string* err = nullptr) {
    args.insert(args.begin(), "quorvane");
    std::ostringstream out;
    auto o = parseCommandLine(static_cast<int>(args.size()), args.data(), out);
    if (err) *err = out.str();
    return o;
}

// The values after -platform and -style must be consumed with them: an xcb or fusion left over
// would be an unexpected argument, as stray.json is below.
TEST(CommandLine, OurOptionsAndTheToolkitsAreReadAndAnythingElseIsAUsageError) {
    const auto o = parse({"-platform", "xcb", "--screenshot", "out.png", "-style", "fusion", "--menu-open"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->screenshot, "out.png");
    EXPECT_TRUE(o->menuOpen);
    EXPECT_TRUE(o->toolkitPlatformGiven);
    EXPECT_FALSE(o->headless);

    const auto s = parse({"--headless", "--script", "-weird-name.json"});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->script, "-weird-name.json") << "a file name is taken as it is";

    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    for (const Case& c :
         {Case{{"--bogus"}, "unknown option --bogus"}, Case{{"--screenshot"}, "--screenshot needs a file"},
          Case{{"--headless", "stray.json"}, "unexpected argument stray.json"}}) {
        std::string err;
        EXPECT_FALSE(parse(c.args, &err)) << c.message;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

TEST(CommandLine, ADisplayIsAPlatformChosenForTheToolkitOrAnX11OrWaylandDisplay) {
    // An empty variable counts as unset: the second case names all three and still has no display,
    // while DISPLAY ":0" alone is enough. The first and last cases share an empty environment, so
    // there the option alone decides.
    struct Case {
        std::map<std::string, std::string> env;
        bool platformOption;
        bool expected;
    };
    const Case cases[] = {
        {{}, false, false},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, false, false},
        {{{"DISPLAY", ":0"}}, false, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, false, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, false, true},
        {{}, true, true},
    };
    for (const Case& c : cases) {
        CommandLineOptions o;
        o.toolkitPlatformGiven = c.platformOption;
        // The lookup answers as getenv does: null for a name the case lacks, an empty string for
        // one set to nothing. The pointer leads into the case's own map, which outlives the call.
        const bool got = hasDisplay(o, [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(got, c.expected) << c.env.size() << " variables, option " << c.platformOption;
    }
}

TEST(CommandLine, X11NeedsAnXDisplayAndSaysSoUnderWayland) {
    const auto x11 = parse({"--x11"});
    ASSERT_TRUE(x11);
    EXPECT_TRUE(x11->x11);
    EXPECT_FALSE(parse({})->x11);

    // DISPLAY decides whether a try is possible, the Wayland variables what is said. DISPLAY ":1"
    // in a Wayland session may try, with a note; the same session without DISPLAY is told it needs
    // an X11 session; an empty environment is told that DISPLAY is not set.
    struct Case {
        std::map<std::string, std::string> env;
        const char* problem;  // nullptr: it may try
        const char* note;     // what it says at start when it tries; nullptr: nothing
    };
    const Case cases[] = {
        {{{"DISPLAY", ":0"}}, nullptr, nullptr},
        {{{"DISPLAY", ":1"}, {"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         nullptr,
         "managing X11 windows only: the Wayland session's own windows are out of its reach"},
        {{{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", ""}}, nullptr, nullptr},
        {{{"XDG_SESSION_TYPE", "wayland"}}, "needs an X11 session", nullptr},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, "needs an X11 session", nullptr},
        {{}, "needs an X display, and DISPLAY is not set", nullptr},
    };
    for (const Case& c : cases) {
        const auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        const auto problem = x11SessionProblem(env);
        const auto note = x11SessionNote(env);
        if (c.note) {
            ASSERT_TRUE(note) << c.note;
            EXPECT_NE(note->find(c.note), std::string::npos) << *note;
            EXPECT_EQ(note->find('\n'), std::string::npos) << "one line";
        } else {
            EXPECT_FALSE(note) << *note;
        }
        // With no problem expected there is no text left to compare. The message dereferences the
        // optional only when the check fails, which is when it holds a value.
        if (!c.problem) {
            EXPECT_FALSE(problem) << *problem;
            continue;
        }
        ASSERT_TRUE(problem) << c.problem;
        EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        EXPECT_EQ(problem->find('\n'), std::string::npos) << "one line";
    }
}

// A login starts the program again on the desktop this run manages, and only that: a screenshot or a
// script at every login would be a run the user never asked for.
TEST(CommandLine, TheLaunchAtLoginRepeatsTheOptionThatChoseTheDesktop) {
    // In the second case five arguments shrink to one: the toolkit's platform and style are not
    // repeated either.
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> repeated;
    };
    const Case cases[] = {
        {{"--x11"}, {"--x11"}},
        {{"-platform", "xcb", "--x11", "-style", "fusion"}, {"--x11"}},
        {{}, {}},
        {{"--screenshot", "out.png", "--menu-open"}, {}},
        {{"--headless", "--script", "steps.json"}, {}},
    };
    for (const Case& c : cases) {
        const auto run = parse(c.args);
        ASSERT_TRUE(run);
        const std::vector<std::string> repeated = loginItemArguments(*run);
        EXPECT_EQ(repeated, c.repeated) << c.args.size() << " arguments";
        // What the login runs is read as this run was: on the same desktop.
        std::vector<const char*> again;
        // The pointers borrow from the strings in repeated, so that vector must stay unchanged
        // until parse() has returned.
        for (const std::string& a : repeated) again.push_back(a.c_str());
        const auto atLogin = parse(again);
        ASSERT_TRUE(atLogin);
        EXPECT_EQ(atLogin->x11, run->x11);
        EXPECT_FALSE(atLogin->script || atLogin->screenshot || atLogin->menuOpen || atLogin->headless);
    }
}

#ifdef QV_PROGRAM
// The program itself, run as the user runs it.
struct ProgramResult {
    // Stays -1 when the pipe cannot be opened, a value no exit status can take, so every status
    // check then fails.
    int status = -1;
    std::string output;
};

// Both strings are pasted into a shell command, so a caller quotes what may hold spaces. The
// display variables are unset first and the assignments applied after, so the program sees a
// display only when the environment argument names one.
ProgramResult runProgram(const std::string& environment, const std::string& args) {
    // A program that does not end by itself is stopped: the time-out shows as status 124.
    const std::string command = "timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + environment +
                                " '" + std::string(QV_PROGRAM) + "' " + args + " 2>&1";
    ProgramResult run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    // The output is read to its end before pclose waits: a program blocked on a full pipe would
    // otherwise not get to its exit.
    std::array<char, 512> buffer{};
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // A death by signal is folded into the shell's numbering, so signal 11 reads as 128 + 11 = 139
    // and cannot pass for the 0, 1 or 2 the tests expect.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

class ProgramRun : public ::testing::Test {
protected:
    std::string home() const { return "XDG_CONFIG_HOME='" + config.string() + "'"; }
    // Must be declared before config, which is initialized from its path; members are built in the
    // order of declaration.
    test::TestFolder own{"command-line"};
    std::filesystem::path config = own.path();
};

TEST_F(ProgramRun, AnUnknownOptionPrintsTheUsageAndExitsTwo) {
    const ProgramResult run = runProgram(home(), "--frobnicate");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("usage: quorvane"), std::string::npos) << run.output;
}

TEST_F(ProgramRun, WithoutADisplayItSaysWhatItNeedsAndExitsOne) {
    // No display at all, and a display that is named but cannot be opened.
    for (const std::string& environment : {home(), home() + " DISPLAY=:65000 QT_QPA_PLATFORM=xcb"}) {
        // By the rules tested for hasDisplay the second environment does count as a display, so
        // only the attempt to open it can fail. Both ways must end in the same advice.
        const ProgramResult run = runProgram(environment, "");
        EXPECT_EQ(run.status, 1) << environment << "\n" << run.output;
        EXPECT_NE(run.output.find("needs a display"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("xvfb-run"), std::string::npos) << run.output;
    }
}

// The media libraries (and the dozens of libraries they bring) are loaded when the tour's first clip plays,
// never at a start that shows no clip: the loader's own account of each library it maps says which.
TEST_F(ProgramRun, TheMediaLibrariesAreMappedOnlyWhenAClipPlays) {
    struct Case {
        const char* name;
        bool onboarded;  // false: the first launch opens the tour, whose first step plays a clip
        // Holds either an option or an environment assignment; the loop tells them apart by
        // comparing with "--headless" and puts each on its own side of the program's name.
        const char* mode;
        bool mapsMedia;
    };
    const Case cases[] = {
        {"headless, no tour", true, "--headless", false},
        {"with the program's windows, no tour", true, "QT_QPA_PLATFORM=offscreen", false},
        {"with the program's windows, the tour", false, "QT_QPA_PLATFORM=offscreen", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path script = own.path() / "start.json";
        {
            // The inner block closes the stream, and so flushes the script to disk, before the
            // program is started to read it.
            std::ofstream out(script);
            out << R"({"defaults": {"hasCompletedOnboarding": )" << (c.onboarded ? "true" : "false")
                << R"(}, "trusted": true, "steps": [{"do": "advance", "seconds": 1}, {"do": "dump", "what": "status"}]})";
        }
        const bool headless = std::string(c.mode) == "--headless";
        // LD_DEBUG=files makes the dynamic loader report the files it handles on standard error,
        // which runProgram merges into the output.
        const std::string environment = home() + " LD_DEBUG=files" + (headless ? "" : std::string(" ") + c.mode);
        const ProgramResult run =
            runProgram(environment, std::string(headless ? "--headless " : "") + "--script '" + script.string() + "'");
        // The loader's account is long, so a failure shows just the last 4000 characters, where
        // the reason for the exit is likeliest.
        ASSERT_EQ(run.status, 0) << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);
        // Without this the cases that expect no media library would also pass if the loader had
        // reported nothing at all.
        ASSERT_NE(run.output.find("file=libQt6Core"), std::string::npos) << "the loader told what it mapped";
        for (const char* library : {"file=libavcodec", "file=libavformat", "file=libswscale", "quorvane-media.so"})
            EXPECT_EQ(run.output.find(library) != std::string::npos, c.mapsMedia) << library;
    }
}

TEST_F(ProgramRun, ASecondStartSaysTheProgramIsRunningAndLeavesItsSettingsAlone) {
    const auto defaults = config / "quorvane" / "defaults.json";
    // This process holds the lock for the same settings path the program derives from
    // XDG_CONFIG_HOME, and keeps it until the test ends, so the program finds it taken.
    SingleInstanceLock running(SingleInstanceLock::lockFileFor(defaults));
    ASSERT_TRUE(running.acquired()) << running.error();
    const ProgramResult run = runProgram(home() + " QT_QPA_PLATFORM=offscreen", "");
    // A missing display also exits with 1; the offscreen platform and the message below make sure
    // it is the lock that stopped this run.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("already running"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(defaults)) << "the second copy wrote the settings";
}
#endif

}  // namespace
}  // namespace qv::app
