#include "platform/qt/smooth_scale.h"

#include <cstring>
#include <vector>

namespace qv::qt {

namespace {

// For each target pixel along one axis: the source pixel at or before its centre and the weight (0–256)
// of the one after, stepped in 16.16 fixed point from the centres as the raster engine steps them; at the
// edges the nearest source pixel alone.
void taps(int from, int to, std::vector<int>& first, std::vector<uint16_t>& weight) {
    first.resize(size_t(to));
    weight.resize(size_t(to));
    const double ratio = double(from) / to;
    const int step = int(ratio * 65536);
    int at = int(0.5 * ratio * 65536) - 32768;
    for (int i = 0; i < to; ++i, at += step) {
        int pixel = at >> 16;
        uint16_t w = uint16_t((at & 0xffff) >> 8);
        if (pixel < 0 || pixel >= from - 1) {
            pixel = pixel < 0 ? 0 : from - 1;
            w = 0;
        }
        first[size_t(i)] = pixel;
        weight[size_t(i)] = w;
    }
}

// Kept from one call to the next: a picture a frame must not cost allocations.
struct Scratch {
    std::vector<int> firstX, firstY;
    std::vector<uint16_t> weightX, weightY, channelWeightX;
    std::vector<uint32_t> left, right, rows[2];
};

}  // namespace

void scaleSmoothly(const QImage& from, QImage& into) {
    const int sw = from.width(), sh = from.height(), dw = into.width(), dh = into.height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    thread_local Scratch s;
    taps(sw, dw, s.firstX, s.weightX);
    taps(sh, dh, s.firstY, s.weightY);
    const size_t channels = size_t(dw) * 4;
    s.channelWeightX.resize(channels);
    for (size_t x = 0; x < size_t(dw); ++x)
        for (size_t c = 0; c < 4; ++c) s.channelWeightX[x * 4 + c] = s.weightX[x];
    s.left.resize(size_t(dw));
    s.right.resize(size_t(dw));
    for (auto& row : s.rows) row.resize(size_t(dw));
    int rowOf[2] = {-1, -1};

    // Source row `y` across the target's width, kept while the next target rows still need it. The
    // channels are blended one by one in plain loops the compiler does many at a time.
    const auto across = [&](int y) -> const uint8_t* {
        for (int i = 0; i < 2; ++i)
            if (rowOf[i] == y) return reinterpret_cast<const uint8_t*>(s.rows[i].data());
        const int slot = rowOf[0] == y - 1 ? 1 : 0;  // keep the row above: the next target row needs it
        rowOf[slot] = y;
        const auto* in = reinterpret_cast<const uint32_t*>(from.constScanLine(y));
        for (size_t x = 0; x < size_t(dw); ++x) {
            const int a = s.firstX[x];
            s.left[x] = in[a];
            s.right[x] = in[a + (s.weightX[x] != 0)];
        }
        const auto* l = reinterpret_cast<const uint8_t*>(s.left.data());
        const auto* r = reinterpret_cast<const uint8_t*>(s.right.data());
        const uint16_t* w = s.channelWeightX.data();
        auto* out = reinterpret_cast<uint8_t*>(s.rows[slot].data());
        for (size_t i = 0; i < channels; ++i) out[i] = uint8_t((l[i] * (256 - w[i]) + r[i] * w[i]) >> 8);
        return out;
    };
    for (int y = 0; y < dh; ++y) {
        const int a = s.firstY[size_t(y)];
        const uint32_t below = s.weightY[size_t(y)], above = 256 - below;
        uint8_t* out = into.scanLine(y);
        const uint8_t* top = across(a);
        if (below == 0) {
            std::memcpy(out, top, channels);
            continue;
        }
        const uint8_t* bottom = across(a + 1);
        for (size_t i = 0; i < channels; ++i) out[i] = uint8_t((top[i] * above + bottom[i] * below) >> 8);
    }
}

}  // namespace qv::qt
