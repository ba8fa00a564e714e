// The world of the program's interactive run on the simulated desktop.

#include "platform/sim/sim_desktop.h"

namespace qv::sim {

namespace {

// Builds the starting world in one pass: the screens first, then four application descriptions
// with windows and menus, and last the calls that install and run them. The descriptions are plain
// values until the desktop receives them, so they can be filled in any order. The closing calls
// are order-sensitive, because activation decides which application ends up in front. Calendar is
// installed but not added, so it is there to be launched rather than already running.
WindowSpec window(std::string title, Rect frame, Size minSize = {0, 0}) {
    WindowSpec w;
    w.title = std::move(title);
    w.frame = frame;
    w.minSize = minSize;
    return w;
}

MenuItemSpec item(std::string title, std::optional<std::string> cmdChar = std::nullopt, bool enabled = true) {
    MenuItemSpec m;
    m.title = std::move(title);
    m.cmdChar = std::move(cmdChar);
    m.enabled = enabled;
    return m;
}

// A File menu whose "New Window" opens another window shortly after, as a real application would.
std::vector<MenuItemSpec> standardMenus(const std::string& appName, const std::string& newTitle) {
    MenuItemSpec app = item(appName);
    app.children = {item("About " + appName), item("Quit " + appName, "Q")};
    MenuItemSpec file = item("File");
    MenuItemSpec newWindow = item("New Window", "N");
    // The title is captured by value because the handler runs long after this function has
    // returned. The pid arrives with the press, so the menu can be built before its application
    // has one.
    newWindow.onPress = [newTitle](SimDesktop& desktop, int32_t pid) {
        // Counted before the new window is requested. With two windows open, Notes gets "Note 3"
        // at (208, 168), 24 points further along both axes per existing window.
        const size_t count = desktop.windowsOf(pid).size();
        WindowSpec w;
        w.title = newTitle + " " + std::to_string(count + 1);
        w.frame = Rect(160 + 24.0 * count, 120 + 24.0 * count, 700, 500);
        desktop.openWindow(pid, w, 0.2);
    };
    file.children = {newWindow, item("Close Window", "W")};
    MenuItemSpec windowMenu = item("Window");
    windowMenu.children = {item("Minimize", "M"), item("Zoom"),
                           item("Tile Window to Left of Screen", std::nullopt, false)};
    return {app, file, windowMenu};
}

}  // namespace

void makeDemoDesktop(SimDesktop& desktop) {
    // The first screen must start at (0, 0), or setScreens throws. The second spans y -180 to 900
    // with y up, so both tops line up at 900.
    desktop.setScreens({makeScreen(Rect(0, 0, 1440, 900), 1, 64, DockEdge::bottom, 25, "Built-in Display"),
                        makeScreen(Rect(1440, -180, 1920, 1080), 2, 0, DockEdge::bottom, 25, "External Display")});

    AppSpec notes;
    notes.bundleIdentifier = "com.example.notes";
    notes.name = "Notes";
    notes.iconColor = 0xFFF2C94C;
    notes.bundlePath = "/Applications/Notes.app";
    notes.windows = {window("Shopping List", Rect(80, 90, 520, 620), {300, 200}),
                     window("Ideas", Rect(640, 140, 600, 480), {300, 200})};
    notes.menuBar = standardMenus("Notes", "Note");

    AppSpec mail;
    mail.bundleIdentifier = "com.example.mail";
    mail.name = "Mail";
    mail.iconColor = 0xFF3D8BFD;
    mail.bundlePath = "/Applications/Mail.app";
    // These frames start beyond x = 1440, which puts both windows on the external display.
    mail.windows = {window("Inbox", Rect(1520, 120, 1200, 760), {800, 400}),
                    window("New Message", Rect(1900, 260, 640, 520))};
    mail.menuBar = standardMenus("Mail", "Message");

    AppSpec terminal;
    terminal.bundleIdentifier = "com.example.terminal";
    terminal.name = "Terminal";
    terminal.iconColor = 0xFF2E3440;
    terminal.bundlePath = "/Applications/Terminal.app";
    terminal.windows = {window("zsh", Rect(300, 420, 720, 400)), window("logs", Rect(2300, 500, 800, 420))};
    terminal.menuBar = standardMenus("Terminal", "Shell");
    terminal.hasEnhancedUserInterface = false;

    AppSpec browser;
    browser.bundleIdentifier = "com.example.browser";
    browser.name = "Browser";
    browser.iconColor = 0xFFF2994A;
    browser.bundlePath = "/Applications/Browser.app";
    browser.windows = {window("Start Page", Rect(200, 60, 1100, 760), {500, 300})};
    browser.menuBar = standardMenus("Browser", "Window");

    for (const AppSpec* spec : {&notes, &mail, &terminal, &browser}) {
        // value() throws on an empty optional, so an application added to this loop needs an
        // identifier, a name and a bundle path.
        InstalledApplication installed{spec->bundleIdentifier.value(), spec->name.value(), spec->bundlePath.value(),
                                       spec->iconColor};
        desktop.installApp(installed, *spec);
    }
    InstalledApplication calendar{"com.example.calendar", "Calendar", "/Applications/Calendar.app", 0xFFEB5757};
    AppSpec calendarSpec;
    calendarSpec.windows = {window("Calendar", Rect(260, 140, 900, 640), {600, 400})};
    // Counted from the moment the application appears. With the default launchDelay of 0.5 the
    // window opens about 0.9 seconds after the launch.
    calendarSpec.windows.front().openDelay = 0.4;
    desktop.installApp(calendar, calendarSpec);

    const int32_t browserPid = desktop.addApp(browser);
    desktop.addApp(terminal);
    desktop.addApp(mail);
    const int32_t notesPid = desktop.addApp(notes);
    // The last added ends up behind; bring the first two forward so the desktop reads well.
    desktop.activateApp(browserPid);
    // Activated last, so Notes is the frontmost application and Browser comes behind it.
    desktop.activateApp(notesPid);
    // The centre of the 1440 by 900 primary screen.
    desktop.setPointer({720, 450});
}

}  // namespace qv::sim
