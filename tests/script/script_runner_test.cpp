/*
 * Runs whole scripts through the runner and checks what comes out: the exit status, the dump lines
 * on the output stream, the messages on the error stream and, in some tests, the world left
 * behind. Helpers capture the streams and the status in one result; a test that needs the world
 * after the run keeps the runner itself alive. A program factory decides what the script drives:
 * the default program, or a small host written for the test, several of which log what reaches
 * them so that a log dump can show it. Time is virtual and moves with the steps, so times can be
 * predicted exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/script_runner.h"
#include "platform/environment.h"
#include "platform/log.h"
#include "test_folder.h"
#include "test_paths.h"

using nlohmann::json;
using namespace qv;
using namespace qv::app;

namespace {

struct Run {
    int status = -1;
    std::vector<std::string> lines;  // standard output, one entry per line
    std::string err;
};

// Leaves no empty entry after the final newline, so two printed lines give exactly two entries.
// Empty output gives an empty vector, which is what the tests look for when a script must print
// nothing.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs a document that is already parsed as JSON, with the default program unless the test passes
// its own. A bad script comes back as a status and a message in err rather than as an exception,
// so check status before trusting the lines.
Run runDocument(const json& document, const ProgramFactory& program = makeDefaultProgram) {
    std::ostringstream out, err;
    Run r;
    r.status = runScript(document, out, err, program);
    r.lines = splitLines(out.str());
    r.err = err.str();
    return r;
}

// Adds what runDocument skips: opening the file and parsing its text. Messages from this route
// name the path, and the program is the default one.
Run runFile(const std::string& path) {
    std::ostringstream out, err;
    Run r;
    r.status = runScriptFile(path, out, err);
    r.lines = splitLines(out.str());
    r.err = err.str();
    return r;
}

// The path is put together without a check that the file is there, so it also serves to name an
// example that does not exist.
std::string example(const char* name) { return std::string(QV_SOURCE_DIR) + "/examples/" + name; }

// A file under the test's temporary directory, removed at the end of the test.
class TempFile {
public:
    // The temporary stream is destroyed at the end of its statement, which closes the file. The
    // text is therefore written out before the path can be handed to a runner.
    explicit TempFile(const std::string& text) : path_(own_ / "script.json") { std::ofstream(path_) << text; }
    std::string path() const { return path_.string(); }

private:
    // Must stay declared before path_: members are initialised in this order, and path_ is built
    // from own_.
    test::TestFolder own_{"script"};
    std::filesystem::path path_;
};

// A stand-in for the program: logs when it starts and whenever one of its delayed items comes due, with the
// virtual time elapsed since start, so the log dump shows what ran between two steps.
class ClockProgram final : public ProgramHost {
public:
    explicit ClockProgram(std::vector<double> delays) : delays_(std::move(delays)) {}
    void start(ScriptWorld& world) override {
        auto& loop = world.runLoop;
        // The items capture this by value, because start returns before they run. They capture the
        // world's own run loop by reference, not the local name, so the world must outlive the
        // scheduled items.
        const double t0 = loop.mediaTime();
        // Logged straight away, so it shows up in the first log dump even when no time has passed.
        Logger("app").info("started");
        for (double d : delays_)
            loop.asyncAfter(d, [&loop, t0] { Logger("app").info("due at %.3f", loop.mediaTime() - t0); });
    }

private:
    std::vector<double> delays_;
};

// The factory holds its own copy of the delays, because the caller's vector may be gone by the
// time the runner asks for a program.
ProgramFactory clockProgram(std::vector<double> delays) {
    return [delays](ScriptWorld&) { return std::make_unique<ClockProgram>(delays); };
}

// The JSON form of a line logged through Logger("app").info, for comparison with a parsed log
// dump. A host has to use that category and level for its lines to match.
json logLine(const char* message) { return {{"category", "app"}, {"level", "info"}, {"message", message}}; }

}  // namespace

// ------------------------------------------------------------------------------------------- examples

TEST(ScriptRunnerExamples, PrintOneLinePerDumpWithExactFrames) {
    // The lines are compared as text, so the order of fields and the way numbers print are part of
    // the check; adjacent raw strings join into one line. Windows are listed front to back. When
    // the second display goes, its windows shift together: Home moves from (1500, -155) to (60,
    // 50) and Downloads from (1600, -100) to (160, 105), both by -1440 and +205, so they keep
    // their places relative to each other.
    const struct {
        const char* file;
        std::vector<std::string> lines;
    } cases[] = {
        // The hot key tiles the focused window to the left half of the visible frame, with the 10 pt gaps.
        {"tile-left.json",
         {R"({"windows":[{"pid":101,"app":"com.example.notes","title":"Draft","frame":[[0,25],[715,875]],"minimized":false,"hidden":false,"focused":true}]})"}},
        {"windows-and-screens.json",
         {R"({"windows":[)"
          R"({"pid":101,"app":"com.example.notes","title":"Draft","frame":[[100,100],[800,600]],"minimized":false,"hidden":false,"focused":true},)"
          R"({"pid":101,"app":"com.example.notes","title":"Ideas","frame":[[200,150],[600,400]],"minimized":false,"hidden":false,"focused":false},)"
          R"({"pid":101,"app":"com.example.notes","title":"Archive","frame":[[50,60],[500,300]],"minimized":true,"hidden":false,"focused":false},)"
          R"({"pid":202,"app":"com.example.browser","title":"Home","frame":[[1500,-155],[1200,800]],"minimized":false,"hidden":false,"focused":false}]})",
          R"({"windows":[)"
          R"({"pid":202,"app":"com.example.browser","title":"Downloads","frame":[[1600,-100],[700,500]],"minimized":false,"hidden":false,"focused":true},)"
          R"({"pid":202,"app":"com.example.browser","title":"Home","frame":[[1500,-155],[1200,800]],"minimized":false,"hidden":false,"focused":false},)"
          R"({"pid":101,"app":"com.example.notes","title":"Draft","frame":[[100,100],[800,600]],"minimized":false,"hidden":false,"focused":false},)"
          R"({"pid":101,"app":"com.example.notes","title":"Archive","frame":[[50,60],[500,300]],"minimized":true,"hidden":false,"focused":false}]})",
          // Focusing a minimized window brings it back in front; the second display goes away and its
          // windows come onto the first, at their places below its menu bar.
          R"({"windows":[)"
          R"({"pid":101,"app":"com.example.notes","title":"Archive","frame":[[50,60],[500,300]],"minimized":false,"hidden":false,"focused":true},)"
          R"({"pid":101,"app":"com.example.notes","title":"Draft","frame":[[100,100],[800,600]],"minimized":false,"hidden":false,"focused":false},)"
          R"({"pid":202,"app":"com.example.browser","title":"Downloads","frame":[[160,105],[700,500]],"minimized":false,"hidden":false,"focused":false},)"
          R"({"pid":202,"app":"com.example.browser","title":"Home","frame":[[60,50],[1200,800]],"minimized":false,"hidden":false,"focused":false}]})"}},
        // The start-up's lines come first; the permission is gone before the post-launch check, so the
        // check finds it missing, opens the tour and shows that nothing is captured.
        {"log.json",
         {R"({"log":[{"category":"input","level":"debug","message":"TrackpadMonitor started."},)"
          R"({"category":"app","level":"debug","message":"Registered 19 global hotkey(s) (0 custom, 0 workspace)."},)"
          R"({"category":"app","level":"info","message":"First launch of 1.0.0 (1) (previous: none)."}]})",
          R"({"log":[{"category":"app","level":"debug","message":"Accessibility permission missing; presenting onboarding."}]})",
          R"({"status":{"enabled":true,"icon":"disabled","permission":false,"onboarding":"firstLaunch"}})"}},
    };
    for (const auto& c : cases) {
        // The checks in this loop are EXPECTs, so the remaining examples still run after one
        // fails.
        const auto r = runFile(example(c.file));
        EXPECT_EQ(r.status, kScriptOk) << c.file << ": " << r.err;
        EXPECT_EQ(r.lines, c.lines) << c.file;
    }
}

TEST(ScriptRunnerExamples, SettingsReadBackThroughTheModelBeforeAndAfterADefaultsStep) {
    const auto r = runFile(example("settings.json"));
    ASSERT_EQ(r.status, kScriptOk) << r.err;
    // Two settings dumps around the defaults step, then one status dump. The count is asserted
    // because the lines are indexed below.
    ASSERT_EQ(r.lines.size(), 3u);
    const auto before = json::parse(r.lines[0]).at("settings");
    const auto after = json::parse(r.lines[1]).at("settings");
    EXPECT_EQ(before.at("innerGap"), 12);
    EXPECT_EQ(before.at("outerGap"), 8);
    EXPECT_EQ(before.at("windowGapsEnabled"), true);
    EXPECT_EQ(before.at("isEnabled"), true);
    EXPECT_EQ(before.at("selectedModifierKeys"), json::parse(R"(["control", "option"])")) << "a set, sorted";
    EXPECT_EQ(before.at("blacklistedBundleIDs"), json::parse(R"(["com.example.terminal"])"));
    EXPECT_EQ(before.at("keyboardShortcuts").at("tileLeft"), json::parse(R"({"keyCode": 4, "carbonModifiers": 768})"));

    EXPECT_EQ(after.at("innerGap"), 4);
    EXPECT_EQ(after.at("windowGapsEnabled"), false);
    EXPECT_EQ(after.at("isEnabled"), false);
    EXPECT_EQ(after.at("outerGap"), 8) << "options the step leaves alone keep their value";
    // The permission is there and the icon still reads disabled: switching the program off is
    // enough for that.
    EXPECT_EQ(r.lines[2], R"({"status":{"enabled":false,"icon":"disabled","permission":true}})");
}

// ------------------------------------------------------------------------------------ malformed input

TEST(ScriptRunnerErrors, FilesThatCannotBeReadOrParsedExitTwoWithOneLine) {
    // The second line is a valid dump and the fault is on the third. The test thus shows that
    // lines are counted from 1 and that nothing runs before the whole text has parsed.
    TempFile broken("{\"steps\": [\n  {\"do\": \"dump\", \"what\": \"windows\"},\n  {\"do\": }\n]}");
    const auto r = runFile(broken.path());
    EXPECT_EQ(r.status, kScriptInvalid);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_NE(r.err.find(broken.path() + ": not valid JSON"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
    // Exactly one newline, so the report is a single line with nothing after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

    const auto missing = runFile(example("no-such-script.json"));
    EXPECT_EQ(missing.status, kScriptInvalid);
    EXPECT_NE(missing.err.find("no-such-script.json: cannot open"), std::string::npos) << missing.err;
}

TEST(ScriptRunnerErrors, AFileNestedTooDeeplyExitsTwoInsteadOfOverflowingTheStack) {
    // About 200 KB: a notification's userInfo nested 50,000 levels deep.
    std::string deep;
    // This loop and the closing one must run the same number of times. The braces have to balance,
    // so that depth is what is wrong with the file and not its syntax.
    for (int i = 0; i < 50000; ++i) deep += R"({"a":)";
    deep += "1";
    for (int i = 0; i < 50000; ++i) deep += "}";
    TempFile file(R"({"steps": [{"do": "notify", "name": "x", "userInfo": )" + deep + "}]}");
    const auto r = runFile(file.path());
    EXPECT_EQ(r.status, kScriptInvalid);
    EXPECT_TRUE(r.lines.empty());
    // The number that follows in the message is not checked, so the limit can change without
    // touching this test.
    EXPECT_NE(r.err.find("nested deeper than"), std::string::npos) << r.err;
}

TEST(ScriptRunnerErrors, APrimaryScreenAwayFromTheOriginExitsTwo) {
    const auto r = runDocument(json::parse(R"({"screens": [{"frame": [[1440, 0], [1440, 900]]}],
        "steps": [{"do": "dump", "what": "windows"}]})"));
    // The fault lies in the world rather than in a step, but it is found by the same check before
    // the run, so the dump prints nothing.
    EXPECT_EQ(r.status, kScriptInvalid);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_NE(r.err.find("must start at [0, 0]"), std::string::npos) << r.err;
}

TEST(ScriptRunnerErrors, AMalformedStepStopsTheScriptBeforeAnythingRuns) {
    TempFile file(R"({"steps": [{"do": "dump", "what": "windows"}, {"do": "key", "key": "leftarow"}]})");
    const auto r = runFile(file.path());
    EXPECT_EQ(r.status, kScriptInvalid);
    // The whole file is checked first: the dump before the bad step prints nothing.
    EXPECT_TRUE(r.lines.empty());
    // The message gives the file, the step's index counted from 0, its verb and the field, in that
    // order.
    EXPECT_NE(r.err.find(file.path() + ": steps[1] (key): key: unknown key name \"leftarow\""), std::string::npos)
        << r.err;
    // The message lists the names that would have worked.
    EXPECT_NE(r.err.find("the names are "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("leftArrow"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("forwardDelete"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// These scripts are well formed, so parsing accepts them. Whether a pid or a title exists depends
// on the steps before, and is found out when the step runs. The status is still the one for an
// invalid script, but earlier output has already been printed.
TEST(ScriptRunnerErrors, StepsNamingWhatDoesNotExistExitTwoAfterTheStepsBefore) {
    const json apps = json::parse(R"([{"pid": 101, "bundleID": "com.example.notes",
                                       "windows": [{"title": "Draft", "frame": [[100,100],[800,600]]}]}])");
    const struct {
        json step;
        std::string message;
    } cases[] = {
        {{{"do", "focus"}, {"pid", 999}, {"title", "Draft"}}, "steps[1] (focus): no running application with pid 999"},
        {{{"do", "focus"}, {"pid", 101}, {"title", "Drat"}},
         "steps[1] (focus): application 101 has no window titled \"Drat\""},
        {{{"do", "close"}, {"pid", 101}, {"title", "Nope"}},
         "steps[1] (close): application 101 has no window titled \"Nope\""},
        {{{"do", "open"}, {"pid", 7}, {"title", "T"}, {"frame", {{0, 0}, {10, 10}}}},
         "steps[1] (open): no running application with pid 7"},
        {{{"do", "launch"}, {"pid", 101}}, "steps[1] (launch): an application with pid 101 is already running"},
    };
    for (const auto& c : cases) {
        // The dump takes index 0 and the step under test index 1, which is the index in the
        // expected messages.
        const auto r = runDocument({{"apps", apps}, {"steps", {{{"do", "dump"}, {"what", "status"}}, c.step}}});
        EXPECT_EQ(r.status, kScriptInvalid) << c.step.dump();
        EXPECT_EQ(r.lines.size(), 1u) << "the dump before the failing step is printed";
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(ScriptRunnerErrors, AWindowClosedEarlierNoLongerExists) {
    // The window is in the script's own list, so a check against the starting world would let the
    // focus step pass. It must be looked up in the world as the close step left it.
    const auto r = runDocument(json::parse(R"({
        "apps": [{"pid": 101, "windows": [{"title": "Draft", "frame": [[0,0],[10,10]]}]}],
        "steps": [{"do": "close", "pid": 101, "title": "Draft"}, {"do": "focus", "pid": 101, "title": "Draft"}]})"));
    EXPECT_EQ(r.status, kScriptInvalid);
    EXPECT_NE(r.err.find("steps[1] (focus): application 101 has no window titled \"Draft\""), std::string::npos)
        << r.err;
}

TEST(ScriptRunnerErrors, AProgramThatThrowsFailsTheRunNamingTheStep) {
    // The token is a member so that it lives as long as the host. The observer throws while the
    // notify step is posting; the exception leaves through that step, and the runner puts the
    // step's place in front of its text.
    struct Throwing final : ProgramHost {
        ObserverToken token;
        void start(ScriptWorld& world) override {
            token = world.notifications.addObserver(
                "Boom", [](const Notification&) { throw std::runtime_error("no layout for this screen"); });
        }
    };
    const auto r = runDocument(json::parse(R"({"steps": [{"do": "dump", "what": "status"},
                                                         {"do": "notify", "name": "Boom"},
                                                         {"do": "dump", "what": "status"}]})"),
                               [](ScriptWorld&) { return std::make_unique<Throwing>(); });
    // Not the status of a bad script: this one was sound and the program failed. The run ends at
    // that step, so the dump after it is missing and a single line is printed.
    EXPECT_EQ(r.status, kScriptFailed);
    EXPECT_EQ(r.lines.size(), 1u);
    EXPECT_NE(r.err.find("steps[1] (notify): no layout for this screen"), std::string::npos) << r.err;
}

// ------------------------------------------------------------------------------------------- the clock

TEST(ScriptRunnerClock, InputStepsTakeOneHundredthOfASecondAndOtherStepsNone) {
    // Items fall due just after each step's end, so each log dump shows exactly the one that its preceding
    // steps' time reached.
    const auto r = runDocument(json::parse(R"({"steps": [
        {"do": "dump", "what": "log"},
        {"do": "key", "key": "a"},
        {"do": "dump", "what": "log"},
        {"do": "defaults", "set": {"innerGap": 3}},
        {"do": "notify", "name": "SomethingHappened"},
        {"do": "trust", "granted": false},
        {"do": "screens", "screens": [{"frame": [[0,0],[1280,800]]}]},
        {"do": "dump", "what": "log"},
        {"do": "flags", "modifiers": ["shift"]},
        {"do": "dump", "what": "log"},
        {"do": "mouse", "event": "moved", "at": [10, 10]},
        {"do": "dump", "what": "log"},
        {"do": "drag", "from": [10, 10], "to": [50, 10], "steps": 4, "seconds": 0.2},
        {"do": "dump", "what": "log"},
        {"do": "advance", "seconds": 0.27},
        {"do": "dump", "what": "log"}
    ]})"),
                               clockProgram({0.005, 0.015, 0.025, 0.235, 0.245, 0.5, 0.52}));
    ASSERT_EQ(r.status, kScriptOk) << r.err;
    const std::vector<json> expected{
        {{"log", {logLine("started")}}},
        {{"log", {logLine("due at 0.005")}}},
        {{"log", json::array()}},  // defaults, notify, trust and screens take no time
        {{"log", {logLine("due at 0.015")}}},
        {{"log", {logLine("due at 0.025")}}},
        {{"log", {logLine("due at 0.235")}}},  // the drag: 0.2 of drags and 0.01 after the release
        {{"log", {logLine("due at 0.245"), logLine("due at 0.500")}}},  // 0.51; 0.52 is still ahead
    };
    ASSERT_EQ(r.lines.size(), expected.size());
    // Parsed before comparing, so the order of fields does not matter here, unlike in the examples
    // above.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(json::parse(r.lines[i]), expected[i]) << i;
}

// ----------------------------------------------------------------------------------------------- dumps

TEST(ScriptRunnerDumps, LogLinesAppearOnceAndAlsoOnTheErrorStream) {
    // A dump empties the captured log. At 1 s the first dump takes "started" and the item due at
    // 0.5; the second follows at the same instant and finds nothing; at 2 s the third holds the
    // item due at 1.5 alone.
    const auto r = runDocument(json::parse(R"({"steps": [
        {"do": "advance", "seconds": 1}, {"do": "dump", "what": "log"}, {"do": "dump", "what": "log"},
        {"do": "advance", "seconds": 1}, {"do": "dump", "what": "log"}]})"),
                               clockProgram({0.5, 1.5}));
    ASSERT_EQ(r.status, kScriptOk) << r.err;
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(json::parse(r.lines[0]), (json{{"log", {logLine("started"), logLine("due at 0.500")}}}));
    EXPECT_EQ(json::parse(r.lines[1]), (json{{"log", json::array()}}));
    EXPECT_EQ(json::parse(r.lines[2]), (json{{"log", {logLine("due at 1.500")}}}));
    // The same line also goes to the error stream, as plain text with its category and level in
    // front.
    EXPECT_NE(r.err.find("[app] info: due at 1.500"), std::string::npos) << r.err;
}

TEST(ScriptRunnerDumps, AnUndrainedLogStaysBoundedAndTheDumpSaysHowManyLinesWentMissing) {
    // Logs far more lines than the capture keeps before the only dump.
    std::vector<double> delays(ScriptWorld::kLogCapacity + 500, 0.25);
    const auto r =
        runDocument(json::parse(R"({"steps": [{"do": "advance", "seconds": 1}, {"do": "dump", "what": "log"}]})"),
                    clockProgram(delays));
    ASSERT_EQ(r.status, kScriptOk);
    ASSERT_EQ(r.lines.size(), 1u);
    const auto lines = json::parse(r.lines[0])["log"];
    // One more than the capacity, to leave room for the notice that stands in front of the kept
    // lines.
    ASSERT_LE(lines.size(), ScriptWorld::kLogCapacity + 1);
    const std::string first = lines[0]["message"];
    EXPECT_NE(first.find("earlier log lines were dropped"), std::string::npos) << first;
    // stoul reads the digits at the front and stops at the first other character, so the notice
    // has to begin with the count. Without a number there it throws and the test fails.
    const size_t dropped = std::stoul(first);
    // The notice is not a logged line, hence the - 1; the + 1 is the host's own "started". If the
    // full capacity is kept, 501 lines are dropped, because the 500 extra items and "started" are
    // what exceeds it.
    EXPECT_EQ(dropped + lines.size() - 1, delays.size() + 1) << "every line is either kept or counted";
    // The newest line is still there, so room is made by giving up old lines.
    EXPECT_EQ(lines.back(), logLine("due at 0.250"));
}

TEST(ScriptRunnerDumps, StatusFollowsTheStoredSwitchAndThePermission) {
    // The defaults and trust steps take no time, so the second dump already shows the new switch
    // and permission while the icon still reads disabled. The advance of 2 seconds gives the
    // program's wait its turn, and the icon follows. Setting isEnabled to null then removes the
    // stored key, and the last dump must still report enabled.
    const auto r = runDocument(
        json::parse(R"({"defaults": {"isEnabled": false, "hasCompletedOnboarding": true}, "trusted": false, "steps": [
        {"do": "dump", "what": "status"},
        {"do": "defaults", "set": {"isEnabled": true}}, {"do": "trust", "granted": true},
        {"do": "dump", "what": "status"},
        {"do": "advance", "seconds": 2},
        {"do": "dump", "what": "status"},
        {"do": "defaults", "set": {"isEnabled": null}},
        {"do": "dump", "what": "status"}]})"));
    ASSERT_EQ(r.status, kScriptOk) << r.err;
    // Switched on without the permission, nothing can be captured until the program's wait for the
    // permission (every 2 s) finds it and starts the input monitor.
    EXPECT_EQ(r.lines, (std::vector<std::string>{
                           R"({"status":{"enabled":false,"icon":"disabled","permission":false}})",
                           R"({"status":{"enabled":true,"icon":"disabled","permission":true}})",
                           R"({"status":{"enabled":true,"icon":"enabled","permission":true}})",
                           R"({"status":{"enabled":true,"icon":"enabled","permission":true}})",
                       }));
}

TEST(ScriptRunnerDumps, FramesPrintWholeNumbersAsIntegersAndKeepFractions) {
    const auto r = runDocument(json::parse(R"({"apps": [{"pid": 5, "windows": [
        {"title": "A", "frame": [[10.5, -20], [300.25, 200.0]]}]}],
        "steps": [{"do": "dump", "what": "windows"}]})"));
    ASSERT_EQ(r.status, kScriptOk) << r.err;
    ASSERT_EQ(r.lines.size(), 1u);
    // Searched as text, since parsing would make 200 and 200.0 compare equal. The application was
    // given no bundle ID, which prints as null.
    EXPECT_NE(r.lines[0].find(R"("app":null,"title":"A","frame":[[10.5,-20],[300.25,200]])"), std::string::npos)
        << r.lines[0];
}

// ----------------------------------------------------------------------------------------- world steps

TEST(ScriptRunnerWorld, DefaultsAreWrittenRawWithDataKeysHoldingTheirDocument) {
    auto script = parseScript(json::parse(R"({
        "defaults": {"innerGap": 10, "blacklistedBundleIDs": ["a", "b"], "keyboardShortcuts": {"x": [1, 2]},
                     "scratch": 1},
        "steps": [{"do": "defaults", "set": {"scratch": null, "exportScale": 2.5}}]})"));
    std::ostringstream out, err;
    // Built here rather than through runDocument, because the world belongs to the runner and has
    // to be read after run returns. The streams are declared before it and so outlive it.
    ScriptRunner runner(std::move(script), out, err);
    runner.run();
    const auto& d = runner.world().defaults;
    EXPECT_EQ(d.integer("innerGap"), 10);
    EXPECT_EQ(d.stringArray("blacklistedBundleIDs"), (std::vector<std::string>{"a", "b"}));
    // An object is stored as data holding its JSON text, while the list of strings checked above
    // stays an array in the defaults.
    const auto data = d.data("keyboardShortcuts");
    ASSERT_TRUE(data.has_value());
    // Both sides are parsed, so spacing in the stored text plays no part.
    EXPECT_EQ(json::parse(stringFromData(*data)), json::parse(R"({"x": [1, 2]})"));
    EXPECT_FALSE(d.hasObject("scratch")) << "null removes a key";
    EXPECT_EQ(d.number("exportScale"), 2.5);
}

TEST(ScriptRunnerWorld, DefaultsStepsChangeOptionsThroughTheModelAndOtherKeysRaw) {
    // The step takes two routes. appearanceMode is an option of the model, which turns the unknown
    // "sepia" into "system" and does not fall back on the earlier "dark"; lastExportFolder is no
    // such option and lands in the defaults as given.
    auto script = parseScript(json::parse(R"({"defaults": {"appearanceMode": "dark"},
        "steps": [{"do": "defaults", "set": {"appearanceMode": "sepia", "lastExportFolder": "/tmp"}},
                  {"do": "dump", "what": "settings"}]})"));
    std::ostringstream out, err;
    ScriptRunner runner(std::move(script), out, err);
    runner.run();
    // An unknown mode reads as the default, as it would at start; the model then stores what it holds.
    EXPECT_EQ(json::parse(out.str()).at("settings").at("appearanceMode"), "system");
    EXPECT_EQ(runner.world().defaults.string("appearanceMode"), "system");
    EXPECT_EQ(runner.world().defaults.string("lastExportFolder"), "/tmp");
}

TEST(ScriptRunnerWorld, LaunchedApplicationsRunAtOnceInFrontWithTheirWindowsInOrder) {
    // There is no advance between launch and focus, so the focus step would fail if the
    // application or its windows needed time to appear.
    const auto r = runDocument(json::parse(R"({
        "apps": [{"pid": 101, "windows": [{"title": "Draft", "frame": [[0,0],[100,100]]}]}],
        "steps": [{"do": "launch", "app": {"pid": 303, "bundleID": "com.example.mail", "windows": [
                       {"title": "Inbox", "frame": [[10,10],[400,300]]}, {"title": "Compose", "frame": [[20,20],[300,200]]}]}},
                  {"do": "focus", "pid": 303, "title": "Compose"},
                  {"do": "dump", "what": "windows"}]})"));
    ASSERT_EQ(r.status, kScriptOk) << r.err;
    ASSERT_EQ(r.lines.size(), 1u);
    std::vector<std::string> titles;
    const auto dump = json::parse(r.lines[0]);
    // A star marks the focused window, so one comparison covers order and focus. The launched
    // windows go in front of Draft, and focusing Compose lifts it over Inbox, which gives Compose,
    // Inbox, Draft.
    for (const auto& w : dump["windows"])
        titles.push_back(w["title"].get<std::string>() + (w["focused"].get<bool>() ? "*" : ""));
    EXPECT_EQ(titles, (std::vector<std::string>{"Compose*", "Inbox", "Draft"}));
}

TEST(ScriptRunnerWorld, TheRunInstallsItsPlatformAndLogOnlyWhileItRuns) {
    // Read before the run and compared after it, to show that the runner puts back whatever was
    // installed, even if that was nothing.
    const auto before = platform().runLoop;
    const auto sinkBefore = Log::sink();
    // Kept as an address to compare, not to use: the loop it points to may be gone once
    // runDocument has returned.
    RunLoop* seenDuringRun = nullptr;
    ProgramFactory spy = [&](ScriptWorld&) {
        struct Spy final : ProgramHost {
            // Refers to the test's own pointer, so the recorded value does not depend on how long
            // the host lives.
            RunLoop*& seen;
            explicit Spy(RunLoop*& s) : seen(s) {}
            void start(ScriptWorld&) override { seen = platform().runLoop; }
        };
        return std::make_unique<Spy>(seenDuringRun);
    };
    // An empty object is a complete script: the world takes its defaults, the program starts, and
    // there are no steps to run.
    const auto r = runDocument(json::object(), spy);
    ASSERT_EQ(r.status, kScriptOk) << r.err;
    EXPECT_NE(seenDuringRun, nullptr);
    EXPECT_NE(seenDuringRun, before);
    EXPECT_EQ(platform().runLoop, before);
    EXPECT_EQ(Log::sink(), sinkBefore);
}

// ----------------------------------------------------------------------------------------------- input

namespace {

// Runs a parsed script through a runner kept alive, so the test can look at the desktop afterwards.
struct Kept {
    // Declared before runner, so the streams are destroyed after it and stay usable for its whole
    // life.
    std::ostringstream out, err;
    std::unique_ptr<ScriptRunner> runner;
    Kept(const char* text, ProgramFactory program = makeDefaultProgram) {
        runner = std::make_unique<ScriptRunner>(parseScript(json::parse(text)), out, err, std::move(program));
        // Calls the runner directly rather than through runScript, so there is no exit status, and
        // a test judges by the output and the desktop. Running inside the constructor means that
        // the script has finished by the time the object can be used.
        runner->run();
    }
    // Borrowed from the runner, so the reference is valid just as long as this object lives.
    sim::SimDesktop& desktop() { return runner->world().desktop; }
};

// Registers control-option-left arrow as a hot key and logs its presses.
class HotKeyProgram final : public ProgramHost {
public:
    void start(ScriptWorld& world) override {
        HotKeys& hotKeys = *world.services.hotKeys;
        hotKeys.installHandler([](const HotKeyEvent& e) {
            EventHotKeyID id;
            // The event itself tells which hot key was pressed; one that yields no ID is reported
            // as not handled and logs nothing.
            if (e.getHotKeyID(id) != oserr::kNoErr) return oserr::kEventNotHandled;
            Logger("input").info("hot key %u", id.id);
            return oserr::kNoErr;
        });
        HotKeyRef ref = 0;
        // The 7 is the ID that comes back in the event and is printed as "hot key 7". The
        // reference filled in by the call is dropped, since this program does not unregister its
        // hot key.
        hotKeys.registerHotKey(keycodes::kLeftArrow, hotkeymods::kControl | hotkeymods::kOption, {0x71766b79, 7}, ref);
    }
};

}  // namespace

TEST(ScriptRunnerInput, ARegisteredHotKeyReachesTheProgramAndOtherKeysTheFocusedApplication) {
    // The script names option before control and the registration does the opposite, so the order
    // of modifiers plays no part in the match. Tab is not registered, which is why the second dump
    // is empty.
    Kept k(R"({"apps": [{"pid": 101, "windows": [{"title": "Draft", "frame": [[0,0],[400,300]]}]}],
               "steps": [{"do": "key", "key": "leftArrow", "modifiers": ["option", "control"]},
                         {"do": "dump", "what": "log"},
                         {"do": "flags", "modifiers": ["command"]},
                         {"do": "key", "key": "tab", "modifiers": ["shift"]},
                         {"do": "dump", "what": "log"}]})",
           [](ScriptWorld&) { return std::make_unique<HotKeyProgram>(); });
    EXPECT_EQ(splitLines(k.out.str()),
              (std::vector<std::string>{R"({"log":[{"category":"input","level":"info","message":"hot key 7"}]})",
                                        R"({"log":[]})"}));

    std::vector<std::string> seen;
    // The list holds the events handed to applications. If the hot key's press were passed on as
    // well, its left arrow would turn up here and fail the key code check, so the loop also shows
    // that the press was consumed.
    for (const auto& d : k.desktop().deliveries()) {
        // Just key events are checked; anything else in the list, such as a change of modifiers,
        // is passed over.
        if (d.event.type != EventType::keyDown && d.event.type != EventType::keyUp) continue;
        EXPECT_EQ(d.pid, 101);
        EXPECT_EQ(d.event.keyCode, keycodes::kTab);
        // The command key held by the flags step stays held under the key's own shift.
        EXPECT_EQ(d.event.flags & eventflags::kDeviceIndependentMask, eventflags::kCommand | eventflags::kShift);
        seen.push_back(d.event.type == EventType::keyDown ? "down" : "up");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "up"}));
}

TEST(ScriptRunnerInput, DragsPressMoveEvenlyAndReleaseWithTheirButtonAndModifiers) {
    const struct {
        const char* button;
        EventType down, dragged, up;
    } cases[] = {
        {"left", EventType::leftMouseDown, EventType::leftMouseDragged, EventType::leftMouseUp},
        {"right", EventType::rightMouseDown, EventType::rightMouseDragged, EventType::rightMouseUp},
    };
    for (const auto& c : cases) {
        // The button's name is spliced into the text, so the two cases differ in that word alone.
        const std::string text =
            std::string(R"({"apps": [{"pid": 5, "windows": [{"title": "W", "frame": [[0,0],[1000,800]]}]}],
            "steps": [{"do": "drag", "button": ")") +
            c.button + R"(", "from": [100, 300], "to": [500, 100],
                       "steps": 4, "seconds": 0.2, "modifiers": ["option"]}]})";
        Kept k(text.c_str());
        const auto& d = k.desktop().deliveries();
        // One press, four moves and one release. The assertion also guards the fixed indices
        // below.
        ASSERT_EQ(d.size(), 6u) << c.button;
        // Times are measured from the press, so the virtual clock's starting value does not
        // matter.
        const double t0 = d[0].event.timestamp;
        // The drag covers (400, -200) in four moves, so each adds (100, -50) to the starting point
        // (100, 300). The 0.2 seconds are cut into five parts of 0.04, one before each move and
        // one before the release. The last move therefore reaches the end point at 0.16, and the
        // release follows on the same spot at 0.2.
        const struct {
            EventType type;
            Point at;
            double dt;
        } expected[] = {{c.down, {100, 300}, 0},       {c.dragged, {200, 250}, 0.04}, {c.dragged, {300, 200}, 0.08},
                        {c.dragged, {400, 150}, 0.12}, {c.dragged, {500, 100}, 0.16}, {c.up, {500, 100}, 0.2}};
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(d[i].event.type, expected[i].type) << c.button << " " << i;
            EXPECT_EQ(d[i].event.location, expected[i].at) << c.button << " " << i;
            EXPECT_NEAR(d[i].event.timestamp - t0, expected[i].dt, 1e-9) << c.button << " " << i;
            // An equality rather than a test for one bit, so a further modifier within the mask
            // would fail too.
            EXPECT_EQ(d[i].event.flags & eventflags::kDeviceIndependentMask, eventflags::kOption);
            // The whole path lies inside the window of application 5, which is 1000 wide and 800
            // high, so that application receives the moves as well as the press.
            EXPECT_EQ(d[i].pid, 5);
        }
        // The step ends 0.01 after the release at 0.2, which makes 0.21 in all.
        EXPECT_NEAR(k.runner->world().runLoop.mediaTime() - t0, 0.21, 1e-9);
    }
}

TEST(ScriptRunnerInput, MouseStepsCarryTheirEventLocationAndClickCount) {
    Kept k(R"({"apps": [{"pid": 5, "windows": [{"title": "W", "frame": [[0,0],[1000,800]]}]}],
               "steps": [{"do": "mouse", "event": "moved", "at": [10, 20]},
                         {"do": "mouse", "event": "leftDown", "at": [30, 40], "clickCount": 2, "modifiers": ["fn"]},
                         {"do": "mouse", "event": "leftUp", "at": [30, 40], "clickCount": 2}]})");
    const auto& d = k.desktop().deliveries();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].event.type, EventType::mouseMoved);
    EXPECT_EQ(d[0].event.location, (Point{10, 20}));
    EXPECT_EQ(d[1].event.type, EventType::leftMouseDown);
    // The count comes straight from the script: no earlier click at this place is needed to make
    // it a double click.
    EXPECT_EQ(d[1].event.clickState, 2);
    EXPECT_EQ(d[1].event.flags & eventflags::kDeviceIndependentMask, eventflags::kFunction);
    EXPECT_EQ(d[2].event.type, EventType::leftMouseUp);
    // Input steps are 0.01 apart, so the third event comes 0.02 after the first.
    EXPECT_NEAR(d[2].event.timestamp - d[0].event.timestamp, 0.02, 1e-9);
    // The pointer stays where the last mouse step put it.
    EXPECT_EQ(k.desktop().pointer(), (Point{30, 40}));
}

// ------------------------------------------------------------------------------ screens and notifications

namespace {

// Logs every notification of the program's default centre with the action it carries, if any.
class ListeningProgram final : public ProgramHost {
public:
    void start(ScriptWorld& world) override {
        // An empty name subscribes to notifications of every name. The token is stored in the
        // host, so it lives as long as the program does.
        token_ = world.notifications.addObserver("", [](const Notification& n) {
            // Null when the notification carries no action, which is logged as a dash.
            const auto* action = n.payloadAs<notice::Action>();
            Logger("app").info("%{public}s %{public}s", n.name, action ? action->rawValue : "-");
        });
    }

private:
    ObserverToken token_;
};

ProgramFactory listeningProgram() {
    return [](ScriptWorld&) { return std::make_unique<ListeningProgram>(); };
}

}  // namespace

TEST(ScriptRunnerWorld, ScreensStepReplacesTheDisplaysAndNotifiesTheProgram) {
    // The first dump drains the log after the start-up, so the second shows what the screens step
    // alone has caused.
    Kept k(R"({"steps": [
        {"do": "dump", "what": "log"},
        {"do": "screens", "screens": [
            {"id": 4, "frame": [[0,0],[2560,1440]], "refresh": 120, "scale": 1},
            {"id": 9, "frame": [[-1920,0],[1920,1080]], "visibleFrame": [[-1920,0],[1920,1000]]}]},
        {"do": "dump", "what": "log"}]})",
           listeningProgram());
    const auto lines = splitLines(k.out.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"({"log":[]})") << "the start-up world raises no change";
    // A single notification covers the whole step, although it brings in two displays.
    EXPECT_EQ(json::parse(lines[1]),
              (json{{"log", {logLine("NSApplicationDidChangeScreenParametersNotification -")}}}));

    const auto screens = k.desktop().screenList();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0]->displayNumber, 4u);
    EXPECT_EQ(screens[0]->frame, Rect(0, 0, 2560, 1440));
    // No visibleFrame was given, so the menu bar's 25 points come off: 1440 - 25 = 1415.
    EXPECT_EQ(screens[0]->visibleFrame, Rect(0, 0, 2560, 1415));
    // The refresh rate is turned into an interval, so 120 gives 1/120 of a second. The second
    // display gives no rate and is treated as 60.
    EXPECT_DOUBLE_EQ(screens[0]->minimumRefreshInterval, 1.0 / 120);
    EXPECT_EQ(screens[0]->backingScaleFactor, 1);
    EXPECT_EQ(screens[1]->displayNumber, 9u);
    // A display after the first may lie at a negative x; the rule of starting at [0, 0] holds for
    // the primary screen alone.
    EXPECT_EQ(screens[1]->visibleFrame, Rect(-1920, 0, 1920, 1000));
    EXPECT_DOUBLE_EQ(screens[1]->minimumRefreshInterval, 1.0 / 60);
}

TEST(ScriptRunnerWorld, NotifyPostsOnTheProgramsDefaultCentre) {
    // The first notification carries "source", which the program does not read, beside "action",
    // which it does, and the action must still arrive. The second has no user information, so its
    // line ends in a dash. Delivery takes no time: the dump right after sees both.
    const auto r = runDocument(json::parse(R"({"steps": [
        {"do": "notify", "name": "QuorvaneReloadLayouts", "userInfo": {"source": "script", "action": "hideApp"}},
        {"do": "notify", "name": "QuorvanePing"},
        {"do": "dump", "what": "log"}]})"),
                               listeningProgram());
    ASSERT_EQ(r.status, kScriptOk) << r.err;
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(json::parse(r.lines[0]),
              (json{{"log", {logLine("QuorvaneReloadLayouts hideApp"), logLine("QuorvanePing -")}}}));
}

// A window that refuses to close, as a document asking to be saved does: closing its tab takes it out of
// its group at once and it stays open; the same window without the refusal goes.
TEST(ScriptRunnerWorld, AWindowThatRefusesToCloseStaysOpenWhenItsTabIsClosed) {
    // The same script runs with and without the refusal, so any difference in the final window
    // list comes from that one field.
    for (const bool refuses : {true, false}) {
        json draft = {{"title", "Draft"}, {"frame", {{100, 100}, {800, 600}}}};
        if (refuses) draft["refuses"] = {"close"};
        // The shortcuts stored in the defaults and the key steps below have to agree: 6144 stands
        // for the control and option that the steps hold, and key codes 17 and 7 appear in both
        // places. The first press groups the overlapping windows, the second closes the tab of
        // Draft, which the script has focused. Each advance gives the program 0.6 seconds to
        // finish before the next step.
        json document = json::parse(R"({
            "defaults": {"tileOnManualGroup": false,
                         "keyboardShortcuts": {"tabGroupOverlapping": {"keyCode": 17, "carbonModifiers": 6144},
                                               "tabClose": {"keyCode": 7, "carbonModifiers": 6144}}},
            "apps": [{"pid": 101, "bundleID": "com.example.notes", "windows": []},
                     {"pid": 102, "bundleID": "com.example.mail",
                      "windows": [{"title": "Inbox", "frame": [[150,150],[700,500]]}]},
                     {"pid": 103, "bundleID": "com.example.news",
                      "windows": [{"title": "Feed", "frame": [[120,120],[760,560]]}]}],
            "steps": [{"do": "focus", "pid": 101, "title": "Draft"},
                      {"do": "key", "key": 17, "modifiers": ["control", "option"]},
                      {"do": "advance", "seconds": 0.6},
                      {"do": "key", "key": 7, "modifiers": ["control", "option"]},
                      {"do": "advance", "seconds": 0.6},
                      {"do": "dump", "what": "status"},
                      {"do": "dump", "what": "windows"}]})");
        // Replaces the empty list that the text above gives to application 101, and has to happen
        // before the run, because the first step focuses this window.
        document["apps"][0]["windows"] = {draft};
        const auto r = runDocument(document);
        ASSERT_EQ(r.status, kScriptOk) << r.err;
        ASSERT_EQ(r.lines.size(), 2u);
        const json status = json::parse(r.lines[0]), windows = json::parse(r.lines[1]);
        // at throws when a field is missing, so a dump without groups fails here and is not taken
        // for an empty list.
        const json& groups = status.at("status").at("tabGroups");
        ASSERT_EQ(groups.size(), 1u) << refuses;
        std::vector<std::string> members;
        for (const json& m : groups[0].at("members")) members.push_back(m.at("title"));
        EXPECT_EQ(members, (std::vector<std::string>{"Inbox", "Feed"})) << "the closed tab left at once";
        std::vector<std::string> open;
        for (const json& w : windows.at("windows")) open.push_back(w.at("title"));
        // The window list tells the two cases apart where the group cannot: Draft has left the
        // group in both, but it is still open in the case where it refuses to close.
        EXPECT_EQ(std::count(open.begin(), open.end(), "Draft"), refuses ? 1 : 0) << refuses;
    }
}
