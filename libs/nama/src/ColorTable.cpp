/*
 * Recolours frames in place through a table of 64 x 64 x 64 colour cells, each four levels wide
 * per channel. update() fills the table from transform() when the settings change, and apply()
 * then runs over the pixels with the eight-at-a-time or the plain loop, as the processor allows.
 * Call update() before apply() for new settings to show; when they change nothing, both the
 * filling and the pass over the frame are skipped.
 */
#include "ColorTable.h"

#include "BeautySettings.h"
#include "CpuFeatures.h"
#include "LookTable.h"
#include "SkinModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace nama {
namespace {

constexpr int kCells = 64;

// A pixel read as one little-endian word is blue | green << 8 | red << 16 | alpha << 24.
// Cells hold at most 252 per channel, so adding the two low bits never carries over.
inline std::uint32_t cellIndex(std::uint32_t p) {
    // The top six bits of each channel are packed with red highest, matching the order update()
    // fills. Blue 10, green 20, red 30 lie in cells 2, 5, 7, giving (7 * 64 + 5) * 64 + 2 = 28994.
    return ((p >> 6) & 0x3f000) | ((p >> 4) & 0xfc0) | ((p >> 2) & 0x3f);
}

void applyPortable(const std::uint32_t *cells, unsigned char *pixel, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, pixel += 4) {
        std::uint32_t p;
        std::memcpy(&p, pixel, 4);
        // The mask keeps alpha and each channel's two low bits; cells have a zero alpha byte, so
        // alpha passes through unchanged.
        p = cells[cellIndex(p)] + (p & 0xff030303u);
        std::memcpy(pixel, &p, 4);
    }
}

#if defined(__x86_64__)
// The same, eight pixels at a time: the look-ups are one gather instruction, which keeps
// several cache misses in flight where the plain loop waits for each.
__attribute__((target("avx2"))) void applyAvx2(const std::uint32_t *cells, unsigned char *pixel,
                                               std::size_t count) {
    const __m256i blocks = _mm256_set1_epi32(0x3f000);
    const __m256i rows = _mm256_set1_epi32(0xfc0);
    const __m256i columns = _mm256_set1_epi32(0x3f);
    const __m256i kept = _mm256_set1_epi32(static_cast<int>(0xff030303u));
    const int *table = reinterpret_cast<const int *>(cells);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, pixel += 32) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pixel));
        const __m256i index =
            _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(p, 6), blocks),
                                            _mm256_and_si256(_mm256_srli_epi32(p, 4), rows)),
                            _mm256_and_si256(_mm256_srli_epi32(p, 2), columns));
        const __m256i cell = _mm256_i32gather_epi32(table, index, 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(pixel),
                            _mm256_add_epi32(cell, _mm256_and_si256(p, kept)));
    }
    // The pixel pointer has already advanced past the full blocks, so the plain loop finishes the
    // last 0 to 7 pixels.
    applyPortable(cells, pixel, count - i);
}
#endif

} // namespace

bool ColorSettings::sameAs(const ColorSettings &o) const {
    // Pointers are compared, not what they point to, so a look or tuning altered in place does not
    // cause a rebuild.
    return whiten == o.whiten && lookLevel == o.lookLevel && look == o.look && skin == o.skin &&
           tuning == o.tuning;
}

bool ColorSettings::isIdentity() const {
    const bool retouch = tuning != nullptr && whiten > 0;
    const bool looked = look != nullptr && lookLevel > 0;
    return !retouch && !looked;
}

ColorTable::ColorTable() : m_cells(kCells * kCells * kCells, 0) {}

void ColorTable::transform(const ColorSettings &s, const float *in, float *out) {
    float c[3] = {in[0], in[1], in[2]};
    // A strength of zero must not get through: log1p(0) is 0 and norm would divide by it.
    if (s.tuning != nullptr && s.whiten > 0 && s.tuning->whitenStrength > 0) {
        const BeautyTuning &t = *s.tuning;
        const float w = s.skin != nullptr
                            ? s.skin->weight(static_cast<int>(c[0]), static_cast<int>(c[1]),
                                             static_cast<int>(c[2])) /
                                  255.0f
                            : 0.0f;
        // Skin weight 0 gets only the background share and 255 the full amount: with whiten 1,
        // background 0.4 and w 0.5 the amount is 0.7.
        const float amount = s.whiten * (t.whitenBackground + (1 - t.whitenBackground) * w);
        const float norm = 1.0f / std::log1p(t.whitenStrength);
        for (float &v : c) {
            // The curve leaves 0 and 255 where they are and raises the values between.
            const float lifted = 255.0f * std::log1p(t.whitenStrength * v / 255.0f) * norm;
            v += amount * (lifted - v);
        }
    }
    // The look is applied to the whitened colour, so swapping the two steps would change the
    // result.
    if (s.look != nullptr && s.lookLevel > 0) {
        float looked[3];
        s.look->map(c, looked);
        for (int i = 0; i < 3; ++i)
            c[i] += s.lookLevel * (looked[i] - c[i]);
    }
    for (int i = 0; i < 3; ++i)
        out[i] = std::clamp(c[i], 0.0f, 255.0f);
}

void ColorTable::update(const ColorSettings &settings) {
    if (m_built && settings.sameAs(m_settings))
        return;
    m_settings = settings;
    m_built = true;
    m_identity = settings.isIdentity();
    // The cells keep their old contents here, which is harmless because apply() tests the same
    // flag before reading them.
    if (m_identity)
        return;
    for (int r = 0; r < kCells; ++r) {
        for (int g = 0; g < kCells; ++g) {
            for (int b = 0; b < kCells; ++b) {
                // Samples the middle of the cell's four levels: cell 10 covers 40 to 43 and is
                // evaluated at 41.5.
                const float in[3] = {b * 4 + 1.5f, g * 4 + 1.5f, r * 4 + 1.5f};
                float out[3];
                transform(settings, in, out);
                std::uint32_t cell = 0;
                for (int i = 0; i < 3; ++i) {
                    // Taking the 1.5 off again leaves a base for the pixel's own low bits: an
                    // unchanged 41.5 stores 40. The clamp to 252 leaves room for adding up to 3
                    // without spilling into the next channel.
                    const int low = static_cast<int>(std::lround(out[i] - 1.5f));
                    cell |= static_cast<std::uint32_t>(std::clamp(low, 0, 252)) << (8 * i);
                }
                m_cells[(r * kCells + g) * kCells + b] = cell;
            }
        }
    }
}

void ColorTable::apply(const FrameView &frame) const {
    if (m_identity)
        return;
    // Pixels are walked as one run of width * height four-byte values, so rows must follow each
    // other without gaps.
    const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
#if defined(__x86_64__)
    if (hasAvx2()) {
        applyAvx2(m_cells.data(), frame.pixels, count);
        return;
    }
#endif
    applyPortable(m_cells.data(), frame.pixels, count);
}

} // namespace nama
