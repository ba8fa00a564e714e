#pragma once
// The program on a simulated desktop with a virtual clock: every platform service the shell uses, a
// captured log, and helpers to add applications, press hot keys and read the state back.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/accessibility_manager.h"
#include "app/app_delegate.h"
#include "app/program.h"
#include "app/settings_panel.h"
#include "input/hotkey_manager.h"
#include "layouts/custom_layout_store.h"
#include "platform/shared/crash_reporter.h"
#include "platform/key_convention.h"
#include "platform/keyboard_layout.h"
#include "platform/log.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/shared/user_defaults.h"
#include "settings/app_settings.h"
#include "windows/tile_zone.h"
#include "test_folder.h"

namespace qv::apptest {

using app::AppDelegate;
using app::OnboardingMode;
using app::Program;
using Icon = AppDelegate::MenuBarIconState;

inline constexpr int32_t kOwnPid = 900;
inline constexpr uint64_t kCtrlOpt = eventflags::kControl | eventflags::kOption;
inline constexpr uint64_t kCtrlOptCmd = kCtrlOpt | eventflags::kCommand;
inline constexpr uint64_t kOpt = eventflags::kOption;
// Virtual key codes.
inline constexpr uint16_t kLeftArrow = 123, kRightArrow = 124, kDownArrow = 125, kUpArrow = 126, kEscape = 53;
inline constexpr uint16_t kKeyL = 37;
// One frame of the simulated clock between a drag's or a gesture's events.
inline constexpr double kFrame = 0.017;

// The visible frame of the standard 1440 × 900 screen in accessibility coordinates.
inline const Rect kVisible(0, 25, 1440, 875);
// A zone's frame on that screen without gaps.
inline Rect zoneFrame(TileZone zone) { return tile_zone::frame(zone, kVisible, 0, 0); }

// Records what the dispatcher hands to the tab-group side of the window service.
struct RecordingTabs final : app::WindowTabOperations {
    bool handles = false;  // the window's group takes every action
    app::TabGroupOutcome outcome = app::TabGroupOutcome::nothingToGroup;
    std::vector<ShortcutAction> groupAttempts;
    std::vector<ShortcutAction> tabActions;
    int performCount = 0;
    std::vector<std::pair<AXElement, Rect>> autoTabs;

    bool applyActionToTabGroup(WindowManager&, ShortcutAction action, const WindowManager::WindowContext&,
                               const ScreenRef&) override {
        groupAttempts.push_back(action);
        return handles;
    }
    app::TabGroupOutcome performTabAction(WindowManager&, const WindowManager::WindowContext&) override {
        ++performCount;
        return outcome;
    }
    void runTabAction(WindowManager&, ShortcutAction action, const WindowManager::WindowContext&) override {
        tabActions.push_back(action);
    }
    void autoTabIfOverlapping(WindowManager&, AXElement element, const Rect& frame) override {
        autoTabs.push_back({element, frame});
    }
};

// The program and its whole world. Nothing starts until `start()`.
class AppWorld {
public:
    sim::VirtualRunLoop loop;
    NotificationCenter notifications;
    sim::SimDesktop desktop{loop, &notifications};
    InMemoryUserDefaults defaults;
    sim::SimLoginItems loginItems;
    UsKeyboardLayout keyboardLayout;
    std::unique_ptr<sim::SimPanelFactory> panels;
    std::unique_ptr<sim::SimStatusBar> statusBar;
    sim::SimAppearance appearance{&desktop.distributedNotifications()};
    sim::SimApplication application{&notifications};
    sim::SimBundle bundle{std::string("com.dalun.quorvane")};
    sim::SimSystemLanguages languages;
    sim::SimPreferencesReader preferences;
    sim::SimCursors cursors;
    sim::SimDialogs dialogs;
    sim::SimUpdater updater{loop};
    std::unique_ptr<LocalCrashReporter> crashReporter;
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
    std::unique_ptr<Program> program;
    std::function<void(AppDelegate::Environment&)> adjust;
    // How the desktop writes keys and which modifiers it carries: a real desktop's, in place of the
    // simulated one's, when set before the program is built.
    const KeyConvention* keyConvention = nullptr;

    AppWorld() {
        previousSink_ = Log::sink();
        Log::setSink(log);
        desktop.setOwnProcess(kOwnPid, std::string("com.dalun.quorvane"));
        // As the program's hosts do: the window the program makes key takes the simulated keyboard.
        application.onKeyWindowChanged = [this](uint32_t number) { desktop.setOwnKeyWindow(number); };
        useScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        bundle.setVersion("2.1", "57");
        crashFolder_ = crashOwn_.path();
        crashReporter = std::make_unique<LocalCrashReporter>(crashFolder_, [this] { return loop.absoluteTime(); });
        // A returning user unless a test says otherwise: the tour was seen and this version ran before.
        defaults.set(settings_keys::kHasCompletedOnboarding, true);
        defaults.set(app::kLastLaunchedAppVersionKey, std::string("2.1 (57)"));
    }

    ~AppWorld() {
        program.reset();
        loop.runUntilIdle();
        if (ownSource_) desktop.unregisterOwnWindowSource(ownSource_);
        Log::setSink(previousSink_);
    }

    void useScreens(std::vector<Screen> screens) {
        desktop.setScreens(std::move(screens));
        loop.runUntilIdle();
    }

    PlatformServices services() {
        if (!panels) {
            panels = std::make_unique<sim::SimPanelFactory>(kOwnPid, &desktop.screens());
            ownSource_ = desktop.registerOwnWindowSource(panels->ownWindowEntrySource());
        }
        if (!statusBar) {
            const auto list = desktop.screens().screens();
            statusBar =
                std::make_unique<sim::SimStatusBar>(sim::SimStatusBar::defaultButtonFrame(list.front()->frame), &loop);
        }
        PlatformServices p;
        desktop.install(p);
        p.defaults = &defaults;
        p.loginItems = &loginItems;
        p.keyboardLayout = &keyboardLayout;
        p.panels = panels.get();
        p.statusBar = statusBar.get();
        p.appearance = &appearance;
        p.application = &application;
        p.bundle = &bundle;
        p.languages = &languages;
        p.preferences = &preferences;
        p.cursors = &cursors;
        p.dialogs = &dialogs;
        p.updater = &updater;
        p.crashReporter = crashReporter.get();
        if (keyConvention) p.keyConvention = keyConvention;
        return p;
    }

    // Builds the program (the launch has not finished yet).
    Program& build() {
        if (!program) program = std::make_unique<Program>(services(), Program::Managers::own, adjust);
        return *program;
    }
    // Launching finishes; posted work runs, the clock stays.
    Program& start() {
        build().start();
        loop.runUntilIdle();
        return *program;
    }
    // Launching finishes and the post-launch check has run.
    Program& startAndSettle() {
        start();
        loop.advance(3.0);
        return *program;
    }

    AppDelegate& delegate() { return program->delegate(); }
    AppSettings& settings() { return program->settings(); }
    sim::SimStatusItem& statusItem() { return *statusBar->item(); }
    // A left click on the status item drops the settings panel; half a second lets its spring settle.
    void openSettingsPanel() {
        statusItem().click(MouseButton::left);
        loop.runUntilIdle();
        loop.advance(0.5);
    }
    app::SettingsPanelController& settingsPanel() {
        return dynamic_cast<app::SettingsPanelController&>(delegate().popoverPanel());
    }
    app::Program::Pending& pending() { return program->pending(); }
    app::Program::Workspaces& workspaces() { return program->workspaces(); }
    LayoutManager& layouts() { return program->layoutManager(); }
    // The layout the last application placed windows by, if any.
    std::optional<LayoutReference> lastLayout() {
        const auto& state = layouts().lastLayoutState();
        return state ? std::optional<LayoutReference>(state->layoutRef) : std::nullopt;
    }
    // Whether every frame the last layout wrote has its centre on that screen.
    bool lastLayoutOn(const ScreenRef& screen) {
        const auto& state = layouts().lastLayoutState();
        if (!state || !screen || state->slotFrames.empty()) return false;
        const Rect visible = layouts().visibleFrameOf(*screen);
        for (const Rect& frame : state->slotFrames)
            if (!visible.contains(frame.center())) return false;
        return true;
    }

    // An application with one standard window; returns the window number. The application comes to the
    // front with that window focused.
    uint32_t addWindow(const Rect& frame, const std::string& title = "Document",
                       const std::string& bundleID = "com.example.editor", int32_t* pid = nullptr) {
        sim::AppSpec a;
        a.bundleIdentifier = bundleID;
        a.name = bundleID;
        sim::WindowSpec w;
        w.title = title;
        w.frame = frame;
        a.windows.push_back(w);
        const int32_t p = desktop.addApp(a);
        if (pid) *pid = p;
        const uint32_t number = desktop.windowsOf(p).front();
        desktop.focusWindow(p, number);
        loop.runUntilIdle();
        return number;
    }
    uint32_t openWindow(int32_t pid, const Rect& frame, const std::string& title) {
        sim::WindowSpec w;
        w.title = title;
        w.frame = frame;
        const uint32_t number = desktop.openWindow(pid, w);
        loop.runUntilIdle();
        return number;
    }

    Rect frameOf(uint32_t window) const { return desktop.window(window)->frame; }
    WindowManager::WindowContext contextOf(uint32_t window) {
        auto c = delegate().windowManager().makeWindowContext(desktop.windowElement(window));
        EXPECT_TRUE(c.has_value());
        return c.value_or(WindowManager::WindowContext{});
    }

    // A key press with modifiers; a registered hot key reaches the program on the next turn.
    void press(uint16_t keyCode, uint64_t flags = kCtrlOpt) {
        desktop.pressKey(keyCode, flags);
        loop.runUntilIdle();
    }
    // Binds the action alone to a key (every other shortcut removed) and presses it.
    void bindOnly(ShortcutAction action, uint16_t keyCode = 17 /* T */) {
        settings().setKeyboardShortcuts({{action, KeyCombo{keyCode, carbon::kControl | carbon::kOption}}});
        loop.runUntilIdle();
    }

    // The posted notification reaches the program at once.
    void post(const std::string& name, NotificationPayload payload = {}) {
        notifications.post(name, std::move(payload));
        loop.runUntilIdle();
    }
    void quickAction(ShortcutAction action) {
        post(app::program_notifications::kExecuteQuickAction, notice::Action{rawValue(action)});
    }

    bool logged(const std::string& message) const {
        for (const auto& r : log->records())
            if (r.message == message) return true;
        return false;
    }
    int count(const std::string& message) const {
        int n = 0;
        for (const auto& r : log->records())
            if (r.message == message) ++n;
        return n;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& r : log->records()) out.push_back(r.message);
        return out;
    }

    // Panels of the program that are shown now, by identifier.
    sim::SimPanel* shownPanel(const std::string& identifier) const {
        for (sim::SimPanel* p : panels->panelsWithIdentifier(identifier))
            if (p->isVisible()) return p;
        return nullptr;
    }

private:
    std::shared_ptr<LogSink> previousSink_;
    uint64_t ownSource_ = 0;
    test::TestFolder crashOwn_{"app-crash"};
    std::filesystem::path crashFolder_;
};

// The frame a window is given when it is centred in the standard visible frame.
inline Rect centred(const Size& size) {
    return Rect(kVisible.midX() - size.width / 2, kVisible.midY() - size.height / 2, size.width, size.height);
}

}  // namespace qv::apptest
