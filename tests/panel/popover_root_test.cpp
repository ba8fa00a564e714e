/*
 * Drives a popover root on a virtual run loop and checks which rows and bodies stay mounted as
 * sections open and close. A toggle or a posted notification changes the open section first, while
 * outgoing rows and bodies stay mounted until the spring's completion runs on the loop. The tests
 * therefore look once right after a change and again after advancing the clock. Plain table tests
 * cover the height limit and the raw section values.
 */
#include <gtest/gtest.h>

#include "panel/popover_root.h"
#include "platform/notification_center.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::panel {
namespace {

using S = PopoverSection;

class PopoverRootTest : public ::testing::Test {
protected:
    PopoverRootTest()
        : root(PopoverRoot::Services{&loop, &center, [this] { return workspaces; }, [this] { return excluded; }}) {}

    SectionSet mainGroup() const { return rowGroup(std::nullopt); }
    void settle() { loop.advance(1.0); }

    sim::VirtualRunLoop loop;
    NotificationCenter center;
    size_t workspaces = 0;
    size_t excluded = 0;
    // Declared last, so the loop, the center and the counts its callbacks read are built before it
    // and destroyed after it.
    PopoverRoot root;
};

TEST_F(PopoverRootTest, StartsWithSnappingOpenAndTheSevenMainRows) {
    EXPECT_EQ(root.openSection(), S::snapping);
    EXPECT_EQ(root.mountedRows(), mainGroup());
    EXPECT_EQ(root.mountedBodies(), SectionSet{S::snapping});
    EXPECT_EQ(mainGroup().size(), 7u);
    EXPECT_EQ(mainGroup().count(S::settings), 0u);
    EXPECT_FALSE(root.layoutsAllOpen());
    EXPECT_TRUE(root.layoutsCustomOpen());
    const char* titles[] = {"Snapping & Tiling", "Window Actions", "Gestures",      "Layouts",
                            "Workspaces",        "Tab Groups",     "Excluded Apps", "Settings"};
    // The order is checked too, with the settings section last, after the seven main rows.
    for (size_t i = 0; i < 8; ++i) EXPECT_STREQ(allPopoverSections()[i].title, titles[i]);
}

TEST_F(PopoverRootTest, TappingTheOpenRowClosesItAndTappingAgainOpensIt) {
    root.toggleSection(S::snapping);
    EXPECT_EQ(root.openSection(), std::nullopt);
    EXPECT_EQ(root.mountedBodies(), SectionSet{S::snapping});  // collapsing
    settle();
    EXPECT_TRUE(root.mountedBodies().empty());
    EXPECT_EQ(root.mountedRows(), mainGroup());
    root.toggleSection(S::snapping);
    settle();
    EXPECT_EQ(root.openSection(), S::snapping);
    EXPECT_EQ(root.mountedBodies(), SectionSet{S::snapping});
}

TEST_F(PopoverRootTest, AnotherRowSwapsBodiesOnlyAfterTheSpring) {
    root.toggleSection(S::gestures);
    EXPECT_EQ(root.mountedBodies(), (SectionSet{S::snapping, S::gestures}));
    loop.advance(0.1);
    EXPECT_GT(root.bodyProgress(S::gestures, loop.mediaTime()), 0.0);
    EXPECT_LT(root.bodyProgress(S::snapping, loop.mediaTime()), 1.0);
    EXPECT_EQ(root.mountedBodies(), (SectionSet{S::snapping, S::gestures}));
    settle();
    EXPECT_EQ(root.mountedBodies(), SectionSet{S::gestures});
    EXPECT_EQ(root.bodyProgress(S::gestures, loop.mediaTime()), 1.0);
}

TEST_F(PopoverRootTest, TheGearReplacesTheMainRowsAndBringsThemBack) {
    root.toggleSection(S::layouts);
    settle();
    root.toggleSection(S::settings);
    // The seven main rows plus the settings row.
    EXPECT_EQ(root.mountedRows().size(), 8u);  // both groups while the spring runs
    settle();
    EXPECT_EQ(root.openSection(), S::settings);
    EXPECT_EQ(root.mountedRows(), SectionSet{S::settings});
    EXPECT_EQ(root.mountedBodies(), SectionSet{S::settings});

    root.toggleSection(S::settings);
    settle();
    // Closing the settings leaves no section open; the layouts section that was open before them
    // does not come back.
    EXPECT_EQ(root.openSection(), std::nullopt);
    EXPECT_EQ(root.mountedRows(), mainGroup());
    EXPECT_TRUE(root.mountedBodies().empty());
}

TEST_F(PopoverRootTest, TheNotificationOpensSettingsAndLeavesItOpen) {
    root.toggleSection(S::gestures);
    settle();
    center.post(kShowPopoverSettingsNotification);
    settle();
    EXPECT_EQ(root.openSection(), S::settings);
    EXPECT_EQ(root.mountedRows(), SectionSet{S::settings});
    // A second toggle would close the settings; a second post must leave them open.
    center.post(kShowPopoverSettingsNotification);
    settle();
    EXPECT_EQ(root.openSection(), S::settings);
    EXPECT_EQ(root.mountedBodies(), SectionSet{S::settings});
}

TEST_F(PopoverRootTest, ThreeQuickTapsPruneOnlyAtTheLastCompletion) {
    int changes = 0;
    root.onChange = [&] { ++changes; };
    root.toggleSection(S::gestures);
    loop.advance(0.05);
    root.toggleSection(S::layouts);
    loop.advance(0.05);
    root.toggleSection(S::tabGroups);
    EXPECT_EQ(root.revealGeneration(), 3);
    EXPECT_EQ(root.mountedBodies(), (SectionSet{S::snapping, S::gestures, S::layouts, S::tabGroups}));
    // The first two completions fall due first and change nothing.
    loop.advance(envelopeSettleTime(themeSpring) - 0.05);
    EXPECT_EQ(root.mountedBodies().size(), 4u);
    EXPECT_EQ(changes, 3);
    settle();
    EXPECT_EQ(root.mountedBodies(), SectionSet{S::tabGroups});
    EXPECT_EQ(changes, 4);
}

TEST_F(PopoverRootTest, ValueTextsFollowTheCounts) {
    // A count of zero gives no text rather than "0". The counts are read at each call, so changing
    // them below needs no notice to the root.
    EXPECT_EQ(root.sectionValueText(S::workspaces), std::nullopt);
    EXPECT_EQ(root.sectionValueText(S::excludedApps), std::nullopt);
    workspaces = 3;
    excluded = 12;
    EXPECT_EQ(root.sectionValueText(S::workspaces), "3");
    EXPECT_EQ(root.sectionValueText(S::excludedApps), "12");
    EXPECT_EQ(root.sectionValueText(S::gestures), std::nullopt);
}

// The chamber leaves the rest of the panel (389 pt around an ordinary section's, 160 around the settings')
// on the screen: at least 240 where that fits, else what the screen leaves (1200 pixels at twice the scale,
// 1080 at twice), down to 120 on a screen too short even for that.
TEST(ChamberHeight, Table) {
    struct Case {
        std::optional<double> visible;
        double ordinary;
        double settings;
    };
    // At 1000 the results are 1000 - 389 = 611 and 1000 - 160 = 840. At 1200 the settings would
    // get 1040 but stop at 880. At 450 an ordinary section would get 61 and is raised to 120.
    // Without a visible height the results match those for 900: 511 and 740.
    const Case cases[] = {{1000, 611, 840}, {1200, 811, 880}, {629, 240, 469},         {600, 211, 440},
                          {540, 151, 380},  {450, 120, 290},  {std::nullopt, 511, 740}};
    for (const Case& c : cases) {
        EXPECT_EQ(chamberMaxHeight(S::gestures, c.visible), c.ordinary);
        EXPECT_EQ(chamberMaxHeight(S::settings, c.visible), c.settings);
    }
}

TEST(PopoverSections, RawValuesRoundTrip) {
    for (const auto& info : allPopoverSections()) EXPECT_EQ(popoverSectionFromRawValue(info.rawValue), info.section);
    // An unknown raw value gives no section rather than a default one.
    EXPECT_EQ(popoverSectionFromRawValue("general"), std::nullopt);
}

}  // namespace
}  // namespace qv::panel
