#pragma once
// An 8-bit blue-green-red-alpha picture halved in both directions by area, each result pixel
// the rounded mean of its 2 x 2 source pixels, exactly as OpenCV's area resize by one half
// gives it. Its own pass rather than OpenCV's because the first halving of a frame reads a
// picture another core has just written: it asks for the next pair of rows while it halves
// this one, where the processor's read-ahead stops at every 4 KiB boundary.
#include <opencv2/core.hpp>

namespace nama {

// target is source.cols / 2 by source.rows / 2 (an odd last row or column is left out).
void halveByArea(const cv::Mat &source, cv::Mat &target);

} // namespace nama
