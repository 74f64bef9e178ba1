#pragma once
// What a followed face looked like the last time the detector confirmed it, kept as a small
// grey picture of its box, and how much of that face the current picture still shows. A hand
// over the mouth or one eye leaves most of the face as it was; a face that has left leaves
// nothing of it.
#include <opencv2/core.hpp>

namespace nama {

class FaceAppearance {
public:
    // Side of the square grey picture taken of the face box.
    static constexpr int kSize = 48;

    void remember(const cv::Mat &grey);
    bool isKnown() const { return !m_grey.empty(); }
    void forget() { m_grey.release(); }

    // Share (0..1) of the remembered face's textured cells that the picture still shows,
    // compared cell by cell so that a covered part does not spoil the parts left in view.
    double visibleShare(const cv::Mat &grey) const;

private:
    cv::Mat m_grey;
};

} // namespace nama
