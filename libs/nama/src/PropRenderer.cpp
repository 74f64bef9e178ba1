#include "PropRenderer.h"

#include "BilinearRow.h"
#include "FaceGeometry.h"
#include "FaceTracker.h"
#include "PropItem.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nama {
namespace {

// The region is drawn in bands of rows, each cut into blocks; a block whose pixels all sample
// transparent picture is neither warped nor blended.
constexpr int kBandRows = 8;
constexpr int kBlockColumns = 8;

// Lays premultiplied layer pixels over frame pixels: each colour becomes
// layer + frame x (255 - alpha) / 255, rounded to nearest; the frame's alpha stays, and a
// pixel under fully transparent layer is left as it is.
void blendRun(const unsigned char *l, unsigned char *p, int count) {
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes; t / 255 for t <= 65534 is exactly
    // (t + 1 + (t >> 8)) >> 8.
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xff000000u));
    const __m128i full = _mm_set1_epi16(255), rounding = _mm_set1_epi16(127);
    const __m128i one = _mm_set1_epi16(1);
    auto scaleHalf = [&](__m128i layer16, __m128i frame16) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(layer16, 0xff), 0xff);
        const __m128i t =
            _mm_add_epi16(_mm_mullo_epi16(frame16, _mm_sub_epi16(full, alpha)), rounding);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, one), _mm_srli_epi16(t, 8)), 8);
    };
    for (; x + 4 <= count; x += 4) {
        const __m128i layer = _mm_loadu_si128(reinterpret_cast<const __m128i *>(l + 4 * x));
        const __m128i transparent = _mm_cmpeq_epi32(_mm_and_si128(layer, alphaBytes), zero);
        if (_mm_movemask_epi8(transparent) == 0xffff)
            continue;
        __m128i *at = reinterpret_cast<__m128i *>(p + 4 * x);
        const __m128i frame = _mm_loadu_si128(at);
        const __m128i low =
            scaleHalf(_mm_unpacklo_epi8(layer, zero), _mm_unpacklo_epi8(frame, zero));
        const __m128i high =
            scaleHalf(_mm_unpackhi_epi8(layer, zero), _mm_unpackhi_epi8(frame, zero));
        const __m128i blended = _mm_adds_epu8(layer, _mm_packus_epi16(low, high));
        const __m128i keep = _mm_or_si128(alphaBytes, transparent);
        _mm_storeu_si128(at,
                         _mm_or_si128(_mm_and_si128(keep, frame), _mm_andnot_si128(keep, blended)));
    }
#endif
    for (; x < count; ++x) {
        const unsigned char *q = l + 4 * x;
        unsigned char *f = p + 4 * x;
        const unsigned a = q[3];
        if (a == 0)
            continue;
        const unsigned keep = 255 - a;
        for (int ch = 0; ch < 3; ++ch) {
            const unsigned v = q[ch] + (f[ch] * keep + 127) / 255;
            f[ch] = static_cast<unsigned char>(v > 255 ? 255 : v);
        }
    }
}

// Picture positions as an affine warp keeps them: 1/1024 pixel, then 1/32 steps rounded
// half a step up, so the samples are the pixels a warp of the whole picture would give.
constexpr int kPositionBits = 10;
constexpr int kPositionScale = 1 << kPositionBits;
constexpr int kPositionShift = kPositionBits - kSampleSubpixelBits;
constexpr int kPositionRounding = (1 << kPositionShift) / 2;

} // namespace

void PropRenderer::prepare(int width, int height) {
    m_layer.assign(width, 0);
    m_columnX.assign(width, 0);
    m_columnY.assign(width, 0);
    m_sampleX.assign(width, 0);
    m_sampleY.assign(width, 0);
}

void PropRenderer::drawPicture(const cv::Mat &picture, const AlphaCoverage &coverage,
                               const cv::Matx23f &regionFromPicture, cv::Mat region) {
    cv::Matx23d pictureFromRegion;
    cv::invertAffineTransform(cv::Matx23d(regionFromPicture), pictureFromRegion);
    // Whether any pixel of the block [x0, x1) x [y0, y1) samples a shown picture pixel: the
    // block's corners taken to the picture, widened by the two pixels bilinear sampling reads.
    auto blockShown = [&](int x0, int y0, int x1, int y1) {
        double u0 = 1e30, u1 = -1e30, v0 = 1e30, v1 = -1e30;
        for (const int x : {x0, x1 - 1}) {
            for (const int y : {y0, y1 - 1}) {
                const double u = pictureFromRegion(0, 0) * x + pictureFromRegion(0, 1) * y +
                                 pictureFromRegion(0, 2);
                const double v = pictureFromRegion(1, 0) * x + pictureFromRegion(1, 1) * y +
                                 pictureFromRegion(1, 2);
                u0 = std::min(u0, u);
                u1 = std::max(u1, u);
                v0 = std::min(v0, v);
                v1 = std::max(v1, v);
            }
        }
        return coverage.anyShown(static_cast<float>(u0 - 2), static_cast<float>(v0 - 2),
                                 static_cast<float>(u1 + 2), static_cast<float>(v1 + 2));
    };
    // Each column's share of the picture position, and each row's, as the warp keeps them.
    const double *m = pictureFromRegion.val;
    for (int x = 0; x < region.cols; ++x) {
        m_columnX[x] = cv::saturate_cast<int>(m[0] * x * kPositionScale);
        m_columnY[x] = cv::saturate_cast<int>(m[3] * x * kPositionScale);
    }
    auto drawRun = [&](int x0, int x1, int y0, int rows) {
        std::uint32_t *layer = m_layer.data();
        for (int y = y0; y < y0 + rows; ++y) {
            const int rowX =
                cv::saturate_cast<int>((m[1] * y + m[2]) * kPositionScale) + kPositionRounding;
            const int rowY =
                cv::saturate_cast<int>((m[4] * y + m[5]) * kPositionScale) + kPositionRounding;
            for (int x = x0; x < x1; ++x) {
                m_sampleX[x - x0] = (rowX + m_columnX[x]) >> kPositionShift;
                m_sampleY[x - x0] = (rowY + m_columnY[x]) >> kPositionShift;
            }
            sampleBilinearRow(picture, PictureEdge::Transparent, m_sampleX.data(), m_sampleY.data(),
                              x1 - x0, layer);
            blendRun(reinterpret_cast<const unsigned char *>(layer),
                     region.ptr<unsigned char>(y) + 4 * x0, x1 - x0);
        }
    };
    for (int y0 = 0; y0 < region.rows; y0 += kBandRows) {
        const int rows = std::min(kBandRows, region.rows - y0);
        int runStart = -1, runEnd = -1;
        for (int x0 = 0; x0 < region.cols; x0 += kBlockColumns) {
            const int x1 = std::min(x0 + kBlockColumns, region.cols);
            if (!blockShown(x0, y0, x1, y0 + rows))
                continue;
            if (runStart >= 0 && runEnd == x0) {
                runEnd = x1;
                continue;
            }
            if (runStart >= 0)
                drawRun(runStart, runEnd, y0, rows);
            runStart = x0;
            runEnd = x1;
        }
        if (runStart >= 0)
            drawRun(runStart, runEnd, y0, rows);
    }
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
        drawPicture(picture, image.coverage[level], bufferFromImage, buffer(roi));
    }
}

} // namespace nama
