// Windows that are not ordinary ones (dialogs, utility and splash windows, pop-up menus no window manager
// frames, windows that never take the focus) and applications as the X11 desktop names them: by their
// window class and the .desktop entries installed, also after the program started.

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <xcb/xcb_icccm.h>

#include "app/settings_panel.h"
#include "platform/log.h"
#include "platform/scoped_env.h"
#include "sections/excluded_apps_section.h"
#include "sections/section_factory.h"
#include "settings/app_settings.h"
#include "settings/localization.h"
#include "workspaces/workspace_manager.h"
#include "app/window_drag_adapter.h"
#include "app/window_gesture_services.h"
#include "app/workspace_services.h"
#include "windows/throw_to_zone_manager.h"
#include "windows/tile_overlay_manager.h"
#include "workspaces/workspace_preview.h"
#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

class X11WindowKindsTest : public X11Test {
protected:
    AXElement elementAt(const Rect& frame) {
        AXElement element;
        Accessibility& ax = *world_->services().accessibility;
        EXPECT_EQ(ax.copyElementAtPosition(ax.systemWide(), float(frame.midX()), float(frame.midY()), element),
                  ax::kSuccess);
        return element;
    }
    // The window's element among its application's windows.
    AXElement windowElement(xcb_window_t w) {
        Accessibility& ax = *world_->services().accessibility;
        const auto list = world_->services().windowServer->copyWindowList(windowlist::kOptionOnScreenOnly, 0);
        if (!list) return {};
        for (const WindowInfo& info : *list) {
            if (info.number != w || !info.ownerPID) continue;
            std::optional<AXValue> windows;
            if (ax.copyAttributeValue(ax.application(*info.ownerPID), ax::kWindows, windows) != ax::kSuccess) return {};
            const auto* elements = axValueAs<std::vector<AXElement>>(windows);
            for (const AXElement& e : elements ? *elements : std::vector<AXElement>{}) {
                uint32_t number = 0;
                if (ax.windowNumber(e, number) == ax::kSuccess && number == w) return e;
            }
        }
        return {};
    }
    // A window of the probe's, once the manager framed it and the program lists it.
    xcb_window_t place(const Rect& rect, const std::string& title, const Probe::Kind& kind) {
        const xcb_window_t w = probe_->createWindow(rect, title, kind);
        EXPECT_TRUE(world_->runUntil([&] {
            probe_->nudgeWindowManager();
            const auto f = probe_->frame(w);
            return listed(w) && f && f->height() >= rect.height();  // a splash window has no decorations
        })) << title
            << " was not placed";
        return w;
    }
};

TEST_F(X11WindowKindsTest, WindowsThatAreNotOrdinaryHaveTheSubrolesOfTheirKind) {
    const xcb_window_t owner = place(Rect(60, 80, 300, 200), "Owner", {});
    struct Case {
        const char* title;
        Probe::Kind kind;
        const char* subrole;
    };
    const std::vector<Case> cases = {
        {"Plain", {}, ax::kSubroleStandardWindow},
        {"Transient", {.transientFor = owner}, ax::kSubroleDialog},
        {"Dialog", {.type = "_NET_WM_WINDOW_TYPE_DIALOG"}, ax::kSubroleDialog},
        {"Utility", {.type = "_NET_WM_WINDOW_TYPE_UTILITY"}, ax::kSubroleFloatingWindow},
        {"Splash", {.type = "_NET_WM_WINDOW_TYPE_SPLASH"}, ax::kSubroleSystemDialog},
        {"NoFocus", {.declinesInput = true}, ax::kSubroleStandardWindow},
    };
    Accessibility& ax = *world_->services().accessibility;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const xcb_window_t w = place(Rect(500, 300, 220, 160), c.title, c.kind);
        const AXElement element = windowElement(w);
        uint32_t number = 0;
        ASSERT_EQ(ax.windowNumber(element, number), ax::kSuccess);
        ASSERT_EQ(number, w);
        std::optional<AXValue> subrole;
        ASSERT_EQ(ax.copyAttributeValue(element, ax::kSubrole, subrole), ax::kSuccess);
        ASSERT_NE(axValueAs<std::string>(subrole), nullptr);
        EXPECT_EQ(*axValueAs<std::string>(subrole), c.subrole);
        xcb_destroy_window(probe_->connection(), w);
        probe_->sync();
        ASSERT_TRUE(world_->runUntil([&] { return !listed(w); }));
    }
}

TEST_F(X11WindowKindsTest, AModifierDragOnAPopUpMenuLeavesTheWindowBeneathAlone) {
    const xcb_window_t logo = launch({"xlogo", "-name", "underMenu", "-geometry", "300x220+300+200"}, "underMenu");
    ASSERT_NE(logo, 0u);
    const Rect before = *probe_->frame(logo);
    const Rect menu(before.minX() + 40, before.minY() + 40, 120, 90);
    const xcb_window_t popup = probe_->createWindow(menu, "Menu", {.overrideRedirect = true});
    world_->settle();

    Accessibility& ax = *world_->services().accessibility;
    AXElement element;
    EXPECT_EQ(ax.copyElementAtPosition(ax.systemWide(), float(menu.midX()), float(menu.midY()), element), ax::kNoValue)
        << "the point on the menu was taken for the window beneath";
    const Point beside{before.maxX() - 30, before.maxY() - 30};
    ASSERT_EQ(ax.copyElementAtPosition(ax.systemWide(), float(beside.x), float(beside.y), element), ax::kSuccess);
    uint32_t number = 0;
    EXPECT_EQ(ax.windowNumber(element, number), ax::kSuccess);
    EXPECT_EQ(number, logo);

    modifierDrag(xkey::kAlt, 1, Point{menu.midX(), menu.midY()}, Point{menu.midX() + 150, menu.midY() + 90});
    world_->runUntil([] { return false; }, 0.3);
    EXPECT_EQ(probe_->frame(logo), before) << "a drag begun on the menu moved the window beneath";

    // Once the menu is gone the same drag moves the window.
    xcb_unmap_window(probe_->connection(), popup);
    probe_->sync();
    world_->settle();
    modifierDrag(xkey::kAlt, 1, Point{menu.midX(), menu.midY()}, Point{menu.midX() + 150, menu.midY() + 90});
    EXPECT_TRUE(waitForFrame(logo, before.offsetBy(150, 90)));
}

// Override-redirect windows that are no menu over the window beneath: a drag begun on that window moves it.
TEST_F(X11WindowKindsTest, AModifierDragThroughAnOverrideRedirectWindowThatIsNoMenuMovesTheWindowBeneath) {
    struct Case {
        const char* name;
        bool aroundTheFrame;  // else over the whole screen
        Probe::Kind kind;
    };
    const Case cases[] = {
        // As some window managers widen every frame's edges: an InputOnly window 14 px around it, mapped
        // above it, which shows nothing.
        {"edged", true, {.overrideRedirect = true, .inputOnly = true}},
        // A compositing manager started after the program (or one that replaces the last) maps its overlay
        // over the whole screen and draws the desktop into it, its input shape empty so that every press
        // reaches the windows beneath.
        {"overlaid", false, {.overrideRedirect = true, .passesInput = true}},
    };
    // Each case grabs its window at the same spot, the second often within half a second of the first: with
    // a drag between them, that press begins a drag of its own, not a double click (which centres).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t logo = launch({"xlogo", "-name", c.name, "-geometry", "300x220+300+200"}, c.name);
        ASSERT_NE(logo, 0u);
        const Rect before = *probe_->frame(logo);
        const Rect cover =
            c.aroundTheFrame ? before.insetBy(-14, -14) : Rect(0, 0, screenSize_.width, screenSize_.height);
        const xcb_window_t over = probe_->createWindow(cover, "Over", c.kind);
        world_->settle();

        Accessibility& ax = *world_->services().accessibility;
        AXElement element;
        ASSERT_EQ(ax.copyElementAtPosition(ax.systemWide(), float(before.midX()), float(before.midY()), element),
                  ax::kSuccess)
            << "the window beneath was taken for a pop-up's";
        uint32_t number = 0;
        EXPECT_EQ(ax.windowNumber(element, number), ax::kSuccess);
        EXPECT_EQ(number, logo);

        const Point grab{std::round(before.midX()), std::round(before.midY())};
        modifierDrag(xkey::kAlt, 1, grab, Point{grab.x + 150, grab.y + 90});
        EXPECT_TRUE(waitForFrame(logo, before.offsetBy(150, 90)))
            << frameFits(logo, before.offsetBy(150, 90)).message();
        xcb_destroy_window(probe_->connection(), over);
        xcb_destroy_window(probe_->connection(), logo);
        probe_->sync();
        ASSERT_TRUE(world_->runUntil([&] { return !listed(logo); }));
    }
}

TEST_F(X11WindowKindsTest, AWindowThatNeverTakesTheFocusIsBroughtForwardWithoutIt) {
    const xcb_window_t shy = place(Rect(200, 150, 300, 200), "Shy", {.declinesInput = true});
    const xcb_window_t logo = launch({"xlogo", "-name", "overShy", "-geometry", "300x220+260+180"}, "overShy");
    ASSERT_NE(logo, 0u);
    focus(logo);
    const auto order = [&] {
        const auto list = probe_->clients();  // bottom to top
        return std::find(list.begin(), list.end(), shy) > std::find(list.begin(), list.end(), logo);
    };
    ASSERT_FALSE(order());

    Accessibility& ax = *world_->services().accessibility;
    const Rect shyFrame = *probe_->frame(shy);
    AXElement element;
    ASSERT_EQ(ax.copyElementAtPosition(ax.systemWide(), float(shyFrame.minX() + 20), float(shyFrame.midY()), element),
              ax::kSuccess);
    uint32_t number = 0;
    ASSERT_EQ(ax.windowNumber(element, number), ax::kSuccess);
    ASSERT_EQ(number, shy);
    bool settable = true;
    ASSERT_EQ(ax.isAttributeSettable(element, ax::kFocused, settable), ax::kSuccess);
    EXPECT_FALSE(settable);
    EXPECT_EQ(ax.setAttributeValue(element, ax::kMain, AXValue{true}), ax::kSuccess);
    EXPECT_TRUE(world_->runUntil(order)) << "the window was not raised";
    EXPECT_EQ(probe_->activeWindow(), logo) << "the focus left the window that had it";

    // Moved like any window.
    const Point grab{std::round(probe_->frame(shy)->minX() + 20), std::round(probe_->frame(shy)->minY() + 40)};
    const Rect before = *probe_->frame(shy);
    modifierDrag(xkey::kAlt, 1, grab, Point{grab.x + 100, grab.y + 50});
    EXPECT_TRUE(waitForFrame(shy, before.offsetBy(100, 50)));
}

// An on-screen keyboard's window never takes the focus: a click on one of its keys, while the settings panel
// has a name field open, leaves the panel open and the keyboard with the field for the next key. A toolkit
// lists WM_TAKE_FOCUS for every window, the keyboard's too: one that declines input and keeps out of the task
// bar, or is a dock, is such a keyboard all the same. A click on a window that declines input only to take
// the focus itself when offered, or on an ordinary window, closes the panel.
TEST_F(X11WindowKindsTest, AClickOnAWindowThatNeverTakesTheFocusLeavesTheSettingsPanelOpenWithItsField) {
    struct Case {
        const char* title;
        Probe::Kind kind;
        bool keepsPanel;
    };
    const std::vector<Case> cases = {
        {"Keyboard", {.declinesInput = true}, true},
        {"Toolkit keyboard",
         {.declinesInput = true, .asksForFocus = true, .state = "_NET_WM_STATE_SKIP_TASKBAR"},
         true},
        {"Docked keyboard", {.type = "_NET_WM_WINDOW_TYPE_DOCK", .declinesInput = true, .asksForFocus = true}, true},
        {"Takes the focus when offered", {.declinesInput = true, .asksForFocus = true}, false},
        {"Ordinary", {}, false},
    };
    app::AppDelegate& delegate = world_->program().delegate();
    Accessibility& ax = *world_->services().accessibility;
    int clicks = 0;
    const uint64_t counter = world_->services().appEventMonitors->addGlobalMonitor(
        eventMaskBit(EventType::leftMouseDown), [&](const Event&) { ++clicks; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const Rect frame(200, 450, 400, 150);
        const xcb_window_t w = probe_->createWindow(frame, c.title, c.kind);
        // Found by the program where it lies, as the panel asks on a click.
        ASSERT_TRUE(world_->runUntil([&] {
            probe_->nudgeWindowManager();
            AXElement element;
            uint32_t number = 0;
            return ax.copyElementAtPosition(ax.systemWide(), float(frame.midX()), float(frame.maxY() - 30), element) ==
                       ax::kSuccess &&
                   ax.windowNumber(element, number) == ax::kSuccess && number == w;
        })) << "the program does not find the window";

        delegate.togglePopover();
        ASSERT_TRUE(world_->runUntil([&] { return delegate.isPopoverVisible(); })) << "the panel did not open";
        auto& settings = dynamic_cast<app::SettingsPanelController&>(delegate.popoverPanel());
        const auto pressNamed = [&](const std::string& name) {
            for (const auto& e : settings.view().elements())
                if (e.name == name && e.press) {
                    e.press();
                    return true;
                }
            return false;
        };
        ASSERT_TRUE(world_->runUntil([&] { return pressNamed("Capture Current Setup") || pressNamed("Workspaces"); }));
        ASSERT_TRUE(
            world_->runUntil([&] { return settings.fieldHasKeyboard() || pressNamed("Capture Current Setup"); }));
        ASSERT_TRUE(world_->runUntil([&] { return settings.fieldHasKeyboard(); })) << "no name field opened";
        const int before = clicks;
        probe_->moveTo(static_cast<int>(frame.midX()), static_cast<int>(frame.maxY()) - 30);
        probe_->button(1, true);
        probe_->button(1, false);
        ASSERT_TRUE(world_->runUntil([&] { return clicks > before; }));
        // The panel's own monitor hears a click before the test's: closing starts at once, its fade later.
        if (!c.keepsPanel) {
            EXPECT_TRUE(settings.controller().isClosing()) << "a click on the window left the panel open";
            ASSERT_TRUE(world_->runUntil([&] { return !delegate.isPopoverVisible(); }));
        } else {
            EXPECT_FALSE(settings.controller().isClosing()) << "a click on the keyboard's window closed the panel";
            EXPECT_TRUE(settings.fieldHasKeyboard()) << "the name field lost the keyboard";
            delegate.togglePopover();
            ASSERT_TRUE(world_->runUntil([&] { return !delegate.isPopoverVisible(); }));
        }
        xcb_destroy_window(probe_->connection(), w);
        probe_->sync();
    }
    world_->services().appEventMonitors->removeMonitor(counter);
}

// What the program asks of a window, read back from the server: a raise puts it on top of the others, full
// screen is a state added or removed (asked twice, it stays as asked), a changed title is read again, and a
// press of its close button closes it.
TEST_F(X11WindowKindsTest, WhatTheProgramAsksOfAWindowIsWhatTheServerShows) {
    Accessibility& ax = *world_->services().accessibility;
    const xcb_window_t low = place(Rect(100, 120, 300, 200), "Low", {});
    const xcb_window_t high = place(Rect(220, 180, 300, 200), "High", {});
    const auto above = [&](xcb_window_t a, xcb_window_t b) {
        const auto list = probe_->clients();  // bottom to top
        return std::find(list.begin(), list.end(), a) > std::find(list.begin(), list.end(), b);
    };
    ASSERT_TRUE(world_->runUntil([&] { return above(high, low); }));
    const AXElement element = windowElement(low);
    ASSERT_TRUE(element);

    EXPECT_EQ(ax.performAction(element, ax::kActionRaise), ax::kSuccess);
    EXPECT_TRUE(world_->runUntil([&] { return above(low, high); })) << "the raised window is not on top";

    const auto has = [&](xcb_window_t w, const char* state) {
        const auto states = probe_->states(w);
        return std::find(states.begin(), states.end(), state) != states.end();
    };
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "full screen on" : "full screen off");
        EXPECT_EQ(ax.setAttributeValue(element, ax::kFullScreen, AXValue{on}), ax::kSuccess);
        EXPECT_EQ(ax.setAttributeValue(element, ax::kFullScreen, AXValue{on}), ax::kSuccess);
        world_->settle();
        // The window manager handles its requests in order: once it has handled one sent after both, it has
        // handled both.
        probe_->changeState(high, on, "_NET_WM_STATE_ABOVE");
        ASSERT_TRUE(world_->runUntil([&] { return has(high, "_NET_WM_STATE_ABOVE") == on; }));
        EXPECT_EQ(has(low, "_NET_WM_STATE_FULLSCREEN"), on);
    }

    const std::string retitled = "Low, renamed";
    xcb_connection_t* c = probe_->connection();
    xcb_icccm_set_wm_name(c, low, XCB_ATOM_STRING, 8, static_cast<uint32_t>(retitled.size()), retitled.data());
    probe_->sync();
    const auto title = [&] {
        std::optional<AXValue> value;
        ax.copyAttributeValue(element, ax::kTitle, value);
        const auto* text = axValueAs<std::string>(value);
        return text ? *text : std::string();
    };
    EXPECT_TRUE(world_->runUntil([&] { return title() == retitled; })) << "the title is still " << title();

    const xcb_window_t logo = launch({"xlogo", "-name", "closing", "-geometry", "200x150+500+300"}, "closing");
    ASSERT_NE(logo, 0u);
    std::optional<AXValue> button;
    ASSERT_EQ(ax.copyAttributeValue(windowElement(logo), ax::kCloseButton, button), ax::kSuccess);
    const auto* closeButton = axValueAs<AXElement>(button);
    ASSERT_NE(closeButton, nullptr);
    EXPECT_EQ(ax.performAction(*closeButton, ax::kActionPress), ax::kSuccess);
    EXPECT_TRUE(world_->runUntil([&] { return !listed(logo); })) << "the window did not close";
}

// ----------------------------------------------------------------------------------- applications

// The application folders are the test's own.
class X11ApplicationsTest : public X11Test {
protected:
    void SetUp() override {
        // The window manager starts with the session's folders; the program reads them on demand.
        X11Test::SetUp();
        char pattern[] = "/tmp/qv-x11-apps-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dataHome_ = pattern;
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        ::setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dataHome_ + "/system").c_str(), 1);
    }
    void TearDown() override {
        X11Test::TearDown();
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DATA_DIRS");
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(dataHome_, ec);
    }
    std::string install(const std::string& id, const std::string& text) {
        std::filesystem::create_directories(dataHome_ + "/applications");
        const std::string path = dataHome_ + "/applications/" + id + ".desktop";
        std::ofstream(path) << text;
        return path;
    }
    std::optional<RunningApplication> runningWithPid(pid_t pid) {
        return world_->services().workspace->application(static_cast<int32_t>(pid));
    }

    std::string dataHome_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(X11ApplicationsTest, AnApplicationIsNamedByItsWindowClassUntilItsDesktopEntryIsInstalled) {
    std::filesystem::create_directories(dataHome_ + "/applications");
    const xcb_window_t term = launch({"xterm", "-name", "identterm", "-class", "QvProbeTerm"}, "identterm");
    ASSERT_NE(term, 0u);
    const pid_t pid = clients_.back().pid();
    Workspace& workspace = *world_->services().workspace;

    auto app = runningWithPid(pid);
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->bundleIdentifier, "QvProbeTerm") << "the window class is the application's identity";
    EXPECT_EQ(app->localizedName, "QvProbeTerm");
    EXPECT_FALSE(app->bundlePath.has_value());
    EXPECT_FALSE(workspace.urlForApplication("QvProbeTerm").has_value());

    // Installed while the program runs: an entry under another name that says which windows are its own.
    const std::string path = install("org.example.ProbeTerminal",
                                     "[Desktop Entry]\nType=Application\nName=Probe Terminal\n"
                                     "Exec=xterm -class QvProbeTerm %U\nStartupWMClass=QvProbeTerm\n");
    world_->settle();  // the folders are looked at once per turn of the main queue

    EXPECT_EQ(workspace.urlForApplication("QvProbeTerm"), path) << "the new entry was not read";
    app = runningWithPid(pid);
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->bundleIdentifier, "QvProbeTerm");
    EXPECT_EQ(app->localizedName, "Probe Terminal");
    EXPECT_EQ(app->bundlePath, path);
    const auto installed = workspace.installedApplications();
    EXPECT_TRUE(std::any_of(installed.begin(), installed.end(), [&](const InstalledApplication& a) {
        return a.path == path && a.bundleIdentifier == "QvProbeTerm" && a.name == "Probe Terminal";
    }));

    // Removed again: not installed any more.
    std::filesystem::remove(path);
    world_->settle();
    EXPECT_FALSE(workspace.urlForApplication("QvProbeTerm").has_value());
}

// GNOME's applications carry no StartupWMClass and a class unlike their entry's name: the window names its
// entry itself (GTK's application id, KDE's desktop file). The running application, the installed one, a
// pick from either list and the row of an exclusion are then one application, named in the interface
// language.
TEST_F(X11ApplicationsTest, AWindowThatNamesItsEntryIsThatApplicationInEveryList) {
    std::filesystem::create_directories(dataHome_ + "/system/pixmaps");
    const std::string icon = dataHome_ + "/system/pixmaps/qv-calculator.png";
    std::ofstream(icon) << "png";
    const std::string path = install("org.example.Calculator",
                                     "[Desktop Entry]\nType=Application\nName=Calculator\nName[de]=Rechner\n"
                                     "Icon=qv-calculator\nExec=qv-calculator-elsewhere\n");
    const std::string id = "org.example.Calculator";
    Workspace& workspace = *world_->services().workspace;
    sections::SectionServices& sections = world_->program().sections().services();
    struct Case {
        const char* property;
        const char* value;
    };
    int started = 0;
    for (const Case& c : {Case{"_GTK_APPLICATION_ID", "org.example.Calculator"},
                          Case{"_KDE_NET_WM_DESKTOP_FILE", "org.example.Calculator"},
                          Case{"_KDE_NET_WM_DESKTOP_FILE", "/usr/share/applications/org.example.Calculator.desktop"}}) {
        SCOPED_TRACE(std::string(c.property) + " " + c.value);
        const std::string instance = "calcterm" + std::to_string(++started);
        const xcb_window_t term = launch({"xterm", "-name", instance, "-class", "QvCalc"}, instance);
        ASSERT_NE(term, 0u);
        const pid_t pid = clients_.back().pid();
        ASSERT_EQ(runningWithPid(pid)->bundleIdentifier, "QvCalc") << "nothing but its class names it yet";

        // Said after the window showed: the change is followed.
        probe_->setTextProperty(term, c.property, c.value);
        ASSERT_TRUE(world_->runUntil([&] { return runningWithPid(pid)->bundleIdentifier == id; }))
            << "still " << runningWithPid(pid)->bundleIdentifier.value_or("nothing");
        const auto app = runningWithPid(pid);
        EXPECT_EQ(app->localizedName, "Calculator");
        EXPECT_EQ(app->bundlePath, path);
        EXPECT_EQ(app->iconPath, icon);
        EXPECT_EQ(workspace.urlForApplication(id), path);
        const auto running = sections::runningAppEntries(sections);
        const auto installed = sections::installedAppEntries(sections);
        const auto listed = [&](const std::vector<sections::RunningAppEntry>& list) {
            return std::count_if(list.begin(), list.end(),
                                 [&](const auto& e) { return e.id == id && e.name == "Calculator"; });
        };
        EXPECT_EQ(listed(running), 1) << "picked from the running applications, it is the installed one";
        EXPECT_EQ(listed(installed), 1);
        clients_.pop_back();
        ASSERT_TRUE(world_->runUntil([&] { return !runningWithPid(pid); }));
    }

    // The names follow the interface language, running or not.
    const xcb_window_t term = launch({"xterm", "-name", "calcterm", "-class", "QvCalc"}, "calcterm");
    ASSERT_NE(term, 0u);
    const pid_t pid = clients_.back().pid();
    probe_->setTextProperty(term, "_GTK_APPLICATION_ID", id);
    ASSERT_TRUE(world_->runUntil([&] { return runningWithPid(pid)->bundleIdentifier == id; }));
    world_->program().localization().setLanguage(AppLanguage::de);
    EXPECT_EQ(runningWithPid(pid)->localizedName, "Rechner");
    EXPECT_EQ(workspace.installedApplication(path)->name, "Rechner");
    EXPECT_EQ(sections::excludedAppInfo(workspace, id, sections.defaults).name, "Rechner");
    world_->program().localization().setLanguage(AppLanguage::en);
    EXPECT_EQ(runningWithPid(pid)->localizedName, "Calculator");
}

// The hover preview of a workspace draws each window's application by its desktop entry's icon, as the
// workspace's row lists it: one running (its window names its entry) and one installed that does not run.
// A client no entry names gets its tile with the initial of its class.
TEST_F(X11ApplicationsTest, TheWorkspacePreviewShowsEachApplicationsIconFromItsDesktopEntry) {
    std::filesystem::create_directories(dataHome_ + "/system/pixmaps");
    std::map<std::string, std::string> icons;
    for (const char* name : {"Calculator", "Notes"}) {
        const std::string id = std::string("org.example.") + name;
        icons[id] = dataHome_ + "/system/pixmaps/qv-" + name + ".png";
        std::ofstream(icons[id]) << "png";
        install(id, std::string("[Desktop Entry]\nType=Application\nName=") + name + "\nIcon=qv-" + name +
                        "\nExec=qv-" + name + "-elsewhere\n");
    }
    const xcb_window_t term = launch({"xterm", "-name", "calcterm", "-class", "QvCalc"}, "calcterm");
    ASSERT_NE(term, 0u);
    const pid_t pid = clients_.back().pid();
    probe_->setTextProperty(term, "_GTK_APPLICATION_ID", "org.example.Calculator");
    ASSERT_TRUE(world_->runUntil([&] { return runningWithPid(pid)->bundleIdentifier == "org.example.Calculator"; }));
    const xcb_window_t plain = launch({"xterm", "-name", "plainterm", "-class", "QvPlain"}, "plainterm");
    ASSERT_NE(plain, 0u);

    const auto screens = world_->services().screens->screens();
    workspaces::Workspace workspace;
    workspace.id = Uuid::random();
    workspace.capturedTopology.displays = workspaces::topologyDescriptors(screens);
    for (const auto& [bundle, x] : {std::pair<std::string, double>{"org.example.Calculator", 0},
                                    {"org.example.Notes", 1.0 / 3},
                                    {"QvPlain", 2.0 / 3}}) {
        workspaces::WorkspaceWindowRecord record;
        record.bundleID = bundle;
        record.relativeFrame.x = x;
        record.relativeFrame.width = 1.0 / 3;
        record.relativeFrame.height = 1;
        record.displayRole = workspaces::DisplayRole::primary();
        record.displayLogicalSize = screens.front()->frame.size;
        workspace.windows.push_back(record);
    }
    workspaces::WorkspacePreviewManager& preview = world_->program().workspaces().preview->preview();
    preview.show(workspace);
    ASSERT_EQ(preview.panels().size(), 1u);
    std::set<std::string> images;
    std::vector<std::string> texts;
    for (const DrawCommand& c : preview.panels().begin()->second->content()) {
        if (c.kind == DrawCommand::Kind::image) images.insert(c.text);
        if (c.kind == DrawCommand::Kind::text) texts.push_back(c.text);
    }
    preview.hide();
    EXPECT_EQ(images, (std::set<std::string>{icons["org.example.Calculator"], icons["org.example.Notes"]}));
    EXPECT_EQ(texts, std::vector<std::string>{"Q"}) << "the client without an entry is its tile with its initial";
}

// A throw previews where the window goes with its application's icon from its desktop entry, as the layout
// picker and the workspace preview show it; a client no entry names gets its tile with the initial of its
// class, not a bare grey square.
TEST_F(X11ApplicationsTest, TheThrowPreviewShowsTheApplicationsIconFromItsDesktopEntry) {
    std::filesystem::create_directories(dataHome_ + "/system/pixmaps");
    const std::string icon = dataHome_ + "/system/pixmaps/qv-calculator.png";
    std::ofstream(icon) << "png";
    install("org.example.Calculator",
            "[Desktop Entry]\nType=Application\nName=Calculator\nIcon=qv-calculator\n"
            "Exec=qv-calculator-elsewhere\n");
    const xcb_window_t term = launch({"xterm", "-name", "calcterm", "-class", "QvCalc"}, "calcterm");
    ASSERT_NE(term, 0u);
    const pid_t calculator = clients_.back().pid();
    probe_->setTextProperty(term, "_GTK_APPLICATION_ID", "org.example.Calculator");
    ASSERT_TRUE(
        world_->runUntil([&] { return runningWithPid(calculator)->bundleIdentifier == "org.example.Calculator"; }));
    ASSERT_NE(launch({"xterm", "-name", "plainterm", "-class", "QvPlain"}, "plainterm"), 0u);
    const pid_t plain = clients_.back().pid();

    app::Program& program = world_->program();
    ThrowToZoneManager& throws = program.pending().throwToZone->manager();
    const TileOverlayManager& overlay = program.pending().windowDrag->tileOverlay();
    const ScreenRef screen = world_->services().screens->screens().front();
    const Point origin{screen->frame.midX(), screen->frame.midY()};
    struct Case {
        pid_t pid;
        std::vector<std::string> images, texts;
    };
    for (const Case& c : {Case{calculator, {icon}, {}}, Case{plain, {}, {"Q"}}}) {
        SCOPED_TRACE(c.pid == plain ? "a client without an entry" : "the calculator");
        WindowContext context;
        context.pid = static_cast<int32_t>(c.pid);
        throws.beginThrow(origin, context, screen, {});
        throws.updateThrow(Point{origin.x + 60, origin.y});  // a half: previewed with the icon
        ASSERT_NE(overlay.overlayPanel(), nullptr);
        ASSERT_TRUE(overlay.isPanelVisible());
        std::vector<std::string> images, texts;
        for (const DrawCommand& d : overlay.overlayPanel()->content()) {
            if (d.kind == DrawCommand::Kind::image) images.push_back(d.text);
            if (d.kind == DrawCommand::Kind::text) texts.push_back(d.text);
        }
        throws.cancelThrow();
        EXPECT_EQ(images, c.images);
        EXPECT_EQ(texts, c.texts);
    }
}

// An application picked by its name keeps that name in its row: installed and not running, and after it
// is uninstalled.
TEST_F(X11ApplicationsTest, AnExcludedApplicationIsListedByItsNameRunningOrNot) {
    const std::string path = install("meineditor",
                                     "[Desktop Entry]\nType=Application\nName=My Editor\n"
                                     "Name[de]=Mein Editor\nExec=meineditor-elsewhere\n");
    world_->program().localization().setLanguage(AppLanguage::de);
    sections::SectionServices& sections = world_->program().sections().services();
    Workspace& workspace = *world_->services().workspace;
    const auto installed = sections::installedAppEntries(sections);
    const auto picked =
        std::find_if(installed.begin(), installed.end(), [](const auto& e) { return e.name == "Mein Editor"; });
    ASSERT_NE(picked, installed.end()) << "the chooser lists the entry by its German name";
    sections::excludePickedApplication(sections, picked->id, picked->name);
    ASSERT_EQ(world_->program().settings().blacklistedBundleIDs(), std::vector<std::string>{"meineditor"});
    EXPECT_EQ(sections::excludedAppInfo(workspace, "meineditor", sections.defaults).name, "Mein Editor");

    std::filesystem::remove(path);
    world_->settle();
    ASSERT_FALSE(workspace.urlForApplication("meineditor").has_value());
    EXPECT_EQ(sections::excludedAppInfo(workspace, "meineditor", sections.defaults).name, "Mein Editor");
}

// A program whose window class is its entry's Exec program (xterm started under another name takes it as
// its instance): captured under its entry's identity, and started again from that entry by a restore.
TEST_F(X11ApplicationsTest, AnApplicationFoundByItsProgramIsLaunchedAgainAtARestore) {
    const std::string program = dataHome_ + "/qv-calculator";
    std::filesystem::create_symlink("/usr/bin/xterm", program);
    const std::string id = "org.example.Calculator";
    const std::string path = install(
        id, "[Desktop Entry]\nType=Application\nName=Calculator\nExec=" + program + " -geometry 40x10+100+120 %U\n");
    const xcb_window_t first = launch({program, "-geometry", "40x10+100+120"}, "qv-calculator");
    ASSERT_NE(first, 0u);
    const pid_t pid = clients_.back().pid();
    ASSERT_EQ(runningWithPid(pid)->bundleIdentifier, id);
    EXPECT_EQ(runningWithPid(pid)->localizedName, "Calculator");

    workspaces::WorkspaceManager& manager = *world_->program().workspaces().manager;
    const workspaces::CaptureResult captured = manager.captureWorkspace();
    ASSERT_TRUE(std::any_of(captured.windows.begin(), captured.windows.end(),
                            [&](const workspaces::WorkspaceWindowRecord& r) { return r.bundleID == id; }));
    workspaces::Workspace saved;
    saved.id = Uuid::random();
    saved.name = "Sums";
    saved.windows = captured.windows;
    saved.capturedTopology = captured.capturedTopology;
    clients_.pop_back();
    // Gone for the program too, not only for the server: a restore launches only what does not run.
    const auto stillRuns = [&] {
        const auto running = world_->services().workspace->runningApplications();
        return std::any_of(running.begin(), running.end(),
                           [&](const RunningApplication& app) { return app.bundleIdentifier == id; });
    };
    ASSERT_TRUE(world_->runUntil([&] { return !probe_->clientWithClass("qv-calculator") && !stillRuns(); }));

    // The program's launches go to the display it runs on.
    qv::testing::ScopedEnv display("DISPLAY");
    ::setenv("DISPLAY", server_->display().c_str(), 1);
    manager.restoreWorkspace(saved);
    std::optional<xcb_window_t> again;
    EXPECT_TRUE(world_->runUntil([&] { return (again = probe_->clientWithClass("qv-calculator")).has_value(); }))
        << "not launched again from " << path;
    for (const RunningApplication& app : world_->services().workspace->runningApplications())
        if (app.bundleIdentifier == id) world_->services().workspace->terminate(app.pid);
}

// An entry is started from the arguments its Exec line gives, never by a shell: a backtick outside quotes
// makes the entry one the format forbids, which starts nothing and is said in the log; field codes stand
// for the entry's icon, name and file; what is quoted reaches the program as it is written.
TEST_F(X11ApplicationsTest, AnEntryStartsFromItsOwnArgumentsWithoutAShell) {
    const std::string record = dataHome_ + "/record-arguments", written = dataHome_ + "/arguments";
    std::ofstream(record) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << written
                          << ".part && mv " << written << ".part " << written << "\n";
    ASSERT_EQ(::chmod(record.c_str(), 0755), 0);
    const std::string touched = dataHome_ + "/touched";
    const std::string refused = install("org.example.Refused",
                                        "[Desktop Entry]\nType=Application\nName=Refused\n"
                                        "Exec=" +
                                            record + " -T `touch " + touched + "`\n");
    const std::string recorder = install(
        "org.example.Recorder", "[Desktop Entry]\nType=Application\nName=Recorder\nIcon=qv-recorder\nExec=" + record +
                                    " %U --name=%c %i %k \"\\$HOME \\`id\\`\" 100%% %d\n");
    Workspace& workspace = *world_->services().workspace;
    qv::testing::ScopedEnv display("DISPLAY");
    ::setenv("DISPLAY", server_->display().c_str(), 1);

    auto capture = std::make_shared<CapturingLogSink>();
    const auto previous = Log::sink();
    Log::setSink(capture);
    std::optional<std::string> error;
    bool completed = false;
    workspace.openApplication(refused, {}, [&](std::optional<RunningApplication>, std::optional<std::string> e) {
        completed = true;
        error = e;
    });
    const bool ended = world_->runUntil([&] { return completed || std::filesystem::exists(touched); });
    Log::setSink(previous);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(std::filesystem::exists(touched)) << "the backtick's command ran";
    EXPECT_TRUE(completed && error.has_value()) << "the launch is told as failed";
    EXPECT_TRUE(capture->contains("workspace", "Did not start " + refused)) << "the refusal is said";

    workspace.openApplication(recorder, {}, nullptr);
    ASSERT_TRUE(world_->runUntil([&] { return std::filesystem::exists(written); })) << "the recorder never ran";
    std::ifstream in(written);
    std::vector<std::string> arguments;
    for (std::string line; std::getline(in, line);) arguments.push_back(line);
    EXPECT_EQ(arguments,
              (std::vector<std::string>{"--name=Recorder", "--icon", "qv-recorder", recorder, "$HOME `id`", "100%"}));
    EXPECT_FALSE(std::filesystem::exists(touched));
}

// One process shows windows of two applications, as a suite's start window beside its word processor's, the
// start window in front. Each window is the application it names: a capture keeps the word processor's
// window under its own entry, and a restore with nothing running starts that entry again.
TEST_F(X11ApplicationsTest, EachWindowOfAProcessIsTheApplicationItNamesInACaptureAndARestore) {
    const std::string writer = install("org.example.Writer",
                                       "[Desktop Entry]\nType=Application\nName=Writer\nStartupWMClass=QvWriter\n"
                                       "Exec=xterm -class QvWriter -name qvwriter -geometry 40x10+420+160 %U\n");
    // Two windows of the probe's one connection: to the program, one application.
    xcb_connection_t* c = probe_->connection();
    const auto window = [&](const Rect& r, const std::string& title, const std::string& classes) {
        const xcb_window_t w = xcb_generate_id(c);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const uint32_t background = screen->white_pixel;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, probe_->root(), int16_t(r.minX()), int16_t(r.minY()),
                          uint16_t(r.width()), uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        xcb_icccm_set_wm_name(c, w, XCB_ATOM_STRING, 8, uint32_t(title.size()), title.data());
        xcb_icccm_set_wm_class(c, w, uint32_t(classes.size()), classes.data());
        xcb_map_window(c, w);
        probe_->sync();
        return w;
    };
    const xcb_window_t document = window(Rect(420, 160, 320, 200), "Letter", std::string("qvwriter\0QvWriter", 17));
    const xcb_window_t start = window(Rect(80, 140, 300, 200), "Start", std::string("qvsuite\0QvSuite", 15));
    probe_->activate(start);
    Workspace& workspace = *world_->services().workspace;
    ASSERT_TRUE(world_->runUntil([&] {
        probe_->nudgeWindowManager();
        return probe_->frame(document) && probe_->frame(start) && probe_->activeWindow() == start &&
               !workspace.applications("QvWriter").empty();
    })) << "the two windows were never managed";
    const auto writers = workspace.applications("QvWriter");
    ASSERT_EQ(writers.size(), 1u);
    EXPECT_EQ(writers[0].localizedName, "Writer") << "named by its own window's entry";
    EXPECT_EQ(writers[0].bundlePath, writer);
    const auto suites = workspace.applications("QvSuite");
    ASSERT_EQ(suites.size(), 1u);
    EXPECT_EQ(suites[0].pid, writers[0].pid) << "one process";

    workspaces::WorkspaceManager& manager = *world_->program().workspaces().manager;
    const workspaces::CaptureResult captured = manager.captureWorkspace();
    std::multiset<std::string> bundles;
    for (const auto& r : captured.windows) bundles.insert(r.bundleID);
    EXPECT_EQ(bundles.count("QvWriter"), 1u) << ::testing::PrintToString(bundles);
    EXPECT_EQ(bundles.count("QvSuite"), 1u) << ::testing::PrintToString(bundles);
    workspaces::Workspace saved;
    saved.id = Uuid::random();
    saved.name = "Letters";
    saved.windows = captured.windows;
    saved.capturedTopology = captured.capturedTopology;

    for (const xcb_window_t w : {document, start}) xcb_destroy_window(c, w);
    probe_->sync();
    ASSERT_TRUE(world_->runUntil([&] { return workspace.applications("QvWriter").empty(); }));
    qv::testing::ScopedEnv display("DISPLAY");
    ::setenv("DISPLAY", server_->display().c_str(), 1);
    manager.restoreWorkspace(saved);
    EXPECT_TRUE(world_->runUntil([&] { return probe_->clientWithClass("QvWriter").has_value(); }))
        << "the word processor was not started again from " << writer;
    for (const RunningApplication& app : workspace.applications("QvWriter")) workspace.terminate(app.pid);
}

TEST_F(X11ApplicationsTest, APipeADeviceAFolderOrAHugeFileAmongTheEntriesIsSkippedWithOneLineEach) {
    const std::string good = install("editor", "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n");
    const std::string apps = dataHome_ + "/applications/";
    // A pipe with no writer: opening it to read would wait for one for ever.
    ASSERT_EQ(::mkfifo((apps + "evil.desktop").c_str(), 0600), 0);
    std::filesystem::create_directories(apps + "folder.desktop");
    std::filesystem::create_symlink("/dev/zero", apps + "zero.desktop");
    {
        std::ofstream huge(apps + "huge.desktop");
        huge << "[Desktop Entry]\nType=Application\nName=Huge\nExec=huge\nComment=";
        huge << std::string(2 * 1024 * 1024, 'x') << "\n";
    }
    auto capture = std::make_shared<CapturingLogSink>();
    const auto previous = Log::sink();
    Log::setSink(capture);
    const auto installed = world_->services().workspace->installedApplications();
    Log::setSink(previous);

    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0].path, good);
    std::vector<std::string> lines;
    for (const LogRecord& r : capture->records()) lines.push_back(r.message);
    const auto said = [&lines](const std::string& name, const std::string& why) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(name) != std::string::npos && line.find(why) != std::string::npos;
        });
    };
    EXPECT_EQ(said("evil.desktop", "not a regular file"), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(said("folder.desktop", "not a regular file"), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(said("zero.desktop", "not a regular file"), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(said("huge.desktop", "too large"), 1) << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace qv::x11test
