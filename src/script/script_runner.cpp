/*
 * Runs a parsed script against a simulated desktop and turns the outcome into an exit code. The
 * entry points at the end lead to runDocument, which parses the script and builds a ScriptRunner;
 * run() then fills the world, installs its services for the process, starts the program and passes
 * the steps in order to StepActions. The ScriptWorld is the shared state: a step changes its
 * desktop or stores, the run loop lets the program react, and a dump step writes what resulted as
 * one line of JSON. Trouble travels up as ScriptError or ScriptFailure, which runDocument reports
 * on the error stream.
 */
#include "script/script_runner.h"
#include "platform/shared/bounded_json.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>

#include "app/interrupted_writes.h"
#include "script/script_defaults.h"
#include "script/program_host.h"
#include "settings/settings_dump.h"

namespace qv::app {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The program's log lines on the error stream, as the process's standard-error sink writes them.
class StreamLogSink final : public LogSink {
public:
    // Keeps a reference to the stream, so the stream has to outlive the sink, which is shared
    // through the tee and the log.
    StreamLogSink(std::ostream& out, LogLevel minimum) : out_(out), minimum_(minimum) {}
    void write(const LogRecord& r) override {
        if (r.level < minimum_) return;
        out_ << "[" << r.category << "] " << logLevelName(r.level) << ": " << r.message << "\n";
    }

private:
    std::ostream& out_;
    LogLevel minimum_;
};

// The optional parts are copied over just when the script gives them; otherwise the simulator's
// own defaults stand.
sim::WindowSpec simWindow(const WindowSpec& w) {
    sim::WindowSpec s;
    s.title = w.title;
    s.subrole = w.subrole;
    s.frame = w.frame;
    if (w.minSize) s.minSize = *w.minSize;
    s.maxSize = w.maxSize;
    s.minimized = w.minimized;
    for (const auto& attribute : w.refuses) {
        // "close" is not an attribute, so it sets a flag of its own. With refuses = ["AXPosition",
        // "close"], writes to AXPosition answer kFailure and refusesClose becomes true; a name
        // listed twice has no further effect.
        if (attribute == kRefusedClose) s.faults.refusesClose = true;
        else s.faults.refusedWrites[attribute] = ax::kFailure;
    }
    if (w.axError) s.faults.everyCall = *w.axError;
    s.openDelay = w.openDelay;
    return s;
}

// Calls itself for nested items, so a menu becomes a tree of the same shape and order as in the
// script.
sim::MenuItemSpec simMenu(const MenuSpec& m) {
    sim::MenuItemSpec s;
    s.title = m.title;
    s.enabled = m.enabled;
    s.cmdChar = m.key;
    for (const auto& item : m.items) s.children.push_back(simMenu(item));
    if (m.opens) {
        // Converted now and captured by value, because the press comes later, when the MenuSpec it
        // was read from may be gone.
        const sim::WindowSpec window = simWindow(*m.opens);
        const double after = m.opensAfter;
        s.onPress = [window, after](sim::SimDesktop& desktop, int32_t pid) { desktop.openWindow(pid, window, after); };
    }
    return s;
}

// Used for applications running at the start, launched by a step and installed alike; what sets
// the three apart is left to the caller.
sim::AppSpec simApp(const AppSpec& a) {
    sim::AppSpec s;
    s.pid = a.pid;
    s.bundleIdentifier = a.bundleID;
    s.name = a.name;
    if (a.iconColor) s.iconColor = *a.iconColor;
    s.iconPath = a.icon;
    for (const auto& w : a.windows) s.windows.push_back(simWindow(w));
    for (const auto& m : a.menuBar) s.menuBar.push_back(simMenu(m));
    s.launchDelay = a.launchDelay;
    s.bundlePath = a.path;
    return s;
}

std::vector<Screen> platformScreens(const std::vector<ScreenSpec>& specs) {
    std::vector<Screen> out;
    for (const auto& spec : specs) {
        // The script states the refresh rate in Hz, while makeScreen takes its reciprocal: 60
        // becomes about 0.0167. A rate of 0 would give no finite interval.
        Screen s = sim::makeScreen(spec.frame, spec.id, 0, sim::DockEdge::bottom, sim::kMenuBarHeight, {},
                                   1.0 / spec.refresh, spec.scale);
        // Replaces the visible frame makeScreen arrived at from the menu bar and dock arguments,
        // so the script's rectangle is the one that counts.
        s.visibleFrame = spec.visibleFrame;
        out.push_back(s);
    }
    return out;
}

// The middle button has no event type of its own and maps to the "other" button. The switch has no
// default, which lets a compiler warn when a new MouseEvent is left out.
EventType eventType(step::MouseEvent e) {
    switch (e) {
        case step::MouseEvent::leftDown: return EventType::leftMouseDown;
        case step::MouseEvent::leftUp: return EventType::leftMouseUp;
        case step::MouseEvent::rightDown: return EventType::rightMouseDown;
        case step::MouseEvent::rightUp: return EventType::rightMouseUp;
        case step::MouseEvent::moved: return EventType::mouseMoved;
        case step::MouseEvent::leftDragged: return EventType::leftMouseDragged;
        case step::MouseEvent::rightDragged: return EventType::rightMouseDragged;
        case step::MouseEvent::middleDown: return EventType::otherMouseDown;
        case step::MouseEvent::middleUp: return EventType::otherMouseUp;
    }
    return EventType::null;
}

// Serialises the text as a JSON string, so quotes and control characters in a window title show up
// escaped: the title a"b appears as "a\"b".
std::string jsonQuoted(const std::string& s) { return json(s).dump(); }

// A one-line reason from a JSON library exception, without its internal identifier.
std::string jsonReason(const std::exception& e) {
    std::string what = e.what();
    if (what.rfind("[json.exception.", 0) == 0) {
        // Skips past the closing bracket and the space after it, so
        // "[json.exception.parse_error.101] parse error at …" becomes "parse error at …". Without
        // that bracket the text stays whole.
        if (auto close = what.find("] "); close != std::string::npos) what = what.substr(close + 2);
    }
    for (auto& c : what)
        if (c == '\n') c = ' ';
    return what;
}

// Installs the world as the process's platform and tees the log into the capture for the run, restoring
// both afterwards so consecutive runs in one process stay independent.
class RunScope {
public:
    // The initialisers save the current platform and sink before the body replaces them; saving
    // later would restore the world's own services, which by then may be gone.
    RunScope(ScriptWorld& world, std::ostream& err) : savedPlatform_(platform()), savedSink_(Log::sink()) {
        installPlatform(world.services);
        auto tee = std::make_shared<TeeLogSink>();
        // The error stream gets records from Info upwards, while the world's capture is handed all
        // of them and feeds the log dump.
        tee->add(std::make_shared<StreamLogSink>(err, LogLevel::Info));
        tee->add(world.log);
        Log::setSink(tee);
    }
    ~RunScope() {
        Log::setSink(savedSink_);
        installPlatform(savedPlatform_);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    // Held by value, so installing other services does not change what is put back.
    PlatformServices savedPlatform_;
    std::shared_ptr<LogSink> savedSink_;
};

}  // namespace

namespace {

// Picks where the user defaults live. The lock goes into the caller's optional rather than a
// local, so it stays held for as long as the world keeps it, not just while the file is opened.
std::unique_ptr<InMemoryUserDefaults> openDefaults(const std::optional<std::filesystem::path>& file,
                                                   std::optional<SingleInstanceLock>& lock) {
    // Without a file there is nothing to share with another process, so the lock stays empty.
    if (!file) return std::make_unique<InMemoryUserDefaults>();
    // The lock comes before the file is opened or tidied: a half-written file nearby could
    // otherwise belong to a process that is still writing it. The ScriptError below leaves through
    // the runner's constructor and ends as an invalid script.
    lock.emplace(SingleInstanceLock::lockFileFor(*file));
    if (lock->outcome() == SingleInstanceLock::Outcome::heldElsewhere)
        throw ScriptError("defaultsFile: " + file->string() + " is in use by another run or by the program");
    auto defaults = std::make_unique<FileUserDefaults>(*file);
    // As the program starts: what a run killed mid-write left beside the file goes.
    removeInterruptedWrites(*lock, *file, *defaults);
    return defaults;
}

}  // namespace

// openDefaults fills defaultsLock while storage is being initialised, and defaults wraps *storage,
// so the class must declare defaultsLock, storage and defaults in that order.
ScriptWorld::ScriptWorld(const std::optional<std::filesystem::path>& defaultsFile)
    : storage(openDefaults(defaultsFile, defaultsLock)), defaults(*storage), desktop(runLoop, &notifications) {
    // Runs before the assignments below, so the world's own defaults, keyboard layout and login
    // items stand whatever the desktop put there. The services point into this object and must not
    // be used after it is destroyed.
    desktop.install(services);
    services.defaults = &defaults;
    services.keyboardLayout = &keyboardLayout;
    services.loginItems = &loginItems;
}

ScriptWorld::~ScriptWorld() = default;

std::unique_ptr<ProgramHost> makeDefaultProgram(ScriptWorld& world) { return makeShellProgram(world); }

// Writes whole coordinates as integers to keep dumps plain: 1440.0 becomes 1440, while 0.5 stays
// 0.5.
ordered_json coordinateJson(double value) {
    if (value == 0) return 0;  // also folds -0
    // The bound lies just under 2^53 (about 9.007e15), below which a double holds whole numbers
    // exactly, so the cast loses nothing. Infinities and NaN fail the test and stay doubles, which
    // the JSON library writes as null.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.0e15)
        return static_cast<int64_t>(value);
    return value;
}

ordered_json rectJson(const Rect& r) {
    // Origin first, then size: a window at (0, 25) of 800 by 600 gives [[0,25],[800,600]].
    return ordered_json::array({ordered_json::array({coordinateJson(r.origin.x), coordinateJson(r.origin.y)}),
                                ordered_json::array({coordinateJson(r.size.width), coordinateJson(r.size.height)})});
}

// The world is made from script_ after the argument has been moved into it, so script_ must be
// declared before world_. Opening the defaults file happens here too, hence construction can
// already throw ScriptError.
ScriptRunner::ScriptRunner(Script script, std::ostream& out, std::ostream& err, ProgramFactory program,
                           ViewsFactory views)
    : script_(std::move(script)), out_(out), err_(err), programFactory_(std::move(program)),
      viewsFactory_(std::move(views)),
      world_(std::make_unique<ScriptWorld>(
          script_.defaultsFile ? std::optional<std::filesystem::path>(*script_.defaultsFile) : std::nullopt)) {}

ScriptRunner::~ScriptRunner() {
    // The program goes before the windows that host it, and both before the world they run on.
    if (views_) views_->detach();
    program_.reset();
    views_.reset();
}

// Runs before the world is installed as the platform and before the program exists, so the program
// finds this state complete when it starts.
void ScriptRunner::buildWorld() {
    ScriptWorld& w = *world_;
    for (const auto& [key, value] : script_.defaults) {
        // A value that has no form as a user default is skipped here and leaves the key as it is,
        // whereas the defaults step removes the key in that case.
        if (auto v = defaultsValueFromJson(key, value)) w.defaults.set(key, std::move(*v));
    }
    for (const auto& [domain, key, value] : script_.systemPreferences) {
        if (auto v = DefaultsValue::fromPlainJson(value)) w.preferences.set(domain, key, std::move(*v));
    }
    w.desktop.setTrusted(script_.trusted);
    w.seed = script_.seed;
    w.zoom = script_.zoom;
    // A script that touches the trackpad finds one built in; the others run on a desktop without one.
    const bool touchesTrackpad = std::any_of(script_.steps.begin(), script_.steps.end(), [](const Step& s) {
        return std::holds_alternative<step::Trackpad>(s.action);
    });
    // Trackpad steps send their touches through this handle, which is why all the steps are
    // scanned in advance.
    if (touchesTrackpad) w.trackpad = w.desktop.addTrackpad();
    w.desktop.setScreens(platformScreens(script_.screens));

    const int32_t ownPid = w.desktop.workspace().ownPid();
    for (size_t i = 0; i < script_.apps.size(); ++i) {
        // The simulated workspace already uses this process id for the program, so an application
        // may not claim it. The parser cannot test this, as the id comes from the desktop.
        if (script_.apps[i].pid == ownPid)
            throw ScriptError("apps[" + std::to_string(i) + "].pid: " + std::to_string(ownPid) +
                              " is the program's own process id");
        w.desktop.addApp(simApp(script_.apps[i]));
    }
    // The listed order is the stacking order across applications: raise from the back so the first window
    // of the first application ends in front, then make that application the active one.
    for (auto app = script_.apps.rbegin(); app != script_.apps.rend(); ++app) {
        // With application A holding a1, a2 and B holding b1, the raises go b1, a2, a1, which
        // leaves a1, a2, b1 from front to back.
        const auto numbers = w.desktop.windowsOf(app->pid);
        for (auto n = numbers.rbegin(); n != numbers.rend(); ++n) w.desktop.raiseWindow(*n);
    }
    if (!script_.apps.empty()) w.desktop.activateApp(script_.apps.front().pid);
    for (const auto& a : script_.installed) {
        // An installed entry must have both a bundle ID and a path, since they are dereferenced
        // without a test here. The name falls back to the bundle ID.
        InstalledApplication installed{*a.bundleID, a.name.value_or(*a.bundleID), *a.path,
                                       a.iconColor.value_or(0xFF808080), a.icon};
        sim::AppSpec launch = simApp(a);
        // An installed application is not running yet, so a process id given in the script is not
        // carried into its launch description.
        launch.pid = 0;
        w.desktop.installApp(installed, launch);
    }

    // The world is the state the program finds at start, not a history of changes: the notifications its
    // construction posted go by before the program listens, and its records are forgotten.
    w.runLoop.runUntilIdle();
    w.desktop.clearDeliveries();
    w.desktop.resetAXRecords();
}

// The order matters: the world is filled, the views add their services, and then RunScope installs
// the set, so the program is created with the platform already complete.
void ScriptRunner::run() {
    buildWorld();
    if (viewsFactory_) {
        views_ = viewsFactory_(*world_);
        views_->install(world_->services);
    }
    // Lives on the stack, so the earlier platform and log sink come back when run() is left, by an
    // exception as well.
    RunScope scope(*world_, err_);
    try {
        program_ = programFactory_ ? programFactory_(*world_) : makeDefaultProgram(*world_);
        program_->start(*world_);
        if (views_) views_->attach(*program_);
        world_->runLoop.runUntilIdle();
    } catch (const std::exception& e) {
        // A ScriptError is a std::exception too, so one thrown during start-up also ends as a
        // ScriptFailure.
        throw ScriptFailure(std::string("the program's start-up: ") + e.what());
    }

    // Stops the program when run() ends, also when a step throws. It is declared after the scope
    // and so destroyed before it, which lets the program stop while the world's services and log
    // are still installed. A start that throws never gets this far and is not followed by stop().
    struct StopProgram {
        ProgramHost& program;
        ~StopProgram() { program.stop(); }
    } stop{*program_};

    for (const auto& s : script_.steps) {
        try {
            runStep(s);
        } catch (const ScriptError&) {
            // Passed on unchanged because fail() has already put the step's name in the message;
            // adding it again would name it twice. Other exceptions get the name below and count
            // as a failed run instead of an invalid script.
            throw;
        } catch (const std::exception& e) {
            throw ScriptFailure(describeStep(s.index, s.verb) + ": " + e.what());
        }
    }
}

// Lets a fixed slice of run-loop time pass after input, so that work the program puts off briefly
// can happen before the next step. Steps that change the world directly just run the loop until it
// is idle.
void ScriptRunner::afterInput() { world_->runLoop.advance(kInputStepSeconds); }

// Each step as the desktop or the program takes it: one function per kind of step.
struct ScriptRunner::StepActions {
    // References only: the object is made for a single visit and must not outlive the runner, the
    // step or the world.
    ScriptRunner& runner;
    const Step& s;
    ScriptWorld& w;
    sim::SimDesktop& desktop;

    // Reports that the script asks for something the world cannot do at this point, so the run
    // ends as an invalid script. Being [[noreturn]], it lets callers use a value right after a
    // failed test.
    [[noreturn]] void fail(const std::string& message) const {
        throw ScriptError(describeStep(s.index, s.verb) + ": " + message);
    }
    void requireRunning(int32_t pid) const {
        if (!desktop.isRunning(pid)) fail("no running application with pid " + std::to_string(pid));
    }
    // Tests the process first, so the message tells a wrong pid from a wrong title.
    uint32_t windowNamed(int32_t pid, const std::string& title) const {
        requireRunning(pid);
        auto number = desktop.windowNumberOf(pid, title);
        if (!number) fail("application " + std::to_string(pid) + " has no window titled " + jsonQuoted(title));
        return *number;
    }
    // Modifiers held through `flags` steps stay held under a key press or a mouse event.
    uint64_t flagsWith(const HeldModifiers& m) const { return desktop.heldModifiers() | m.eventFlags(); }

    void operator()(const step::Focus& f) const {
        desktop.focusWindow(f.pid, windowNamed(f.pid, f.title));
        w.runLoop.runUntilIdle();
    }
    void operator()(const step::Launch& l) const {
        // Tested when the step runs, since earlier steps may have started or ended applications.
        if (desktop.isRunning(l.app.pid))
            fail("an application with pid " + std::to_string(l.app.pid) + " is already running");
        if (l.app.pid == desktop.workspace().ownPid())
            fail(std::to_string(l.app.pid) + " is the program's own process id");
        // Running at once with its windows in the listed order, then active, as a launch by the user
        // ends; the program hears of the launch and the activation.
        desktop.addApp(simApp(l.app));
        desktop.activateApp(l.app.pid);
        w.runLoop.runUntilIdle();
    }
    void operator()(const step::Open& o) const {
        requireRunning(o.pid);
        desktop.openWindow(o.pid, simWindow(o.window));
        w.runLoop.runUntilIdle();
    }
    void operator()(const step::Close& c) const {
        desktop.closeWindow(windowNamed(c.pid, c.title));
        w.runLoop.runUntilIdle();
    }
    void operator()(const step::Screens& sc) const {
        desktop.setScreens(platformScreens(sc.screens));
        w.runLoop.runUntilIdle();
    }
    void operator()(const step::Key& k) const {
        desktop.pressKey(k.keyCode, flagsWith(k.modifiers));
        runner.afterInput();
    }
    void operator()(const step::Flags& f) const {
        // Sent as it stands, not merged through flagsWith: the step states the whole set held from
        // now on, so a modifier it leaves out is let go.
        desktop.flagsChanged(f.modifiers.eventFlags());
        runner.afterInput();
    }
    void operator()(const step::Mouse& m) const {
        desktop.mouse(eventType(m.event), m.at, flagsWith(m.modifiers), m.clickCount);
        runner.afterInput();
    }
    void operator()(const step::Drag& d) const {
        const bool left = d.button == step::Button::left;
        // Worked out once, so the press, the drags and the release all carry the same modifiers.
        const uint64_t flags = flagsWith(d.modifiers);
        desktop.mouse(left ? EventType::leftMouseDown : EventType::rightMouseDown, d.from, flags, 1);
        // Drags fall at even times over the step's seconds and the hand rests at the target for one
        // interval before letting go, as a user's does: a paced resize then applies the last position
        // before the release. Each drag is placed by its own fraction so the last lands exactly on
        // the target point.
        const double start = w.runLoop.mediaTime();
        // One interval more than there are drags, the extra one being the rest at the target. With
        // 10 steps in 0.2 s an interval is about 0.018 s: the drags fall at 0.018 to 0.182 s and
        // the release at 0.2 s. Going from x = 100 to 200, the first drag is at 110.
        const double interval = d.seconds / (d.steps + 1);
        for (int i = 1; i <= d.steps; ++i) {
            const double t = static_cast<double>(i) / d.steps;
            // Advances by what is left until an absolute moment counted from start, so rounding,
            // or time that passed while an event was handled, does not add up over the drags.
            w.runLoop.advance(start + interval * i - w.runLoop.mediaTime());
            const Point p{d.from.x + (d.to.x - d.from.x) * t, d.from.y + (d.to.y - d.from.y) * t};
            // The last drag uses d.to itself, because from + (to - from) can miss the target by a
            // rounding error.
            desktop.mouse(left ? EventType::leftMouseDragged : EventType::rightMouseDragged, i == d.steps ? d.to : p,
                          flags, 1);
        }
        w.runLoop.advance(start + d.seconds - w.runLoop.mediaTime());
        desktop.mouse(left ? EventType::leftMouseUp : EventType::rightMouseUp, d.to, flags, 1);
        runner.afterInput();
    }
    void operator()(const step::Advance& a) const { w.runLoop.advance(a.seconds); }
    void operator()(const step::Trackpad& t) const {
        // The frames reach the program on the multitouch thread, each at its moment of the clock.
        for (const step::TouchFrame& f : t.frames) {
            // A frame without fingers sends an empty list, which lifts them. No such frame is
            // added at the end, so a step whose last frame has fingers leaves them on the pad.
            std::vector<sim::Touch> touches;
            for (const Point& p : f.fingers) touches.push_back({static_cast<float>(p.x), static_cast<float>(p.y), 4});
            desktop.sendTouches(w.trackpad, touches);
            // Flushed before the clock moves, so the frame has been taken in at its own moment and
            // not during the time that follows it.
            desktop.flushTouches();
            w.runLoop.advance(f.seconds);
        }
        runner.afterInput();
    }
    void operator()(const step::Defaults& d) const {
        // An option of the settings model changes through the model, read as it would be at start,
        // so the program reacts as to any change of its settings; other keys are written raw.
        AppSettings* settings = runner.program_->settings();
        for (const auto& [key, value] : d.set) {
            // A true result means the settings model took the key, and the raw store is then left
            // alone. Without a model, the keys all go to the store.
            if (settings && assignSetting(*settings, key, value)) continue;
            if (auto v = defaultsValueFromJson(key, value)) w.defaults.set(key, std::move(*v));
            else w.defaults.removeObject(key);
        }
        // Runs once after the whole set, so reactions the program has deferred see all the new
        // values together.
        w.runLoop.runUntilIdle();
    }
    void operator()(const step::Appearance& a) const {
        runner.program_->setAppearance(a);
        w.runLoop.runUntilIdle();
    }
    void operator()(const step::Answer& a) const {
        // Hands the answer over ahead of the dialog and lets no time pass, so it belongs before
        // the step that brings the dialog up. A returned text is the reason the answer was
        // refused.
        if (auto error = runner.program_->answerDialog(a)) fail(*error);
    }
    void operator()(const step::Trust& t) const {
        desktop.setTrusted(t.granted);
        w.runLoop.runUntilIdle();
    }
    void operator()(const step::Notify& n) const {
        w.notifications.post(n.name, n.payload);
        w.runLoop.runUntilIdle();
    }
    void operator()(const step::StatusItem& c) const {
        const MouseButton button = c.button == step::Button::left ? MouseButton::left : MouseButton::right;
        if (auto error = runner.program_->clickStatusItem(button, flagsWith(c.modifiers), c.choose)) fail(*error);
        runner.afterInput();
    }
    void operator()(const step::Dump& d) const {
        // dump() dereferences the settings model and the views without testing them, so these two
        // tests have to come first.
        if (d.what == step::DumpKind::settings && !runner.program_->settings())
            fail("the program keeps no settings model to dump");
        if (d.what == step::DumpKind::ui && !runner.views_) fail(kNeedsViewsMessage);
        // Compact JSON puts a dump on a single line, and the flush makes it visible at once to a
        // reader that follows the run through a pipe.
        runner.out_ << runner.dump(d.what).dump() << '\n' << std::flush;
    }
    void operator()(const step::Shot& sh) const {
        if (!runner.views_) fail(kNeedsViewsMessage);
        if (auto error = runner.views_->shot(sh.file)) fail(*error);
    }
    void operator()(const step::Ui& u) const {
        if (!runner.views_) fail(kNeedsViewsMessage);
        if (auto error = runner.views_->ui(u)) fail(*error);
        // What the act started (a click's deferred work) runs before the next step, as input does.
        runner.afterInput();
    }
};

// std::visit picks the overload for the step's type, so a new alternative in StepAction does not
// compile until StepActions has an operator() for it.
void ScriptRunner::runStep(const Step& s) { std::visit(StepActions{*this, s, *world_, world_->desktop}, s.action); }

// Builds the value for one dump step. Objects are ordered_json, so keys come out in the order they
// are set here and the text can be compared between runs.
ordered_json ScriptRunner::dump(step::DumpKind kind) {
    ScriptWorld& w = *world_;
    switch (kind) {
        case step::DumpKind::windows: {
            ordered_json windows = ordered_json::array();
            for (const auto& state : w.desktop.describeWindows()) {
                ordered_json entry;
                entry["pid"] = state.pid;
                // An application without a bundle ID gets an explicit null, so the entry has the
                // same keys for all windows.
                entry["app"] = state.bundleIdentifier ? ordered_json(*state.bundleIdentifier) : ordered_json(nullptr);
                entry["title"] = state.title;
                entry["frame"] = rectJson(state.frame);
                entry["minimized"] = state.minimized;
                entry["hidden"] = state.hidden;
                entry["focused"] = state.focused;
                windows.push_back(std::move(entry));
            }
            // The JSON library reads a braced list of pairs that start with a string as an object,
            // so this is {"windows": […]} and not a nested array. The other dumps rely on the same
            // rule.
            return {{"windows", std::move(windows)}};
        }
        case step::DumpKind::settings: return {{"settings", ordered_json(dumpSettings(*program_->settings()))}};
        case step::DumpKind::defaults: {
            // As stored: data-valued keys (the stores) as the JSON documents they hold.
            ordered_json values = ordered_json::object();
            std::vector<std::string> keys = w.defaults.keys();
            // Sorted because the output keeps insertion order; the dump then does not depend on
            // the order in which the store lists its keys.
            std::sort(keys.begin(), keys.end());
            for (const auto& key : keys)
                if (auto v = w.defaults.object(key)) values[key] = ordered_json(v->toPlainJson());
            return {{"defaults", std::move(values)}};
        }
        case step::DumpKind::ui: return views_->dumpUi();
        case step::DumpKind::status: {
            // What a program without a settings model of its own shows; the program reports its real state.
            const bool enabled = w.defaults.boolean("isEnabled").value_or(true);
            ordered_json status;
            status["enabled"] = enabled;
            status["icon"] = enabled ? "enabled" : "disabled";
            status["permission"] = w.desktop.isTrusted();
            // Called last, so the program can replace the values set above as well as add its own.
            program_->describeStatus(status);
            return {{"status", std::move(status)}};
        }
        case step::DumpKind::log: {
            ordered_json lines = ordered_json::array();
            // The notice goes first because the lines it stands for are older than those that
            // follow. Counting and draining both take from the capture, so a later log dump covers
            // what was logged after this one.
            if (const size_t dropped = w.log->takeDropped())
                lines.push_back({{"category", "script"},
                                 {"level", "error"},
                                 {"message", std::to_string(dropped) + " earlier log lines were dropped"}});
            for (const auto& r : w.log->drain())
                lines.push_back({{"category", r.category}, {"level", logLevelName(r.level)}, {"message", r.message}});
            return {{"log", std::move(lines)}};
        }
    }
    return {};
}

namespace {

// `source` names the file in messages about the script ("" for a document given directly).
int runDocument(const json& document, std::ostream& out, std::ostream& err, const ProgramFactory& program,
                const ViewsFactory& views, const std::string& source) {
    // A failing step in a.json reads "script failed: a.json: steps[3] (focus): …"; for a document
    // given directly the file part is left out.
    const std::string prefix = source.empty() ? "" : source + ": ";
    try {
        // Parsing and construction are inside the try as well, so a malformed script or a defaults
        // file in use gives the same kind of message and code as a bad step.
        ScriptRunner runner(parseScript(document), out, err, program, views);
        runner.run();
        return kScriptOk;
    } catch (const ScriptError& e) {
        err << "script error: " << prefix << e.what() << '\n';
        return kScriptInvalid;
    } catch (const ScriptFailure& e) {
        err << "script failed: " << prefix << e.what() << '\n';
        return kScriptFailed;
    }
}

}  // namespace

// No views are passed here, so shot and ui steps and the ui dump end in a script error; the
// overload with a ViewsFactory is the one that supports them.
int runScript(const json& document, std::ostream& out, std::ostream& err) {
    return runDocument(document, out, err, makeDefaultProgram, {}, "");
}

int runScript(const json& document, std::ostream& out, std::ostream& err, const ProgramFactory& program) {
    return runDocument(document, out, err, program, {}, "");
}

int runScript(const json& document, std::ostream& out, std::ostream& err, const ProgramFactory& program,
              const ViewsFactory& views) {
    return runDocument(document, out, err, program, views, "");
}

int runScriptFile(const std::string& path, std::ostream& out, std::ostream& err) {
    return runScriptFile(path, out, err, makeDefaultProgram);
}

int runScriptFile(const std::string& path, std::ostream& out, std::ostream& err, const ProgramFactory& program) {
    return runScriptFile(path, out, err, program, {});
}

int runScriptFile(const std::string& path, std::ostream& out, std::ostream& err, const ProgramFactory& program,
                  const ViewsFactory& views) {
    // Binary mode hands the bytes to the parser without newline translation, so positions in its
    // error messages match the file.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        err << "script error: " << path << ": cannot open the file\n";
        return kScriptInvalid;
    }
    std::stringstream buffer;
    buffer << file.rdbuf();
    const std::string text = buffer.str();
    // Tested on the raw text before a document exists, so deep nesting is refused before it
    // reaches code that recurses, such as simMenu on nested menus.
    if (!jsonDepthWithin(text)) {
        err << "script error: " << path << ": nested deeper than " << kMaxJsonDepth << " levels\n";
        return kScriptInvalid;
    }
    json document;
    try {
        document = json::parse(text);
    } catch (const json::exception& e) {
        err << "script error: " << path << ": not valid JSON: " << jsonReason(e) << '\n';
        return kScriptInvalid;
    }
    return runDocument(document, out, err, program, views, path);
}

}  // namespace qv::app
