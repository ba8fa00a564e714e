// The defaults dump, and how scripts spell the steps on the program's windows (checked before anything
// runs, in either mode).

#include <gtest/gtest.h>

#include <sstream>

#include "script/script_runner.h"

namespace {

using nlohmann::json;
using namespace qv::app;

struct Result {
    int status = -1;
    std::vector<json> lines;
    std::string err;
};

// Parses each output line as a JSON document of its own, so `lines` holds one entry per dump in
// the order the steps ran. A line that is not JSON throws and fails the test.
Result run(const json& document) {
    std::ostringstream out, err;
    Result r;
    r.status = runScript(document, out, err);
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) r.lines.push_back(json::parse(line));
    r.err = err.str();
    return r;
}

TEST(ScriptDumps, DefaultsListTheStoredDomainWithStoresAsTheirDocuments) {
    // Serves as both the seeded value and the expected one. The comparison is between JSON values,
    // so spacing and key order in the stored text do not matter.
    const json workspaces = {{"version", 1}, {"workspaces", json::array()}};
    // Two dumps surround one change, giving two output lines. The change sets `innerGap` from 10
    // to 14 and gives `zzNote` a null, which removes the key instead of storing a null.
    const Result r = run({{"defaults", {{"innerGap", 10}, {"workspaces.v1", workspaces}, {"zzNote", "kept"}}},
                          {"steps",
                           {{{"do", "dump"}, {"what", "defaults"}},
                            {{"do", "defaults"}, {"set", {{"innerGap", 14}, {"zzNote", nullptr}}}},
                            {{"do", "dump"}, {"what", "defaults"}}}}});
    ASSERT_EQ(r.status, kScriptOk) << r.err;
    ASSERT_EQ(r.lines.size(), 2u);
    const json& before = r.lines[0]["defaults"];
    const json& after = r.lines[1]["defaults"];
    EXPECT_EQ(before["innerGap"], 10);
    EXPECT_EQ(before["workspaces.v1"], workspaces) << "a store's data as the JSON document it holds";
    EXPECT_EQ(before["zzNote"], "kept");
    EXPECT_EQ(after["innerGap"], 14);
    EXPECT_FALSE(after.contains("zzNote")) << "a removed key is gone";
    std::vector<std::string> keys;
    for (auto it = before.begin(); it != before.end(); ++it) keys.push_back(it.key());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST(ScriptDumps, MalformedViewStepsAreRefusedBeforeTheRun) {
    // Pairs one malformed step with a part of the error it must produce; the text is searched for,
    // not compared whole.
    struct Case {
        json step;
        std::string message;
    };
    // The first two cases break the same rule from either side, with no action and with two, and
    // so share a message. The others each carry one fault in an otherwise complete step. The
    // braced list lives until the loop ends, so `c` can be a reference.
    for (const Case& c : {
             Case{{{"do", "ui"}, {"path", {"Gaps"}}}, "a ui step takes exactly one of press, set, type and key"},
             Case{{{"do", "ui"}, {"path", {"Gaps"}}, {"press", true}, {"set", 3}},
                  "a ui step takes exactly one of press, set, type and key"},
             Case{{{"do", "ui"}, {"path", json::array()}, {"press", true}}, "expected the accessible names"},
             Case{{{"do", "ui"}, {"path", {"Gaps"}}, {"press", false}}, "press is true or left out"},
             Case{{{"do", "ui"}, {"path", {"Gaps"}}, {"key", "noSuchKey"}}, "unknown key name"},
             Case{{{"do", "ui"}, {"path", {"Gaps"}}, {"press", true}, {"modifiers", {"shift"}}},
                  "modifiers go with key"},
             Case{{{"do", "shot"}, {"file", ""}}, "a shot needs a file name"},
         }) {
        // A valid step first: nothing runs when a later one is malformed.
        const Result r = run({{"steps", {{{"do", "dump"}, {"what", "status"}}, c.step}}});
        EXPECT_EQ(r.status, kScriptInvalid) << c.step;
        // The valid dump in front would have printed a line had it run, so empty output shows that
        // the whole list is checked first.
        EXPECT_TRUE(r.lines.empty()) << c.step;
        // Steps are counted from zero: index 1 is the malformed step, behind the valid one at
        // index 0.
        EXPECT_NE(r.err.find("steps[1]"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
