#include "TileCanvas.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace tiles {

namespace {

// The tile frames round their corners with a radius of 9 at 80 x 80.
constexpr float kCornerRadius2x = 18.0f;

// Alpha of a rounded square, antialiased by the pixel's distance to the corner's circle.
void roundCorners(cv::Mat &bgra) {
    const float r = kCornerRadius2x;
    for (int y = 0; y < bgra.rows; ++y) {
        for (int x = 0; x < bgra.cols; ++x) {
            const float cx = std::clamp(x + 0.5f, r, bgra.cols - r);
            const float cy = std::clamp(y + 0.5f, r, bgra.rows - r);
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            const float cover = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
            cv::Vec4b &p = bgra.at<cv::Vec4b>(y, x);
            p[3] = static_cast<unsigned char>(std::lround(p[3] * cover));
        }
    }
}

cv::Mat withAlpha(const cv::Mat &picture) {
    cv::Mat bgra;
    if (picture.channels() == 4)
        bgra = picture.clone();
    else
        cv::cvtColor(picture, bgra, cv::COLOR_BGR2BGRA);
    return bgra;
}

// Source-over of a straight-alpha picture onto an opaque card at (x, y).
void drawOver(cv::Mat &card, const cv::Mat &picture, int x0, int y0) {
    for (int y = 0; y < picture.rows; ++y) {
        for (int x = 0; x < picture.cols; ++x) {
            const cv::Vec4b &s = picture.at<cv::Vec4b>(y, x);
            cv::Vec4b &d = card.at<cv::Vec4b>(y0 + y, x0 + x);
            const float a = s[3] / 255.0f;
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<unsigned char>(std::lround(s[c] * a + d[c] * (1.0f - a)));
        }
    }
}

// Soft diagonal wash between two colours (blue-green-red).
cv::Mat card(cv::Scalar from, cv::Scalar to) {
    cv::Mat out(kTileSize2x, kTileSize2x, CV_8UC4);
    for (int y = 0; y < out.rows; ++y) {
        for (int x = 0; x < out.cols; ++x) {
            const double t = (x + y) / double(out.cols + out.rows - 2);
            cv::Vec4b &p = out.at<cv::Vec4b>(y, x);
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>(std::lround(from[c] * (1 - t) + to[c] * t));
            p[3] = 255;
        }
    }
    return out;
}

} // namespace

cv::Mat photoTile(const cv::Mat &crop) {
    cv::Mat sized;
    cv::resize(withAlpha(crop), sized, cv::Size(kTileSize2x, kTileSize2x), 0, 0, cv::INTER_AREA);
    roundCorners(sized);
    return sized;
}

cv::Mat pendantTile(const cv::Mat &frame, int kind) {
    // Washes of the studio's light surfaces, one hue per pendant so the grid reads at a glance.
    static const cv::Scalar washes[][2] = {
        {cv::Scalar(246, 240, 255), cv::Scalar(226, 208, 255)}, // pink
        {cv::Scalar(252, 243, 247), cv::Scalar(248, 214, 228)}, // lavender
        {cv::Scalar(238, 246, 255), cv::Scalar(214, 228, 255)}, // peach
        {cv::Scalar(224, 248, 255), cv::Scalar(170, 226, 250)}, // gold
        {cv::Scalar(255, 246, 238), cv::Scalar(250, 224, 200)}, // sky
        {cv::Scalar(248, 238, 255), cv::Scalar(232, 206, 250)}, // rose
    };
    const auto &wash = washes[std::clamp(kind, 0, 5)];
    cv::Mat out = card(wash[0], wash[1]);

    cv::Mat bgra = withAlpha(frame);
    // Trim the transparent border so the drawing itself fills the tile.
    std::vector<cv::Mat> channels;
    cv::split(bgra, channels);
    cv::Mat seen;
    cv::threshold(channels[3], seen, 8, 255, cv::THRESH_BINARY);
    const cv::Rect drawn = cv::boundingRect(seen);
    if (!drawn.empty())
        bgra = bgra(drawn).clone();

    constexpr int kInner = kTileSize2x - 20;
    const double scale = std::min(kInner / double(bgra.cols), kInner / double(bgra.rows));
    cv::Mat sized;
    cv::resize(bgra, sized,
               cv::Size(std::max(1, int(std::lround(bgra.cols * scale))),
                        std::max(1, int(std::lround(bgra.rows * scale)))),
               0, 0, scale < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
    drawOver(out, sized, (kTileSize2x - sized.cols) / 2, (kTileSize2x - sized.rows) / 2);
    roundCorners(out);
    return out;
}

} // namespace tiles
