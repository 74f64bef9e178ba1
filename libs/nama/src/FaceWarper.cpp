#include "FaceWarper.h"

#include "BilinearRow.h"
#include "FaceGeometry.h"
#include "FaceTracker.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nama {
namespace {

// How hard each jaw point (landmarks 2..14) is pulled: most at the cheeks, little at the chin.
const float kJawProfile[13] = {0.55f, 0.85f, 1.0f, 1.0f, 0.8f,  0.45f, 0.25f,
                               0.45f, 0.8f,  1.0f, 1.0f, 0.85f, 0.55f};

struct Lens {
    float cx, cy, radius, strength;
};

// Source points in the sampler's fixed-point steps, rounded to nearest as OpenCV's remap
// rounds float maps (the processor's default mode), so the picture is the one a remap with
// float maps gives.
void storeSourcePoints(const float *sx, const float *sy, int count, int *x, int *y) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 steps = _mm_set1_ps(static_cast<float>(kSampleSubpixels));
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(x + i),
                         _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(sx + i), steps)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(y + i),
                         _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(sy + i), steps)));
    }
#endif
    for (; i < count; ++i) {
        x[i] = static_cast<int>(std::lrint(sx[i] * kSampleSubpixels));
        y[i] = static_cast<int>(std::lrint(sy[i] * kSampleSubpixels));
    }
}

} // namespace

void FaceWarper::prepare(int width, int height) {
    const cv::Size coarse(width / kGrid + 2, height / kGrid + 2);
    m_coarseX.create(coarse, CV_32FC1);
    m_coarseY.create(coarse, CV_32FC1);
    m_coarseWeight.create(coarse, CV_32FC1);
    m_coarseRowX.assign(coarse.width, 0.0f);
    m_coarseRowY.assign(coarse.width, 0.0f);
    m_sourceX.assign(static_cast<std::size_t>(kBandRows) * width, 0);
    m_sourceY.assign(static_cast<std::size_t>(kBandRows) * width, 0);
    m_samples.assign(width, 0);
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
    coarseX.setTo(0.0f);
    coarseY.setTo(0.0f);
    // Each circle visits only the cells of its bounding box; the distance test decides. The
    // sums of every cell are taken in the same order as one cell at a time would take them.
    auto cellsAround = [&](float cx, float cy, float r, int &gx0, int &gx1, int &gy0, int &gy1) {
        auto cell = [](float v, int last) {
            return static_cast<int>(std::clamp(v / kGrid, -1.0f, static_cast<float>(last) + 1));
        };
        gx0 = std::max(0, cell(cx - r - roi.x, cw - 1));
        gx1 = std::min(cw - 1, cell(cx + r - roi.x, cw - 1) + 1);
        gy0 = std::max(0, cell(cy - r - roi.y, ch - 1));
        gy1 = std::min(ch - 1, cell(cy + r - roi.y, ch - 1) + 1);
    };
    int gx0, gx1, gy0, gy1;
    if (cheek > 0) {
        cv::Mat weights = m_coarseWeight(cv::Rect(0, 0, cw, ch));
        weights.setTo(0.0f);
        for (int k = 0; k < 13; ++k) {
            cellsAround(jx[k], jy[k], jawRadius, gx0, gx1, gy0, gy1);
            for (int gy = gy0; gy <= gy1; ++gy) {
                float *wsum = weights.ptr<float>(gy);
                float *ax = coarseX.ptr<float>(gy);
                float *ay = coarseY.ptr<float>(gy);
                const float y = roi.y + gy * kGrid;
                for (int gx = gx0; gx <= gx1; ++gx) {
                    const float x = roi.x + gx * kGrid;
                    const float d2 = (x - jx[k]) * (x - jx[k]) + (y - jy[k]) * (y - jy[k]);
                    if (d2 >= jawR2)
                        continue;
                    const float t = 1.0f - d2 / jawR2;
                    const float w = t * t;
                    wsum[gx] += w;
                    ax[gx] += w * dx[k];
                    ay[gx] += w * dy[k];
                }
            }
        }
        // The pull is the weighted mean of the jaw points near a cell, fading where few are.
        for (int gy = 0; gy < ch; ++gy) {
            const float *wsum = weights.ptr<float>(gy);
            float *ox = coarseX.ptr<float>(gy);
            float *oy = coarseY.ptr<float>(gy);
            for (int gx = 0; gx < cw; ++gx) {
                float ax = ox[gx], ay = oy[gx];
                if (wsum[gx] > 1.0f) {
                    ax /= wsum[gx];
                    ay /= wsum[gx];
                }
                ox[gx] = 0.0f - ax;
                oy[gx] = 0.0f - ay;
            }
        }
    }
    for (const Lens &l : lenses) {
        if (l.strength <= 0)
            continue;
        cellsAround(l.cx, l.cy, l.radius, gx0, gx1, gy0, gy1);
        for (int gy = gy0; gy <= gy1; ++gy) {
            float *ox = coarseX.ptr<float>(gy);
            float *oy = coarseY.ptr<float>(gy);
            const float y = roi.y + gy * kGrid;
            for (int gx = gx0; gx <= gx1; ++gx) {
                const float x = roi.x + gx * kGrid;
                const float rx = x - l.cx, ry = y - l.cy;
                const float r2 = (rx * rx + ry * ry) / (l.radius * l.radius);
                if (r2 >= 1.0f)
                    continue;
                const float t = 1.0f - r2;
                const float shrink = l.strength * t * t;
                ox[gx] -= rx * shrink;
                oy[gx] -= ry * shrink;
            }
        }
    }
    cv::Mat buffer(frame.height, frame.width, CV_8UC4, frame.pixels, frame.stride());
    cv::Mat region = buffer(roi);
    // Rows of the copy side by side at the buffer's start rather than a frame's width apart:
    // the copy then spans fewer pages, with no half-used cache lines at its row ends.
    CV_Assert(m_copy.isContinuous() && roi.area() <= static_cast<int>(m_copy.total()));
    cv::Mat copy(roi.height, roi.width, CV_8UC4, m_copy.data);
    region.copyTo(copy);
    // Where the displacement is zero a pixel would be sampled onto itself: each band of rows
    // is warped only between the first and the last coarse column that moves in it.
    for (int y0 = 0; y0 < roi.height; y0 += kBandRows) {
        const int rows = std::min(kBandRows, roi.height - y0);
        const int g0 = y0 / kGrid, g1 = std::min(ch - 1, (y0 + rows - 1) / kGrid + 1);
        int first = cw, last = -1;
        for (int g = g0; g <= g1; ++g) {
            const float *ox = coarseX.ptr<float>(g), *oy = coarseY.ptr<float>(g);
            for (int gx = 0; gx < cw; ++gx) {
                if (ox[gx] != 0.0f || oy[gx] != 0.0f) {
                    first = std::min(first, gx);
                    last = std::max(last, gx);
                }
            }
        }
        if (last < 0)
            continue;
        // Pixels between coarse columns first - 1 and last + 1 take some of the motion.
        const int x0 = std::max(0, (first - 1) * kGrid);
        const int x1 = std::min(roi.width, (last + 1) * kGrid);
        if (x1 <= x0)
            continue;
        buildMaps(coarseX, coarseY, cw, x0, x1, y0, rows);
        const int count = x1 - x0;
        for (int r = 0; r < rows; ++r) {
            const std::size_t at = static_cast<std::size_t>(r) * count;
            unsigned char *target = region.ptr<unsigned char>(y0 + r) + 4 * x0;
            // Samples go straight into the frame where its pixels are whole words in memory.
            const bool wordAligned =
                reinterpret_cast<std::uintptr_t>(target) % alignof(std::uint32_t) == 0;
            std::uint32_t *out =
                wordAligned ? reinterpret_cast<std::uint32_t *>(target) : m_samples.data();
            sampleBilinearRow(copy, PictureEdge::Replicate, &m_sourceX[at], &m_sourceY[at], count,
                              out);
            if (!wordAligned)
                std::memcpy(target, m_samples.data(), 4 * static_cast<std::size_t>(count));
        }
    }
}

void FaceWarper::buildMaps(const cv::Mat &coarseX, const cv::Mat &coarseY, int cw, int x0, int x1,
                           int y0, int rows) {
    // Spread to full resolution (coarse cell g sits on pixel g * kGrid) and add the grid: each
    // row first takes its place between two coarse rows, then every run of kGrid pixels
    // between two coarse columns, with the same kGrid weights for every run.
    float weight[kGrid], ramp[kGrid];
    for (int i = 0; i < kGrid; ++i) {
        weight[i] = static_cast<float>(i) / kGrid;
        ramp[i] = static_cast<float>(i);
    }
    float *rowX = m_coarseRowX.data();
    float *rowY = m_coarseRowY.data();
    const int g0 = x0 / kGrid; // x0 is a multiple of kGrid
    const int fullRuns = (x1 - x0) / kGrid;
    for (int r = 0; r < rows; ++r) {
        const int y = y0 + r;
        const int c0 = y / kGrid;
        const float wy = static_cast<float>(y % kGrid) / kGrid;
        const float *ax0 = coarseX.ptr<float>(c0), *ax1 = coarseX.ptr<float>(c0 + 1);
        const float *ay0 = coarseY.ptr<float>(c0), *ay1 = coarseY.ptr<float>(c0 + 1);
        for (int g = 0; g < cw; ++g) {
            rowX[g] = ax0[g] + (ax1[g] - ax0[g]) * wy;
            rowY[g] = ay0[g] + (ay1[g] - ay0[g]) * wy;
        }
        int *sourceX = &m_sourceX[static_cast<std::size_t>(r) * (x1 - x0)];
        int *sourceY = &m_sourceY[static_cast<std::size_t>(r) * (x1 - x0)];
        for (int run = 0; run < fullRuns; ++run) {
            const int g = g0 + run;
            const float left = rowX[g] + static_cast<float>(g * kGrid),
                        stepX = rowX[g + 1] - rowX[g];
            const float top = rowY[g] + static_cast<float>(y), stepY = rowY[g + 1] - rowY[g];
            float sx[kGrid], sy[kGrid];
            for (int i = 0; i < kGrid; ++i) {
                sx[i] = left + ramp[i] + stepX * weight[i];
                sy[i] = top + stepY * weight[i];
            }
            storeSourcePoints(sx, sy, kGrid, sourceX + run * kGrid, sourceY + run * kGrid);
        }
        const int done = fullRuns * kGrid;
        if (x0 + done < x1) {
            float sx[kGrid], sy[kGrid];
            const int n = x1 - x0 - done;
            for (int i = 0; i < n; ++i) {
                const int x = x0 + done + i;
                const int g = x / kGrid;
                const float w = static_cast<float>(x % kGrid) / kGrid;
                sx[i] = x + rowX[g] + (rowX[g + 1] - rowX[g]) * w;
                sy[i] = y + rowY[g] + (rowY[g + 1] - rowY[g]) * w;
            }
            storeSourcePoints(sx, sy, n, sourceX + done, sourceY + done);
        }
    }
}

} // namespace nama
