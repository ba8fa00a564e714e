#pragma once
// Drawings that stay the same from frame to frame, kept as images at the device's resolution and copied
// onto the painter pixel for pixel. A frame of a view that draws many shapes (a ring of glyphs, a frosted
// disc and its shadow) is then a few copies: no blend of a large shape reaches Qt's raster thread pool,
// and no outline is rasterised again while nothing about it changed.

#include <QRectF>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QColor;
class QPainter;

namespace qv::qt {

// Everything a cached drawing's pixels depend on besides where the painter puts it: what it is, its
// state, its colours. Two drawings with equal keys over the same area must paint the same.
class LayerKey {
public:
    explicit LayerKey(std::string_view kind);
    LayerKey& operator<<(double value);  // to 1/4096
    LayerKey& operator<<(int64_t value);
    LayerKey& operator<<(int value) { return *this << int64_t(value); }
    LayerKey& operator<<(bool value) { return *this << int64_t(value); }
    LayerKey& operator<<(std::string_view text);
    LayerKey& operator<<(const QRectF& rect);
    LayerKey& operator<<(const QColor& color);
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Has `draw` paint, in the painter's own coordinates and inside `area`, into an image kept for the key, the
// painter's scale and the fraction of a device pixel at which the area starts, and copies that image onto
// the painter's whole pixels. The image is drawn in bands of a few device rows (so making it never
// waits for the thread pool either) at full opacity; the copy takes the painter's opacity and clip. Where
// the painter's transform is more than a scale and a move, or it does not blend over, `draw` paints
// directly. `draw` sets the pen, brush and font it uses.
void paintCachedLayer(QPainter& painter, const QRectF& area, const LayerKey& key,
                      const std::function<void(QPainter&)>& draw);

// Drops every kept image: the next paint of each makes it again, as the first after launch does (what a
// measure of a view's first frame starts from).
void forgetCachedLayers();

// While one lives, paintCachedLayer paints directly: what its copies are compared with. A view that keeps
// a larger picture of its own draws without it meanwhile.
bool layersPaintDirectly();
class DirectLayers {
public:
    DirectLayers();
    ~DirectLayers();
    DirectLayers(const DirectLayers&) = delete;
    DirectLayers& operator=(const DirectLayers&) = delete;
};

}  // namespace qv::qt
