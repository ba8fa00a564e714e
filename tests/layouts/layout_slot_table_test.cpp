// The frames every built-in layout writes, to the bit: on a 1440 × 900 screen and on a portrait
// 1080 × 1920 screen (each with a 25 pt menu bar), without gaps and with an inner gap of 10 and an outer
// gap of 20. The expected frames are in data/layout_slot_frames.json, numbers written so that they read
// back as the same doubles; spot values are checked by hand below.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "layout_test_support.h"
#include "test_paths.h"

namespace qv {
namespace {

using nlohmann::json;
using testing::LayoutWorld;

struct Configuration {
    const char* name;
    bool portrait;
    bool gaps;
};
constexpr Configuration kConfigurations[] = {{"landscape", false, false},
                                             {"landscapeGaps", false, true},
                                             {"portrait", true, false},
                                             {"portraitGaps", true, true}};

// The frames applying `layout` writes with nine windows on the screen (every slot filled).
std::vector<Rect> writtenFrames(WindowLayout layout, const Configuration& c) {
    LayoutWorld w;
    if (c.portrait) w.portrait();
    w.loop.runUntilIdle();
    if (c.gaps) w.settings.gaps = {true, 10, 20};
    std::vector<Rect> frames;
    for (int i = 0; i < 9; ++i) frames.push_back(Rect(30.0 * i, 40 + 20.0 * i, 300, 200));
    w.addApp("Nine", frames);
    w.apply(layout);
    const auto& state = w.layouts().lastLayoutState();
    return state ? state->slotFrames : std::vector<Rect>{};
}

json load() {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/layouts/data/layout_slot_frames.json");
    return json::parse(in);
}

TEST(LayoutSlotTable, EveryBuiltInLayoutWritesItsFramesToTheBit) {
    const json table = load();
    for (const Configuration& c : kConfigurations) {
        for (const WindowLayout layout : allWindowLayouts()) {
            SCOPED_TRACE(std::string(c.name) + " " + rawValue(layout));
            const json& expected = table.at(c.name).at(rawValue(layout));
            const std::vector<Rect> actual = writtenFrames(layout, c);
            ASSERT_EQ(actual.size(), expected.size());
            for (size_t i = 0; i < actual.size(); ++i) {
                const json& e = expected[i];
                EXPECT_EQ(actual[i],
                          Rect(e[0].get<double>(), e[1].get<double>(), e[2].get<double>(), e[3].get<double>()))
                    << "slot " << i << ": " << describe(actual[i]);
            }
        }
    }
}

// Values worked out by hand from the slot fractions.
TEST(LayoutSlotTable, SpotValues) {
    const json table = load();
    const auto at = [&](const char* config, const char* layout, size_t slot) {
        const json& e = table.at(config).at(layout).at(slot);
        return Rect(e[0].get<double>(), e[1].get<double>(), e[2].get<double>(), e[3].get<double>());
    };
    EXPECT_EQ(at("landscape", "threeRowsTopWide", 0), Rect(0, 25, 1440, 437.5));
    EXPECT_EQ(at("landscape", "threeRowsTopWide", 2), Rect(720, 462.5, 720, 437.5));
    EXPECT_EQ(at("landscapeGaps", "twoHorizontal", 1), Rect(725, 45, 695, 835));
    EXPECT_EQ(at("landscapeGaps", "threeColumns", 1), Rect(485, 45, 470, 835));
    EXPECT_EQ(at("portrait", "fiveColumns", 1), Rect(0, 404, 1080, 379));     // turned into rows
    EXPECT_EQ(at("portrait", "twoHorizontal", 1), Rect(540, 25, 540, 1895));  // wide enough as columns
    // 0.6000000000000001 of the height, not 0.6.
    EXPECT_EQ(at("portrait", "fiveColumns", 3).origin.y, 25 + 0.6000000000000001 * 1895);
    EXPECT_NE(at("portrait", "fiveColumns", 3).origin.y, 25 + 0.6 * 1895);
}

}  // namespace
}  // namespace qv
