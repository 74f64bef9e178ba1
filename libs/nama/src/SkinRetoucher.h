#pragma once
// Skin retouching inside each face's outline (from the landmarks, away from eyes, brows and
// lips, weighted by skin colour), or over skin-coloured areas of the whole picture when no
// face is in view:
// - smoothing: a guided filter (He, Sun, Tang) whose coefficients are computed at reduced
//   resolution and applied at full resolution, so skin loses its fine blemishes while edges
//   keep their sharpness;
// - rosiness: a warm pink lift of the skin's mid-tones.
#include "BoxMean.h"
#include "FrameView.h"

#include <opencv2/core.hpp>

#include <vector>

namespace nama {

struct BeautyTuning;
class SkinModel;
struct TrackedFace;

// The rosy flush of a pixel: each channel (blue, green, red) pulled towards its target (black
// for blue and green, white for red) by pull x mid, where mid = 4 x (1 - x) of the channel's
// level x in 0..1 is largest at mid-grey, so mid-tones take the most and highlights keep
// their colour.
struct Rosiness {
    float pull[4] = {0, 0, 0, 0};
    float target[4] = {0, 0, 255.0f, 0};
};

class SkinRetoucher {
public:
    void prepare(int width, int height);
    // blur 0..5, rosy 0..1.
    void apply(const FrameView &frame, const TrackedFace *const *faces, int faceCount, float blur,
               float rosy, const BeautyTuning &tuning, const SkinModel *skin);

private:
    struct Region {
        cv::Rect roi;     // in buffer coordinates
        float factor = 1; // working resolution / full resolution
        int lowWidth = 0, lowHeight = 0;
    };
    Region regionFor(const cv::Rect &roi, float factor) const;
    // The region at working resolution into m_lowBgr.
    void loadLow(const FrameView &frame, const Region &r);
    // m_paint (the painted mask, softened, 0..1) times skin colour into the mask. With a
    // face, skin colour is judged against that face's own cheeks, nose and chin, which tells
    // skin from fair hair far better than any fixed model; without one the fixed model rules.
    // False when the mask is empty: then nothing in the region is retouched.
    bool finishMask(const FrameView &frame, const Region &r, const TrackedFace *face,
                    const SkinModel *skin);
    void paintFaceMask(const FrameView &frame, const TrackedFace &face, const Region &r);
    // Guided-filter coefficients at working resolution, with the mask folded in, packed per
    // pixel as gain[3], blush weight, offset[3], so the full-resolution pass reads one record.
    // m_mask weighs the smoothing, m_blushMask the rosiness.
    void computeCoefficients(const Region &r, int radius, float eps, float amount, bool smooth);
    // Spreads the packed records to full resolution (bilinear) and applies them in one pass.
    void applyCoefficients(const FrameView &frame, const Region &r, bool blush);

    Rosiness m_rosiness;
    cv::Mat m_lowBgra, m_lowBgr;
    // The guide, then the coefficients, then the packed records; the means of the first two.
    // See computeCoefficients.
    cv::Mat m_guide, m_guideMeans;
    BoxMean m_box;
    cv::Mat m_halfA, m_halfB;  // halvings on the way to the working size
    cv::Mat m_maskU8, m_paint; // the drawn face mask; softened, 0..1
    cv::Mat m_mask, m_blushMask;
    std::vector<int> m_column;
    std::vector<float> m_columnWeight, m_row, m_slope;
    std::vector<float> m_rowColours; // one working row's blue, green and red, see finishMask
    std::vector<unsigned char> m_activeCell, m_activeSpan; // see applyCoefficients
};

} // namespace nama
