#include "MirrorFilter.h"

#include "FrameRows.h"
#include "ParamText.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace EM {

namespace {

// target[i] = source[count - 1 - i] for 3-byte pixels. The two ranges must not overlap, and
// source must be readable one byte past its end.
void reverseCopyPlain(const unsigned char *source, unsigned char *target, int count) {
    const unsigned char *from = source + static_cast<std::size_t>(count - 1) * 3;
    for (int i = 0; i < count; ++i, target += 3, from -= 3) {
        target[0] = from[0];
        target[1] = from[1];
        target[2] = from[2];
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Five pixels per step: one 16-byte load, a byte shuffle that reverses the pixel order, one
// 16-byte store whose last byte is rewritten by the next step.
__attribute__((target("ssse3"))) void reverseCopySsse3(const unsigned char *source,
                                                       unsigned char *target, int count) {
    const __m128i reverse = _mm_setr_epi8(12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2, -1);
    int done = 0;
    for (; done + 6 <= count; done += 5) {
        const unsigned char *from = source + static_cast<std::size_t>(count - done - 5) * 3;
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + static_cast<std::size_t>(done) * 3),
                         _mm_shuffle_epi8(pixels, reverse));
    }
    reverseCopyPlain(source, target + static_cast<std::size_t>(done) * 3, count - done);
}

void reverseCopy(const unsigned char *source, unsigned char *target, int count) {
    static const bool fast = __builtin_cpu_supports("ssse3");
    if (fast)
        reverseCopySsse3(source, target, count);
    else
        reverseCopyPlain(source, target, count);
}
#else
void reverseCopy(const unsigned char *source, unsigned char *target, int count) {
    reverseCopyPlain(source, target, count);
}
#endif

// The same for 4-byte pixels, which move whole: four pixels per 16-byte step, reversed by one
// 32-bit shuffle (SSE2, always there on x86-64).
void reverseCopy4(const unsigned char *source, unsigned char *target, int count) {
    int done = 0;
#if defined(__x86_64__)
    for (; done + 4 <= count; done += 4) {
        const unsigned char *from = source + static_cast<std::size_t>(count - done - 4) * 4;
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + static_cast<std::size_t>(done) * 4),
                         _mm_shuffle_epi32(pixels, _MM_SHUFFLE(0, 1, 2, 3)));
    }
#endif
    for (; done < count; ++done)
        std::memcpy(target + static_cast<std::size_t>(done) * 4,
                    source + static_cast<std::size_t>(count - 1 - done) * 4, 4);
}

// Reverses a row of 4-byte pixels in place: blocks of four from both ends trade places, the
// middle that is left is swapped pixel by pixel. No row copy first.
void reverseInPlace4(unsigned char *row, int count) {
    int left = 0;
    int right = count - 4; // first pixel of the right-hand block
#if defined(__x86_64__)
    for (; left + 4 <= right; left += 4, right -= 4) {
        auto *a = reinterpret_cast<__m128i *>(row + static_cast<std::size_t>(left) * 4);
        auto *b = reinterpret_cast<__m128i *>(row + static_cast<std::size_t>(right) * 4);
        const __m128i leftPixels = _mm_loadu_si128(a);
        const __m128i rightPixels = _mm_loadu_si128(b);
        _mm_storeu_si128(a, _mm_shuffle_epi32(rightPixels, _MM_SHUFFLE(0, 1, 2, 3)));
        _mm_storeu_si128(b, _mm_shuffle_epi32(leftPixels, _MM_SHUFFLE(0, 1, 2, 3)));
    }
#endif
    for (int i = left, j = right + 3; i < j; ++i, --j) {
        unsigned char *p = row + static_cast<std::size_t>(i) * 4;
        unsigned char *q = row + static_cast<std::size_t>(j) * 4;
        unsigned char held[4];
        std::memcpy(held, p, 4);
        std::memcpy(p, q, 4);
        std::memcpy(q, held, 4);
    }
}

} // namespace

MirrorFilter::MirrorFilter(const ParamMap &params) {
    SetParam(params);
}

bool MirrorFilter::SetParam(const ParamMap &params) {
    m_hflip = ParamText::flag(params, "hflip", m_hflip);
    m_vflip = ParamText::flag(params, "vflip", m_vflip);
    m_doubleSide = ParamText::flag(params, "dside", m_doubleSide);
    return true;
}

// Left-right and top-bottom are symmetric operations, so the row order of the buffer does not
// matter here.
void MirrorFilter::Draw(EffectImage &image) {
    if (m_doubleSide) {
        const int width = image.width;
        const int bytes = pixelBytes(image);
        const auto reverse = bytes == 4 ? reverseCopy4 : reverseCopy;
        // The right half becomes the left half reversed; the left half is read one byte past
        // its end, which is still inside the row.
        for (int y = 0; y < image.height; ++y) {
            unsigned char *row = image.pixels + static_cast<long long>(y) * image.stride;
            reverse(row, row + static_cast<std::size_t>((width + 1) / 2) * bytes, width / 2);
        }
    }
    if (m_hflip)
        turnLeftRight(image);
    drawAfterLeftRightTurn(image);
}

void MirrorFilter::drawAfterLeftRightTurn(EffectImage &image) {
    if (m_vflip)
        turnTopBottom(image);
}

void MirrorFilter::turnLeftRight(EffectImage &image) {
    const int width = image.width;
    const int bytes = pixelBytes(image);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytes;
    if (bytes == 3 && m_row.size() < rowBytes + 16)
        m_row.resize(rowBytes + 16); // once per frame width; the tail keeps reads in bounds
    for (int y = 0; y < image.height; ++y) {
        unsigned char *row = image.pixels + static_cast<long long>(y) * image.stride;
        if (bytes == 4) {
            reverseInPlace4(row, width);
            continue;
        }
        std::memcpy(m_row.data(), row, rowBytes);
        reverseCopy(m_row.data(), row, width);
    }
}

void MirrorFilter::turnTopBottom(EffectImage &image) {
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * pixelBytes(image);
    if (m_row.size() < rowBytes + 16)
        m_row.resize(rowBytes + 16);
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        unsigned char *a = image.pixels + static_cast<long long>(top) * image.stride;
        unsigned char *b = image.pixels + static_cast<long long>(bottom) * image.stride;
        std::memcpy(m_row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, m_row.data(), rowBytes);
    }
}

} // namespace EM
