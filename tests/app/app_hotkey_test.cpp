// Hot keys as the user presses them: the arrow combination, the checks before an action runs, the layout
// picker's hot key, and custom-layout and workspace hot keys.

#include "app_test_support.h"

#include <filesystem>

#include "settings/localization.h"
#include "test_paths.h"
#include "windows/tile_zone.h"

namespace qv::apptest {
namespace {

// Adaptive tiling and size cycling are switched off before the start, so that a tile action gives
// the plain frame of its zone, which the tests compare with zoneFrame. The callback runs after
// these defaults and can override them; it also sees the window already added.
struct HotkeyWorld {
    AppWorld w;
    uint32_t window = 0;
    int32_t pid = 0;

    explicit HotkeyWorld(std::function<void(AppWorld&)> before = {}) {
        w.defaults.set(settings_keys::kAdaptiveTilingEnabled, false);
        w.defaults.set(settings_keys::kTileSizeCyclingEnabled, false);
        window = w.addWindow(Rect(100, 100, 800, 600), "A", "com.example.editor", &pid);
        if (before) before(w);
        w.startAndSettle();
    }
    Rect frame() const { return w.frameOf(window); }
};

// With the default shortcuts every arrow has both perpendicular partners bound.
TEST(AppHotkeys, TwoArrowsWithinATenthOfASecondMakeTheCorner) {
    HotkeyWorld h;
    h.w.press(kLeftArrow);
    h.w.loop.advance(0.05);
    EXPECT_EQ(h.frame(), (Rect(100, 100, 800, 600))) << "the first arrow waits for a partner";
    h.w.press(kUpArrow);
    EXPECT_EQ(h.frame(), zoneFrame(TileZone::topLeftQuarter));
    // Goes well past the first arrow's deadline, to show that the corner used up the pending left
    // half and did not just overtake it.
    h.w.loop.advance(0.5);
    EXPECT_EQ(h.frame(), zoneFrame(TileZone::topLeftQuarter)) << "no half tile runs afterwards";
}

// Just inside the window; AnArrowAfterTheWindowHasPassedRunsAlone has the other side.
TEST(AppHotkeys, TheArrowWindowReachesJustUnderATenthOfASecond) {
    HotkeyWorld h;
    h.w.press(kLeftArrow);
    // A microsecond before the deadline the arrow is still pending, so the second key can join it.
    // At exactly 0.1 s it has already run.
    h.w.loop.advance(0.1 - 1e-6);
    h.w.press(kUpArrow);
    EXPECT_EQ(h.frame(), zoneFrame(TileZone::topLeftQuarter)) << "just inside the window";
}

TEST(AppHotkeys, AnArrowAloneRunsATenthOfASecondAfterItsKeyOnTheWindowFocusedThen) {
    HotkeyWorld h;
    const uint32_t other = h.w.openWindow(h.pid, Rect(500, 300, 400, 300), "B");
    // Opening the second window may have changed the focus, so the first is focused again to make
    // it the target at the key press.
    h.w.desktop.focusWindow(h.pid, h.window);
    h.w.loop.runUntilIdle();
    h.w.press(kLeftArrow);
    // Another window is focused before the arrow runs.
    h.w.desktop.focusWindow(h.pid, other);
    // The two steps stand on either side of the deadline: 0.09 s is too early, and 0.09 + 0.02 =
    // 0.11 s is past it. The target is fixed at the key press, so the focus change in between must
    // leave the other window untouched.
    h.w.loop.advance(0.09);
    EXPECT_EQ(h.frame(), (Rect(100, 100, 800, 600)));
    h.w.loop.advance(0.02);
    EXPECT_EQ(h.frame(), zoneFrame(TileZone::leftHalf));
    EXPECT_EQ(h.w.frameOf(other), (Rect(500, 300, 400, 300)));
}

// A shortcut of its own for the corner stops the arrows from combining into it. The first arrow is
// then not lost: the second key makes it run at once, and the second starts a wait of its own.
TEST(AppHotkeys, ACornerWithItsOwnShortcutRunsBothArrowsAsHalves) {
    HotkeyWorld h;
    h.w.settings().setKeyboardShortcut(ShortcutAction::tileTopLeft, KeyCombo{32, carbon::kControl | carbon::kOption});
    h.w.press(kLeftArrow);
    h.w.loop.advance(0.05);
    h.w.press(kUpArrow);
    EXPECT_EQ(h.frame(), zoneFrame(TileZone::leftHalf)) << "the pending arrow runs at the second key";
    // Counted from the second key: at 0.09 s the left half must still stand, and at 0.11 s the top
    // half replaces it. Counted from the first key, the wait would have ended after another 0.05
    // s.
    h.w.loop.advance(0.09);
    EXPECT_EQ(h.frame(), zoneFrame(TileZone::leftHalf));
    h.w.loop.advance(0.02);
    EXPECT_EQ(h.frame(), zoneFrame(TileZone::topHalf)) << "the second arrow 0.1 s after its key";
}

// Left and right share no corner. In contrast to the test above, the second key discards the
// pending arrow instead of running it.
TEST(AppHotkeys, OppositeArrowsDoNotCombineAndTheFirstIsDropped) {
    HotkeyWorld h;
    h.w.press(kLeftArrow);
    h.w.loop.advance(0.05);
    h.w.press(kRightArrow);
    // This is 0.05 + 0.09 = 0.14 s after the left key, so a left half that was still pending would
    // have run by now. The right arrow, pressed later, is only 0.09 s into its wait.
    h.w.loop.advance(0.09);
    EXPECT_EQ(h.frame(), (Rect(100, 100, 800, 600))) << "the left half never runs";
    h.w.loop.advance(0.02);
    EXPECT_EQ(h.frame(), zoneFrame(TileZone::rightHalf));
}

TEST(AppHotkeys, AnArrowAfterTheWindowHasPassedRunsAlone) {
    HotkeyWorld h;
    h.w.press(kLeftArrow);
    h.w.loop.advance(0.1);  // the first arrow has run by now
    EXPECT_EQ(h.frame(), zoneFrame(TileZone::leftHalf));
    h.w.press(kUpArrow);
    // The up arrow waits its own 0.1 s from its own press, although no partner came. Its full top
    // half shows that the left arrow, already run, was not kept for a corner.
    h.w.loop.advance(0.11);
    EXPECT_EQ(h.frame(), zoneFrame(TileZone::topHalf));
}

TEST(AppHotkeys, AnArrowWhosePartnersHaveNoShortcutRunsAtOnce) {
    HotkeyWorld h;
    ShortcutMap map = AppSettings::defaultKeyboardShortcuts();
    // Left can only pair with top or bottom. With both unbound no second key could make a corner,
    // so waiting would be a delay for nothing, and the frame is checked without advancing the
    // time.
    map.erase(ShortcutAction::tileTop);
    map.erase(ShortcutAction::tileBottom);
    h.w.settings().setKeyboardShortcuts(map);
    h.w.press(kLeftArrow);
    EXPECT_EQ(h.frame(), zoneFrame(TileZone::leftHalf));
    EXPECT_FALSE(h.w.delegate().dispatcher().pendingDirectionalAction().has_value());
}

// Each block has its own world, so that one refusal cannot hide another. All press the key for
// centring, which needs a focused window.
TEST(AppHotkeys, ActionsNeedASwitchedOnProgramAFocusedWindowAndAnAllowedApplication) {
    {
        HotkeyWorld h([](AppWorld& w) { w.defaults.set(settings_keys::kIsEnabled, false); });
        h.w.press(13);  // centre
        EXPECT_EQ(h.frame(), (Rect(100, 100, 800, 600)));
        // The missing log line shows the order of the checks: a switched-off program returns
        // before it looks for a window, so it has nothing to report.
        EXPECT_FALSE(h.w.logged("Hotkey 'centerWindow' ignored — no focused window."));
    }
    {
        HotkeyWorld h;
        h.w.desktop.activateApp(kOwnPid);  // the program itself is in front: it has no focused window
        h.w.press(13);
        EXPECT_TRUE(h.w.logged("Hotkey 'centerWindow' ignored — no focused window."));
    }
    {
        HotkeyWorld h([](AppWorld& w) {
            w.defaults.set(settings_keys::kBlacklistedBundleIDs, std::vector<std::string>{"com.example.editor"});
        });
        h.w.press(13);
        EXPECT_EQ(h.frame(), (Rect(100, 100, 800, 600)));
        EXPECT_TRUE(h.w.logged("Hotkey 'centerWindow' skipped for blacklisted bundle ID com.example.editor."));
    }
    {
        // Without the permission no focused window can be read.
        HotkeyWorld h;
        h.w.desktop.setTrusted(false, false);
        h.w.press(13);
        EXPECT_TRUE(h.w.logged("Hotkey 'centerWindow' ignored — no focused window."));
    }
}

TEST(AppHotkeys, MinimizeAllNeedsNoWindowAndFollowsItsSession) {
    HotkeyWorld h([](AppWorld& w) {
        // Two displays side by side, with the editor at x 100 on the first and the browser at x
        // 1600 on the second. Which window is minimized therefore tells which display was chosen.
        w.useScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1440, 900), 2)});
    });
    h.w.bindOnly(ShortcutAction::minimizeAllWindows);
    int32_t otherPid = 0;
    const uint32_t right = h.w.addWindow(Rect(1600, 100, 600, 400), "R", "com.example.browser", &otherPid);
    // No frontmost application: the display under the pointer.
    h.w.desktop.activateApp(kOwnPid);
    h.w.desktop.setPointer(Point{1800, 300});
    h.w.press(17);
    EXPECT_TRUE(h.w.desktop.window(right)->minimized);
    EXPECT_FALSE(h.w.desktop.window(h.window)->minimized);
    // Pressed again while its session is the only one: that display, wherever the pointer is now.
    h.w.desktop.setPointer(Point{300, 300});
    h.w.press(17);
    EXPECT_FALSE(h.w.desktop.window(right)->minimized);
    EXPECT_FALSE(h.w.desktop.window(h.window)->minimized);
}

// At the key press the window can be read, but the program still holds the permission to be
// missing. It is therefore the program's own check, not a failed read, that keeps the window up.
TEST(AppHotkeys, MinimizeAllWithoutThePermissionDoesNothingSilently) {
    HotkeyWorld h;
    h.w.bindOnly(ShortcutAction::minimizeAllWindows);
    h.w.desktop.setTrusted(false, false);
    h.w.loop.advance(2.0);  // the revocation poll notices
    h.w.log->clear();
    h.w.desktop.setTrusted(true, false);  // the window could be read again, but the program still thinks not
    h.w.press(17);
    EXPECT_FALSE(h.w.desktop.window(h.window)->minimized);
}

TEST(AppHotkeys, ThePickerHotKeyTogglesThePickerOnTheFocusedWindowsScreen) {
    HotkeyWorld h([](AppWorld& w) {
        w.useScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1000, 800), 2)});
    });
    // The window has to be on the second display: the picker would open on the first one anyway if
    // it just used the main screen. At x 1600 and 800 wide it ends at 2400, inside that display's
    // 1440 to 2440.
    h.w.desktop.userMoveWindow(h.window, Point{1600, 200});
    h.w.loop.runUntilIdle();
    const auto screens = h.w.desktop.screens().screens();
    h.w.press(37);  // L: the picker
    LayoutPickerManager& picker = h.w.program->layoutPicker();
    ASSERT_TRUE(picker.isVisible());
    EXPECT_EQ(picker.currentScreen(), screens[1]);
    const Rect v = screens[1]->visibleFrame;
    EXPECT_EQ(picker.pickerPanel()->window().frame().center(), v.center()) << "the centre of the visible frame";
    // The monitor's record must change together with the picker, on opening and on closing.
    EXPECT_TRUE(h.w.delegate().eventMonitor().isPickerOpen());

    h.w.press(37);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_FALSE(h.w.delegate().eventMonitor().isPickerOpen());
    EXPECT_FALSE(h.w.program->layoutManager().lastLayoutState()) << "closing applies nothing";

    // The picker is closed at this point, so the next press would open it if the setting were
    // ignored.
    h.w.settings().setLayoutPickerEnabled(false);
    h.w.press(37);
    EXPECT_FALSE(picker.isVisible());
}

// The ring and the preview are kept between openings; a screen reader still hears them named in the
// interface language chosen since.
TEST(AppHotkeys, ThePickersWindowsAreNamedInTheLanguageChosenSinceTheLastOpening) {
    // The bundle is pointed at the project's own resources, so the titles come from the real
    // string tables; the German ones checked below need them.
    HotkeyWorld h(
        [](AppWorld& w) { w.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources"); });
    LayoutPickerManager& picker = h.w.program->layoutPicker();
    // The arrow is pressed without modifiers, so it goes to the open picker as a selection and
    // does not tile the window. The selection matters, because it is what brings up the preview
    // whose title is read later.
    const auto openAndSelect = [&] {
        h.w.press(37);  // L: the picker
        EXPECT_TRUE(picker.isVisible());
        h.w.press(kRightArrow, 0);  // a selection shows the preview
        ASSERT_NE(picker.pickerPanel(), nullptr);
        ASSERT_NE(picker.previewPanel(), nullptr);
    };
    const auto close = [&] {
        h.w.press(kEscape, 0);
        // Gives the closing time to finish, so that the next opening starts from a hidden picker.
        h.w.loop.advance(0.5);
        EXPECT_FALSE(picker.isVisible());
    };
    openAndSelect();
    EXPECT_EQ(picker.pickerPanel()->window().style().title, "Layout Picker");
    EXPECT_EQ(picker.previewPanel()->window().style().title, "Layout Preview");
    close();

    h.w.program->localization().setLanguage(AppLanguage::de);
    // Lets the language change take effect while both windows are closed, so the new titles have
    // to show on windows kept from the first opening.
    h.w.loop.advance(0.1);
    openAndSelect();
    EXPECT_EQ(picker.pickerPanel()->window().style().title, "Layoutauswahl");
    EXPECT_EQ(picker.previewPanel()->window().style().title, "Layoutvorschau");
    // The titles must belong to windows that are on screen again, not to kept ones that stayed
    // hidden.
    EXPECT_TRUE(picker.pickerPanel()->window().isVisible());
    EXPECT_TRUE(picker.previewPanel()->window().isVisible());
    close();
}

TEST(AppHotkeys, ThePickerHotKeyStopsAtADockOverlay) {
    HotkeyWorld h;
    // A full-screen window of the Dock above its own level (Mission Control, Launchpad).
    sim::AppSpec dock;
    dock.bundleIdentifier = "com.apple.dock";
    dock.name = "Dock";
    dock.activationPolicy = ActivationPolicy::accessory;
    const int32_t dockPid = h.w.desktop.addApp(dock);
    WindowInfo overlay;
    overlay.number = 7000;
    overlay.ownerPID = dockPid;
    overlay.ownerName = "Dock";
    // One level above the Dock's own is the least that makes this window an overlay. Its bounds
    // fill the 1440 by 900 display.
    overlay.layer = windowlist::kDockWindowLevel + 1;
    overlay.bounds = Rect(0, 0, 1440, 900);
    overlay.isOnScreen = true;
    h.w.desktop.setSystemWindows({overlay});
    h.w.press(37);
    EXPECT_FALSE(h.w.program->layoutPicker().isVisible());
    EXPECT_TRUE(h.w.logged("Layout picker hotkey ignored: a Dock overlay is on screen."));
}

TEST(AppHotkeys, ACustomLayoutHotKeyAppliesTheLayoutEvenWithoutAFrontmostApplication) {
    HotkeyWorld h;
    CustomLayout layout;
    layout.id = Uuid::random();
    layout.name = "Halves";
    // Slots are fractions of the area a layout fills: the first begins at 0 and the second at 0.5,
    // each half as wide and of full height.
    layout.slots = {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 1)};
    h.w.program->customLayouts().add(layout);
    // The hot key refers to the layout by its identifier, so the layout is added first and the key
    // bound to that same identifier.
    h.w.program->customLayouts().setHotkey(KeyCombo{5, carbon::kControl | carbon::kOption}, layout.id);
    h.w.desktop.activateApp(kOwnPid);
    h.w.press(5);
    EXPECT_EQ(h.w.lastLayout(), LayoutReference::custom(layout.id));
    // With the program itself in front there is no window to take a screen from, so the layout is
    // recorded for the main one.
    EXPECT_TRUE(h.w.lastLayoutOn(h.w.desktop.screens().mainScreen()));
}

TEST(AppHotkeys, AWorkspaceHotKeyWithoutThePermissionOpensThePrivacyPane) {
    // Missing since the launch: the program stays switched on.
    HotkeyWorld h([](AppWorld& w) { w.desktop.setTrusted(false); });
    ASSERT_TRUE(h.w.settings().isEnabled());
    // The identifier is random and belongs to no workspace, yet the privacy pane opens: the
    // permission is checked before the workspace is looked up.
    h.w.delegate().dispatcher().restoreWorkspaceFromHotkey(Uuid::random());
    EXPECT_EQ(h.w.desktop.openedUrls(), std::vector<std::string>{app::kAccessibilityPrivacyURL});

    // Both conditions fail here, switched off and without permission. That no address is opened
    // shows that being switched off is decided first.
    HotkeyWorld off([](AppWorld& w) {
        w.defaults.set(settings_keys::kIsEnabled, false);
        w.desktop.setTrusted(false);
    });
    off.w.delegate().dispatcher().restoreWorkspaceFromHotkey(Uuid::random());
    EXPECT_TRUE(off.w.desktop.openedUrls().empty()) << "a switched-off program ignores it";
}

}  // namespace
}  // namespace qv::apptest
