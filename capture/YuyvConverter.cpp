#include "capture/YuyvConverter.h"

#include "capture/FrameBuffer.h"

#include <algorithm>
#include <cstddef>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kBandRows = 16;

// Asks for the rows of the next band while this one is converted (rows run upwards in memory
// from lastRow).
void askForRows(const unsigned char *lastRow, int rows, int stride) {
    for (int r = 0; r < rows; ++r)
        askForBytes(lastRow - static_cast<std::ptrdiff_t>(r) * stride, stride);
}

} // namespace

int YuyvConverter::convert(const unsigned char *bgrBottomUp, int width, int height,
                           unsigned char *yuyv, int outWidth, int outHeight, int outStride) {
    if (bgrBottomUp == nullptr || yuyv == nullptr || width <= 0 || height <= 0 || outWidth <= 0 ||
        outHeight <= 0 || outWidth % 2 != 0 || outStride < outWidth * 2)
        return -1;
    if (width != outWidth || height != outHeight) {
        // Only while a reader holds the device at another size. OpenCV's bilinear scaler keeps
        // flat colours exact (libyuv's loses two levels at the top); rows keep their order.
        const cv::Mat from(height, width, CV_8UC3, const_cast<unsigned char *>(bgrBottomUp));
        cv::resize(from, m_scaled, cv::Size(outWidth, outHeight), 0, 0, cv::INTER_LINEAR);
        bgrBottomUp = m_scaled.data;
        width = outWidth;
        height = outHeight;
    }
    const int sourceStride = width * 3;
    const int argbStride = width * 4;
    m_argb.resize(static_cast<std::size_t>(argbStride) * kBandRows);
    for (int top = 0; top < height; top += kBandRows) {
        const int rows = std::min(kBandRows, height - top);
        // The picture's row `top` is the buffer's row height - 1 - top; a negative stride
        // reads upwards from there.
        const unsigned char *source =
            bgrBottomUp + static_cast<std::ptrdiff_t>(height - 1 - top) * sourceStride;
        if (top + kBandRows < height)
            askForRows(source - static_cast<std::ptrdiff_t>(kBandRows) * sourceStride,
                       std::min(kBandRows, height - top - kBandRows), sourceStride);
        if (libyuv::RGB24ToARGB(source, -sourceStride, m_argb.data(), argbStride, width, rows) !=
                0 ||
            libyuv::ARGBToYUY2(m_argb.data(), argbStride,
                               yuyv + static_cast<std::ptrdiff_t>(top) * outStride, outStride,
                               width, rows) != 0)
            return -1;
    }
    return 0;
}
