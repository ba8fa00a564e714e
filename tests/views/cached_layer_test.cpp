#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "platform/qt/cached_layer.h"

namespace qv::qt {
namespace {

// Paints a square through the cache onto a fresh image and says how often the drawing itself ran (once per
// band of rows where it is made, none where it is copied).
int paintSquare(const LayerKey& key, const QColor& color, QImage* shown = nullptr) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    int drawn = 0;
    QPainter p(&image);
    paintCachedLayer(p, QRectF(8, 8, 32, 32), key, [&](QPainter& q) {
        ++drawn;
        q.fillRect(QRectF(8, 8, 32, 32), color);
    });
    p.end();
    if (shown) *shown = image;
    return drawn;
}

// A drawing kept for its key is copied, not drawn again; another key draws; forgetting the kept images makes
// the next paint draw again, and every copy shows what the drawing painted.
TEST(CachedLayerTest, AKeptDrawingIsCopiedUntilTheCacheIsForgotten) {
    forgetCachedLayers();
    const QColor red(200, 20, 20);
    LayerKey square("cachedLayerTestSquare");
    square << red;
    EXPECT_GT(paintSquare(square, red), 0);
    QImage copy;
    EXPECT_EQ(paintSquare(square, red, &copy), 0) << "the kept image is copied";
    EXPECT_EQ(copy.pixelColor(20, 20), red);
    EXPECT_EQ(copy.pixelColor(50, 50).alpha(), 0) << "nothing outside the area";

    LayerKey other("cachedLayerTestSquare");
    other << QColor(20, 200, 20);
    EXPECT_GT(paintSquare(other, QColor(20, 200, 20)), 0) << "another key is another drawing";

    forgetCachedLayers();
    QImage again;
    EXPECT_GT(paintSquare(square, red, &again), 0) << "forgotten: drawn again";
    EXPECT_EQ(again.pixelColor(20, 20), red);
}

}  // namespace
}  // namespace qv::qt
