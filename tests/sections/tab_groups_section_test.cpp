// The tab groups section against the program's tab-group manager with live groups on the simulated
// desktop: the tabbing switch disbands them, the bar settings lay them out again, and the option rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "foundation/program_wide.h"
#include "sections/tab_groups_section.h"
#include "sections_harness.h"
#include "test_paths.h"
#include "settings/app_settings.h"
#include "tabgroups/tab_group_manager.h"

namespace qv::test {
namespace {

using panel::PopoverSection;

// Drives the tab groups section through its rows and reads the outcome from three places: the
// settings, a real group manager with one live group, and the simulated windows. Set-up hands the
// manager to the section's services before opening the section, so presses on the rows reach that
// manager. Each test starts with two tabs grouped and works on its own fixture, and the bar test
// also counts the manager's change callbacks through the shared list.
class TabGroupsSectionTest : public ::testing::Test {
protected:
    // Declared before the manager, which is built on this harness's desktop and loop: members are
    // destroyed in reverse order, so the harness outlives it.
    SectionsHarness h;
    std::unique_ptr<TabGroupManager> manager;
    // One entry for each callback, repeats included, so its size counts how often a group was laid
    // out, not how many groups there are.
    std::vector<std::string> changed;
    TabGroupRef group;

    void SetUp() override {
        manager = std::make_unique<TabGroupManager>(TabGroupManager::Services{h.desktop.accessibility(),
                                                                              h.desktop.windowServer(),
                                                                              h.desktop.screens(),
                                                                              h.desktop.workspace(),
                                                                              h.loop,
                                                                              h.desktop.workspaceNotifications(),
                                                                              {}});
        // Creating the group below must add no entry, since the bar test expects a size of exactly
        // 1 after its first press.
        manager->onGroupChanged = [this](const TabGroupRef& g) { changed.push_back(g->id().uuidString()); };
        // The section gets a bare pointer while the fixture keeps ownership; TearDown therefore
        // drops the body before the manager.
        h.sections->services().tabGroups = manager.get();
        sim::AppSpec app;
        app.bundleIdentifier = "com.example.editor";
        app.name = "Editor";
        for (const char* title : {"One", "Two"}) {
            sim::WindowSpec w;
            w.title = title;
            w.frame = Rect(100, 100, 800, 600);
            app.windows.push_back(w);
        }
        const int32_t pid = h.desktop.addApp(app);
        h.loop.runUntilIdle();
        std::vector<TabMemberRef> members;
        for (uint32_t n : h.desktop.windowsOf(pid)) {
            const auto w = h.desktop.window(n);
            // The identifier pairs the process with the window number, and the bar test uses that
            // number to find each member's simulated window again.
            members.push_back(std::make_shared<TabMember>(WindowIdentifier{w->pid, w->number}, w->element,
                                                          w->bundleIdentifier, w->title));
        }
        // The outer height is the windows' 600 plus 28 for the bar on top, so the content keeps
        // the height the windows already have.
        group = manager->createTabGroup(members, 0, 1, TabBarPosition::top, Rect(100, 100, 800, 628), 28);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use the
        // group without checking it.
        ASSERT_TRUE(group);
        h.loop.advance(1);
        h.open(PopoverSection::tabGroups);
    }
    void TearDown() override {
        h.body.reset();
        manager.reset();
    }
};

TEST_F(TabGroupsSectionTest, SwitchingTabbingOffDisbandsTheLiveGroups) {
    // Without this check the later count of 0 would also pass if no group had ever existed.
    ASSERT_EQ(manager->groupCount(), 1u);
    h.press({"Enable Tab Groups"});
    EXPECT_FALSE(h.settings().tabbingEnabled());
    EXPECT_EQ(manager->groupCount(), 0u);
    h.settle();
    EXPECT_FALSE(h.has({"Auto-Tab on Overlap"})) << "the options hide with tabbing";
    h.press({"Enable Tab Groups"});
    EXPECT_TRUE(h.settings().tabbingEnabled());
    EXPECT_EQ(manager->groupCount(), 0u) << "switching on creates no group";
}

TEST_F(TabGroupsSectionTest, TheManagersSwitchIsTheOneOperation) {
    // Tabbing is already on, so switching it on again must leave the live group alone. The call
    // with false then does both things the row's press does: it stores the setting and disbands.
    manager->setTabbingEnabled(h.settings(), true);
    EXPECT_EQ(manager->groupCount(), 1u);
    manager->setTabbingEnabled(h.settings(), false);
    EXPECT_EQ(manager->groupCount(), 0u);
    EXPECT_FALSE(h.settings().tabbingEnabled());
}

TEST_F(TabGroupsSectionTest, TheBarSettingsLayEveryGroupOutAgain) {
    // Copied before the press, because the group object is changed in place and would otherwise be
    // compared with itself.
    const Rect outer = group->frame();
    // The first name picks the row and the second the choice in its menu.
    h.press({"Bar Position", "Left"});
    EXPECT_EQ(h.settings().tabBarPosition(), TabBarPosition::left);
    EXPECT_EQ(group->barPosition(), TabBarPosition::left);
    EXPECT_EQ(group->frame(), outer) << "the outer frame stays";
    EXPECT_EQ(changed.size(), 1u);
    const Rect content = group->contentFrame();
    // Both tabs' windows must really have moved to the new content area, not just the one in
    // front.
    for (const auto& m : group->members()) EXPECT_EQ(h.desktop.window(m->id().windowID)->frame, content);

    // 33.2 lies between the grid values 32 and 34 and lands on the nearer one, 34, in the settings
    // and in the group alike.
    h.setNumber({"Bar Thickness"}, 33.2);  // snapped to the 2 pt grid
    EXPECT_EQ(h.settings().tabBarThickness(), 34);
    EXPECT_EQ(group->barThickness(), 34);
    EXPECT_EQ(changed.size(), 2u);
    // The same value again still lays the groups out.
    h.press({"Bar Position", "Left"});
    // The position is already left, so skipping unchanged values would leave the count at 2.
    EXPECT_EQ(changed.size(), 3u);
    EXPECT_EQ(h.value({"Bar Position"}), "Left");
}

TEST_F(TabGroupsSectionTest, ExcludedActionsAreToggledAndCounted) {
    // The one action excluded before any press is almostMaximize, as the stored list below shows.
    EXPECT_EQ(h.value({"Actions That Don't Auto-Tab"}), "1 action");
    h.press({"Actions That Don't Auto-Tab"});
    h.settle();
    EXPECT_EQ(h.value({"Window Actions"}), "1 action");
    h.press({"Center Window"});
    // The comparison is order-sensitive: the earlier exclusion stays in front of the new one.
    EXPECT_EQ(h.settings().excludedTabActions(), (std::vector<std::string>{"almostMaximize", "centerWindow"}));
    EXPECT_EQ(h.value({"Window Actions"}), "2 actions");
    EXPECT_EQ(h.value({"Actions That Don't Auto-Tab"}), "2 actions");
    // Tiling groups start closed; the nudges are not listed at all.
    EXPECT_FALSE(h.has({"Tile Left Half"}));
    h.press({"Halves & Quarters"});
    h.settle();
    h.press({"Tile Left Half"});
    EXPECT_TRUE(h.settings().isTabActionExcluded(ShortcutAction::tileLeft));
    EXPECT_FALSE(h.has({"Nudge"}));
    // The tile prefix does not decide what can be excluded: tileMaximizeWidth can be, tileMoveLeft
    // cannot.
    EXPECT_TRUE(sections::isTabExcludable(ShortcutAction::tileMaximizeWidth));
    EXPECT_FALSE(sections::isTabExcludable(ShortcutAction::tileMoveLeft));
    EXPECT_FALSE(sections::isTabExcludable(ShortcutAction::makeLarger));
}

// The excluded actions' group headers are drawn upper-cased by the interface language's rules (German
// umlauts, Turkish dotted i), and the caption above them is in that language too.
TEST_F(TabGroupsSectionTest, ExcludedActionsSpeakTheInterfaceLanguage) {
    h.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
    // A named local, so the installation lasts to the end of the test; a temporary would be gone
    // before the first language is set.
    ProgramWide<LocalizationManager>::Installation installed(*h.localization);  // as the program's panel asks it
    struct Case {
        AppLanguage language;
        const char* row;
        std::vector<std::string> headers;
        const char* captionStart;
    };
    // Turkish upper-cases i to a dotted İ, as in EYLEMLERİ, where language-neutral rules would
    // give a plain I.
    const Case cases[] = {
        {AppLanguage::de,
         "Aktionen ohne Gruppierung",
         {"HÄLFTEN & VIERTEL", "FENSTERAKTIONEN"},
         "Ausgenommene Aktionen"},
        {AppLanguage::tr,
         "Otomatik sekme yapmayan eylemler",
         {"YARIMLAR VE ÇEYREKLER", "PENCERE EYLEMLERİ", "ÜÇTE BİRLER"},
         "Hariç tutulan eylemler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.language));
        h.localization->setLanguage(c.language);
        h.open(PopoverSection::tabGroups);
        ASSERT_TRUE(h.press({c.row}));
        h.settle();
        std::vector<std::string> drawn;
        // The headers are looked for in the draw commands because the upper-casing is a matter of
        // what is painted.
        for (const DrawCommand& d : h.frame())
            if (d.kind == DrawCommand::Kind::text) drawn.push_back(d.text);
        for (const std::string& header : c.headers)
            EXPECT_NE(std::find(drawn.begin(), drawn.end(), header), drawn.end()) << header;
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const std::string& t) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            return t.rfind(c.captionStart, 0) == 0;
        })) << c.captionStart;
        // Guards against the English caption being drawn beside or instead of the translated one.
        EXPECT_TRUE(std::none_of(drawn.begin(), drawn.end(),
                                 [](const std::string& t) { return t.find("Excluded actions") != std::string::npos; }));
    }
}

TEST_F(TabGroupsSectionTest, TheTabShortcutsAndTheMenus) {
    EXPECT_EQ(h.value({"Tab Shortcuts"}), "14 shortcuts");
    EXPECT_TRUE(h.has({"Group Overlapping Windows"}));
    h.press({"Tab Shortcuts"});
    h.settle();
    EXPECT_TRUE(h.has({"Next Tab"}));
    // The numbered rows sit in an inner group that starts closed, so they appear only after the
    // next press.
    EXPECT_FALSE(h.has({"Go to Tab 1"}));
    h.press({"Go to Tab"});
    h.settle();
    EXPECT_TRUE(h.has({"Go to Tab 9"}));
    h.press({"Yellow Button", "Minimize & Disband"});
    h.press({"After Disband", "Restore Positions"});
    EXPECT_EQ(h.settings().tabYellowButtonBehavior(), TabYellowButtonBehavior::minimizeAndDisband);
    EXPECT_EQ(h.settings().tabDisbandPlacement(), TabDisbandPlacement::restoreOriginal);
    h.press({"Tile When Grouping"});
    EXPECT_FALSE(h.settings().tileOnManualGroup());
}

// The row of the button that minimizes a window names it as the platform does: by its colour where every
// window has the same coloured buttons, by what it does where each window manager draws its own.
TEST_F(TabGroupsSectionTest, TheMinimizeButtonsRowNamesTheButtonAsThePlatformDoes) {
    using Name = WindowServer::MinimizeButtonName;
    h.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
    // Crosses both button names with both languages; otherRow is what the row would be called
    // under the other name and must be absent.
    const struct {
        Name name;
        AppLanguage language;
        const char* row;
        const char* otherRow;
        const char* choice;
    } cases[] = {
        {Name::yellowButton, AppLanguage::en, "Yellow Button", "Minimize Button", "Restore Together"},
        {Name::minimizeButton, AppLanguage::en, "Minimize Button", "Yellow Button", "Restore Together"},
        {Name::yellowButton, AppLanguage::de, "Gelbe Taste", "Minimieren-Taste", "Gemeinsam wiederherstellen"},
        {Name::minimizeButton, AppLanguage::de, "Minimieren-Taste", "Gelbe Taste", "Gemeinsam wiederherstellen"},
    };
    for (const auto& c : cases) {
        h.localization->setLanguage(c.language);
        h.sections->services().minimizeButtonName = c.name;
        // Starts each pass from a value other than the expected one. Otherwise the second case
        // would inherit keepGroupRestoreTogether from the first and pass even if its press did
        // nothing.
        h.settings().setTabYellowButtonBehavior(TabYellowButtonBehavior::minimizeAndDisband);
        h.open(PopoverSection::tabGroups);
        EXPECT_FALSE(h.has({c.otherRow})) << c.row;
        ASSERT_TRUE(h.press({c.row, c.choice})) << c.row;
        EXPECT_EQ(h.settings().tabYellowButtonBehavior(), TabYellowButtonBehavior::keepGroupRestoreTogether) << c.row;
        // Finding the row by name does not prove that the name is visible, so the painted text is
        // checked separately.
        bool painted = false;
        for (const DrawCommand& d : h.frame())
            if (d.kind == DrawCommand::Kind::text && d.text == c.row) painted = true;
        EXPECT_TRUE(painted) << c.row << " on the screen";
    }
}

}  // namespace
}  // namespace qv::test
