#include "PropRenderer.h"

#include "FaceGeometry.h"
#include "FaceTracker.h"
#include "PropItem.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace nama {

void PropRenderer::prepare(int width, int height) {
    m_layer.create(height, width, CV_8UC4);
}

void PropRenderer::draw(const FrameView &frame, const PropItem &prop, const TrackedFace &face,
                        long frameNumber) {
    const FacePose &pose = face.pose;
    const float c = std::cos(pose.roll), s = std::sin(pose.roll);
    cv::Mat buffer(frame.height, frame.width, CV_8UC4, frame.pixels, frame.stride());
    for (const StickerPart &part : prop.parts) {
        const StickerImage &image = prop.images[part.image];
        const float drawnWidth = part.width * pose.scale;
        if (!(drawnWidth >= 2.0f))
            continue;
        // The smallest picture level still at least as wide as the drawing.
        std::size_t level = 0;
        while (level + 1 < image.levels.size() && image.levels[level + 1].cols >= drawnWidth)
            ++level;
        const cv::Mat &picture = image.levels[level];
        const float k = drawnWidth / picture.cols; // frame pixels per picture pixel
        float offsetY = part.dy;
        if (part.period > 0 && part.bob != 0)
            offsetY +=
                part.bob *
                std::sin(6.2831853f * static_cast<float>(frameNumber % part.period) / part.period);
        // Where the pivot lands, in picture coordinates.
        const float ax = face.anchors[2 * part.anchor], ay = face.anchors[2 * part.anchor + 1];
        const float tx = ax + (part.dx * c - offsetY * s) * pose.scale;
        const float ty = ay + (part.dx * s + offsetY * c) * pose.scale;
        const float pivotX = part.pivotX * picture.cols, pivotY = part.pivotY * picture.rows;
        // picture point of image point (u, v): t + k R (u - pivot); buffer y flips.
        const float m00 = k * c, m01 = -k * s, m10 = k * s, m11 = k * c;
        const float m02 = tx - (m00 * pivotX + m01 * pivotY);
        const float m12 = ty - (m10 * pivotX + m11 * pivotY);
        const float H1 = frame.height - 1.0f;
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        const float corners[4][2] = {
            {0, 0},
            {static_cast<float>(picture.cols), 0},
            {0, static_cast<float>(picture.rows)},
            {static_cast<float>(picture.cols), static_cast<float>(picture.rows)}};
        for (const auto &p : corners) {
            const float bx = m00 * p[0] + m01 * p[1] + m02;
            const float by = H1 - (m10 * p[0] + m11 * p[1] + m12);
            x0 = std::min(x0, bx);
            x1 = std::max(x1, bx);
            y0 = std::min(y0, by);
            y1 = std::max(y1, by);
        }
        cv::Rect roi(static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
                     static_cast<int>(std::ceil(x1 - x0)) + 3,
                     static_cast<int>(std::ceil(y1 - y0)) + 3);
        roi &= cv::Rect(0, 0, frame.width, frame.height);
        if (roi.width <= 0 || roi.height <= 0)
            continue;
        // Layer pixel (x, y) of the region is buffer pixel (x + roi.x, y + roi.y).
        const cv::Matx23f bufferFromImage(m00, m01, m02 - roi.x, -m10, -m11, H1 - m12 - roi.y);
        cv::Mat layer = m_layer(cv::Rect(0, 0, roi.width, roi.height));
        cv::warpAffine(picture, layer, bufferFromImage, layer.size(), cv::INTER_LINEAR,
                       cv::BORDER_CONSTANT, cv::Scalar::all(0));
        cv::Mat region = buffer(roi);
        for (int y = 0; y < roi.height; ++y) {
            const unsigned char *l = layer.ptr<unsigned char>(y);
            unsigned char *p = region.ptr<unsigned char>(y);
            for (int x = 0; x < roi.width; ++x, l += 4, p += 4) {
                const unsigned a = l[3];
                if (a == 0)
                    continue;
                const unsigned keep = 255 - a;
                for (int ch = 0; ch < 3; ++ch) {
                    const unsigned v = l[ch] + (p[ch] * keep + 127) / 255;
                    p[ch] = static_cast<unsigned char>(v > 255 ? 255 : v);
                }
            }
        }
    }
}

} // namespace nama
