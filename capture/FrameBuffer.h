#pragma once
// The one in-process frame: 4 bytes per pixel (blue, green, red, alpha 255), rows bottom-up,
// stride 4 x width, no gaps. The geometry is fixed by context (640 x 480 or 1280 x 720).
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

using FrameBuffer = std::shared_ptr<unsigned char[]>;

constexpr int kFrameSmallWidth = 640;
constexpr int kFrameSmallHeight = 480;
constexpr int kFrameLargeWidth = 1280;
constexpr int kFrameLargeHeight = 720;
constexpr std::size_t kFrame640Bytes = 640u * 480u * 4u;   // 1,228,800
constexpr std::size_t kFrame1280Bytes = 1280u * 720u * 4u; // 3,686,400

// Asks for `bytes` from `first` on, one request per cache line, ahead of a pass that reads them:
// a frame was usually last written on another core, and the processor's own read-ahead stops at
// every 4 KiB boundary.
inline void askForBytes(const unsigned char *first, std::size_t bytes) {
    for (std::size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(first + offset, 0, 3);
}

// A zero-filled buffer; zeroing also touches every page now rather than in a frame loop.
// Frames are aligned to and offered as 2 MiB pages where the system gives them on request: a
// frame crosses several threads and passes each period, and on 4 KiB pages each pass misses the
// address-translation cache on most of its 900 pages.
inline FrameBuffer makeFrameBuffer(std::size_t bytes) {
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *block = nullptr;
    if (posix_memalign(&block, kHugePage, rounded) != 0)
        throw std::bad_alloc();
    madvise(block, rounded, MADV_HUGEPAGE);
    std::memset(block, 0, bytes);
    return FrameBuffer(static_cast<unsigned char *>(block), [](unsigned char *p) { std::free(p); });
}
