#include "platform/qt/smooth_scale.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv::qt {

namespace {

// For target pixels `first` to `first + count` along one axis of `to`: the source pixel at or before each
// one's centre and the weight (0–256) of the one after, stepped in 16.16 fixed point from the centres as
// the raster engine steps them; at the edges the nearest source pixel alone.
void taps(int from, int to, int first, int count, std::vector<int>& pixels, std::vector<uint16_t>& weight) {
    pixels.resize(size_t(count));
    weight.resize(size_t(count));
    const double ratio = double(from) / to;
    const int step = int(ratio * 65536);
    int at = int(0.5 * ratio * 65536) - 32768 + first * step;
    for (int i = 0; i < count; ++i, at += step) {
        int pixel = at >> 16;
        uint16_t w = uint16_t((at & 0xffff) >> 8);
        if (pixel < 0 || pixel >= from - 1) {
            pixel = pixel < 0 ? 0 : from - 1;
            w = 0;
        }
        pixels[size_t(i)] = pixel;
        weight[size_t(i)] = w;
    }
}

// Kept from one call to the next: a picture a frame must not cost allocations.
struct Scratch {
    std::vector<int> firstX, firstY;
    std::vector<uint16_t> weightX, weightY, channelWeightX;
    std::vector<uint32_t> left, right, rows[2];
};

// The blends below are plain loops over channels that the compiler does many at a time; on x86-64 they
// are also compiled for the wider vector units, picked once at load time by what the processor has.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__)
#define QV_WIDE_VECTORS __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define QV_WIDE_VECTORS
#endif

// Each channel of `left` and `right` weighed by the weight (0–256) of `right`, channel by channel.
QV_WIDE_VECTORS void blendAcross(const uint8_t* __restrict left, const uint8_t* __restrict right,
                                 const uint16_t* __restrict weight, uint8_t* __restrict out, size_t channels) {
    for (size_t i = 0; i < channels; ++i) out[i] = uint8_t((left[i] * (256 - weight[i]) + right[i] * weight[i]) >> 8);
}

// Two rows weighed (together at most 256), in 16 bits, rounded as the raster engine rounds a blend at an
// opacity when `round`.
QV_WIDE_VECTORS void blendRows(const uint8_t* __restrict top, const uint8_t* __restrict bottom, uint16_t upper,
                               uint16_t lower, uint16_t round, uint8_t* __restrict out, size_t channels) {
    for (size_t i = 0; i < channels; ++i) out[i] = uint8_t(uint16_t(top[i] * upper + bottom[i] * lower + round) >> 8);
}

}  // namespace

void scaleSmoothly(const QImage& from, QImage& into) { scaleSmoothly(from, into.size(), QPoint(0, 0), into); }

void scaleSmoothly(const QImage& from, QSize to, QPoint origin, QImage& into, int opacity) {
    const int sw = from.width(), sh = from.height(), dw = into.width(), dh = into.height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || to.isEmpty()) return;
    opacity = std::clamp(opacity, 0, 256);
    thread_local Scratch s;
    taps(sw, to.width(), origin.x(), dw, s.firstX, s.weightX);
    taps(sh, to.height(), origin.y(), dh, s.firstY, s.weightY);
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
        blendAcross(l, r, w, out, channels);
        return out;
    };
    uchar* bits = into.bits();  // one detach for the whole fill
    const qsizetype stride = into.bytesPerLine();
    for (int y = 0; y < dh; ++y) {
        const int a = s.firstY[size_t(y)];
        const uint32_t below = s.weightY[size_t(y)], above = 256 - below;
        uint8_t* out = bits + stride * y;
        const uint8_t* top = across(a);
        if (below == 0 && opacity == 256) {
            std::memcpy(out, top, channels);
            continue;
        }
        const uint8_t* bottom = below == 0 ? top : across(a + 1);
        if (opacity == 256) {
            blendRows(top, bottom, uint16_t(above), uint16_t(below), 0, out, channels);
            continue;
        }
        // The opacity goes into the two rows' weights, rounded as the raster engine rounds a blend at an
        // opacity.
        const auto upper = uint16_t((above * uint32_t(opacity) + 128) >> 8);
        const auto lower = uint16_t((below * uint32_t(opacity) + 128) >> 8);
        blendRows(top, bottom, upper, lower, 128, out, channels);
    }
}

}  // namespace qv::qt

namespace qv::qt {

namespace {

// For each target pixel along one axis brought down from `from` to `to` pixels: the first source pixel
// under it and the weights (together 65536) of it and those that follow, as much of each as it covers.
struct Footprints {
    std::vector<int> first, count;
    std::vector<uint32_t> weights;  // each target's `count` weights, one after the other
    std::vector<size_t> at;         // where each target's weights start
};

// One source row's channels, weighed, added to the sums.
QV_WIDE_VECTORS void accumulate(const uint8_t* __restrict in, uint32_t weight, uint32_t* __restrict sums,
                                size_t channels) {
    for (size_t i = 0; i < channels; ++i) sums[i] += in[i] * weight;
}

// The sums of a row brought down, ·256 (they are ·65536), then cleared for the next row.
QV_WIDE_VECTORS void takeSums(uint32_t* __restrict sums, uint16_t* __restrict row, size_t channels) {
    for (size_t i = 0; i < channels; ++i) {
        row[i] = uint16_t((sums[i] + 128) >> 8);
        sums[i] = 0;
    }
}

void footprints(int from, int to, Footprints& f) {
    f.first.assign(size_t(to), 0);
    f.count.assign(size_t(to), 0);
    f.at.assign(size_t(to), 0);
    f.weights.clear();
    // In units of 1/to of a source pixel: target pixel i covers [i·from, (i+1)·from).
    for (int i = 0; i < to; ++i) {
        const int64_t begin = int64_t(i) * from, end = begin + from;
        const int firstPixel = int(begin / to), lastPixel = int((end - 1) / to);
        f.first[size_t(i)] = firstPixel;
        f.count[size_t(i)] = lastPixel - firstPixel + 1;
        f.at[size_t(i)] = f.weights.size();
        uint32_t given = 0;
        for (int pixel = firstPixel; pixel <= lastPixel; ++pixel) {
            const int64_t covered = std::min(end, int64_t(pixel + 1) * to) - std::max(begin, int64_t(pixel) * to);
            const auto w = uint32_t((covered * 65536 + from / 2) / from);
            f.weights.push_back(w);
            given += w;
        }
        // Rounding leaves the sum a little off 65536: the largest share takes the rest.
        auto* mine = f.weights.data() + f.at[size_t(i)];
        auto* largest = std::max_element(mine, mine + f.count[size_t(i)]);
        *largest = *largest + 65536 - given;
    }
}

}  // namespace

void averageDown(const QImage& from, QImage& into) {
    const int sw = from.width(), sh = from.height(), dw = into.width(), dh = into.height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || dw > sw || dh > sh) return;
    thread_local Footprints acrossKept, downKept;
    thread_local std::vector<uint32_t> sumsKept;
    thread_local std::vector<uint16_t> rowKept;
    Footprints& across = acrossKept;
    Footprints& down = downKept;
    std::vector<uint32_t>& sums = sumsKept;
    std::vector<uint16_t>& row = rowKept;
    footprints(sw, dw, across);
    footprints(sh, dh, down);
    // Down first, every channel of a row at once (the compiler does many at a time), then across the
    // fewer rows that leaves; channels ·256 in between.
    const size_t sourceChannels = size_t(sw) * 4;
    sums.resize(sourceChannels);
    row.resize(sourceChannels);
    uchar* bits = into.bits();
    std::fill(sums.begin(), sums.end(), 0u);
    for (int y = 0; y < dh; ++y) {
        const uint32_t* w = down.weights.data() + down.at[size_t(y)];
        for (int k = 0; k < down.count[size_t(y)]; ++k)
            accumulate(from.constScanLine(down.first[size_t(y)] + k), w[k], sums.data(), sourceChannels);
        takeSums(sums.data(), row.data(), sourceChannels);
        // Across, two channels to a 64-bit multiply: a channel (at most 65280) times a weight (at most
        // 65536), summed, stays inside its 32 bits.
        // Locals: a store through a byte pointer could otherwise change them, read again at each pixel.
        uint8_t* out = bits + into.bytesPerLine() * y;
        const uint16_t* channels = row.data();
        const int* first = across.first.data();
        const int* count = across.count.data();
        const size_t* at = across.at.data();
        const uint32_t* allWeights = across.weights.data();
        for (int x = 0; x < dw; ++x) {
            const uint16_t* pixel = channels + size_t(first[x]) * 4;
            const uint32_t* weights = allWeights + at[x];
            uint64_t evens = 0, odds = 0;
            for (int k = 0, n = count[x]; k < n; ++k, pixel += 4) {
                uint64_t packed;
                std::memcpy(&packed, pixel, sizeof packed);
                evens += (packed & 0x0000FFFF0000FFFFull) * weights[k];
                odds += ((packed >> 16) & 0x0000FFFF0000FFFFull) * weights[k];
            }
            const auto channel = [](uint64_t sum) { return uint8_t(((sum & 0xFFFFFFFFull) + (1u << 23)) >> 24); };
            out[size_t(x) * 4 + 0] = channel(evens);
            out[size_t(x) * 4 + 1] = channel(odds);
            out[size_t(x) * 4 + 2] = channel(evens >> 32);
            out[size_t(x) * 4 + 3] = channel(odds >> 32);
        }
    }
}

}  // namespace qv::qt
