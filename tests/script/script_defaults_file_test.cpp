// Scripts on a defaults file: the run reads it at start, writes every change into it as the program does,
// and leaves it for the next run; a second run on a file in use is refused.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "script/script_runner.h"
#include "platform/shared/single_instance.h"
#include "platform/shared/user_defaults.h"
#include "test_folder.h"

namespace qv::app {
namespace {

using nlohmann::json;

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs the document within the test process and captures both streams, so a test can parse `out`
// as JSON and show `err` when an expectation fails.
Outcome run(const json& document) {
    std::ostringstream out, err;
    Outcome o;
    o.status = runScript(document, out, err);
    o.out = out.str();
    o.err = err.str();
    return o;
}

// Points each test at a file in a `nested` folder that the fixture itself does not create. The
// first test leaves that to the run; the others create the folder because they write or lock the
// file beforehand.
class ScriptDefaultsFileTest : public ::testing::Test {
protected:
    test::TestFolder folder{"script-defaults-file"};
    // Must stay declared after `folder`, since members are initialised in declaration order and
    // this path is built from it.
    std::filesystem::path file = folder / "nested" / "defaults.json";
};

TEST_F(ScriptDefaultsFileTest, ChangesReachTheFileAndTheNextRunStartsFromThem) {
    // Covers two ways into the file: `defaults` seeds values before the steps, and the step then
    // changes a setting. `zzNote` is touched by no step and shows that other entries are saved
    // along with the change.
    const Outcome first = run({{"defaultsFile", file.string()},
                               {"defaults", {{"hasCompletedOnboarding", true}, {"zzNote", "kept"}}},
                               {"steps", json::array({{{"do", "defaults"}, {"set", {{"innerGap", 14}}}}})}});
    ASSERT_EQ(first.status, kScriptOk) << first.err;
    {
        // Reads the file back independently of the runner, in a block of its own so that this
        // object is gone before the second run opens the same file.
        FileUserDefaults stored(file);
        EXPECT_EQ(stored.number("innerGap"), 14.0) << "set through the settings model and saved";
        EXPECT_EQ(stored.string("zzNote"), "kept");
    }

    // This run is given no `defaults`, so a gap of 14 can only have come from the file.
    const Outcome second =
        run({{"defaultsFile", file.string()}, {"steps", json::array({{{"do", "dump"}, {"what", "settings"}}})}});
    ASSERT_EQ(second.status, kScriptOk) << second.err;
    const json dump = json::parse(second.out);
    EXPECT_EQ(dump["settings"]["innerGap"], 14);
}

TEST_F(ScriptDefaultsFileTest, AnUnreadableFileIsSetAsideAndTheRunStartsEmpty) {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the run reads it.
    std::ofstream(file) << "{ broken";
    const Outcome o = run({{"defaultsFile", file.string()},
                           {"defaults", {{"hasCompletedOnboarding", true}}},
                           {"steps", json::array({{{"do", "dump"}, {"what", "status"}}})}});
    ASSERT_EQ(o.status, kScriptOk) << o.err;
    auto aside = file;
    // `+=` appends to the name without a separator, giving `defaults.json.unreadable-1` beside the
    // original; `/=` would have named a child of it.
    aside += ".unreadable-1";
    EXPECT_TRUE(std::filesystem::exists(aside));
    EXPECT_NE(json::parse(o.out)["status"]["lastAlert"]["message"].get<std::string>().find("Could Not Be Read"),
              std::string::npos)
        << o.out;
}

// A damaged custom-layout store whose bytes are not UTF-8: the parser's complaint quotes them, and the log
// dump still gives the line, its bad bytes each a U+FFFD.
TEST_F(ScriptDefaultsFileTest, ALogLineQuotingBytesThatAreNotUtf8IsDumped) {
    std::filesystem::create_directories(file.parent_path());
    // The stored data is `["` and the byte FF.
    std::ofstream(file) << R"({"hasCompletedOnboarding": {"bool": true}, "customLayouts.v1": {"data": "WyL/"}})";
    const Outcome o =
        run({{"defaultsFile", file.string()}, {"steps", json::array({{{"do", "dump"}, {"what", "log"}}})}});
    ASSERT_EQ(o.status, kScriptOk) << o.err;
    const json dump = json::parse(o.out);
    // Without this flag the test would pass when the expected line is absent from the log, as the
    // loop would simply skip every entry.
    bool found = false;
    for (const json& line : dump["log"]) {
        const std::string message = line["message"].get<std::string>();
        if (message.find("Failed to load custom layouts") == std::string::npos) continue;
        found = true;
        // These three bytes are U+FFFD in UTF-8. The parse above throws on invalid UTF-8, so
        // getting here already shows that the dump as a whole is well formed.
        EXPECT_NE(message.find("\xEF\xBF\xBD"), std::string::npos) << message;
    }
    EXPECT_TRUE(found) << o.out;
}

TEST_F(ScriptDefaultsFileTest, AFileInUseOrNoPathIsRefused) {
    std::filesystem::create_directories(file.parent_path());
    {
        // Plays the part of another run using the file, for as long as the block lasts. The lock
        // sits on a path derived from `file`, so taking it does not create `file` itself, which
        // the last check in the block relies on.
        SingleInstanceLock held(SingleInstanceLock::lockFileFor(file));
        ASSERT_TRUE(held.acquired());
        const Outcome o = run({{"defaultsFile", file.string()}, {"steps", json::array()}});
        EXPECT_EQ(o.status, kScriptInvalid);
        EXPECT_NE(o.err.find("in use"), std::string::npos) << o.err;
        EXPECT_FALSE(std::filesystem::exists(file)) << "nothing written";
    }
    // Two values of the wrong type and one string that names no path. The error has to mention the
    // key, so the script's writer can tell which entry was refused.
    for (const json& bad : {json(3), json(""), json::array()}) {
        const Outcome o = run({{"defaultsFile", bad}, {"steps", json::array()}});
        EXPECT_EQ(o.status, kScriptInvalid) << bad;
        EXPECT_NE(o.err.find("defaultsFile"), std::string::npos) << o.err;
    }
}

}  // namespace
}  // namespace qv::app
