#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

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

}  // namespace
}  // namespace qv::qt
