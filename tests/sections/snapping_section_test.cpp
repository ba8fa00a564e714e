// The snapping and tiling section and the modifier chips of its trigger row.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sections/snapping_section.h"
#include "sections/trigger_rows.h"
#include "platform/environment.h"
#include "platform/key_convention.h"
#include "sections_harness.h"
#include "settings/app_settings.h"

namespace qv::test {
namespace {

using panel::PopoverSection;
using K = ModifierKey;

class SnappingSectionTest : public ::testing::Test {
protected:
    SectionsHarness h;
    void SetUp() override { h.open(PopoverSection::snapping); }
};

TEST_F(SnappingSectionTest, ChipsNeverLeaveATriggerEmptyOrEqualToTheOther) {
    struct Case {
        const char* what;
        std::set<K> move, gesture;
        K press;
        std::set<K> after;
        double opacity;   // of the pressed chip before the press
        const char* why;  // what a screen reader is told of the pressed chip before the press
    };
    const std::string conflict = "Same combo would conflict with the other trigger";
    const std::string last = "At least one modifier must be selected";
    const Case cases[] = {
        {"the last key stays", {K::option}, {K::control}, K::option, {K::option}, 1.0, last.c_str()},
        {"an addition that equals the gesture trigger",
         {K::option},
         {K::control, K::option},
         K::control,
         {K::option},
         0.4,
         conflict.c_str()},
        {"an addition", {K::option}, {K::control, K::option}, K::command, {K::option, K::command}, 1.0, ""},
        {"a removal that equals the gesture trigger",
         {K::control, K::option},
         {K::option},
         K::control,
         {K::control, K::option},
         1.0,
         conflict.c_str()},
        {"a removal", {K::control, K::option}, {K::command}, K::control, {K::option}, 1.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.settings().setLayoutPickerModifierKeys(c.gesture);
        h.settings().setSelectedModifierKeys(c.move);
        const auto chips = sections::triggerChips(h.settings(), sections::TriggerTarget::moveResize);
        const auto pressed =
            std::find_if(chips.begin(), chips.end(), [&c](const ModifierChip& chip) { return chip.key == c.press; });
        ASSERT_NE(pressed, chips.end());
        EXPECT_DOUBLE_EQ(pressed->opacity(), c.opacity);
        const int before = h.world.settingsChanged;
        const char* names[] = {"Shift", "Function", "Control", "Option", "Command"};
        const auto chip = h.find({"Trigger", names[static_cast<int>(c.press)]});
        ASSERT_TRUE(chip && chip->press);
        // Told as drawn: a faded chip is not enabled, and says why as its tooltip does; a chip drawn as taking a
        // press that it refuses tells a screen reader why, and the pointer no tooltip.
        const bool faded = c.opacity < 1.0;
        EXPECT_EQ(chip->enabled, !faded);
        EXPECT_EQ(chip->help, faded ? conflict : "");
        EXPECT_EQ(accessibleDescription(*chip), c.why);
        chip->press();  // a click lands on it whatever it is told
        EXPECT_EQ(h.settings().selectedModifierKeys(), c.after);
        EXPECT_EQ(h.world.settingsChanged - before, c.after == c.move ? 0 : 1);
    }
    EXPECT_EQ(h.value({"Trigger"}), "⌥");
    EXPECT_EQ(sections::modifierSummary({K::command, K::control, K::fn}), "fn⌃⌘");
}

TEST_F(SnappingSectionTest, SwitchingTilingOffTakesAdaptiveTilingWithIt) {
    ASSERT_TRUE(h.settings().adaptiveTilingEnabled());
    EXPECT_TRUE(h.has({"Adaptive Tiling"}));
    h.press({"Tile by Dragging"});
    h.settle();
    EXPECT_FALSE(h.settings().windowTilingEnabled());
    EXPECT_FALSE(h.settings().adaptiveTilingEnabled());
    EXPECT_FALSE(h.has({"Adaptive Tiling"}));
    h.press({"Tile by Dragging"});
    h.settle();
    EXPECT_EQ(h.find({"Adaptive Tiling"})->checked, false);
    // Switched on while adaptive tiling is already on (an import), it stays on.
    h.settings().setWindowTilingEnabled(false);
    h.settings().setAdaptiveTilingEnabled(true);
    sections::setTileByDragging(h.settings(), true);
    EXPECT_TRUE(h.settings().adaptiveTilingEnabled());
}

TEST_F(SnappingSectionTest, TheGapsRowAndItsSliders) {
    EXPECT_FALSE(h.find({"Gaps"})->value) << "no summary while gaps are off";
    h.press({"Gaps"});
    EXPECT_TRUE(h.settings().windowGapsEnabled());
    EXPECT_EQ(h.value({"Gaps"}), "inner 8 pt, outer 8 pt");
    h.settle();
    EXPECT_FALSE(h.has({"Inner Gap"})) << "closed until the row is opened";
    h.find({"Gaps"})->pressAt(Point{20, 10});
    h.settle();
    ASSERT_TRUE(h.has({"Inner Gap"}));
    h.setNumber({"Inner Gap"}, 12.3);
    h.setNumber({"Outer Gap"}, -3);
    EXPECT_EQ(h.settings().innerGap(), 12);
    EXPECT_EQ(h.settings().outerGap(), 0);
    EXPECT_EQ(h.value({"Gaps"}), "inner 12 pt, outer 0 pt");
    EXPECT_EQ(h.value({"Inner Gap"}), "12pt");
    // Gaps off hide the sliders, and bring them back open.
    h.press({"Gaps"});
    h.settle();
    EXPECT_FALSE(h.has({"Inner Gap"}));
    h.press({"Gaps"});
    h.settle();
    EXPECT_TRUE(h.has({"Inner Gap"}));
    EXPECT_EQ(sections::gapSummary(7.5, 0), "7·0pt");
}

TEST_F(SnappingSectionTest, TheGapsDisclosureIsAControlOfItsOwnWhileGapsAreOn) {
    EXPECT_FALSE(h.has({"Gaps", "Details"})) << "no disclosure while gaps are off";
    h.press({"Gaps"});
    h.settle();
    const auto details = h.find({"Gaps", "Details"});
    ASSERT_TRUE(details);
    EXPECT_EQ(details->role, "button");
    EXPECT_EQ(details->checked, false);
    // Assistive technology opens the group through it, and the gap sliders become reachable.
    h.press({"Gaps", "Details"});
    h.settle();
    EXPECT_EQ(h.find({"Gaps", "Details"})->checked, true);
    EXPECT_TRUE(h.has({"Inner Gap"}));
    EXPECT_TRUE(h.settings().windowGapsEnabled()) << "the disclosure does not switch gaps";
    h.press({"Gaps", "Details"});
    h.settle();
    EXPECT_FALSE(h.has({"Inner Gap"}));
}

TEST_F(SnappingSectionTest, TheSwitchesWriteTheirOptions) {
    h.press({"Snap to Screen Edges"});
    h.press({"Snap to Other Windows"});
    h.press({"Resize Coupling"});
    h.press({"Tile Size Cycling"});
    EXPECT_FALSE(h.settings().snapToEdgesEnabled());
    EXPECT_FALSE(h.settings().smartWindowSnapEnabled());
    EXPECT_FALSE(h.settings().nativeResizeCouplingEnabled());
    EXPECT_FALSE(h.settings().tileSizeCyclingEnabled());
}

// A desktop whose input carries no Function key (as X does): keys written in words.
class WordsWithoutFunction final : public KeyConvention {
public:
    std::string combinationText(uint64_t, uint16_t, std::string_view) const override { return ""; }
    std::string modifiersText(uint64_t) const override { return ""; }
    std::string modifierName(uint64_t m) const override {
        return m == eventflags::kShift     ? "Shift"
               : m == eventflags::kControl ? "Ctrl"
               : m == eventflags::kOption  ? "Alt"
                                           : "Meta";
    }
    bool writesSymbols() const override { return false; }
    uint64_t carriedModifiers() const override {
        return eventflags::kShift | eventflags::kControl | eventflags::kOption | eventflags::kCommand;
    }
};

// The trigger row draws a chip for each switch it lists, where it lists it, and no other: on a desktop without
// the Function key as on one with it.
TEST(TriggerRowTest, DrawsAChipForEachSwitchItListsWhereItListsIt) {
    const WordsWithoutFunction words;
    const struct {
        const char* desktop;
        const KeyConvention* keys;
        size_t chips;
    } cases[] = {{"simulated", &symbolKeyConvention(), 5}, {"without a Function key", &words, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        SectionsHarness h;
        const PlatformServices saved = platform();
        PlatformServices services = saved;
        services.keyConvention = c.keys;
        installPlatform(services);
        {
            h.open(PopoverSection::snapping);
            const auto all = h.elements();
            const auto row = std::find_if(all.begin(), all.end(), [](const auto& e) { return e.name == "Trigger"; });
            ASSERT_NE(row, all.end());
            const int rowIndex = static_cast<int>(row - all.begin());
            std::vector<Rect> listed, drawn;
            for (const auto& e : all)
                if (e.role == "switch" && e.parent == rowIndex) listed.push_back(e.frame);
            // A chip is a filled rounded box inside the row, its face on it.
            for (const DrawCommand& d : h.frame())
                if (d.kind == DrawCommand::Kind::fillRoundedRect && d.radius == 6 && row->frame.contains(d.rect))
                    drawn.push_back(d.rect);
            EXPECT_EQ(listed.size(), c.chips);
            EXPECT_EQ(drawn, listed);
        }
        installPlatform(saved);
    }
}

}  // namespace
}  // namespace qv::test
