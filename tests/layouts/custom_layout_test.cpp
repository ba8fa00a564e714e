/*
 * Checks a custom layout's value type: its JSON form in both directions, the repair of stored
 * slots, equality and slot order. Most tests start from one fully filled sample and change a
 * single thing, so a failure points at that field. Reading is strict about required keys and types
 * but holds odd slot geometry inside the unit square, where 1 is the full width or height of the
 * screen. Writing refuses numbers that JSON cannot express.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "layouts/custom_layout.h"
#include "foundation/json_coding.h"

namespace qv {
namespace {

using nlohmann::json;

// Has each field filled, the hot key included. The fixed id allows comparison with literal JSON,
// and the fractions .25 and .5 are exact in binary, so dates can be compared for equality.
CustomLayout sample() {
    return CustomLayout{*Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3301"),
                        "Desk",
                        {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 1)},
                        true,
                        KeyCombo{18, 0x1800},
                        Date{700000000.25},
                        Date{700000100.5}};
}

TEST(CustomLayoutJson, WritesTheStoredForm) {
    const json j = customLayoutToJson(sample());
    // A slot is written as [[x, y], [width, height]], dates as plain numbers of seconds, and the
    // modifiers 0x1800 appear as decimal 6144.
    EXPECT_EQ(j, json::parse(R"({
        "id": "3F2504E0-4F89-41D3-9A0C-0305E82C3301", "name": "Desk",
        "slots": [[[0, 0], [0.5, 1]], [[0.5, 0], [0.5, 1]]], "isFavorite": true,
        "hotkey": {"keyCode": 18, "carbonModifiers": 6144},
        "createdAt": 700000000.25, "updatedAt": 700000100.5})"));
    auto noHotkey = sample();
    noHotkey.hotkey.reset();
    // A missing hot key leaves the key out altogether instead of writing null, though reading
    // accepts both.
    EXPECT_FALSE(customLayoutToJson(noHotkey).contains("hotkey"));
}

TEST(CustomLayoutJson, ReadsBackWhatItWrites) {
    // Goes through dumped text, not just the json object, so number formatting is covered too.
    EXPECT_EQ(customLayoutFromJson(json::parse(customLayoutToJson(sample()).dump())), sample());
}

TEST(CustomLayoutJson, HotkeyMayBeAbsentOrNull) {
    for (const char* hotkey : {"", R"(, "hotkey": null)"}) {
        // Also covers a lower-case id, empty name and slots, and an unknown key, none of which may
        // stop the reading.
        const std::string text = std::string(R"({"id": "3f2504e0-4f89-41d3-9a0c-0305e82c3301", "name": "", "slots": [],
            "isFavorite": false, "createdAt": 1, "updatedAt": 2, "unknown": [1])") +
                                 hotkey + "}";
        const auto layout = customLayoutFromJson(json::parse(text));
        EXPECT_FALSE(layout.hotkey.has_value());
        EXPECT_TRUE(layout.slots.empty());
        EXPECT_EQ(layout.name, "");
    }
}

TEST(CustomLayoutJson, RequiredKeysAndTypes) {
    const json good = customLayoutToJson(sample());
    for (const char* key : {"id", "name", "slots", "isFavorite", "createdAt", "updatedAt"}) {
        json missing = good;
        missing.erase(key);
        EXPECT_THROW(customLayoutFromJson(missing), DecodingError) << key;
    }
    struct Case {
        const char* key;
        json value;
    };
    // The slot is a flat list of four instead of two pairs, and the date is text although the
    // default form is a number. A hot key may be absent but not half there: one lacks its
    // modifiers, the other has key code 4294967296, which is 2^32 and one too large for 32 bits.
    for (const Case& c : {Case{"id", "not-a-uuid"}, Case{"name", 4},
                          Case{"slots", json::array({json::array({0, 0, 1, 1})})}, Case{"isFavorite", "yes"},
                          Case{"createdAt", "2025-03-01T12:00:00Z"}, Case{"hotkey", json::parse(R"({"keyCode": 1})")},
                          Case{"hotkey", json::parse(R"({"keyCode": 4294967296, "carbonModifiers": 0})")}}) {
        json bad = good;
        bad[c.key] = c.value;
        EXPECT_THROW(customLayoutFromJson(bad), DecodingError) << c.key << " " << c.value.dump();
    }
}

TEST(CustomLayoutJson, DatesInAnotherForm) {
    const DateEncoder encode = [](const Date& d) {
        // Cuts the date to whole seconds, which is why the layout below gets dates 100 and 200
        // instead of the sample's fractions.
        return json("t=" + std::to_string(static_cast<long long>(d.secondsSince2001)));
    };
    const DateDecoder decode = [](const json& v) {
        return Date{static_cast<double>(std::stoll(json_coding::asString(v, "date").substr(2)))};
    };
    auto layout = sample();
    layout.createdAt = Date{100};
    layout.updatedAt = Date{200};
    const json j = customLayoutToJson(layout, encode);
    EXPECT_EQ(j.at("createdAt"), "t=100");
    EXPECT_EQ(customLayoutFromJson(j, decode), layout);
}

TEST(CustomLayoutJson, NonFiniteNumbersCannotBeWritten) {
    auto layout = sample();
    layout.slots[1].size.width = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(customLayoutToJson(layout), EncodingError);
    // Starts again from the sample so that the date is the one value that can cause the second
    // failure.
    layout = sample();
    layout.updatedAt = Date{std::numeric_limits<double>::infinity()};
    EXPECT_THROW(customLayoutToJson(layout), EncodingError);
}

// An empty used means the stored slot cannot be repaired and is refused.
struct StoredSlotCase {
    Rect stored;
    std::optional<Rect> used;
};

TEST(CustomLayoutStoredSlots, AreHeldInsideTheScreenAndAtLeastOnePercent) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // The origin is held between 0 and 0.99, then the size between 0.01 and what is left to the
    // edge. For x 0.5 and width 0.7 the width becomes 1 - 0.5 = 0.5. A negative origin moves to 0
    // without shortening the slot. NaN and infinity are refused, while huge finite numbers are
    // held.
    const StoredSlotCase cases[] = {
        {Rect(0, 0, 0.5, 1), Rect(0, 0, 0.5, 1)},  // what the editor draws stays as it is
        {Rect(0.25, 0.5, 0.75, 0.5), Rect(0.25, 0.5, 0.75, 0.5)},
        {Rect(0.5, 0.5, 0, 0), Rect(0.5, 0.5, 0.01, 0.01)},  // empty: the smallest slot
        {Rect(1.4e303, 0, 0.5, 1), Rect(0.99, 0, 0.01, 1)},  // far off: onto the right edge
        {Rect(-3, -2, 0.5, 0.5), Rect(0, 0, 0.5, 0.5)},
        {Rect(0.5, 0, 0.7, 1e300), Rect(0.5, 0, 0.5, 1)},  // cut at the screen's edges
        {Rect(0.2, 0.2, -0.4, 0.3), Rect(0.2, 0.2, 0.01, 0.3)},
        {Rect(kNaN, 0, 0.5, 1), std::nullopt},
        {Rect(0, 0, kInf, 1), std::nullopt},
        {Rect(0, -kInf, 1, 1), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto used = usableStoredSlot(c.stored);
        // Must stop the test on a mismatch, because the lines below dereference both values.
        ASSERT_EQ(used.has_value(), c.used.has_value()) << describe(c.stored);
        if (!used) continue;
        // Compared with a tolerance because 1 - 0.99 is not exactly 0.01 in floating point.
        EXPECT_NEAR(used->minX(), c.used->minX(), 1e-12) << describe(c.stored);
        EXPECT_NEAR(used->minY(), c.used->minY(), 1e-12) << describe(c.stored);
        EXPECT_NEAR(used->width(), c.used->width(), 1e-12) << describe(c.stored);
        EXPECT_NEAR(used->height(), c.used->height(), 1e-12) << describe(c.stored);
        EXPECT_LE(used->maxX(), 1.0 + 1e-12);
        EXPECT_LE(used->maxY(), 1.0 + 1e-12);
    }
}

TEST(CustomLayoutStoredSlots, ReadingHoldsEverySlot) {
    json j = customLayoutToJson(sample());
    j["slots"] = json::parse(R"([[[1.4e303, 0], [0.5, 1]], [[0, 0], [0, 0]], [[0, 0], [0.5, 1]]])");
    const CustomLayout layout = customLayoutFromJson(j);
    // A slot that needs repair is kept in its place, not dropped, so slot indexes keep their
    // meaning.
    ASSERT_EQ(layout.slots.size(), 3u);
    EXPECT_EQ(layout.slots[0], *usableStoredSlot(Rect(1.4e303, 0, 0.5, 1)));
    EXPECT_NEAR(layout.slots[0].minX(), 0.99, 1e-12);
    EXPECT_NEAR(layout.slots[0].width(), 0.01, 1e-12);
    EXPECT_EQ(layout.slots[1], Rect(0, 0, 0.01, 0.01));
    EXPECT_EQ(layout.slots[2], Rect(0, 0, 0.5, 1));
}

TEST(CustomLayout, EqualityCoversEveryField) {
    auto other = sample();
    EXPECT_EQ(other, sample());
    // A thousandth of a second is enough to differ: dates are compared exactly, without a
    // tolerance.
    other.updatedAt.secondsSince2001 += 0.001;
    EXPECT_NE(other, sample());
    other = sample();
    other.hotkey = KeyCombo{18, 0x1900};
    EXPECT_NE(other, sample());
    other = sample();
    other.slots.pop_back();
    EXPECT_NE(other, sample());
}

TEST(CustomLayoutSlotOrder, ClockwiseFromTheLeft) {
    struct Case {
        const char* label;
        std::vector<Rect> slots;
        std::vector<int> expected;
    };
    // expected lists slot indexes in visiting order. The orders agree with sorting by the angle of
    // each slot's centre around the middle of the screen, clockwise from the left. A centre
    // exactly to the left comes last, so the tall left half follows both right quarters, giving 1,
    // 2, 0. Equal slots keep their index order.
    for (const Case& c : {
             Case{"quarters",
                  {Rect(0, 0, 0.5, 0.5), Rect(0.5, 0, 0.5, 0.5), Rect(0, 0.5, 0.5, 0.5), Rect(0.5, 0.5, 0.5, 0.5)},
                  {0, 1, 3, 2}},
             Case{"tallLeftComesLast",
                  {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 0.5), Rect(0.5, 0.5, 0.5, 0.5)},
                  {1, 2, 0}},
             Case{"threeColumns", {Rect(0, 0, 0.25, 1), Rect(0.25, 0, 0.5, 1), Rect(0.75, 0, 0.25, 1)}, {1, 2, 0}},
             Case{"identicalKeepIndexOrder", {Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), Rect(0, 0, 1, 1)}, {0, 1, 2}},
             Case{"twoSlots", {Rect(0.5, 0, 0.5, 1), Rect(0, 0, 0.5, 1)}, {0, 1}},
             Case{"oneSlot", {Rect(0, 0, 1, 1)}, {0}},
             Case{"none", {}, {}},
         }) {
        CustomLayout layout = sample();
        layout.slots = c.slots;
        EXPECT_EQ(layout.slotOrder(), c.expected) << c.label;
    }
}

}  // namespace
}  // namespace qv
