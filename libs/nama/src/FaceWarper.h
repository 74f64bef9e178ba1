#pragma once
// Face-shape warps: a lens over each eye that enlarges it, and a pull of the jaw line towards
// the middle of the face that slims the cheeks. The displacement is smooth, so it is computed
// on a coarse grid, spread to full resolution and applied with one remap of the face region.
#include "FrameView.h"

#include <opencv2/core.hpp>

#include <vector>

namespace nama {

struct TrackedFace;

class FaceWarper {
public:
    void prepare(int width, int height);
    // eye and cheek are the final strengths: level x face_shape_level x tuning.
    void apply(const FrameView &frame, const TrackedFace &face, float eye, float cheek);

    static constexpr int kGrid = 4; // full-resolution pixels per coarse map cell

private:
    cv::Mat m_coarseX, m_coarseY, m_mapX, m_mapY, m_copy;
    std::vector<float> m_coarseRowX, m_coarseRowY; // one row's place between two coarse rows
};

} // namespace nama
