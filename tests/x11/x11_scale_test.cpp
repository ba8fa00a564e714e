// A scaled desktop: the program's displays, windows and pointer count each monitor's points (its device pixels
// over its scale), so that the program's figures (gaps, zones, rings, the smallest size) are points on the
// screen whatever the scale, and a tile on whole points lands on whole pixels at one and a half. Each result
// is read back from the X server in its pixels.

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "platform/screens.h"
#include "settings/app_settings.h"
#include "workspaces/display_geometry.h"
#include "workspaces/workspace_manager.h"
#include "workspaces/workspace_model.h"
#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

constexpr double kWidth = 1920, kHeight = 1080;

class X11ScaledDesktopTest : public X11Test, public ::testing::WithParamInterface<double> {
protected:
    X11ScaledDesktopTest() {
        screenSize_ = Size{kWidth, kHeight};
        displayScale_ = [scale = GetParam()](const Rect&) { return scale; };
    }
    double scale() const { return GetParam(); }
    // Whether the window's frame on the server comes to `expected` (pixels) within a pixel.
    bool waitForPixels(xcb_window_t w, const Rect& expected) {
        return world_->runUntil(
            [&] {
                const auto f = probe_->frame(w);
                return f && std::abs(f->minX() - expected.minX()) <= 1 && std::abs(f->minY() - expected.minY()) <= 1 &&
                       std::abs(f->maxX() - expected.maxX()) <= 1 && std::abs(f->maxY() - expected.maxY()) <= 1;
            },
            10);
    }
    static std::string text(const std::optional<Rect>& r) {
        if (!r) return "nowhere";
        return std::to_string(r->minX()) + ", " + std::to_string(r->minY()) + ", " + std::to_string(r->width()) +
               " x " + std::to_string(r->height());
    }
};

TEST_P(X11ScaledDesktopTest, TheDisplayTheWindowsAndThePointerCountPoints) {
    const auto screens = world_->services().screens->screens();
    ASSERT_EQ(screens.size(), 1u);
    const double s = scale();
    EXPECT_EQ(screens[0]->backingScaleFactor, s);
    EXPECT_EQ(screens[0]->frame, Rect(0, 0, kWidth / s, kHeight / s));
    // Below the dock's band.
    EXPECT_EQ(screens[0]->visibleFrame, Rect(0, 0, kWidth / s, (kHeight - kDockHeight) / s));

    const xcb_window_t w = launch({"xlogo", "-name", "scaled", "-geometry", "300x240+300+150"}, "scaled");
    ASSERT_NE(w, 0u);
    const Rect pixels = *probe_->frame(w);
    ASSERT_TRUE(world_->runUntil([&] { return listedFrame(w) && listedFrame(w)->minX() < pixels.minX(); }))
        << "listed at " << text(listedFrame(w)) << " for " << text(pixels) << " on the server";
    const Rect listedAt = *listedFrame(w);
    EXPECT_NEAR(listedAt.minX(), pixels.minX() / s, 1e-9);
    EXPECT_NEAR(listedAt.minY(), pixels.minY() / s, 1e-9);
    EXPECT_NEAR(listedAt.width(), pixels.width() / s, 1e-9);
    EXPECT_NEAR(listedAt.height(), pixels.height() / s, 1e-9);
    // What lies under a point of points is the window there in pixels.
    AXElement found;
    Accessibility& ax = *world_->services().accessibility;
    ASSERT_EQ(ax.copyElementAtPosition(ax.systemWide(), float(listedAt.midX()), float(listedAt.midY()), found),
              ax::kSuccess);
    uint32_t number = 0;
    EXPECT_TRUE(ax.windowNumber(found, number) == ax::kSuccess && number == w);

    probe_->moveTo(600, 300);
    world_->settle();
    const Point mouse = world_->services().screens->mouseLocation();
    EXPECT_NEAR(mouse.x, 600 / s, 1e-9);
    EXPECT_NEAR(mouse.y, kHeight / s - 300 / s, 1e-9);
}

// Gaps of 8 points: twice as many pixels at twice the scale. Each edge of the tile, on whole points, is
// written on the pixel nearest to it.
TEST_P(X11ScaledDesktopTest, AHalfTileKeepsGapsOfItsPointsAtTheScale) {
    AppSettings& settings = world_->program().settings();
    settings.setWindowGapsEnabled(true);
    settings.setOuterGap(8);
    settings.setInnerGap(8);
    const xcb_window_t w = launch({"xlogo", "-name", "gapped", "-geometry", "300x220+200+150"}, "gapped");
    ASSERT_NE(w, 0u);
    focus(w);
    press({xkey::kControl, xkey::kAlt}, xkey::kLeft);
    const double s = scale();
    const double top = kDockHeight;  // the work area's top
    // Outer gaps of 8 points along the work area's edges, and half the inner gap, 4 points, short of the middle.
    const Rect expected(8 * s, top + 8 * s, kWidth / 2 - 4 * s - 8 * s, kHeight - 8 * s - (top + 8 * s));
    ASSERT_TRUE(waitForPixels(w, expected)) << "the tile is at " << text(probe_->frame(w)) << " for " << text(expected);
    const Rect tile = *probe_->frame(w);
    EXPECT_EQ(tile.minX(), 8 * s) << text(tile);
    EXPECT_EQ(tile.minY(), top + 8 * s) << text(tile);
    EXPECT_EQ(tile.maxY(), kHeight - 8 * s) << text(tile);
    // The frame the program reads back is the tile's, within a point: the toggle restores from it.
    const auto listedAt = listedFrame(w);
    ASSERT_TRUE(listedAt);
    EXPECT_NEAR(listedAt->minX(), 8, 1);
    EXPECT_NEAR(listedAt->maxY(), kHeight / s - 8, 1);
}

// A modifier drag moves the window with the pointer: the pointer's locations and the window's frame count the
// same points, so the window goes as far as the pointer in pixels, not the scale's times as far.
TEST_P(X11ScaledDesktopTest, AModifierDragMovesTheWindowAsFarAsThePointer) {
    const xcb_window_t w = launch({"xlogo", "-name", "dragged", "-geometry", "300x220+250+200"}, "dragged");
    ASSERT_NE(w, 0u);
    const Rect before = dragByItsMiddle(w, Point{240, 120});
    EXPECT_TRUE(waitForPixels(w, before.offsetBy(240, 120)))
        << "moved to " << text(probe_->frame(w)) << " from " << text(before);
}

// A workspace an earlier version saved on this screen counted its pixels: its frames as shares of the pixels'
// visible frame, its display's size in pixels. Read from its file, it puts the window back on the same pixels.
TEST_P(X11ScaledDesktopTest, AWorkspaceSavedInPixelsByAnEarlierVersionRestoresToTheSamePlace) {
    const xcb_window_t w = launch({"xlogo", "-name", "saved", "-geometry", "300x220+500+300"}, "saved");
    ASSERT_NE(w, 0u);
    const Rect before = *probe_->frame(w);
    workspaces::WorkspaceManager& manager = *world_->program().workspaces().manager;
    workspaces::CaptureResult captured = manager.captureWorkspace();
    ASSERT_EQ(captured.windows.size(), 1u);

    // The screen as that version had it, and the record it kept of the window there.
    auto pixels = std::make_shared<Screen>(*world_->services().screens->screens().front());
    pixels->frame = Rect(0, 0, kWidth, kHeight);
    pixels->visibleFrame = Rect(0, 0, kWidth, kHeight - kDockHeight);
    pixels->backingScaleFactor = 1;
    const std::vector<ScreenRef> then{pixels};
    workspaces::WorkspaceWindowRecord& record = captured.windows.front();
    record.relativeFrame = workspaces::captureRelativeFrame(before, *pixels, {}, then, {});
    record.displayLogicalSize = pixels->frame.size;
    workspaces::Workspace saved;
    saved.id = Uuid::random();
    saved.name = "Saved at the scale";
    saved.windows = captured.windows;
    saved.capturedTopology.displays = workspaces::topologyDescriptors(then);
    const workspaces::Workspace read = workspaces::workspaceFromJson(workspaces::toJson(saved));
    ASSERT_EQ(read.capturedTopology.displays.front().size, (Size{kWidth, kHeight}));

    probe_->moveWindow(w, Point{60, 80});
    ASSERT_TRUE(world_->runUntil([&] { return probe_->frame(w)->origin == (Point{60, 80}); }));
    manager.restoreWorkspace(read);
    EXPECT_TRUE(waitForPixels(w, before)) << "restored to " << text(probe_->frame(w)) << " for " << text(before);
}

// A monitor at 1 (the primary) with a taller one at twice the scale on its right.
class X11MixedScalesTest : public X11Test {
protected:
    static constexpr Rect kLow{0, 0, 1280, 800};
    static constexpr Rect kHigh{1280, 0, 1920, 1200};
    X11MixedScalesTest() {
        screenSize_ = Size{kLow.width() + kHigh.width(), kHigh.height()};
        displayScale_ = [](const Rect& pixels) { return pixels.minX() >= kHigh.minX() ? 2.0 : 1.0; };
    }
    void beforeProgramStarts() override { probe_->setMonitors({kLow, kHigh}, 0); }
    bool onHigh(xcb_window_t w) {
        const auto f = probe_->frame(w);
        return f && kHigh.contains(*f);
    }
};

TEST_F(X11MixedScalesTest, TheMonitorsTouchInPointsEachAtItsScale) {
    const auto screens = world_->services().screens->screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0]->backingScaleFactor, 1);
    EXPECT_EQ(screens[1]->backingScaleFactor, 2);
    const ScreenSpace space = ScreenSpace::of(screens);
    EXPECT_EQ(space.toAccessibility(ScreenRect(screens[0]->frame)).rect, kLow);
    // Its left edge where the other's right edge is: no hole, no overlap.
    EXPECT_EQ(space.toAccessibility(ScreenRect(screens[1]->frame)).rect, Rect(1280, 0, 960, 600));
    // The pointer on either side of the seam.
    probe_->moveTo(1279, 100);
    world_->settle();
    EXPECT_EQ(world_->services().screens->mouseLocation(), space.screenPoint(Point{1279, 100}));
    probe_->moveTo(1290, 100);
    world_->settle();
    EXPECT_EQ(world_->services().screens->mouseLocation(), space.screenPoint(Point{1285, 50}));
}

// Moved to the monitor at twice the scale by the next display's hot key, a window keeps its size in points:
// twice its pixels.
TEST_F(X11MixedScalesTest, AWindowMovedAcrossKeepsItsSizeInPoints) {
    const xcb_window_t w = launch({"xlogo", "-name", "across", "-geometry", "300x220+200+150"}, "across");
    ASSERT_NE(w, 0u);
    focus(w);
    const Rect before = *probe_->frame(w);
    press({xkey::kControl, xkey::kAlt, xkey::kSuper}, xkey::kRight);
    ASSERT_TRUE(world_->runUntil([&] { return onHigh(w); }, 10))
        << "the window stayed at " << probe_->frame(w)->minX() << ", " << probe_->frame(w)->minY();
    EXPECT_TRUE(world_->runUntil(
        [&] {
            const Rect f = *probe_->frame(w);
            return std::abs(f.width() - 2 * before.width()) <= 1 && std::abs(f.height() - 2 * before.height()) <= 1;
        },
        10))
        << "it is " << probe_->frame(w)->width() << " x " << probe_->frame(w)->height() << " pixels for "
        << before.width() << " x " << before.height() << " points";
}

// A tab group moved across by its shown member's hot key comes whole, its members at twice their pixels and
// its bar's band of 28 points twice as many pixels as on the monitor at 1.
TEST_F(X11MixedScalesTest, ATabGroupMovedAcrossKeepsItsSizeAndItsBarsPoints) {
    world_->program().settings().setAutoTabOnOverlap(false);
    const xcb_window_t a = launch({"xlogo", "-name", "tabA", "-geometry", "400x300+100+200"}, "tabA");
    const xcb_window_t b = launch({"xlogo", "-name", "tabB", "-geometry", "400x300+650+200"}, "tabB");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const Rect outer = *probe_->frame(a);
    const Grouped grouped = groupWindows({a, b}, outer);
    ASSERT_TRUE(grouped.group);
    // The shown member under the bar: 28 pixels down on the monitor at 1.
    ASSERT_TRUE(world_->runUntil(
        [&] {
            const auto f = probe_->frame(a);
            return f && f->minY() == outer.minY() + kTabBarThickness;
        },
        10))
        << "the member is at " << probe_->frame(a)->minY() << " under a group at " << outer.minY();
    const Rect member = *probe_->frame(a);
    focus(a);
    press({xkey::kControl, xkey::kAlt, xkey::kSuper}, xkey::kRight);
    ASSERT_TRUE(world_->runUntil([&] { return onHigh(a); }, 10)) << "the shown member stayed on the monitor at 1";
    EXPECT_TRUE(world_->runUntil(
        [&] {
            const Rect f = *probe_->frame(a);
            const Rect g = grouped.group->frame();
            // The group's frame in points, its member 28 points (56 pixels) below its top.
            return std::abs(f.width() - 2 * member.width()) <= 2 && std::abs(f.height() - 2 * member.height()) <= 2 &&
                   std::abs(g.width() - outer.width()) <= 1 && std::abs(g.height() - outer.height()) <= 1;
        },
        10))
        << "the member is " << probe_->frame(a)->width() << " x " << probe_->frame(a)->height() << ", the group "
        << grouped.group->frame().width() << " x " << grouped.group->frame().height();
    // The hidden member follows, whole on the same monitor.
    EXPECT_TRUE(world_->runUntil([&] { return onHigh(b); }, 10)) << "the hidden member stayed behind";
}

INSTANTIATE_TEST_SUITE_P(Scales, X11ScaledDesktopTest, ::testing::Values(2.0, 1.5),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param == 2.0 ? std::string("Twice") : std::string("OneAndAHalf");
                         });

}  // namespace
}  // namespace qv::x11test
