/*
 * Paints the four-quadrant test picture and packs it as one buffer of a camera's pixel format.
 * encode() first builds the upright picture in BGR, asking colourAt() for each pixel, then copies,
 * reorders, converts or compresses it. Since colourAt() can also be called from outside, converted
 * pixels can be compared with the colours that were painted. Nothing is kept between calls.
 */
#include "ReplayFrames.h"

#include <algorithm>
#include <linux/videodev2.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace ReplayFrames {

namespace {

unsigned char clamp(double value) {
    // Adding 0.5 before the cast rounds to the nearest value: 99.6 becomes 100.1 and then 100.
    // Values outside 0 to 255 stop at the ends.
    return static_cast<unsigned char>(std::min(255.0, std::max(0.0, value + 0.5)));
}

cv::Mat picture(int width, int height) {
    cv::Mat bgr(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const ReplayColour c = colourAt(x, y, width, height);
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(c.blue, c.green, c.red);
        }
    }
    return bgr;
}

} // namespace

ReplayColour colourAt(int x, int y, int width, int height) {
    // With an odd width the middle column counts as right: for 5 pixels, columns 0 and 1 are left.
    const bool left = x < width / 2;
    const bool top = y < height / 2;
    if (top)
        return left ? kTopLeft : kTopRight;
    return left ? kBottomLeft : kBottomRight;
}

std::vector<unsigned char> encode(std::uint32_t pixelFormat, int width, int height) {
    const cv::Mat bgr = picture(width, height);
    std::vector<unsigned char> bytes;
    switch (pixelFormat) {
    case V4L2_PIX_FMT_BGR24:
        // A newly created matrix has no gaps between rows, so total() * 3 bytes cover the whole
        // picture.
        bytes.assign(bgr.data, bgr.data + bgr.total() * 3);
        break;
    case V4L2_PIX_FMT_RGB24:
        bytes.assign(bgr.data, bgr.data + bgr.total() * 3);
        for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
            std::swap(bytes[i], bytes[i + 2]);
        break;
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY: {
        // Full-range BT.601, as webcams send it; two pixels share one U and one V.
        const bool lumaFirst = pixelFormat == V4L2_PIX_FMT_YUYV;
        bytes.resize(static_cast<std::size_t>(width) * height * 2);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x + 1 < width; x += 2) {
                double u = 0, v = 0;
                unsigned char *out = &bytes[(static_cast<std::size_t>(y) * width + x) * 2];
                for (int k = 0; k < 2; ++k) {
                    const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x + k);
                    const double luma = 0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0];
                    // Luma goes to bytes 0 and 2 for YUYV, and to 1 and 3 for UYVY.
                    out[k * 2 + (lumaFirst ? 0 : 1)] = clamp(luma);
                    // Each pixel adds half of its chroma, so the sums end as the average of the
                    // pair.
                    u += 0.5 * (128 + 0.564 * (p[0] - luma));
                    v += 0.5 * (128 + 0.713 * (p[2] - luma));
                }
                out[lumaFirst ? 1 : 0] = clamp(u);
                out[lumaFirst ? 3 : 2] = clamp(v);
            }
        }
        break;
    }
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
        break;
    default:
        break;
    }
    return bytes;
}

} // namespace ReplayFrames
