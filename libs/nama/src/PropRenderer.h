#pragma once
// Draws the parts of a prop onto one face: each picture is turned, scaled and placed by the
// face's pose, then laid over the frame with its own transparency.
#include "FrameView.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace nama {

class AlphaCoverage;
struct PropItem;
struct TrackedFace;

class PropRenderer {
public:
    void prepare(int width, int height);
    void draw(const FrameView &frame, const PropItem &prop, const TrackedFace &face,
              long frameNumber);
    // Warps a premultiplied picture into the region with regionFromPicture (bilinear) and lays
    // it over the region, passing over the blocks that would only receive transparent pixels.
    // The region must be no wider than the width given to prepare.
    void drawPicture(const cv::Mat &picture, const AlphaCoverage &coverage,
                     const cv::Matx23f &regionFromPicture, cv::Mat region);

private:
    std::vector<std::uint32_t> m_layer;    // one row of a run of blocks, sampled
    std::vector<int> m_columnX, m_columnY; // see drawPicture
    std::vector<int> m_sampleX, m_sampleY; // picture positions of one row of a run
};

} // namespace nama
