#include "BoxMean.h"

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

} // namespace

void BoxMean::run(const cv::Mat &source, cv::Mat &result, int radius) {
    CV_Assert(source.depth() == CV_32F && result.type() == source.type() &&
              result.size() == source.size() && source.data != result.data && radius >= 0);
    const int w = source.cols, h = source.rows, cn = source.channels();
    const int rowValues = w * cn;
    const int window = 2 * radius + 1;
    // With room for the two values past the end that sumAcross6 reads and writes.
    m_across.resize(static_cast<std::size_t>(h) * rowValues + kSlack, 0.0f);
    m_padded.resize(static_cast<std::size_t>(w + 2 * radius) * cn + kSlack, 0.0f);
    m_column.resize(rowValues);
    // Where each mirrored edge value of a row comes from.
    m_edgeSource.resize(2 * static_cast<std::size_t>(radius));
    for (int j = 0; j < radius; ++j) {
        m_edgeSource[j] = cv::borderInterpolate(j - radius, w, cv::BORDER_REFLECT);
        m_edgeSource[radius + j] = cv::borderInterpolate(w + j, w, cv::BORDER_REFLECT);
    }
    float *padded = m_padded.data();
    for (int y = 0; y < h; ++y) {
        const float *in = source.ptr<float>(y);
        for (int j = 0; j < radius; ++j) {
            const float *before = in + m_edgeSource[j] * cn;
            const float *after = in + m_edgeSource[radius + j] * cn;
            for (int c = 0; c < cn; ++c) {
                padded[j * cn + c] = before[c];
                padded[(radius + w + j) * cn + c] = after[c];
            }
        }
        std::memcpy(padded + radius * cn, in, sizeof(float) * rowValues);
        sumAcross(padded, m_across.data() + static_cast<std::size_t>(y) * rowValues, w, window, cn);
    }
    auto acrossRow = [&](int y) {
        return m_across.data() +
               static_cast<std::size_t>(cv::borderInterpolate(y, h, cv::BORDER_REFLECT)) *
                   rowValues;
    };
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
    for (int y = 1; y < h; ++y) {
        const float *enter = acrossRow(y + radius);
        const float *leave = acrossRow(y - radius - 1);
        out = result.ptr<float>(y);
        for (int i = 0; i < rowValues; ++i) {
            column[i] += enter[i] - leave[i];
            out[i] = column[i] * scale;
        }
    }
}

} // namespace nama
