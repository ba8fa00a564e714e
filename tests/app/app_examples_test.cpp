// The example scripts of the program itself, run as the command line runs them.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "script/script_runner.h"
#include "test_paths.h"

namespace qv::apptest {
namespace {

using nlohmann::json;

// Returns one JSON value for each line the script printed. A bad status is recorded without ending
// the test, so callers must assert the number of lines before they index into them.
std::vector<json> run(const std::string& name) {
    std::ostringstream out, err;
    const int status = app::runScriptFile(std::string(QV_SOURCE_DIR) + "/examples/" + name, out, err);
    EXPECT_EQ(status, app::kScriptOk) << err.str();
    std::vector<json> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

// Takes the first window listed, so it suits dumps with one window or those where the front window
// is wanted. A missing key throws, which fails the test.
json frameOf(const json& dump) { return dump.at("windows").at(0).at("frame"); }

TEST(AppExamples, TileLeft) {
    const auto lines = run("tile-left.json");
    ASSERT_EQ(lines.size(), 1u);
    // The half is 720 wide and gives up 5 points, half of the gap, on its inner edge; the outer
    // edges have no gap, so the height stays 875.
    EXPECT_EQ(frameOf(lines[0]), json::parse("[[0,25],[715,875]]")) << "the left half with the 10 pt gaps";
}

// A thousand windows over three displays; each action that lists windows runs once on the second.
TEST(AppExamples, CrowdedDesktop) {
    const auto lines = run("crowded-desktop.json");
    ASSERT_EQ(lines.size(), 4u);
    // Gives a null value when the window is missing, and asking that for a frame throws instead of
    // comparing nothing.
    const auto w0 = [](const json& dump) {
        for (const json& w : dump.at("windows"))
            if (w.at("title") == "W0") return w;
        return json();
    };
    // On the second display's visible frame (1440, 25, 1440, 875) in accessibility coordinates.
    const auto onSecond = [](const json& w) {
        // A frame is [[x, y], [width, height]]. The comparison is strict, so a window that merely
        // touches x = 1440 or 2880 from outside is not counted.
        const double x = w.at("frame")[0][0], width = w.at("frame")[1][0];
        return x < 2880 && x + width > 1440;
    };
    EXPECT_EQ(lines[0].at("windows").size(), 1000u);
    // The next dump builds on this frame: the move gives 1500 and 65, the drag widens 720 to 780,
    // and the bottom, which would be at 1000, stops at 900, leaving a height of 835.
    EXPECT_EQ(w0(lines[0]).at("frame"), json::parse("[[1440,25],[720,875]]")) << "the left half, then the next display";
    // Moved by (60, 40), then its bottom-right corner dragged by (60, 60): the bottom stops at the visible frame.
    EXPECT_EQ(w0(lines[1]).at("frame"), json::parse("[[1500,65],[780,835]]"));
    // Counts both sides of the same rule: each minimized window was on the second display, and no
    // window left open is there.
    int minimized = 0, shownOnSecond = 0;
    for (const json& w : lines[2].at("windows")) {
        if (w.at("minimized") == true) {
            ++minimized;
            EXPECT_TRUE(onSecond(w)) << w.dump();
        } else if (onSecond(w)) {
            ++shownOnSecond;
        }
    }
    EXPECT_EQ(shownOnSecond, 0) << "Minimize All left nothing on the second display";
    EXPECT_EQ(minimized, 334) << "its 333 windows and W0";
    // The last dump covers all displays: no window may still be minimized after the restoring
    // step.
    for (const json& w : lines[3].at("windows")) EXPECT_EQ(w.at("minimized"), false) << w.dump();
    EXPECT_EQ(w0(lines[3]).at("focused"), true) << "the window focused before comes back in front";
}

TEST(AppExamples, HotkeyCorner) {
    const auto lines = run("hotkey-corner.json");
    ASSERT_EQ(lines.size(), 3u);
    // Half of 875 is 437.5, and this tile comes out at 437. The workspace launch example keeps the
    // half point, so the two must not be expected to match.
    EXPECT_EQ(frameOf(lines[0]), json::parse("[[0,25],[720,437]]")) << "the top-left quarter";
    EXPECT_EQ(frameOf(lines[1]), frameOf(lines[0])) << "a lone arrow waits a tenth of a second";
    EXPECT_EQ(frameOf(lines[2]), json::parse("[[720,25],[720,875]]"));
}

// Follows one group through three dumps: it is formed, its second tab is chosen, and that tab's
// window is then in front.
TEST(AppExamples, TabGroups) {
    const auto lines = run("tab-groups.json");
    ASSERT_EQ(lines.size(), 3u);
    const json& first = lines[0].at("status").at("tabGroups");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].at("members").size(), 2u);
    EXPECT_EQ(first[0].at("members")[1].at("title"), "Inbox");
    EXPECT_EQ(first[0].at("activeIndex"), 0);
    EXPECT_EQ(first[0].at("frame"), json::parse("[[100,100],[800,600]]")) << "the larger window's frame";
    // The index counts from zero, so 1 is the Inbox listed as the second member above.
    EXPECT_EQ(lines[1].at("status").at("tabGroups")[0].at("activeIndex"), 1) << "Next Tab";
    EXPECT_EQ(lines[2].at("windows")[0].at("title"), "Inbox") << "the shown tab is in front";
    // The window starts 28 points lower and is 28 points shorter than the group's frame, which
    // keeps the bottom at 700 and leaves the bar its strip on top.
    EXPECT_EQ(frameOf(lines[2]), json::parse("[[100,128],[800,572]]")) << "below the bar";
}

TEST(AppExamples, LayoutPicker) {
    const auto lines = run("layout-picker.json");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].at("status").at("layoutPickerOpen"), true);
    std::map<std::string, json> frames;
    // Reading a title that is not there yields a null entry, so a missing window shows up as a
    // failed comparison and not as an exception.
    for (const json& w : lines[1].at("windows")) frames[w.at("title")] = w.at("frame");
    // The two columns share the second display: Start ends at 1440 + 640 = 2080, exactly where
    // Photo begins.
    EXPECT_EQ(frames["Start"], json::parse("[[1440,125],[640,775]]"));
    EXPECT_EQ(frames["Photo"], json::parse("[[2080,125],[640,775]]"));
    EXPECT_EQ(frames["Draft"], json::parse("[[100,100],[800,600]]")) << "the focused window's display is left alone";
    // The key is left out of the status while the picker is closed, so its absence is tested and
    // not a false value.
    EXPECT_FALSE(lines[2].at("status").contains("layoutPickerOpen"));
    EXPECT_FALSE(lines[3].at("status").contains("layoutPickerOpen")) << "Escape closed the second opening";
}

TEST(AppExamples, StatusMenu) {
    const auto lines = run("status-menu.json");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(frameOf(lines[0]), json::parse("[[0,25],[1440,875]]"));
    EXPECT_EQ(frameOf(lines[1]), json::parse("[[100,100],[800,600]]")) << "restored";
    const json& status = lines[2].at("status");
    EXPECT_EQ(status.at("enabled"), false);
    EXPECT_EQ(status.at("icon"), "disabled");
    // The menu must offer the opposite of the current state, which is disabled at this point.
    EXPECT_EQ(status.at("lastMenu").at(0).at("title"), "Enable Quorvane");
}

TEST(AppExamples, QuickAction) {
    const auto lines = run("quick-action.json");
    ASSERT_EQ(lines.size(), 4u);
    // With nothing to tell it which window is meant, the first quick action changes nothing. Once
    // the panel is open, the same window goes to the right half.
    EXPECT_EQ(frameOf(lines[0]), json::parse("[[100,100],[800,600]]")) << "no panel or menu: no window";
    EXPECT_EQ(lines[1].at("status").at("panelOpen"), true);
    EXPECT_EQ(frameOf(lines[2]), json::parse("[[720,25],[720,875]]"));
    EXPECT_FALSE(lines[3].at("status").contains("panelOpen")) << "the quick action closed the panel";
}

TEST(AppExamples, SettingsPanel) {
    const auto lines = run("settings-panel.json");
    ASSERT_EQ(lines.size(), 5u);
    // Compares the whole status, so an unexpected extra key fails too. The last line does the same
    // after Escape, when both panel keys must have gone.
    EXPECT_EQ(
        lines[0],
        json::parse(
            R"({"status":{"enabled":true,"icon":"enabled","permission":true,"panelOpen":true,"panelSection":"snapping"}})"));
    EXPECT_EQ(lines[1].at("status").at("panelSection"), "gestures") << "a click on the row";
    EXPECT_EQ(lines[2].at("status").at("enabled"), false) << "the header's switch";
    EXPECT_EQ(lines[3].at("status").at("enabled"), true);
    EXPECT_EQ(lines[3].at("status").at("panelSection"), "gestures");
    EXPECT_EQ(lines[4], json::parse(R"({"status":{"enabled":true,"icon":"enabled","permission":true}})")) << "Escape";
}

// The frames of a windows dump by title.
std::map<std::string, json> framesByTitle(const json& dump) {
    // If two windows share a title, the later one in the dump wins, so this suits scripts whose
    // titles differ.
    std::map<std::string, json> out;
    for (const json& w : dump.at("windows")) out[w.at("title").get<std::string>()] = w.at("frame");
    return out;
}

TEST(AppExamples, WorkspaceRestore) {
    const auto lines = run("workspace-restore.json");
    ASSERT_EQ(lines.size(), 6u);
    // The two halves meet at 720 without a gap, unlike the tile-left example.
    const json left = json::parse("[[0,25],[720,875]]"), right = json::parse("[[720,25],[720,875]]");
    // By hot key: the minimized Inbox comes back too; Paper goes to the second display.
    auto frames = framesByTitle(lines[0]);
    EXPECT_EQ(frames["Draft"], left);
    EXPECT_EQ(frames["Inbox"], right);
    // The second display begins 155 points above the main one's origin and ends at -155 + 1055 =
    // 900, level with the bottom of the main display.
    EXPECT_EQ(frames["Paper"], json::parse("[[1440,-155],[1920,1055]]"));
    for (const json& w : lines[0].at("windows")) EXPECT_EQ(w.at("minimized"), false);
    EXPECT_EQ(lines[1].at("status").at("toast").at("body"),
              "\u2022 com.example.gone: 0 of 1 window (app not installed)\nOther windows were restored successfully.");
    // Moved by a hot key, then restored from the status menu.
    EXPECT_EQ(framesByTitle(lines[2])["Draft"], right);
    EXPECT_EQ(framesByTitle(lines[3])["Draft"], left);
    // By the notification, with the second display gone: Paper gathered on the primary.
    EXPECT_EQ(framesByTitle(lines[4])["Paper"], json::parse("[[0,25],[1440,875]]"));
    // Here the second display is missing as well, which is why the body ends with the tip about
    // Partial Restore; the earlier toast, with both displays present, has none.
    const json& toast = lines[5].at("status").at("toast");
    EXPECT_EQ(toast.at("title"), "\"Work\" partially restored");
    EXPECT_EQ(toast.at("body"),
              "\u2022 com.example.gone: 0 of 1 window (app not installed)\n\u2022 Mail: 0 of 1 window (timed out)\n"
              "Other windows were restored successfully.\nTip: switch this workspace to Partial Restore for missing "
              "displays.");
}

TEST(AppExamples, WorkspaceLaunch) {
    const auto lines = run("workspace-launch.json");
    ASSERT_EQ(lines.size(), 2u);
    // Notes launched from its installed copy and Mail's second window came from "New Window" presses.
    auto frames = framesByTitle(lines[0]);
    EXPECT_EQ(frames["Draft"], json::parse("[[0,25],[720,875]]"));
    // Inbox and Outbox stack in the right half: 25 + 437.5 = 462.5 is where the second begins, and
    // it ends at 900.
    EXPECT_EQ(frames["Inbox"], json::parse("[[720,25],[720,437.5]]"));
    EXPECT_EQ(frames["Outbox"], json::parse("[[720,462.5],[720,437.5]]"));
    EXPECT_EQ(
        lines[1].at("status").at("toast").at("body"),
        "\u2022 com.example.calendar: 0 of 1 window (app not installed)\nOther windows were restored successfully.");
}

// Losing the permission turns the program off and brings up the onboarding. Getting it back is not
// enough at first: the third status has the permission but is still disabled, and the fourth is
// enabled again.
TEST(AppExamples, Permission) {
    const auto lines = run("permission.json");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], json::parse(R"({"status":{"enabled":true,"icon":"enabled","permission":true}})"));
    EXPECT_EQ(
        lines[1],
        json::parse(
            R"({"status":{"enabled":false,"icon":"disabled","permission":false,"onboarding":"permissionRevoked"}})"));
    EXPECT_EQ(
        lines[2],
        json::parse(
            R"({"status":{"enabled":false,"icon":"disabled","permission":true,"onboarding":"permissionRevoked"}})"));
    const json& on = lines[3].at("status");
    EXPECT_EQ(on.at("enabled"), true);
    EXPECT_EQ(on.at("icon"), "enabled");
}

}  // namespace
}  // namespace qv::apptest

namespace qv::apptest {
namespace {

// Replaces `err` on success too, so nothing is left in it from an earlier run. The script's
// ordinary output is dropped, as the callers need the status and message alone.
int runDocument(const json& document, std::string& err) {
    std::ostringstream out, e;
    const int status = app::runScript(document, out, e);
    err = e.str();
    return status;
}

// Three ways to fail: the item does not exist, it exists but cannot be chosen, or the click opened
// no menu at all. The message must name the step by index and kind, so that a long script can be
// corrected.
TEST(AppScripts, AStatusItemChoiceThatCannotBeMadeStopsTheScript) {
    const json apps = json::parse(R"([{"pid": 101, "bundleID": "com.example.notes",
                                        "windows": [{"title": "Draft", "frame": [[100,100],[800,600]]}]}])");
    struct Case {
        json step;
        const char* message;
    } cases[] = {
        {json::parse(R"({"do": "statusItem", "button": "right", "choose": ["Window Actions", "Fly Away"]})"),
         "no item \"Window Actions > Fly Away\""},
        {json::parse(R"({"do": "statusItem", "button": "right", "choose": ["Workspaces", "No workspaces yet"]})"),
         "no item \"Workspaces > No workspaces yet\" that can be chosen"},
        {json::parse(R"({"do": "statusItem", "choose": ["Quit Quorvane"]})"), "opened no menu"},
    };
    for (const Case& c : cases) {
        std::string err;
        // The braces matter: a pair that starts with a string becomes an object member, while the
        // braces around the step make an array with that one step.
        EXPECT_EQ(runDocument({{"apps", apps}, {"steps", {c.step}}}, err), app::kScriptInvalid) << c.step.dump();
        EXPECT_NE(err.find("steps[0] (statusItem)"), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    std::string err;
    // An unknown button name is rejected even without any application in the document.
    EXPECT_EQ(runDocument({{"steps", {json::parse(R"({"do": "statusItem", "button": "middle"})")}}}, err),
              app::kScriptInvalid);
    EXPECT_NE(err.find("unknown button"), std::string::npos) << err;
}

TEST(AppScripts, AControlClickOpensTheMenuToo) {
    const json document = json::parse(R"({"apps": [{"pid": 101, "bundleID": "com.example.notes",
        "windows": [{"title": "Draft", "frame": [[100,100],[800,600]]}]}],
        "steps": [{"do": "statusItem", "modifiers": ["control"], "choose": ["Window Actions", "Center Window"]},
                  {"do": "dump", "what": "windows"}]})");
    std::ostringstream out, err;
    ASSERT_EQ(app::runScript(document, out, err), app::kScriptOk) << err.str();
    // The window keeps its size and is centred in the visible frame: (1440 - 800) / 2 = 320 and 25
    // + (875 - 600) / 2 = 162.5. Parsing the whole output at once works because the script dumps
    // once.
    EXPECT_EQ(json::parse(out.str()).at("windows").at(0).at("frame"), json::parse("[[320,162.5],[800,600]]"));
}

// The frame of the window with that title in a windows dump.
json frameTitled(const json& dump, const std::string& title) {
    for (const json& w : dump.at("windows"))
        if (w.at("title") == title) return w.at("frame");
    // Records the missing title without stopping, and the null returned below then fails the
    // caller's comparison as well.
    ADD_FAILURE() << "no window " << title;
    return json();
}

TEST(AppExamples, ThrowToZone) {
    const auto lines = run("throw-to-zone.json");
    ASSERT_EQ(lines.size(), 4u);
    // Each throw starts from where the last one left the window, so the steps cannot be reordered
    // without new numbers.
    EXPECT_EQ(frameOf(lines[0]), json::parse("[[720,25],[720,875]]")) << "a short flick right: the right half";
    EXPECT_EQ(frameOf(lines[1]), json::parse("[[0,25],[480,875]]")) << "further left: the first third";
    // The window keeps its 480 by 875 size when it crosses over, although the side display has
    // more height.
    EXPECT_EQ(frameOf(lines[2]), json::parse("[[1440,25],[480,875]]")) << "a long throw: the side display";
    // Half of a display 1920 wide is 960, and the height is now that display's own 1055.
    EXPECT_EQ(frameOf(lines[3]), json::parse("[[1440,25],[960,1055]]")) << "the sticky throw: its left half";
}

TEST(AppExamples, NativeResizeCoupling) {
    const auto lines = run("native-resize-coupling.json");
    ASSERT_EQ(lines.size(), 2u);
    // The neighbours give way along the shared edge. Main ends at 820, where both begin, and their
    // right edge is at 820 + 380 = 1200. In the second dump Main ends at 700 and 700 + 500 is 1200
    // again, so the outer edge has not moved.
    EXPECT_EQ(frameTitled(lines[0], "Main"), json::parse("[[100,100],[720,600]]"));
    EXPECT_EQ(frameTitled(lines[0], "Upper"), json::parse("[[820,100],[380,300]]"));
    EXPECT_EQ(frameTitled(lines[0], "Lower"), json::parse("[[820,400],[380,300]]"));
    EXPECT_EQ(frameTitled(lines[1], "Main"), json::parse("[[100,100],[600,600]]"));
    EXPECT_EQ(frameTitled(lines[1], "Upper"), json::parse("[[700,100],[500,300]]")) << "back without a gap";
    EXPECT_EQ(frameTitled(lines[1], "Lower"), json::parse("[[700,400],[500,300]]"));
}

TEST(AppExamples, TrackpadSwipe) {
    const auto lines = run("trackpad-swipe.json");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(frameOf(lines[0]), json::parse("[[0,25],[720,875]]")) << "three fingers down: the left half";
    EXPECT_EQ(frameOf(lines[1]), json::parse("[[0,25],[1440,875]]")) << "four fingers down: maximized";
    // Compared with the dump before it, so the window must keep the maximized frame when the
    // movement is too short.
    EXPECT_EQ(frameOf(lines[2]), frameOf(lines[1])) << "a short move up is no swipe";
}

}  // namespace
}  // namespace qv::apptest
