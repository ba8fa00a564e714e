#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "platform/qt/large_image.h"

namespace qv::test {
namespace {

TEST(LargeImageTest, IsAnImageLikeTheToolkitsOwnWhateverItsSize) {
    struct Case {
        QSize size;
        QImage::Format format;
    };
    // Large ones of each depth (an odd width pads the rows of the narrow format), and one too small for
    // memory of its own.
    const Case cases[] = {
        {{3000, 2000}, QImage::Format_ARGB32_Premultiplied},
        {{2001, 1500}, QImage::Format_RGB32},
        {{4001, 3001}, QImage::Format_Grayscale8},
        {{100, 80}, QImage::Format_ARGB32_Premultiplied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height() << " format " << c.format);
        QImage image = qt::makeLargeImage(c.size, c.format);
        const QImage plain(c.size, c.format);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(image.format(), c.format);
        EXPECT_EQ(image.bytesPerLine(), plain.bytesPerLine());
        // Every row can be written to its end, and drawn on.
        image.fill(Qt::black);
        {
            QPainter p(&image);
            p.fillRect(QRect(QPoint(c.size.width() - 10, c.size.height() - 10), QSize(10, 10)), Qt::white);
        }
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(c.size.width() - 1, c.size.height() - 1), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(c.size.width() - 11, c.size.height() - 1), QColor(Qt::black));
        // A copy shares the pixels until one of them is written to.
        QImage copy = image;
        EXPECT_EQ(copy.constBits(), image.constBits());
        copy.setPixelColor(0, 0, Qt::white);
        EXPECT_NE(copy.constBits(), image.constBits());
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
        EXPECT_EQ(copy.pixelColor(0, 0), QColor(Qt::white));
        // The original outlives its last sharer and the other way round (the leak checker sees the rest).
        const QImage sharer = image;
        image = QImage();
        EXPECT_EQ(sharer.pixelColor(c.size.width() - 1, c.size.height() - 1), QColor(Qt::white));
    }
}

TEST(LargeImageTest, AnEmptySizeGivesANullImage) {
    EXPECT_TRUE(qt::makeLargeImage(QSize(0, 2000), QImage::Format_ARGB32_Premultiplied).isNull());
    EXPECT_TRUE(qt::makeLargeImage(QSize(3000, 2000), QImage::Format_Invalid).isNull());
}

}  // namespace
}  // namespace qv::test
