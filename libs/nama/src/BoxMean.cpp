#include "BoxMean.h"

#include <cstddef>

namespace nama {

void BoxMean::run(const cv::Mat &source, cv::Mat &result, int radius) {
    CV_Assert(source.depth() == CV_32F && result.type() == source.type() &&
              result.size() == source.size() && source.data != result.data && radius >= 0);
    const int w = source.cols, h = source.rows, cn = source.channels();
    const int rowValues = w * cn;
    const int window = 2 * radius + 1;
    m_across.resize(static_cast<std::size_t>(h) * rowValues);
    m_padded.resize(static_cast<std::size_t>(w + 2 * radius) * cn);
    m_column.resize(rowValues);
    float *padded = m_padded.data();
    for (int y = 0; y < h; ++y) {
        const float *in = source.ptr<float>(y);
        for (int j = 0; j < w + 2 * radius; ++j) {
            const int x = cv::borderInterpolate(j - radius, w, cv::BORDER_REFLECT);
            for (int c = 0; c < cn; ++c)
                padded[j * cn + c] = in[x * cn + c];
        }
        float *out = m_across.data() + static_cast<std::size_t>(y) * rowValues;
        for (int c = 0; c < cn; ++c) {
            float sum = 0.0f;
            for (int j = 0; j < window; ++j)
                sum += padded[j * cn + c];
            out[c] = sum;
        }
        for (int i = cn; i < rowValues; ++i)
            out[i] = out[i - cn] + padded[i + (window - 1) * cn] - padded[i - cn];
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
    for (int y = 0; y < h; ++y) {
        if (y > 0) {
            const float *enter = acrossRow(y + radius);
            const float *leave = acrossRow(y - radius - 1);
            for (int i = 0; i < rowValues; ++i)
                column[i] += enter[i] - leave[i];
        }
        float *out = result.ptr<float>(y);
        for (int i = 0; i < rowValues; ++i)
            out[i] = column[i] * scale;
    }
}

} // namespace nama
