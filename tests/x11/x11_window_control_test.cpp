// The program on a real X server: hot keys, modifier drags, maximize and restore against real clients,
// each result read back from the X server itself.

#include <sstream>

#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

TEST_F(X11Test, ControlAltLeftTilesTheFocusedXtermToTheLeftHalfOfTheWorkArea) {
    const xcb_window_t term = launch({"xterm", "-name", "tileme", "-geometry", "60x20+400+250"}, "tileme");
    ASSERT_NE(term, 0u);
    focus(term);
    const Rect area = probe_->workArea();
    ASSERT_FALSE(area.isEmpty());

    press({xkey::kControl, xkey::kAlt}, xkey::kLeft);

    const Rect leftHalf(area.minX(), area.minY(), area.width() / 2, area.height());
    EXPECT_TRUE(waitForFrame(term, leftHalf));
    EXPECT_TRUE(frameFits(term, leftHalf));
}

// A window that draws its own title bar keeps an invisible shadow inside its client window and says how wide
// it is: the window the user sees, and the one the program tiles, lists and finds under the pointer, is what
// lies inside that shadow, and it follows the shadow as the client drops it (as it does when tiled).
TEST_F(X11Test, AWindowDrawingItsOwnShadowIsTiledListedAndFoundByWhatShowsOfIt) {
    const xcb_window_t w = createShadowed();
    const auto shown = [&] { return shownInsideShadow(w); };
    ASSERT_TRUE(world_->runUntil([&] {
        return listed(w) && shown() && shown()->size == Size(400, 300) && listedFrame(w) == shown();
    })) << "the window is not listed by what shows of it";

    // Inside the shadow is no window of the program's; inside what shows is this one.
    Accessibility& ax = *world_->services().accessibility;
    const Rect seen = *shown();
    const auto windowAt = [&](Point p) -> uint32_t {
        AXElement element;
        uint32_t number = 0;
        if (ax.copyElementAtPosition(ax.systemWide(), float(p.x), float(p.y), element) != ax::kSuccess) return 0;
        return ax.windowNumber(element, number) == ax::kSuccess ? number : 0;
    };
    EXPECT_EQ(windowAt(Point{seen.minX() + 10, seen.minY() + 10}), w);
    EXPECT_NE(windowAt(Point{seen.minX() - 30, seen.minY() + 10}), w) << "the shadow was taken for the window";

    focus(w);
    const Rect area = probe_->workArea();
    // Each shortcut and the frame it leaves showing: the halves, then centred at the half's size.
    const std::pair<uint8_t, Rect> tiles[] = {
        {xkey::kLeft, Rect(area.minX(), area.minY(), area.width() / 2, area.height())},
        {xkey::kRight, Rect(area.minX() + area.width() / 2, area.minY(), area.width() / 2, area.height())},
        {xkey::kW, Rect(area.minX() + area.width() / 4, area.minY(), area.width() / 2, area.height())}};
    for (const auto& [key, frame] : tiles) {
        SCOPED_TRACE("key " + std::to_string(key));
        press({xkey::kControl, xkey::kAlt}, key);
        EXPECT_TRUE(world_->runUntil([&] { return shown() == frame && listedFrame(w) == frame; }, 10))
            << "shows at (" << shown().value_or(Rect()).minX() << ", " << shown().value_or(Rect()).minY() << ", "
            << shown().value_or(Rect()).width() << " x " << shown().value_or(Rect()).height() << ")";
    }

    // Dropped, as a tiled window's client drops it: the whole client window shows, and the program sees it so.
    probe_->setShadow(w, {0, 0, 0, 0});
    EXPECT_TRUE(world_->runUntil([&] { return listedFrame(w) == probe_->frame(w); }, 10))
        << "the shadow's change went unseen";
    EXPECT_EQ(probe_->frame(w)->size, Size(area.width() / 2 + 122, area.height() + 122));
}

// A window drawing its own 20-px shadow, tiled to the left half, then maximized and restored again and again:
// what shows of it is the whole work area, then the half, each time (openbox once put the maximized window's
// shadow inside the screen on one side and cut it on the other, and restored it to the work area's corner).
TEST_F(X11Test, AWindowDrawingItsOwnShadowMaximizesToTheWorkAreaAndRestoresToItsTileEveryTime) {
    Probe::Kind kind;
    kind.shadow = std::array<uint32_t, 4>{20, 20, 20, 20};
    const xcb_window_t w = probe_->createWindow(Rect(300, 160, 440, 340), "Shadowed by 20", kind);
    const auto shown = [&]() -> std::optional<Rect> {
        const auto f = probe_->frame(w);
        if (!f) return std::nullopt;
        return Rect(f->minX() + 20, f->minY() + 20, f->width() - 40, f->height() - 40);
    };
    const auto seen = [&] {
        const Rect r = shown().value_or(Rect());
        std::ostringstream out;
        out << "shows at (" << r.minX() << ", " << r.minY() << ", " << r.width() << " x " << r.height() << ")";
        return out.str();
    };
    ASSERT_TRUE(world_->runUntil([&] { return listed(w) && shown() && shown()->size == Size(400, 300); }))
        << "the window is not listed";
    focus(w);
    const Rect area = probe_->workArea();
    ASSERT_FALSE(area.isEmpty());
    const Rect leftHalf(area.minX(), area.minY(), area.width() / 2, area.height());
    press({xkey::kControl, xkey::kAlt}, xkey::kLeft);
    ASSERT_TRUE(world_->runUntil([&] { return shown() == leftHalf; }, 10)) << "tiled: " << seen();
    for (int toggle = 0; toggle < 3; ++toggle) {
        SCOPED_TRACE("toggle " + std::to_string(toggle));
        press({xkey::kControl, xkey::kAlt}, xkey::kReturn);
        EXPECT_TRUE(world_->runUntil([&] { return shown() == area && listedFrame(w) == area; }, 10))
            << "maximized: " << seen();
        press({xkey::kControl, xkey::kAlt}, xkey::kReturn);
        EXPECT_TRUE(world_->runUntil([&] { return shown() == leftHalf && listedFrame(w) == leftHalf; }, 10))
            << "restored: " << seen();
    }
}

// Marco keeps the shadow of a window that draws its own inside the work area: maximized, what shows of the
// window lies up to the shadow's width inside the work area. The next press restores it all the same.
class X11MarcoTest : public X11Test {
protected:
    X11MarcoTest() { windowManager_ = WindowManager::marco; }
};

TEST_F(X11MarcoTest, AWindowDrawingItsOwnShadowThatMarcoKeepsInsideTheWorkAreaRestoresOnTheNextPress) {
    const xcb_window_t w = createShadowed();
    ASSERT_TRUE(world_->runUntil([&] { return listed(w) && listedFrame(w) == shownInsideShadow(w); }))
        << "the window is not listed by what shows of it";
    const Rect before = *shownInsideShadow(w);
    focus(w);
    const Rect area = probe_->workArea();
    ASSERT_FALSE(area.isEmpty());
    const auto maximized = [&] {
        const auto s = shownInsideShadow(w);
        return s && area.contains(*s) && s->width() >= area.width() - kShadow[0] - kShadow[1] &&
               s->height() >= area.height() - kShadow[2] - kShadow[3];
    };
    for (int toggle = 0; toggle < 2; ++toggle) {
        SCOPED_TRACE("toggle " + std::to_string(toggle));
        press({xkey::kControl, xkey::kAlt}, xkey::kReturn);
        ASSERT_TRUE(world_->runUntil(maximized, 10)) << "not maximized: " << frameFits(w, area).message();
        press({xkey::kControl, xkey::kAlt}, xkey::kReturn);
        EXPECT_TRUE(world_->runUntil([&] { return shownInsideShadow(w) == before; }, 10))
            << "not restored: " << frameFits(w, before).message();
    }
}

// A shadow wider or taller than the window says nothing the program can use: the window is its whole client
// window, and every tile and maximize leaves it at the frame asked for, however often it is asked.
TEST_F(X11Test, AShadowThatLeavesNothingOfTheWindowShowingIsIgnoredThroughTilesAndMaximizes) {
    const Rect area = probe_->workArea();
    ASSERT_FALSE(area.isEmpty());
    const Rect leftHalf(area.minX(), area.minY(), area.width() / 2, area.height());
    const std::array<uint32_t, 4> shadows[] = {{10000, 10000, 10000, 10000}, {0xFFFFFFFF, 0, 0, 0}};
    for (const auto& shadow : shadows) {
        SCOPED_TRACE("shadow " + std::to_string(shadow[0]) + ", " + std::to_string(shadow[1]) + ", " +
                     std::to_string(shadow[2]) + ", " + std::to_string(shadow[3]));
        Probe::Kind kind;
        kind.shadow = shadow;
        const xcb_window_t w = probe_->createWindow(Rect(300, 160, 400, 300), "Overshadowed", kind);
        const auto listedWhole = [&] { return listed(w) && probe_->frame(w) && listedFrame(w) == probe_->frame(w); };
        ASSERT_TRUE(world_->runUntil(listedWhole)) << "the window is not listed as its whole client window";
        focus(w);
        press({xkey::kControl, xkey::kAlt}, xkey::kLeft);
        EXPECT_TRUE(waitForFrame(w, leftHalf)) << frameFits(w, leftHalf).message();
        for (int toggle = 0; toggle < 3; ++toggle) {
            press({xkey::kControl, xkey::kAlt}, xkey::kReturn);
            EXPECT_TRUE(waitForFrame(w, area)) << "maximize " << toggle << ": " << frameFits(w, area).message();
            press({xkey::kControl, xkey::kAlt}, xkey::kReturn);
            EXPECT_TRUE(waitForFrame(w, leftHalf)) << "restore " << toggle << ": " << frameFits(w, leftHalf).message();
        }
        EXPECT_TRUE(listedWhole()) << "listed apart from the window";
        probe_->minimize(w);
        ASSERT_TRUE(world_->runUntil([&] { return !listed(w); })) << "the window did not go";
    }
}

TEST_F(X11Test, AltDragMovesTheWindowUnderThePointerAndTheWindowNeverSeesThePress) {
    const xcb_window_t logo = launch({"xlogo", "-name", "dragme", "-geometry", "240x180+300+200"}, "dragme");
    ASSERT_NE(logo, 0u);
    const Rect before = dragByItsMiddle(logo, Point{150, 90});

    const Rect moved = before.offsetBy(150, 90);
    EXPECT_TRUE(waitForFrame(logo, moved)) << "the frame did not follow the drag";
    EXPECT_TRUE(frameFits(logo, moved));
    // The window manager would have begun a move of its own had the press reached the window: the frame
    // is exactly where the program put it, at the same size.
    EXPECT_EQ(probe_->frame(logo)->size, before.size);
}

TEST_F(X11Test, AnAltDragEndsWhereThePointerLetGoThoughItsLastMotionsCameFasterThanTheDisplay) {
    const xcb_window_t logo = launch({"xlogo", "-name", "letgo", "-geometry", "240x180+300+200"}, "letgo");
    ASSERT_NE(logo, 0u);
    const Rect before = *probe_->frame(logo);
    const Point grab{std::round(before.midX()), std::round(before.midY())};
    probe_->moveTo(int(grab.x), int(grab.y));
    world_->settle();
    probe_->key(xkey::kAlt, true);
    world_->settle();
    probe_->button(1, true);
    world_->settle();
    for (int i = 1; i <= 5; ++i) {
        probe_->moveTo(int(grab.x) + 10 * i, int(grab.y) + 6 * i);
        world_->runUntil([] { return false; }, 0.03);  // a display frame apart: each one is written
    }
    // The last stretch and the release reach the program together, well within one display frame.
    probe_->moveTo(int(grab.x) + 80, int(grab.y) + 48);
    probe_->moveTo(int(grab.x) + 110, int(grab.y) + 66);
    probe_->button(1, false);
    world_->settle();
    probe_->key(xkey::kAlt, false);
    world_->settle();

    const Rect dropped = before.offsetBy(110, 66);
    EXPECT_TRUE(waitForFrame(logo, dropped, 5))
        << "the window stopped short of the release: " << frameFits(logo, dropped).message();
}

TEST_F(X11Test, AltRightDragInTheLowerRightResizesFromThatCorner) {
    const xcb_window_t logo = launch({"xlogo", "-name", "resizeme", "-geometry", "300x220+200+150"}, "resizeme");
    ASSERT_NE(logo, 0u);
    const Rect before = *probe_->frame(logo);

    const Point grab{std::round(before.minX() + before.width() * 0.8),
                     std::round(before.minY() + before.height() * 0.8)};
    modifierDrag(xkey::kAlt, 3, grab, Point{grab.x + 120, grab.y + 80});

    const Rect grown(before.minX(), before.minY(), before.width() + 120, before.height() + 80);
    EXPECT_TRUE(waitForFrame(logo, grown)) << "the frame did not grow with the drag";
    EXPECT_TRUE(frameFits(logo, grown));
}

TEST_F(X11Test, MaximizeFillsTheWorkAreaAndTheSecondPressRestoresTheFrame) {
    const xcb_window_t w = placeHinted(Size{200, 150}, std::nullopt);
    const Rect before = *probe_->frame(w);
    focus(w);

    press({xkey::kControl, xkey::kAlt}, xkey::kReturn);
    const Rect area = probe_->workArea();
    EXPECT_TRUE(waitForFrame(w, area)) << "maximize did not fill the work area";
    EXPECT_TRUE(frameFits(w, area));

    press({xkey::kControl, xkey::kAlt}, xkey::kReturn);
    EXPECT_TRUE(waitForFrame(w, before)) << "the second press did not restore the frame";
    EXPECT_TRUE(frameFits(w, before));
}

TEST_F(X11Test, MaximizeOfAWindowWithAMaximumSizeStopsThereInsideTheWorkArea) {
    const Size maxClient{640, 420};
    const xcb_window_t w = placeHinted(Size{200, 150}, maxClient);
    const Rect before = *probe_->frame(w);
    const double decorationsWidth = before.width() - 320, decorationsHeight = before.height() - 240;
    focus(w);

    press({xkey::kControl, xkey::kAlt}, xkey::kReturn);

    // The program asks for the whole work area; the window manager holds the client to its maximum size,
    // and the program reads back what the window really did.
    ASSERT_TRUE(world_->runUntil([&] {
        const auto f = probe_->frame(w);
        return f && f->width() == maxClient.width + decorationsWidth &&
               f->height() == maxClient.height + decorationsHeight;
    })) << "the window did not stop at its maximum size";
    const Rect maximized = *probe_->frame(w);
    EXPECT_TRUE(probe_->workArea().contains(maximized));
    Accessibility& ax = *world_->services().accessibility;
    std::optional<AXValue> maximum;
    uint32_t number = 0;
    AXElement element;
    ASSERT_EQ(ax.copyElementAtPosition(ax.systemWide(), float(maximized.midX()), float(maximized.midY()), element),
              ax::kSuccess);
    ASSERT_EQ(ax.windowNumber(element, number), ax::kSuccess);
    EXPECT_EQ(number, w);
    ASSERT_EQ(ax.copyAttributeValue(element, ax::kMaximumSize, maximum), ax::kSuccess);
    ASSERT_NE(axValueAs<Size>(maximum), nullptr);
    EXPECT_EQ(*axValueAs<Size>(maximum),
              (Size{maxClient.width + decorationsWidth, maxClient.height + decorationsHeight}))
        << "the maximum size is the outer frame's";
}

}  // namespace
}  // namespace qv::x11test
