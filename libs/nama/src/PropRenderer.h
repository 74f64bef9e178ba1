#pragma once
// Draws the parts of a prop onto one face: each picture is turned, scaled and placed by the
// face's pose, then laid over the frame with its own transparency.
#include "FrameView.h"

#include <opencv2/core.hpp>

namespace nama {

struct PropItem;
struct TrackedFace;

class PropRenderer {
public:
    void prepare(int width, int height);
    void draw(const FrameView &frame, const PropItem &prop, const TrackedFace &face,
              long frameNumber);

private:
    cv::Mat m_layer;
};

} // namespace nama
