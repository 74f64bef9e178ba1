#pragma once
// A caller's frame: 4 bytes per pixel (blue, green, red, alpha), rows stored bottom-up.
// Picture coordinates (y down from the top of the picture) map to buffer row height-1-y.
#include <cstddef>
#include <cstdint>

namespace nama {

struct FrameView {
    unsigned char *pixels = nullptr;
    int width = 0;
    int height = 0;

    int stride() const { return width * 4; }
    unsigned char *pictureRow(int y) const {
        return pixels + static_cast<std::ptrdiff_t>(height - 1 - y) * stride();
    }
};

// Asks for `bytes` from `first` on, one request per cache line, ahead of the pass that reads
// them: after the camera's pause the frame is in none of this core's caches, and the
// processor's own read-ahead stops at every 4 KiB boundary.
inline void askForBytes(const unsigned char *first, std::size_t bytes) {
    for (std::size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(first + offset, 0, 3);
}

// Grey level (BT.601 weights) of picture point (x, y), bilinear; 0 outside the picture.
inline float sampleGrey(const FrameView &f, float x, float y) {
    if (!(x >= 0.0f && y >= 0.0f && x <= f.width - 1.0f && y <= f.height - 1.0f))
        return 0.0f;
    int x0 = static_cast<int>(x);
    int y0 = static_cast<int>(y);
    if (x0 > f.width - 2)
        x0 = f.width - 2;
    if (y0 > f.height - 2)
        y0 = f.height - 2;
    const float fx = x - x0;
    const float fy = y - y0;
    const unsigned char *a = f.pictureRow(y0) + 4 * x0;
    const unsigned char *b = f.pictureRow(y0 + 1) + 4 * x0;
    auto grey = [](const unsigned char *p) {
        return static_cast<float>(p[0] * 29 + p[1] * 150 + p[2] * 77) * (1.0f / 256.0f);
    };
    const float top = grey(a) + (grey(a + 4) - grey(a)) * fx;
    const float bottom = grey(b) + (grey(b + 4) - grey(b)) * fx;
    return top + (bottom - top) * fy;
}

} // namespace nama
