// The layout picker end to end: the picker modifier with a right click opens the ring on the screen under
// the pointer, an item chosen there lays out that screen's windows, and the monitor's note that the
// picker is open follows what is shown.

#include "app_test_support.h"
#include "layouts/layout_picker_manager.h"

namespace qv::apptest {
namespace {

// Two displays: the focused editor window on the first, two windows on the second.
struct PickerWorld {
    AppWorld w;
    uint32_t editor = 0, left = 0, right = 0;

    explicit PickerWorld(std::vector<FavoriteLayoutRef> favourites = {
                             FavoriteLayoutRef::builtin(WindowLayout::twoHorizontal),
                             FavoriteLayoutRef::builtin(WindowLayout::twoVertical)}) {
        w.useScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1280, 800), 2)});
        right = w.addWindow(Rect(2100, 300, 400, 300), "Right", "com.example.viewer");
        left = w.addWindow(Rect(1500, 200, 400, 300), "Left", "com.example.browser");
        editor = w.addWindow(Rect(100, 100, 800, 600), "Editor", "com.example.editor");
        w.startAndSettle();
        w.settings().setUnifiedFavorites(std::move(favourites));
    }
    uint64_t pickerFlags() { return w.settings().layoutPickerModifierFlags(); }
    void mouse(EventType type, Point at, uint64_t flags = 0) {
        w.desktop.mouse(type, at, flags, 1);
        w.loop.runUntilIdle();
    }
    void rightClickWithThePickerModifier(Point at) {
        w.desktop.flagsChanged(pickerFlags());
        mouse(EventType::rightMouseDown, at, pickerFlags());
        mouse(EventType::rightMouseUp, at, pickerFlags());
        w.desktop.flagsChanged(0);
        w.loop.runUntilIdle();
    }
    LayoutPickerManager& picker() { return w.program->layoutPicker(); }
    // A point of the ring given in the ring's own coordinates (y upwards), in accessibility coordinates.
    Point onRing(Point ringPoint) {
        const Rect f = picker().pickerPanel()->window().frame();
        return Point{f.minX() + ringPoint.x, 900 - f.maxY() + 320 - ringPoint.y};
    }
};

// The picker previews the screen under the pointer, and the layout it commits lands there too, not on the
// focused window's screen.
TEST(AppPicker, TheChosenLayoutLandsOnThePickersScreen) {
    PickerWorld p;
    p.rightClickWithThePickerModifier(Point{2000, 400});
    ASSERT_TRUE(p.picker().isVisible());
    EXPECT_EQ(p.picker().currentScreen(), p.w.desktop.screens().screens()[1]);
    EXPECT_TRUE(p.w.delegate().eventMonitor().isPickerOpen());

    const Point item = p.onRing(LayoutPickerPanel::itemCenter(0, 2));
    p.mouse(EventType::mouseMoved, item);
    ASSERT_EQ(p.picker().selectedIndex(), 0);
    p.mouse(EventType::leftMouseDown, item);
    p.mouse(EventType::leftMouseUp, item);

    EXPECT_FALSE(p.picker().isVisible());
    EXPECT_FALSE(p.w.delegate().eventMonitor().isPickerOpen());
    // Second display: visible (1440, 125, 1280, 775) in accessibility coordinates.
    EXPECT_EQ(p.w.frameOf(p.left), Rect(1440, 125, 640, 775));
    EXPECT_EQ(p.w.frameOf(p.right), Rect(2080, 125, 640, 775));
    EXPECT_EQ(p.w.frameOf(p.editor), Rect(100, 100, 800, 600)) << "the focused window's display is left alone";
}

TEST(AppPicker, EscapeAndAnOutsideClickCloseWithoutApplying) {
    PickerWorld p;
    p.rightClickWithThePickerModifier(Point{2000, 400});
    ASSERT_TRUE(p.picker().isVisible());
    p.mouse(EventType::mouseMoved, p.onRing(LayoutPickerPanel::itemCenter(1, 2)));
    p.w.press(LayoutPickerManager::Keys::kEscape, 0);
    EXPECT_FALSE(p.picker().isVisible());
    EXPECT_FALSE(p.w.delegate().eventMonitor().isPickerOpen());

    p.rightClickWithThePickerModifier(Point{2000, 400});
    ASSERT_TRUE(p.picker().isVisible());
    p.mouse(EventType::leftMouseDown, Point{300, 300});  // the editor's window
    p.mouse(EventType::leftMouseUp, Point{300, 300});
    EXPECT_FALSE(p.picker().isVisible());
    EXPECT_FALSE(p.w.delegate().eventMonitor().isPickerOpen());
    EXPECT_EQ(p.w.frameOf(p.left), Rect(1500, 200, 400, 300));
    EXPECT_FALSE(p.w.program->layoutManager().lastLayoutState());
}

// Without a usable favourite nothing is shown, and the monitor must not think a picker is open: that
// would refuse every throw until some later picker closed.
TEST(AppPicker, ThePickerCountsAsOpenOnlyWhileItIsShown) {
    PickerWorld p({FavoriteLayoutRef::custom(Uuid::random())});
    p.rightClickWithThePickerModifier(Point{2000, 400});
    EXPECT_FALSE(p.picker().isVisible());
    EXPECT_FALSE(p.w.delegate().eventMonitor().isPickerOpen());
    p.w.delegate().dispatcher().showLayoutPicker();
    EXPECT_FALSE(p.w.delegate().eventMonitor().isPickerOpen());

    PickerWorld shortcut;
    shortcut.w.delegate().dispatcher().showLayoutPicker();
    ASSERT_TRUE(shortcut.picker().isVisible());
    EXPECT_TRUE(shortcut.w.delegate().eventMonitor().isPickerOpen()) << "opened by the shortcut";
    shortcut.w.press(LayoutPickerManager::Keys::kEscape, 0);
    EXPECT_FALSE(shortcut.w.delegate().eventMonitor().isPickerOpen());
}

}  // namespace
}  // namespace qv::apptest
