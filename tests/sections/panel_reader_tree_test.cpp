// The settings panel's tree as a screen reader walks it: over every section, open and closed, no control
// lies inside another (a reader would speak the outer one's states before each inner one, and its review
// would never reach the inner ones); a section's row and its body stand side by side in a group of the
// section's title, open or closed. And what it says of values a sighted user reads at a glance: counts
// with their nouns, the gaps' summary in words, a chip that cannot be chosen with its reason.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "panel/popover_panel_controller.h"
#include "platform/keyboard_layout.h"
#include "sections/snapping_section.h"
#include "sections_harness.h"
#include "settings/localization.h"
#include "test_paths.h"

namespace qv::test {
namespace {

using panel::PopoverPanelController;
using panel::PopoverSection;

bool isControl(const AccessibleNode& n) {
    for (const char* role : {"button", "switch", "checkBox", "slider", "popUpButton", "textField", "tab"})
        if (n.role == role) return true;
    return false;
}

// "outer > inner" for each control found inside another control (a menu's items are what their control
// opens, and stay its own).
std::vector<std::string> controlsInsideControls(const std::vector<AccessibleNode>& nodes) {
    std::vector<std::string> out;
    for (const AccessibleNode& n : nodes) {
        if (n.role == "menu" || n.role == "menuItem") continue;
        for (int up = n.parent; up >= 0; up = nodes[static_cast<size_t>(up)].parent)
            if (isControl(nodes[static_cast<size_t>(up)])) {
                out.push_back(nodes[static_cast<size_t>(up)].name + " > " + n.name);
                break;
            }
    }
    return out;
}

const AccessibleNode* named(const std::vector<AccessibleNode>& nodes, const std::string& name,
                            const std::string& role) {
    for (const AccessibleNode& n : nodes)
        if (n.name == name && n.role == role) return &n;
    return nullptr;
}

class PanelReaderTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
        panel::PanelView::Services v;
        v.runLoop = &h.loop;
        v.notifications = &h.desktop.notifications();
        v.screens = &h.desktop.screens();
        v.localize = h.localization->lookup();
        v.makeSectionBody = [this](PopoverSection section) { return h.sections->makeBody(section); };
        auto made = std::make_unique<panel::PanelView>(std::move(v));
        view = made.get();
        controller = std::make_unique<PopoverPanelController>(
            PopoverPanelController::Services{&panels, &h.loop, &h.desktop.screens(), &appearance, "Settings"},
            std::move(made));
        controller->showPanel(Rect(700, 878, 22, 22), AppearanceName::system);
        settle();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            h.loop.advance(0.5);
            h.loop.runUntilIdle();
        }
    }
    void open(std::optional<PopoverSection> section) {
        view->root().setOpenSection(section);
        settle();
    }
    std::vector<AccessibleNode> tree() const { return view->accessibleElements(); }
    // Opens what each control of the open section discloses (each "Details", each group of rows), once
    // each: opening one group of an accordion closes the one before.
    void discloseAll() {
        std::set<std::string> pressed;
        for (bool opened = true; opened;) {
            opened = false;
            for (const AccessibleNode& e : view->elements())
                if (e.role == "button" && e.checked == false && e.press && e.parent >= 0 &&
                    pressed.insert(e.context + "/" + e.name).second) {
                    e.press();
                    settle();
                    opened = true;
                    break;
                }
        }
    }

    SectionsHarness h;
    sim::SimPanelFactory panels{1, &h.desktop.screens()};
    sim::SimAppearance appearance{nullptr};
    panel::PanelView* view = nullptr;
    std::unique_ptr<PopoverPanelController> controller;
};

TEST_F(PanelReaderTreeTest, NoControlLiesInsideAnotherInAnySectionOpenOrClosed) {
    h.settings().setWindowGapsEnabled(true);
    for (const auto& info : panel::allPopoverSections()) {
        SCOPED_TRACE(info.rawValue);
        open(std::nullopt);
        if (info.section == PopoverSection::settings) open(info.section);
        const std::string title = h.localization->localizedString(info.title, info.title);
        for (bool opened : {false, true}) {
            SCOPED_TRACE(opened ? "open" : "closed");
            open(opened ? std::optional(info.section) : std::nullopt);
            if (opened && info.section == PopoverSection::layouts) view->root().setLayoutsAllOpen(true);
            if (opened) discloseAll();
            const std::vector<AccessibleNode> nodes = tree();
            EXPECT_EQ(controlsInsideControls(nodes), std::vector<std::string>{});
            const AccessibleNode* row = named(nodes, title, "button");
            if (!opened && info.section == PopoverSection::settings) continue;  // its row shows only while open
            ASSERT_TRUE(row) << title;
            ASSERT_GE(row->parent, 0) << "the row stands alone";
            const AccessibleNode& group = nodes[static_cast<size_t>(row->parent)];
            EXPECT_EQ(group.role, "filler") << "a reader would say the name twice";
            EXPECT_EQ(group.name, title);
            EXPECT_EQ(group.parent, -1);
            if (!opened) continue;
            // The body lies beside the row, inside the group.
            size_t inGroup = 0;
            for (const AccessibleNode& n : nodes)
                if (&n != row && n.parent == row->parent) ++inGroup;
            EXPECT_GT(inGroup, 0u) << "nothing of the body beside the row";
            EXPECT_TRUE(group.frame.contains(Point{row->frame.midX(), row->frame.midY()}));
        }
    }
}

// A control that holds a part of its own (the "Gaps" switch and its "Details") stands with it in a group of
// its name; a menu it opens stays its own.
TEST_F(PanelReaderTreeTest, AControlWithAPartOfItsOwnStandsBesideItInAGroupOfItsName) {
    h.settings().setWindowGapsEnabled(true);
    open(PopoverSection::snapping);
    const std::vector<AccessibleNode> nodes = tree();
    const AccessibleNode* gaps = named(nodes, "Gaps", "switch");
    const AccessibleNode* details = named(nodes, "Details", "button");
    ASSERT_TRUE(gaps && details);
    EXPECT_EQ(gaps->parent, details->parent);
    const AccessibleNode& group = nodes[static_cast<size_t>(gaps->parent)];
    EXPECT_EQ(group.role, "filler") << "a reader would say the name twice";
    EXPECT_EQ(group.name, "Gaps");
    EXPECT_EQ(group.key, gaps->key + "/group") << "a key of its own, beside the switch's";
}

// A reader's review reads a line by its texts and controls: the Trigger line's title is a text of it, before
// its chips on the same line, in the group the focus enters the chips through.
TEST_F(PanelReaderTreeTest, TheTriggerLineReadsItsTitleBeforeItsChips) {
    for (const PopoverSection section : {PopoverSection::snapping, PopoverSection::gestures}) {
        open(section);
        const std::vector<AccessibleNode> nodes = tree();
        const AccessibleNode* line = named(nodes, "Trigger", "group");
        ASSERT_TRUE(line);
        const auto index = static_cast<int>(line - nodes.data());
        const AccessibleNode* title = nullptr;
        std::vector<const AccessibleNode*> chips;
        for (const AccessibleNode& n : nodes) {
            if (n.parent != index) continue;
            if (n.role == "text" && n.name == "Trigger") title = &n;
            if (n.role == "switch") chips.push_back(&n);
        }
        ASSERT_TRUE(title) << "the line's title is no text of it";
        ASSERT_FALSE(chips.empty());
        EXPECT_GT(title->frame.width(), 0);
        EXPECT_LE(title->frame.maxX(), chips.front()->frame.minX()) << "the title lies before the chips";
        EXPECT_TRUE(title->frame.contains(Point{title->frame.midX(), chips.front()->frame.midY()}))
            << "on the chips' line";
    }
}

TEST_F(PanelReaderTreeTest, CountsAndSummariesAreSaidWithTheirNounsWhileTheScreenKeepsItsText) {
    h.settings().setWindowGapsEnabled(true);
    struct Case {
        PopoverSection section;
        std::string name, role, spoken;
    };
    const std::vector<Case> cases = {
        {PopoverSection::snapping, "Gaps", "switch", "inner 8 pt, outer 8 pt"},
        {PopoverSection::shortcuts, "Size & Position", "button", "7 shortcuts"},
        {PopoverSection::layouts, "All Layouts", "button", "23 layouts"},
        {PopoverSection::layouts, "Favorites", "button", "9 of 9 favorites"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.section);
        const std::vector<AccessibleNode> nodes = tree();
        const AccessibleNode* said = named(nodes, c.name, c.role);
        ASSERT_TRUE(said);
        EXPECT_EQ(said->value, c.spoken);
    }
    // The screen shows the summary as it was.
    open(PopoverSection::snapping);
    EXPECT_EQ(sections::gapSummary(8, 8), "8·8pt");

    h.localization->setLanguage(AppLanguage::de);
    open(std::nullopt);
    open(PopoverSection::snapping);
    const std::vector<AccessibleNode> german = tree();
    const AccessibleNode* gaps = named(german, "Abstände", "switch");
    ASSERT_TRUE(gaps);
    EXPECT_EQ(gaps->value, "innen 8 pt, außen 8 pt");
}

TEST_F(PanelReaderTreeTest, TheGearSaysWhatItDoesAndWhetherTheSectionIsOpen) {
    const auto gear = [this] {
        for (const AccessibleNode& n : tree())
            if (n.key == "footer:settings") return n;
        return AccessibleNode{};
    };
    EXPECT_EQ(accessibleDescription(gear()), "Opens and closes the Settings section");
    EXPECT_EQ(gear().checked, false);
    gear().press();
    settle();
    EXPECT_EQ(gear().checked, true) << "open, as the section's row says";
}

// A chip drawn faded, which would make both triggers the same, keeps its place: Tab reaches it and a reader
// reads why it cannot be chosen, and a key on it does nothing. Its description does not repeat the section.
TEST_F(PanelReaderTreeTest, AChipThatCannotBeChosenIsReachedAndSaysWhy) {
    open(PopoverSection::snapping);
    const std::string why = "Same combo would conflict with the other trigger";
    const auto blocked = [&]() -> std::optional<AccessibleNode> {
        for (const AccessibleNode& n : tree())
            if (n.role == "switch" && !n.enabled) return n;
        return std::nullopt;
    };
    // The other trigger made one key away from this one's, so that the key would make them the same.
    std::set<ModifierKey> keys = h.settings().activeModifierKeys();
    for (ModifierKey k : {ModifierKey::control, ModifierKey::option, ModifierKey::shift, ModifierKey::command})
        if (!keys.count(k)) {
            keys.insert(k);
            break;
        }
    h.settings().setLayoutPickerModifierKeys(keys);
    settle();
    const auto chip = blocked();
    ASSERT_TRUE(chip) << "no chip is blocked";
    EXPECT_EQ(accessibleDescription(*chip), why);
    const bool before = *chip->checked;

    bool reached = false;
    for (int i = 0; i < 80 && !reached; ++i) {
        view->keyDown(keycodes::kTab, 0);
        for (const AccessibleNode& n : tree())
            if (n.focused && n.role == "switch" && !n.enabled) reached = true;
    }
    ASSERT_TRUE(reached) << "Tab passes the chip by";
    view->keyDown(keycodes::kSpace, 0);
    settle();
    EXPECT_EQ(*blocked()->checked, before) << "a key changed a chip that cannot be chosen";
}

// A chosen chip drawn as taking a press that refuses it (the trigger's last key, or one whose letting go would
// make both triggers the same) is reached by Tab, Space on it changes nothing, and a reader, which hears
// nothing change, reads why; the pointer gets no tooltip from it.
TEST_F(PanelReaderTreeTest, AChosenChipThatRefusesAPressIsReachedAndSaysWhy) {
    using K = ModifierKey;
    struct Case {
        const char* what;
        std::set<K> move, gesture;
        K chip;
        std::string why;
    };
    const Case cases[] = {
        {"the last key", {K::option}, {K::control}, K::option, "At least one modifier must be selected"},
        {"letting go equals the other trigger",
         {K::control, K::option},
         {K::option},
         K::control,
         "Same combo would conflict with the other trigger"},
    };
    open(PopoverSection::snapping);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.settings().setLayoutPickerModifierKeys(c.gesture);
        h.settings().setSelectedModifierKeys(c.move);
        settle();
        const std::string name = modifierKeyWord(c.chip);
        const auto chip = [&]() -> std::optional<AccessibleNode> {
            for (const AccessibleNode& n : tree())
                if (n.role == "switch" && n.name == name) return n;
            return std::nullopt;
        };
        ASSERT_TRUE(chip()) << name;
        EXPECT_TRUE(chip()->enabled);
        EXPECT_EQ(chip()->help, "") << "the pointer's tooltip";
        EXPECT_EQ(accessibleDescription(*chip()), c.why);
        bool reached = false;
        for (int i = 0; i < 80 && !reached; ++i) {
            view->keyDown(keycodes::kTab, 0);
            reached = chip()->focused;
        }
        ASSERT_TRUE(reached) << "Tab passes the chip by";
        view->keyDown(keycodes::kSpace, 0);
        settle();
        EXPECT_EQ(h.settings().selectedModifierKeys(), c.move);
        EXPECT_TRUE(chip()->focused);
        EXPECT_TRUE(*chip()->checked);
    }
}

}  // namespace
}  // namespace qv::test
