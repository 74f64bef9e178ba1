#include "FaceWarper.h"

#include "FaceGeometry.h"
#include "FaceTracker.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace nama {
namespace {

// How hard each jaw point (landmarks 2..14) is pulled: most at the cheeks, little at the chin.
const float kJawProfile[13] = {0.55f, 0.85f, 1.0f, 1.0f, 0.8f,  0.45f, 0.25f,
                               0.45f, 0.8f,  1.0f, 1.0f, 0.85f, 0.55f};

struct Lens {
    float cx, cy, radius, strength;
};

} // namespace

void FaceWarper::prepare(int width, int height) {
    const cv::Size coarse(width / kGrid + 2, height / kGrid + 2);
    m_coarseX.create(coarse, CV_32FC1);
    m_coarseY.create(coarse, CV_32FC1);
    m_coarseRowX.assign(coarse.width, 0.0f);
    m_coarseRowY.assign(coarse.width, 0.0f);
    m_mapX.create(height, width, CV_32FC1);
    m_mapY.create(height, width, CV_32FC1);
    m_copy.create(height, width, CV_8UC4);
}

void FaceWarper::apply(const FrameView &frame, const TrackedFace &face, float eye, float cheek) {
    if (eye <= 0 && cheek <= 0)
        return;
    const int H = frame.height;
    // Work in buffer coordinates (rows bottom-up); the warps are symmetric, so only the
    // points need flipping.
    auto px = [&](int i) { return face.smooth[2 * i]; };
    auto py = [&](int i) { return H - 1 - face.smooth[2 * i + 1]; };
    const float faceWidth = std::hypot(px(16) - px(0), py(16) - py(0));
    if (!(faceWidth > 8.0f))
        return;

    Lens lenses[2];
    for (int e = 0; e < 2; ++e) {
        float ex, ey;
        landmarkMean(face.smooth, 36 + 6 * e, 41 + 6 * e, ex, ey);
        const int a = 36 + 6 * e, b = 39 + 6 * e;
        const float width = std::hypot(px(b) - px(a), py(b) - py(a));
        lenses[e] = {ex, H - 1 - ey, 1.3f * width, std::clamp(eye, 0.0f, 0.45f)};
    }
    const float jawRadius = 0.33f * faceWidth;
    const float pull = cheek * faceWidth;
    float jx[13], jy[13], dx[13], dy[13];
    for (int k = 0; k < 13; ++k) {
        const int i = k + 2;
        jx[k] = px(i);
        jy[k] = py(i);
        // Towards the bottom of the nose: inwards for the cheeks, upwards for the chin.
        const float tx = px(33) - jx[k], ty = py(33) - jy[k];
        const float len = std::hypot(tx, ty);
        const float m = len > 1e-3f ? pull * kJawProfile[k] / len : 0.0f;
        dx[k] = tx * m;
        dy[k] = ty * m;
    }

    // Region reached by any displacement.
    float x0 = lenses[0].cx, x1 = x0, y0 = lenses[0].cy, y1 = y0;
    auto grow = [&](float x, float y, float r) {
        x0 = std::min(x0, x - r);
        x1 = std::max(x1, x + r);
        y0 = std::min(y0, y - r);
        y1 = std::max(y1, y + r);
    };
    for (const Lens &l : lenses)
        grow(l.cx, l.cy, l.radius);
    if (cheek > 0) {
        for (int k = 0; k < 13; ++k)
            grow(jx[k], jy[k], jawRadius);
    }
    cv::Rect roi(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                 static_cast<int>(std::ceil(x1 - x0)) + 2,
                 static_cast<int>(std::ceil(y1 - y0)) + 2);
    roi &= cv::Rect(0, 0, frame.width, frame.height);
    if (roi.width < 4 || roi.height < 4)
        return;

    const int cw = roi.width / kGrid + 2, ch = roi.height / kGrid + 2;
    cv::Mat coarseX = m_coarseX(cv::Rect(0, 0, cw, ch)),
            coarseY = m_coarseY(cv::Rect(0, 0, cw, ch));
    const float jawR2 = jawRadius * jawRadius;
    for (int gy = 0; gy < ch; ++gy) {
        float *ox = coarseX.ptr<float>(gy);
        float *oy = coarseY.ptr<float>(gy);
        const float y = roi.y + gy * kGrid;
        for (int gx = 0; gx < cw; ++gx) {
            const float x = roi.x + gx * kGrid;
            float sx = 0, sy = 0;
            if (cheek > 0) {
                float wsum = 0, ax = 0, ay = 0;
                for (int k = 0; k < 13; ++k) {
                    const float d2 = (x - jx[k]) * (x - jx[k]) + (y - jy[k]) * (y - jy[k]);
                    if (d2 >= jawR2)
                        continue;
                    const float t = 1.0f - d2 / jawR2;
                    const float w = t * t;
                    wsum += w;
                    ax += w * dx[k];
                    ay += w * dy[k];
                }
                if (wsum > 1.0f) {
                    ax /= wsum;
                    ay /= wsum;
                }
                sx -= ax;
                sy -= ay;
            }
            for (const Lens &l : lenses) {
                const float rx = x - l.cx, ry = y - l.cy;
                const float r2 = (rx * rx + ry * ry) / (l.radius * l.radius);
                if (r2 >= 1.0f || l.strength <= 0)
                    continue;
                const float t = 1.0f - r2;
                const float shrink = l.strength * t * t;
                sx -= rx * shrink;
                sy -= ry * shrink;
            }
            ox[gx] = sx;
            oy[gx] = sy;
        }
    }
    // Spread to full resolution (coarse cell g sits on pixel g * kGrid) and add the grid: each
    // row first takes its place between two coarse rows, then every run of kGrid pixels
    // between two coarse columns, with the same kGrid weights for every run.
    cv::Mat mapX = m_mapX(cv::Rect(0, 0, roi.width, roi.height));
    cv::Mat mapY = m_mapY(cv::Rect(0, 0, roi.width, roi.height));
    float weight[kGrid], ramp[kGrid];
    for (int i = 0; i < kGrid; ++i) {
        weight[i] = static_cast<float>(i) / kGrid;
        ramp[i] = static_cast<float>(i);
    }
    float *rowX = m_coarseRowX.data();
    float *rowY = m_coarseRowY.data();
    for (int y = 0; y < roi.height; ++y) {
        const int g0 = y / kGrid;
        const float wy = static_cast<float>(y % kGrid) / kGrid;
        const float *ax0 = coarseX.ptr<float>(g0), *ax1 = coarseX.ptr<float>(g0 + 1);
        const float *ay0 = coarseY.ptr<float>(g0), *ay1 = coarseY.ptr<float>(g0 + 1);
        for (int g = 0; g < cw; ++g) {
            rowX[g] = ax0[g] + (ax1[g] - ax0[g]) * wy;
            rowY[g] = ay0[g] + (ay1[g] - ay0[g]) * wy;
        }
        float *mx = mapX.ptr<float>(y);
        float *my = mapY.ptr<float>(y);
        const int fullRuns = roi.width / kGrid;
        for (int g = 0; g < fullRuns; ++g) {
            const float left = rowX[g] + static_cast<float>(g * kGrid),
                        stepX = rowX[g + 1] - rowX[g];
            const float top = rowY[g] + static_cast<float>(y), stepY = rowY[g + 1] - rowY[g];
            float *outX = mx + g * kGrid;
            float *outY = my + g * kGrid;
            for (int i = 0; i < kGrid; ++i) {
                outX[i] = left + ramp[i] + stepX * weight[i];
                outY[i] = top + stepY * weight[i];
            }
        }
        for (int x = fullRuns * kGrid; x < roi.width; ++x) {
            const int g = x / kGrid;
            const float w = static_cast<float>(x % kGrid) / kGrid;
            mx[x] = x + rowX[g] + (rowX[g + 1] - rowX[g]) * w;
            my[x] = y + rowY[g] + (rowY[g + 1] - rowY[g]) * w;
        }
    }
    cv::Mat buffer(frame.height, frame.width, CV_8UC4, frame.pixels, frame.stride());
    cv::Mat region = buffer(roi);
    cv::Mat copy = m_copy(cv::Rect(0, 0, roi.width, roi.height));
    region.copyTo(copy);
    cv::remap(copy, region, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
}

} // namespace nama
