#pragma once
// Bilinear samples of an 8-bit blue-green-red-alpha picture at fixed-point positions, computed
// as OpenCV's warps compute them (positions in 1/32 pixel, weights out of 1024, rounded to
// nearest), so a row sampled here matches a warp or remap of the whole picture exactly.
#include <opencv2/core.hpp>

#include <cstdint>

namespace nama {

// What lies beyond the picture's edges: transparent black, or the edge pixels repeated.
enum class PictureEdge { Transparent, Replicate };

constexpr int kSampleSubpixelBits = 5;
constexpr int kSampleSubpixels = 1 << kSampleSubpixelBits;

// out[i] = the picture at (x[i], y[i]) in 1/kSampleSubpixels pixels.
void sampleBilinearRow(const cv::Mat &picture, PictureEdge edge, const int *x, const int *y,
                       int count, std::uint32_t *out);

} // namespace nama
