/*
 * Turns a JSON document into a Script, or throws a ScriptError that says where in the document the
 * mistake lies. parseScript walks the top-level fields and passes each value down together with
 * its path as text; the small readers (number, string, frame and so on) check a value and return
 * it in C++ form. Larger readers for windows, menus, apps and screens are built from these, and
 * each step goes through action, which picks a StepParser method by the step's name. The first
 * mistake ends the parse, so a caller gets a complete Script or an exception, with nothing run in
 * between. The remaining functions expand named trackpad gestures, name steps and dump kinds, and
 * sort notification fields into typed payloads.
 */
#include "script/script_model.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "script/script_defaults.h"
#include "platform/accessibility.h"
#include "platform/desktop_zoom.h"
#include "platform/sim/sim_desktop.h"
#include "platform/shared/user_defaults.h"

namespace qv::app {

namespace {

using nlohmann::json;

// Every reader here reports through this. Being noreturn, it can stand as the last statement of a
// function that returns a value, as in require and action. An empty path leaves the bare message,
// with no leading colon.
[[noreturn]] void fail(const std::string& where, const std::string& message) {
    throw ScriptError(where.empty() ? message : where + ": " + message);
}

// Going through JSON escapes quotes and control characters, so a name with a line break in it
// still prints on one line of the message.
std::string quoted(const std::string& s) { return json(s).dump(); }

// "apps[0].windows[1].frame", and after a step's name "steps[3] (open): frame".
std::string field(const std::string& where, const char* key) {
    // At the top level there is no parent path, so the key stands alone: "screens", not
    // ".screens".
    if (where.empty()) return key;
    // A closing parenthesis marks the end of describeStep's text. One level further down the path
    // ends in a key or an index, so the separator is a dot again: "steps[3] (open): window.frame".
    return where + (where.back() == ')' ? ": " : ".") + key;
}

// Objects are read strictly: a misspelt field would otherwise be ignored and the script would test
// something other than what its author meant. "comment" is allowed everywhere for annotations.
void expectFields(const json& j, const std::string& where, std::span<const char* const> allowed,
                  const char* what = "an object") {
    // This comes before the loop because key() may only be called on an iterator over an object;
    // on an array it throws the library's own exception, which carries no script path.
    if (!j.is_object()) fail(where, std::string("expected ") + what);
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        if (key == "comment") continue;
        // The key is a std::string, so the comparison is by content and case-sensitive. The first
        // field that matches nothing is the one reported.
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; }))
            fail(where, "unknown field " + quoted(key));
    }
}

// The span points into the initializer list's own array, which lives until the caller's full
// expression ends. That covers this call, but the span must not be kept.
void expectObject(const json& j, const std::string& where, std::initializer_list<const char*> allowed) {
    expectFields(j, where, std::span<const char* const>(allowed.begin(), allowed.size()));
}

// Null means the field is absent. A field written as JSON null is present and gives a valid
// pointer, a difference that answerStep relies on. The pointer refers into obj and lives no longer
// than it does.
const json* find(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// Checks presence alone: a field holding JSON null is returned as it is, and the reader that gets
// it then rejects the type.
const json& require(const json& obj, const char* key, const std::string& where) {
    if (auto v = find(obj, key)) return *v;
    fail(where, "missing field " + quoted(key));
}

// Integers pass too, so 5 reads as 5.0. Refusing NaN here matters to callers that test ranges as
// "v < 0 || v > max", since both comparisons are false for NaN and it would slip through.
double number(const json& j, const std::string& where) {
    if (!j.is_number()) fail(where, "expected a number");
    const double v = j.get<double>();
    if (!std::isfinite(v)) fail(where, "expected a finite number");
    return v;
}

// A number with a decimal point is held as floating point, so 3.0 is refused even though its value
// is whole.
int64_t integer(const json& j, const std::string& where) {
    if (!j.is_number_integer()) fail(where, "expected an integer");
    // The parser stores non-negative integers as unsigned 64-bit. Without this test
    // 9223372036854775808 (2^63) would convert to a negative number and could pass a later upper
    // bound.
    if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        fail(where, "integer out of range");
    return j.get<int64_t>();
}

std::string string(const json& j, const std::string& where) {
    if (!j.is_string()) fail(where, "expected a string");
    return j.get<std::string>();
}

// Virtual time a step spends. Bounded so that a script cannot make the run loop fire its repeating timers
// without end, nor push the clock to where adding an interval no longer moves it.
constexpr double kLongestStepSeconds = 24 * 60 * 60;

// Both ends are allowed: 0 for a step that takes no time, and 86400 for a full day.
double seconds(const json& j, const std::string& where) {
    const double v = number(j, where);
    if (v < 0) fail(where, "time cannot run backwards");
    if (v > kLongestStepSeconds) fail(where, "a step lasts at most a day (86400 seconds)");
    return v;
}

bool boolean(const json& j, const std::string& where) {
    if (!j.is_boolean()) fail(where, "expected true or false");
    return j.get<bool>();
}

// The range is checked in 64 bits before the cast, so 2147483648 is reported as an error and does
// not wrap to a negative id.
int32_t pid(const json& j, const std::string& where) {
    const int64_t v = integer(j, where);
    if (v <= 0 || v > std::numeric_limits<int32_t>::max()) fail(where, "a process id is a positive 32-bit integer");
    return static_cast<int32_t>(v);
}

// Exactly two numbers are needed. An error in either coordinate names the point as a whole, not
// the index within it.
Point point(const json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 2) fail(where, "expected a point [x, y]");
    return {number(j[0], where), number(j[1], where)};
}

// Zero is allowed here, for uses such as minSize; frame adds the stricter rule that an extent must
// be positive.
Size size(const json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 2) fail(where, "expected a size [width, height]");
    const Size s{number(j[0], where), number(j[1], where)};
    if (s.width < 0 || s.height < 0) fail(where, "a size cannot be negative");
    return s;
}

// Frames of windows and screens have an area; a zero or negative extent is a mistake in the script.
Rect frame(const json& j, const std::string& where) {
    // The inner arrays are tested here so that a flat [x, y, w, h] gets a message showing the
    // whole shape. Their lengths are left to point and size.
    if (!j.is_array() || j.size() != 2 || !j[0].is_array() || !j[1].is_array())
        fail(where, "expected a rectangle [[x, y], [width, height]]");
    const Point origin = point(j[0], where);
    const Size extent = size(j[1], where);
    // size has already refused negative extents, so what this still catches is a zero width or
    // height.
    if (extent.width <= 0 || extent.height <= 0) fail(where, "a rectangle needs a positive width and height");
    return Rect(origin, extent);
}

// Takes a pointer so that the result of find can be passed straight in: an absent field and an
// empty array both give no modifiers. Names are checked by HeldModifiers::insert, and the list in
// the message has to match what that accepts.
HeldModifiers modifiers(const json* j, const std::string& where) {
    HeldModifiers out;
    if (!j) return out;
    if (!j->is_array()) fail(where, "expected an array of modifier names");
    for (const auto& m : *j) {
        const auto name = string(m, where);
        if (!out.insert(name))
            fail(where, "unknown modifier " + quoted(name) + " (shift, control, option, command, fn)");
    }
    return out;
}

// Attributes a window can refuse to have written, and "close": a press of its close button leaves it open.
constexpr std::array kRefusableAttributes{ax::kPosition, ax::kSize,    ax::kMinimized, ax::kFullScreen,
                                          ax::kMain,     ax::kFocused, kRefusedClose};

// Reads a window whose fields may share an object with a caller's own. Names in extraFields are
// let through the strict field check but not read here; the caller must read them itself, as
// openStep does with "pid" and app does with "openDelay".
WindowSpec window(const json& j, const std::string& where, std::initializer_list<const char*> extraFields = {}) {
    // A field read further down has to be listed here as well, or expectFields rejects any script
    // that uses it.
    std::vector<const char*> allowed{"title",   "frame",   "subrole", "minimized",
                                     "minSize", "maxSize", "refuses", "axError"};
    allowed.insert(allowed.end(), extraFields.begin(), extraFields.end());
    expectFields(j, where, allowed, "a window object");

    WindowSpec w;
    w.title = string(require(j, "title", where), field(where, "title"));
    w.frame = frame(require(j, "frame", where), field(where, "frame"));
    // An absent subrole keeps WindowSpec's initial value. An empty text is an error and is not
    // taken to mean the same as leaving the field out.
    if (auto v = find(j, "subrole")) {
        w.subrole = string(*v, field(where, "subrole"));
        if (w.subrole.empty()) fail(field(where, "subrole"), "a subrole cannot be empty");
    }
    if (auto v = find(j, "minimized")) w.minimized = boolean(*v, field(where, "minimized"));
    if (auto v = find(j, "minSize")) w.minSize = size(*v, field(where, "minSize"));
    if (auto v = find(j, "maxSize")) w.maxSize = size(*v, field(where, "maxSize"));
    // Compared only when both are given, and on each axis by itself: minSize [400, 300] with
    // maxSize [800, 200] fails because of the height, while equal limits pass and fix the size.
    if (w.minSize && w.maxSize && (w.minSize->width > w.maxSize->width || w.minSize->height > w.maxSize->height))
        fail(where, "minSize exceeds maxSize");
    if (auto v = find(j, "refuses")) {
        const auto at = field(where, "refuses");
        if (!v->is_array()) fail(at, "expected an array of attribute names");
        for (const auto& a : *v) {
            const auto name = string(a, at);
            // The text must match an entry exactly, since a misspelt attribute would otherwise
            // leave the window accepting a write that the script wants refused.
            if (std::find(kRefusableAttributes.begin(), kRefusableAttributes.end(), name) == kRefusableAttributes.end())
                fail(at, "unknown or unwritable attribute " + quoted(name));
            w.refuses.push_back(name);
        }
    }
    if (auto v = find(j, "axError")) {
        const auto at = field(where, "axError");
        const int64_t code = integer(*v, at);
        // The platform's accessibility error codes run from -25200 to -25214.
        if (code < ax::kNotEnoughPrecision || code > ax::kFailure) fail(at, "not an accessibility error code");
        // The range test above keeps the code to five digits, so narrowing to 32 bits loses
        // nothing.
        w.axError = static_cast<int32_t>(code);
    }
    return w;
}

// Reads a menu and, by recursion, its items, which have the same form. The caller starts depth at
// 1 for a menu in the menu bar and each level adds one, so the seventeenth level fails before its
// own items are visited. That bounds the recursion whatever the document holds.
MenuSpec menu(const json& j, const std::string& where, int depth) {
    expectObject(j, where, {"title", "enabled", "key", "items", "opens", "opensAfter"});
    if (depth > 16) fail(where, "menus nest at most 16 deep");
    MenuSpec m;
    m.title = string(require(j, "title", where), field(where, "title"));
    if (auto v = find(j, "enabled")) m.enabled = boolean(*v, field(where, "enabled"));
    if (auto v = find(j, "key")) m.key = string(*v, field(where, "key"));
    if (auto v = find(j, "items")) {
        const auto at = field(where, "items");
        if (!v->is_array()) fail(at, "expected an array of menu items");
        for (size_t i = 0; i < v->size(); ++i)
            m.items.push_back(menu((*v)[i], at + "[" + std::to_string(i) + "]", depth + 1));
    }
    if (auto v = find(j, "opens")) m.opens = window(*v, field(where, "opens"));
    // Read after "opens" because the last check looks at m.opens. The field's presence is what
    // counts, so even an opensAfter of 0 is refused without a window to open.
    if (auto v = find(j, "opensAfter")) {
        m.opensAfter = number(*v, field(where, "opensAfter"));
        if (!(m.opensAfter >= 0 && m.opensAfter <= 86400)) fail(field(where, "opensAfter"), "seconds from 0 to 86400");
        if (!m.opens) fail(field(where, "opensAfter"), "goes with opens");
    }
    // An empty "items" array counts as no items, so it may stand beside "opens".
    if (m.opens && !m.items.empty()) fail(where, "a menu with items opens no window itself");
    return m;
}

// Reads either kind of application. A running one (installed false) needs a pid and may leave out
// its bundleID; an installed one needs a bundleID, may give a path, and has no pid. extraFields
// works as it does in window: launchStep passes "do" when the step's object is itself the
// application.
AppSpec app(const json& j, const std::string& where, std::initializer_list<const char*> extraFields = {},
            bool installed = false) {
    std::vector<const char*> allowed{"bundleID", "name", "iconColor", "icon", "windows", "menuBar", "launchDelay"};
    // Only the field that fits the kind is allowed, so a pid on an installed application is
    // reported as an unknown field.
    allowed.push_back(installed ? "path" : "pid");
    allowed.insert(allowed.end(), extraFields.begin(), extraFields.end());
    expectFields(j, where, allowed, "an application object");

    AppSpec a;
    if (!installed) a.pid = pid(require(j, "pid", where), field(where, "pid"));
    if (installed) a.bundleID = string(require(j, "bundleID", where), field(where, "bundleID"));
    else if (auto v = find(j, "bundleID")) a.bundleID = string(*v, field(where, "bundleID"));
    if (auto v = find(j, "name")) a.name = string(*v, field(where, "name"));
    if (auto v = find(j, "iconColor")) {
        const std::string text = string(*v, field(where, "iconColor"));
        // The cast to unsigned char is required: std::isxdigit is undefined for a negative char,
        // which a byte of non-ASCII text can be.
        const bool hex = text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), [](char c) {
                             return std::isxdigit(static_cast<unsigned char>(c));
                         });
        if (!hex) fail(field(where, "iconColor"), "expected a colour as \"#RRGGBB\"");
        // The top byte makes the colour opaque: "#3366CC" becomes 0xFF3366CC. std::stoul cannot
        // throw here, because six hexadecimal digits have just been checked and they fit in 24
        // bits.
        a.iconColor = 0xFF000000u | static_cast<uint32_t>(std::stoul(text.substr(1), nullptr, 16));
    }
    if (auto v = find(j, "icon")) a.icon = string(*v, field(where, "icon"));
    if (auto v = find(j, "windows")) {
        const auto at = field(where, "windows");
        if (!v->is_array()) fail(at, "expected an array of windows");
        for (size_t i = 0; i < v->size(); ++i) {
            const auto wat = at + "[" + std::to_string(i) + "]";
            // Windows of a running application get no extra field, so an openDelay on one of them
            // is rejected by window as unknown.
            if (!installed) {
                a.windows.push_back(window((*v)[i], wat));
                continue;
            }
            // window lets openDelay through without reading it, so it is read here from the same
            // JSON object and added to the finished spec.
            WindowSpec w = window((*v)[i], wat, {"openDelay"});
            if (auto d = find((*v)[i], "openDelay")) {
                w.openDelay = number(*d, field(wat, "openDelay"));
                if (!(w.openDelay >= 0 && w.openDelay <= 86400))
                    fail(field(wat, "openDelay"), "seconds from 0 to 86400");
            }
            a.windows.push_back(std::move(w));
        }
    }
    if (auto v = find(j, "menuBar")) {
        const auto at = field(where, "menuBar");
        if (!v->is_array()) fail(at, "expected an array of menus");
        for (size_t i = 0; i < v->size(); ++i)
            a.menuBar.push_back(menu((*v)[i], at + "[" + std::to_string(i) + "]", 1));
    }
    if (auto v = find(j, "launchDelay")) {
        a.launchDelay = number(*v, field(where, "launchDelay"));
        // Written as a negated range, so a value that compares false with everything would fail as
        // well. Both ends, 0 and a day, are allowed.
        if (!(a.launchDelay >= 0 && a.launchDelay <= 86400))
            fail(field(where, "launchDelay"), "seconds from 0 to 86400");
    }
    if (installed) {
        // Without a path one is made up from the name, or from the bundleID if there is no name:
        // "Editor" gives /Applications/Editor.app. value_or evaluates its argument even when a
        // name is present, so *a.bundleID has to be set, which holds because installed
        // applications require it.
        if (auto v = find(j, "path")) a.path = string(*v, field(where, "path"));
        else a.path = "/Applications/" + a.name.value_or(*a.bundleID) + ".app";
        // An installed application leaves here with a path set and absolute. parseScript
        // dereferences it without a test and uses it as the key that tells installed applications
        // apart.
        if (a.path->empty() || a.path->front() != '/') fail(field(where, "path"), "expected an absolute path");
    }
    return a;
}

// The first entry is the primary screen, so order matters. An empty array passes and gives no
// screens; parseScript puts in the default screen only when the field is absent.
std::vector<ScreenSpec> screens(const json& j, const std::string& where) {
    if (!j.is_array()) fail(where, "expected an array of screens");
    std::vector<ScreenSpec> out;
    std::set<uint32_t> ids;
    for (size_t i = 0; i < j.size(); ++i) {
        const auto at = where + "[" + std::to_string(i) + "]";
        const json& s = j[i];
        expectObject(s, at, {"id", "frame", "visibleFrame", "refresh", "scale"});
        ScreenSpec spec;
        // Without an id a screen takes its position counted from 1, so the first is 1 and the
        // second 2.
        spec.id = static_cast<uint32_t>(i + 1);
        if (auto v = find(s, "id")) {
            const int64_t id = integer(*v, field(at, "id"));
            if (id <= 0 || id > std::numeric_limits<uint32_t>::max())
                fail(field(at, "id"), "a display number is a positive 32-bit integer");
            spec.id = static_cast<uint32_t>(id);
        }
        // Checked after the default is filled in, so that it also catches a clash between given
        // and implied ids: a first screen with id 2 and a second with none both come to 2.
        if (!ids.insert(spec.id).second) fail(field(at, "id"), "display " + std::to_string(spec.id) + " appears twice");
        spec.frame = frame(require(s, "frame", at), field(at, "frame"));
        // Every coordinate flip pivots on the primary screen, which the platform always puts at (0, 0).
        if (i == 0 && spec.frame.origin != Point{0, 0})
            fail(field(at, "frame"), "the primary screen (the first) must start at [0, 0]");
        // A given visibleFrame is taken as it is, once it is known to lie inside the frame. A
        // derived one keeps the frame's origin and loses the menu bar's height, stopping at 0 when
        // the frame is shorter than the bar.
        if (auto v = find(s, "visibleFrame")) {
            spec.visibleFrame = frame(*v, field(at, "visibleFrame"));
            if (!spec.frame.contains(spec.visibleFrame)) fail(field(at, "visibleFrame"), "must lie inside the frame");
        } else {
            // Screen coordinates grow upwards, so the menu bar takes the top of the frame.
            spec.visibleFrame = Rect(
                spec.frame.origin, Size{spec.frame.width(), std::max(0.0, spec.frame.height() - sim::kMenuBarHeight)});
        }
        if (auto v = find(s, "refresh")) {
            spec.refresh = number(*v, field(at, "refresh"));
            if (spec.refresh <= 0) fail(field(at, "refresh"), "a refresh rate is a positive number of Hz");
        }
        if (auto v = find(s, "scale")) {
            spec.scale = number(*v, field(at, "scale"));
            if (spec.scale <= 0) fail(field(at, "scale"), "a scale factor is positive");
        }
        out.push_back(spec);
    }
    return out;
}

// Each value is converted once to find out whether it can be, and the result is dropped: what is
// kept is the JSON. A null skips the test and is passed on as null. The pairs come out sorted by
// key, not in the order written, because nlohmann::json keeps its objects sorted.
std::vector<std::pair<std::string, json>> defaultsValues(const json& j, const std::string& where) {
    // items() also iterates over arrays, with the indexes as keys, so without this test a list
    // would be taken for defaults named "0", "1" and so on.
    if (!j.is_object()) fail(where, "expected an object of user-defaults keys and values");
    std::vector<std::pair<std::string, json>> out;
    for (const auto& [key, value] : j.items()) {
        if (!value.is_null() && !defaultsValueFromJson(key, value))
            fail(where,
                 "value of " + quoted(key) + " has no user-defaults form (objects only go under data-valued keys)");
        out.emplace_back(key, value);
    }
    return out;
}

struct NamedMouseEvent {
    const char* name;
    step::MouseEvent event;
};
// mouseStep looks an event up here by exact spelling, so a new event can be used in scripts once
// it has an entry.
constexpr std::array kMouseEvents{
    NamedMouseEvent{"leftDown", step::MouseEvent::leftDown},
    NamedMouseEvent{"leftUp", step::MouseEvent::leftUp},
    NamedMouseEvent{"rightDown", step::MouseEvent::rightDown},
    NamedMouseEvent{"rightUp", step::MouseEvent::rightUp},
    NamedMouseEvent{"moved", step::MouseEvent::moved},
    NamedMouseEvent{"leftDragged", step::MouseEvent::leftDragged},
    NamedMouseEvent{"rightDragged", step::MouseEvent::rightDragged},
    NamedMouseEvent{"middleDown", step::MouseEvent::middleDown},
    NamedMouseEvent{"middleUp", step::MouseEvent::middleUp},
};

// dumpStep compares the script's text with dumpKindName for each of these, so the spellings live
// in that function alone. A new kind needs an entry here, a case there and a mention in dumpStep's
// error text.
constexpr std::array kDumpKinds{step::DumpKind::windows,  step::DumpKind::settings, step::DumpKind::status,
                                step::DumpKind::defaults, step::DumpKind::log,      step::DumpKind::ui};

// Takes a raw code or a name, and the JSON type decides which: the number 7 is virtual key code 7,
// while the text "7" is looked up as the key of that name.
uint16_t keyCode(const json& k, const std::string& where) {
    // Tests for any number, so that 7.5 is reported as not being an integer, not as a missing
    // name.
    if (k.is_number()) {
        const int64_t v = integer(k, where);
        if (v < 0 || v > kMaxKeyCode) fail(where, "a virtual key code is between 0 and " + std::to_string(kMaxKeyCode));
        return static_cast<uint16_t>(v);
    }
    const auto name = string(k, where);
    auto c = keyCodeForName(name);
    if (!c) fail(where, "unknown key name " + quoted(name) + "; the names are " + validKeyNames());
    return *c;
}

// A step's object and where it stands in the script: one parser per kind of step, each reading what its
// step takes.
struct StepParser {
    // These are references to the caller's objects. A parser is made and used within a single call
    // of action, and must not outlive it.
    const std::string& verb;
    const json& j;
    const std::string& where;

    const json& need(const char* key) const { return require(j, key, where); }
    std::string at(const char* key) const { return field(where, key); }

    // Serves two steps with the same fields. Whatever is not "focus" becomes a Close, so the table
    // in action must send no other verb here.
    StepAction focusOrCloseStep() const {
        expectObject(j, where, {"do", "pid", "title"});
        const auto p = pid(need("pid"), at("pid"));
        auto title = string(need("title"), at("title"));
        if (verb == "focus") return step::Focus{p, std::move(title)};
        return step::Close{p, std::move(title)};
    }

    StepAction launchStep() const {
        // The application either inline or under "app".
        if (auto nested = find(j, "app")) {
            // With "app" present the application's own fields may not also stand on the step: a
            // pid beside it is an unknown field, which leaves no doubt about which one counts.
            expectObject(j, where, {"do", "app"});
            return step::Launch{app(*nested, field(where, "app"))};
        }
        // The step's object doubles as the application, so "do" has to be let through as an extra
        // field.
        return step::Launch{app(j, where, {"do"})};
    }

    StepAction openStep() const {
        if (auto nested = find(j, "window")) {
            expectObject(j, where, {"do", "pid", "window"});
            return step::Open{pid(need("pid"), at("pid")), window(*nested, field(where, "window"))};
        }
        // Braced initialisers run from left to right, so a missing pid is reported before anything
        // wrong with the window. The strict field check of the whole step happens inside window.
        return step::Open{pid(need("pid"), at("pid")), window(j, where, {"do", "pid"})};
    }

    StepAction screensStep() const {
        expectObject(j, where, {"do", "screens"});
        // Uses the same reader as the document's own "screens", so the rules on ids and on the
        // primary screen at (0, 0) hold for a change of screens as well.
        return step::Screens{screens(need("screens"), at("screens"))};
    }

    StepAction keyStep() const {
        expectObject(j, where, {"do", "key", "modifiers"});
        return step::Key{keyCode(need("key"), at("key")), modifiers(find(j, "modifiers"), at("modifiers"))};
    }

    StepAction flagsStep() const {
        expectObject(j, where, {"do", "modifiers"});
        // Unlike key and mouse steps, this one requires the field. Releasing all modifiers is
        // written as an empty array.
        return step::Flags{modifiers(&need("modifiers"), at("modifiers"))};
    }

    StepAction mouseStep() const {
        expectObject(j, where, {"do", "event", "at", "modifiers", "clickCount"});
        const auto name = string(need("event"), at("event"));
        auto it = std::find_if(kMouseEvents.begin(), kMouseEvents.end(), [&](const auto& e) { return name == e.name; });
        if (it == kMouseEvents.end()) fail(at("event"), "unknown mouse event " + quoted(name));
        // The default click count is 0 for a plain move and 1 for the other events, including
        // drags and button releases. A clickCount in the script replaces it for any event, for
        // example 2 for the second press of a double click.
        step::Mouse m{it->event, point(need("at"), at("at")), modifiers(find(j, "modifiers"), at("modifiers")),
                      it->event == step::MouseEvent::moved ? 0 : 1};
        if (auto v = find(j, "clickCount")) {
            m.clickCount = integer(*v, at("clickCount"));
            if (m.clickCount < 0) fail(at("clickCount"), "a click count cannot be negative");
        }
        return m;
    }

    StepAction dragStep() const {
        expectObject(j, where, {"do", "button", "from", "to", "modifiers", "steps", "seconds"});
        // The fields left out of this list, steps and seconds, keep the initial values that
        // step::Drag gives them unless the script sets them below.
        step::Drag d{step::Button::left, point(need("from"), at("from")), point(need("to"), at("to")),
                     modifiers(find(j, "modifiers"), at("modifiers"))};
        if (auto v = find(j, "button")) {
            const auto b = string(*v, at("button"));
            if (b == "left") d.button = step::Button::left;
            else if (b == "right") d.button = step::Button::right;
            else fail(at("button"), "unknown button " + quoted(b) + " (left, right)");
        }
        if (auto v = find(j, "steps")) {
            const int64_t n = integer(*v, at("steps"));
            // Also keeps the cast to int below from losing anything.
            if (n < 1 || n > 10000) fail(at("steps"), "a drag takes between 1 and 10000 steps");
            d.steps = static_cast<int>(n);
        }
        if (auto v = find(j, "seconds")) d.seconds = seconds(*v, at("seconds"));
        return d;
    }

    StepAction trackpadStep() const {
        expectObject(j, where, {"do", "gesture", "fingers", "frames"});
        const bool named = find(j, "gesture") != nullptr;
        // Equal means both are given or neither is, and both cases are refused with the same
        // message.
        if (named == (find(j, "frames") != nullptr)) fail(where, "a trackpad step gives either gesture or frames");
        if (named) {
            const auto name = string(need("gesture"), at("gesture"));
            // Required with a named gesture, a tap included. The range keeps the hand that
            // namedTrackpadGesture lays out inside the pad.
            const int64_t fingers = integer(need("fingers"), at("fingers"));
            if (fingers < 1 || fingers > 5) fail(at("fingers"), "between 1 and 5 fingers");
            auto frames = step::namedTrackpadGesture(name, static_cast<int>(fingers));
            if (!frames)
                fail(at("gesture"), "unknown gesture " + quoted(name) +
                                        " (swipeDown, swipeUp, swipeLeft, swipeRight, tap, doubleTap)");
            return step::Trackpad{std::move(*frames)};
        }
        // Checked by hand because the step's field list has to allow "fingers" for the named form.
        if (find(j, "fingers")) fail(at("fingers"), "fingers go with a named gesture; a frame lists its own");
        const json& list = need("frames");
        if (!list.is_array() || list.empty()) fail(at("frames"), "expected a list of frames");
        step::Trackpad t;
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string fw = at("frames") + "[" + std::to_string(i) + "]";
            const json& f = list[i];
            expectObject(f, fw, {"fingers", "seconds"});
            step::TouchFrame frame;
            const json& fingers = require(f, "fingers", fw);
            // An empty list is valid and means that no finger touches the pad, which is how the
            // named gestures end.
            if (!fingers.is_array() || fingers.size() > 10)
                fail(field(fw, "fingers"), "expected up to 10 finger positions");
            for (size_t k = 0; k < fingers.size(); ++k) {
                const std::string pw = field(fw, "fingers") + "[" + std::to_string(k) + "]";
                const Point p = point(fingers[k], pw);
                // Positions are fractions of the pad, with both edges included.
                if (p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) fail(pw, "a finger lies between 0 and 1 on both axes");
                frame.fingers.push_back(p);
            }
            if (auto v = find(f, "seconds")) {
                frame.seconds = seconds(*v, field(fw, "seconds"));
                // A tighter limit on top of the one in seconds: 11 fails here, while 100000 has
                // already failed there with the message about a day.
                if (frame.seconds > 10) fail(field(fw, "seconds"), "a frame lasts at most 10 seconds");
            }
            t.frames.push_back(std::move(frame));
        }
        return t;
    }

    StepAction advanceStep() const {
        expectObject(j, where, {"do", "seconds"});
        // A longer wait has to be written as several steps, since seconds allows at most a day for
        // each.
        return step::Advance{seconds(need("seconds"), at("seconds"))};
    }

    StepAction defaultsStep() const {
        expectObject(j, where, {"do", "set"});
        return step::Defaults{defaultsValues(need("set"), at("set"))};
    }

    StepAction appearanceStep() const {
        expectObject(j, where, {"do", "dark", "increasedContrast", "reduceTransparency", "reduceMotion", "osVersion"});
        // A field left out keeps its initial value in step::Appearance, and a step that gives none
        // of them is accepted.
        step::Appearance a;
        if (auto v = find(j, "dark")) a.dark = boolean(*v, at("dark"));
        if (auto v = find(j, "increasedContrast")) a.increasedContrast = boolean(*v, at("increasedContrast"));
        if (auto v = find(j, "reduceTransparency")) a.reduceTransparency = boolean(*v, at("reduceTransparency"));
        if (auto v = find(j, "reduceMotion")) a.reduceMotion = boolean(*v, at("reduceMotion"));
        if (auto v = find(j, "osVersion")) {
            const int64_t n = integer(*v, at("osVersion"));
            if (n < 10 || n > 99) fail(at("osVersion"), "a system major version between 10 and 99");
            a.osVersion = static_cast<int>(n);
        }
        return a;
    }

    StepAction answerStep() const {
        expectObject(j, where, {"do", "alert", "save", "open"});
        // Counts presence, not content, so "save": null counts as an answer given.
        const int given = (find(j, "alert") ? 1 : 0) + (find(j, "save") ? 1 : 0) + (find(j, "open") ? 1 : 0);
        if (given != 1) fail(where, "an answer gives one of alert, save or open");
        step::Answer a;
        if (auto v = find(j, "alert")) {
            const int64_t n = integer(*v, at("alert"));
            if (n < 0 || n > 9) fail(at("alert"), "an alert's button index between 0 and 9");
            a.kind = step::Answer::Kind::alert;
            a.button = static_cast<int>(n);
            return a;
        }
        const char* key = find(j, "save") ? "save" : "open";
        a.kind = find(j, "save") ? step::Answer::Kind::save : step::Answer::Kind::open;
        // find cannot return null here, because exactly one field is given and "alert" has been
        // dealt with. A JSON null is accepted and leaves the path unset, unlike an empty text,
        // which is stored as a path.
        const json& v = *find(j, key);
        if (!v.is_null()) a.path = string(v, at(key));
        return a;
    }

    StepAction trustStep() const {
        expectObject(j, where, {"do", "granted"});
        return step::Trust{boolean(need("granted"), at("granted"))};
    }

    StepAction notifyStep() const {
        expectObject(j, where, {"do", "name", "userInfo"});
        auto name = string(need("name"), at("name"));
        if (name.empty()) fail(at("name"), "a notification needs a name");
        NotificationPayload payload;
        if (auto v = find(j, "userInfo")) {
            if (!v->is_object()) fail(at("userInfo"), "expected an object");
            // The fields of userInfo are not held to a list: notificationPayload picks out those
            // it knows, and any others pass without an error.
            payload = notificationPayload(*v);
        }
        return step::Notify{std::move(name), std::move(payload)};
    }

    StepAction statusItemStep() const {
        expectObject(j, where, {"do", "button", "modifiers", "choose"});
        step::StatusItem c{step::Button::left, modifiers(find(j, "modifiers"), at("modifiers")), std::nullopt};
        if (auto v = find(j, "button")) {
            const auto b = string(*v, at("button"));
            if (b == "left") c.button = step::Button::left;
            else if (b == "right") c.button = step::Button::right;
            else fail(at("button"), "unknown button " + quoted(b) + " (left, right)");
        }
        if (auto v = find(j, "choose")) {
            // An empty path is refused, because it would name no item. Leaving the field out keeps
            // choose at nullopt.
            if (!v->is_array() || v->empty()) fail(at("choose"), "expected the titles of the menu item's path");
            std::vector<std::string> path;
            for (size_t i = 0; i < v->size(); ++i)
                path.push_back(string((*v)[i], at("choose") + "[" + std::to_string(i) + "]"));
            c.choose = std::move(path);
        }
        return c;
    }

    StepAction dumpStep() const {
        expectObject(j, where, {"do", "what"});
        const auto what = string(need("what"), at("what"));
        // Matching through dumpKindName means that a script's word and the printed name of a kind
        // cannot differ.
        for (auto kind : kDumpKinds)
            if (what == dumpKindName(kind)) return step::Dump{kind};
        fail(at("what"), "unknown dump " + quoted(what) + " (windows, settings, status, defaults, log, ui)");
    }

    StepAction shotStep() const {
        expectObject(j, where, {"do", "file"});
        auto file = string(need("file"), at("file"));
        if (file.empty()) fail(at("file"), "a shot needs a file name");
        return step::Shot{std::move(file)};
    }

    StepAction uiStep() const {
        expectObject(j, where, {"do", "path", "press", "set", "type", "key", "modifiers"});
        step::Ui u;
        const json& p = need("path");
        if (!p.is_array() || p.empty()) fail(at("path"), "expected the accessible names of the control's path");
        for (size_t i = 0; i < p.size(); ++i)
            u.path.push_back(string(p[i], at("path") + "[" + std::to_string(i) + "]"));
        // Each branch below overwrites u.act, so the last one would silently win if a step gave
        // two. Counting them turns both "two" and "none" into errors.
        int acts = 0;
        if (auto v = find(j, "press")) {
            // "press": false is refused, since it could be read as a press or as no action at all.
            if (!boolean(*v, at("press"))) fail(at("press"), "press is true or left out");
            u.act = step::Ui::Act::press;
            ++acts;
        }
        if (auto v = find(j, "set")) {
            if (v->is_null() || v->is_object()) fail(at("set"), "expected a value (a boolean, number, text or array)");
            u.act = step::Ui::Act::set;
            u.value = *v;
            ++acts;
        }
        // Shares u.value with "set". A text given to either looks the same there, and u.act alone
        // tells them apart.
        if (auto v = find(j, "type")) {
            u.act = step::Ui::Act::type;
            u.value = string(*v, at("type"));
            ++acts;
        }
        if (auto v = find(j, "key")) {
            u.act = step::Ui::Act::key;
            u.keyCode = keyCode(*v, at("key"));
            ++acts;
        }
        if (acts != 1) fail(where, "a ui step takes exactly one of press, set, type and key");
        // Comes after the count, when u.act is final. Tested earlier, it could reject modifiers
        // merely because "key" had not been read yet.
        if (auto v = find(j, "modifiers")) {
            if (u.act != step::Ui::Act::key) fail(at("modifiers"), "modifiers go with key");
            u.modifiers = modifiers(v, at("modifiers"));
        }
        return u;
    }
};

StepAction action(const std::string& verb, const json& j, const std::string& where) {
    using Parse = StepAction (StepParser::*)() const;
    // The count must equal the number of entries. Too small does not compile; too large does, and
    // leaves an entry with an empty name and a null method pointer, which a step with an empty
    // "do" would match and call.
    static const std::array<std::pair<std::string_view, Parse>, 20> kParsers{{
        {"focus", &StepParser::focusOrCloseStep},
        {"close", &StepParser::focusOrCloseStep},
        {"launch", &StepParser::launchStep},
        {"open", &StepParser::openStep},
        {"screens", &StepParser::screensStep},
        {"key", &StepParser::keyStep},
        {"flags", &StepParser::flagsStep},
        {"mouse", &StepParser::mouseStep},
        {"drag", &StepParser::dragStep},
        {"trackpad", &StepParser::trackpadStep},
        {"advance", &StepParser::advanceStep},
        {"defaults", &StepParser::defaultsStep},
        {"appearance", &StepParser::appearanceStep},
        {"answer", &StepParser::answerStep},
        {"trust", &StepParser::trustStep},
        {"notify", &StepParser::notifyStep},
        {"statusItem", &StepParser::statusItemStep},
        {"dump", &StepParser::dumpStep},
        {"shot", &StepParser::shotStep},
        {"ui", &StepParser::uiStep},
    }};
    const StepParser parser{verb, j, where};
    // Names are compared exactly, case included. A verb with no entry falls through to fail, which
    // does not return.
    for (const auto& [name, parse] : kParsers)
        if (verb == name) return (parser.*parse)();
    fail(where, "unknown step");
}

}  // namespace

// Stands in when a script gives no screens. The visible part follows the same rule as in screens:
// y grows upwards, so it starts at 0 and is shorter at the top by the menu bar.
ScreenSpec defaultScreen() {
    ScreenSpec s;
    s.id = 1;
    s.frame = Rect(0, 0, 1440, 900);
    s.visibleFrame = Rect(0, 0, 1440, 900 - sim::kMenuBarHeight);
    return s;
}

namespace step {

// Expands a name into touch frames, or gives nothing for an unknown name. The number of fingers is
// not checked here; trackpadStep passes 1 to 5. At five a hand spans 0.4, and a swipe moves its
// centre between 0.35 and 0.65, so the fingers stay between 0.15 and 0.85.
std::optional<std::vector<TouchFrame>> namedTrackpadGesture(const std::string& name, int fingers) {
    // Fingers side by side around the centroid, 0.1 apart.
    auto hand = [fingers](double cx, double cy) {
        std::vector<Point> out;
        // Offsets are taken from the middle finger: three fingers around 0.5 land on 0.4, 0.5 and
        // 0.6, two on 0.45 and 0.55, and one exactly on 0.5.
        for (int i = 0; i < fingers; ++i) out.push_back({cx + (i - (fingers - 1) * 0.5) * 0.1, cy});
        return out;
    };
    std::vector<TouchFrame> frames;
    double dx = 0, dy = 0;
    if (name == "swipeDown") dy = -0.3;
    else if (name == "swipeUp") dy = 0.3;
    else if (name == "swipeLeft") dx = -0.3;
    else if (name == "swipeRight") dx = 0.3;
    else if (name == "tap" || name == "doubleTap") {
        const int taps = name == "tap" ? 1 : 2;
        for (int t = 0; t < taps; ++t) {
            // Two equal frames keep the fingers still for 0.1 seconds in all, so that the touch
            // has length but no movement.
            frames.push_back({hand(0.5, 0.5), 0.05});
            frames.push_back({hand(0.5, 0.5), 0.05});
            // A frame without fingers lifts the hand. Between the taps of a doubleTap it lasts 0.2
            // seconds, after the last tap 0.02, so a tap takes 0.12 seconds and a doubleTap 0.42.
            frames.push_back({{}, t + 1 < taps ? 0.2 : 0.02});
        }
        return frames;
    } else {
        return std::nullopt;
    }
    constexpr int kSteps = 10;
    // Starts half the travel before the centre, so the path is centred on the pad: swipeDown has
    // dy = -0.3 and runs from y = 0.65 to 0.35.
    const double cx = 0.5 - dx / 2, cy = 0.5 - dy / 2;
    // The loop includes both ends, which gives 11 touching frames, 0.03 apart and 0.22 seconds
    // long together.
    for (int i = 0; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        frames.push_back({hand(cx + dx * t, cy + dy * t), 0.02});
    }
    // The hand has to lift at the end; without this frame the list would stop with the fingers
    // still down.
    frames.push_back({{}, 0.02});
    return frames;
}

}  // namespace step

// The index counts from 0, as in the document. field recognises the closing parenthesis and puts a
// colon after it, so a change to this form has to be made there too.
std::string describeStep(size_t index, const std::string& verb) {
    return "steps[" + std::to_string(index) + "]" + (verb.empty() ? "" : " (" + verb + ")");
}

// These words are also what scripts write in a dump step, so renaming one changes the script
// format. The switch has no default, which lets the compiler warn when a new kind lacks a case.
const char* dumpKindName(step::DumpKind kind) {
    switch (kind) {
        case step::DumpKind::windows: return "windows";
        case step::DumpKind::settings: return "settings";
        case step::DumpKind::status: return "status";
        case step::DumpKind::defaults: return "defaults";
        case step::DumpKind::log: return "log";
        case step::DumpKind::ui: return "ui";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

Script parseScript(const json& document) {
    // Tested ahead of expectObject for the sake of a clearer message; the path is empty because
    // this is the whole document.
    if (!document.is_object()) fail("", "a script is a JSON object");
    expectObject(document, "",
                 {"screens", "defaults", "defaultsFile", "systemPreferences", "trusted", "seed", "zoom", "apps",
                  "installed", "steps"});

    Script script;
    if (auto v = find(document, "screens")) script.screens = screens(*v, "screens");
    else script.screens = {defaultScreen()};
    if (auto v = find(document, "defaults")) script.defaults = defaultsValues(*v, "defaults");
    if (auto v = find(document, "defaultsFile")) {
        if (!v->is_string() || v->get<std::string>().empty()) fail("defaultsFile", "expected a file path");
        script.defaultsFile = v->get<std::string>();
    }
    if (auto v = find(document, "systemPreferences")) {
        if (!v->is_object()) fail("systemPreferences", "expected an object of domains");
        for (const auto& [domain, keys] : v->items()) {
            const std::string at = "systemPreferences." + domain;
            if (!keys.is_object()) fail(at, "expected an object of keys");
            for (const auto& [key, value] : keys.items()) {
                // The converted value serves as a test and is then dropped. Each key becomes an
                // entry of its own that carries its domain: {"a": {"x": 1, "y": 2}} gives two
                // entries, both with domain "a".
                if (!DefaultsValue::fromPlainJson(value))
                    fail(at + "." + key, "expected a boolean, number, text or list");
                script.systemPreferences.emplace_back(domain, key, value);
            }
        }
    }
    if (auto v = find(document, "trusted")) script.trusted = boolean(*v, "trusted");
    if (auto v = find(document, "seed")) {
        // integer is not used because it stops at 2^63 - 1, while a seed may fill all 64 bits. The
        // sign is tested only for values not stored as unsigned, since reading a larger one as
        // int64_t could make it look negative.
        if (!v->is_number_integer() || (!v->is_number_unsigned() && v->get<int64_t>() < 0))
            fail("seed", "expected a whole number from 0 to 2^64 - 1");
        script.seed = v->get<uint64_t>();
    }
    if (auto v = find(document, "zoom")) {
        script.zoom = number(*v, "zoom");
        // The limits come from constants, but the message spells them out, so the two have to be
        // changed together.
        if (!(script.zoom >= kMinDesktopZoom && script.zoom <= kMaxDesktopZoom))
            fail("zoom", "expected a number from 0.25 to 2");
    }
    if (auto v = find(document, "apps")) {
        if (!v->is_array()) fail("apps", "expected an array of applications");
        std::set<int32_t> pids;
        for (size_t i = 0; i < v->size(); ++i) {
            const auto at = "apps[" + std::to_string(i) + "]";
            auto a = app((*v)[i], at);
            // Ids have to differ among the applications listed here; the path ends in ".pid" so
            // that the message points at the later of the two.
            if (!pids.insert(a.pid).second) fail(at + ".pid", "process " + std::to_string(a.pid) + " appears twice");
            script.apps.push_back(std::move(a));
        }
    }
    if (auto v = find(document, "installed")) {
        if (!v->is_array()) fail("installed", "expected an array of applications");
        std::set<std::string> paths;
        for (size_t i = 0; i < v->size(); ++i) {
            const auto at = "installed[" + std::to_string(i) + "]";
            auto a = app((*v)[i], at, {}, true);
            // A reference into a, so it must not be used once a has been moved into the list. Two
            // applications with the same name and no path get the same derived path, and the
            // second is refused.
            const std::string& path = *a.path;
            if (!paths.insert(path).second) fail(at + ".path", quoted(path) + " is installed twice");
            script.installed.push_back(std::move(a));
        }
    }
    if (auto v = find(document, "steps")) {
        if (!v->is_array()) fail("steps", "expected an array of steps");
        for (size_t i = 0; i < v->size(); ++i) {
            const json& s = (*v)[i];
            if (!s.is_object()) fail(describeStep(i, ""), "a step is an object");
            // "do" is read by hand because its text becomes part of the path in every later
            // message. Until it is known, errors name the step by its index alone.
            auto doIt = s.find("do");
            if (doIt == s.end()) fail(describeStep(i, ""), "missing field \"do\"");
            if (!doIt->is_string()) fail(describeStep(i, ""), "\"do\" must be a string");
            const auto verb = doIt->get<std::string>();
            const auto where = describeStep(i, verb);
            // action checks the other fields. The step keeps its index and verb, the same two
            // parts that describeStep needs to name it again later.
            script.steps.push_back(Step{i, verb, action(verb, s, where)});
        }
    }
    return script;
}

// Sorts a notification's fields into one typed payload. The order of the tests decides when
// several match: with both "action" and "layoutID" present the result is an Action. Input that is
// not an object has no fields to find, and gives the empty payload.
NotificationPayload notificationPayload(const json& userInfo) {
    const auto stringAt = [&](const char* key) -> const std::string* {
        const auto it = userInfo.find(key);
        // A field of the wrong type counts as absent, so "action": 5 is passed over and the next
        // key gets its turn.
        return it != userInfo.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    if (const auto it = userInfo.find("NSWorkspaceApplicationKey"); it != userInfo.end() && it->is_number_integer())
        return notice::Application{it->get<int32_t>()};
    if (const std::string* action = stringAt("action")) return notice::Action{*action};
    if (const std::string* layout = stringAt("layoutID")) return notice::Layout{*layout};
    if (const std::string* workspace = stringAt("workspaceID")) return notice::Workspace{*workspace};
    // Nothing recognised is not an error: the result is a default payload.
    return {};
}

}  // namespace qv::app
