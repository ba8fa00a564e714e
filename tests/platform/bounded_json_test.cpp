/*
 * Checks the nesting limit that guards JSON parsing, first as a scan over raw text and then
 * through the parser that applies it. Text that is too deep or malformed comes back as a discarded
 * value, not as an exception.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/shared/bounded_json.h"

namespace {

// Builds balanced nesting of an exact depth: nested(3) is "[[[]]]".
std::string nested(int depth, const char* open = "[", const char* close = "]") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

struct DepthCase {
    const char* name;
    std::string text;
    int limit;
    bool within;
};

class JsonDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(JsonDepth, CountsOnlyBracketsOutsideStrings) {
    const auto& c = GetParam();
    EXPECT_EQ(qv::jsonDepthWithin(c.text, c.limit), c.within) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonDepth,
                         ::testing::Values(DepthCase{"flat", "1", 0, true}, DepthCase{"atTheLimit", nested(3), 3, true},
                                           DepthCase{"oneBeyond", nested(4), 3, false},
                                           DepthCase{"objectsCount", R"({"a":{"b":{"c":{}}}})", 3, false},
                                           DepthCase{"siblingsDoNotAdd", "[[],[],[[]]]", 3, true},
                                           DepthCase{"bracketsInAStringDoNotCount", R"(["[[[[{{{{"])", 1, true},
                                           DepthCase{"escapedQuoteKeepsTheString", R"(["\"[[[["])", 1, true},
                                           DepthCase{"escapedBackslashEndsTheString", R"(["\\", [[]]])", 2, false},
                                           DepthCase{"strayClosersDoNotGoNegative", "]]]][[", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoundedJson, ParsesWhatIsWithinTheLimitAndDiscardsTheRest) {
    EXPECT_EQ(qv::parseBoundedJson(R"({"a":[1,2]})"), nlohmann::json::parse(R"({"a":[1,2]})"));
    EXPECT_TRUE(qv::parseBoundedJson("{ not json").is_discarded());
    // Well-formed JSON, so depth alone is the reason for discarding it.
    EXPECT_TRUE(qv::parseBoundedJson(nested(50000)).is_discarded());
    EXPECT_FALSE(qv::parseBoundedJson(nested(qv::kMaxJsonDepth)).is_discarded());
}

}  // namespace
