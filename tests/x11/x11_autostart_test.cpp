// Launch at Login on X11, end to end: turned on through the program's settings, its autostart entry is read
// as a desktop's session reads one, and the command in it starts the program managing this desktop.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/command_line.h"
#include "platform/shared/login_items.h"
#include "platform/shared/user_defaults.h"
#include "settings/app_settings.h"
#include "settings/custom_layout_directory.h"
#include "test_folder.h"
#include "x11/x11_world.h"

namespace qv::x11test {
namespace {

// The arguments of an Exec value as the Desktop Entry Specification has a reader take them: the escapes of
// a string value (\s, \n, \t, \r, \\) undone first; then arguments apart at spaces, an argument in double
// quotes keeping its spaces and taking \", \`, \$ and \\ for those characters; "%%" a percent sign. Nothing
// for a value a reader refuses: an unclosed quote, another escape within quotes, a field code.
std::optional<std::vector<std::string>> execArguments(const std::string& stored) {
    std::string value;
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] != '\\' || i + 1 == stored.size()) {
            value += stored[i];
            continue;
        }
        const char next = stored[++i];
        const std::string::size_type known = std::string("sntr\\").find(next);
        value += known == std::string::npos ? std::string{'\\', next} : std::string(1, " \n\t\r\\"[known]);
    }
    std::vector<std::string> arguments;
    std::optional<std::string> current;  // the argument being read, if any
    bool quoted = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                if (i + 1 == value.size() || std::string("\"`$\\").find(value[i + 1]) == std::string::npos)
                    return std::nullopt;
                *current += value[++i];
            } else {
                *current += c;
            }
        } else if (c == ' ') {
            if (current) arguments.push_back(*std::exchange(current, std::nullopt));
        } else if (c == '"') {
            if (!current) current.emplace();
            quoted = true;
        } else if (c == '%') {
            if (i + 1 == value.size() || value[i + 1] != '%') return std::nullopt;
            if (!current) current.emplace();
            *current += '%';
            ++i;
        } else {
            if (!current) current.emplace();
            *current += c;
        }
    }
    if (quoted) return std::nullopt;
    if (current) arguments.push_back(*current);
    return arguments;
}

TEST(X11AutostartTest, TheSpecsReadingOfAnExecValueKeepsQuotedArgumentsWhole) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(execArguments(R"("/opt/my apps/q\\$x" --x11)"), (Args{"/opt/my apps/q$x", "--x11"}));
    EXPECT_EQ(execArguments(R"(/opt/my apps/q --x11)"), (Args{"/opt/my", "apps/q", "--x11"}));
    EXPECT_EQ(execArguments(R"("a \\"b\\"" 100%%)"), (Args{"a \"b\"", "100%"}));
    EXPECT_EQ(execArguments(R"("open)"), std::nullopt);
    EXPECT_EQ(execArguments(R"(q %f)"), std::nullopt);
}

class NoCustomLayouts final : public CustomLayoutDirectory {
public:
    bool containsLayout(const Uuid&) const override { return false; }
    std::vector<Uuid> favoriteLayoutsNewestFirst() const override { return {}; }
};

#ifdef QV_PROGRAM
// The program in a folder whose name has a space and a dollar sign, which only the entry's quoting keeps in
// one argument; a lost "--x11" would start it on a simulated desktop of its own, which manages nothing here.
TEST(X11AutostartTest, TheEntryLaunchAtLoginWritesStartsTheProgramManagingTheDesktop) {
    std::string error;
    XServer server(error);
    ASSERT_EQ(error, "");
    test::TestFolder home("autostart");
    const std::filesystem::path folder = home.path() / "Window Tools $HOME";
    std::filesystem::create_directories(folder);
    const std::filesystem::path installed = folder / "quorvane";
    std::error_code ec;
    std::filesystem::create_hard_link(QV_PROGRAM, installed, ec);
    if (ec) std::filesystem::copy_file(QV_PROGRAM, installed);  // the build on another file system
    const std::filesystem::path config = home.path() / "config";

    // Turned on as the settings panel's switch does, with the service the program builds for `--x11`.
    {
        FileUserDefaults defaults(config / "quorvane" / "defaults.json");
        XdgAutostartLoginItems loginItems(installed, config / "autostart");
        std::ostringstream refused;
        const char* const argv[] = {"quorvane", "--x11"};
        const auto options = app::parseCommandLine(2, argv, refused);
        ASSERT_TRUE(options) << refused.str();
        loginItems.setArguments(app::loginItemArguments(*options));
        NoCustomLayouts layouts;
        AppSettings settings(defaults, loginItems, layouts);
        settings.setHasCompletedOnboarding(true);  // no first-start tour in front of the desktop
        settings.setLaunchAtLogin(true);
        ASSERT_TRUE(settings.launchAtLogin());
    }

    std::ifstream entry(config / "autostart" / "quorvane.desktop");
    ASSERT_TRUE(entry.good());
    std::string line, exec;
    bool mainGroup = false;
    while (std::getline(entry, line)) {
        if (line.starts_with("[")) mainGroup = line == "[Desktop Entry]";
        else if (mainGroup && line.starts_with("Exec=")) exec = line.substr(5);
    }
    const auto command = execArguments(exec);
    ASSERT_TRUE(command && !command->empty()) << "Exec=" << exec;
    EXPECT_EQ(command->front(), installed.string()) << "Exec=" << exec;

    Probe probe(server.display());
    // A client the manager now and then never lists on a loaded machine is started again, as the suite's
    // fixture does.
    std::vector<Child> logos;
    std::optional<xcb_window_t> w;
    for (int start = 1; start <= 3 && !w; ++start) {
        logos.emplace_back(std::vector<std::string>{"xlogo", "-name", "autostarted", "-geometry", "220x160+30+40"},
                           server.display());
        waitForServer(
            [&] {
                probe.nudgeWindowManager();
                const auto listed = probe.clientWithClass("autostarted");
                if (listed && probe.frame(*listed) && probe.frame(*listed)->height() > 0) w = listed;
                return w.has_value();
            },
            start < 3 ? 20 : kLastGuardSeconds);
    }
    ASSERT_TRUE(w) << "the logo never became a managed window; " << logos.back().describe();
    const Rect area = probe.workArea();
    const auto centred = [&] {
        const auto f = probe.frame(*w);
        return f && std::abs(f->midX() - area.midX()) <= 1.0;
    };
    ASSERT_FALSE(centred());

    const std::string at = config.parent_path().string();
    Child program(
        *command, server.display(),
        {"XDG_CONFIG_HOME=" + config.string(), "XDG_DATA_HOME=" + at + "/data", "XDG_STATE_HOME=" + at + "/state"});
    ASSERT_TRUE(waitForServer([&] { return probe.clientWithPid(program.pid()).has_value(); }, kLastGuardSeconds))
        << program.describe();
    // Control-Alt-W centres the front window, however often it comes: pressed until the program, its keys
    // taken once it has started, has centred the logo.
    probe.activate(*w);
    constexpr uint8_t kKeys[] = {xkey::kControl, xkey::kAlt, xkey::kW};
    const double giveUp = steadySeconds() + kLastGuardSeconds;
    bool done = false;
    while (!done && steadySeconds() < giveUp) {
        for (uint8_t k : kKeys) probe.key(k, true);
        for (auto k = std::rbegin(kKeys); k != std::rend(kKeys); ++k) probe.key(*k, false);
        done = waitForServer(centred, 2.0);
    }
    EXPECT_TRUE(done) << "the program started from the entry did not centre the window; " << program.describe();
}
#endif

}  // namespace
}  // namespace qv::x11test
