#pragma once
// A script for the headless runner, read and checked in full before anything runs: the world it starts
// from (screens, user defaults, trust, applications) and its steps. Everything a step names statically
// (keys, modifiers, events, rectangles, dump kinds) is checked here; what depends on the state of the
// world when the step runs (a pid, a window title) is checked by the runner.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "script/script_keys.h"
#include "platform/geometry.h"
#include "platform/notification_center.h"

namespace qv::app {

// A script that cannot run; the message names where (for instance `steps[3] (focus): …`).
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ScreenSpec {
    uint32_t id = 1;
    Rect frame;           // screen coordinates
    Rect visibleFrame;    // screen coordinates
    double refresh = 60;  // Hz
    double scale = 2;
};

// The simulated desktop when a script names none: one 1440×900 screen under the simulated menu bar.
ScreenSpec defaultScreen();
// What a window's "refuses" names, besides attributes, for a window whose close button leaves it open.
inline constexpr const char* kRefusedClose = "close";

struct WindowSpec {
    std::string title;
    Rect frame;  // accessibility coordinates
    std::string subrole = "AXStandardWindow";
    bool minimized = false;
    std::optional<Size> minSize;
    std::optional<Size> maxSize;
    std::vector<std::string> refuses;  // attributes whose writes fail; kRefusedClose: its close button does nothing
    std::optional<int32_t> axError;    // every accessibility call on the window fails with it
    double openDelay = 0;              // an installed application's window: seconds after its launch
};

// One item of an application's menu bar: a menu (with `items`) or a command; `opens` is the window a
// press opens, `opensAfter` seconds later.
struct MenuSpec {
    std::string title;
    bool enabled = true;
    std::optional<std::string> key;  // the command key's character
    std::vector<MenuSpec> items;
    std::optional<WindowSpec> opens;
    double opensAfter = 0.2;
};

struct AppSpec {
    int32_t pid = 0;
    std::optional<std::string> bundleID;
    std::optional<std::string> name;
    std::optional<uint32_t> iconColor;  // opaque RGB from "#RRGGBB"
    std::optional<std::string> icon;    // an image file
    std::vector<WindowSpec> windows;    // front to back
    std::vector<MenuSpec> menuBar;
    double launchDelay = 0.5;         // when the program launches it: seconds until it runs
    std::optional<std::string> path;  // an installed application's bundle location
};

namespace step {
struct Focus {
    int32_t pid;
    std::string title;
};
struct Launch {
    AppSpec app;
};
struct Open {
    int32_t pid;
    WindowSpec window;
};
struct Close {
    int32_t pid;
    std::string title;
};
struct Screens {
    std::vector<ScreenSpec> screens;
};
struct Key {
    uint16_t keyCode;
    HeldModifiers modifiers;
};
struct Flags {
    HeldModifiers modifiers;
};

enum class MouseEvent { leftDown, leftUp, rightDown, rightUp, moved, leftDragged, rightDragged, middleDown, middleUp };
struct Mouse {
    MouseEvent event;
    Point at;
    HeldModifiers modifiers;
    int64_t clickCount;
};

enum class Button { left, right };
struct Drag {
    Button button;
    Point from;
    Point to;
    HeldModifiers modifiers;
    int steps = 10;
    double seconds = 0.2;
};

struct Advance {
    double seconds;
};

// Contact frames of the trackpad, played in order: each frame's fingers (normalised positions, 0…1 with
// y upwards), then its seconds pass. A frame without fingers lifts them all.
struct TouchFrame {
    std::vector<Point> fingers;
    double seconds = 0.02;
    bool operator==(const TouchFrame&) const = default;
};
struct Trackpad {
    std::vector<TouchFrame> frames;
};
// The frames of a named gesture: "swipeDown", "swipeUp", "swipeLeft", "swipeRight" (the fingers travel
// 0.3 of the pad in 0.2 s), "tap" and "doubleTap" (quick touches in place, 0.3 s apart), each with 1 to
// 5 fingers side by side; none for an unknown name.
std::optional<std::vector<TouchFrame>> namedTrackpadGesture(const std::string& name, int fingers);
// A null value removes the key.
struct Defaults {
    std::vector<std::pair<std::string, nlohmann::json>> set;
};
struct Trust {
    bool granted;
};
// The system's appearance and accessibility display options; a field left out keeps its value.
struct Appearance {
    std::optional<bool> dark, increasedContrast, reduceTransparency, reduceMotion;
    std::optional<int> osVersion;
};
// The user information the program reads, as the payload it is posted with (notificationPayload).
struct Notify {
    std::string name;
    NotificationPayload payload;
};
// The answer the program's next alert, save panel or open panel gets (a panel answered with nothing is
// cancelled); answers wait in line, one line per kind of dialog.
struct Answer {
    enum class Kind { alert, save, open };
    Kind kind = Kind::alert;
    int button = 0;                   // alert: the index of the button pressed
    std::optional<std::string> path;  // panels: the chosen file, nothing = cancel
};
// A release of the program's status button; `choose` picks an item (by its title path) in the menu it opens.
struct StatusItem {
    Button button = Button::left;
    HeldModifiers modifiers;
    std::optional<std::vector<std::string>> choose;
};

enum class DumpKind { windows, settings, status, defaults, log, ui };
struct Dump {
    DumpKind what;
};

// The steps that act on the program's own windows.
struct Shot {
    std::string file;
};
// One act on a control found by its path of accessible names: press it, set its value, type text into it
// or send it a key.
struct Ui {
    enum class Act { press, set, type, key };
    std::vector<std::string> path;
    Act act = Act::press;
    nlohmann::json value;  // `set`: the value; `type`: the text
    uint16_t keyCode = 0;  // `key`
    HeldModifiers modifiers;
};
}  // namespace step

using StepAction =
    std::variant<step::Focus, step::Launch, step::Open, step::Close, step::Screens, step::Key, step::Flags, step::Mouse,
                 step::Drag, step::Advance, step::Trackpad, step::Defaults, step::Trust, step::Notify, step::StatusItem,
                 step::Dump, step::Appearance, step::Shot, step::Ui, step::Answer>;

struct Step {
    size_t index = 0;
    std::string verb;  // the step's `do`
    StepAction action;
};

struct Script {
    std::vector<ScreenSpec> screens;
    std::vector<std::pair<std::string, nlohmann::json>> defaults;  // in file order
    // The file the user defaults live in during the run, as the program keeps its own; none: in memory.
    std::optional<std::string> defaultsFile;
    // Other domains' preferences as the system holds them (domain, key, value), in file order.
    std::vector<std::tuple<std::string, std::string, nlohmann::json>> systemPreferences;
    bool trusted = true;
    // Seeds every random source of the program (the game's bag), so a run repeats exactly.
    std::optional<uint64_t> seed;
    // The desktop window's zoom when the run has the program's windows (1: one point per pixel).
    double zoom = 1.0;
    std::vector<AppSpec> apps;
    // Applications that are installed but not running: the program can launch them.
    std::vector<AppSpec> installed;
    std::vector<Step> steps;
};

// Reads and checks a whole script; throws ScriptError naming the offending place.
Script parseScript(const nlohmann::json& document);

// What a notify step's user information carries, read as the program's notifications carry it: the first of
// "NSWorkspaceApplicationKey" (a process id), "action", "layoutID" and "workspaceID" (texts) that the object
// holds with a value of that type. Nothing when it holds none; other keys go unread.
NotificationPayload notificationPayload(const nlohmann::json& userInfo);

// "steps[3] (focus)": how messages name a step.
std::string describeStep(size_t index, const std::string& verb);

const char* dumpKindName(step::DumpKind kind);

}  // namespace qv::app
