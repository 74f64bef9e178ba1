/*
 * Halves a four-channel picture by turning each pair of source rows into one target row.
 * halveByArea walks the pairs and halveRow does the arithmetic, four pixels at a time where SSE2
 * exists, with halveRowPlain finishing the row. Both ways round alike, so a pixel's value does not
 * depend on which one made it. The target must already have its halved size, as it is checked and
 * not allocated.
 */
#include "AreaHalving.h"

#include "FrameView.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nama {
namespace {

// from and count are in target pixels, so the vector loop can hand over its tail; without SSE2
// from is 0.
void halveRowPlain(const unsigned char *a, const unsigned char *b, unsigned char *out, int from,
                   int count) {
    for (int x = from; x < count; ++x) {
        for (int c = 0; c < 4; ++c) {
            const int i = 8 * x + c;
            // Adding 2 before the shift rounds halves up: 1, 1, 2, 2 sum to 6, and 8 >> 2 gives 2.
            out[4 * x + c] =
                static_cast<unsigned char>((a[i] + a[i + 4] + b[i] + b[i + 4] + 2) >> 2);
        }
    }
}

void halveRow(const unsigned char *a, const unsigned char *b, unsigned char *out, int count) {
    int x = 0;
#if defined(__SSE2__)
    // Four result pixels from eight source pixels of each row: the two rows added in 16 bits,
    // then each pixel to its neighbour.
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    // Each step reads 32 bytes of both rows, which this bound keeps inside the 8 * count bytes
    // used.
    for (; x + 4 <= count; x += 4) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 8 * x));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 8 * x + 16));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 8 * x));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 8 * x + 16));
        // Pixels 0 1 | 2 3 | 4 5 | 6 7, both rows summed.
        const __m128i s01 = _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));
        const __m128i s23 = _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));
        const __m128i s45 = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));
        const __m128i s67 = _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));
        // Pixels 0 2 and 1 3 side by side, then added: results 0 and 1; the same for 2 and 3.
        const __m128i r01 =
            _mm_add_epi16(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
        const __m128i r23 =
            _mm_add_epi16(_mm_unpacklo_epi64(s45, s67), _mm_unpackhi_epi64(s45, s67));
        // Sums reach at most 4 * 255 + 2 = 1022, so 16 bits suffice, and after the shift the
        // saturating pack changes nothing.
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(r01, two), 2);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(r23, two), 2);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * x), _mm_packus_epi16(low, high));
    }
#endif
    halveRowPlain(a, b, out, x, count);
}

} // namespace

void halveByArea(const cv::Mat &source, cv::Mat &target) {
    CV_Assert(source.type() == CV_8UC4 && target.type() == CV_8UC4 &&
              target.cols == source.cols / 2 && target.rows == source.rows / 2);
    const std::size_t rowBytes = static_cast<std::size_t>(source.cols) * 4;
    for (int y = 0; y < target.rows; ++y) {
        // The last target row has no following pair to ask for.
        if (y + 1 < target.rows) {
            askForBytes(source.ptr<unsigned char>(2 * y + 2), rowBytes);
            askForBytes(source.ptr<unsigned char>(2 * y + 3), rowBytes);
        }
        halveRow(source.ptr<unsigned char>(2 * y), source.ptr<unsigned char>(2 * y + 1),
                 target.ptr<unsigned char>(y), target.cols);
    }
}

} // namespace nama
