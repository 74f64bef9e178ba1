#pragma once
// The mean over a (2r+1) x (2r+1) window of every channel of a floating-point picture, with
// the picture mirrored at its edges (fedcba|abcdef), as cv::boxFilter with BORDER_REFLECT
// gives it. OpenCV sums floating-point pictures in double precision one value at a time; the
// running sums here stay in single precision, which the working pictures of skin retouching
// (values 0..1, windows of a few dozen pixels) need, and the sums down the columns are taken
// for a whole row at once.
#include <opencv2/core.hpp>

#include <vector>

namespace nama {

class BoxMean {
public:
    // `source` and `result` are CV_32FC(n) of one size; they may not share their pixels.
    void run(const cv::Mat &source, cv::Mat &result, int radius);

private:
    std::vector<float> m_across;   // the rows the column window spans, summed across
    std::vector<float> m_padded;   // one row with its mirrored edges
    std::vector<float> m_column;   // running sums down the columns
    std::vector<int> m_edgeSource; // the column each mirrored edge value copies
};

} // namespace nama
