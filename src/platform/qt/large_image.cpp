#include "platform/qt/large_image.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace qv::qt {
namespace {

// The system's large page, and the smallest picture worth a mapping of its own.
constexpr size_t kHugePage = 2u * 1024 * 1024;
constexpr size_t kLargeBytes = 2 * kHugePage;
// Where the pixels start past the mapping's start: where the system's allocator puts a large block, and so
// the toolkit's own pictures' rows. Started on the page boundary instead, a copy between such a picture
// and this one loads from addresses 16 bytes from those it has just stored to, with the same low twelve
// bits, which the processor takes for a dependency and waits on: a quarter slower, measured.
constexpr size_t kStart = 16;

struct Mapping {
    void* start = nullptr;
    size_t length = 0;
};

void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->start, mapping->length);
    delete mapping;
}

}  // namespace

QImage makeLargeImage(QSize size, QImage::Format format) {
    if (size.isEmpty() || format == QImage::Format_Invalid) return QImage(size, format);
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows start on 32-bit boundaries, as the toolkit's own images do.
    const size_t line = ((static_cast<size_t>(size.width()) * static_cast<size_t>(depth) + 31) / 32) * 4;
    const size_t bytes = line * static_cast<size_t>(size.height());
    if (bytes < kLargeBytes || line > static_cast<size_t>(INT32_MAX)) return QImage(size, format);
    // Huge pages are used only for whole aligned 2 MB stretches: a page more is mapped, and what lies
    // before the first boundary and after the last page needed is given back at once.
    const size_t length = (kStart + bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return QImage(size, format);
    const auto base = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (base + kHugePage - 1) / kHugePage * kHugePage;
    if (const size_t head = aligned - base; head > 0) munmap(mapped, head);
    if (const size_t tail = kHugePage - (aligned - base); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* start = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Only advice: where the system has no huge pages to give, the memory is as any other.
    madvise(start, length, MADV_HUGEPAGE);
#endif
    auto* mapping = new (std::nothrow) Mapping{start, length};
    if (!mapping) {
        munmap(start, length);
        return QImage(size, format);
    }
    return QImage(static_cast<uchar*>(start) + kStart, size.width(), size.height(), static_cast<qsizetype>(line),
                  format, unmap, mapping);
}

}  // namespace qv::qt
