/*
 * Samples a picture at a row of fixed-point positions, each result being the rounded weighted mean
 * of four neighbouring pixels, packed into 32 bits. sampleBilinearRow takes the AVX2 path where
 * the processor has it and otherwise goes pixel by pixel through samplePixel. The AVX2 path itself
 * falls back to samplePixel near the picture's edges and for the end of the row. Weights and
 * rounding are the same integers everywhere, so the paths agree bit for bit and must be changed
 * together.
 */
#include "BilinearRow.h"

#include "CpuFeatures.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nama {
namespace {

// Masks out the part of a position below one pixel.
constexpr int kFraction = kSampleSubpixels - 1;
constexpr int kWeightBits = 2 * kSampleSubpixelBits; // the four weights add up to 1 << this
// Half of the weight total, which makes the truncating shift round to the nearest value.
constexpr int kWeightRounding = 1 << (kWeightBits - 1);

std::uint32_t samplePixel(const cv::Mat &picture, PictureEdge edge, int X, int Y) {
    // The shift rounds down for negative positions too: X = -1 gives ix = -1 with the largest
    // fraction, so the weights still run from left to right across the border.
    const int ix = X >> kSampleSubpixelBits, iy = Y >> kSampleSubpixelBits;
    // Returns early only when all four neighbours are outside. At ix = -1 the right-hand pixels
    // can still be in column 0, so that position goes on.
    if (edge == PictureEdge::Transparent &&
        (ix < -1 || iy < -1 || ix >= picture.cols || iy >= picture.rows))
        return 0;
    const int fx = X & kFraction, fy = Y & kFraction;
    // Each weight is the share of the opposite corner's area. Halfway in both directions all four
    // are equal; with both fractions 0 the whole weight falls on w00.
    const int w00 = (kSampleSubpixels - fx) * (kSampleSubpixels - fy);
    const int w01 = fx * (kSampleSubpixels - fy);
    const int w10 = (kSampleSubpixels - fx) * fy, w11 = fx * fy;
#if defined(__SSE2__)
    // With all four neighbours inside, the 8-byte loads read exactly two pixels of each row.
    if (ix >= 0 && iy >= 0 && ix + 1 < picture.cols && iy + 1 < picture.rows) {
        // The two pixels of a row side by side per channel, times their two weights.
        const __m128i zero = _mm_setzero_si128();
        // Interleaves the bytes to left, right for each channel and widens them to 16 bits, so one
        // multiply-add yields a channel's weighted sum for the row.
        auto pairs = [&](const unsigned char *p) {
            const __m128i both = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
            return _mm_unpacklo_epi8(_mm_unpacklo_epi8(both, _mm_srli_si128(both, 4)), zero);
        };
        // The left weight sits in the low half and the right one in the high half, matching the
        // order from pairs. The multiply-add reads them as signed, so a weight must stay below
        // 32768.
        const __m128i top = _mm_madd_epi16(pairs(picture.ptr<unsigned char>(iy) + 4 * ix),
                                           _mm_set1_epi32(w00 | (w01 << 16)));
        const __m128i bottom = _mm_madd_epi16(pairs(picture.ptr<unsigned char>(iy + 1) + 4 * ix),
                                              _mm_set1_epi32(w10 | (w11 << 16)));
        const __m128i sum = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(top, bottom), _mm_set1_epi32(kWeightRounding)),
            kWeightBits);
        const __m128i words = _mm_packs_epi32(sum, sum);
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    }
#endif
    const int weights[4] = {w00, w01, w10, w11};
    int sums[4] = {kWeightRounding, kWeightRounding, kWeightRounding, kWeightRounding};
    for (int tap = 0; tap < 4; ++tap) {
        // Bit 0 of tap steps right and bit 1 steps down, in the order of weights: tap 2 is the
        // lower left pixel and takes w10.
        int tx = ix + (tap & 1), ty = iy + (tap >> 1);
        if (edge == PictureEdge::Replicate) {
            // Repeats the border pixel for positions any distance outside.
            tx = std::clamp(tx, 0, picture.cols - 1);
            ty = std::clamp(ty, 0, picture.rows - 1);
        } else if (tx < 0 || ty < 0 || tx >= picture.cols || ty >= picture.rows) {
            // A skipped neighbour counts as zero in all four channels while the weight total stays
            // the same, so the picture fades out across its border: half a pixel past the left
            // edge, half of the value remains.
            continue;
        }
        const unsigned char *p = picture.ptr<unsigned char>(ty) + 4 * tx;
        for (int c = 0; c < 4; ++c)
            sums[c] += p[c] * weights[tap];
    }
    std::uint32_t pixel = 0;
    // Channel 0 goes to the lowest byte, the same order the SSE2 branch stores.
    for (int c = 0; c < 4; ++c)
        pixel |= static_cast<std::uint32_t>(sums[c] >> kWeightBits) << (8 * c);
    return pixel;
}

void sampleRowPortable(const cv::Mat &picture, PictureEdge edge, const int *x, const int *y,
                       int count, std::uint32_t *out) {
    for (int i = 0; i < count; ++i)
        out[i] = samplePixel(picture, edge, x[i], y[i]);
}

#if defined(__x86_64__)
// One channel of the left and the right pixel side by side in each lane, as 16-bit halves.
template <int channel>
__attribute__((target("avx2"))) inline __m256i pairOf(__m256i left, __m256i right) {
    const __m256i low = _mm256_set1_epi32(0xff), high = _mm256_set1_epi32(0xff0000);
    const __m256i a = _mm256_and_si256(_mm256_srli_epi32(left, 8 * channel), low);
    // Brings the right pixel's channel to bits 16 to 23. Channel 1 sits at bits 8 to 15 and moves
    // up by 8, channel 3 at bits 24 to 31 and moves down by 8; two forms are needed as a shift
    // count cannot be negative.
    const __m256i b = channel < 2 ? _mm256_slli_epi32(right, 16 - 8 * channel)
                                  : _mm256_srli_epi32(right, 8 * channel - 16);
    return _mm256_or_si256(a, _mm256_and_si256(b, high));
}

template <int channel>
__attribute__((target("avx2"))) inline __m256i
weighChannel(__m256i p00, __m256i p01, __m256i p10, __m256i p11, __m256i top, __m256i bottom) {
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(pairOf<channel>(p00, p01), top),
                                         _mm256_madd_epi16(pairOf<channel>(p10, p11), bottom));
    // The rounded mean is at most 255, so once shifted to its channel's byte it can be combined
    // with the other three by a plain OR.
    return _mm256_slli_epi32(
        _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(kWeightRounding)), kWeightBits),
        8 * channel);
}

// Eight samples at a time, each lane computing what samplePixel computes; eight whose four
// neighbours are not all inside the picture are left to samplePixel.
__attribute__((target("avx2"))) void sampleRowAvx2(const cv::Mat &picture, PictureEdge edge,
                                                   const int *x, const int *y, int count,
                                                   std::uint32_t *out) {
    const int *base = reinterpret_cast<const int *>(picture.data);
    // Counted in pixels, because the gathers below index the picture as 32-bit integers; the row
    // step must therefore be a multiple of 4 bytes.
    const int stride = static_cast<int>(picture.step[0] / 4);
    // The last column that still has a right neighbour. A picture one pixel wide gives -1, which
    // marks every position as outside.
    const __m256i lastX = _mm256_set1_epi32(picture.cols - 2);
    const __m256i lastY = _mm256_set1_epi32(picture.rows - 2);
    const __m256i fraction = _mm256_set1_epi32(kFraction);
    const __m256i steps = _mm256_set1_epi32(kSampleSubpixels);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i down = _mm256_set1_epi32(stride), right = _mm256_set1_epi32(1);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i X = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + i));
        const __m256i Y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(y + i));
        const __m256i ix = _mm256_srai_epi32(X, kSampleSubpixelBits);
        const __m256i iy = _mm256_srai_epi32(Y, kSampleSubpixelBits);
        const __m256i outside = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(ix, lastX), _mm256_cmpgt_epi32(zero, ix)),
            _mm256_or_si256(_mm256_cmpgt_epi32(iy, lastY), _mm256_cmpgt_epi32(zero, iy)));
        // One lane outside sends the whole group of eight to samplePixel, which applies the edge
        // rule.
        if (!_mm256_testz_si256(outside, outside)) {
            sampleRowPortable(picture, edge, x + i, y + i, 8, out + i);
            continue;
        }
        const __m256i fx = _mm256_and_si256(X, fraction), fy = _mm256_and_si256(Y, fraction);
        const __m256i gx = _mm256_sub_epi32(steps, fx), gy = _mm256_sub_epi32(steps, fy);
        // The weights side by side as the pixels are: (left, right) of the top row and of the
        // bottom row; every product fits 16 bits.
        const __m256i top = _mm256_or_si256(_mm256_mullo_epi16(gx, gy),
                                            _mm256_slli_epi32(_mm256_mullo_epi16(fx, gy), 16));
        const __m256i bottom = _mm256_or_si256(_mm256_mullo_epi16(gx, fy),
                                               _mm256_slli_epi32(_mm256_mullo_epi16(fx, fy), 16));
        // Index of the upper left pixel from the start of the picture; adding 1 goes right and
        // adding the stride goes down.
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(iy, down), ix);
        const __m256i below = _mm256_add_epi32(at, down);
        const __m256i p00 = _mm256_i32gather_epi32(base, at, 4);
        const __m256i p01 = _mm256_i32gather_epi32(base, _mm256_add_epi32(at, right), 4);
        const __m256i p10 = _mm256_i32gather_epi32(base, below, 4);
        const __m256i p11 = _mm256_i32gather_epi32(base, _mm256_add_epi32(below, right), 4);
        __m256i pixels = weighChannel<0>(p00, p01, p10, p11, top, bottom);
        pixels = _mm256_or_si256(pixels, weighChannel<1>(p00, p01, p10, p11, top, bottom));
        pixels = _mm256_or_si256(pixels, weighChannel<2>(p00, p01, p10, p11, top, bottom));
        pixels = _mm256_or_si256(pixels, weighChannel<3>(p00, p01, p10, p11, top, bottom));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), pixels);
    }
    // The last 0 to 7 samples, or the whole row when it has fewer than eight.
    sampleRowPortable(picture, edge, x + i, y + i, count - i, out + i);
}
#endif

} // namespace

void sampleBilinearRow(const cv::Mat &picture, PictureEdge edge, const int *x, const int *y,
                       int count, std::uint32_t *out) {
    // Checked in debug builds only; in others the caller must see to the four-channel type.
    CV_DbgAssert(picture.type() == CV_8UC4);
#if defined(__x86_64__)
    // Asked at run time because sampleRowAvx2 is compiled for AVX2 whatever the build targets, and
    // running it on a processor without AVX2 would stop the program.
    if (hasAvx2()) {
        sampleRowAvx2(picture, edge, x, y, count, out);
        return;
    }
#endif
    sampleRowPortable(picture, edge, x, y, count, out);
}

} // namespace nama
