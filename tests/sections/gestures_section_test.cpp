// The gestures section: the trigger warning, throw to zone and the picker with their trackpad triggers,
// the swipe and mouse-gesture menus, and the picker's shortcut recording.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "sections/gestures_section.h"
#include "sections_harness.h"
#include "settings/app_settings.h"
#include "settings/shortcut_action.h"
#include "test_paths.h"

namespace qv::test {
namespace {

using panel::PopoverSection;
using K = ModifierKey;

// Drives the gestures section through a simulated desktop and checks what it shows against what
// the settings store. Tests change settings or the two fixture flags, open the section, press
// controls found by their path of names, and then read values and settings back. SetUp installs
// services that read the flags through the fixture, so a flag has to be set before the step that
// should see it. Where a change must reach the open section, settle() runs before the check. Some
// menus are also built directly from the services, so that their order, marks and submenus can be
// examined.
class GesturesSectionTest : public ::testing::Test {
protected:
    SectionsHarness h;
    bool trackpad = true;
    bool conflict = false;
    void SetUp() override {
        // The lambda captures the fixture and not the flag's value, so a test that clears the flag
        // after SetUp still changes the answer.
        h.sections->services().trackpadAvailable = [this] { return trackpad; };
        // True for three fingers alone: with the flag set, a four-finger swipe still reports no
        // conflict. The swipe test relies on this to tell the two rows apart.
        h.sections->services().appExposeConflict = [this](int fingers) { return conflict && fingers == 3; };
    }
    void open() { h.open(PopoverSection::gestures); }
    // Lists the top level only, with a divider as a dash, so one comparison covers titles, order
    // and grouping. Submenus are not entered.
    std::vector<std::string> names(const std::vector<sections::MenuNode>& menu) {
        std::vector<std::string> out;
        for (const auto& n : menu) out.push_back(n.divider ? "—" : n.title);
        return out;
    }
};

TEST_F(GesturesSectionTest, TheWarningFollowsEqualTriggers) {
    // Option is part of Control+Option, yet the two sets are not equal, so this overlap must bring
    // no warning.
    h.settings().setSelectedModifierKeys({K::option});
    h.settings().setLayoutPickerModifierKeys({K::control, K::option});
    open();
    EXPECT_FALSE(h.has({"Conflicts with the move/resize trigger."}));
    EXPECT_EQ(h.value({"Throw to Zone"}), "⌃⌥");
    EXPECT_EQ(h.value({"Mouse Gestures"}), "⌥");
    // Written to the settings while the section is open: the warning has to appear without
    // reopening it.
    h.settings().setLayoutPickerModifierKeys({K::option});  // as an import could leave it
    h.settle();
    EXPECT_TRUE(h.has({"Conflicts with the move/resize trigger."}));
}

TEST_F(GesturesSectionTest, FeatureContentShowsOnlyWhileTheFeatureIsOn) {
    h.settings().setThrowToZoneEnabled(false);
    open();
    h.settings().setThrowToZoneEnabled(true);
    // A press at this point near the row's left end opens the group, while a plain press on the
    // same row works its switch.
    h.find({"Throw to Zone"})->pressAt(Point{20, 10});
    h.settle();
    EXPECT_TRUE(h.has({"3-Finger Trigger"}));
    // Turning the feature off hides the row inside the group but must not close the group, so the
    // row returns below without a second press on the disclosure.
    h.press({"Throw to Zone"});  // the switch
    h.settle();
    EXPECT_FALSE(h.has({"3-Finger Trigger"}));
    h.press({"Throw to Zone"});
    h.settle();
    EXPECT_TRUE(h.has({"3-Finger Trigger"})) << "the group stayed open";
    h.press({"3-Finger Trigger", "Off"});
    EXPECT_EQ(h.value({"3-Finger Trigger"}), "Off");
    // Chosen while the trigger is off, so this one choice has to set the mode and switch the
    // trigger on again.
    h.press({"3-Finger Trigger", "Double Click"});
    EXPECT_EQ(h.value({"3-Finger Trigger"}), "Double Click");
    EXPECT_TRUE(h.settings().trackpadThrowToZoneEnabled());
    EXPECT_EQ(h.settings().trackpadThrowToZoneTriggerMode(), TrackpadTriggerMode::click);
}

// Each trackpad trigger shows its state as its value (its mode while on, "Off" while off) and its menu marks
// no choice; "Off" keeps the mode, and choosing a mode switches the trigger on.
TEST_F(GesturesSectionTest, TrackpadTriggersShowTheirStateAsTheirValueAndMarkNoChoice) {
    open();
    // Both groups have to be open, as one trigger row lies in each.
    h.find({"Throw to Zone"})->pressAt(Point{20, 10});
    h.find({"Layout Picker"})->pressAt(Point{20, 10});
    h.settle();
    // Joins a row's title with the getters of its two settings, so that the same steps run for
    // both triggers and the stored state is checked beside the shown one.
    struct Trigger {
        std::string title;
        std::function<bool()> on;
        std::function<TrackpadTriggerMode()> mode;
    };
    AppSettings& s = h.settings();
    const std::vector<Trigger> triggers = {
        {"3-Finger Trigger", [&s] { return s.trackpadThrowToZoneEnabled(); },
         [&s] { return s.trackpadThrowToZoneTriggerMode(); }},
        {"4-Finger Trigger", [&s] { return s.trackpadLayoutPickerEnabled(); },
         [&s] { return s.trackpadLayoutPickerTriggerMode(); }},
    };
    // The second pass begins by expecting "Double Tap" after the first has left its trigger on
    // "Double Click", which shows that the first pass did not touch the four-finger trigger. The
    // check after the loop shows the reverse.
    for (const Trigger& t : triggers) {
        SCOPED_TRACE(t.title);
        EXPECT_EQ(h.find({t.title})->role, "popUpButton");
        EXPECT_EQ(h.value({t.title}), "Double Tap") << "on, by tap, out of the box";
        EXPECT_EQ(h.childNames({t.title}, "menuItem"), (std::vector<std::string>{"Off", "Double Click", "Double Tap"}));
        // An item with no checked state passes just as an unchecked one does.
        for (const char* choice : {"Off", "Double Click", "Double Tap"})
            EXPECT_FALSE(h.find({t.title, choice})->checked.value_or(false)) << choice;
        h.press({t.title, "Off"});
        EXPECT_EQ(h.value({t.title}), "Off");
        EXPECT_FALSE(t.on());
        EXPECT_EQ(t.mode(), TrackpadTriggerMode::tap) << "off keeps the mode";
        h.press({t.title, "Double Click"});
        EXPECT_EQ(h.value({t.title}), "Double Click");
        EXPECT_TRUE(t.on());
        EXPECT_EQ(t.mode(), TrackpadTriggerMode::click);
    }
    EXPECT_EQ(h.value({"3-Finger Trigger"}), "Double Click") << "the two triggers are apart";
}

TEST_F(GesturesSectionTest, SwipeMenusAndTheirWarning) {
    // A conflict alone is not enough: with both swipes set to no action, the warning must stay
    // away.
    conflict = true;
    h.settings().setTrackpadSwipeDownAction(std::nullopt);
    h.settings().setTrackpadFourFingerSwipeDownAction(std::nullopt);
    open();
    h.press({"Trackpad Gestures"});
    h.settle();
    EXPECT_EQ(h.value({"3-Finger Swipe Down"}), "Off");
    EXPECT_FALSE(h.has({"Inactive — App Exposé uses this swipe. Open Trackpad Settings"}));
    // Built from the services and not read from the view, so that the test can look into submenus
    // and call an item's action itself.
    const auto menu = sections::swipeActionMenu(h.sections->services(), 3);
    EXPECT_EQ(names(menu),
              (std::vector<std::string>{"Off", "—", "Minimize All Windows", "Hide All Apps", "Minimize on All Displays",
                                        "Hide on All Displays", "Minimize", "Hide App", "Maximize / Restore", "—",
                                        "Window Actions", "Tiling", "Display", "Layouts", "Tabs"}));
    // Counting from 0 with dividers included, entry 13 is "Layouts" and entry 10, used below, is
    // "Window Actions".
    EXPECT_EQ(menu[13].submenu.back().title, "Show Layout Picker");
    menu[2].action();  // the quick item (the same action stands in "Window Actions" too)
    EXPECT_EQ(h.settings().trackpadSwipeDownAction(), ShortcutAction::minimizeAllWindows);
    // Built again after the action ran, so that its marks come from the new setting.
    const auto after = sections::swipeActionMenu(h.sections->services(), 3);
    EXPECT_TRUE(after[2].checked);
    bool inGroup = false;
    for (const auto& n : after[10].submenu) inGroup |= n.title == "Minimize All Windows" && n.checked;
    EXPECT_TRUE(inGroup);
    h.settle();
    ASSERT_TRUE(h.press({"Inactive — App Exposé uses this swipe. Open Trackpad Settings"}));
    // Guards the back() below, which must not be called on an empty list.
    ASSERT_FALSE(h.desktop.openedUrls().empty());
    EXPECT_EQ(h.desktop.openedUrls().back(), "x-apple.systempreferences:com.apple.Trackpad-Settings.extension");
    // Now both swipes have an action, but the conflict service answers true for three fingers
    // only, so one warning remains.
    h.settings().setTrackpadFourFingerSwipeDownAction(ShortcutAction::hideApp);
    h.settle();
    EXPECT_EQ(h.findAll({"Inactive — App Exposé uses this swipe. Open Trackpad Settings"}).size(), 1u)
        << "only the swipe the system takes";
}

TEST_F(GesturesSectionTest, WithoutATrackpadTheRowsAreDimmed) {
    trackpad = false;
    // An action is stored first, to show that "No Trackpad" replaces only the shown value and the
    // setting survives.
    h.settings().setTrackpadSwipeDownAction(ShortcutAction::hideApp);
    open();
    h.press({"Trackpad Gestures"});
    h.settle();
    const auto row = h.find({"3-Finger Swipe Down"});
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->enabled);
    EXPECT_EQ(row->value, "No Trackpad");
    EXPECT_EQ(h.settings().trackpadSwipeDownAction(), ShortcutAction::hideApp);
}

// A platform with no trackpad gestures at all (X11) shows no row that offers one, in any language; what
// needs no trackpad stays.
TEST_F(GesturesSectionTest, APlatformWithoutTrackpadGesturesShowsNoneOfTheirRows) {
    trackpad = false;
    // Goes further than a missing trackpad: there the rows stay, dimmed, while here they must be
    // gone.
    h.sections->services().trackpadGesturesOffered = [] { return false; };
    h.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::de}) {
        SCOPED_TRACE(rawValue(language));
        h.localization->setLanguage(language);
        h.settings().setThrowToZoneEnabled(true);
        h.settings().setLayoutPickerEnabled(true);
        open();
        const std::string throwToZone = language == AppLanguage::de ? "Werfen in Zone" : "Throw to Zone";
        const std::string picker = language == AppLanguage::de ? "Layoutauswahl" : "Layout Picker";
        ASSERT_TRUE(h.has({throwToZone}));
        EXPECT_EQ(h.find({throwToZone})->checked, true) << "the feature's switch stays";
        h.find({picker})->pressAt(Point{20, 10});  // its group opened
        h.settle();
        // Values are gathered along with names because "No Trackpad" appears as a row's value.
        // Both languages' texts are searched in both passes, so a row left untranslated would be
        // found too.
        std::vector<std::string> shown;
        for (const auto& e : h.elements()) {
            shown.push_back(e.name);
            if (e.value) shown.push_back(*e.value);
        }
        for (const char* gone : {"3-Finger Trigger", "4-Finger Trigger", "Trackpad Gestures", "3-Finger Swipe Down",
                                 "No Trackpad", "Kein Trackpad", "Trackpad-Gesten", "Auslöser mit 3 Fingern",
                                 "Auslöser mit 4 Fingern", "3-Finger-Streichen nach unten"})
            EXPECT_EQ(std::find(shown.begin(), shown.end(), gone), shown.end()) << gone;
        EXPECT_TRUE(h.has({language == AppLanguage::de ? "Mausgesten" : "Mouse Gestures"}));
        EXPECT_TRUE(h.has({localizedName(ShortcutAction::showLayoutPicker)}))
            << "the picker's shortcut needs no trackpad";
    }
}

TEST_F(GesturesSectionTest, MouseGesturesOffRestoreAndDefaults) {
    open();
    h.press({"Mouse Gestures"});
    h.settle();
    EXPECT_EQ(h.value({"Double Left-Click"}), "Center Window");
    EXPECT_EQ(h.value({"Double Right-Click"}), "Maximize / Restore");
    EXPECT_EQ(h.value({"Left + Right Click"}), "Almost Maximize");
    // The item is offered only once the binding differs from its default; it is absent here and
    // again after the restore below.
    EXPECT_FALSE(h.has({"Double Left-Click", "Restore Default"}));
    EXPECT_EQ(names(sections::mouseGestureMenu(h.sections->services(), MouseGesture::doubleLeftClick)),
              (std::vector<std::string>{"Off", "—", "Window Actions", "Tiling", "Display"}));
    h.press({"Double Left-Click", "Off"});
    // at() throws when the key is missing, so this also proves that "Off" keeps an entry holding
    // no action and does not erase it.
    EXPECT_EQ(h.settings().mouseGestureBindings().at(MouseGesture::doubleLeftClick), std::nullopt)
        << "an entry of none";
    EXPECT_EQ(h.value({"Double Left-Click"}), "Off");
    h.press({"Double Left-Click", "Restore Default"});
    EXPECT_EQ(h.settings().mouseGestureBindings().at(MouseGesture::doubleLeftClick), ShortcutAction::centerWindow);
    EXPECT_FALSE(h.has({"Double Left-Click", "Restore Default"}));
    // The path goes through a submenu: the row, its "Tiling" group, then the item.
    h.press({"Double Left-Click", "Tiling", "Tile Left Half"});
    EXPECT_EQ(h.value({"Double Left-Click"}), "Tile Left Half");
}

TEST_F(GesturesSectionTest, ThePickersShortcutRecords) {
    open();
    h.find({"Layout Picker"})->pressAt(Point{20, 10});
    h.settle();
    h.press({"Show Layout Picker", "Record Shortcut"});
    EXPECT_TRUE(h.has({"Show Layout Picker", "Shortcut Recorder"}));
    // The session count is checked beside the visible recorder, since a recorder that vanished
    // without ending its session would leave the count at 1 after Escape.
    EXPECT_EQ(h.hotkeys->recordingSessionCount(), 1);
    h.desktop.pressKey(kEscapeKeyCode, 0);
    EXPECT_FALSE(h.has({"Show Layout Picker", "Shortcut Recorder"}));
    EXPECT_EQ(h.hotkeys->recordingSessionCount(), 0);
}

}  // namespace
}  // namespace qv::test
