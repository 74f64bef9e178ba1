#include "engine/FramePixels.h"

#include "engine/FrameFeed.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace {

void dropAlpha(const unsigned char *source, unsigned char *target, int pixels) {
    FrameFeed::dropAlpha(source, target, static_cast<std::size_t>(pixels));
}

// memcpy that also sets every alpha byte to 255, sixteen bytes at a time.
void copyOpaque(const unsigned char *source, unsigned char *target, std::size_t pixels) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t done = 0;
    for (; done + 4 <= pixels; done += 4) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + done * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + done * 4),
                         _mm_or_si128(block, alpha));
    }
    for (; done < pixels; ++done) {
        std::memcpy(target + done * 4, source + done * 4, 3);
        target[done * 4 + 3] = 255;
    }
}

} // namespace

PipBox pipBoxFor(int frameWidth, int frameHeight, int subWidth, int subHeight) {
    PipBox box;
    if (frameWidth == 1280) {
        box.width = 2 * subWidth;
        box.height = 3 * subHeight / 2;
    } else {
        box.width = subWidth;
        box.height = subHeight;
    }
    box.width = std::clamp(box.width, 0, frameWidth);
    box.height = std::clamp(box.height, 0, frameHeight);
    return box;
}

void copyFrameOutside(const unsigned char *frame, int width, int height, const PipBox &box,
                      unsigned char *feed, unsigned char *lastFrame) {
    const bool leaveBox = box.width > 0 && box.height > 0;
    const int keep = width - box.width;
    // Row by row, so each source row is read from memory once for both targets.
    for (int row = 0; row < height; ++row) {
        const int pixels = leaveBox && row < box.height ? keep : width;
        const std::size_t offset = static_cast<std::size_t>(row) * width;
        if (feed)
            dropAlpha(frame + offset * 4, feed + offset * 3, pixels);
        if (lastFrame)
            copyOpaque(frame + offset * 4, lastFrame + offset * 4,
                       static_cast<std::size_t>(pixels));
    }
}

void fillPipBox(const unsigned char *picture, int pictureStride, int frameWidth, const PipBox &box,
                unsigned char *feed, unsigned char *lastFrame) {
    const int firstColumn = frameWidth - box.width;
    for (int row = 0; row < box.height; ++row) {
        const unsigned char *source = picture + static_cast<std::size_t>(row) * pictureStride;
        const std::size_t offset = static_cast<std::size_t>(row) * frameWidth + firstColumn;
        if (feed)
            dropAlpha(source, feed + offset * 3, box.width);
        if (lastFrame)
            std::memcpy(lastFrame + offset * 4, source, static_cast<std::size_t>(box.width) * 4);
    }
}

void setOpaque(unsigned char *frame, std::size_t pixels) {
    copyOpaque(frame, frame, pixels);
}
