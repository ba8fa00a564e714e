// The program as `quorvane --x11` assembles it (X11ProgramRun: the toolkit's host of top-level windows, the
// X11 desktop on the toolkit's run loop, this machine's services), checked where the desktop's own rules
// meet the program: how keys are written and which modifiers are offered, the installed applications heard
// through the run loop's watch of their folders and told on by the workspace, the run loop the program is
// given watching what it asks, and a tour that asks for no permission X has none of.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/onboarding_window.h"
#include "app/settings_panel.h"
#include "main_x11.h"
#include "onboarding/onboarding_flow.h"
#include "foundation/key_combo.h"
#include "platform/input.h"
#include "platform/keyboard_layout.h"
#include "platform/qt/qt_run_loop.h"
#include "platform/x11/host/top_level_windows.h"
#include "platform/scoped_env.h"
#include "platform/screens.h"
#include "platform/shared/user_defaults.h"
#include "settings/app_settings.h"
#include "tabgroups/tab_group_manager.h"
#include "test_folder.h"
#include "x11/x11_toolkit.h"

namespace qv::x11test {
namespace {

class X11ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        toolkit_ = std::make_unique<ToolkitOnServer>(error, true, WindowManager::openbox, toolkitSetup_);
        ASSERT_EQ(error, "");
        ASSERT_TRUE(toolkit_->ready());
        // The program's files and the applications it finds are the test's own (the window manager keeps
        // the session's).
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "LANGUAGE"})
            env_.push_back(std::make_unique<qv::testing::ScopedEnv>(name));
        const std::filesystem::path home = folder_.path();
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (home / "system").c_str(), 1);
        ::setenv("LANGUAGE", "en", 1);
        applications_ = home / "data" / "applications";
        std::filesystem::create_directories(applications_);

        desktop_ = x11::X11Desktop::open(loop_, notifications_, error, toolkit_->display().c_str());
        ASSERT_NE(desktop_, nullptr) << error;
        app::CommandLineOptions options;
        options.x11 = true;
        // A first launch, with settings of its own in memory.
        run_ = std::make_unique<app::X11ProgramRun>(loop_, notifications_, *desktop_, *qApp, "test_x11", options,
                                                    std::make_unique<InMemoryUserDefaults>());
        ASSERT_TRUE(run_->isOpen());
        desktop_->dispatch();
    }
    void TearDown() override {
        run_.reset();
        desktop_.reset();
        toolkit_.reset();
    }

    // Runs the toolkit's event loop, which the program's run loop and the desktop's connection are bound to,
    // until `done` holds; whether it did.
    bool runUntil(const std::function<bool()>& done) {
        const double deadline = steadySeconds() + kLastGuardSeconds;
        while (!done()) {
            if (steadySeconds() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    app::Program& program() { return run_->program(); }
    app::SettingsPanelController& settingsPanel() {
        return dynamic_cast<app::SettingsPanelController&>(program().delegate().popoverPanel());
    }
    std::vector<panel::PanelElement> elements() { return settingsPanel().view().elements(); }
    // Whether the settings panel's window shows a text now (what it draws, not what a screen reader reads,
    // which would read the rows anew).
    bool panelShows(const std::string& text) {
        const Panel* panel = settingsPanel().panel();
        if (!panel || !panel->isVisible()) return false;
        const DisplayList& content = panel->content();
        return std::any_of(content.begin(), content.end(),
                           [&](const DrawCommand& d) { return d.kind == DrawCommand::Kind::text && d.text == text; });
    }

    ToolkitSetup toolkitSetup_;  // what the toolkit finds on the server as it starts
    test::TestFolder folder_{"x11-program"};
    std::vector<std::unique_ptr<qv::testing::ScopedEnv>> env_;
    std::filesystem::path applications_;
    std::unique_ptr<ToolkitOnServer> toolkit_;
    qt::QtRunLoop loop_;
    NotificationCenter notifications_;
    std::unique_ptr<x11::X11Desktop> desktop_;
    std::unique_ptr<app::X11ProgramRun> run_;
};

TEST_F(X11ProgramTest, WritesThePcsKeysOffersWhatXCarriesHearsNewApplicationsAndAsksNoPermission) {
    // The first launch's tour comes up, without the permission page a desktop without one would show.
    ASSERT_TRUE(runUntil([&] {
        const app::OnboardingWindow* tour = program().delegate().onboardingWindow();
        return tour && tour->isVisible();
    })) << "the tour did not open";
    OnboardingFlow& flow = program().delegate().onboardingWindow()->view().flow();
    EXPECT_FALSE(flow.shows(OnboardingStep::accessibility)) << "the tour asks for a permission X has none of";
    EXPECT_EQ(flow.shownStepIndices().size(), static_cast<size_t>(kOnboardingLastIndex)) << "every other page shows";
    program().delegate().onboardingWindow()->close();

    // The settings panel's trigger switches: the PC's words for the modifiers X carries, in the toolkit's
    // own text, and no Function key.
    program().settings().setBlacklistedBundleIDs({"org.example.ProbeNotes"});
    program().delegate().togglePopover();
    ASSERT_TRUE(runUntil([&] { return settingsPanel().isVisible(); })) << "the settings panel did not open";
    const auto all = elements();
    std::vector<std::string> triggers;
    for (const panel::PanelElement& e : all)
        if (e.role == "switch" && e.parent >= 0 && all[static_cast<size_t>(e.parent)].name == "Trigger")
            triggers.push_back(e.name);
    std::sort(triggers.begin(), triggers.end());
    EXPECT_EQ(triggers, (std::vector<std::string>{"Alt", "Ctrl", "Meta", "Shift"}));

    // An excluded application that is not installed is shown by its identifier, until its entry is written
    // into the user's application folder: the panel, left alone, shows its name then.
    const auto row =
        std::find_if(all.begin(), all.end(), [](const panel::PanelElement& e) { return e.name == "Excluded Apps"; });
    ASSERT_NE(row, all.end());
    ASSERT_TRUE(row->press);
    row->press();
    ASSERT_TRUE(runUntil([&] { return panelShows("org.example.ProbeNotes"); }))
        << "the excluded application is not shown";
    // Until the section's reveal is over the panel draws again on its own, and would read the entries
    // afresh whether or not anyone told it they changed: only the notice may bring the new name.
    ASSERT_TRUE(runUntil([&] { return loop_.pendingCount() == 0; })) << "the panel never settled";
    ASSERT_TRUE(panelShows("org.example.ProbeNotes"));
    std::ofstream(applications_ / "org.example.ProbeNotes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Probe Notes\nExec=probe-notes\n";
    EXPECT_TRUE(runUntil([&] { return panelShows("Probe Notes"); })) << "the new entry never reached the panel";

    // What the program itself watches, it watches through the run loop the desktop gives it.
    int pipe[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC | O_NONBLOCK), 0);
    bool heard = false;
    std::unique_ptr<ReadableWatch> watch = program().services().runLoop->watchReadable(pipe[0], [&] {
        char byte = 0;
        heard = ::read(pipe[0], &byte, 1) == 1 || heard;
    });
    EXPECT_NE(watch, nullptr) << "the program's run loop watches nothing";
    ASSERT_EQ(::write(pipe[1], "x", 1), 1);
    EXPECT_TRUE(watch && runUntil([&] { return heard; })) << "a readable descriptor was never heard";
    watch.reset();
    ::close(pipe[0]);
    ::close(pipe[1]);

    // X takes no trackpad gestures: the gestures section offers none, not even dimmed.
    const auto named = [&](const std::string& name) {
        const auto now = elements();
        return std::find_if(now.begin(), now.end(), [&](const panel::PanelElement& e) { return e.name == name; }) !=
               now.end();
    };
    const auto sidebar = elements();
    const auto gestures = std::find_if(sidebar.begin(), sidebar.end(),
                                       [](const panel::PanelElement& e) { return e.name == "Gestures" && e.press; });
    ASSERT_NE(gestures, sidebar.end());
    gestures->press();
    ASSERT_TRUE(runUntil([&] { return named("Mouse Gestures"); })) << "the gestures section did not open";
    for (const char* trackpad : {"Trackpad Gestures", "No Trackpad", "3-Finger Trigger", "4-Finger Trigger"})
        EXPECT_FALSE(named(trackpad)) << trackpad;
}

// A key is named by what it types on the layout the X server has, and named anew as the layout changes,
// while the settings panel shows it: the key in US W's place is Z on a French keyboard, the key left of 1
// types a circumflex on a German one (a dead key, named by its accent), and German words name the modifiers
// when the interface speaks German.
TEST_F(X11ProgramTest, KeysAreNamedByWhatTheyTypeOnTheServersLayoutAndRenamedWhenItChanges) {
    ASSERT_TRUE(runUntil([&] { return program().delegate().onboardingWindow() != nullptr; })) << "no tour";
    program().delegate().onboardingWindow()->close();
    const std::string display = toolkit_->display();
    const auto setLayout = [&](const char* layout) {
        return std::system(("setxkbmap -display " + display + " " + layout).c_str()) == 0;
    };
    struct Restore {
        std::function<bool(const char*)> set;
        ~Restore() { (void)set("us"); }
    } restore{setLayout};

    program().delegate().togglePopover();
    ASSERT_TRUE(runUntil([&] { return settingsPanel().isVisible(); })) << "the settings panel did not open";
    const auto press = [&](const std::string& name) {
        const auto all = elements();
        const auto it = std::find_if(all.begin(), all.end(),
                                     [&](const panel::PanelElement& e) { return e.name == name && e.press; });
        if (it == all.end()) return false;
        it->press();
        return true;
    };
    ASSERT_TRUE(press("Window Actions"));
    ASSERT_TRUE(runUntil([&] { return press("Size & Position"); }));
    ASSERT_TRUE(runUntil([&] { return panelShows("Ctrl+Alt+W"); })) << "the centre's key as the US layout names it";
    // Until the group's reveal is over the panel draws again on its own: only the layout's notice may bring
    // the new names.
    const auto settled = [&] { return runUntil([&] { return loop_.pendingCount() == 0; }); };

    const auto named = [](uint16_t keyCode) {
        return KeyCombo{keyCode, carbon::kControl | carbon::kOption}.displayString();
    };
    struct Case {
        const char* layout;
        const char* centre;  // the key in US W's place
        const char* grave;   // the key left of 1
        const char* before;  // the centre's name on the layout before, if it differs
    };
    for (const Case& c :
         {Case{"fr", "Ctrl+Alt+Z", "Ctrl+Alt+\u00B2", "Ctrl+Alt+W"},
          Case{"de", "Ctrl+Alt+W", "Ctrl+Alt+^", "Ctrl+Alt+Z"}, Case{"us", "Ctrl+Alt+W", "Ctrl+Alt+`", nullptr}}) {
        SCOPED_TRACE(c.layout);
        ASSERT_TRUE(settled()) << "the panel never settled";
        ASSERT_TRUE(setLayout(c.layout)) << "setxkbmap failed";
        // Nothing but the server's notice of the new layout shows the panel's keys anew.
        EXPECT_TRUE(runUntil([&] { return panelShows(c.centre) && named(keycodes::kGrave) == c.grave; }))
            << "the panel still names the keys of the layout before";
        if (c.before) {
            EXPECT_FALSE(panelShows(c.before));
        }
        // What every view that names a combination reads.
        EXPECT_EQ(named(keycodes::kW), c.centre);
        EXPECT_EQ(named(keycodes::kGrave), c.grave);
    }

    ASSERT_TRUE(setLayout("fr"));
    ASSERT_TRUE(runUntil([&] { return panelShows("Ctrl+Alt+Z"); }));
    program().localization().setLanguage(AppLanguage::de);
    EXPECT_EQ(named(keycodes::kW), "Strg+Alt+Z");
    program().localization().setLanguage(AppLanguage::en);
}

// A window manager busy elsewhere (openbox reloads its key bindings at each of a typing tool's notices of
// a changed keyboard mapping) maps a new window only once it gets to it. A click on the status item in the
// meantime would hide a settings panel the user never saw: it leaves the panel asked for, and the panel
// shows once the manager maps it, and stays. A click on the panel that shows closes it.
TEST_F(X11ProgramTest, AClickOnTheStatusItemBeforeTheWindowManagerMapsTheSettingsPanelLeavesItComing) {
    ASSERT_TRUE(runUntil([&] { return program().delegate().onboardingWindow() != nullptr; })) << "no tour";
    program().delegate().onboardingWindow()->close();
    StatusItem* item = program().delegate().statusMenu().statusItem();
    ASSERT_NE(item, nullptr);
    int clicks = 0;
    item->onClick = [&clicks, heard = item->onClick](MouseButton button, uint64_t flags) {
        ++clicks;
        heard(button, flags);
    };
    const Rect button =
        ScreenSpace::of(*program().services().screens).toAccessibility(ScreenRect(item->buttonScreenFrame())).rect;
    Probe probe(toolkit_->server().display());
    const auto click = [&] {
        probe.moveTo(static_cast<int>(button.midX()), static_cast<int>(button.midY()));
        probe.button(1, true);
        probe.button(1, false);
    };
    const auto onScreen = [&] {
        const Panel* panel = settingsPanel().panel();
        return settingsPanel().isVisible() && panel && panel->isOnScreen();
    };

    ASSERT_TRUE(toolkit_->server().pauseWindowManager());
    click();
    ASSERT_TRUE(runUntil([&] { return clicks == 1; })) << "the status item did not hear the click";
    ASSERT_TRUE(settingsPanel().isVisible()) << "the click did not ask for the panel";
    EXPECT_FALSE(onScreen()) << "a stopped window manager mapped the panel";
    click();
    ASSERT_TRUE(runUntil([&] { return clicks == 2 && loop_.pendingCount() == 0; }));
    toolkit_->server().resumeWindowManager();
    ASSERT_TRUE(runUntil(onScreen)) << "the second click withdrew the panel the user never saw";
    ASSERT_TRUE(runUntil([&] { return loop_.pendingCount() == 0; }));
    EXPECT_TRUE(onScreen()) << "the panel that showed went";

    click();
    EXPECT_TRUE(runUntil([&] { return clicks == 3 && !settingsPanel().isVisible(); }))
        << "a click on the status item left the panel that showed open";
}

// Quit ends the program whatever lives. A tab group's bar is a window of the program that turns away a
// close the program did not ask for, and the toolkit's own quit asks every window to close first and gives
// up when one refuses: with two terminals grouped, Quit did nothing. The group's windows stay where they are.
TEST_F(X11ProgramTest, QuitEndsTheProgramWhileATabGroupLivesAndLeavesItsWindowsWhereTheyAre) {
    ASSERT_TRUE(runUntil([&] { return program().delegate().onboardingWindow() != nullptr; })) << "no tour";
    program().delegate().onboardingWindow()->close();
    Probe probe(toolkit_->server().display());
    std::vector<Child> terminals;
    std::vector<xcb_window_t> windows;
    for (const char* geometry : {"60x20+40+120", "60x20+660+120"}) {
        terminals.emplace_back(std::vector<std::string>{"xterm", "-geometry", geometry}, toolkit_->server().display());
        std::optional<xcb_window_t> w;
        ASSERT_TRUE(waitForServer([&] { return (w = probe.clientWithPid(terminals.back().pid())) && probe.frame(*w); },
                                  kLastGuardSeconds))
            << "the terminal did not come up";
        windows.push_back(*w);
    }
    Accessibility& ax = *program().services().accessibility;
    TabGroupManager& groups = *program().pending().tabGroupManager;
    std::vector<TabMemberRef> members;
    for (xcb_window_t w : windows) {
        const Rect f = *probe.frame(w);
        AXElement element;
        uint32_t number = 0;
        ASSERT_TRUE(runUntil([&] {
            const auto found = ax.copyElementAtPosition(ax.systemWide(), float(f.midX()), float(f.midY()), element);
            return found == ax::kSuccess && ax.windowNumber(element, number) == ax::kSuccess && number == w;
        })) << "the program never saw terminal "
            << w;
        const auto id = groups.windowIdentifier(element);
        ASSERT_TRUE(id.has_value());
        members.push_back(std::make_shared<TabMember>(*id, element, std::nullopt, "xterm", f));
    }
    const auto display = program().services().screens->screens().front()->displayNumber.value_or(0);
    const TabGroupRef group =
        groups.createTabGroup(members, 0, display, TabBarPosition::top, *probe.frame(windows[0]), 28);
    ASSERT_NE(group, nullptr);
    const auto barShows = [] {
        const auto all = QApplication::topLevelWidgets();
        return std::any_of(all.begin(), all.end(), [](const QWidget* w) { return w->isVisible(); });
    };
    ASSERT_TRUE(runUntil([&] { return barShows() && !groups.isSettling(); })) << "the group's bar never showed";
    std::vector<Rect> before;
    for (xcb_window_t w : windows) before.push_back(*probe.frame(w));

    // The footer's gear, then the section's Quit row, as a click on each would.
    program().delegate().togglePopover();
    ASSERT_TRUE(runUntil([&] { return settingsPanel().isVisible(); })) << "the settings panel did not open";
    const auto pressed = [&](const std::function<bool(const panel::PanelElement&)>& which) {
        const auto all = elements();
        const auto it =
            std::find_if(all.begin(), all.end(), [&](const panel::PanelElement& e) { return which(e) && e.press; });
        if (it == all.end()) return false;
        it->press();
        return true;
    };
    ASSERT_TRUE(pressed([](const panel::PanelElement& e) { return e.key == "footer:settings"; }));
    const auto quitRow = [](const panel::PanelElement& e) { return e.name == "Quit Quorvane"; };
    ASSERT_TRUE(runUntil([&] { return pressed(quitRow); })) << "no Quit row";
    // The run ends on the quit; the timer is only a last guard against a run that never would.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(static_cast<int>(kLastGuardSeconds * 1000));
    EXPECT_EQ(run_->exec(), 0) << "the program still ran after Quit";
    guard.stop();
    for (size_t i = 0; i < windows.size(); ++i) EXPECT_EQ(probe.frame(windows[i]), before[i]) << "terminal " << i;
}

// An application the program starts (a workspace's restore launches them) writes its output where it
// would under a desktop's launcher, not into the program's: the program's error output is its log.
TEST_F(X11ProgramTest, AnApplicationItStartsWritesNothingIntoTheProgramsOutput) {
    const std::filesystem::path done = folder_.path() / "done";
    const std::filesystem::path entry = applications_ / "org.example.Chatty.desktop";
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Chatty\nExec=sh -c \"echo QV-CHILD-OUT; "
                            "echo QV-CHILD-ERR >&2; : > "
                         << done.string() << "\"\n";
    Workspace& workspace = *program().services().workspace;
    ASSERT_TRUE(runUntil([&] { return workspace.installedApplication(entry.string()).has_value(); }))
        << "the entry was never read";

    // The program's own output, into a file for the while.
    const std::filesystem::path captured = folder_.path() / "output";
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
    ::dup2(file, STDOUT_FILENO);
    ::dup2(file, STDERR_FILENO);
    workspace.openApplication(entry.string(), {}, nullptr);
    const bool ran = runUntil([&] { return std::filesystem::exists(done); });
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut);
    ::close(savedErr);
    ::close(file);
    ASSERT_TRUE(ran) << "the application never ran";
    std::ifstream in(captured);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(output.find("QV-CHILD-"), std::string::npos) << output;
}

// At twice the scale a screen of 1280 x 800 pixels is shorter than the tour's 740 points: the tour opens as large
// as the screen's work area holds it, wholly on it with its buttons, and its clip's view shrinks with it.
class X11ProgramAtTwiceTheScaleTest : public X11ProgramTest {
protected:
    X11ProgramAtTwiceTheScaleTest() { toolkitSetup_.xftDpi = 192; }
};

TEST_F(X11ProgramAtTwiceTheScaleTest, TheTourOpensWhollyOnAScreenTooShortForItAtThatScale) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2);
    app::OnboardingWindow* tour = nullptr;
    ASSERT_TRUE(runUntil([&] {
        tour = program().delegate().onboardingWindow();
        return tour && tour->isVisible();
    })) << "the tour did not open";
    const Rect v = program().services().screens->screens().front()->visibleFrame;
    const Rect frame = tour->frame();
    EXPECT_TRUE(v.contains(frame)) << "the tour is " << frame.width() << " x " << frame.height() << " at "
                                   << frame.minX() << ", " << frame.minY() << " in a work area of " << v.width()
                                   << " x " << v.height();
    EXPECT_TRUE(std::abs(frame.width() - v.width()) < 1 || std::abs(frame.height() - v.height()) < 1)
        << "the tour is smaller than the work area holds it: " << frame.width() << " x " << frame.height();
    // Its clip's view lies over the media's band of the page as the window shows the page, shrunk with it.
    auto& panel = static_cast<qt::TopLevelPanel&>(tour->panel());
    QWidget* view = panel.insetView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(runUntil([&] { return panel.window()->windowHandle()->isExposed(); }));
    // The screen counts points at the toolkit's scale, and the view the toolkit's units: as many of each.
    EXPECT_EQ(program().services().screens->screens().front()->backingScaleFactor, 2);
    const double shrunk = frame.height() / OnboardingTour::kHeight;
    EXPECT_NEAR(view->width(), frame.width(), 1);
    EXPECT_NEAR(view->y(), OnboardingTour::kMediaTop * shrunk, 1);
    EXPECT_NEAR(view->height(), OnboardingTour::kMediaHeight * shrunk, 1);
    // Its window on the server: its points at twice the scale.
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    Probe probe(toolkit_->display());
    ASSERT_TRUE(runUntil([&] {
        const auto f = probe.frame(w);
        return f && std::abs(f->width() - 2 * frame.width()) <= 2 && std::abs(f->height() - 2 * frame.height()) <= 2;
    })) << "the tour's window is not twice its "
        << frame.width() << " x " << frame.height() << " points";
}

}  // namespace
}  // namespace qv::x11test
