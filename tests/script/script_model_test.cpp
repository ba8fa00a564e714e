/*
 * Checks that parseScript turns a JSON document into a script structure, fills in what the
 * document leaves out, and refuses bad documents with a message that locates the fault. The
 * accepting tests parse a literal document and read the typed result; a step is reached through
 * std::get on its action, which throws if the verb produced another type. The refusing test sends
 * a table of documents through one helper that turns the ScriptError into text, then looks for an
 * expected fragment in it. No step is run here, so the tests do not depend on one another.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/script_model.h"
#include "platform/keyboard_layout.h"

using nlohmann::json;
using namespace qv;
using namespace qv::app;

namespace {

// Turns the outcome of a parse into text that a table can compare. A document accepted by mistake
// comes back as "(parsed)", which contains none of the expected fragments, so its row fails. Just
// ScriptError is caught: another exception type escapes and fails the whole test.
std::string parseError(const json& document) {
    try {
        parseScript(document);
    } catch (const ScriptError& e) {
        return e.what();
    }
    return "(parsed)";
}

// Wraps one step in an otherwise valid document with an application 101 that has no windows. The
// step lands at index 0, which is why messages about it start with steps[0]. Whether a window
// named by the step exists is left to the run, so the empty window list does no harm here.
json withStep(json step) {
    return json{{"apps", json::array({{{"pid", 101}, {"windows", json::array()}}})}, {"steps", json::array({step})}};
}

}  // namespace

TEST(ScriptModel, ReadsTheWorldAndFillsWhatTheScriptLeavesOut) {
    const auto script = parseScript(json::parse(R"({
        "defaults": {"innerGap": 10, "keyboardShortcuts": {"tileLeft": {"keyCode": 123}}},
        "trusted": false,
        "apps": [{"pid": 101, "bundleID": "com.example.notes", "name": "Notes",
                  "windows": [{"title": "Draft", "frame": [[100, 100], [800, 600]], "minSize": [300, 200],
                               "refuses": ["AXPosition", "close"], "axError": -25204, "minimized": true,
                               "subrole": "AXDialog"}]}]
    })"));

    ASSERT_EQ(script.screens.size(), 1u);
    EXPECT_EQ(script.screens[0].id, 1u);
    EXPECT_EQ(script.screens[0].frame, Rect(0, 0, 1440, 900));
    // Without a visibleFrame the parser takes 25 points off the height for the menu bar: 900 - 25
    // = 875. The origin stays at y 0 because y grows upwards here, so the strip is missing at the
    // top.
    EXPECT_EQ(script.screens[0].visibleFrame, Rect(0, 0, 1440, 875));
    EXPECT_FALSE(script.trusted);
    EXPECT_FALSE(script.seed.has_value());
    // The largest unsigned 64-bit number, 2^64 - 1. Reading the seed through a signed integer or a
    // double would not preserve it.
    EXPECT_EQ(parseScript(json::parse(R"({"seed": 18446744073709551615})")).seed, UINT64_MAX);
    EXPECT_EQ(script.zoom, 1.0);
    EXPECT_EQ(parseScript(json::parse(R"({"zoom": 0.25})")).zoom, 0.25);
    // The nested keyboardShortcuts object counts as one entry; it is not flattened.
    ASSERT_EQ(script.defaults.size(), 2u);
    ASSERT_EQ(script.apps.size(), 1u);
    const auto& w = script.apps[0].windows.at(0);
    EXPECT_EQ(w.frame, Rect(100, 100, 800, 600));
    // The parentheses keep the comma inside the braces from being read as a separator between
    // macro arguments.
    EXPECT_EQ(w.minSize, (Size{300, 200}));
    EXPECT_FALSE(w.maxSize.has_value());
    EXPECT_EQ(w.refuses, (std::vector<std::string>{"AXPosition", "close"}));
    EXPECT_EQ(w.axError, -25204);
    EXPECT_TRUE(w.minimized);
    EXPECT_EQ(w.subrole, "AXDialog");
    EXPECT_TRUE(script.steps.empty());
}

TEST(ScriptModel, ScreensTakeTheirMenuBarFromTheTopInScreenCoordinates) {
    const auto script = parseScript(json::parse(R"({"screens": [
        {"frame": [[0, 0], [1440, 900]]},
        {"id": 7, "frame": [[1440, -200], [1920, 1080]], "visibleFrame": [[1440, -200], [1920, 1000]], "refresh": 120}
    ]})"));
    ASSERT_EQ(script.screens.size(), 2u);
    EXPECT_EQ(script.screens[0].id, 1u);
    EXPECT_EQ(script.screens[0].visibleFrame, Rect(0, 0, 1440, 875));
    EXPECT_EQ(script.screens[1].id, 7u);
    // Given explicitly, so the 25-point rule is not applied: the height stays 1000, where the rule
    // would give 1080 - 25 = 1055.
    EXPECT_EQ(script.screens[1].visibleFrame, Rect(1440, -200, 1920, 1000));
    EXPECT_EQ(script.screens[1].refresh, 120);
}

TEST(ScriptModel, StepsKeepTheirIndexVerbAndDefaults) {
    const auto script = parseScript(json::parse(R"({"steps": [
        {"do": "key", "key": "leftArrow", "modifiers": ["control", "option"]},
        {"do": "drag", "from": [10, 20], "to": [110, 20]},
        {"do": "mouse", "event": "moved", "at": [5, 6]},
        {"do": "mouse", "event": "leftDown", "at": [5, 6], "modifiers": ["fn"]},
        {"do": "defaults", "set": {"innerGap": 4, "gone": null}},
        {"do": "dump", "what": "log"},
        {"do": "mouse", "event": "middleDown", "at": [5, 6]}
    ]})"));
    ASSERT_EQ(script.steps.size(), 7u);
    EXPECT_EQ(script.steps[1].index, 1u);
    EXPECT_EQ(script.steps[1].verb, "drag");

    const auto& key = std::get<step::Key>(script.steps[0].action);
    EXPECT_EQ(key.keyCode, keycodes::kLeftArrow);
    HeldModifiers controlOption;
    // The other modifiers keep their default state, so the comparison also fails if the parser
    // sets one that the script did not list.
    controlOption.control = controlOption.option = true;
    EXPECT_EQ(key.modifiers, controlOption);

    const auto& drag = std::get<step::Drag>(script.steps[1].action);
    // The script gives just the two end points; the left button, 10 moves and 0.2 seconds are
    // filled in by the parser.
    EXPECT_EQ(drag.button, step::Button::left);
    EXPECT_EQ(drag.steps, 10);
    EXPECT_DOUBLE_EQ(drag.seconds, 0.2);
    EXPECT_EQ(drag.to, (Point{110, 20}));

    // A move carries no click; a button event is a single click unless the script says otherwise.
    EXPECT_EQ(std::get<step::Mouse>(script.steps[2].action).clickCount, 0);
    EXPECT_EQ(std::get<step::Mouse>(script.steps[3].action).clickCount, 1);
    EXPECT_TRUE(std::get<step::Mouse>(script.steps[3].action).modifiers.fn);

    const auto& defaults = std::get<step::Defaults>(script.steps[4].action);
    // The null entry is kept, not dropped: the runner needs it to tell a key to remove from a key
    // left alone.
    ASSERT_EQ(defaults.set.size(), 2u);
    EXPECT_TRUE(std::get<step::Dump>(script.steps[5].action).what == step::DumpKind::log);
    EXPECT_EQ(std::get<step::Mouse>(script.steps[6].action).event, step::MouseEvent::middleDown);
    EXPECT_EQ(std::get<step::Mouse>(script.steps[6].action).clickCount, 1);
}

// Each pair of steps says the same thing in two forms, once with the fields beside "do" and once
// nested under "app" or "window". Both forms go through the same expectations, so they cannot
// drift apart.
TEST(ScriptModel, LaunchAndOpenAcceptTheObjectInlineOrNested) {
    const auto script = parseScript(json::parse(R"({"steps": [
        {"do": "launch", "pid": 5, "bundleID": "b", "windows": [{"title": "T", "frame": [[1, 2], [3, 4]]}]},
        {"do": "launch", "app": {"pid": 5, "bundleID": "b", "windows": [{"title": "T", "frame": [[1, 2], [3, 4]]}]}},
        {"do": "open", "pid": 5, "title": "U", "frame": [[0, 0], [10, 10]], "maxSize": [20, 20]},
        {"do": "open", "pid": 5, "window": {"title": "U", "frame": [[0, 0], [10, 10]], "maxSize": [20, 20]}}
    ]})"));
    for (size_t i : {0u, 1u}) {
        const auto& app = std::get<step::Launch>(script.steps[i].action).app;
        EXPECT_EQ(app.pid, 5);
        EXPECT_EQ(app.bundleID, "b");
        ASSERT_EQ(app.windows.size(), 1u);
        // Four different numbers, so swapping x and y, or origin and size, would show.
        EXPECT_EQ(app.windows[0].frame, Rect(1, 2, 3, 4));
    }
    for (size_t i : {2u, 3u}) {
        const auto& open = std::get<step::Open>(script.steps[i].action);
        EXPECT_EQ(open.pid, 5);
        EXPECT_EQ(open.window.title, "U");
        EXPECT_EQ(open.window.maxSize, (Size{20, 20}));
    }
}

// A notify step posts what the program reads of its user information, whatever else it holds.
TEST(ScriptModel, NotifyCarriesTheUserInformationTheProgramReads) {
    // Pairs of user information and the payload it must become. A key whose value has the wrong
    // type is passed over: a numeric action yields to the layoutID beside it, and a process id
    // given as a string leaves the payload empty. Extra keys such as "source" and "count" are
    // ignored, whereas an unknown field of a step is an error.
    const struct {
        const char* userInfo;
        NotificationPayload expected;
    } cases[] = {
        {R"({})", {}},
        {R"({"NSWorkspaceApplicationKey": 101, "source": "script"})", notice::Application{101}},
        {R"({"action": "tileLeft"})", notice::Action{"tileLeft"}},
        {R"({"layoutID": "7D1A2C3E-0000-4000-8000-000000000001"})",
         notice::Layout{"7D1A2C3E-0000-4000-8000-000000000001"}},
        {R"({"workspaceID": "nope"})", notice::Workspace{"nope"}},
        {R"({"action": 3, "layoutID": "L"})", notice::Layout{"L"}},
        {R"({"NSWorkspaceApplicationKey": "101", "count": 2})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userInfo);
        // In these braces a list made up of pairs that start with a string becomes a JSON object,
        // and any other list becomes an array. The extra braces around the step therefore make
        // "steps" an array of one object.
        const auto script =
            parseScript(json{{"steps", {{{"do", "notify"}, {"name", "n"}, {"userInfo", json::parse(c.userInfo)}}}}});
        const auto& notify = std::get<step::Notify>(script.steps[0].action);
        EXPECT_EQ(notify.name, "n");
        EXPECT_EQ(notify.payload, c.expected);
    }
}

// A single letter may be given in either case, but longer names are case-sensitive: "leftarrow" is
// refused in the table of malformed scripts.
TEST(ScriptModel, KeyNamesMapToVirtualKeyCodes) {
    const struct {
        // A JSON value rather than a string, so names and raw codes share the table. The type
        // matters: the string "0" is the digit key, the number 0 is virtual key code 0. The
        // numbers 0 and 127 are the two ends of the accepted range.
        json key;
        uint16_t code;
    } cases[] = {
        {"a", keycodes::kA},
        {"A", keycodes::kA},
        {"z", keycodes::kZ},
        {"5", keycodes::k5},
        {"0", keycodes::k0},
        {"return", keycodes::kReturn},
        {"escape", keycodes::kEscape},
        {"space", keycodes::kSpace},
        {"tab", keycodes::kTab},
        {"delete", keycodes::kDelete},
        {"f1", keycodes::kF1},
        {"f12", keycodes::kF12},
        {"upArrow", keycodes::kUpArrow},
        {"-", keycodes::kMinus},
        {"minus", keycodes::kMinus},
        {"=", keycodes::kEqual},
        {"[", keycodes::kLeftBracket},
        {"\\", keycodes::kBackslash},
        {"`", keycodes::kGrave},
        {"/", keycodes::kSlash},
        {"pageDown", keycodes::kPageDown},
        {36, 36},
        {0, 0},
        {127, 127},
    };
    for (const auto& c : cases) {
        const auto script = parseScript(json{{"steps", json::array({{{"do", "key"}, {"key", c.key}}})}});
        EXPECT_EQ(std::get<step::Key>(script.steps[0].action).keyCode, c.code) << c.key.dump();
    }
}

// A message starts with the place of the fault: steps[0] and the verb for a step, a path such as
// apps[0].windows[0].refuses for the world, and a dotted path such as window.frame for an object
// nested in a step. The verb is left out when there is none to read, as with a missing "do" or a
// step that is the number 1.
TEST(ScriptModel, MalformedScriptsNameTheStepAndTheReason) {
    // Several rows try a limit from just outside: 86401 seconds is one above a day of 24 * 3600 =
    // 86400, 128 is one above the highest key code, and a minSize of 50 by 50 against a maxSize of
    // 40 by 60 is too large in width alone.
    const struct {
        // The shape follows from the braces: {{0, 0}, {9, 9}} stays an array of arrays because its
        // inner lists do not start with a string, while {{"title", "t"}} becomes an object.
        // Putting a string first in such an inner list can change the shape of the document
        // without a compile error.
        json document;
        // A fragment of the message, not the whole of it. Some rows give just the beginning, such
        // as "steps[0] (drag): steps:", so the wording after it can change without touching the
        // table.
        std::string message;
    } cases[] = {
        {json::array(), "a script is a JSON object"},
        {json{{"stepz", json::array()}}, "unknown field \"stepz\""},
        {json{{"steps", json::array({{{"pid", 1}}})}}, "steps[0]: missing field \"do\""},
        {json{{"steps", json::array({1})}}, "steps[0]: a step is an object"},
        {withStep({{"do", "jump"}}), "steps[0] (jump): unknown step"},
        {withStep({{"do", "focus"}, {"pid", 101}}), "steps[0] (focus): missing field \"title\""},
        {withStep({{"do", "focus"}, {"pid", "101"}, {"title", "x"}}), "steps[0] (focus): pid: expected an integer"},
        {withStep({{"do", "focus"}, {"pid", 101}, {"title", "x"}, {"window", 1}}),
         "steps[0] (focus): unknown field \"window\""},
        {withStep({{"do", "key"}, {"key", "leftarrow"}}), "steps[0] (key): key: unknown key name \"leftarrow\""},
        {withStep({{"do", "key"}, {"key", "f99"}}), "unknown key name \"f99\""},
        {withStep({{"do", "key"}, {"key", 128}}), "steps[0] (key): key: a virtual key code is between 0 and 127"},
        {withStep({{"do", "key"}, {"key", "a"}, {"modifiers", {"ctrl"}}}),
         "steps[0] (key): modifiers: unknown modifier \"ctrl\""},
        {withStep({{"do", "flags"}}), "steps[0] (flags): missing field \"modifiers\""},
        {withStep({{"do", "mouse"}, {"event", "backDown"}, {"at", {1, 2}}}),
         "steps[0] (mouse): event: unknown mouse event \"backDown\""},
        {withStep({{"do", "mouse"}, {"event", "leftDown"}, {"at", {1}}}), "steps[0] (mouse): at: expected a point"},
        {withStep({{"do", "drag"}, {"from", {0, 0}}, {"to", {1, 1}}, {"steps", 0}}), "steps[0] (drag): steps:"},
        {withStep({{"do", "drag"}, {"from", {0, 0}}, {"to", {1, 1}}, {"button", "middle"}}),
         "steps[0] (drag): button: unknown button \"middle\""},
        {withStep({{"do", "advance"}, {"seconds", -1}}), "steps[0] (advance): seconds: time cannot run backwards"},
        {withStep({{"do", "advance"}, {"seconds", 1e12}}), "steps[0] (advance): seconds: a step lasts at most a day"},
        {withStep({{"do", "drag"}, {"from", {0, 0}}, {"to", {1, 1}}, {"seconds", -0.5}}),
         "steps[0] (drag): seconds: time cannot run backwards"},
        {withStep({{"do", "drag"}, {"from", {0, 0}}, {"to", {1, 1}}, {"seconds", 86401}}),
         "steps[0] (drag): seconds: a step lasts at most a day"},
        {withStep({{"do", "dump"}, {"what", "menus"}}), "steps[0] (dump): what: unknown dump \"menus\""},
        {withStep({{"do", "open"}, {"pid", 101}, {"title", "x"}, {"frame", {{0, 0}, {0, 10}}}}),
         "steps[0] (open): frame: a rectangle needs a positive width and height"},
        {withStep({{"do", "open"}, {"pid", 101}, {"window", {{"title", "x"}, {"frame", {0, 0, 10, 10}}}}}),
         "steps[0] (open): window.frame: expected a rectangle"},
        {withStep({{"do", "launch"}, {"app", {{"pid", 0}}}}), "steps[0] (launch): app.pid: a process id is a positive"},
        {withStep({{"do", "trust"}, {"granted", 1}}), "steps[0] (trust): granted: expected true or false"},
        {withStep({{"do", "notify"}, {"name", "x"}, {"userInfo", {1, 2}}}),
         "steps[0] (notify): userInfo: expected an object"},
        {withStep({{"do", "defaults"}, {"set", {{"innerGap", {{"a", 1}}}}}}),
         "steps[0] (defaults): set: value of \"innerGap\" has no user-defaults form"},
        {withStep({{"do", "screens"},
                   {"screens", {{{"frame", {{0, 0}, {100, 100}}}, {"visibleFrame", {{0, 0}, {200, 100}}}}}}}),
         "steps[0] (screens): screens[0].visibleFrame: must lie inside the frame"},
        {json{{"screens", {{{"frame", {{0, 25}, {1440, 900}}}}, {{"frame", {{0, 0}, {800, 600}}}}}}},
         "screens[0].frame: the primary screen (the first) must start at [0, 0]"},
        {withStep({{"do", "screens"}, {"screens", {{{"frame", {{-1440, 0}, {1440, 900}}}}}}}),
         "steps[0] (screens): screens[0].frame: the primary screen (the first) must start at [0, 0]"},
        {json{{"screens", {{{"id", 2}, {"frame", {{0, 0}, {9, 9}}}}, {{"id", 2}, {"frame", {{9, 0}, {9, 9}}}}}}},
         "screens[1].id: display 2 appears twice"},
        {json{{"apps", {{{"pid", 3}}, {{"pid", 3}}}}}, "apps[1].pid: process 3 appears twice"},
        {json{{"apps",
               {{{"pid", 3},
                 {"windows", {{{"title", "t"}, {"frame", {{0, 0}, {9, 9}}}, {"refuses", {"AXPostion"}}}}}}}}},
         "apps[0].windows[0].refuses: unknown or unwritable attribute \"AXPostion\""},
        {json{{"apps", {{{"pid", 3}, {"windows", {{{"title", "t"}, {"frame", {{0, 0}, {9, 9}}}, {"axError", -1}}}}}}}},
         "apps[0].windows[0].axError: not an accessibility error code"},
        {json{{"apps",
               {{{"pid", 3},
                 {"windows",
                  {{{"title", "t"}, {"frame", {{0, 0}, {9, 9}}}, {"minSize", {50, 50}}, {"maxSize", {40, 60}}}}}}}}},
         "apps[0].windows[0]: minSize exceeds maxSize"},
        {json{{"installed", {{{"name", "Notes"}}}}}, "installed[0]: missing field \"bundleID\""},
        {json{{"installed", {{{"bundleID", "a"}, {"pid", 4}}}}}, "installed[0]: unknown field \"pid\""},
        {json{{"installed", {{{"bundleID", "a"}}, {{"bundleID", "b"}, {"path", "/Applications/a.app"}}}}},
         "installed[1].path: \"/Applications/a.app\" is installed twice"},
        {json{{"installed", {{{"bundleID", "a"}, {"path", "a.app"}}}}}, "installed[0].path: expected an absolute path"},
        {json{{"apps", {{{"pid", 3}, {"windows", {{{"title", "t"}, {"frame", {{0, 0}, {9, 9}}}, {"openDelay", 1}}}}}}}},
         "apps[0].windows[0]: unknown field \"openDelay\""},
        {json{{"apps", {{{"pid", 3}, {"launchDelay", -1}}}}}, "apps[0].launchDelay: seconds from 0 to 86400"},
        {json{{"apps", {{{"pid", 3}, {"menuBar", {{{"items", json::array()}}}}}}}},
         "apps[0].menuBar[0]: missing field \"title\""},
        {json{{"apps", {{{"pid", 3}, {"menuBar", {{{"title", "File"}, {"opensAfter", 1}}}}}}}},
         "apps[0].menuBar[0].opensAfter: goes with opens"},
        {json{{"apps",
               {{{"pid", 3},
                 {"menuBar",
                  {{{"title", "File"},
                    {"items", {{{"title", "x"}}}},
                    {"opens", {{"title", "t"}, {"frame", {{0, 0}, {9, 9}}}}}}}}}}}},
         "apps[0].menuBar[0]: a menu with items opens no window itself"},
        {json{{"trusted", "yes"}}, "trusted: expected true or false"},
        {json{{"seed", -1}}, "seed: expected a whole number"},
        {json{{"seed", 1.5}}, "seed: expected a whole number"},
        {json{{"zoom", 0.2}}, "zoom: expected a number from 0.25 to 2"},
        {json{{"zoom", 2.5}}, "zoom: expected a number from 0.25 to 2"},
        {json{{"zoom", "2"}}, "zoom: expected a number"},
    };
    for (const auto& c : cases) {
        const auto message = parseError(c.document);
        EXPECT_NE(message.find(c.message), std::string::npos)
            << "document: " << c.document.dump() << "\n  message: " << message << "\n  expected: " << c.message;
    }
}

// Unknown fields are otherwise refused, so "comment" has to be a recognised exception, both at the
// top level and inside a step.
TEST(ScriptModel, CommentsAreAllowedWhereverFieldsAre) {
    EXPECT_NO_THROW(parseScript(json::parse(R"({"comment": "top", "steps": [
        {"do": "advance", "seconds": 1, "comment": "wait for the animation"}]})")));
}

// Entries under "installed" have no process id, and the parser refuses one there. Two of them may
// not share a path, and the parser derives the path when the script gives none.
TEST(ScriptModel, InstalledApplicationsAndMenuBars) {
    const auto script = parseScript(json::parse(R"({
      "apps": [ { "pid": 5, "bundleID": "com.example.mail", "launchDelay": 2,
                  "menuBar": [ { "title": "File", "items": [
                    { "title": "New Window", "key": "N", "opens": { "title": "Outbox", "frame": [[0,0],[10,10]] } },
                    { "title": "Print", "enabled": false } ] } ] } ],
      "installed": [ { "bundleID": "com.example.notes", "name": "Notes",
                       "windows": [ { "title": "Draft", "frame": [[0,0],[10,10]], "openDelay": 0.4 } ] },
                     { "bundleID": "com.example.bare" } ] })"));
    ASSERT_EQ(script.apps.size(), 1u);
    EXPECT_EQ(script.apps[0].launchDelay, 2);
    ASSERT_EQ(script.apps[0].menuBar.size(), 1u);
    const MenuSpec& file = script.apps[0].menuBar[0];
    ASSERT_EQ(file.items.size(), 2u);
    EXPECT_EQ(file.items[0].key, "N");
    ASSERT_TRUE(file.items[0].opens);
    EXPECT_EQ(file.items[0].opens->title, "Outbox");
    // The delay filled in when "opens" is given without "opensAfter". On its own, "opensAfter" is
    // refused, as the table above shows.
    EXPECT_DOUBLE_EQ(file.items[0].opensAfter, 0.2);
    EXPECT_FALSE(file.items[1].enabled);
    ASSERT_EQ(script.installed.size(), 2u);
    // Derived from the name: "Notes" becomes /Applications/Notes.app. The second entry has no
    // name, so its bundle ID takes that place below.
    EXPECT_EQ(script.installed[0].path, "/Applications/Notes.app");
    EXPECT_DOUBLE_EQ(script.installed[0].windows[0].openDelay, 0.4);
    // Here 0.5 is the default, since the script gives no launchDelay; the 0.4 above was written
    // out.
    EXPECT_DOUBLE_EQ(script.installed[0].launchDelay, 0.5);
    EXPECT_EQ(script.installed[1].path, "/Applications/com.example.bare.app");
}
