/*
 * Checks identifiers as text, as random values and in JSON, along with the JSON form of
 * rectangles. Parsing accepts either letter case but only the plain hyphenated form, and writing
 * gives upper case, so equal identifiers have equal text.
 */
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "foundation/json_coding.h"
#include "foundation/uuid.h"

namespace qv {
namespace {

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
    const auto id = Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->uuidString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(Uuid::parse(id->uuidString()), id);
}

TEST(Uuid, RefusesMalformedText) {
    // The misplaced hyphen case still has 36 characters, so a length check alone would not catch
    // it.
    for (const char* bad : {"", "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5bd9cb469fa16570867728950e",
                            "0f8fad5b-d9cb-469f-a165-70867728950g", "0f8fad5b-d9cb-469f-a16570867728950e-",
                            "{0f8fad5b-d9cb-469f-a165-70867728950e}", "0f8fad5b_d9cb_469f_a165_70867728950e"})
        EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
}

TEST(Uuid, RandomIdentifiersAreVersionFourAndDistinct) {
    std::set<Uuid> seen;
    for (int i = 0; i < 200; ++i) {
        const Uuid id = Uuid::random();
        EXPECT_TRUE(seen.insert(id).second);
        // Character 14 opens the third group and holds the version. Character 19 opens the fourth;
        // its top two bits are 10, which leaves 8, 9, A or B.
        EXPECT_EQ(id.uuidString()[14], '4');
        const char variant = id.uuidString()[19];
        EXPECT_TRUE(variant == '8' || variant == '9' || variant == 'A' || variant == 'B') << variant;
        EXPECT_FALSE(id.isNil());
    }
    EXPECT_TRUE(Uuid().isNil());
}

TEST(JsonCoding, RectanglesAndIdentifiers) {
    // A rectangle is written as two pairs, origin then size; a flat list of four numbers is
    // refused.
    EXPECT_EQ(json_coding::rectToJson(Rect(1, 2.5, 3, 4)), nlohmann::json::parse("[[1, 2.5], [3, 4]]"));
    EXPECT_EQ(json_coding::rectFromJson(nlohmann::json::parse("[[0, 0.5], [1, 0.5]]")), Rect(0, 0.5, 1, 0.5));
    for (const char* bad : {"[0, 0, 1, 1]", "[[0, 0], [1]]", "[[0, \"0\"], [1, 1]]", "{}"})
        EXPECT_THROW(json_coding::rectFromJson(nlohmann::json::parse(bad)), DecodingError) << bad;
    EXPECT_THROW(json_coding::uuidFromJson("nope"), DecodingError);
    EXPECT_THROW(json_coding::uuidFromJson(5), DecodingError);
}

}  // namespace
}  // namespace qv
