// The shortcuts section and its action rows, driven through their accessibility elements: the groups,
// running an action, recording and clearing shortcuts, and the two size panels.

#include <gtest/gtest.h>

#include <filesystem>

#include "sections/shortcut_row.h"
#include "sections/shortcuts_section.h"
#include "sections_harness.h"
#include "test_paths.h"

namespace qv::test {
namespace {

using panel::PopoverSection;

// The section is driven as assistive technology would drive it: elements are found by a path of
// names, such as a row and then its chip, and pressed or given a number. The effects are read from
// the settings, the posted notifications, the registered hot keys and the recording count, and
// some tests also inspect the drawn display list. A group's rows exist only while it is open, so
// tests open the section, press the group and settle before looking up a row. Simulated key
// presses take these event flags, while stored shortcuts use the carbon masks.
constexpr uint64_t kShift = eventflags::kShift, kCtrl = eventflags::kControl, kOpt = eventflags::kOption;

class ShortcutsSectionTest : public ::testing::Test {
protected:
    SectionsHarness h;
};

TEST_F(ShortcutsSectionTest, TheTenGroupsInOrderWithTheirCounts) {
    const auto groups = sections::ShortcutGroup::all(h.sections->services());
    std::vector<std::string> titles;
    std::vector<size_t> counts;
    for (const auto& g : groups) {
        titles.push_back(g.title);
        counts.push_back(g.actions.size());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Size & Position", "Minimize & Hide", "Halves & Quarters", "Thirds",
                                                "Fourths", "Sixths", "Ninths", "Full Screen", "Nudge", "Display"}));
    // One count for each title above, in the same order: 7 belongs to Size & Position and 2 to
    // Display.
    EXPECT_EQ(counts, (std::vector<size_t>{7, 6, 9, 9, 7, 6, 13, 3, 4, 2}));
    EXPECT_EQ(groups[2].actions[1], ShortcutAction::tileCenterHalf);
    EXPECT_EQ(groups[3].actions.back(), ShortcutAction::tileBottomRowThird);
    // The first two, Nudge and Display draw their symbol; the other tiling groups a glyph.
    for (size_t i : {0u, 1u, 8u, 9u}) EXPECT_FALSE(groups[i].glyph) << titles[i];
    // Indexes 2 to 7 run from Halves & Quarters to Full Screen.
    for (size_t i = 2; i < 8; ++i) EXPECT_TRUE(groups[i].glyph) << titles[i];
}

TEST_F(ShortcutsSectionTest, OneGroupOpensAtATime) {
    h.open(PopoverSection::shortcuts);
    // The rows of a closed group are missing from the elements altogether, not merely hidden.
    EXPECT_FALSE(h.has({"Center Window"}));
    ASSERT_TRUE(h.press({"Size & Position"}));
    h.settle();
    EXPECT_EQ(h.find({"Size & Position"})->checked, true);
    EXPECT_TRUE(h.has({"Center Window"}));
    ASSERT_TRUE(h.press({"Halves & Quarters"}));
    h.settle();
    // Opening the second group closed the first without a press on it.
    EXPECT_EQ(h.find({"Size & Position"})->checked, false);
    EXPECT_FALSE(h.has({"Center Window"}));
    EXPECT_TRUE(h.has({"Tile Left Half"}));
    // A press on the open group closes it and opens no other.
    ASSERT_TRUE(h.press({"Halves & Quarters"}));
    h.settle();
    EXPECT_EQ(h.find({"Halves & Quarters"})->checked, false);
    // A closed group still tells its count, the same 7 as in the list of groups.
    EXPECT_EQ(h.find({"Size & Position"})->value, "7 shortcuts");
}

TEST_F(ShortcutsSectionTest, AClickOnARowRunsItsActionEvenWithoutAShortcut) {
    h.open(PopoverSection::shortcuts);
    h.press({"Minimize & Hide"});
    h.settle();
    ASSERT_TRUE(h.press({"Hide App"}));
    // The click posts exactly one notification with the action's name, and the press itself needs
    // no shortcut to be set.
    ASSERT_EQ(h.posted.size(), 1u);
    EXPECT_EQ(h.posted[0].name, "com.quorvane.executeQuickAction");
    EXPECT_EQ(h.posted[0].payload, NotificationPayload(notice::Action{"hideApp"}));
}

// The menu follows from two questions: is a shortcut set, and does it differ from a default? The
// default itself offers only Clear, a cleared one only Restore, a changed one both, and an action
// with neither shortcut nor default offers nothing.
TEST_F(ShortcutsSectionTest, TheContextMenuClearsAndRestoresTheDefault) {
    h.open(PopoverSection::shortcuts);
    h.press({"Size & Position"});
    h.settle();
    EXPECT_EQ(h.value({"Center Window", "Record Shortcut"}), "⌃ ⌥ W");
    EXPECT_EQ(h.childNames({"Center Window"}, "menuItem"), (std::vector<std::string>{"Clear Shortcut"}));
    h.press({"Center Window", "Clear Shortcut"});
    EXPECT_EQ(h.value({"Center Window", "Record Shortcut"}), "No shortcut");
    // Clearing removes the action from the map; no empty combination stays behind.
    EXPECT_EQ(h.settings().keyboardShortcuts().count(ShortcutAction::centerWindow), 0u);
    EXPECT_EQ(h.childNames({"Center Window"}, "menuItem"), (std::vector<std::string>{"Restore Default"}));
    h.press({"Center Window", "Restore Default"});
    EXPECT_EQ(h.value({"Center Window", "Record Shortcut"}), "⌃ ⌥ W");

    // A changed shortcut offers both; an action with neither offers nothing.
    h.settings().setKeyboardShortcut(ShortcutAction::centerWindow, KeyCombo{0, carbon::kShift});
    // Key code 0 is a real key and must not be taken for an unset shortcut.
    EXPECT_EQ(h.childNames({"Center Window"}, "menuItem"),
              (std::vector<std::string>{"Clear Shortcut", "Restore Default"}));
    // The quick check and the menu itself have to agree, so both are asked about the same action.
    EXPECT_FALSE(sections::hasShortcutMenuItems(h.settings(), ShortcutAction::hideApp));
    EXPECT_TRUE(sections::shortcutContextMenu(h.sections->services(), ShortcutAction::hideApp).empty());
    // A row without an action has no menu items either.
    EXPECT_FALSE(sections::hasShortcutMenuItems(h.settings(), std::nullopt));
}

// An action without keys is told to have none, in words of the interface language: the row and its chip
// alike, under the pointer too (where the chip draws "＋"), never the dash the chip draws.
TEST_F(ShortcutsSectionTest, AnActionWithoutKeysSaysNoneIsSet) {
    // The German texts are read from the source tree's resources, so the bundle is pointed there
    // before the section opens.
    h.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
    h.open(PopoverSection::shortcuts);
    h.press({"Minimize & Hide"});
    h.settle();
    ASSERT_EQ(h.settings().keyboardShortcuts().count(ShortcutAction::hideApp), 0u);
    EXPECT_EQ(h.value({"Hide App"}), "No shortcut");
    EXPECT_EQ(h.value({"Hide App", "Record Shortcut"}), "No shortcut");
    // Over its centre the empty chip draws a plus, and the spoken value must not follow the
    // drawing.
    h.body->mouseMoved(h.find({"Hide App", "Record Shortcut"})->frame.center());
    h.settle();
    EXPECT_EQ(h.value({"Hide App", "Record Shortcut"}), "No shortcut") << "under the pointer";

    h.localization->setLanguage(AppLanguage::de);
    // Opened again after the switch of language, so that the rows are looked up under their German
    // names.
    h.open(PopoverSection::shortcuts);
    // Asked for after the switch, so it gives the German name that the paths below need.
    const std::string hide = localizedName(ShortcutAction::hideApp);
    // A press on an open group would close it, so it is pressed only when the row is missing.
    if (!h.has({hide})) h.press({"Minimieren & Ausblenden"});  // the group may have stayed open
    h.settle();
    EXPECT_EQ(h.value({hide}), "Kein Kurzbefehl");
    EXPECT_EQ(h.value({hide, "Kurzbefehl aufnehmen"}), "Kein Kurzbefehl");
}

TEST_F(ShortcutsSectionTest, RecordingANewShortcutFromTheChip) {
    h.open(PopoverSection::shortcuts);
    h.press({"Minimize & Hide"});
    h.settle();
    // Pressing the chip replaces it with the recorder and starts a recording session, which the
    // count below shows.
    ASSERT_TRUE(h.press({"Hide App", "Record Shortcut"}));
    EXPECT_EQ(h.value({"Hide App", "Shortcut Recorder"}), "Type keys");
    EXPECT_EQ(h.hotkeys->recordingSessionCount(), 1);
    h.desktop.pressKey(4 /* H */, kCtrl | kOpt | kShift);
    // The event flags of the key press are stored as carbon modifiers.
    EXPECT_EQ(h.settings().keyboardShortcuts().at(ShortcutAction::hideApp),
              (KeyCombo{4, carbon::kControl | carbon::kOption | carbon::kShift}));
    EXPECT_FALSE(h.has({"Hide App", "Shortcut Recorder"}));
    EXPECT_EQ(h.value({"Hide App", "Record Shortcut"}), "⌃ ⌥ ⇧ H");
    EXPECT_EQ(h.hotkeys->recordingSessionCount(), 0);
    // The new hot key is live.
    bool registered = false;
    // Looks at what the desktop has registered, since the setting alone would not prove that the
    // keys work.
    for (const auto& k : h.desktop.registeredHotKeys())
        registered |= k.keyCode == 4 && k.modifiers == (carbon::kControl | carbon::kOption | carbon::kShift);
    EXPECT_TRUE(registered);
}

TEST_F(ShortcutsSectionTest, OneRowRecordsAtATimeAndSwitchingGroupsEndsIt) {
    h.open(PopoverSection::shortcuts);
    h.press({"Size & Position"});
    h.settle();
    h.press({"Center Window", "Record Shortcut"});
    h.press({"Almost Maximize", "Record Shortcut"});
    EXPECT_FALSE(h.has({"Center Window", "Shortcut Recorder"}));
    EXPECT_TRUE(h.has({"Almost Maximize", "Shortcut Recorder"}));
    // The second recorder takes over from the first. A count of 2 would mean that the first
    // session was never ended.
    EXPECT_EQ(h.hotkeys->recordingSessionCount(), 1);

    // A refused combination keeps the row's previous shortcut; the group's switch ends the recording.
    h.desktop.pressKey(13 /* W */, kCtrl | kOpt);
    // The keys pressed are Center Window's default, so they are refused and the recorder stays
    // open with its message. Comparing rfind from position 0 with 0 tests that the text starts
    // with "In use".
    EXPECT_EQ(h.value({"Almost Maximize", "Shortcut Recorder"}).rfind("In use", 0), 0u);
    // Opening another group takes away the row that is recording, and its session has to end with
    // it.
    h.press({"Thirds"});
    h.settle();
    h.press({"Size & Position"});
    h.settle();
    EXPECT_FALSE(h.has({"Almost Maximize", "Shortcut Recorder"}));
    EXPECT_EQ(h.value({"Almost Maximize", "Record Shortcut"}), "⌃ ⌥ C");
    EXPECT_EQ(h.hotkeys->recordingSessionCount(), 0);
}

TEST_F(ShortcutsSectionTest, ClosingTheSectionWhileRecordingResumesTheHotKeys) {
    h.open(PopoverSection::shortcuts);
    h.press({"Size & Position"});
    h.settle();
    h.press({"Center Window", "Record Shortcut"});
    EXPECT_EQ(h.hotkeys->recordingSessionCount(), 1);
    // No hot key is registered while a recording runs.
    EXPECT_TRUE(h.desktop.registeredHotKeys().empty());
    // Destroying the body in the middle of a recording must end the session and register the hot
    // keys again, with no other call to do it.
    h.body.reset();
    EXPECT_EQ(h.hotkeys->recordingSessionCount(), 0);
    EXPECT_FALSE(h.desktop.registeredHotKeys().empty());
    // Gives anything still scheduled three seconds to run after the body is gone; the count must
    // stay at 0 and not change a second time.
    h.loop.advance(3);
    EXPECT_EQ(h.hotkeys->recordingSessionCount(), 0);
}

TEST_F(ShortcutsSectionTest, TheSizePanelsFoldOutWithTheirPercentages) {
    h.open(PopoverSection::shortcuts);
    h.press({"Size & Position"});
    h.settle();
    // Only sized actions have this control; Center Window has none.
    EXPECT_FALSE(h.has({"Center Window", "Size"}));
    EXPECT_EQ(h.find({"Almost Maximize", "Size"})->checked, false);
    EXPECT_FALSE(h.has({"Almost Maximize", "Width"}));
    h.press({"Almost Maximize", "Size"});
    h.settle();
    EXPECT_EQ(h.value({"Almost Maximize", "Width"}), "W: 80%");
    EXPECT_EQ(h.value({"Almost Maximize", "Height"}), "H: 80%");
    // The slider stops at its range.
    h.setNumber({"Almost Maximize", "Width"}, 0.1);
    // 0.1 lies below the range and is raised to its lower end, 0.6.
    EXPECT_DOUBLE_EQ(h.settings().almostMaximizeWidthPercent(), 0.6);
    h.press({"Custom Resize", "Size"});
    h.settle();
    h.setNumber({"Custom Resize", "Height"}, 0.0);
    // Custom Resize has a lower end of its own, 0.2, so the two actions cannot share one range.
    EXPECT_DOUBLE_EQ(h.settings().customResizeHeightPercent(), 0.2);
}

TEST_F(ShortcutsSectionTest, TheSizeChevronStandsBeforeTheChipAndThePanelIsOneLineOfTwoLabelledSliders) {
    h.open(PopoverSection::shortcuts);
    h.press({"Size & Position"});
    h.settle();
    const auto chevron = h.find({"Almost Maximize", "Size"});
    const auto chip = h.find({"Almost Maximize", "Record Shortcut"});
    ASSERT_TRUE(chevron && chip);
    // The tiny allowance absorbs floating-point rounding in the sum of the positions.
    EXPECT_LE(chevron->frame.maxX(), chip->frame.minX() - 6 + 1e-9) << "the chevron, 6 pt, then the chip";
    EXPECT_DOUBLE_EQ(chip->frame.maxX(), h.find({"Almost Maximize"})->frame.maxX() - panel::kRowPadding);
    h.press({"Almost Maximize", "Size"});
    h.settle();
    const auto width = h.find({"Almost Maximize", "Width"});
    const auto height = h.find({"Almost Maximize", "Height"});
    ASSERT_TRUE(width && height);
    EXPECT_EQ(width->role, "slider");
    EXPECT_DOUBLE_EQ(width->frame.minY(), height->frame.minY()) << "side by side on one line";
    EXPECT_DOUBLE_EQ(width->frame.minX(), 34);
    EXPECT_DOUBLE_EQ(height->frame.minX() - width->frame.maxX(), 12);
    // With 34 pt free on each side and 12 pt between them, the two sliders together take the
    // content width less 80 pt.
    EXPECT_DOUBLE_EQ(height->frame.maxX(), panel::PanelView::kContentWidth - 34);
    // Each slider's label is drawn over it.
    DisplayList list;
    // Drawn at the origin, so the rectangles in the list can be compared directly with the
    // elements' frames.
    h.body->draw(list, Point{0, 0}, panel::ThemeEnvironment{}, 1);
    int labels = 0;
    for (const auto& c : list)
        if (c.kind == DrawCommand::Kind::text && (c.text == "W: 80%" || c.text == "H: 80%")) {
            ++labels;
            // The label has to end above the slider's top edge; the small allowance is for
            // rounding.
            EXPECT_LT(c.rect.maxY(), width->frame.minY() + 0.001);
            EXPECT_EQ(c.fontSize, 10);
        }
    // Without this count the loop would also pass if no label were drawn.
    EXPECT_EQ(labels, 2);
    // A click on the track sets the value by its place.
    width->pressAt(Point{width->frame.width(), width->frame.height() / 2});
    // The point was given in the slider's own coordinates, and its right end stands for the top of
    // the range.
    EXPECT_DOUBLE_EQ(h.settings().almostMaximizeWidthPercent(), 1.0);
}

TEST_F(ShortcutsSectionTest, AnEmptyChipShowsAPlusUnderThePointerAndTheRowHighlights) {
    h.open(PopoverSection::shortcuts);
    h.press({"Size & Position"});
    h.settle();
    h.press({"Center Window"});  // runs the action; the shortcut stays
    // Running the action must leave its shortcut alone, and the chip is emptied only by the next
    // line.
    ASSERT_TRUE(h.settings().keyboardShortcuts().count(ShortcutAction::centerWindow));
    h.settings().setKeyboardShortcut(ShortcutAction::centerWindow, std::nullopt);
    // A second empty chip, to show that the pointer changes only the row it is over.
    h.settings().setKeyboardShortcut(ShortcutAction::almostMaximize, std::nullopt);
    const Rect row = h.find({"Center Window"})->frame;
    // What a row's chip draws (its accessible value says in words that no shortcut is set).
    const auto chipText = [this](const char* action) {
        // Every call looks up the chip and draws anew, so the answer follows the current pointer.
        // The chip's text is the first one whose centre lies inside the chip's frame.
        const auto chip = h.find({action, "Record Shortcut"});
        DisplayList list;
        h.body->draw(list, Point{0, 0}, panel::ThemeEnvironment{}, 1);
        for (const auto& c : list)
            if (chip && c.kind == DrawCommand::Kind::text && chip->frame.contains(c.rect.center())) return c.text;
        // A text that no chip draws, so a missing chip or label shows up as a readable mismatch.
        return std::string("<nothing>");
    };
    EXPECT_EQ(chipText("Center Window"), "\u2013");
    auto hoverFills = [this] {
        DisplayList list;
        h.body->draw(list, Point{0, 0}, panel::ThemeEnvironment{}, 1);
        std::vector<Rect> out;
        for (const auto& c : list)
            if (c.kind == DrawCommand::Kind::fillRoundedRect && c.radius == 14 &&
                c.color == panel::themeHoverFill(kLightScheme).toColor())
                out.push_back(c.rect);
        return out;
    };
    EXPECT_TRUE(hoverFills().empty());
    h.body->mouseMoved(Point{row.minX() + 120, row.midY()});
    EXPECT_EQ(chipText("Center Window"), "\uFF0B");
    // The highlight is inset by 2 pt at each side, which makes it 4 pt narrower than the row, and
    // it keeps the full height.
    EXPECT_EQ(hoverFills(), std::vector<Rect>{Rect(row.minX() + 2, row.minY(), row.width() - 4, row.height())});
    EXPECT_EQ(chipText("Almost Maximize"), "\u2013") << "only the row under the pointer";
    // No point means that the pointer has left the body, and both the dash and the plain row must
    // return.
    h.body->mouseMoved(std::nullopt);
    EXPECT_EQ(chipText("Center Window"), "\u2013");
    EXPECT_TRUE(hoverFills().empty());
}

TEST_F(ShortcutsSectionTest, TilingGroupsAndTilingRowsDrawTheirMiniatureInsteadOfTheSymbol) {
    h.open(PopoverSection::shortcuts);
    h.press({"Halves & Quarters"});
    h.settle();
    DisplayList list;
    h.body->draw(list, Point{0, 0}, panel::ThemeEnvironment{}, 1);
    // The badge of a row sits 6 pt in from its leading edge; a glyph is a bezel ring and its slots there.
    auto badgeDraws = [&](const Rect& row) {
        // A box of 20 by 20 pt, centred on the row's height: it starts 10 pt above the middle.
        const Rect badge(row.minX() + panel::kRowPadding, row.midY() - 10, 20, 20);
        std::vector<DrawCommand> out;
        // A drawing counts by its centre, and the width limit keeps out anything larger than the
        // badge.
        for (const auto& c : list)
            if (c.kind != DrawCommand::Kind::text && badge.contains(Point{c.rect.midX(), c.rect.midY()}) &&
                c.rect.width() <= 20)
                out.push_back(c);
        return out;
    };
    // The same check runs for a group's own row and for an action's row inside it.
    for (const std::vector<std::string>& path : {std::vector<std::string>{"Halves & Quarters"},
                                                 std::vector<std::string>{"Halves & Quarters", "Tile Left Half"}}) {
        const auto draws = badgeDraws(h.find(path)->frame);
        // The glyph's bezel, narrower than the badge's own 20-pt ring.
        const bool ring = std::any_of(draws.begin(), draws.end(), [](const DrawCommand& c) {
            return c.kind == DrawCommand::Kind::strokeRoundedRect && c.rect.width() < 14;
        });
        const bool symbol = std::any_of(draws.begin(), draws.end(),
                                        [](const DrawCommand& c) { return c.kind == DrawCommand::Kind::symbol; });
        EXPECT_TRUE(ring) << path.back();
        EXPECT_FALSE(symbol) << path.back();
    }
    // A group without a glyph keeps its symbol.
    const auto draws = badgeDraws(h.find({"Size & Position"})->frame);
    // This also proves that the search can find a symbol, so the absence checked above means
    // something.
    EXPECT_TRUE(std::any_of(draws.begin(), draws.end(),
                            [](const DrawCommand& c) { return c.kind == DrawCommand::Kind::symbol; }));
}

TEST_F(ShortcutsSectionTest, EverySliderStepIsWrittenAsItsGridValue) {
    h.open(PopoverSection::shortcuts);
    h.press({"Size & Position"});
    h.settle();
    h.press({"Custom Resize", "Size"});
    h.settle();
    for (int percent = 20; percent <= 100; percent += 5) {
        // Each value lies 0.01 above a step: 0.21 must become 0.2, and 1.01, beyond the range,
        // must become 1.0.
        h.setNumber({"Custom Resize", "Width"}, percent / 100.0 + 0.01);
        EXPECT_EQ(h.value({"Custom Resize", "Width"}), "W: " + std::to_string(percent) + "%");
        // Compared exactly on purpose. The label truncates, so a stored value a hair below its
        // step could read one percent less.
        EXPECT_EQ(h.settings().customResizeWidthPercent(), percent / 100.0);
    }
}

TEST(ShortcutRowTexts, PercentLabelsTruncateAndSurviveOddValues) {
    struct Case {
        double value;
        const char* label;
    };
    // In floating point 0.57 times 100 falls just under 57, so truncating gives 56. Not-a-number
    // and 1e300 have no usable whole percentage, so they get a dash instead of being converted to
    // an integer.
    for (const Case c : {Case{0.55, "W: 55%"}, Case{0.57, "W: 56%"}, Case{0.8, "W: 80%"}, Case{std::nan(""), "W: –%"},
                         Case{1e300, "W: –%"}})
        EXPECT_EQ(sections::sizePercentLabel("W", c.value), c.label) << c.value;
    EXPECT_EQ(sections::shortcutChipText(std::nullopt, false), "–");
    // The second argument says whether the pointer is over the row; it turns the dash of an empty
    // chip into a plus.
    EXPECT_EQ(sections::shortcutChipText(std::nullopt, true), "＋");
}

}  // namespace
}  // namespace qv::test
