/*
 * Compares decoded pictures channel by channel with a tolerance, and thins a clip's list of
 * pictures by the same test. Each comparison first checks that both pictures have one size and
 * full buffers, which is what lets the pixel loops index both with one offset. Changes can be
 * found coarsely as rectangles of squares, then narrowed to exact bounds inside one of them. The
 * functions keep no state between calls.
 */
#include "onboarding/picture_changes.h"

#include <algorithm>
#include <cstdlib>

namespace qv {

namespace {

// The four bytes are compared separately, alpha included, and a difference equal to `noise` still
// passes: with 8, 0x10 against 0x18 is the same, against 0x19 apart.
bool pixelsApart(uint32_t p, uint32_t q, int noise) {
    if (p == q) return false;
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((p >> shift) & 0xFFu), b = static_cast<int>((q >> shift) & 0xFFu);
        if (std::abs(a - b) > noise) return true;
    }
    return false;
}

bool sameSize(const VideoFrame& a, const VideoFrame& b) {
    // Negative sides count as zero, so the product cannot wrap to a huge size.
    const size_t pixels = static_cast<size_t>(std::max(0, b.width)) * static_cast<size_t>(std::max(0, b.height));
    return a.width == b.width && a.height == b.height && a.argb.size() == pixels && b.argb.size() == pixels;
}

}  // namespace

bool samePicture(const VideoFrame& a, const VideoFrame& b, int noise) {
    if (!sameSize(a, b)) return false;
    for (size_t i = 0; i < b.argb.size(); ++i)
        if (pixelsApart(a.argb[i], b.argb[i], noise)) return false;
    return true;
}

std::vector<Rect> changedAreas(const VideoFrame& a, const VideoFrame& b, int noise, int tile) {
    if (!sameSize(a, b)) return {Rect(0, 0, b.width, b.height)};
    tile = std::max(1, tile);
    // Rounded up so that a partial square at the edge counts: width 40 with tile 16 gives 3
    // columns, the last 8 pixels wide.
    const int columns = (b.width + tile - 1) / tile, rows = (b.height + tile - 1) / tile;
    std::vector<Rect> out;
    std::vector<bool> changed(static_cast<size_t>(columns));
    for (int row = 0; row < rows; ++row) {
        std::fill(changed.begin(), changed.end(), false);
        const int top = row * tile, bottom = std::min(b.height, top + tile);
        for (int y = top; y < bottom; ++y) {
            const size_t line = static_cast<size_t>(y) * static_cast<size_t>(b.width);
            for (int column = 0; column < columns; ++column) {
                // One differing pixel settles a square, so its remaining lines are skipped.
                if (changed[static_cast<size_t>(column)]) continue;
                const int left = column * tile, right = std::min(b.width, left + tile);
                for (int x = left; x < right; ++x)
                    if (pixelsApart(a.argb[line + static_cast<size_t>(x)], b.argb[line + static_cast<size_t>(x)],
                                    noise)) {
                        changed[static_cast<size_t>(column)] = true;
                        break;
                    }
            }
        }
        // Runs of changed squares along the row, each one rectangle.
        for (int column = 0; column < columns;) {
            if (!changed[static_cast<size_t>(column)]) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < columns && changed[static_cast<size_t>(column)]) ++column;
            // `column` is now one past the run: squares 1 and 2 of a 40-pixel width give left 16
            // and right 40, cut from 48.
            const int left = first * tile, right = std::min(b.width, column * tile);
            out.push_back(Rect(left, top, right - left, bottom - top));
        }
    }
    return out;
}

Rect changedBounds(const VideoFrame& a, const VideoFrame& b, const Rect& within, int noise) {
    if (!sameSize(a, b)) return Rect::null();
    const int left = std::max(0, static_cast<int>(within.minX())),
              right = std::min(b.width, static_cast<int>(within.maxX()));
    const int top = std::max(0, static_cast<int>(within.minY())),
              bottom = std::min(b.height, static_cast<int>(within.maxY()));
    // The bounds start inside out, so the first differing pixel sets all four.
    int minX = right, maxX = left - 1, minY = bottom, maxY = top - 1;
    for (int y = top; y < bottom; ++y) {
        const size_t line = static_cast<size_t>(y) * static_cast<size_t>(b.width);
        for (int x = left; x < right; ++x)
            if (pixelsApart(a.argb[line + static_cast<size_t>(x)], b.argb[line + static_cast<size_t>(x)], noise)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = y;
            }
    }
    if (maxX < minX) return Rect::null();
    // Both ends are inclusive, hence the 1: columns 3 to 5 are 3 wide.
    return Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

void dropRepeatedPictures(std::vector<double>& times, std::vector<VideoFrame>& frames, int noise) {
    const size_t n = std::min(times.size(), frames.size());
    if (n == 0) return;
    size_t kept = 1;
    for (size_t i = 1; i < n; ++i) {
        // Compared with the last picture kept, not the one just before, so slow drift adds up:
        // with noise 8, values 0, 5, 10 drop the 5 but keep the 10.
        if (samePicture(frames[kept - 1], frames[i], noise)) continue;
        // Skips moving a picture onto itself, which could lose its pixels.
        if (kept != i) {
            times[kept] = times[i];
            frames[kept] = std::move(frames[i]);
        }
        ++kept;
    }
    times.resize(kept);
    frames.resize(kept);
}

}  // namespace qv
