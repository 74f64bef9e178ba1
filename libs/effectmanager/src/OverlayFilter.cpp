#include "OverlayFilter.h"

#include "FrameRows.h"
#include "ParamText.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace EM {

namespace {

// to + (from - to) * alpha / 255, rounded, without a division; exact for every alpha, so 0
// leaves the pixel and 255 copies the picture's.
inline unsigned char blend(unsigned to, unsigned from, unsigned alpha) {
    const unsigned value = to * (255 - alpha) + from * alpha + 128;
    return static_cast<unsigned char>((value + (value >> 8)) >> 8);
}

// One row of picture pixels (blue, green, red, alpha) over 4-byte frame pixels, whose fourth
// byte stays as it is. The same arithmetic as blend() on eight 16-bit lanes: two pixels per
// register, four per step; every intermediate stays below 65536.
void blendRowOverFourBytes(const unsigned char *from, unsigned char *to, int count) {
    int done = 0;
#if defined(__x86_64__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    // The frame's fourth byte gets weight 0, which keeps it exactly.
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const auto mix = [&](__m128i over, __m128i under) {
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(over, 0xFF), 0xFF);
        alpha = _mm_and_si128(alpha, colourLanes);
        __m128i value = _mm_add_epi16(_mm_mullo_epi16(under, _mm_sub_epi16(full, alpha)),
                                      _mm_mullo_epi16(over, alpha));
        value = _mm_add_epi16(value, half);
        return _mm_srli_epi16(_mm_add_epi16(value, _mm_srli_epi16(value, 8)), 8);
    };
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; done + 4 <= count; done += 4, from += 16, to += 16) {
        const __m128i over = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        // Pendants are mostly clear around their figure: four clear pixels leave the frame as
        // it is, and that is most of the work saved.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(over, alphaBytes), zero)) == 0xFFFF)
            continue;
        const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i *>(to));
        const __m128i low = mix(_mm_unpacklo_epi8(over, zero), _mm_unpacklo_epi8(under, zero));
        const __m128i high = mix(_mm_unpackhi_epi8(over, zero), _mm_unpackhi_epi8(under, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_packus_epi16(low, high));
    }
#endif
    for (; done < count; ++done, from += 4, to += 4) {
        for (int c = 0; c < 3; ++c)
            to[c] = blend(to[c], from[c], from[3]);
    }
}

} // namespace

OverlayFilter::OverlayFilter(const ParamMap &params) {
    SetParam(params);
}

bool OverlayFilter::SetParam(const ParamMap &params) {
    auto pictures = params.find("pictures");
    if (pictures != params.end() && (pictures->second != m_pictures || !m_sequence)) {
        m_pictures = pictures->second;
        m_sequence = std::make_unique<PictureSequence>(ParamText::list(m_pictures));
        m_started = false;
    }
    m_fps = ParamText::integer(params, "fps", m_fps, 1, 120);
    m_loop = ParamText::flag(params, "loop", m_loop);
    m_delay = ParamText::integer(params, "delay", m_delay, 0, 3600 * 1000);
    m_posX = ParamText::integer(params, "pos_x", m_posX, -1000000, 1000000);
    m_posY = ParamText::integer(params, "pos_y", m_posY, -1000000, 1000000);
    return true;
}

void OverlayFilter::waitForPictures() {
    if (m_sequence)
        m_sequence->wait();
}

std::size_t OverlayFilter::frameAt(std::uint32_t elapsedMs, std::size_t count, int fps, bool loop,
                                   int delayMs) {
    if (count <= 1 || fps <= 0)
        return 0;
    const std::uint64_t playMs = (static_cast<std::uint64_t>(count) * 1000 + fps - 1) / fps;
    std::uint64_t at = elapsedMs;
    if (loop)
        at %= playMs + static_cast<std::uint64_t>(std::max(0, delayMs));
    if (at >= playMs)
        return count - 1; // holding the last frame during the pause, or after a single run
    return std::min<std::size_t>(count - 1, at * fps / 1000);
}

void OverlayFilter::Draw(EffectImage &image) {
    if (!m_sequence)
        return;
    const std::size_t ready = m_sequence->ready();
    if (ready == 0)
        return;
    if (!m_started) {
        m_started = true;
        m_start = image.timestamp;
    }
    // While loading, the sequence is timed as if every listed file were there.
    const std::size_t count = m_sequence->finished() ? ready : m_sequence->listed();
    const std::size_t index =
        std::min(ready - 1, frameAt(image.timestamp - m_start, count, m_fps, m_loop, m_delay));
    const cv::Mat &picture = m_sequence->frame(index);

    const long long x0 = static_cast<long long>(m_posX) * image.width / 1000;
    const long long y0 = static_cast<long long>(m_posY) * image.height / 1000;
    const int firstColumn = static_cast<int>(std::clamp<long long>(-x0, 0, picture.cols));
    const int lastColumn =
        static_cast<int>(std::clamp<long long>(image.width - x0, 0, picture.cols));
    const int firstRow = static_cast<int>(std::clamp<long long>(-y0, 0, picture.rows));
    const int lastRow = static_cast<int>(std::clamp<long long>(image.height - y0, 0, picture.rows));
    const int step = pixelBytes(image);
    for (int row = firstRow; row < lastRow; ++row) {
        const unsigned char *from = picture.ptr(row) + firstColumn * 4;
        unsigned char *to =
            uprightRow(image, static_cast<int>(y0 + row)) + (x0 + firstColumn) * step;
        if (step == 4) {
            blendRowOverFourBytes(from, to, lastColumn - firstColumn);
            continue;
        }
        for (int column = firstColumn; column < lastColumn; ++column, from += 4, to += step) {
            const unsigned alpha = from[3];
            if (alpha == 0)
                continue;
            if (alpha == 255) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const unsigned value = to[c] * (255 - alpha) + from[c] * alpha + 128;
                to[c] = static_cast<unsigned char>((value + (value >> 8)) >> 8);
            }
        }
    }
}

} // namespace EM
