// The status icon's states and how it is drawn for the menu bar.

#include <fstream>

#include "app_test_support.h"
#include "test_folder.h"

namespace qv::apptest {
namespace {

// Checks which image, alpha and rendering the status icon gets, and when its button is
// highlighted. The choice of image is a static function of the state and the presence of a bundle
// image, so it is tested as a table without a program. The other tests launch one and read the
// status menu or the status item, with the resources, the darkness and the system version set
// before the launch.
TEST(AppStatusIcon, EachStateHasItsImageAndAlpha) {
    using Image = app::StatusMenu::MenuBarImage;
    // Switching off changes only the alpha, from 1.0 to 0.7, for the bundle image and the symbol
    // alike. The row for moving has a bundle image and still expects a symbol, because that state
    // does not use it.
    struct Case {
        Icon state;
        bool bundleImage;
        Image image;
    } cases[] = {
        {Icon::enabled, true, Image{"MenuBarIconRound30Low", false, "", 0, false, 1.0}},
        {Icon::disabled, true, Image{"MenuBarIconRound30Low", false, "", 0, false, 0.7}},
        {Icon::enabled, false, Image{"rectangle.2.swap", true, "Quorvane", 0, false, 1.0}},
        {Icon::disabled, false, Image{"rectangle.2.swap", true, "Quorvane", 0, false, 0.7}},
        {Icon::moving, true, Image{"arrow.up.and.down.and.arrow.left.and.right", true, "Moving Window", 14, true, 1.0}},
        {Icon::resizing, false, Image{"arrow.up.left.and.arrow.down.right", true, "Resizing Window", 14, true, 1.0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::StatusMenu::menuBarImage(c.state, c.bundleImage), c.image) << rawValue(c.state);
}

TEST(AppStatusIcon, TheBundleImageIsUsedWhenTheResourcesHoldIt) {
    AppWorld w;
    const test::TestFolder own("icon-resources");
    const auto dir = own.path();
    std::filesystem::create_directories(dir / "images");
    // The content is no real image, so the choice rests on the file being there. The temporary
    // stream closes at the end of the statement, which completes the file before the launch looks
    // for it.
    std::ofstream(dir / "images" / "MenuBarIconRound30Low.png") << "png";
    w.bundle.setResourcesDirectory(dir);
    w.start();
    ASSERT_TRUE(w.delegate().statusMenu().menuBarBaseImage().has_value());
    EXPECT_EQ(w.delegate().statusMenu().menuBarBaseImage()->name, "MenuBarIconRound30Low");

    // No resources directory is set here, so the launch falls back to the symbol.
    AppWorld missing;
    missing.start();
    EXPECT_EQ(missing.delegate().statusMenu().menuBarBaseImage()->name, "rectangle.2.swap");
}

TEST(AppStatusIcon, ALightMenuBarGetsATemplateAndADarkOneATintedImageBeforeVersion27) {
    // The rows for 26 and 27 mark the boundary: with the same dark menu bar the first still gets a
    // tinted image and the second a template.
    struct Case {
        bool dark;
        int os;
        app::StatusMenu::MenuBarRendering rendering;
    } cases[] = {{false, 15, app::StatusMenu::MenuBarRendering::templateImage},
                 {true, 15, app::StatusMenu::MenuBarRendering::tinted},
                 {true, 26, app::StatusMenu::MenuBarRendering::tinted},
                 {true, 27, app::StatusMenu::MenuBarRendering::templateImage}};
    for (const Case& c : cases) {
        AppWorld w;
        w.appearance.setSystemDark(c.dark);
        w.appearance.setOsMajorVersion(c.os);
        w.start();
        EXPECT_EQ(w.delegate().statusMenu().menuBarRendering(), c.rendering) << c.dark << " " << c.os;
    }
}

TEST(AppStatusIcon, TheButtonIsHighlightedExactlyWhileThePanelIsShown) {
    AppWorld w;
    w.addWindow(Rect(100, 100, 800, 600));
    w.startAndSettle();
    w.statusItem().click(MouseButton::left);
    w.loop.runUntilIdle();
    EXPECT_TRUE(w.statusItem().isHighlighted());
    w.delegate().statusMenu().updateMenuBarIcon(Icon::moving);
    EXPECT_TRUE(w.statusItem().isHighlighted()) << "a new state keeps the highlight of the shown panel";
    w.statusItem().click(MouseButton::left);
    // Closing the panel takes simulated time, so the clock is advanced here; draining the loop
    // would not be enough to let that time pass.
    w.loop.advance(0.2);
    EXPECT_FALSE(w.statusItem().isHighlighted());
    // Drawing a new state after the panel has closed must not bring the highlight back.
    w.delegate().statusMenu().updateMenuBarIcon(Icon::enabled);
    EXPECT_FALSE(w.statusItem().isHighlighted());
}

}  // namespace
}  // namespace qv::apptest
