#include "platform/qt/cached_layer.h"
#include "platform/qt/large_image.h"

#include <QColor>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace qv::qt {

namespace {

int directDepth = 0;

struct Entry {
    QImage image;
    uint64_t lastUse = 0;
};

// Painting is the main thread's alone.
struct Cache {
    std::unordered_map<std::string, Entry> entries;
    size_t bytes = 0;
    uint64_t clock = 0;
};

Cache& cache() {
    static Cache c;
    return c;
}

// Enough for the picker in a few looks and the editor's slots (which together cover a display at most) at
// twice the points, with a dragged slot at a few pixel phases; the least recently used go first.
constexpr size_t kBudget = size_t(64) << 20;
// A layer larger than a display of 1600 × 1000 points at twice its points is not worth keeping.
constexpr int64_t kLargestLayer = int64_t(3200) * 2000;
// Rows drawn at once while a layer is made: few enough that no blend reaches the raster engine's pool.
constexpr int kBand = 16;

void evictFor(Cache& c, size_t incoming) {
    while (!c.entries.empty() && c.bytes + incoming > kBudget) {
        auto oldest = c.entries.begin();
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        c.bytes -= size_t(oldest->second.image.sizeInBytes());
        c.entries.erase(oldest);
    }
}

void appendRaw(std::string& bytes, int64_t value) {
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.append(raw, sizeof raw);
}

}  // namespace

LayerKey::LayerKey(std::string_view kind) { *this << kind; }

LayerKey& LayerKey::operator<<(double value) {
    appendRaw(bytes_, std::isfinite(value) ? std::llround(value * 4096) : INT64_MIN);
    return *this;
}

LayerKey& LayerKey::operator<<(int64_t value) {
    appendRaw(bytes_, value);
    return *this;
}

LayerKey& LayerKey::operator<<(std::string_view text) {
    appendRaw(bytes_, int64_t(text.size()));
    bytes_.append(text);
    return *this;
}

LayerKey& LayerKey::operator<<(const QRectF& rect) {
    return *this << rect.x() << rect.y() << rect.width() << rect.height();
}

LayerKey& LayerKey::operator<<(const QColor& color) { return *this << int64_t(color.rgba64()); }

void paintCachedLayer(QPainter& p, const QRectF& area, const LayerKey& key,
                      const std::function<void(QPainter&)>& draw) {
    const QTransform device = p.deviceTransform();
    const QPaintDevice* target = p.device();
    auto direct = [&] {
        p.save();
        draw(p);
        p.restore();
    };
    if (directDepth > 0 || !target || area.isEmpty() || device.type() > QTransform::TxScale || device.m11() <= 0 ||
        device.m22() <= 0 || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return direct();
    // A pixel of margin: anti-aliasing reaches into the pixel beyond an edge.
    const QRect box = device.mapRect(area).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (int64_t(box.width()) * box.height() > kLargestLayer) return direct();

    // The layer's pixels are the device's from the box's corner on: the drawing lands on them as it would
    // on the device, so the image is the same for the same fraction of a pixel and scale.
    const QTransform layer = device * QTransform::fromTranslate(-box.left(), -box.top());
    LayerKey full = key;
    full << area << device.m11() << device.m22() << int64_t(std::llround(layer.dx() * 256))
         << int64_t(std::llround(layer.dy() * 256)) << box.width() << box.height() << int64_t(p.renderHints())
         << target->logicalDpiX() << target->logicalDpiY() << target->devicePixelRatioF();
    Cache& c = cache();
    auto it = c.entries.find(full.bytes());
    if (it == c.entries.end()) {
        const double ratio = target->devicePixelRatioF();
        QImage image = makeLargeImage(box.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Fonts are sized by the device's dots per inch and pixel ratio: the image has the device's.
        image.setDotsPerMeterX(int(std::lround(target->logicalDpiX() / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(target->logicalDpiY() / 0.0254)));
        image.setDevicePixelRatio(ratio);
        {
            QPainter q(&image);
            q.setRenderHints(p.renderHints());
            const QTransform pixels = QTransform::fromScale(1 / ratio, 1 / ratio);
            const QTransform world = layer * pixels;
            for (int y = 0; y < image.height(); y += kBand) {
                q.save();
                q.setWorldTransform(pixels);
                q.setClipRect(QRect(0, y, image.width(), kBand));
                q.setWorldTransform(world);
                draw(q);
                q.restore();
            }
        }
        evictFor(c, size_t(image.sizeInBytes()));
        c.bytes += size_t(image.sizeInBytes());
        it = c.entries.emplace(full.bytes(), Entry{std::move(image), 0}).first;
    }
    it->second.lastUse = ++c.clock;

    p.save();
    // Onto the device's pixels: the painter's transform without its scale and move, the copy one to one.
    const QTransform rest = p.worldTransform().inverted() * device;
    p.setWorldTransform(rest.inverted());
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QImage& image = it->second.image;
    p.drawImage(QRectF(box.left(), box.top(), box.width(), box.height()), image,
                QRectF(0, 0, image.width(), image.height()));
    p.restore();
}

void forgetCachedLayers() {
    Cache& c = cache();
    c.entries.clear();
    c.bytes = 0;
}

bool layersPaintDirectly() { return directDepth > 0; }

DirectLayers::DirectLayers() { ++directDepth; }
DirectLayers::~DirectLayers() { --directDepth; }

}  // namespace qv::qt
