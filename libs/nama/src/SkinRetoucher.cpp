#include "SkinRetoucher.h"

#include "AreaHalving.h"

#include "BeautySettings.h"
#include "CpuFeatures.h"
#include "FaceTracker.h"
#include "SkinModel.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nama {
namespace {

constexpr int kShift = 4; // sub-pixel bits for polygon drawing
constexpr float kWholePictureWidth = 320.0f;
constexpr float kLowFaceScale = 40.0f; // face scale in pixels at the working resolution
constexpr int kPacked = 8;             // gain b g r, blush weight, offset b g r, unused
constexpr int kBlush = 3, kOffset = 4;
// Below these a record leaves its pixels as they are.
constexpr float kIdleBlush = 0.004f;
constexpr float kIdleChange = 0.002f;
constexpr int kRowsAhead = 2; // see applyCoefficients

bool changesPixels(const float *record) {
    return record[kBlush] > kIdleBlush ||
           std::fabs(record[0] - 1.0f) + std::fabs(record[kOffset]) >= kIdleChange;
}

// A w x h picture laid out densely at the start of a buffer sized for the whole frame: rows of
// a small region sit next to each other instead of a full frame's width apart, which keeps
// the working pictures in few pages and cache lines.
cv::Mat head(cv::Mat &m, int w, int h) {
    CV_Assert(m.isContinuous() && static_cast<std::size_t>(w) * h <= m.total());
    return cv::Mat(h, w, m.type(), m.data);
}

// The same for a buffer that holds pictures of several types in turn.
cv::Mat head(cv::Mat &m, int w, int h, int type) {
    CV_Assert(m.isContinuous() &&
              static_cast<std::size_t>(w) * h * CV_ELEM_SIZE(type) <= m.total() * m.elemSize());
    return cv::Mat(h, w, type, m.data);
}

// Four floats handled together (GCC and Clang vectors: SIMD registers where the processor
// has them).
typedef float Lanes __attribute__((vector_size(16)));

Lanes load(const float *p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store(float *p, Lanes v) {
    std::memcpy(p, &v, sizeof v);
}

Lanes splat(float v) {
    return Lanes{v, v, v, v};
}

// How many times a picture is halved before the last step to the working size, which is then
// a shrink by no more than half: bilinear at that step reads every pixel, exact halvings by
// area before it are cheap, and both are far cheaper than an area resize by any factor.
int halvingsFor(float factor) {
    int n = 0;
    while (n < 6 && factor * static_cast<float>(1 << n) < 0.5f)
        ++n;
    return n;
}

// One row of the retouching pass. Pixel x blends the packed records of working cells
// column[x] and column[x] + 1 of `row` with weight columnWeight[x] (slope holds each cell's
// step to the next); cells whose span is idle are passed over.
void retouchRow(unsigned char *p, int count, const int *column, const float *columnWeight,
                const float *row, const float *slope, const unsigned char *spanActive,
                const Rosiness *rosy) {
#if defined(__SSE2__)
    // The eight record values of a pixel in two registers, its three channels in one.
    const __m128 zero = _mm_setzero_ps(), white = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f), toUnit = _mm_set1_ps(1.0f / 255.0f);
    const __m128 four = _mm_set1_ps(4.0f);
    const __m128i none = _mm_setzero_si128();
    const __m128 pull = rosy != nullptr ? _mm_loadu_ps(rosy->pull) : zero;
    const __m128 target = rosy != nullptr ? _mm_loadu_ps(rosy->target) : zero;
    for (int x = 0; x < count; ++x, p += 4) {
        const int cell = column[x];
        if (spanActive[cell] == 0)
            continue;
        const float *a = row + cell * kPacked;
        const float *d = slope + cell * kPacked;
        const __m128 w = _mm_set1_ps(columnWeight[x]);
        const __m128 gain = _mm_add_ps(_mm_loadu_ps(a), _mm_mul_ps(w, _mm_loadu_ps(d)));
        const __m128 offset =
            _mm_add_ps(_mm_loadu_ps(a + kOffset), _mm_mul_ps(w, _mm_loadu_ps(d + kOffset)));
        const __m128 blush = _mm_shuffle_ps(gain, gain, _MM_SHUFFLE(3, 3, 3, 3));
        if (_mm_cvtss_f32(blush) <= kIdleBlush &&
            std::fabs(_mm_cvtss_f32(gain) - 1.0f) + std::fabs(_mm_cvtss_f32(offset)) < kIdleChange)
            continue;
        std::uint32_t pixel;
        std::memcpy(&pixel, p, 4);
        const __m128i channels = _mm_unpacklo_epi16(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(pixel)), none), none);
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(channels), gain), offset);
        v = _mm_min_ps(_mm_max_ps(v, zero), white); // the maximum also turns NaN into 0
        if (rosy != nullptr) {
            const __m128 unit = _mm_mul_ps(v, toUnit);
            const __m128 mid = _mm_mul_ps(four, _mm_mul_ps(unit, _mm_sub_ps(one, unit)));
            const __m128 share = _mm_min_ps(_mm_mul_ps(pull, mid), one);
            v = _mm_add_ps(v, _mm_mul_ps(blush, _mm_mul_ps(share, _mm_sub_ps(target, v))));
        }
        v = _mm_min_ps(_mm_max_ps(_mm_add_ps(v, half), zero), white);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(_mm_cvttps_epi32(v), none), none);
        pixel = (static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes)) & 0x00ffffffu) |
                (pixel & 0xff000000u);
        std::memcpy(p, &pixel, 4);
    }
#else
    for (int x = 0; x < count; ++x, p += 4) {
        const int cell = column[x];
        if (spanActive[cell] == 0)
            continue;
        const float *a = row + cell * kPacked;
        const float *d = slope + cell * kPacked;
        const float w = columnWeight[x];
        float k[kPacked];
        for (int i = 0; i < kPacked; ++i)
            k[i] = a[i] + w * d[i];
        if (k[kBlush] <= kIdleBlush && std::fabs(k[0] - 1.0f) + std::fabs(k[kOffset]) < kIdleChange)
            continue;
        for (int c = 0; c < 3; ++c) {
            float v = p[c] * k[c] + k[kOffset + c];
            v = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f; // also turns NaN into 0
            if (rosy != nullptr) {
                const float unit = v * (1.0f / 255.0f);
                const float mid = 4.0f * (unit * (1.0f - unit));
                const float share = std::min(rosy->pull[c] * mid, 1.0f);
                v += k[kBlush] * (share * (rosy->target[c] - v));
            }
            p[c] = static_cast<unsigned char>(std::clamp(v + 0.5f, 0.0f, 255.0f));
        }
    }
#endif
}

#if defined(__x86_64__)
// The same pass eight pixels at a time, one pixel in each lane: the eight records are
// interpolated as retouchRow does and turned into one register per record value, so every
// value below is computed exactly as retouchRow computes it, lane by lane.
__attribute__((target("avx2"))) void retouchRowAvx2(unsigned char *p, int count, const int *column,
                                                    const float *columnWeight, const float *row,
                                                    const float *slope,
                                                    const unsigned char *spanActive,
                                                    const Rosiness *rosy) {
    const __m256 zero = _mm256_setzero_ps(), white = _mm256_set1_ps(255.0f);
    const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
    const __m256 toUnit = _mm256_set1_ps(1.0f / 255.0f), four = _mm256_set1_ps(4.0f);
    const __m256 idleBlush = _mm256_set1_ps(kIdleBlush), idleChange = _mm256_set1_ps(kIdleChange);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    int x = 0;
    for (; x + 8 <= count; x += 8, p += 32) {
        alignas(32) int active[8];
        bool any = false;
        for (int i = 0; i < 8; ++i) {
            active[i] = spanActive[column[x + i]] != 0 ? -1 : 0;
            any = any || active[i] != 0;
        }
        if (!any)
            continue;
        // Record i (gain b g r, blush, offset b g r, unused) into row i, then transposed.
        __m256 r[8];
        for (int i = 0; i < 8; ++i) {
            const int cell = column[x + i];
            const __m256 w = _mm256_set1_ps(columnWeight[x + i]);
            r[i] = _mm256_add_ps(_mm256_loadu_ps(row + cell * kPacked),
                                 _mm256_mul_ps(w, _mm256_loadu_ps(slope + cell * kPacked)));
        }
        const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
        const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
        const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 gain[3] = {_mm256_permute2f128_ps(u0, u4, 0x20),
                                _mm256_permute2f128_ps(u1, u5, 0x20),
                                _mm256_permute2f128_ps(u2, u6, 0x20)};
        const __m256 blush = _mm256_permute2f128_ps(u3, u7, 0x20);
        const __m256 offset[3] = {_mm256_permute2f128_ps(u0, u4, 0x31),
                                  _mm256_permute2f128_ps(u1, u5, 0x31),
                                  _mm256_permute2f128_ps(u2, u6, 0x31)};
        // A pixel of an idle span, or whose record changes nothing, keeps its value.
        const __m256 change = _mm256_add_ps(_mm256_andnot_ps(sign, _mm256_sub_ps(gain[0], one)),
                                            _mm256_andnot_ps(sign, offset[0]));
        const __m256 idle = _mm256_and_ps(_mm256_cmp_ps(blush, idleBlush, _CMP_LE_OQ),
                                          _mm256_cmp_ps(change, idleChange, _CMP_LT_OQ));
        const __m256i keep = _mm256_or_si256(
            _mm256_castps_si256(idle),
            _mm256_cmpeq_epi32(_mm256_load_si256(reinterpret_cast<const __m256i *>(active)),
                               _mm256_setzero_si256()));
        if (_mm256_movemask_ps(_mm256_castsi256_ps(keep)) == 0xff)
            continue;
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        __m256i result = _mm256_and_si256(pixels, alphaBits);
        for (int c = 0; c < 3; ++c) {
            const __m256 level =
                _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 8 * c), byte));
            __m256 v = _mm256_add_ps(_mm256_mul_ps(level, gain[c]), offset[c]);
            v = _mm256_min_ps(_mm256_max_ps(v, zero), white); // the maximum also turns NaN into 0
            if (rosy != nullptr) {
                const __m256 unit = _mm256_mul_ps(v, toUnit);
                const __m256 mid =
                    _mm256_mul_ps(four, _mm256_mul_ps(unit, _mm256_sub_ps(one, unit)));
                const __m256 share =
                    _mm256_min_ps(_mm256_mul_ps(_mm256_set1_ps(rosy->pull[c]), mid), one);
                v = _mm256_add_ps(
                    v, _mm256_mul_ps(
                           blush, _mm256_mul_ps(
                                      share, _mm256_sub_ps(_mm256_set1_ps(rosy->target[c]), v))));
            }
            v = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(v, half), zero), white);
            result = _mm256_or_si256(result, _mm256_slli_epi32(_mm256_cvttps_epi32(v), 8 * c));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p),
                            _mm256_blendv_epi8(result, pixels, keep));
    }
    retouchRow(p, count - x, column + x, columnWeight + x, row, slope, spanActive, rosy);
}
#endif

cv::Point toLow(float x, float bufferY, const cv::Rect &roi, float factor) {
    return cv::Point(static_cast<int>(std::lround((x - roi.x) * factor * (1 << kShift))),
                     static_cast<int>(std::lround((bufferY - roi.y) * factor * (1 << kShift))));
}

} // namespace

void SkinRetoucher::prepare(int width, int height) {
    const cv::Size full(width, height);
    m_lowBgra.create(full, CV_8UC4);
    m_lowBgr.create(full, CV_8UC3);
    // A row to spare: computeCoefficients reads and writes one value past a picture's last
    // pixel. Left untouched until used, so only what the working pictures need is resident.
    // m_guide holds the widest of its pictures, the packed records.
    m_guide.create(cv::Size(width, height + 1), CV_32FC(kPacked));
    m_guideMeans.create(cv::Size(width, height + 1), CV_32FC(6));
    m_halfA.create(cv::Size(width / 2 + 1, height / 2 + 1), CV_8UC4);
    m_halfB.create(cv::Size(width / 4 + 1, height / 4 + 1), CV_8UC4);
    m_maskU8.create(full, CV_8UC1);
    m_paint.create(full, CV_32FC1);
    m_mask.create(full, CV_32FC1);
    m_blushMask.create(full, CV_32FC1);
    m_column.assign(width, 0);
    m_rowColours.assign(static_cast<std::size_t>(width) * 3, 0.0f);
    m_columnWeight.assign(width, 0.0f);
    m_row.assign(static_cast<std::size_t>(width) * kPacked, 0.0f);
    m_slope.assign(static_cast<std::size_t>(width) * kPacked, 0.0f);
    m_activeCell.assign(static_cast<std::size_t>(width) * height, 0);
    m_activeSpan.assign(width, 0);
}

SkinRetoucher::Region SkinRetoucher::regionFor(const cv::Rect &roi, float factor) const {
    Region r;
    r.roi = roi;
    r.factor = factor;
    r.lowWidth = std::max(8, static_cast<int>(std::lround(r.roi.width * factor)));
    r.lowHeight = std::max(8, static_cast<int>(std::lround(r.roi.height * factor)));
    return r;
}

void SkinRetoucher::loadLow(const FrameView &frame, const Region &r) {
    cv::Mat buffer(frame.height, frame.width, CV_8UC4, frame.pixels, frame.stride());
    // Exact halvings need sides that divide evenly: they take the region less its last few
    // rows and columns, and the last step stretches that over the whole working picture. The
    // shift this makes is under one working pixel at the far edge, and every edge of the
    // region is retouched.
    int halvings = halvingsFor(r.factor);
    while (halvings > 0 && std::min(r.roi.width, r.roi.height) >> halvings == 0)
        --halvings; // a sliver at the frame's edge
    const int multiple = 1 << halvings;
    cv::Mat source = buffer(cv::Rect(r.roi.x, r.roi.y, r.roi.width - r.roi.width % multiple,
                                     r.roi.height - r.roi.height % multiple));
    cv::Mat *halves[2] = {&m_halfA, &m_halfB};
    for (int i = 0; i < halvings; ++i) {
        cv::Mat half = head(*halves[i % 2], source.cols / 2, source.rows / 2);
        halveByArea(source, half);
        source = half;
    }
    cv::Mat lowBgra = head(m_lowBgra, r.lowWidth, r.lowHeight);
    cv::resize(source, lowBgra, lowBgra.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat lowBgr = head(m_lowBgr, r.lowWidth, r.lowHeight);
    cv::cvtColor(lowBgra, lowBgr, cv::COLOR_BGRA2BGR);
}

bool SkinRetoucher::finishMask(const FrameView &frame, const Region &r, const TrackedFace *face,
                               const SkinModel *skin) {
    cv::Mat lowBgr = head(m_lowBgr, r.lowWidth, r.lowHeight);
    cv::Mat paint = head(m_paint, r.lowWidth, r.lowHeight);
    cv::Mat mask = head(m_mask, r.lowWidth, r.lowHeight);
    auto chroma = [](const unsigned char *c, float &cb, float &cr, float &y) {
        y = 0.114f * c[0] + 0.587f * c[1] + 0.299f * c[2];
        cb = 0.564f * (c[0] - y);
        cr = 0.713f * (c[2] - y);
    };
    // The face's own skin: 3 x 3 patches on both cheeks, the nose and the chin.
    float meanCb = 0, meanCr = 0, icbcb = 0, icbcr = 0, icrcr = 0, meanY = 0, spreadY = 0;
    if (face != nullptr) {
        const int H = frame.height;
        const int pairs[5][2] = {{2, 31}, {14, 35}, {28, 30}, {8, 57}, {29, 29}};
        float cbs[45], crs[45], ys[45];
        int n = 0;
        for (const auto &p : pairs) {
            const float x = 0.5f * (face->smooth[2 * p[0]] + face->smooth[2 * p[1]]);
            const float y = 0.5f * (face->smooth[2 * p[0] + 1] + face->smooth[2 * p[1] + 1]);
            const int lx = static_cast<int>((x - r.roi.x) * r.factor);
            const int ly = static_cast<int>((H - 1 - y - r.roi.y) * r.factor);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = lx + dx, sy = ly + dy;
                    if (sx < 0 || sy < 0 || sx >= r.lowWidth || sy >= r.lowHeight)
                        continue;
                    chroma(lowBgr.ptr<unsigned char>(sy) + 3 * sx, cbs[n], crs[n], ys[n]);
                    meanCb += cbs[n];
                    meanCr += crs[n];
                    meanY += ys[n];
                    ++n;
                }
            }
        }
        if (n < 9) {
            face = nullptr; // too little of the face in view to learn from
        } else {
            meanCb /= n;
            meanCr /= n;
            meanY /= n;
            float vbb = 0, vbr = 0, vrr = 0, vyy = 0;
            for (int i = 0; i < n; ++i) {
                vbb += (cbs[i] - meanCb) * (cbs[i] - meanCb);
                vbr += (cbs[i] - meanCb) * (crs[i] - meanCr);
                vrr += (crs[i] - meanCr) * (crs[i] - meanCr);
                vyy += (ys[i] - meanY) * (ys[i] - meanY);
            }
            // Lighting varies over a face more than over a few patches: never narrower than
            // a few levels.
            vbb = vbb / n + 20.0f;
            vrr = vrr / n + 20.0f;
            spreadY = std::max(18.0f, std::sqrt(vyy / n));
            vbr = vbr / n;
            const float det = vbb * vrr - vbr * vbr;
            icbcb = vrr / det;
            icrcr = vbb / det;
            icbcr = -vbr / det;
        }
    }
    cv::Mat blushMask = head(m_blushMask, r.lowWidth, r.lowHeight);
    bool any = false;
    if (face != nullptr) {
        // A row's colours as three runs of floats first, so that the weighing below runs in
        // vector registers; each value is computed as for one pixel on its own.
        float *blue = m_rowColours.data(), *green = blue + r.lowWidth, *red = green + r.lowWidth;
        for (int y = 0; y < r.lowHeight; ++y) {
            const unsigned char *c = lowBgr.ptr<unsigned char>(y);
            for (int x = 0; x < r.lowWidth; ++x, c += 3) {
                blue[x] = c[0];
                green[x] = c[1];
                red[x] = c[2];
            }
            const float *m = paint.ptr<float>(y);
            float *out = mask.ptr<float>(y);
            float *blush = blushMask.ptr<float>(y);
            for (int x = 0; x < r.lowWidth; ++x) {
                const float luma = 0.114f * blue[x] + 0.587f * green[x] + 0.299f * red[x];
                const float cb = 0.564f * (blue[x] - luma), cr = 0.713f * (red[x] - luma);
                const float db = cb - meanCb, dr = cr - meanCr;
                const float d2 = db * db * icbcb + 2 * db * dr * icbcr + dr * dr * icrcr;
                // Full weight within 2 standard deviations, none beyond 3.
                const float w = std::clamp((9.0f - d2) / 5.0f, 0.0f, 1.0f);
                // Fair hair can share the skin's hue; being much darker than the face tells
                // it apart. Shading on the skin is darker too, so this only holds back the
                // colour change, while smoothing, which leaves strong edges alone, goes on.
                const float dark = std::clamp(2.5f - (meanY - luma) / spreadY, 0.0f, 1.0f);
                out[x] = m[x] * w;
                blush[x] = out[x] * dark;
            }
            for (int x = 0; x < r.lowWidth; ++x)
                any |= out[x] > 0.0f;
        }
        return any;
    }
    for (int y = 0; y < r.lowHeight; ++y) {
        const unsigned char *c = lowBgr.ptr<unsigned char>(y);
        const float *m = paint.ptr<float>(y);
        float *out = mask.ptr<float>(y);
        float *blush = blushMask.ptr<float>(y);
        for (int x = 0; x < r.lowWidth; ++x, c += 3) {
            float w = 1.0f;
            if (skin != nullptr)
                w = std::min(1.0f, 1.5f * skin->weight(c[0], c[1], c[2]) / 255.0f);
            out[x] = m[x] * w;
            blush[x] = out[x];
            any |= out[x] > 0.0f;
        }
    }
    return any;
}

void SkinRetoucher::paintFaceMask(const FrameView &frame, const TrackedFace &face,
                                  const Region &r) {
    const int H = frame.height;
    const float scale = face.pose.scale;
    const float factor = r.factor;
    const cv::Rect &roi = r.roi;
    cv::Mat m = head(m_maskU8, r.lowWidth, r.lowHeight);
    m.setTo(0);
    const float c = std::cos(face.pose.roll), s = std::sin(face.pose.roll);
    // Outline: the jaw, then the brows lifted to the hairline.
    cv::Point outline[27];
    for (int i = 0; i <= 16; ++i)
        outline[i] = toLow(face.smooth[2 * i], H - 1 - face.smooth[2 * i + 1], roi, factor);
    const float lift = 0.65f * scale;
    for (int i = 0; i < 10; ++i) {
        const int k = 26 - i;
        outline[17 + i] = toLow(face.smooth[2 * k] + lift * s,
                                H - 1 - (face.smooth[2 * k + 1] - lift * c), roi, factor);
    }
    const cv::Point *polys[1] = {outline};
    const int counts[1] = {27};
    cv::fillPoly(m, polys, counts, 1, cv::Scalar(255), cv::LINE_AA, kShift);
    // Eyes with their lashes, brows and lips stay as they are.
    for (int eye = 0; eye < 2; ++eye) {
        float ex, ey;
        landmarkMean(face.smooth, 36 + 6 * eye, 41 + 6 * eye, ex, ey);
        const int a = 36 + 6 * eye, b = 39 + 6 * eye;
        const float width = std::hypot(face.smooth[2 * b] - face.smooth[2 * a],
                                       face.smooth[2 * b + 1] - face.smooth[2 * a + 1]);
        cv::ellipse(m, toLow(ex, H - 1 - ey, roi, factor),
                    cv::Size(static_cast<int>(0.85f * width * factor * (1 << kShift)),
                             static_cast<int>(0.6f * width * factor * (1 << kShift))),
                    -face.pose.roll * 57.29578, 0, 360, cv::Scalar(0), cv::FILLED, cv::LINE_AA,
                    kShift);
    }
    for (int brow = 0; brow < 2; ++brow) {
        cv::Point line[5];
        for (int i = 0; i < 5; ++i) {
            const int k = 17 + 5 * brow + i;
            line[i] = toLow(face.smooth[2 * k], H - 1 - face.smooth[2 * k + 1], roi, factor);
        }
        const cv::Point *lines[1] = {line};
        const int n[1] = {5};
        cv::polylines(m, lines, n, 1, false, cv::Scalar(0),
                      std::max(1, static_cast<int>(0.3f * scale * factor)), cv::LINE_AA, kShift);
    }
    cv::Point lips[12];
    float mx, my;
    landmarkMean(face.smooth, 48, 59, mx, my);
    for (int i = 0; i < 12; ++i) {
        const int k = 48 + i;
        const float x = mx + 1.25f * (face.smooth[2 * k] - mx);
        const float y = my + 1.35f * (face.smooth[2 * k + 1] - my);
        lips[i] = toLow(x, H - 1 - y, roi, factor);
    }
    const cv::Point *lipPolys[1] = {lips};
    const int lipCount[1] = {12};
    cv::fillPoly(m, lipPolys, lipCount, 1, cv::Scalar(0), cv::LINE_AA, kShift);
    // Soft borders, so the retouched skin fades into its surroundings. Blurred in floating
    // point, which OpenCV does several times faster than in bytes.
    cv::Mat paint = head(m_paint, r.lowWidth, r.lowHeight);
    m.convertTo(paint, CV_32F, 1.0 / 255.0);
    const double sigma = std::max(1.0, 0.08 * scale * factor);
    cv::GaussianBlur(paint, paint, cv::Size(0, 0), sigma, sigma,
                     cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
}

void SkinRetoucher::computeCoefficients(const Region &r, int radius, float eps, float amount,
                                        bool smooth) {
    const int lw = r.lowWidth, lh = r.lowHeight;
    const int count = lw * lh; // the working pictures are dense: one run of pixels
    const float *M = head(m_mask, lw, lh).ptr<float>();
    const float *R = head(m_blushMask, lw, lh).ptr<float>();
    float *out = head(m_guide, lw, lh, CV_32FC(kPacked)).ptr<float>();
    if (!smooth) {
        for (int i = 0; i < count; ++i, out += kPacked) {
            const float record[kPacked] = {1.0f, 1.0f, 1.0f, R[i], 0.0f, 0.0f, 0.0f, 0.0f};
            std::memcpy(out, record, sizeof record);
        }
        return;
    }
    // Per channel: the guide and its square side by side, then the means of both; the
    // coefficients a and b side by side, then their means. A pixel's three channels are one
    // group of lanes; its fourth lane runs into the next pixel and is written over there (the
    // buffers have a row to spare for the last pixel's). Two buffers serve all these pictures
    // in turn, each written once its former picture is spent, and the records are written
    // last, over the coefficients: a frame touches half the working memory it would otherwise,
    // and after the camera's pause between frames that memory is what the frame waits for.
    cv::Mat guide = head(m_guide, lw, lh, CV_32FC(6)), guideMeans = head(m_guideMeans, lw, lh);
    cv::Mat coefficients = guide;
    cv::Mat means = guideMeans;
    {
        const unsigned char *in = head(m_lowBgr, lw, lh).ptr<unsigned char>();
        float *g = guide.ptr<float>();
        const Lanes unit = splat(1.0f / 255.0f);
        for (int i = 0; i < count; ++i, in += 3, g += 6) {
            const Lanes v = Lanes{float(in[0]), float(in[1]), float(in[2]), 0.0f} * unit;
            store(g, v);
            store(g + 3, v * v);
        }
    }
    m_box.run(guide, guideMeans, radius);
    guideMeans.ptr<float>()[6 * count] = 0.0f; // read into the unused lane of the last pixel
    {
        const float *in = guideMeans.ptr<float>();
        float *ab = coefficients.ptr<float>();
        const Lanes e = splat(eps);
        for (int i = 0; i < count; ++i, in += 6, ab += 6) {
            const Lanes mean = load(in);
            const Lanes variance = load(in + 3) - mean * mean;
            const Lanes a = variance / (variance + e);
            store(ab, a);
            store(ab + 3, mean - a * mean);
        }
    }
    m_box.run(coefficients, means, radius);
    means.ptr<float>()[6 * count] = 0.0f;
    // Smoothed value q = A v + B; blended by m: v + m (q - v) = v (1 + m (A - 1)) + m B.
    const float *AB = means.ptr<float>();
    const Lanes one = splat(1.0f), white = splat(255.0f);
    for (int i = 0; i < count; ++i, AB += 6, out += kPacked) {
        const Lanes m = splat(amount * M[i]);
        store(out, one + m * (load(AB) - one));
        out[kBlush] = R[i];
        store(out + kOffset, white * m * load(AB + 3));
        out[7] = 0.0f;
    }
}

void SkinRetoucher::applyCoefficients(const FrameView &frame, const Region &r, bool blush) {
    const int lw = r.lowWidth, lh = r.lowHeight;
    const cv::Mat packed = head(m_guide, lw, lh, CV_32FC(kPacked));
    // Which working cells change their pixels. A pixel is a blend of the four cells around
    // it, so one whose four cells are all idle is idle too: whole rows and runs of skin-free
    // picture are passed over without being interpolated.
    bool anyActive = false;
    for (int y = 0; y < lh; ++y) {
        const float *record = packed.ptr<float>(y);
        unsigned char *flag = m_activeCell.data() + static_cast<std::size_t>(y) * lw;
        for (int x = 0; x < lw; ++x, record += kPacked) {
            flag[x] = changesPixels(record) ? 1 : 0;
            anyActive = anyActive || flag[x] != 0;
        }
    }
    if (!anyActive)
        return;
    const float sx = static_cast<float>(lw) / r.roi.width;
    const float sy = static_cast<float>(lh) / r.roi.height;
    for (int x = 0; x < r.roi.width; ++x) {
        const float lx = std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, lw - 1.0f);
        const int x0 = std::min(static_cast<int>(lx), lw - 2);
        m_column[x] = x0;
        m_columnWeight[x] = lx - x0;
    }
    cv::Mat buffer(frame.height, frame.width, CV_8UC4, frame.pixels, frame.stride());
    cv::Mat region = buffer(r.roi);
    float *row = m_row.data();
    float *slope = m_slope.data();
    unsigned char *spanActive = m_activeSpan.data(); // cells x0 and x0 + 1 of both rows
    int spanRow = -1;
    // The active spans of the current pair of working rows lie in [first, last]; the pixels
    // that blend them are [xBegin, xEnd).
    int first = 0, last = -1, xBegin = 0, xEnd = 0;
    for (int y = 0; y < r.roi.height; ++y) {
        const float ly = std::clamp((y + 0.5f) * sy - 0.5f, 0.0f, lh - 1.0f);
        const int y0 = std::min(static_cast<int>(ly), lh - 2);
        if (y0 != spanRow) {
            spanRow = y0;
            const unsigned char *a = m_activeCell.data() + static_cast<std::size_t>(y0) * lw;
            const unsigned char *b = a + lw;
            first = lw;
            last = -1;
            for (int x = 0; x + 1 < lw; ++x) {
                spanActive[x] = a[x] | a[x + 1] | b[x] | b[x + 1];
                if (spanActive[x] != 0) {
                    first = std::min(first, x);
                    last = x;
                }
            }
            if (last >= 0) {
                xBegin = static_cast<int>(
                    std::lower_bound(m_column.begin(), m_column.begin() + r.roi.width, first) -
                    m_column.begin());
                xEnd = static_cast<int>(
                    std::upper_bound(m_column.begin(), m_column.begin() + r.roi.width, last) -
                    m_column.begin());
            }
        }
        if (last < 0)
            continue;
        const float wy = ly - y0;
        const float *r0 = packed.ptr<float>(y0);
        const float *r1 = packed.ptr<float>(y0 + 1);
        // Only the cells the active spans blend: first .. last + 1.
        for (int i = first * kPacked; i < (last + 2) * kPacked; ++i)
            row[i] = r0[i] + wy * (r1[i] - r0[i]);
        // Each working cell's step to its right neighbour, taken once per row rather than once
        // for every pixel between the two.
        for (int i = first * kPacked; i < (last + 1) * kPacked; ++i)
            slope[i] = row[i + kPacked] - row[i];
        // The working pictures have pushed the region out of this core's caches since it was
        // read: a later row's pixels are asked for while this row is retouched.
        if (y + kRowsAhead < r.roi.height)
            askForBytes(region.ptr<unsigned char>(y + kRowsAhead) + 4 * xBegin,
                        4 * static_cast<std::size_t>(xEnd - xBegin));
        const Rosiness *rosy = blush ? &m_rosiness : nullptr;
        unsigned char *pixels = region.ptr<unsigned char>(y) + 4 * xBegin;
        const int *column = m_column.data() + xBegin;
        const float *columnWeight = m_columnWeight.data() + xBegin;
#if defined(__x86_64__)
        if (hasAvx2()) {
            retouchRowAvx2(pixels, xEnd - xBegin, column, columnWeight, row, slope, spanActive,
                           rosy);
            continue;
        }
#endif
        retouchRow(pixels, xEnd - xBegin, column, columnWeight, row, slope, spanActive, rosy);
    }
}

void SkinRetoucher::apply(const FrameView &frame, const TrackedFace *const *faces, int faceCount,
                          float blur, float rosy, const BeautyTuning &t, const SkinModel *skin) {
    const float strength = std::clamp(blur / 5.0f, 0.0f, 1.0f);
    rosy = std::clamp(rosy, 0.0f, 1.0f);
    if (strength <= 0.0f && rosy <= 0.0f)
        return;
    const float edge = t.smoothEdge * (0.35f + 0.65f * strength);
    const float eps = edge * edge;
    const float amount = t.smoothAmount * std::min(1.0f, 0.3f + strength);
    if (rosy > 0.0f) {
        // Mid-tones take the most: a healthy flush, not a red cast over highlights.
        const float k = rosy * t.rosyStrength;
        m_rosiness.pull[0] = 0.04f * k;
        m_rosiness.pull[1] = 0.12f * k;
        m_rosiness.pull[2] = 0.6f * k;
    }
    if (faceCount == 0) {
        const float factor = std::min(1.0f, kWholePictureWidth / frame.width);
        const Region r = regionFor(cv::Rect(0, 0, frame.width, frame.height), factor);
        loadLow(frame, r);
        head(m_paint, r.lowWidth, r.lowHeight).setTo(1.0f);
        if (!finishMask(frame, r, nullptr, skin))
            return; // no skin in view: the picture stays as it is
        computeCoefficients(r, 3, eps, amount, strength > 0.0f);
        applyCoefficients(frame, r, rosy > 0.0f);
        return;
    }
    for (int f = 0; f < faceCount; ++f) {
        const TrackedFace &face = *faces[f];
        const float scale = face.pose.scale;
        const int H = frame.height;
        // The outline's bounds (jaw and lifted brows) with a margin for the soft border.
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (int i = 0; i <= 26; ++i) {
            x0 = std::min(x0, face.smooth[2 * i]);
            x1 = std::max(x1, face.smooth[2 * i]);
            y0 = std::min(y0, face.smooth[2 * i + 1]);
            y1 = std::max(y1, face.smooth[2 * i + 1]);
        }
        const float margin = 1.0f * scale;
        cv::Rect roi(static_cast<int>(x0 - margin), static_cast<int>(H - 1 - y1 - margin),
                     static_cast<int>(x1 - x0 + 2 * margin),
                     static_cast<int>(y1 - y0 + 2 * margin));
        roi &= cv::Rect(0, 0, frame.width, frame.height);
        if (roi.width < 16 || roi.height < 16)
            continue;
        const Region r = regionFor(roi, std::min(1.0f, kLowFaceScale / scale));
        loadLow(frame, r);
        paintFaceMask(frame, face, r);
        finishMask(frame, r, &face, skin);
        const int radius =
            std::max(1, static_cast<int>(std::lround(t.smoothRadius * scale * r.factor)));
        computeCoefficients(r, radius, eps, amount, strength > 0.0f);
        applyCoefficients(frame, r, rosy > 0.0f);
    }
}

} // namespace nama
