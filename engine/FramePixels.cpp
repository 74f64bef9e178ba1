#include "engine/FramePixels.h"

#include "engine/FrameFeed.h"
#include "engine/FrameSettings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <tmmintrin.h>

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

// Both outputs of one row in one pass, sixteen pixels a step. The outputs are not read again by
// this process (the feed goes to another process, the last frame waits for a photo), so the
// stores bypass the cache: the frame no longer has to share it with 6 MB of output.
__attribute__((target("ssse3"))) void publishRowStreaming(const unsigned char *source,
                                                          unsigned char *feed, unsigned char *last,
                                                          int pixels) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int done = 0;
    for (; done + 16 <= pixels; done += 16, source += 64, feed += 48, last += 64) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 16));
        const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 32));
        const __m128i p3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 48));
        auto *lastOut = reinterpret_cast<__m128i *>(last);
        _mm_stream_si128(lastOut, _mm_or_si128(p0, alpha));
        _mm_stream_si128(lastOut + 1, _mm_or_si128(p1, alpha));
        _mm_stream_si128(lastOut + 2, _mm_or_si128(p2, alpha));
        _mm_stream_si128(lastOut + 3, _mm_or_si128(p3, alpha));
        const __m128i a = _mm_shuffle_epi8(p0, pack);
        const __m128i b = _mm_shuffle_epi8(p1, pack);
        const __m128i c = _mm_shuffle_epi8(p2, pack);
        const __m128i d = _mm_shuffle_epi8(p3, pack);
        auto *feedOut = reinterpret_cast<__m128i *>(feed);
        _mm_stream_si128(feedOut, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_stream_si128(feedOut + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_stream_si128(feedOut + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    dropAlpha(source, feed, pixels - done);
    copyOpaque(source, last, static_cast<std::size_t>(pixels - done));
}

bool canStream(const unsigned char *feed, const unsigned char *last, int width) {
    static const bool haveSsse3 = __builtin_cpu_supports("ssse3");
    const auto aligned = [](const void *p) {
        return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0;
    };
    // Every row start stays aligned when a row is a whole number of 16-byte blocks in both.
    return haveSsse3 && feed && last && aligned(feed) && aligned(last) && (width * 3) % 16 == 0;
}

} // namespace

PipBox pipBoxFor(int frameWidth, int frameHeight, int subWidth, int subHeight) {
    PipBox box;
    if (frameWidth == OutputGeometry::kLargeWidth) {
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
    const bool streaming = canStream(feed, lastFrame, width);
    // Row by row, so each source row is read from memory once for both targets.
    for (int row = 0; row < height; ++row) {
        const int pixels = leaveBox && row < box.height ? keep : width;
        const std::size_t offset = static_cast<std::size_t>(row) * width;
        if (streaming) {
            publishRowStreaming(frame + offset * 4, feed + offset * 3, lastFrame + offset * 4,
                                pixels);
            continue;
        }
        if (feed)
            dropAlpha(frame + offset * 4, feed + offset * 3, pixels);
        if (lastFrame)
            copyOpaque(frame + offset * 4, lastFrame + offset * 4,
                       static_cast<std::size_t>(pixels));
    }
    if (streaming)
        _mm_sfence(); // the other process sees the whole frame once the loop lets go of it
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
