// A scaled desktop: the program's displays, windows and pointer count each monitor's points (its device pixels
// over its scale), so that the program's figures (gaps, zones, rings, the smallest size) are points on the
// screen whatever the scale, and a tile on whole points lands on whole pixels at one and a half. Each result
// is read back from the X server in its pixels.

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <string>

#include "platform/screens.h"
#include "settings/app_settings.h"
#include "settings/shortcut_action.h"
#include "windows/throw_to_zone_manager.h"
#include "windows/tile_overlay_manager.h"
#include "workspaces/display_geometry.h"
#include "workspaces/workspace_manager.h"
#include "workspaces/workspace_model.h"
#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

constexpr double kWidth = 1920, kHeight = 1080;

// What the scaled fixtures share: drags with keys held, and a frame told in words.
class X11ScaleTest : public X11Test {
protected:
    // A drag of the window from the middle of its frame until the pointer is at `to` (pixels), with these keys
    // held; the button is let go unless asked not to.
    void dragItsMiddleTo(xcb_window_t w, std::initializer_list<uint8_t> modifiers, Point to, bool release = true) {
        const Rect before = *probe_->frame(w);
        const Point from{std::round(before.midX()), std::round(before.midY())};
        probe_->moveTo(int(from.x), int(from.y));
        world_->settle();
        for (uint8_t m : modifiers) {
            probe_->key(m, true);
            world_->settle();
        }
        probe_->button(1, true);
        world_->settle();
        constexpr int kSteps = 12;
        for (int i = 1; i <= kSteps; ++i) {
            const double t = double(i) / kSteps;
            probe_->moveTo(int(std::lround(from.x + (to.x - from.x) * t)),
                           int(std::lround(from.y + (to.y - from.y) * t)));
            world_->runUntil([] { return false; }, 0.02);  // the drag paces on the display's frames
        }
        world_->settle();
        if (release) letGo(modifiers);
    }
    void letGo(std::initializer_list<uint8_t> modifiers) {
        probe_->button(1, false);
        world_->settle();
        for (uint8_t m : modifiers) {
            probe_->key(m, false);
            world_->settle();
        }
    }
    static std::string text(const std::optional<Rect>& r) {
        if (!r) return "nowhere";
        return std::to_string(r->minX()) + ", " + std::to_string(r->minY()) + ", " + std::to_string(r->width()) +
               " x " + std::to_string(r->height());
    }
};

class X11ScaledDesktopTest : public X11ScaleTest, public ::testing::WithParamInterface<double> {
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
    // The primary screen's visible frame in points, accessibility coordinates.
    Rect visibleInPoints() {
        const auto screens = world_->services().screens->screens();
        return ScreenSpace::of(screens).visibleFrame(*screens.front()).rect;
    }
    static Rect toPixels(const Rect& points, double s) {
        return Rect(points.minX() * s, points.minY() * s, points.width() * s, points.height() * s);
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
class X11MixedScalesTest : public X11ScaleTest {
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

// A tab group moved across comes whole, by each path that moves one: its members at twice their pixels, its
// frame the same in points, and its bar's band of 28 points twice as many pixels as on the monitor at 1.
TEST_F(X11MixedScalesTest, ATabGroupMovedAcrossByEachPathKeepsItsSizeAndItsBarsPoints) {
    AppSettings& settings = world_->program().settings();
    settings.setAutoTabOnOverlap(false);
    settings.setThrowToZoneEnabled(true);
    settings.setWindowGapsEnabled(false);
    const auto nextDisplay = [&](xcb_window_t shown) {
        focus(shown);
        press({xkey::kControl, xkey::kAlt, xkey::kSuper}, xkey::kRight);
    };
    struct Path {
        const char* name;
        std::function<void(xcb_window_t shown)> move;
    };
    const Path paths[] = {
        {"the next display's hot key", nextDisplay},
        {"a throw to the right",
         [&](xcb_window_t shown) {
             const Rect f = *probe_->frame(shown);
             dragItsMiddleTo(shown, {xkey::kControl, xkey::kAlt},
                             Point{std::round(f.midX()) + 300, std::round(f.midY())});
         }},
        {"the hot key, then a maximize of the group and its restore",
         [&](xcb_window_t shown) {
             nextDisplay(shown);
             ASSERT_TRUE(world_->runUntil([&] { return onHigh(shown); }, 10)) << "the group did not come across";
             world_->settle();
             const Rect across = *probe_->frame(shown);
             press({xkey::kControl, xkey::kAlt}, xkey::kReturn);
             ASSERT_TRUE(world_->runUntil([&] { return probe_->frame(shown)->width() > across.width() + 100; }, 10))
                 << "not maximized: " << text(probe_->frame(shown));
             world_->settle();
             press({xkey::kControl, xkey::kAlt}, xkey::kReturn);
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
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
        world_->settle();
        path.move(a);
        ASSERT_TRUE(world_->runUntil([&] { return onHigh(a); }, 10)) << "the shown member stayed on the monitor at 1";
        const auto cameWhole = [&] {
            const Rect f = *probe_->frame(a);
            const Rect g = grouped.group->frame();
            // The group's frame in points, its member 28 points (56 pixels) below its top.
            return std::abs(f.width() - 2 * member.width()) <= 2 && std::abs(f.height() - 2 * member.height()) <= 2 &&
                   std::abs(g.width() - outer.width()) <= 1 && std::abs(g.height() - outer.height()) <= 1;
        };
        EXPECT_TRUE(world_->runUntil(cameWhole, 10))
            << "the member is " << text(probe_->frame(a)) << ", the group " << text(grouped.group->frame());
        // The hidden member follows, whole on the same monitor.
        EXPECT_TRUE(world_->runUntil([&] { return onHigh(b); }, 10)) << "the hidden member stayed behind";
        TabGroupManager& groups = *world_->program().pending().tabGroupManager;
        EXPECT_EQ(groups.groupCount(), 1u) << "the group broke up";
        clients_.clear();
        ASSERT_TRUE(world_->runUntil([&] { return !listed(a) && !listed(b) && groups.groupCount() == 0; }))
            << "the windows did not go";
    }
}

// The band along the left edge where a dragged window tiles is max(4 % of the width, 70) points wide: on this
// screen 70 points, 140 pixels at twice the scale and 105 at one and a half. Its overlay shows the half 6 points
// inside it. Just outside the band the window goes where it was dragged.
TEST_P(X11ScaledDesktopTest, TheLeftEdgeBandForADropIsItsPointsWide) {
    AppSettings& settings = world_->program().settings();
    settings.setWindowTilingEnabled(true);
    settings.setSnapToEdgesEnabled(false);
    settings.setSmartWindowSnapEnabled(false);
    settings.setWindowGapsEnabled(false);
    const double s = scale();
    const Rect v = visibleInPoints();
    const Rect half(v.minX(), v.minY(), std::floor(v.width() / 2), v.height());
    const double y = std::round(kHeight / 2);
    struct Case {
        const char* name;
        double x;  // where the pointer lets go, pixels
        bool tiles;
    } cases[] = {
        {"a pixel inside the band", std::floor(70 * s) - 1, true},
        {"75 points from the edge", std::ceil(75 * s), false},
    };
    const TileOverlayManager& overlay = world_->program().pending().windowDrag->tileOverlay();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t w = launch({"xlogo", "-name", "dropped", "-geometry", "300x220+700+400"}, "dropped");
        ASSERT_NE(w, 0u);
        const Rect before = *probe_->frame(w);
        dragItsMiddleTo(w, {xkey::kAlt}, Point{c.x, y}, false);
        const Rect held = *probe_->frame(w);
        if (c.tiles) {
            ASSERT_TRUE(world_->runUntil([&] { return overlay.isPanelVisible(); })) << "no overlay in the band";
            // Screen coordinates: the half's bottom is the visible frame's, 6 points inside on every side.
            const Rect screenHalf = ScreenSpace::of(world_->services().screens->screens()).toScreen(AXRect(half)).rect;
            EXPECT_EQ(overlay.overlayPanel()->frame(), screenHalf.insetBy(6, 6));
        } else {
            EXPECT_FALSE(overlay.isPanelVisible()) << "an overlay outside the band";
        }
        letGo({xkey::kAlt});
        if (c.tiles) {
            EXPECT_TRUE(waitForPixels(w, toPixels(half, s)))
                << "at " << text(probe_->frame(w)) << " for the left half " << text(toPixels(half, s));
        } else {
            EXPECT_TRUE(waitForPixels(w, held)) << "moved on to " << text(probe_->frame(w)) << " from " << text(held);
            EXPECT_NEAR(held.midX(), c.x, 2) << "dragged from " << text(before);
        }
        clients_.pop_back();
        ASSERT_TRUE(world_->runUntil([&] { return !listed(w); })) << "the window did not go";
    }
}

// A dragged window whose left edge comes within 8 points of the screen's snaps to it and lands at the outer gap,
// 8 points; at 9 points it stays where it was dragged.
TEST_P(X11ScaledDesktopTest, ADraggedEdgeSnapsWithinItsPointsAndLandsAtTheGap) {
    AppSettings& settings = world_->program().settings();
    settings.setWindowTilingEnabled(false);
    settings.setSnapToEdgesEnabled(true);
    settings.setSmartWindowSnapEnabled(false);
    settings.setWindowGapsEnabled(true);
    settings.setOuterGap(8);
    settings.setInnerGap(8);
    const double s = scale();
    struct Case {
        const char* name;
        double edge;    // where the drag proposes the window's left edge, pixels
        double landed;  // where the left edge lands, pixels
    } cases[] = {
        {"5 points away", std::floor(5 * s), 8 * s},
        {"9 points away", std::ceil(9 * s), std::ceil(9 * s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t w = launch({"xlogo", "-name", "snapped", "-geometry", "300x220+500+400"}, "snapped");
        ASSERT_NE(w, 0u);
        const Rect before = *probe_->frame(w);
        const Point grab{std::round(before.midX()), std::round(before.midY())};
        dragItsMiddleTo(w, {xkey::kAlt}, Point{grab.x + c.edge - before.minX(), grab.y});
        EXPECT_TRUE(world_->runUntil([&] { return std::abs(probe_->frame(w)->minX() - c.landed) <= 1; }, 10))
            << "the left edge is at " << probe_->frame(w)->minX() << " for " << c.landed;
        EXPECT_NEAR(probe_->frame(w)->minY(), before.minY(), 1) << "moved up or down";
        clients_.pop_back();
        ASSERT_TRUE(world_->runUntil([&] { return !listed(w); })) << "the window did not go";
    }
}

// A throw counts its distance in points: within 8 it does nothing, to 45 it almost maximizes (sideways), to 120
// it takes a half, beyond it a third. Each is previewed while the button is held and lands where previewed.
TEST_P(X11ScaledDesktopTest, AThrowsDeadZoneAndRingsAreItsPoints) {
    AppSettings& settings = world_->program().settings();
    settings.setThrowToZoneEnabled(true);
    settings.setWindowGapsEnabled(false);
    const double s = scale();
    const Rect v = visibleInPoints();
    const double w8 = std::floor(v.width() * 0.8), h8 = std::floor(v.height() * 0.8);
    const Rect almost(v.minX() + std::floor((v.width() - w8) / 2), v.minY() + std::floor((v.height() - h8) / 2), w8,
                      h8);
    const double half = std::floor(v.width() / 2), third = std::floor(v.width() / 3);
    const Rect rightHalf(v.minX() + half, v.minY(), v.width() - half, v.height());
    struct Case {
        const char* name;
        double distance;             // points to the right
        std::optional<Rect> landed;  // points; none: where it was
    } cases[] = {
        {"the dead zone", 6, std::nullopt},
        {"the short throw", 40, almost},
        {"the inner ring", 100, rightHalf},
        {"the outer ring", 150, Rect(v.minX() + 2 * third, v.minY(), v.width() - 2 * third, v.height())},
    };
    const ThrowToZoneManager& throws = world_->program().pending().throwToZone->manager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t w = launch({"xlogo", "-name", "thrown", "-geometry", "300x220+700+400"}, "thrown");
        ASSERT_NE(w, 0u);
        const Rect before = *probe_->frame(w);
        const Point grab{std::round(before.midX()), std::round(before.midY())};
        const auto previewed = [&](const Rect& frame) {
            return world_->runUntil([&] { return throws.isActive() && throws.currentPreviewFrame() == frame; }, 10);
        };
        if (c.landed) {
            dragItsMiddleTo(w, {xkey::kControl, xkey::kAlt}, Point{grab.x + std::round(c.distance * s), grab.y}, false);
            EXPECT_TRUE(previewed(*c.landed)) << "previewed " << text(throws.currentPreviewFrame());
        } else {
            // Out into the inner ring and back: the preview goes as the pointer comes within the dead zone.
            dragItsMiddleTo(w, {xkey::kControl, xkey::kAlt}, Point{grab.x + std::round(100 * s), grab.y}, false);
            ASSERT_TRUE(previewed(rightHalf)) << "previewed " << text(throws.currentPreviewFrame());
            probe_->moveTo(int(grab.x + std::round(c.distance * s)), int(grab.y));
            EXPECT_TRUE(previewed(Rect::zero())) << "previewed " << text(throws.currentPreviewFrame());
        }
        letGo({xkey::kControl, xkey::kAlt});
        ASSERT_TRUE(world_->runUntil([&] { return !throws.isActive(); })) << "the throw never ended";
        const Rect expected = c.landed ? toPixels(*c.landed, s) : before;
        EXPECT_TRUE(waitForPixels(w, expected)) << "at " << text(probe_->frame(w)) << " for " << text(expected);
        clients_.pop_back();
        ASSERT_TRUE(world_->runUntil([&] { return !listed(w); })) << "the window did not go";
    }
}

// Made smaller, a window never goes below 100 x 100 points: 200 pixels a side at twice the scale.
TEST_P(X11ScaledDesktopTest, MakeSmallerStopsAtAHundredPointsASide) {
    const double s = scale();
    // A client of 100 points a side: with the manager's title bar, its frame is a little taller and wider, and
    // one step takes more than that from each side.
    const int side = int(std::round(100 * s));
    const std::string geometry = std::to_string(side) + "x" + std::to_string(side) + "+600+300";
    const xcb_window_t w = launch({"xlogo", "-name", "shrunk", "-geometry", geometry}, "shrunk");
    ASSERT_NE(w, 0u);
    world_->settle();
    const Rect before = *probe_->frame(w);
    AXElement element;
    Accessibility& ax = *world_->services().accessibility;
    ASSERT_EQ(ax.copyElementAtPosition(ax.systemWide(), float(before.midX() / s), float(before.midY() / s), element),
              ax::kSuccess);
    auto& windows = world_->program().delegate().windowManager();
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        const auto context = windows.makeWindowContext(element);
        ASSERT_TRUE(context);
        world_->program().delegate().dispatcher().performAction(ShortcutAction::makeSmaller, *context, nullptr);
        EXPECT_TRUE(world_->runUntil(
            [&] {
                const Rect f = *probe_->frame(w);
                return std::abs(f.width() - 100 * s) <= 1 && std::abs(f.height() - 100 * s) <= 1;
            },
            10))
            << "the window is " << text(probe_->frame(w)) << " from " << text(before);
    }
}

// With an outer gap of 7 points, a tile's and a maximized window's edges fall on half pixels at one and a half.
// Each edge is rounded to a pixel once, so what the program reads back lies within the 1 point its decisions
// allow: a second press of the tile finds the window in place and goes on to the next size, and a second press
// of maximize finds it maximized and restores it to that tile.
TEST_P(X11ScaledDesktopTest, ATileOnHalfPixelsStaysInPlaceAndMaximizeTogglesBackToIt) {
    AppSettings& settings = world_->program().settings();
    settings.setWindowGapsEnabled(true);
    settings.setOuterGap(7);
    settings.setInnerGap(8);
    settings.setTileSizeCyclingEnabled(true);
    const double s = scale();
    const Rect v = visibleInPoints();
    const xcb_window_t w = launch({"xlogo", "-name", "halves", "-geometry", "300x220+500+300"}, "halves");
    ASSERT_NE(w, 0u);
    focus(w);
    const auto settledAt = [&](double left, double width) {
        return world_->runUntil(
            [&] {
                const Rect f = *probe_->frame(w);
                return std::abs(f.minX() - left) <= 1 && std::abs(f.width() - width) <= 1;
            },
            10);
    };
    press({xkey::kControl, xkey::kAlt}, xkey::kLeft);
    const double halfWidth = (std::floor(v.width() / 2) - 7 - 4) * s;
    ASSERT_TRUE(settledAt(7 * s, halfWidth)) << "the half is at " << text(probe_->frame(w));
    const Rect half = *probe_->frame(w);
    world_->settle();

    press({xkey::kControl, xkey::kAlt}, xkey::kLeft);
    ASSERT_TRUE(world_->runUntil([&] { return probe_->frame(w)->width() > half.width() * 1.2; }, 10))
        << "the second press did not go on from the half: " << text(probe_->frame(w)) << ", the half " << text(half);
    ASSERT_TRUE(world_->runUntil([&] {
        const Rect f = *probe_->frame(w);
        world_->settle();
        return f == *probe_->frame(w);
    })) << "the next size never came to rest";
    const Rect next = *probe_->frame(w);
    EXPECT_NEAR(next.minX(), 7 * s, 1) << text(next);

    press({xkey::kControl, xkey::kAlt}, xkey::kReturn);
    ASSERT_TRUE(settledAt(7 * s, (v.width() - 14) * s)) << "maximized at " << text(probe_->frame(w));
    world_->settle();
    press({xkey::kControl, xkey::kAlt}, xkey::kReturn);
    EXPECT_TRUE(waitForPixels(w, next)) << "restored to " << text(probe_->frame(w)) << " for " << text(next);
}

INSTANTIATE_TEST_SUITE_P(Scales, X11ScaledDesktopTest, ::testing::Values(2.0, 1.5),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param == 2.0 ? std::string("Twice") : std::string("OneAndAHalf");
                         });

}  // namespace
}  // namespace qv::x11test
