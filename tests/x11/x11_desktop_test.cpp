// What a real desktop has around the windows: panels that reserve room on one desktop or all, more than
// one monitor, lock keys left on, windows the window manager maximized, and a window manager that
// restarts. Each result is read back from the X server.

#include <algorithm>

#include "platform/own_window_system.h"
#include "platform/screens.h"
#include "platform/x11/x11_own_window_system.h"
#include "settings/app_settings.h"
#include "tabgroups/tab_group_manager.h"
#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

Rect leftHalf(const Rect& area) { return Rect(area.minX(), area.minY(), std::floor(area.width() / 2), area.height()); }

// ------------------------------------------------------------------------------------- work area

TEST_F(X11Test, TilingTakesTheWorkAreaOfTheCurrentDesktop) {
    // A panel on the second desktop only: its work area differs from the first one's.
    probe_->createDock(Rect(0, kDockHeight, 100, 800 - kDockHeight), {100, 0, 0, 0}, 1);
    probe_->setCurrentDesktop(1);
    ASSERT_TRUE(world_->runUntil([&] { return probe_->currentDesktop() == 1 && probe_->workArea().minX() == 100; }));
    const xcb_window_t w = launch({"xlogo", "-name", "deskTwo", "-geometry", "240x180+400+300"}, "deskTwo");
    ASSERT_NE(w, 0u);
    focus(w);

    press({xkey::kControl, xkey::kAlt}, xkey::kLeft);

    const Rect area = probe_->workArea();
    EXPECT_EQ(area, Rect(100, kDockHeight, 1180, 800 - kDockHeight));
    EXPECT_TRUE(waitForFrame(w, leftHalf(area))) << "not the left half of the current desktop's work area";
    EXPECT_TRUE(frameFits(w, leftHalf(area)));
}

// The docks the tray icon is sought among are those whose bands the work area leaves out: a panel of
// another desktop is not there to hold an icon.
TEST_F(X11Test, TheDockBandsAreThoseOfTheDocksOnTheCurrentDesktop) {
    probe_->createDock(Rect(0, kDockHeight, 100, 800 - kDockHeight), {100, 0, 0, 0}, 1);
    x11::X11OwnWindowSystem system(probe_->connection());
    const PixelRect top{0, 0, 1280, int(kDockHeight)}, left{0, 0, 100, 800};
    const auto bands = [&] {
        auto all = system.dockBands();
        std::sort(all.begin(), all.end(), [](const PixelRect& a, const PixelRect& b) { return a.width < b.width; });
        return all;
    };
    // On its desktop, once the manager keeps its room: both panels.
    probe_->setCurrentDesktop(1);
    ASSERT_TRUE(world_->runUntil([&] { return probe_->currentDesktop() == 1 && probe_->workArea().minX() == 100; }));
    EXPECT_EQ(bands(), (std::vector<PixelRect>{left, top}));

    probe_->setCurrentDesktop(0);
    ASSERT_TRUE(world_->runUntil([&] { return probe_->currentDesktop() == 0 && probe_->workArea().minX() == 0; }));
    EXPECT_EQ(bands(), std::vector<PixelRect>{top}) << "a panel of another desktop is taken for one of this one";
}

// ------------------------------------------------------------------------------------- lock keys

TEST_F(X11Test, HotKeysFireWithALockKeyOn) {
    struct Case {
        const char* name;
        std::vector<uint8_t> locks;
        uint16_t bits;
    };
    const Case cases[] = {{"numLocked", {xkey::kNumLock}, XCB_MOD_MASK_2},
                          {"capsLocked", {xkey::kCapsLock}, XCB_MOD_MASK_LOCK},
                          {"bothLocked", {xkey::kNumLock, xkey::kCapsLock}, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t w = launch({"xlogo", "-name", c.name, "-geometry", "240x180+400+300"}, c.name);
        ASSERT_NE(w, 0u);
        focus(w);
        const auto toggle = [&] {
            for (const uint8_t lock : c.locks) {
                probe_->key(lock, true);
                probe_->key(lock, false);
            }
        };
        toggle();
        ASSERT_EQ(probe_->modifierState() & c.bits, c.bits) << "the locks did not come on";

        press({xkey::kControl, xkey::kAlt}, xkey::kLeft);
        EXPECT_TRUE(waitForFrame(w, leftHalf(probe_->workArea()))) << "the hot key did not fire";

        toggle();
        ASSERT_EQ(probe_->modifierState() & c.bits, 0);
        // Gone before the next one is tiled to the same half: two windows there would become a tab group.
        clients_.clear();
        ASSERT_TRUE(world_->runUntil([&] { return !listed(w); }));
    }
}

TEST_F(X11Test, AModifierDragWorksWithNumLockOn) {
    const xcb_window_t logo = launch({"xlogo", "-name", "dragLocked", "-geometry", "240x180+300+200"}, "dragLocked");
    ASSERT_NE(logo, 0u);
    probe_->key(xkey::kNumLock, true);
    probe_->key(xkey::kNumLock, false);
    ASSERT_NE(probe_->modifierState() & XCB_MOD_MASK_2, 0);
    const Rect before = *probe_->frame(logo);

    const Point grab{std::round(before.midX()), std::round(before.midY())};
    modifierDrag(xkey::kAlt, 1, grab, Point{grab.x + 150, grab.y + 90});

    EXPECT_TRUE(waitForFrame(logo, before.offsetBy(150, 90))) << "the drag did not move the window";
    probe_->key(xkey::kNumLock, true);
    probe_->key(xkey::kNumLock, false);
}

// ------------------------------------------------------------------------- held window states

// Windows the window manager holds in a state of its own, each then tiled by a hot key.
TEST_F(X11Test, AMaximizedOrFullScreenWindowLeavesThatStateToBeTiled) {
    struct Case {
        const char* name;
        const char* state;
        const char* second;
    };
    for (const Case& c : {Case{"maxed", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"},
                          Case{"fulled", "_NET_WM_STATE_FULLSCREEN", nullptr}}) {
        SCOPED_TRACE(c.state);
        const xcb_window_t w = launch({"xlogo", "-name", c.name, "-geometry", "240x180+400+300"}, c.name);
        ASSERT_NE(w, 0u);
        probe_->changeState(w, true, c.state, c.second);
        const auto held = [&] {
            const auto states = probe_->states(w);
            return std::find(states.begin(), states.end(), c.state) != states.end();
        };
        ASSERT_TRUE(world_->runUntil(held)) << "the window manager did not take the window into the state";
        ASSERT_TRUE(world_->runUntil([&] { return probe_->frame(w)->width() >= 1280 - 1; }));
        focus(w);

        press({xkey::kControl, xkey::kAlt}, xkey::kLeft);
        const Rect half = leftHalf(probe_->workArea());
        EXPECT_TRUE(waitForFrame(w, half)) << "the held window was not tiled";
        EXPECT_TRUE(frameFits(w, half));
        EXPECT_FALSE(held()) << "the window is still in the state";

        // Gone before the next one is tiled to the same half: two windows there would become a tab group.
        clients_.clear();
        ASSERT_TRUE(world_->runUntil([&] { return !listed(w); }));
    }
}

// --------------------------------------------------------------------------- resize increments

TEST_F(X11Test, MaximizeTogglesBackOnAWindowThatSizesInCharacterCells) {
    const xcb_window_t term = launch({"xterm", "-name", "cellterm", "-geometry", "60x20+200+150"}, "cellterm");
    ASSERT_NE(term, 0u);
    const Size inc = probe_->resizeIncrements(term);
    ASSERT_GT(inc.height, 1) << "xterm sizes in character cells";
    const Rect before = *probe_->frame(term);
    focus(term);

    press({xkey::kControl, xkey::kAlt}, xkey::kReturn);
    const Rect area = probe_->workArea();
    ASSERT_TRUE(waitForFrame(term, area)) << "maximize did not fill the work area as closely as the cells allow";

    press({xkey::kControl, xkey::kAlt}, xkey::kReturn);
    EXPECT_TRUE(waitForFrame(term, before)) << "the second press maximized again instead of restoring";
}

// -------------------------------------------------------------------------------- mouse gestures

TEST_F(X11Test, AClickOfOneButtonAndAPressOfTheOtherMakeTheCombination) {
    // The combination centres the window here: a frame the test can name.
    world_->program().settings().setMouseGestureBindings(
        {{MouseGesture::leftRightCombo, ShortcutAction::centerWindow}});
    const xcb_window_t w = launch({"xlogo", "-name", "combo", "-geometry", "240x180+100+120"}, "combo");
    ASSERT_NE(w, 0u);
    const Rect before = *probe_->frame(w);
    const Point inside{std::round(before.midX()), std::round(before.midY())};
    probe_->moveTo(static_cast<int>(inside.x), static_cast<int>(inside.y));
    world_->settle();

    probe_->key(xkey::kAlt, true);
    world_->settle();
    probe_->button(1, true);
    probe_->button(1, false);
    probe_->button(3, true);
    probe_->button(3, false);
    world_->settle();
    probe_->key(xkey::kAlt, false);
    world_->settle();

    const Rect area = probe_->workArea();
    EXPECT_TRUE(world_->runUntil([&] {
        const auto f = probe_->frame(w);
        return f && std::abs(f->midX() - area.midX()) <= 1 && std::abs(f->midY() - area.midY()) <= 1 &&
               f->size == before.size;
    })) << "the combination did not run: the frame is "
        << probe_->frame(w)->minX() << ", " << probe_->frame(w)->minY();
}

TEST_F(X11Test, BothButtonsHeldTogetherLeaveNoButtonStuckForTheNextGesture) {
    const xcb_window_t w = launch({"xlogo", "-name", "bothHeld", "-geometry", "300x220+200+150"}, "bothHeld");
    ASSERT_NE(w, 0u);
    const Rect before = *probe_->frame(w);
    const Point inside{std::round(before.midX()), std::round(before.midY())};
    probe_->moveTo(static_cast<int>(inside.x), static_cast<int>(inside.y));
    world_->settle();
    probe_->key(xkey::kAlt, true);
    world_->settle();
    probe_->button(1, true);
    world_->settle();
    probe_->button(3, true);
    world_->settle();
    probe_->button(1, false);
    world_->settle();
    probe_->button(3, false);
    world_->settle();
    probe_->key(xkey::kAlt, false);
    world_->settle();
    world_->runUntil([] { return false; }, 0.5);  // past the combination's window

    // A right drag from the lower right resizes, as it does after any finished gesture.
    const Rect now = *probe_->frame(w);
    const Point grab{std::round(now.minX() + now.width() * 0.8), std::round(now.minY() + now.height() * 0.8)};
    modifierDrag(xkey::kAlt, 3, grab, Point{grab.x + 120, grab.y + 80});
    const Rect grown(now.minX(), now.minY(), now.width() + 120, now.height() + 80);
    EXPECT_TRUE(waitForFrame(w, grown)) << "the resize after the two-button press did not happen";
}

// The halves are tiled by hot keys let go in either order before the resize.
class X11CoupledResizeTest : public X11Test, public ::testing::WithParamInterface<LetGo> {};

TEST_P(X11CoupledResizeTest, AResizeAtTheEdgeTwoHalvesShareTakesTheNeighbourAlong) {
    const xcb_window_t left = launch({"xlogo", "-name", "halfL", "-geometry", "300x220+100+150"}, "halfL");
    const xcb_window_t right = launch({"xlogo", "-name", "halfR", "-geometry", "300x220+700+250"}, "halfR");
    ASSERT_NE(left, 0u);
    ASSERT_NE(right, 0u);
    const Rect area = probe_->workArea();
    const Rect leftTile = leftHalf(area);
    const Rect rightTile(leftTile.maxX(), area.minY(), area.maxX() - leftTile.maxX(), area.height());
    // The window manager gives the newest window the focus when it maps it, which may come after `launch`
    // returned: the right one is made active first, so that no late focus of it takes the left one's key.
    focus(right);
    focus(left);
    press({xkey::kControl, xkey::kAlt}, xkey::kLeft, GetParam());
    ASSERT_TRUE(waitForFrame(left, leftTile)) << frameFits(left, leftTile).message();
    focus(right);
    press({xkey::kControl, xkey::kAlt}, xkey::kRight, GetParam());
    ASSERT_TRUE(waitForFrame(right, rightTile)) << frameFits(right, rightTile).message();

    // Grabbed 12 px inside the shared edge, in the left window, and moved 200 px right.
    const Point grab{leftTile.maxX() - 12, std::round(area.midY() + 60)};
    modifierDrag(xkey::kAlt, 3, grab, Point{grab.x + 200, grab.y});

    const double edge = leftTile.maxX() + 200;
    const Rect leftAfter(area.minX(), area.minY(), edge - area.minX(), area.height());
    const Rect rightAfter(edge, area.minY(), area.maxX() - edge, area.height());
    EXPECT_TRUE(waitForFrame(left, leftAfter)) << frameFits(left, leftAfter).message();
    EXPECT_TRUE(waitForFrame(right, rightAfter))
        << "the neighbour did not follow the shared edge: " << frameFits(right, rightAfter).message();
}

INSTANTIATE_TEST_SUITE_P(HotKeysLetGo, X11CoupledResizeTest, ::testing::Values(LetGo::keyFirst, LetGo::modifiersFirst),
                         [](const auto& info) {
                             return std::string(info.param == LetGo::keyFirst ? "KeyFirst" : "ModifiersFirst");
                         });

// ------------------------------------------------------------------------------- decorations

TEST_F(X11Test, AWindowWhoseManagerNeverStatesItsDecorationsIsTiledByTheFrameItSitsIn) {
    const xcb_window_t logo = launch({"xlogo", "-name", "unstated", "-geometry", "300x200+300+250"}, "unstated");
    ASSERT_NE(logo, 0u);
    probe_->deleteProperty(logo, "_NET_FRAME_EXTENTS");
    const auto frameWindow = probe_->frameWindow(logo);
    ASSERT_TRUE(frameWindow.has_value());
    ASSERT_GT(frameWindow->height(), probe_->frame(logo)->height()) << "the manager draws no decorations";
    focus(logo);

    Accessibility& ax = *world_->services().accessibility;
    AXElement element;
    ASSERT_EQ(
        ax.copyElementAtPosition(ax.systemWide(), float(frameWindow->midX()), float(frameWindow->midY()), element),
        ax::kSuccess);
    std::optional<AXValue> size;
    ASSERT_EQ(ax.copyAttributeValue(element, ax::kSize, size), ax::kSuccess);
    ASSERT_NE(axValueAs<Size>(size), nullptr);
    EXPECT_EQ(*axValueAs<Size>(size), frameWindow->size) << "the decorations were left out of the frame";

    // Tiled and centred again and again: the decorations are counted once, never added to the size.
    // A tile is done once the client fills the frame window too: the manager resizes the two one after the
    // other, and a centring that came between them would keep the client's size from before.
    const Rect half = leftHalf(probe_->workArea());
    const Size decorations{frameWindow->width() - probe_->frame(logo)->width(),
                           frameWindow->height() - probe_->frame(logo)->height()};
    const auto tiled = [&] {
        const auto outer = probe_->frameWindow(logo);
        const auto client = probe_->frame(logo);
        return outer == half && client &&
               client->size == Size{half.width() - decorations.width, half.height() - decorations.height};
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        press({xkey::kControl, xkey::kAlt}, xkey::kLeft);
        EXPECT_TRUE(world_->runUntil(tiled, 5)) << "the frame window and its client are not the left half";
        press({xkey::kControl, xkey::kAlt}, xkey::kW);
        EXPECT_TRUE(world_->runUntil([&] { return probe_->frameWindow(logo)->origin != half.origin; }, 5))
            << "the window was not centred";
        world_->settle();
        EXPECT_EQ(probe_->frameWindow(logo)->size, half.size) << "centring changed the size";
    }
}

}  // namespace
}  // namespace qv::x11test
