#include "BoxMean.h"

#include "CpuFeatures.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nama {

namespace {

constexpr std::size_t kSlack = 2;

// One row summed across windows of `window` values, the running sums of all channels kept in
// registers (the channel count known when compiled).
template <int kChannels> void sumAcross(const float *padded, float *out, int width, int window) {
    float sum[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        sum[c] = 0.0f;
        for (int j = 0; j < window; ++j)
            sum[c] += padded[j * kChannels + c];
        out[c] = sum[c];
    }
    for (int x = 1; x < width; ++x) {
        const float *enter = padded + (x + window - 1) * kChannels;
        const float *leave = padded + (x - 1) * kChannels;
        for (int c = 0; c < kChannels; ++c) {
            sum[c] += enter[c] - leave[c];
            out[x * kChannels + c] = sum[c];
        }
    }
}

#if defined(__SSE2__)
// Six channels (the guide and its square, or the two coefficients, of blue, green and red)
// in two registers; the second one's last two lanes carry the next pixel's values along
// unused. Reads two values past the last window and writes two past the row's end.
void sumAcross6(const float *padded, float *out, int width, int window) {
    __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
    for (int j = 0; j < window; ++j) {
        low = _mm_add_ps(low, _mm_loadu_ps(padded + 6 * j));
        high = _mm_add_ps(high, _mm_loadu_ps(padded + 6 * j + 4));
    }
    _mm_storeu_ps(out, low);
    _mm_storeu_ps(out + 4, high);
    for (int x = 1; x < width; ++x) {
        const float *enter = padded + (x + window - 1) * 6;
        const float *leave = padded + (x - 1) * 6;
        low = _mm_add_ps(low, _mm_sub_ps(_mm_loadu_ps(enter), _mm_loadu_ps(leave)));
        high = _mm_add_ps(high, _mm_sub_ps(_mm_loadu_ps(enter + 4), _mm_loadu_ps(leave + 4)));
        _mm_storeu_ps(out + 6 * x, low);
        _mm_storeu_ps(out + 6 * x + 4, high);
    }
}
// Two rows at once, each summed exactly as sumAcross6 sums it: the two rows' running sums are
// independent, so the processor adds both while each waits for its previous sum. The last
// pixel of each row is stored without the lanes past the row's end, which belong to the next
// row.
void sumAcross6Pair(const float *paddedA, const float *paddedB, float *outA, float *outB, int width,
                    int window) {
    __m128 lowA = _mm_setzero_ps(), highA = _mm_setzero_ps();
    __m128 lowB = _mm_setzero_ps(), highB = _mm_setzero_ps();
    for (int j = 0; j < window; ++j) {
        lowA = _mm_add_ps(lowA, _mm_loadu_ps(paddedA + 6 * j));
        highA = _mm_add_ps(highA, _mm_loadu_ps(paddedA + 6 * j + 4));
        lowB = _mm_add_ps(lowB, _mm_loadu_ps(paddedB + 6 * j));
        highB = _mm_add_ps(highB, _mm_loadu_ps(paddedB + 6 * j + 4));
    }
    auto store = [width](float *out, int x, __m128 low, __m128 high) {
        _mm_storeu_ps(out + 6 * x, low);
        if (x + 1 < width)
            _mm_storeu_ps(out + 6 * x + 4, high);
        else
            _mm_storel_pi(reinterpret_cast<__m64 *>(out + 6 * x + 4), high);
    };
    store(outA, 0, lowA, highA);
    store(outB, 0, lowB, highB);
    for (int x = 1; x < width; ++x) {
        const float *enterA = paddedA + (x + window - 1) * 6, *leaveA = paddedA + (x - 1) * 6;
        const float *enterB = paddedB + (x + window - 1) * 6, *leaveB = paddedB + (x - 1) * 6;
        lowA = _mm_add_ps(lowA, _mm_sub_ps(_mm_loadu_ps(enterA), _mm_loadu_ps(leaveA)));
        highA = _mm_add_ps(highA, _mm_sub_ps(_mm_loadu_ps(enterA + 4), _mm_loadu_ps(leaveA + 4)));
        lowB = _mm_add_ps(lowB, _mm_sub_ps(_mm_loadu_ps(enterB), _mm_loadu_ps(leaveB)));
        highB = _mm_add_ps(highB, _mm_sub_ps(_mm_loadu_ps(enterB + 4), _mm_loadu_ps(leaveB + 4)));
        store(outA, x, lowA, highA);
        store(outB, x, lowB, highB);
    }
}
#endif

void sumAcross(const float *padded, float *out, int width, int window, int channels) {
    switch (channels) {
    case 1:
        return sumAcross<1>(padded, out, width, window);
    case 3:
        return sumAcross<3>(padded, out, width, window);
    case 6:
#if defined(__SSE2__)
        return sumAcross6(padded, out, width, window);
#else
        return sumAcross<6>(padded, out, width, window);
#endif
    default:
        break;
    }
    for (int c = 0; c < channels; ++c) {
        float sum = 0.0f;
        for (int j = 0; j < window; ++j)
            sum += padded[j * channels + c];
        out[c] = sum;
        for (int x = 1; x < width; ++x) {
            sum += padded[(x + window - 1) * channels + c] - padded[(x - 1) * channels + c];
            out[x * channels + c] = sum;
        }
    }
}

// One step down the columns: the row entering the window added, the one leaving taken off,
// and the means written.
inline __attribute__((always_inline)) void
slideDown(float *__restrict column, const float *__restrict enter, const float *__restrict leave,
          float *__restrict out, int count, float scale) {
    for (int i = 0; i < count; ++i) {
        column[i] += enter[i] - leave[i];
        out[i] = column[i] * scale;
    }
}

void slideDownPlain(float *column, const float *enter, const float *leave, float *out, int count,
                    float scale) {
    slideDown(column, enter, leave, out, count, scale);
}

#if defined(__x86_64__)
// The same sums eight values at a time; each value is computed as in the plain loop.
__attribute__((target("avx2"))) void slideDownAvx2(float *column, const float *enter,
                                                   const float *leave, float *out, int count,
                                                   float scale) {
    slideDown(column, enter, leave, out, count, scale);
}
#endif

} // namespace

void BoxMean::run(const cv::Mat &source, cv::Mat &result, int radius) {
    CV_Assert(source.depth() == CV_32F && result.type() == source.type() &&
              result.size() == source.size() && source.data != result.data && radius >= 0);
    const int w = source.cols, h = source.rows, cn = source.channels();
    const int rowValues = w * cn;
    const int window = 2 * radius + 1;
    // The rows summed across are kept only while the window down the columns needs them: row
    // v (-radius <= v < h + radius, rows past the edges mirrored) in slot (v + radius) % slots,
    // each slot with room for the two values past its end that sumAcross6 writes. The window
    // spans 2 radius + 2 of them as it slides, and rows are summed two at a time.
    const int slots = window + 2;
    const std::size_t slotValues = static_cast<std::size_t>(rowValues) + kSlack;
    m_across.resize(slots * slotValues, 0.0f);
    m_column.resize(rowValues);
    // Where each mirrored edge value of a row comes from.
    m_edgeSource.resize(2 * static_cast<std::size_t>(radius));
    for (int j = 0; j < radius; ++j) {
        m_edgeSource[j] = cv::borderInterpolate(j - radius, w, cv::BORDER_REFLECT);
        m_edgeSource[radius + j] = cv::borderInterpolate(w + j, w, cv::BORDER_REFLECT);
    }
    const std::size_t paddedValues = static_cast<std::size_t>(w + 2 * radius) * cn + kSlack;
    m_padded.resize(2 * paddedValues, 0.0f);
    // Row v of the picture mirrored at its top and bottom, with its mirrored edges, into
    // `padded`.
    auto pad = [&](int v, float *padded) {
        const float *in = source.ptr<float>(cv::borderInterpolate(v, h, cv::BORDER_REFLECT));
        for (int j = 0; j < radius; ++j) {
            const float *before = in + m_edgeSource[j] * cn;
            const float *after = in + m_edgeSource[radius + j] * cn;
            for (int c = 0; c < cn; ++c) {
                padded[j * cn + c] = before[c];
                padded[(radius + w + j) * cn + c] = after[c];
            }
        }
        std::memcpy(padded + radius * cn, in, sizeof(float) * rowValues);
    };
    auto acrossRow = [&](int v) {
        return m_across.data() + static_cast<std::size_t>((v + radius) % slots) * slotValues;
    };
    float *padded = m_padded.data(), *paddedNext = padded + paddedValues;
    const int lastRow = h - 1 + radius;
    int summed = -radius; // the next row to sum across
    auto sumUpTo = [&](int v) {
        for (; summed <= v;) {
#if defined(__SSE2__)
            if (cn == 6 && summed + 1 <= lastRow) {
                pad(summed, padded);
                pad(summed + 1, paddedNext);
                sumAcross6Pair(padded, paddedNext, acrossRow(summed), acrossRow(summed + 1), w,
                               window);
                summed += 2;
                continue;
            }
#endif
            pad(summed, padded);
            sumAcross(padded, acrossRow(summed), w, window, cn);
            ++summed;
        }
    };
    sumUpTo(radius);
    float *column = m_column.data();
    for (int i = 0; i < rowValues; ++i)
        column[i] = 0.0f;
    for (int y = -radius; y <= radius; ++y) {
        const float *row = acrossRow(y);
        for (int i = 0; i < rowValues; ++i)
            column[i] += row[i];
    }
    const float scale = 1.0f / (static_cast<float>(window) * window);
    float *out = result.ptr<float>(0);
    for (int i = 0; i < rowValues; ++i)
        out[i] = column[i] * scale;
#if defined(__x86_64__)
    const bool wide = hasAvx2();
#endif
    for (int y = 1; y < h; ++y) {
        sumUpTo(y + radius);
        const float *enter = acrossRow(y + radius);
        const float *leave = acrossRow(y - radius - 1);
        out = result.ptr<float>(y);
#if defined(__x86_64__)
        if (wide) {
            slideDownAvx2(column, enter, leave, out, rowValues, scale);
            continue;
        }
#endif
        slideDownPlain(column, enter, leave, out, rowValues, scale);
    }
}

} // namespace nama
