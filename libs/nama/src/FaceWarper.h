#pragma once
// Face-shape warps: a lens over each eye that enlarges it, and a pull of the jaw line towards
// the middle of the face that slims the cheeks. The displacement is smooth, so it is computed
// on a coarse grid, spread to full resolution and sampled bilinearly from a copy of the face
// region.
#include "FrameView.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace nama {

struct TrackedFace;

class FaceWarper {
public:
    void prepare(int width, int height);
    // eye and cheek are the final strengths: level x face_shape_level x tuning.
    void apply(const FrameView &frame, const TrackedFace &face, float eye, float cheek);

    static constexpr int kGrid = 4;      // full-resolution pixels per coarse map cell
    static constexpr int kBandRows = 16; // rows warped together

private:
    // The source points of columns [x0, x1) (x0 a multiple of kGrid) of rows [y0, y0 + rows)
    // of the face region, from its coarse displacement (cw columns), into m_sourceX and
    // m_sourceY (rows of x1 - x0 points).
    void buildMaps(const cv::Mat &coarseX, const cv::Mat &coarseY, int cw, int x0, int x1, int y0,
                   int rows);

    cv::Mat m_coarseX, m_coarseY, m_copy;
    cv::Mat m_coarseWeight;                // the jaw points' weights summed per coarse cell
    std::vector<int> m_sourceX, m_sourceY; // where one band of rows samples the region, fixed-point
    std::vector<std::uint32_t> m_samples;  // one row sampled
    std::vector<float> m_coarseRowX, m_coarseRowY; // one row's place between two coarse rows
};

} // namespace nama
