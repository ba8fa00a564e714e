#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "platform/geometry.h"
#include "platform/qt/toolkit_pixels.h"
#include "qt_test_support.h"

namespace qv::qt {
namespace {

// No window larger than the box around every screen is one the program means: the toolkit would make a
// picture of that size to paint it in (a manager once handed a window 65534 pixels square, 17 GB of it).
TEST(ToolkitPixels, OnlyASizeTheScreensHoldFits) {
    test::qtApp();
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    const QSize all = screen->geometry().size() * screen->devicePixelRatio();
    struct Case {
        QSize size;
        bool fits;
    };
    const Case cases[] = {
        {all, true},
        {QSize(1, 1), true},
        {QSize(all.width() + 1, all.height()), false},
        {QSize(all.width(), all.height() + 1), false},
        {QSize(65534, 65534), false},
    };
    for (const Case& c : cases) EXPECT_EQ(fitsScreens(c.size), c.fits) << c.size.width() << " x " << c.size.height();
}

// A window placed from pixels the program planned lies within them at every scale: each edge rounded inward
// to the toolkit's whole units (at twice the scale a panel planned to end on a work area's odd edge, 2119,
// ended at 2120 when rounded to the nearest).
TEST(ToolkitPixels, TheToolkitsRectangleLiesWithinThePixelsItWasPlannedFrom) {
    struct Case {
        double factor;
        QPoint origin;
        QRect pixels;
        QRect toolkit;
    };
    const Case cases[] = {
        // Whole units: unchanged, about the screen's corner.
        {1, {0, 0}, {3, 5, 7, 9}, {3, 5, 7, 9}},
        {2, {0, 0}, {100, 200, 400, 300}, {50, 100, 200, 150}},
        {2, {1280, 0}, {1380, 200, 400, 300}, {1330, 100, 200, 150}},
        // An odd bottom edge (the work area's, 2119): the bottom rounds up no more.
        {2, {0, 0}, {3000, 1999, 480, 120}, {1500, 1000, 240, 59}},
        {2, {0, 0}, {3000, 2000, 480, 119}, {1500, 1000, 240, 59}},
        // An odd left and right edge on a screen at an odd place.
        {2, {1281, 0}, {1282, 0, 301, 10}, {1282, 0, 150, 5}},
        // A scale of one and a half: whole units that come back a hair off stay whole.
        {1.5, {0, 0}, {300, 150, 600, 450}, {200, 100, 400, 300}},
        {1.5, {0, 0}, {301, 151, 600, 450}, {201, 101, 399, 299}},
        // Less than a unit wide: nothing, where it would have been.
        {2, {0, 0}, {11, 10, 1, 4}, {6, 5, 0, 2}},
    };
    for (const Case& c : cases) {
        const QRect t = toolkitWithin(c.pixels, c.origin, c.factor);
        EXPECT_EQ(t, c.toolkit) << c.factor << ": " << c.pixels.x() << ", " << c.pixels.y() << ", " << c.pixels.width()
                                << " x " << c.pixels.height() << " gave " << t.x() << ", " << t.y() << ", " << t.width()
                                << " x " << t.height();
        // Back in pixels, inside the planned ones.
        const auto pixel = [&](int unit, int from) { return from + (unit - from) * c.factor; };
        EXPECT_GE(pixel(t.x(), c.origin.x()), c.pixels.x());
        EXPECT_GE(pixel(t.y(), c.origin.y()), c.pixels.y());
        EXPECT_LE(pixel(t.x() + t.width(), c.origin.x()), c.pixels.x() + c.pixels.width());
        EXPECT_LE(pixel(t.y() + t.height(), c.origin.y()), c.pixels.y() + c.pixels.height());
    }
}

// A frame in fractions of a pixel becomes whole pixels by one rule: inward, the pixels wholly within it (a
// window that must not reach past what it was given); outward, every pixel it touches (what must cover it).
TEST(ToolkitPixels, AFrameInFractionsIsRoundedInwardOrOutwardByItsEdges) {
    struct Case {
        Rect frame;
        QRect inward, outward;
    };
    const Case cases[] = {
        {Rect(10, 20, 300, 200), {10, 20, 300, 200}, {10, 20, 300, 200}},
        // Half a pixel off on each edge: the size goes down a pixel inward, up one outward.
        {Rect(553.5, 100.5, 333, 50), {554, 101, 332, 49}, {553, 100, 334, 51}},
        // An origin on the whole and a fractional far edge.
        {Rect(0, 0, 2119.4, 10.6), {0, 0, 2119, 10}, {0, 0, 2120, 11}},
        // A hair off the whole (a sum at a scale of 1.5) is the whole.
        {Rect(0.1 + 0.2 - 0.3, 99.99999999, 200.00000001, 50), {0, 100, 200, 50}, {0, 100, 200, 50}},
        // Less than a pixel: nothing inward, where it lies; its one pixel outward.
        {Rect(5.2, 5.2, 0.5, 0.5), {6, 6, 0, 0}, {5, 5, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wholePixels(c.frame, PixelRounding::inward), c.inward) << c.frame.minX() << ", " << c.frame.minY();
        EXPECT_EQ(wholePixels(c.frame, PixelRounding::outward), c.outward) << c.frame.minX() << ", " << c.frame.minY();
    }
}

}  // namespace
}  // namespace qv::qt
